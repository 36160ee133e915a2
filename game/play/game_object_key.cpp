// The key object's circle of parts: where the key and its slots are hit,
// which released object belongs to which target, the circle's pictures and
// the parts' flight onto it, and the glow pulse of objects that ask for
// attention.
#include <algorithm>
#include <cmath>

#include "engine/resource_manager.h"
#include "engine/sgx/sgx_psys.h"
#include "framework/image.h"
#include "game/app/game_app.h"
#include "game/app/screen_size.h"
#include "game/play/game_object_normal.h"
#include "game/play/object_board.h"
#include "game/play/special_names.h"
#include "game/play/sprite_look.h"
#include "game/screens/menus_widgets.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// A tap this close to a key's centre hits the key (60 pixels, squared + 1).
constexpr int64_t kKeyCentreRadiusSquared = 3601;
// Numbers 1 to 3 are the key's own pictures; part i owns 6i+4 to 6i+9, so part 2 has nodes 16 to
// 21. The code that builds the nodes has to use the same numbers.
constexpr int kFirstPartNode = 4;
constexpr int kPartNodes = 6;
// The sixth picture, the found pin, takes no part in hit testing.
constexpr int kTestedPartNodes = 5;  // 6i+4 .. 6i+8
// Seconds for a flight round the whole circle; a shorter arc takes its share of this.
constexpr float kFlightTime = 0.7f;
// The key's own pictures: its glow, the big circle and the pin above it.
constexpr int kGlowNode = 1;
constexpr int kBigCircleNode = 2;
constexpr int kPinNode = 3;
constexpr int kRestingPinAlpha = 10;
// A part's six pictures, from 6i+4: four ride the outer ring, two pins sit
// on the inner one.
constexpr int kPartFound = 0;
constexpr int kPartCircle = 1;
constexpr int kPartPicture = 2;
constexpr int kPartFoundMark = 3;
constexpr int kPartPinFinding = 4;
constexpr int kPartPinFound = 5;
constexpr float kInnerRadius = 63.0f;
constexpr char kTrailEffect[] = "PS_ADD_SIMPLE";
constexpr float kTrailDepth = -200.0f;
constexpr float kTrailEmitterSize = 50.0f;

// Screen width over height relative to the 1024 x 768 board.
float AspectFactor() {
  // For a 1280 x 720 screen this is 1.25 / 0.9375, about 1.33. Vertical distances and scales are
  // multiplied by it, so the circle stays round on a screen that stretches the board sideways.
  const float width = static_cast<float>(ScreenSize::width) / 1024.0f;
  const float height = static_cast<float>(ScreenSize::height) / 768.0f;
  return height > 0.0f ? width / height : 1.0f;
}

// Angle 0 straight above the centre, growing clockwise.
Vector2 CirclePoint(const Vector2& centre, float radius, float angle) {
  // Taking off a quarter turn puts angle 0 at the top: the cosine is then 0 and the sine -1, and y
  // grows downwards. A quarter turn on, the point lies to the right.
  return {centre.x + radius * std::cos(angle - kPi / 2.0f),
          centre.y + radius * std::sin(angle - kPi / 2.0f) * AspectFactor()};
}

// Ties the circle's size to its opacity: alpha 0 gives 0.35 and alpha 255 gives 1, so the circle
// grows as it fades in.
float CircleScale(float glowAlpha) {
  return std::clamp(glowAlpha / 255.0f * 0.65f + 0.35f, 0.0f, 1.0f);
}

}  // namespace

// A key can be hit beyond its own picture, on its centre or on any revealed part's slot. Other
// kinds rely on the base test alone.
bool GameObjectNormal::HitTest(const Stage::TPoint<int>& point) {
  if (GameObject::HitTest(point)) return true;
  if (GetKind() != kKeyObj) return false;
  if (HitKeySlot(-1, point)) return true;
  for (size_t i = 0; i < children.size(); ++i) {
    if (children[i].accessible && HitKeySlot(static_cast<int>(i), point)) return true;
  }
  return false;
}

