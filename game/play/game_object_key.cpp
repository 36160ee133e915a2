// The key object's circle of parts: where the key and its slots are hit,
// which released object belongs to which target, the parts' flight onto
// the circle, and the glow pulse of objects that ask for attention.
#include <algorithm>
#include <cmath>

#include "framework/image.h"
#include "game/app/screen_size.h"
#include "game/play/game_object_normal.h"
#include "game/play/special_names.h"
#include "game/screens/menus_widgets.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// A tap this close to a key's centre hits the key (60 pixels, squared + 1).
constexpr int64_t kKeyCentreRadiusSquared = 3601;
constexpr int kFirstPartNode = 4;
constexpr int kPartNodes = 6;
constexpr int kTestedPartNodes = 5;  // 6i+4 .. 6i+8
constexpr float kFlightTime = 0.7f;

// Screen width over height relative to the 1024 x 768 board.
float AspectFactor() {
  const float width = static_cast<float>(ScreenSize::width) / 1024.0f;
  const float height = static_cast<float>(ScreenSize::height) / 768.0f;
  return height > 0.0f ? width / height : 1.0f;
}

// Angle 0 straight above the centre, growing clockwise.
Vector2 CirclePoint(const Vector2& centre, float radius, float angle) {
  return {centre.x + radius * std::cos(angle - kPi / 2.0f),
          centre.y + radius * std::sin(angle - kPi / 2.0f) * AspectFactor()};
}

float CircleScale(float glowAlpha) {
  return std::clamp(glowAlpha / 255.0f * 0.65f + 0.35f, 0.0f, 1.0f);
}

}  // namespace

bool GameObjectNormal::HitTest(const Stage::TPoint<int>& point) {
  if (GameObject::HitTest(point)) return true;
  if (GetKind() != kKeyObj) return false;
  if (HitKeySlot(-1, point)) return true;
  for (size_t i = 0; i < children.size(); ++i) {
    if (children[i].accessible && HitKeySlot(static_cast<int>(i), point)) return true;
  }
  return false;
}

bool GameObjectNormal::HitKeySlot(int i, const Stage::TPoint<int>& point) {
  if (GetKind() != kKeyObj || description == nullptr) return false;
  if (i < 0 || static_cast<size_t>(i) >= children.size()) {
    const Stage::TRect<int> bounds = GetBounds();
    const int64_t cx = std::lround(static_cast<float>(bounds.x) + static_cast<float>(bounds.width) / 2.0f +
                                   description->offset[0]);
    const int64_t cy = std::lround(static_cast<float>(bounds.y) + static_cast<float>(bounds.height) / 2.0f +
                                   description->offset[1]);
    const int64_t dx = point.x - cx, dy = point.y - cy;
    return dx * dx + dy * dy < kKeyCentreRadiusSquared;
  }
  if (!children[static_cast<size_t>(i)].accessible) return false;
  const float s = CircleScale(glowAlpha);
  const Vector2 at = GetPos();
  const Vector2 centre(at.x + description->offset[0], at.y + description->offset[1]);
  const float angle = (s - 1.0f) * kPi + static_cast<float>(description->angle) * kPi / 180.0f +
                      static_cast<float>(i) * description->step;
  const Vector2 slot =
      CirclePoint(centre, static_cast<float>(static_cast<int>(s * static_cast<float>(description->rad))), angle);
  for (int n = 0; n < kTestedPartNodes; ++n) {
    Orix::SGxImageSprite* node = FindNode(kPartNodes * i + kFirstPartNode + n);
    if (node == nullptr || node->image == nullptr) continue;
    const int width = Stage::Image::GetCelWidth(node->image);
    const int height = Stage::Image::GetCelHeight(node->image);
    const int left = static_cast<int>(slot.x) - width / 2;
    const int top = static_cast<int>(slot.y) - height / 2;
    if (IsPointOnImage(node->image, point.x - left, point.y - top)) return true;
  }
  return false;
}

bool GameObjectNormal::Matches(const GameObjectNormal& other, const Stage::TPoint<int>& pointer) {
  const int kind = GetKind();
  if (kind == kKeyObj) {
    if (other.GetKind() != kSimple || other.parent != this) return false;
    if (HitKeySlot(-1, pointer)) return true;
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
  return (!wanted.empty() && wanted == other.GetShortName()) || (!offered.empty() && offered == GetShortName());
}

int GameObjectNormal::Illumination(uint32_t boardMs, const GameObjectNormal* carriedObject) const {
  if (carriedObject != nullptr && carriedObject->GetName() == special_names::kCarriedChainEnd &&
      GetName() == special_names::kChainGlowingAlone)
    return 0;
  const uint32_t index = description != nullptr ? static_cast<uint32_t>(description->index) : 0u;
  const uint32_t phase = (index * 1000u + boardMs) % 10000u;
  const int v = std::abs(static_cast<int>(phase / 4u) - 255);
  const int result = 255 - v;
  return result >= 1 ? result : 0;
}

void GameObjectNormal::UpdateKeyParts(float dt) {
  const float step = description != nullptr ? description->step : 0.0f;
  bool flying = false;
  for (size_t i = 0; i < children.size(); ++i) {
    ChildSlot& slot = children[i];
    if (!slot.accessible) continue;
    // Later parts travel a shorter arc to their slots.
    const float duration =
        kFlightTime * (2.0f * kPi - step - static_cast<float>(i) * step) / (2.0f * kPi);
    if (slot.flight < duration) {
      slot.flight = std::min(slot.flight + dt, duration);
      flying = flying || slot.flight < duration;
    }
  }
  if (!flying || glowAlpha == 0.0f) trail.reset();
}
