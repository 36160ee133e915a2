// The SGx scene graph: a tree of reference-counted nodes. Leaves draw; links
// wrap exactly one child with one attribute (position, rotation, scale,
// colour, visibility, clip, name, properties, anima control); groups hold a
// list of children. Traversal is by double dispatch: Accept calls the visit
// operation of the node's kind on the visitor.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/any_properties.h"
#include "engine/sgx/anima_tuple.h"
#include "engine/sgx/animator.h"
#include "engine/vector.h"
#include "framework/color.h"
#include "framework/gc_refable.h"
#include "framework/stage_rect.h"

namespace Stage {
class Font;
}

namespace Orix {

class SGxVisitor;
class AnimaControl;

class SGxNode : public GCRefable {
 public:
  virtual void Accept(SGxVisitor& visitor) = 0;
};

using SGxNodePtr = boost::intrusive_ptr<SGxNode>;

class SGxLink : public SGxNode {
 public:
  explicit SGxLink(SGxNode* childNode = nullptr) : child(childNode) {}
  void Accept(SGxVisitor& visitor) override;

  SGxNodePtr child;  // may be null
};

// The link a group lends each child to while visitors walk its children.
class SGxLinkDummy : public SGxLink {
 public:
  using SGxLink::SGxLink;
};

// A colour that changes nothing on its own; SGxDiffuseColor tints.
class SGxColor : public SGxLink {
 public:
  SGxColor(SGxNode* childNode, const Color& linkColor) : SGxLink(childNode), color(linkColor) {}
  void Accept(SGxVisitor& visitor) override;
  virtual void Animate(float step);
  void AddAnima(AbstractAnima* anima);

  Color color;
  boost::intrusive_ptr<SGxAnimator<Color>> animator;
};

class SGxDiffuseColor : public SGxColor {
 public:
  using SGxColor::SGxColor;
  void Accept(SGxVisitor& visitor) override;
};

class SGxVisibility : public SGxLink {
 public:
  SGxVisibility(SGxNode* childNode, float visibility) : SGxLink(childNode), value(visibility) {}
  void Accept(SGxVisitor& visitor) override;
  virtual void Animate(float step);
  void AddAnima(AbstractAnima* anima);

  float value;
  boost::intrusive_ptr<SGxAnimator<float>> animator;
};

class SGxPosition : public SGxLink {
 public:
  SGxPosition(SGxNode* childNode, const Vector3& position) : SGxLink(childNode), pos(position) {}
  void Accept(SGxVisitor& visitor) override;
  virtual void Animate(float step);
  void AddAnima(AbstractAnima* anima);

  Vector3 pos;
  boost::intrusive_ptr<SGxAnimator<Vector3>> animator;
};

// A rotation, kept as its cosine and sine.
class SGx2dScreenOri : public SGxLink {
 public:
  SGx2dScreenOri(SGxNode* childNode, float cosValue, float sinValue)
      : SGxLink(childNode), cosine(cosValue), sine(sinValue) {}
  void Accept(SGxVisitor& visitor) override;
  // The animas give an angle in radians; a total weight of 0 or less keeps
  // the last rotation.
  virtual void Animate(float step);
  void AddAnima(AbstractAnima* anima);

  float cosine;
  float sine;
  boost::intrusive_ptr<SGxAnimator<float>> animator;
};

class SGx2dScreenScale : public SGxLink {
 public:
  SGx2dScreenScale(SGxNode* childNode, const Vector2& linkScale) : SGxLink(childNode), scale(linkScale) {}
  void Accept(SGxVisitor& visitor) override;
  virtual void Animate(float step);
  void AddAnima(AbstractAnima* anima);

  Vector2 scale;
  boost::intrusive_ptr<SGxAnimator<Vector2>> animator;
};

// A clip rectangle (width -1: none) and/or a clip polygon in the link's own
// coordinates.
class SGxClip : public SGxLink {
 public:
  using SGxLink::SGxLink;
  void Accept(SGxVisitor& visitor) override;
  void SetPolygon(std::vector<Vector2> polygonPoints);

  Stage::TRect<int> rect{0, 0, -1, -1};
  std::shared_ptr<const Vector2> points;
  int count = 0;
};

class SGxName : public SGxLink {
 public:
  SGxName(SGxNode* childNode, std::string linkName) : SGxLink(childNode), name(std::move(linkName)) {}
  void Accept(SGxVisitor& visitor) override;

  std::string name;
};

class SGxAnimaControl : public SGxLink {
 public:
  SGxAnimaControl(SGxNode* childNode, AnimaControl* animaControl)
      : SGxLink(childNode), control(animaControl) {}
  void Accept(SGxVisitor& visitor) override;

  boost::intrusive_ptr<AnimaControl> control;  // may be null
};

class SGxProps : public SGxLink {
 public:
  enum : uint32_t { kScaleInheritedPosition = 1 };

  SGxProps(SGxNode* childNode, uint32_t propFlags, const Vector3& positionFactor)
      : SGxLink(childNode), flags(propFlags), factor(positionFactor) {}
  void Accept(SGxVisitor& visitor) override;

  uint32_t flags = 0;
  Vector3 factor{0.0f, 0.0f, 1.0f};
};

class SGxUserProps : public SGxLink {
 public:
  using SGxLink::SGxLink;
  void Accept(SGxVisitor& visitor) override;

  AnyProperties props;
};

// Makes a font the current one for the subtree.
class SGxFont : public SGxLink {
 public:
  SGxFont(SGxNode* childNode, Stage::Font* linkFont) : SGxLink(childNode), font(linkFont) {}
  void Accept(SGxVisitor& visitor) override;

  Stage::Font* font;  // not owned
};

class SGxGroup : public SGxNode {
 public:
  void Accept(SGxVisitor& visitor) override;
  virtual void VisitChildren(SGxVisitor& visitor) = 0;
};

class SGxVecGroup : public SGxGroup {
 public:
  void Add(SGxNode* node);
  // Removes every occurrence; answers how many.
  int Remove(SGxNode* node);
  void RemoveAll();
  // Lends each child in turn to a temporary link and visits that link; what
  // the link's child is afterwards goes back into the slot, and emptied
  // slots are erased at the end (how a visitor drops a finished node).
  void VisitChildren(SGxVisitor& visitor) override;

  std::vector<SGxNodePtr> children;
};

class Render;
struct SGxContext;

// The base of the game's own drawable nodes.
class SGxUserNode : public SGxNode {
 public:
  void Accept(SGxVisitor& visitor) override;
  virtual void Draw(Render& render, const SGxContext& context) = 0;
  virtual void Update(float /*step*/) {}
  // An invisible node is skipped by the draw-sort pass.
  virtual bool IsVisible() { return true; }
  // Added to the context position before the node's draw entry is made.
  virtual Vector3 GetOffset() { return {}; }
};

}  // namespace Orix