// An index outside the children, by custom -1, asks about the key's centre instead of a slot.
bool GameObjectNormal::HitKeySlot(int i, const Stage::TPoint<int>& point) {
  if (GetKind() != kKeyObj || description == nullptr) return false;
  if (i < 0 || static_cast<size_t>(i) >= children.size()) {
    const Stage::TRect<int> bounds = GetBounds();
    const int64_t cx = std::lround(static_cast<float>(bounds.x) + static_cast<float>(bounds.width) / 2.0f +
                                   description->offset[0]);
    const int64_t cy = std::lround(static_cast<float>(bounds.y) + static_cast<float>(bounds.height) / 2.0f +
                                   description->offset[1]);
    const int64_t dx = point.x - cx, dy = point.y - cy;
    // The distances are whole numbers, so less than 3601 still accepts a tap exactly 60 pixels
    // away. The 64-bit values keep the squares from overflowing.
    return dx * dx + dy * dy < kKeyCentreRadiusSquared;
  }
  // Matches calls this without looking at the flag, so parts not revealed yet are refused here.
  if (!children[static_cast<size_t>(i)].accessible) return false;
  // The pictures are tested around the slot's settled point at their unscaled size, not where the
  // nodes are drawn, so a part still in flight is already hit at its slot.
  const Vector2 slot = KeySlotPoint(i);
  for (int n = 0; n < kTestedPartNodes; ++n) {
    Orix::SGxSprite* node = FindNode(kPartNodes * i + kFirstPartNode + n);
    if (node == nullptr || node->image == nullptr) continue;
    const int width = Stage::Image::GetCelWidth(node->image);
    const int height = Stage::Image::GetCelHeight(node->image);
    const int left = static_cast<int>(slot.x) - width / 2;
    const int top = static_cast<int>(slot.y) - height / 2;
    if (IsPointOnImage(node->image, point.x - left, point.y - top)) return true;
  }
  return false;
}

// Uses the same angle and whole-pixel radius as UpdateKeyLook; change both together, or taps will
// miss the drawn slots. While glowAlpha rises from 0 to 255, the scale term turns the ring from
// -117 degrees to its resting angle.
Vector2 GameObjectNormal::KeySlotPoint(int i) {
  if (description == nullptr) return GetPos();
  const float s = CircleScale(glowAlpha);
  const Vector2 at = GetPos();
  const Vector2 centre(at.x + description->offset[0], at.y + description->offset[1]);
  const float angle = (s - 1.0f) * kPi + static_cast<float>(description->angle) * kPi / 180.0f +
                      static_cast<float>(i) * description->step;
  return CirclePoint(centre, static_cast<float>(static_cast<int>(s * static_cast<float>(description->rad))),
                     angle);
}

// Tells whether this object is the target for the other one dropped at the pointer. A key takes
// only simple objects that are its own children; quest objects and characters go by name and
// ignore the pointer; other kinds take nothing.
bool GameObjectNormal::Matches(const GameObjectNormal& other, const Stage::TPoint<int>& pointer) {
  const int kind = GetKind();
  if (kind == kKeyObj) {
    if (other.GetKind() != kSimple || other.parent != this) return false;
    if (HitKeySlot(-1, pointer)) return true;
    // With allPieces set, a part may be dropped on any revealed slot; otherwise only on the slot
    // of its own child entry. The key's centre accepts it in both cases.
    const bool anyPart = description != nullptr && description->allPieces != 0;
    for (size_t i = 0; i < children.size(); ++i) {
      if (anyPart) {
        if (HitKeySlot(static_cast<int>(i), pointer)) return true;
      } else if (children[i].child == &other) {
        return HitKeySlot(static_cast<int>(i), pointer);
      }
    }
    return false;
  }
  if (kind != kQuestObj && kind != kCharacterObj) return false;
  const std::string wanted = description != nullptr ? description->applicableObj.str() : std::string();
  const std::string offered =
      other.description != nullptr ? other.description->applicableObj.str() : std::string();
  // Either side may name the other. The empty checks keep two objects without a wanted name from
  // matching by accident.
  return (!wanted.empty() && wanted == other.GetShortName()) || (!offered.empty() && offered == GetShortName());
}

// Returns a brightness from 0 to 255 that repeats every 10 seconds: it rises for about a second,
// falls for another and stays 0 for the rest. Each step of the description's index shifts the
// pulse by one second, so objects light up in turn.
int GameObjectNormal::Illumination(uint32_t boardMs, const GameObjectNormal* carriedObject) const {
  if (carriedObject != nullptr && carriedObject->GetName() == special_names::kCarriedChainEnd &&
      GetName() == special_names::kChainGlowingAlone)
    return 0;
  const uint32_t index = description != nullptr ? static_cast<uint32_t>(description->index) : 0u;
  // With index 3 at 7500 ms the sum is 10500 and the phase 500; a quarter of that is 125, which
  // lies 130 from the peak at 255, so the result is 125.
  const uint32_t phase = (index * 1000u + boardMs) % 10000u;
  const int v = std::abs(static_cast<int>(phase / 4u) - 255);
  const int result = 255 - v;
  return result >= 1 ? result : 0;
}

