// A running particle system: a copy of a compiled definition, the emitter's
// placement and motion, and the live particles (individually allocated, in a
// ring list with the newest at the front). Updated with the frame step at
// its scene-graph placement and drawn through the render interface.
#pragma once

#include <boost/noncopyable.hpp>
#include <cstdint>

#include "engine/dlinked.h"
#include "engine/particle_def.h"
#include "engine/vector.h"
#include "framework/color.h"

namespace Orix {

class Render;
struct SGxContext;

struct Particle : DLinked<Particle> {
  Vector2 pos, origin;
  Vector2 vel;
  Vector2 divergenceAmpl, divergenceFreq, divergenceTime, divergenceLast;
  float fps = 0.0f;
  int32_t frame = 0;  // the chosen frame of mode "none"
  float age = 0.0f;
  ParticleAnimation animationMode = ParticleAnimation::kStretch;
  Vector2 chaosAmpl;
  float chaosPeriod = 0.0f, chaosTimer = 0.0f;
  Vector2 chaosLast;
  Color birth, middle, death;
  float elapsed = 0.0f, inverseLife = 1.0f, lifeFraction = 0.0f;
  float middlePoint = 0.5f, inverseMiddle = 2.0f, inverseRest = 2.0f;
  float normalAcc = 0.0f, tangAcc = 0.0f;
  float sizeBirth = 1.0f, sizeDeath = 1.0f;
  float rotation = 0.0f, angularSpeed = 0.0f;
  bool offscreen = false;
};

class particle_system : private boost::noncopyable {
 public:
  // A clock at or below this asks for a pre-run at the first update.
  static constexpr float kPreRunMark = -2000.0f;
  // Births of one step beyond this are dropped (a huge area or path rate).
  static constexpr int kMaxBirthsPerStep = 10000;
  // Live particles one system may hold (its definition's limit may be
  // lower); births beyond it are dropped and the first time a system reaches
  // it is logged. A long life at a high rate, or a long pre-run, would
  // otherwise ask for hundreds of thousands at once.
  static constexpr int kMaxLiveParticles = particle_system_params::kMaxLiveParticles;

  // The debug switches "cm:app.switchPSysUpdate" and "cm:app.switchPSysDraw".
  static bool updateEnabled;
  static bool drawEnabled;

  particle_system(const particle_system_definition& source, const Vector2& emitterPosition,
                  float emitterDepth, const Vector2& emitterVelocity);
  virtual ~particle_system();

  void SetPosition(float x, float y) { position = {x, y}; }
  Vector2 GetEmitterSize() const;
  void SetEmitterSize(float width, float height);
  bool IsFinished() const;
  // Advances by step seconds at the placement; false once finished.
  bool Update(float step, const SGxContext& placement);
  void Render(Orix::Render& render, const SGxContext& state);

  // Creates count particles born over dt seconds around the birth point; with
  // a path length they spread back along the path.
  virtual void Emit(int count, float dt, const Vector2& birthPoint, const Vector2& pathDirection,
                    float pathLength);

  int CountParticles() const { return liveParticles; }

  particle_system_definition definition;
  Vector2 position;
  float depth = 0.0f;
  Vector2 velocity;
  Vector2 previousPosition;
  DLinkedBaseClass particles;
  float clock = 0.0f;
  float carry = 0.0f;
  uint8_t emissionDone = 0;
  uint8_t endless = 0;
  int32_t cellWidth = 4, cellHeight = 4;
  int32_t frameCount = 1;
  float inverseFrameCount = 1.0f;

 private:
  void Step(float dt, const SGxContext& placement);
  void Initialise(Particle& particle);
  bool Place(Particle& particle, const Vector2& birthPoint, float ageOffset);
  // False when the particle has died.
  bool UpdateParticle(Particle& particle, float dt);
  void DrawParticle(Orix::Render& render, const SGxContext& state, Particle& particle);
  int FrameOf(const Particle& particle, float t) const;
  void FreeAll();
  void FreeParticle(Particle* particle);

  int32_t liveParticles = 0;
  bool capReported = false;
};

}  // namespace Orix
