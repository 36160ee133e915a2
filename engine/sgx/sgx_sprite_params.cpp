/*
 * Turns time steps into changes of a sprite's angle, position, shown frame and crossfade. The
 * Accept methods route a parameter to the typed visit of its kind, through which
 * SGxSpriteParamUpdater reaches Update. Animated frames travel as tuples of current frame, next
 * frame and fraction, which FrameAnima makes from a float anima and the framer wrappers write to
 * the sprite. OnAttach has to run before a wrapper's Update, since it stores the frame count that
 * Update wraps by.
 */
#include "engine/sgx/sgx_sprite_params.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "engine/any_properties.h"
#include "engine/math_utils.h"
#include "engine/sgx/sgx_sprite.h"
#include "framework/float_to_int.h"

namespace Orix {

bool gCrossfadeEnabled = true;

namespace {

const AnyProperties* gSpriteProperties = nullptr;

constexpr float kTwoPi = 6.2831855f;
// Frame positions stop just short of the frame count.
constexpr float kLastFrameMargin = 0.000001f;

// value mod count for a count above 0 (0 otherwise), remainder with the sign of value.
int Mod(int64_t value, int count) {
  return count > 0 ? static_cast<int>(value % count) : 0;
}

}  // namespace

// Keeps the pointer itself, so the properties have to outlive later queries; null clears them.
void SetSpriteProperties(const AnyProperties* properties) {
  gSpriteProperties = properties;
}

bool IsCrossfadeDisabledByProperty() {
  if (gSpriteProperties == nullptr) return false;
  const bool* disabled = gSpriteProperties->GetBool("DisableCrossfade");
  return disabled != nullptr && *disabled;
}

void SGxSpriteTiler::Accept(SGxSpriteParamVisitor& visitor) {
  visitor.VisitTiler(*this);
}
void SGxSpriteMover::Accept(SGxSpriteParamVisitor& visitor) {
  visitor.VisitMover(*this);
}
void SGxSpriteRotater::Accept(SGxSpriteParamVisitor& visitor) {
  visitor.VisitRotater(*this);
}
void SGxSpriteFramer::Accept(SGxSpriteParamVisitor& visitor) {
  visitor.VisitFramer(*this);
}
void SGxSpriteColor::Accept(SGxSpriteParamVisitor& visitor) {
  visitor.VisitColor(*this);
}
void SGxSpriteScale::Accept(SGxSpriteParamVisitor& visitor) {
  visitor.VisitScale(*this);
}

void SGxSimpleSpriteRotater::Update(SGxSprite& sprite, float step) {
  if (!(period > 0.0f)) return;
  if (!pivotReady) {
    // The pivot is brought once into the sprite's starting angle; after that the last line of
    // Update keeps it turned with the sprite.
    if (sprite.angle != 0.0f) pivot = Rotate(pivot, -sprite.angle);
    pivotReady = true;
  }
  time += step;
  // A single subtraction is enough while step is no longer than the period.
  if (time >= period) time -= period;
  const float half = period / 2.0f;
  float target = 0.0f;
  // With amplitude 8, period 4 and time 1, the targets are 2 for mode 1 and 4 for modes 2 and 3.
  switch (mode) {
    case 1:
      target = time * amplitude / period;
      break;
    case 2:
      target = time < half ? time * amplitude / half : amplitude + amplitude / half * (half - time);
      break;
    case 3:
      target = amplitude * (1.0f - std::cos(time * kTwoPi / period)) / 2.0f;
      break;
    default:
      break;
  }
  // Applies just the change since the last update, so an angle or position set from elsewhere is
  // kept.
  const float delta = target - current;
  current = target;
  sprite.angle -= delta;
  // Swing the sprite about the pivot point (its position plus the pivot).
  const Vector2 turned = Rotate(pivot, delta);
  // Position plus pivot stays the same point: a pivot turning from (10, 0) to (0, 10) moves the
  // sprite by (10, -10).
  sprite.pos.x += pivot.x - turned.x;
  sprite.pos.y += pivot.y - turned.y;
  pivot = turned;
}

void SGxSpriteSimpleFramer::Update(SGxSprite& sprite, float step) {
  if (speed == 0.0f) return;
  time += speed * step;
  const float end = static_cast<float>(sprite.GetFrameCount()) - kLastFrameMargin;
  AnimaBoundModes modes;
  // One mode serves both ends, so a negative speed leaves the range under the same rule as a
  // positive one.
  modes.before = boundMode;
  modes.after = boundMode;
  int32_t side = 0;
  frame = ApplyBounds(modes, time, 0.0f, end, &side);
  sprite.frameA = Stage::TruncateToInt(frame);
}

void FramerWrapper::OnAttach(SGxSprite& sprite) {
  frameCount = sprite.GetFrameCount();
}

bool FramerWrapper::Evaluate(float step, FrameTuple& value) {
  return animator->Evaluate(step, value) != 0.0f;
}

void FramerWrapper::Update(SGxSprite& sprite, float step) {
  FrameTuple value;
  if (!Evaluate(step, value)) return;
  // Picks the nearer frame, a tie going to the current one.
  const int chosen = value.e2 <= 0.5f ? value.e0 : value.e1;
  sprite.frameA = Mod(chosen, frameCount);
}

void CrossfadeFramerWrapper::OnAttach(SGxSprite& sprite) {
  frameCount = sprite.GetFrameCount();
  // With weight 0, a detach before the first update falls back to the frame shown at attach.
  lo = sprite.frameA;
  hi = 0;
  weight = 0;
  if (mode == kRenderTarget) sprite.CreateCrossfadeTarget();
}

void CrossfadeFramerWrapper::OnDetach(SGxSprite& sprite) {
  sprite.frameA = Mod(weight < 129 ? lo : hi, frameCount);
  sprite.crossfade = 0;
}

void CrossfadeFramerWrapper::Update(SGxSprite& sprite, float step) {
  FrameTuple value;
  if (!Evaluate(step, value)) return;
  const int current = value.e0;
  const int next = value.e1;
  int w = std::clamp(Stage::TruncateToInt(value.e2 * 256.0f), 0, 256);
  int newLo, newHi;
  // Keeps the pair in ascending order and turns the weight round to match: (5, 0, 0.25) gives w =
  // 64, then lo 0, hi 5 and w = 192, still three quarters of frame 5.
  if (current > next) {
    newLo = next;
    newHi = current;
    w = 256 - w;
  } else {
    newLo = current;
    newHi = next;
    if (newLo == newHi) w = 0;
  }
  if (newLo == lo && newHi == hi && w == weight) return;
  lo = newLo;
  hi = newHi;
  weight = w;
  // The mask is zero for both 0 and 256, where one frame shows alone and no blend is needed.
  if (gCrossfadeEnabled && (w & 255) != 0) {
    sprite.frameA = lo;
    // kOff shows lo unblended and leaves the crossfade fields as they are.
    if (mode == kOff) return;
    sprite.frameB = hi;
    sprite.crossfade = w;
    sprite.crossfadeAdditive = mode == kAdditive;
  } else {
    sprite.frameA = Mod(w < 129 ? lo : hi, frameCount);
    // A blend left from an earlier frame pair would show the wrong frames.
    sprite.crossfade = 0;
  }
}

FrameAnima::FrameAnima(AbstractAnima* frameNumbers, int frameCount) : wrapped(frameNumbers) {
  const auto* keyed = dynamic_cast<const AnimaKeyFramed<float, float>*>(frameNumbers);
  const auto* keys = keyed != nullptr ? keyed->GetKeys() : nullptr;
  if (keys != nullptr && !keys->empty()) {
    float lowest = keys->front().second;
    float highest = lowest;
    for (const auto& key : *keys) {
      lowest = std::min(lowest, key.second);
      highest = std::max(highest, key.second);
    }
    first = Stage::TruncateToInt(lowest);
    // Keys from 2 to 5 span 4 frames; with a frameCount of 4 just 2 of them remain. A first key at
    // or past frameCount makes count 0 or less, which GetValue answers with weight 0.
    const int64_t span = int64_t{Stage::TruncateToInt(highest)} + 1 - first;
    count = static_cast<int>(
        std::clamp<int64_t>(std::min<int64_t>(span, int64_t{frameCount} - first), INT32_MIN, INT32_MAX));
  } else {
    first = 0;
    count = frameCount;
  }
}

float FrameAnima::GetValue(float step, FrameTuple& out) {
  // Without a frame to count over, the anima has nothing to say.
  if (!wrapped || count <= 0 || !wrapped->IsOfType(typeid(float))) return 0.0f;
  float value = static_cast<float>(first);
  const float weight = wrapped->Evaluate(step, &value);
  if (weight > 0.0f) {
    const int whole = Stage::TruncateToInt(value);
    const float fraction = value - static_cast<float>(whole);
    const int64_t k = int64_t{whole} - first;
    // The frame after the last is the first of the span: with first 2 and count 4, a value of 5.25
    // gives (5, 2, 0.25).
    out = FrameTuple(Mod(k, count) + first, Mod(k + 1, count) + first, fraction);
  }
  return weight;
}

}  // namespace Orix