// Lays out the whole circle from glowAlpha, which sets its opacity, size and turn at once. Flights
// advance here by dt, so calling it twice in a frame would speed them up.
void GameObjectNormal::UpdateKeyLook(float dt) {
  if (description == nullptr) return;
  const float k = AspectFactor();
  const float s = CircleScale(glowAlpha);
  const int alpha = static_cast<int>(glowAlpha);
  const Vector2 p = GetPos();
  const Vector2 centre(p.x + description->offset[0], p.y + description->offset[1]);
  // The key's own glow pulses while its circle is closed.
  if (Orix::SGxSprite* glow = FindNode(kGlowNode)) {
    glow->pos = Vector3(p.x, p.y, glow->pos.z);
    if (glowAlpha == 0.0f && state == kActive) {
      const HiddenObjectPlay* play = owner != nullptr ? owner->PlayState() : nullptr;
      const int i = Illumination(owner != nullptr ? owner->BoardTimeMs() : 0, play != nullptr ? play->carried : nullptr);
      // The pulse moves from magenta to green as it brightens, with alpha following: brightness
      // 125 gives (130, 125, 130, 125), and 255 gives opaque green.
      SetSpriteColor(glow, Color(255 - i, i, 255 - i, i));
    } else {
      SetSpriteColor(glow, Color(255, 255, 255, 0));
    }
  }
  const Vector2 circleScale(s, k * s);
  if (Orix::SGxSprite* circle = FindNode(kBigCircleNode)) {
    circle->pos = Vector3(centre.x, centre.y, circle->pos.z);
    SetSpriteAlpha(circle, alpha);
    SetSpriteScale(circle, circleScale);
  }
  if (Orix::SGxSprite* pin = FindNode(kPinNode)) {
    const int h = ScreenSize::height;
    // Multiplying before dividing keeps the whole-number result exact: a plain screen 768 high and
    // a retina one 1536 high both give 126.
    const float rise = static_cast<float>(ScreenSize::retina ? h * 63 / 768 : h * 126 / 768);
    pin->pos = Vector3(centre.x, centre.y - s * k * rise, pin->pos.z);
    SetSpriteAlpha(pin, pinGlow ? alpha : kRestingPinAlpha);
    SetSpriteScale(pin, circleScale);
  }
  const float step = description->step;
  const float base = (s - 1.0f) * kPi + static_cast<float>(description->angle) * kPi / 180.0f;
  const float outer = static_cast<float>(static_cast<int>(s * static_cast<float>(description->rad)));
  const float inner = static_cast<float>(static_cast<int>(s * kInnerRadius));
  bool flying = false;
  Vector2 trailAt;
  for (size_t i = 0; i < children.size(); ++i) {
    ChildSlot& slot = children[i];
    const float n = static_cast<float>(i);
    const float slotAngle = base + n * step;
    float grow = 1.0f;
    float turn = 0.0f;
    if (slot.accessible) {
      // Later parts travel a shorter arc to their slots.
      const float arc = 2.0f * kPi - step - n * step;
      // All flights start at the same place, one step short of a full turn, and run back to their
      // slots. With a step of 60 degrees, part 0 covers 300 degrees in about 0.58 seconds, part 3
      // covers 120 in about 0.23, and part 5 is already there, with no flight at all.
      const float duration = kFlightTime * arc / (2.0f * kPi);
      // Capping at the duration makes the part land exactly on its slot, and the flight then
      // counts as over.
      if (slot.flight < duration) slot.flight = std::min(slot.flight + dt, duration);
      float angle = slotAngle;
      const bool partFlying = slot.flight < duration && duration > 0.0f;
      if (partFlying) {
        const float u = slot.flight / duration;
        // The power of 2/3 makes the part start fast and slow down: after an eighth of the time it
        // has covered a quarter of the arc. At the end the angle equals slotAngle, so landing
        // causes no jump.
        angle = base + (2.0f * kPi - step) - arc * std::pow(u, 2.0f / 3.0f);
        grow = 0.2f + 0.8f * u;
        // One full turn over the flight, so the upright angle set after landing looks the same as
        // the last flying one.
        turn = -2.0f * kPi * u;
      }
      const Vector2 at = CirclePoint(centre, outer, angle);
      if (partFlying) {
        flying = true;
        // There is one trail for the whole key; when several parts fly at once, it follows the
        // last of them in child order.
        trailAt = at;
      }
      const Vector2 partScale(circleScale.x * grow, circleScale.y * grow);
      for (int node = kPartFound; node <= kPartFoundMark; ++node) PlacePartNode(PartNode(i, node), at, partScale, turn);
    }
    // The pins turn and grow with their part.
    const Vector2 pinAt = CirclePoint(centre, inner, slotAngle);
    const Vector2 pinScale(circleScale.x * grow, circleScale.y * grow);
    // Pins are placed for unrevealed parts too, and stay at their slot's angle while the part
    // itself flies.
    for (int node : {kPartPinFinding, kPartPinFound}) PlacePartNode(PartNode(i, node), pinAt, pinScale, turn);
    // Found parts show their found pictures, the others their waiting ones;
    // a part not revealed yet shows only its pin.
    const bool found = slot.child != nullptr && slot.child->state >= kFound;
    // Unrevealed parts have not been placed in this pass, so their outer pictures must stay
    // transparent.
    const int outerAlpha = slot.accessible ? alpha : 0;
    SetSpriteAlpha(PartNode(i, kPartFound), found ? outerAlpha : 0);
    SetSpriteAlpha(PartNode(i, kPartCircle), found ? 0 : outerAlpha);
    SetSpriteAlpha(PartNode(i, kPartPicture), found ? 0 : outerAlpha);
    SetSpriteAlpha(PartNode(i, kPartFoundMark), found ? outerAlpha : 0);
    SetSpriteAlpha(PartNode(i, kPartPinFinding), found ? 0 : alpha);
    SetSpriteAlpha(PartNode(i, kPartPinFound), found ? alpha : 0);
  }
  if (flying && glowAlpha > 0.0f) {
    FollowWithTrail(trailAt);
  } else {
    ReleaseTrail();
  }
}

