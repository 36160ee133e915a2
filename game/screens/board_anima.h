// The animation object of a level board and a visual mode: an anima
// description turned into a small node tree (a position, an optional pivot,
// the sprite with its parameters), with a per-pixel hit mask read from the
// image's ".raw" file, links grown on demand for animation tracks, and child
// animas. Game objects, board effects and the level board ask it for
// positions, bounds and scale and move it.
//
// Hit mask file: the image path + ".raw", exactly width x height bytes of the
// whole image (not of one cel), row-major, no header; a byte that is not 0 is
// a pixel that counts as a hit. A missing file leaves the mask empty; a short
// one leaves the missing pixels as misses.
//
// Two scene-graph visitors serve it: GetPosVisitor (the global position of a
// node) and SwapNodeVisitor (one child replaced by another wherever it occurs).
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <string>
#include <vector>

#include "engine/sgx/sgx_node.h"
#include "engine/sgx/sgx_node_io.h"
#include "engine/sgx/sgx_sprite.h"
#include "engine/sgx/sgx_sprite_params.h"
#include "engine/sgx/sgx_visitor.h"
#include "engine/vector.h"
#include "framework/gc_refable.h"
#include "framework/stage_rect.h"

class AnimaInfo;

class BoardAnima : public GCRefable {
 public:
  // Builds the tree from the description, which must outlive the anima.
  explicit BoardAnima(const AnimaInfo* info);
  ~BoardAnima() override;
  BoardAnima(const BoardAnima&) = delete;
  BoardAnima& operator=(const BoardAnima&) = delete;

  // The sprite's position in the coordinates of the top-most ancestor's root.
  Vector3 GetGlobalPos();
  // Moves the anima so that GetGlobalPos answers target.
  void SetGlobalPos(const Vector3& target);
  // The picture's rectangle centred on the global position (x, y, width, height).
  Stage::TRect<int> GetBounds();
  // The smaller of the scale parameter's x and y; 1.0 without one.
  float GetScale();
  void SetScale(float s);

  // The child's position becomes relative to this anima unless its
  // description has "local_pos"; its root is drawn after the sprite.
  void AddChild(BoardAnima* child);
  void AddChildNode(Orix::SGxNode* node);
  void RemoveChild(BoardAnima* child);

  // Grows the links that the track paths name ("Rotation", "Scale",
  // "Diffuse", "Visibility", after an optional "./" or ".\"), then binds the
  // whole set below the root; answers what the engine's binding answers.
  // The paths of the tracks that drive nothing go to unbound when it is given.
  boost::intrusive_ptr<Orix::AnimaControl> BindTracks(const Orix::AnimaContainer& set,
                                                      std::vector<std::string>* unbound = nullptr);

  // True when the image had a ".raw" mask.
  bool HasHitMask() const { return !hitMask.empty(); }
  // The mask bit of pixel (x, y) of the whole image; false outside the image
  // and for pixels the mask file did not reach.
  bool IsMaskHit(int x, int y) const;
  // The two value pairs of the description that make a hit test take the
  // bounds alone: the dummy image size, then the dummy rectangle's size;
  // true when both values of the pair are not 0.
  bool HasDummyImageSize() const;
  bool HasDummyRectSize() const;
  // True when the description names a picture that neither the atlas nor its
  // first frame holds: the sprite is drawn blank.
  bool MissesPicture() const { return missesPicture_; }

  Orix::SGxNode* GetRoot() const { return root.get(); }
  Orix::SGxSprite* GetSprite() const { return sprite.get(); }
  Orix::SGxPosition* GetPosition() const { return position.get(); }
  BoardAnima* GetParent() const { return parent; }
  const AnimaInfo* GetInfo() const { return info; }

  boost::intrusive_ptr<Orix::SGxNode> root;
  boost::intrusive_ptr<Orix::SGxSprite> sprite;
  boost::intrusive_ptr<Orix::SGxPosition> position;  // equal to root
  boost::intrusive_ptr<Orix::SGxDiffuseColor> diffuse;
  boost::intrusive_ptr<Orix::SGxVisibility> visibility;
  boost::intrusive_ptr<Orix::SGx2dScreenOri> rotation;
  boost::intrusive_ptr<Orix::SGx2dScreenScale> scale;
  boost::intrusive_ptr<Orix::SGxVecGroup> children;  // none until the first child
  BoardAnima* parent = nullptr;                      // not owned
  const AnimaInfo* info;                             // not owned
  std::vector<bool> hitMask;                         // one bit per pixel of the image
  boost::intrusive_ptr<Orix::SGxSpriteFramer> framer;

 private:
  // Puts link directly below the position node, above what was its child.
  void InsertBelowPosition(Orix::SGxLink* link);
  int maskWidth_ = 0;
  int maskHeight_ = 0;
  bool missesPicture_ = false;
};

using BoardAnimaPtr = boost::intrusive_ptr<BoardAnima>;

// Tells each picture the animas placed by boardFile name and miss, once a
// picture, as a fault of the content.
void ReportMissingPictures(const std::string& boardFile, const std::vector<BoardAnimaPtr>& animas);

// Reads the mask of an image of width x height pixels from path; empty when
// the file is missing.
std::vector<bool> ReadHitMask(const std::string& path, int width, int height);

// Applied to a root, writes the target's position (its links' offsets turned
// by the rotations above, plus the sprite's own offset) into out. Nothing is
// written when the target is not below the root.
class GetPosVisitor : public Orix::SGxSimpleVisitor {
 public:
  GetPosVisitor(Orix::SGxNode* target, Vector3* out) : target_(target), out_(out) {}

  void VisitLink(Orix::SGxLink& link) override;
  void VisitGroup(Orix::SGxGroup& group) override;
  void VisitPosition(Orix::SGxPosition& link) override;
  void VisitRotation(Orix::SGx2dScreenOri& link) override;
  void VisitSprite(Orix::SGxSprite& sprite) override;

  bool IsFound() const { return found_; }

 private:
  Orix::SGxNode* target_;
  Vector3* out_;
  bool found_ = false;
  Vector3 offset_;
  float cos_ = 1.0f;
  float sin_ = 0.0f;
};

// Applied to a node, replaces oldNode by newNode in every one-child link
// below it (group slots included); does not descend below newNode.
class SwapNodeVisitor : public Orix::SGxSimpleVisitor {
 public:
  SwapNodeVisitor(Orix::SGxNode* oldNode, Orix::SGxNode* newNode) : old_(oldNode), new_(newNode) {}

  void VisitLink(Orix::SGxLink& link) override;

  int GetCount() const { return count_; }

 private:
  Orix::SGxNode* old_;
  Orix::SGxNode* new_;
  int count_ = 0;
};
