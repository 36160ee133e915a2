// The scene-graph node of a running particle system.
#pragma once

#include "engine/sgx/particle_system.h"
#include "engine/sgx/sgx_psys.h"

namespace Orix {

class SGxVecGroup;

class SGxParticleNode : public SGxPSys, public particle_system {
 public:
  SGxParticleNode(const particle_system_definition& source, const Vector2& emitterPosition,
                  float emitterDepth, const Vector2& emitterVelocity)
      : particle_system(source, emitterPosition, emitterDepth, emitterVelocity) {}

  // A new node appended to the group; null without a definition.
  static SGxParticleNode* Create(SGxVecGroup& group, const particle_system_definition* source,
                                 const Vector2& emitterPosition, float emitterDepth,
                                 const Vector2& emitterVelocity);

  bool IsFinished() override { return particle_system::IsFinished(); }
  Vector2 GetEmitterPos() override { return position; }
  bool Update(float step, const SGxContext& context) override {
    return particle_system::Update(step, context);
  }
  bool HasParticles() override { return !particles.IsEmpty(); }
  void Render(Orix::Render& render, const SGxContext& context) override {
    particle_system::Render(render, context);
  }
};

}  // namespace Orix
