// The sprite leaf as the draw passes see it: it advances its parameters,
// has its own offset and angle, and renders at a context. The image, frames
// and parameters come with the concrete sprite.
#pragma once

#include <string>

#include "engine/sgx/sgx_node.h"

namespace Orix {

class Render;
struct SGxContext;

class SGxSprite : public SGxNode {
 public:
  void Accept(SGxVisitor& visitor) override;
  virtual void Render(Orix::Render& render, const SGxContext& context) = 0;
  // The sprite's own offset from the context position.
  virtual Vector3 GetPos() = 0;
  virtual float GetAngle() = 0;
  virtual void UpdateParams(float step) = 0;
  // Binds an anima to the sprite's framer (the "Framer..." properties).
  virtual void BindFramerAnima(const std::string& key, AbstractAnima* anima) = 0;
};

}  // namespace Orix
