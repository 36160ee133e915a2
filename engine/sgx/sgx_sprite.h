// The sprite leaf: one cel of an image strip, or one image of a frame list,
// drawn at the traversal context, optionally crossfaded into a second frame
// and extended by a list of parameters. The draw passes advance its
// parameters, add its own offset and angle, and render it at a context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sgx/sgx_node.h"
#include "engine/sgx/sgx_sprite_params.h"

namespace Stage {
struct Image;
class RenderTexture;
}  // namespace Stage

namespace Orix {

class SGxSprite : public SGxNode {
 public:
  enum Flags : uint8_t { kOwnsImage = 1, kAdditive = 2, kTransformed = 4 };

  SGxSprite(Stage::Image* spriteImage, bool owns, bool additive);
  ~SGxSprite() override;
  SGxSprite(const SGxSprite&) = delete;
  SGxSprite& operator=(const SGxSprite&) = delete;

  void Accept(SGxVisitor& visitor) override;
  virtual void Render(Orix::Render& render, const SGxContext& context);
  // The sprite's own offset from the context position.
  virtual Vector3 GetPos() { return pos; }
  virtual float GetAngle() { return angle; }
  virtual void UpdateParams(float step);
  // Binds an anima to the sprite's framer (the "Framer..." properties).
  virtual void BindFramerAnima(const std::string& key, AbstractAnima* anima);

  // Each parameter accepts the visitor, in list order.
  virtual void VisitParams(SGxSpriteParamVisitor& visitor);
  virtual void AddParam(SGxSpriteParam* param);
  // Detaches and removes every entry equal to param.
  virtual void RemoveParam(SGxSpriteParam* param);

  // Releases what the sprite owned and starts over with the new image.
  void SetImage(Stage::Image* spriteImage, bool owns, bool additive);
  // Takes a frame list (owned when the sprite owns its image); frameA picks.
  void SetFrames(std::vector<Stage::Image*>* frameList);
  int GetWidth() const;
  int GetHeight() const;
  int GetFrameCount() const;
  // Creates the off-screen texture of render-target crossfades (the cel size).
  void CreateCrossfadeTarget();

  uint8_t flags = 0;
  Stage::Image* image = nullptr;
  std::vector<Stage::Image*>* frames = nullptr;
  int frameA = 0;
  int frameB = -1;
  int crossfade = 0;  // 0..256, the weight of frameB
  std::shared_ptr<Stage::RenderTexture> target;
  bool crossfadeAdditive = false;
  Vector3 pos;
  float angle = 0.0f;
  int width = 0;
  int height = 0;
  std::vector<SGxSpriteParamPtr> params;

 private:
  struct DrawSetup;
  void ReleaseOwned();
  Stage::Image* FrameImage(int frame) const;
  Stage::TRect<int> FrameSource(int frame) const;
  void DrawFrame(Orix::Render& render, const SGxContext& context, const DrawSetup& setup, int frame,
                 const Color& color);
  bool DrawTargetCrossfade(Orix::Render& render, const SGxContext& context, const DrawSetup& setup);
};

}  // namespace Orix
