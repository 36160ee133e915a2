// Particle-system definitions: the parameter block read from one particle
// file ("ParticleSystem" with an optional "Resources" section and the
// "Params" element), its image and emitter mask resolved against the loading
// context, and the compiled definition running systems are copied from.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <memory>
#include <string>
#include <vector>

#include "engine/emitter_shape.h"
#include "engine/particle_random.h"
#include "engine/vector.h"
#include "engine/vfs/resource_section.h"
#include "framework/color.h"
#include "framework/image.h"
#include "framework/stage_rect.h"

namespace VFS {
class IOArchive;
}

namespace Orix {

enum class ParticleBlend : int { kNormal = 0, kAdd = 1 };
enum class ParticleMotion : int { kFree = 0, kLinked = 1 };
enum class ParticleAnimation : int { kStretch = -1, kNone = 0, kOnce = 1, kLoop = 2, kPingPong = 3 };

struct ForceFieldParams {
  Stage::TRect<int> region{0, 0, 0, 0};
  float force = 0.0f;
  float forceMutation = 0.0f;
  float forceDirection = 0.0f;          // radians
  float forceDirectionMutation = 0.0f;  // radians
};

struct particle_system_params {
  // Limits on what a file may ask for, checked before anything is allocated.
  static constexpr float kMaxRate = 10000.0f;
  static constexpr int kMaxForceFields = 256;
  // A negative start shift pre-runs the system in 0.1 s steps on its first
  // update; beyond this many seconds the first frame would stall.
  static constexpr float kMaxPreRun = 60.0f;
  static constexpr float kMaxStartDelay = 1000.0f;
  // What one running system may draw in a frame, whatever its file asks: no
  // particle more than kMaxParticleEdge pixels across, and no more alive at
  // once than kMaxLiveParticles, nor than cover kMaxFramePixels at their
  // largest. (Ten thousand particles the size of the screen take seconds to
  // draw, every frame.)
  static constexpr int kMaxLiveParticles = 10000;
  static constexpr float kMaxParticleEdge = 2048.0f;
  static constexpr float kMaxFramePixels = 8.0f * 1024.0f * 1024.0f;

  // How the file's figures meet those bounds.
  struct FrameBound {
    float edge = 0.0f;       // pixels across its largest particle, as asked
    float alive = 0.0f;      // particles alive at once, as asked (the rates times the longest life)
    float sizeScale = 1.0f;  // holds the edge to kMaxParticleEdge
    int32_t liveLimit = kMaxLiveParticles;
    bool Exceeded() const { return sizeScale < 1.0f || alive > static_cast<float>(liveLimit); }
  };

  particle_system_params();
  particle_system_params(const particle_system_params&) = delete;
  particle_system_params& operator=(const particle_system_params&) = delete;

  // Reads one file. False without the "ParticleSystem" root or "Params", or
  // when a leading "Resources" section fails or is the only child.
  bool Load(VFS::IOArchive& archive);
  // Resolves the image (through the file's own section, then the context's
  // map) and, for "mask" shapes, reads the mask file next to the particle file.
  void LoadResources(VFS::ResContext& context);
  // The bounds of a frame for these figures, with the image known (after
  // LoadResources); the compiled definition keeps to them.
  FrameBound PerFrameBound() const;
  // Tells what the file asks past the bounds, and what it gets, as a content
  // error naming the file; nothing when it asks for nothing past them.
  void ReportPerFrameBound(const std::string& fileName) const;

