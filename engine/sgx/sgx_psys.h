// The scene-graph node of a running particle system: the draw passes ask
// whether it has ended and where its emitter is, advance it with the frame
// step at its context (false once finished, so its group drops it), and draw
// its live particles.
#pragma once

#include "engine/sgx/particle_system.h"
#include "engine/sgx/sgx_node.h"

namespace Orix {

class SGxVecGroup;

class SGxPSys : public SGxNode, public particle_system {
 public:
  SGxPSys(const particle_system_definition& source, const Vector2& emitterPosition, float emitterDepth,
          const Vector2& emitterVelocity)
      : particle_system(source, emitterPosition, emitterDepth, emitterVelocity) {}

  // A new node appended to the group; null without a definition.
  static SGxPSys* Create(SGxVecGroup& group, const particle_system_definition* source,
                         const Vector2& emitterPosition, float emitterDepth, const Vector2& emitterVelocity);

  void Accept(SGxVisitor& visitor) override;
  // What the draw passes call; virtual so that a test can stand in for the
  // running system.
  virtual bool IsFinished() { return particle_system::IsFinished(); }
  virtual Vector2 GetEmitterPos() { return position; }
  virtual bool Update(float step, const SGxContext& context) {
    return particle_system::Update(step, context);
  }
  virtual bool HasParticles() { return !particles.IsEmpty(); }
  virtual void Render(Orix::Render& render, const SGxContext& context) {
    particle_system::Render(render, context);
  }
};

}  // namespace Orix
