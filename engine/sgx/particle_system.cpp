/*
 * Runs and draws one emitter's particles. Update drives the clock through start delay, pre-run and
 * emission time and hands each slice of time to Step, which turns rates and path length into a
 * birth count for Emit and then ages the list with UpdateParticle. Emit fills a particle with
 * Initialise, positions it with Place and links it at the front, so the list runs from newest to
 * oldest and liveParticles has to match its length. Render walks the same list, and the offscreen
 * mark it leaves on a particle is read by the next update.
 */
#include "engine/sgx/particle_system.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/math_utils.h"
#include "engine/particle_random.h"
#include "engine/sgx/render.h"
#include "engine/sgx/sgx_context.h"
#include "engine/sgx/sgx_node.h"
#include "engine/sgx/sgx_psys.h"
#include "framework/float_to_int.h"
#include "framework/image.h"
#include "framework/log.h"

namespace Orix {

namespace {

// Update counts pre-run steps with a factor of 10, so the two have to change together.
constexpr float kPreRunStep = 0.1f;
// Floor for a sampled lifetime; it keeps inverseLife finite, at most 1000.
constexpr float kMinLife = 0.001f;
constexpr float kEmissionJitter = 0.05f;

Particle* ParticleOf(DLinkedBase* node) {
  return DLinked<Particle>::From(node);
}

// A channel of 255 in by leaves the other unchanged; 128 by 128 gives 64.25, rounded to 64.
int32_t ScaleChannel(int32_t channel, int32_t by) {
  return static_cast<int32_t>(std::nearbyint(static_cast<float>(channel) * static_cast<float>(by) / 255.0f));
}

Color Tint(const Color& c, const Color& by) {
  return {ScaleChannel(c.r, by.r), ScaleChannel(c.g, by.g), ScaleChannel(c.b, by.b), ScaleChannel(c.a, by.a)};
}

}  // namespace

bool particle_system::updateEnabled = true;
bool particle_system::drawEnabled = true;

particle_system::particle_system(const particle_system_definition& source, const Vector2& emitterPosition,
                                 float emitterDepth, const Vector2& emitterVelocity)
    : definition(source),
      position(emitterPosition),
      depth(emitterDepth),
      velocity(emitterVelocity),
      previousPosition(emitterPosition) {
  definition.Reseed(NextParticleSeed());
  // A negative emission time means the system emits without end.
  endless = definition.emitTime < 0.0f ? 1 : 0;
  if (Stage::Image* image = definition.image.get()) {
    cellWidth = Stage::Image::GetCelWidth(image);
    cellHeight = Stage::Image::GetCelHeight(image);
    // The product is taken in 64 bits and capped, and zero rows or columns count as one, so
    // frameCount is at least 1 and can be divided by.
    const int64_t frames = int64_t{std::max(image->rows, 1)} * std::max(image->columns, 1);
    frameCount = static_cast<int32_t>(std::min<int64_t>(frames, INT32_MAX));
  }
  inverseFrameCount = 1.0f / static_cast<float>(frameCount);
  const float shift = definition.startTimeShift;
  // A positive shift becomes a negative clock that has to run up to zero before anything is
  // stepped: 2 gives -2. A negative shift is stored below kPreRunMark instead: -3 gives -2003,
  // which Update reads back as three seconds of pre-run.
  if (shift > 0.0f) {
    clock = -std::min(shift, particle_system_params::kMaxStartDelay);
  } else if (shift < 0.0f) {
    clock = std::max(shift, -particle_system_params::kMaxPreRun) + kPreRunMark;
  }
}

particle_system::~particle_system() {
  FreeAll();
}

void particle_system::FreeAll() {
  while (!particles.IsEmpty()) FreeParticle(ParticleOf(particles.next));
}

// For linked particles only, as it also lowers the live count.
void particle_system::FreeParticle(Particle* particle) {
  DLinkedBase::Unlink(particle);
  delete particle;
  --liveParticles;
}

Vector2 particle_system::GetEmitterSize() const {
  return definition.shape ? definition.shape->GetSize() : Vector2();
}

void particle_system::SetEmitterSize(float width, float height) {
  if (!definition.shape) return;
  definition.shape->SetSize(width, height);
  definition.shape->Reseed(NextParticleSeed());
}

// Needs both the emission time used up and the last particle gone; a clock still in its delay or
// pre-run range is below emitTime, so such a system is not finished.
bool particle_system::IsFinished() const {
  if (endless) return false;
  return definition.emitTime - clock <= 0.0f && particles.IsEmpty();
}

bool particle_system::Update(float step, const SGxContext& placement) {
  // Reports a paused system as still running, so that a caller does not take it for finished.
  if (!updateEnabled) return true;
  if (IsFinished()) return false;
  // A clock of -2003 gives 30 steps of 0.1 seconds. They go straight to Step, so the pre-run uses
  // up none of the emission time, which starts from zero afterwards.
  if (clock <= kPreRunMark) {
    const int steps = Stage::TruncateToInt((clock - kPreRunMark) * -10.0f);
    for (int i = 0; i < steps; ++i) Step(kPreRunStep, placement);
    clock = 0.0f;
  }
  clock += step;
  // Nothing moves or is born while the start delay keeps the clock negative.
  if (clock >= 0.0f) {
    float dt = step;
    if (!endless) {
      // The step that crosses the end is cut to the time that was left: with emitTime 2, a step of
      // 0.1 and the clock now at 2.05, dt becomes 0.05. Emission is switched off only when the
      // clock is more than a whole step past the end.
      if (clock > definition.emitTime + step) {
        emissionDone = 1;
      } else if (clock >= definition.emitTime) {
        dt -= clock - definition.emitTime;
      }
    }
    Step(dt, placement);
  }
  return !IsFinished();
}

void particle_system::Step(float dt, const SGxContext& placement) {
  // After emission ends the emitter stands still, but the loop below goes on ageing the particles
  // that are left.
  if (!emissionDone) {
    position.x += velocity.x * dt;
    position.y += velocity.y * dt;
    Vector2 direction;
    float length = 0.0f;
    if (definition.velocityDependentRate != 0.0f) {
      const Vector2 moved{position.x - previousPosition.x, position.y - previousPosition.y};
      length = std::sqrt(moved.x * moved.x + moved.y * moved.y);
      if (length > 0.0f) direction = moved / length;
    }
    if (definition.shape) {
      const Vector2 size = definition.shape->GetSize();
      float amount = (definition.rate + definition.squareDependentRate * size.x * size.y) * dt +
                     definition.velocityDependentRate * length;
      // The jitter is a fraction of one birth, added per step whatever its length.
      amount += SharedUniform(SharedStream::kJitter, -kEmissionJitter, kEmissionJitter);
      // A NaN or infinite amount would otherwise stay in carry and spoil every later step.
      if (!std::isfinite(amount)) amount = 0.0f;
      // Whole births are taken and the remainder is carried. Leaving out the jitter, 2.5 births a
      // step gives 2 with 0.5 carried, then 3 with nothing carried. A negative total gives no
      // births and is carried as a debt.
      float births = std::nearbyint(carry + amount);
      if (births < 0.0f) births = 0.0f;
      if (births > static_cast<float>(kMaxBirthsPerStep)) {
        births = static_cast<float>(kMaxBirthsPerStep);
        // Clearing the remainder keeps the dropped births from being made up in later steps.
        carry = 0.0f;
      } else {
        carry = carry + amount - births;
      }
      // Births happen at the placement; the emitter's own position serves only to measure the
      // path.
      Emit(static_cast<int>(births), dt, {placement.pos.x, placement.pos.y}, direction, length);
    }
    // Moved on only after Emit, so the next step measures just its own travel, including a
    // SetPosition made in between.
    previousPosition = position;
  }
  // Goes from oldest to newest and includes the particles just born, which are moved by the full
  // dt as well. The neighbour is fetched first because the node may be deleted.
  for (DLinkedBase* node = particles.prev; node != &particles;) {
    DLinkedBase* newer = node->prev;
    Particle* particle = ParticleOf(node);
    if (!UpdateParticle(*particle, dt)) FreeParticle(particle);
    node = newer;
  }
}

void particle_system::Emit(int count, float dt, const Vector2& birthPoint, const Vector2& pathDirection,
                           float pathLength) {
  if (count <= 0 || !definition.shape) return;
  const int limit = std::min(definition.liveLimit, kMaxLiveParticles);
  // Cuts the births to the room left: with a limit of 500 and 480 alive, 50 births become 20.
  if (count > limit - liveParticles) {
    if (!capReported) {
      Stage::Log(
          "[psys] a particle system reached its cap of %d live particles; further births are dropped\n",
          limit);
      capReported = true;
    }
    count = limit - liveParticles;
    if (count <= 0) return;
  }
  // Spreads the starting ages over the step: four births in 0.1 seconds start at 0, 0.025, 0.05
  // and 0.075.
  const float spacing = dt / static_cast<float>(count);
  const bool alongPath = definition.velocityDependentRate != 0.0f && pathLength > 0.0f;
  for (int i = 0; i < count; ++i) {
    Vector2 at = birthPoint;
    if (alongPath) {
      const float half = pathLength * 0.5f;
      // Ranges from 0 to pathLength, so a particle starts somewhere between the birth point and
      // the far end of the path behind it.
      const float back = half + SharedUniform(SharedStream::kPath, -half, half);
      at = {birthPoint.x - pathDirection.x * back, birthPoint.y - pathDirection.y * back};
    }
    auto* particle = new Particle;
    Initialise(*particle);
    // The shape may yield no point. The particle is not yet linked or counted, so it is deleted
    // directly and not through FreeParticle.
    if (!Place(*particle, at, static_cast<float>(i) * spacing)) {
      delete particle;
      continue;
    }
    DLinkedBase::LinkAfter(&particles, particle);
    ++liveParticles;
  }
}

// Draws the random properties other than lifetime and place. It has to run before Place, which
// tints the colours and adds the sway and jump offsets set here.
void particle_system::Initialise(Particle& p) {
  particle_system_definition& d = definition;
  p.birth = d.startColor.Sample();
  p.middle = d.middleColor.Sample();
  p.death = d.endColor.Sample();
  p.middlePoint = d.middlePoint.Sample();
  // A middle point at either end would make one of the inverses below divide by zero. The colour
  // that would never be seen is dropped, and the fade between the other two is split at 0.5 with
  // their average as the middle.
  if (p.middlePoint <= 0.0001f) {
    p.birth = p.middle;
    p.middlePoint = 0.5f;
    p.middle = Color::Lerp(p.middle, p.death, 0.5f);
  } else if (p.middlePoint >= 0.9999f) {
    p.death = p.middle;
    p.middlePoint = 0.5f;
    p.middle = Color::Lerp(p.birth, p.middle, 0.5f);
  }
  p.inverseMiddle = 1.0f / p.middlePoint;
  p.inverseRest = 1.0f / (1.0f - p.middlePoint);
  p.vel = d.velocity.Sample();
  p.normalAcc = d.normalAcc.Sample();
  p.tangAcc = d.tangAcc.Sample();
  p.sizeBirth = d.size.Sample();
  // The final size is relative to the first: size 2 with a grow scale of 1.5 ends at 3.
  p.sizeDeath = p.sizeBirth * d.growScale.Sample();
  p.rotation = WrapAngle(d.phase.Sample());
  p.angularSpeed = d.angularSpeed.Sample();

  struct Axis {
    RandomFloat* ampl;
    RandomFloat* period;
    RandomFloat* phase;
    float* amplOut;
    float* freqOut;
    float* timeOut;
  };
  const Axis axes[2] = {{&d.divergenceAmplX, &d.divergencePeriodX, &d.divergencePhaseX, &p.divergenceAmpl.x,
                         &p.divergenceFreq.x, &p.divergenceTime.x},
                        {&d.divergenceAmplY, &d.divergencePeriodY, &d.divergencePhaseY, &p.divergenceAmpl.y,
                         &p.divergenceFreq.y, &p.divergenceTime.y}};
  for (const Axis& axis : axes) {
    *axis.amplOut = axis.ampl->Sample();
    const float period = axis.period->Sample();
    const float phase = axis.phase->Sample();
    // The phase is a fraction of the period: period 4 and phase 0.25 start the sine at time 1, its
    // peak. Without a positive period the frequency is 0, which UpdateParticle takes as no sway.
    if (period > 0.0f) {
      *axis.freqOut = 6.2831855f / period;
      *axis.timeOut = period * MedianF(0.0f, phase, 1.0f);
    } else {
      *axis.freqOut = 0.0f;
      *axis.timeOut = 0.0f;
    }
  }
  p.divergenceLast = {};

  const Vector2 chaosAmpl{d.chaosAmplX.Sample(), d.chaosAmplY.Sample()};
  const float chaosPeriod = d.chaosPeriod.Sample();
  // Jumps need both amplitudes and a positive period; a chaosPeriod of 0 turns them off in
  // UpdateParticle. The random timer start keeps particles from jumping in unison.
  if (chaosAmpl.x != 0.0f && chaosAmpl.y != 0.0f && chaosPeriod > 0.0f) {
    p.chaosAmpl = chaosAmpl;
    p.chaosPeriod = chaosPeriod;
    p.chaosTimer = SharedUniform(SharedStream::kChaosStart, 0.0f, chaosPeriod);
    p.chaosLast.x = SharedUniform(SharedStream::kChaosStart, -chaosAmpl.x, chaosAmpl.x);
    p.chaosLast.y = SharedUniform(SharedStream::kChaosStart, -chaosAmpl.y, chaosAmpl.y);
  } else {
    p.chaosAmpl = {};
    p.chaosPeriod = 0.0f;
    p.chaosTimer = 0.0f;
    p.chaosLast = {};
  }

  p.animationMode = d.animationMode;
  switch (d.animationMode) {
    case ParticleAnimation::kNone:
      p.frame = std::rand() % frameCount;
      break;
    case ParticleAnimation::kOnce:
    case ParticleAnimation::kLoop:
    case ParticleAnimation::kPingPong:
      p.fps = std::max(d.fps.Sample(), 0.0f);
      break;
    case ParticleAnimation::kStretch:
      break;
  }
}

bool particle_system::Place(Particle& p, const Vector2& birthPoint, float ageOffset) {
  Vector2 point;
  if (!definition.shape->RandomPoint(&point)) return false;
  p.elapsed = ageOffset;
  p.inverseLife = 1.0f / std::max(definition.lifeTime.Sample(), kMinLife);
  p.lifeFraction = p.elapsed * p.inverseLife;
  if (definition.getEmitterColor) {
    const Color shapeColor = definition.shape->ColorAt(point);
    if (shapeColor != kOpaqueWhite) {
      p.birth = Tint(p.birth, shapeColor);
      p.middle = Tint(p.middle, shapeColor);
      p.death = Tint(p.death, shapeColor);
    }
  }
  // A linked particle is stored relative to the emitter and gets the placement added when drawn,
  // so it follows the emitter. Others are stored at their final place and keep the birth point as
  // the centre for radial forces.
  if (definition.motionInheritance == ParticleMotion::kLinked) {
    p.pos = point;
    p.origin = {};
  } else {
    p.pos = {point.x + birthPoint.x, point.y + birthPoint.y};
    p.origin = birthPoint;
  }
  // UpdateParticle takes the last offsets off before adding new ones, so they have to be in the
  // position from the start.
  p.pos.x += p.divergenceLast.x + p.chaosLast.x;
  p.pos.y += p.divergenceLast.y + p.chaosLast.y;
  return true;
}

bool particle_system::UpdateParticle(Particle& p, float dt) {
  p.elapsed += dt;
  p.lifeFraction = p.elapsed * p.inverseLife;
  // Written as a negation so that a NaN life fraction also ends the particle.
  if (!(p.lifeFraction < 1.0f)) return false;
  if (definition.dieOnOffscreen && p.offscreen) return false;
  // Direction from the origin, taken before this step moves the particle; normalAcc acts along it
  // and tangAcc at right angles to it.
  const Vector2 n = Normalize({p.pos.x - p.origin.x, p.pos.y - p.origin.y});

  if (!definition.forceFields.empty()) {
    const int32_t x = Stage::TruncateToInt(std::round(p.pos.x));
    const int32_t y = Stage::TruncateToInt(std::round(p.pos.y));
    for (const ForceField& field : definition.forceFields) {
      const Stage::TRect<int>& r = field.region;
      // Regions are half open, x 10 with width 5 covering 10 to 14, and the 64-bit sums cannot
      // overflow at the far edge. Overlapping fields add up.
      if (int64_t{x} >= r.x && int64_t{x} < int64_t{r.x} + r.width && int64_t{y} >= r.y &&
          int64_t{y} < int64_t{r.y} + r.height) {
        p.vel.x += dt * field.acceleration.x;
        p.vel.y += dt * field.acceleration.y;
      }
    }
  }

  // The old offset is replaced by the new one, so the sway never accumulates in the path.
  if (p.divergenceAmpl.x != 0.0f && p.divergenceFreq.x > 0.0f) {
    p.pos.x -= p.divergenceLast.x;
    p.divergenceTime.x += dt;
    p.divergenceLast.x = p.divergenceAmpl.x * std::sin(p.divergenceTime.x * p.divergenceFreq.x);
    p.pos.x += p.divergenceLast.x;
  }
  if (p.divergenceAmpl.y != 0.0f && p.divergenceFreq.y > 0.0f) {
    p.pos.y -= p.divergenceLast.y;
    p.divergenceTime.y += dt;
    p.divergenceLast.y = p.divergenceAmpl.y * std::sin(p.divergenceTime.y * p.divergenceFreq.y);
    p.pos.y += p.divergenceLast.y;
  }

  if (p.chaosPeriod > 0.0f) {
    p.chaosTimer += dt;
    if (p.chaosTimer > p.chaosPeriod) {
      // Keeps the time beyond the period; one update makes at most one jump.
      p.chaosTimer -= p.chaosPeriod;
      p.pos.x -= p.chaosLast.x;
      p.pos.y -= p.chaosLast.y;
      if (p.chaosAmpl.x > 0.0f) {
        p.chaosLast.x = SharedUniform(SharedStream::kChaosJump, -p.chaosAmpl.x, p.chaosAmpl.x);
      }
      if (p.chaosAmpl.y > 0.0f) {
        p.chaosLast.y = SharedUniform(SharedStream::kChaosJump, -p.chaosAmpl.y, p.chaosAmpl.y);
      }
      p.pos.x += p.chaosLast.x;
      p.pos.y += p.chaosLast.y;
    }
  }

  // Counts from zero without the birth offset in elapsed, and times the animation frames.
  p.age += dt;

  const Vector2 v = p.vel;
  const float s = std::sqrt(v.x * v.x + v.y * v.y);
  // Multiplied by the velocity again below, so drag grows with the square of speed: velocity (3,
  // 4) and resistance 0.1 give 0.5 here and a deceleration of (1.5, 2).
  const float drag = definition.airResistance * s;
  const Vector2 a{definition.gravity.x + p.normalAcc * n.x - p.tangAcc * n.y - drag * v.x,
                  definition.gravity.y + p.normalAcc * n.y + p.tangAcc * n.x - drag * v.y};
  // The position uses the velocity already updated in this step.
  p.vel.x += dt * a.x;
  p.vel.y += dt * a.y;
  p.pos.x += dt * p.vel.x;
  p.pos.y += dt * p.vel.y;

  p.rotation = definition.speedOriented ? AngleOf(p.vel) : WrapAngle(p.rotation + dt * p.angularSpeed);
  return true;
}

int particle_system::FrameOf(const Particle& p, float t) const {
  const int last = frameCount - 1;
  switch (p.animationMode) {
    case ParticleAnimation::kStretch:
      // Rounding can reach frameCount, hence the clamp: with 4 frames, t 0.9 gives 3.6, then 4,
      // then frame 3.
      return MedianI(0, Stage::TruncateToInt(std::nearbyint(t * static_cast<float>(frameCount))), last);
    case ParticleAnimation::kNone:
      return MedianI(0, p.frame, last);
    case ParticleAnimation::kOnce:
      return MedianI(0, Stage::TruncateToInt(p.age * p.fps), last);
    case ParticleAnimation::kLoop:
      return WrapI(0, Stage::TruncateToInt(p.age * p.fps), frameCount);
    case ParticleAnimation::kPingPong: {
      // Four frames wrap at 6 and play 0, 1, 2, 3, 2, 1. With a single frame the wrap length would
      // be 0; DrawParticle calls this only for more than one.
      const int w = WrapI(0, Stage::TruncateToInt(p.age * p.fps), 2 * last);
      return w <= last ? w : 2 * last - w;
    }
  }
  return 0;
}

void particle_system::DrawParticle(Orix::Render& render, const SGxContext& state, Particle& p) {
  // Nothing here clears the mark, so a particle once found outside is not drawn again, even where
  // dieOnOffscreen leaves it alive.
  if (p.offscreen) return;
  const float t = p.lifeFraction;
  Color color = t <= p.middlePoint ? Color::Lerp(p.birth, p.middle, t * p.inverseMiddle)
                                   : Color::Lerp(p.middle, p.death, (t - p.middlePoint) * p.inverseRest);
  color = color * state.color;
  if (color.r == 0 && color.g == 0 && color.b == 0 && color.a == 0) return;

  Vector2 centre = p.pos;
  if (definition.motionInheritance == ParticleMotion::kLinked) {
    centre.x += state.pos.x;
    centre.y += state.pos.y;
  }
  const float size = t * p.sizeDeath + (1.0f - t) * p.sizeBirth;
  const Vector2 scaled{size * state.scale.x, size * state.scale.y};

  const Stage::TRect<int> clip = render.GetClipRect();
  const int32_t cx = Stage::TruncateToInt(centre.x);
  const int32_t cy = Stage::TruncateToInt(centre.y);
  // A centre inside the clip settles visibility without the trigonometry below.
  const bool inside = int64_t{cx} >= clip.x && int64_t{cx} < int64_t{clip.x} + clip.width &&
                      int64_t{cy} >= clip.y && int64_t{cy} < int64_t{clip.y} + clip.height;
  if (!inside) {
    const float c = std::fabs(std::cos(p.rotation));
    const float s = std::fabs(std::sin(p.rotation));
    const float w = static_cast<float>(cellWidth) * scaled.x * 0.5f;
    const float h = static_cast<float>(cellHeight) * scaled.y * 0.5f;
    // Half extents of the box around the turned cell: a 40 by 20 cell at a quarter turn reaches 10
    // sideways and 20 up and down.
    const float halfX = std::fabs(c * w) + std::fabs(s * h);
    const float halfY = std::fabs(s * w) + std::fabs(c * h);
    const float left = static_cast<float>(clip.x);
    const float top = static_cast<float>(clip.y);
    const float right = left + static_cast<float>(clip.width);
    const float bottom = top + static_cast<float>(clip.height);
    if (centre.x + halfX < left || centre.x - halfX > right || centre.y + halfY < top ||
        centre.y - halfY > bottom) {
      p.offscreen = true;
      return;
    }
  }

  render.SetColor(color);
  Stage::Image* image = definition.image.get();
  if (image != nullptr) {
    int frame = 0;
    if (frameCount > 1) frame = FrameOf(p, t);
    const int rows = std::max(image->rows, 1);
    // Frames run down each column first: with 2 rows, frame 3 is column 1, row 1.
    const Stage::TRect<int> src{(frame / rows) * cellWidth, (frame % rows) * cellHeight, cellWidth,
                                cellHeight};
    const Vector2 scale{size, size};
    render.DrawImageTransform(image, TransformedImagePosition(centre, src, p.rotation, scale), p.rotation,
                              scale, src);
    return;
  }
  // Without an image a filled quad of the cell size is drawn, scaled first and then turned about
  // the centre.
  const float hw = static_cast<float>(cellWidth) * 0.5f;
  const float hh = static_cast<float>(cellHeight) * 0.5f;
  const Vector2 corners[4] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
  Vector2 points[4];
  for (int i = 0; i < 4; ++i) {
    const Vector2 turned = Rotate({corners[i].x * scaled.x, corners[i].y * scaled.y}, p.rotation);
    points[i] = {centre.x + turned.x, centre.y + turned.y};
  }
  render.PolyFill(points, 4);
}

void particle_system::Render(Orix::Render& render, const SGxContext& state) {
  if (!drawEnabled) return;
  // The placement stands in only while drawing; left in place, it would look to Step like travel
  // of the emitter and cause path births.
  const Vector2 savedPosition = position;
  const float savedDepth = depth;
  position = {state.pos.x, state.pos.y};
  depth = state.pos.z;
  if (!particles.IsEmpty()) {
    render.SetDrawMode(static_cast<int>(definition.blendMode));
    render.SetColorizeImages(true);
    // The front holds the newest, so this order leaves the oldest on top; the other one leaves the
    // newest on top.
    if (definition.reverseDrawOrder) {
      for (DLinkedBase* node = particles.next; node != &particles; node = node->next) {
        DrawParticle(render, state, *ParticleOf(node));
      }
    } else {
      for (DLinkedBase* node = particles.prev; node != &particles; node = node->prev) {
        DrawParticle(render, state, *ParticleOf(node));
      }
    }
    // Both go back to fixed values, not to what the caller had set.
    render.SetColorizeImages(false);
    render.SetDrawMode(0);
  }
  position = savedPosition;
  depth = savedDepth;
}

SGxPSys* SGxPSys::Create(SGxVecGroup& group, const particle_system_definition* source,
                         const Vector2& emitterPosition, float emitterDepth, const Vector2& emitterVelocity) {
  if (source == nullptr) return nullptr;
  auto* node = new SGxPSys(*source, emitterPosition, emitterDepth, emitterVelocity);
  group.Add(node);
  return node;
}

}  // namespace Orix
