// The particle-system leaf as the draw passes see it: it reports whether it
// has ended, where its emitter is, advances with the frame step at its
// context (false once finished, so its group drops it), and draws its live
// particles. The system itself comes with the particle runtime.
#pragma once

#include "engine/sgx/sgx_node.h"

namespace Orix {

class Render;
struct SGxContext;

class SGxPSys : public SGxNode {
 public:
  void Accept(SGxVisitor& visitor) override;
  virtual bool IsFinished() = 0;
  virtual Vector2 GetEmitterPos() = 0;
  virtual bool Update(float step, const SGxContext& context) = 0;
  virtual bool HasParticles() = 0;
  virtual void Render(Orix::Render& render, const SGxContext& context) = 0;
};

}  // namespace Orix