Orix::SGxSprite* GameObjectNormal::PartNode(size_t part, int node) {
  return FindNode(kPartNodes * static_cast<int>(part) + kFirstPartNode + node);
}

// Reads the place the key's UpdateKeyLook last gave the part's picture, so it follows the circle
// as of that update. SetPos also puts the object at the default depth.
void GameObjectNormal::MoveToSlotOnKey() {
  if (GetKind() != kSimple || parent == nullptr || indexInParent < 0) return;
  if (const Orix::SGxSprite* slot = parent->PartNode(static_cast<size_t>(indexInParent), kPartPicture))
    SetPos(slot->pos.x, slot->pos.y);
}

void GameObjectNormal::PlacePartNode(Orix::SGxSprite* node, const Vector2& at, const Vector2& scale,
                                     float turn) {
  if (node == nullptr) return;
  // Only x and y change; the node keeps the depth it was built with, and so its order among the
  // key's pictures.
  node->pos = Vector3(at.x, at.y, node->pos.z);
  node->angle = turn;
  SetSpriteScale(node, scale);
}

// The effect is made on the first flying frame and only moved after that. If it could not be made,
// the next flying frame tries again.
void GameObjectNormal::FollowWithTrail(const Vector2& at) {
  if (!trail && owner != nullptr && owner->GetSceneGroup() != nullptr) {
    GameApp* app = GameApp::Get();
    ResourceManager* resources = app != nullptr ? app->GetResourceManager() : nullptr;
    const Orix::particle_system_definition* definition =
        resources != nullptr ? resources->GetParticleSystem(kTrailEffect) : nullptr;
    if (Orix::SGxPSys* made =
            Orix::SGxPSys::Create(*owner->GetSceneGroup(), definition, at, kTrailDepth, Vector2())) {
      made->SetEmitterSize(kTrailEmitterSize, kTrailEmitterSize);
      trail = made;
    }
  }
  if (auto* system = dynamic_cast<Orix::SGxPSys*>(trail.get())) system->position = at;
}

void GameObjectNormal::ReleaseTrail() {
  // It stops emitting and leaves the scene once its last particle is gone.
  if (auto* system = dynamic_cast<Orix::SGxPSys*>(trail.get())) system->emissionDone = 1;
  // Dropping the pointer lets the next flight create a fresh effect. UpdateKeyLook calls this on
  // every frame without a flight, when there is usually no trail and nothing happens.
  trail.reset();
}