  float startTimeShift = 0.0f;
  bool reverseDrawOrder = false;
  std::string emitterType = "rectangle";
  float emitterInnerSize = 0.0f;
  float emitterOuterSize = 0.0f;
  float emitterMinOverMax = 0.0f;
  std::string imageId;
  bool getEmitterColor = false;
  float emitTime = 1.0f;
  std::string emitterMask;
  int32_t emitterMaskWidth = 0;
  int32_t emitterMaskHeight = 0;
  float rate = 75.0f;
  float particleLifeTime = 1.0f;
  float particleLifeTimeMutation = 0.0f;
  float velocityDependentRate = 0.0f;
  float squareDependentRate = 0.0f;
  float size = 1.0f;
  float sizeMutation = 0.0f;
  float growScale = 1.0f;
  float growScaleMutation = 0.0f;
  Color startColor{255, 255, 255, 255};
  Color endColor{255, 255, 255, 255};
  Color colorMutation{0, 0, 0, 0};
  float middlePointMutation = 0.0f;
  float middlePoint = 0.5f;
  Color middleColor{255, 255, 255, 255};
  float speed = 1.0f;
  float speedMutation = 0.0f;
  Vector2 divergenceAmpl, divergenceAmplMutation;
  Vector2 divergencePeriod, divergencePeriodMutation;
  Vector2 divergencePhase, divergencePhaseMutation;
  Vector2 chaosAmpl, chaosAmplMutation;
  float chaosPeriod = 0.0f;
  float chaosPeriodMutation = 0.0f;
  float fps = 0.0f;
  float fpsMutation = 0.0f;
  float normalAcc = 0.0f;
  float normalAccMutation = 0.0f;
  float tangAcc = 0.0f;
  float tangAccMutation = 0.0f;
  bool speedOriented = false;
  bool dieOnOffscreen = true;
  ParticleBlend blendMode = ParticleBlend::kNormal;
  ParticleMotion motionInheritance = ParticleMotion::kFree;
  ParticleAnimation animationMode = ParticleAnimation::kStretch;
  float gravity = 0.0f;
  float airResistance = 0.0f;
  // Angles in radians after the degree wraps.
  float direction = 0.0f;
  float directionSpreadAngle = 0.0f;
  float phaseSpreadAngle = 0.0f;
  float phase = 0.0f;     // stored negated
  float rotation = 0.0f;  // stored negated
  float rotationMutation = 0.0f;
  float gravityDirection = 0.0f;

  std::vector<ForceFieldParams> forceFields;

  boost::intrusive_ptr<Stage::Image> image;
  EmitterMaskPtr mask;

 private:
  // Lets the file's own section look past itself into the loading context
  // once that is known.
  class ContextMap : public VFS::ResMap {
   public:
    boost::any Find(const std::string& id) override { return target ? target->Find(id) : boost::any(); }
    VFS::ResMap* target = nullptr;
  };

  void ReadParams(VFS::IOArchive& archive);
  void ReadForceFields(VFS::IOArchive& archive);
  void LoadMask(const std::string& directory);

  ContextMap contextMap_;
  std::unique_ptr<VFS::ResSection> resources_;
};

struct ForceField {
  Stage::TRect<int> region{0, 0, 0, 0};
  RandomVelocity strength;  // direction turned by the spread, times the force
  Vector2 acceleration;     // sampled when a running system is made
};

// The compiled definition. Copies clone the emitter shape and share the image.
struct particle_system_definition {
  particle_system_definition() = default;
  particle_system_definition(const particle_system_definition& other);
  particle_system_definition& operator=(const particle_system_definition& other);

  void Compile(const particle_system_params& params);
  // Reseeds every random value from one seed and samples the force fields.
  void Reseed(uint32_t seed);

  // Particles one running system holds at most (particle_system_params::FrameBound).
  int32_t liveLimit = particle_system_params::kMaxLiveParticles;
  // 1.
  float startTimeShift = 0.0f;
  bool reverseDrawOrder = false;
  // 2. visual part
  EmitterShapePtr shape;  // null: the system cannot emit
  boost::intrusive_ptr<Stage::Image> image;
  float emitTime = 1.0f;
  ParticleBlend blendMode = ParticleBlend::kNormal;
  bool getEmitterColor = false;
  ParticleMotion motionInheritance = ParticleMotion::kFree;
  // 3. rate part
  float rate = 75.0f;
  RandomFloat lifeTime{1.0f, 0.0f};
  float velocityDependentRate = 0.0f;
  float squareDependentRate = 0.0f;
  // 4. particle part
  RandomFloat size{1.0f, 0.0f};
  RandomFloat growScale{1.0f, 0.0f};
  RandomColor startColor, middleColor, endColor;
  RandomFloat middlePoint{0.5f, 0.0f};
  RandomVelocity velocity;
  RandomFloat normalAcc, tangAcc;
  RandomFloat phase;
  RandomFloat angularSpeed;
  RandomFloat divergenceAmplX, divergenceAmplY;
  RandomFloat divergencePeriodX, divergencePeriodY;
  RandomFloat divergencePhaseX, divergencePhaseY;
  RandomFloat chaosAmplX, chaosAmplY;
  RandomFloat chaosPeriod;
  RandomFloat fps;
  ParticleAnimation animationMode = ParticleAnimation::kStretch;
  bool speedOriented = false;
  bool dieOnOffscreen = true;
  // 5. physics part
  Vector2 gravity;
  float airResistance = 0.0f;
  std::vector<ForceField> forceFields;
};

}  // namespace Orix
