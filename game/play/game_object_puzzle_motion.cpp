// The puzzle object's moves, turns, colour changes, its drag limits and its
// per-frame update.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/sgx/sgx_sprite_params.h"
#include "framework/widget_manager.h"
#include "game/play/game_object_puzzle.h"
#include "game/play/object_board.h"
#include "game/play/puzzle_host.h"
#include "game/play/sprite_look.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kCarriedDepth = -30.0f;
constexpr float kMoveClockLimit = 100000.0f;
// Both corner distances are multiplied by the host's screen scale before use.
constexpr float kCornerDistance = 55.0f;
constexpr float kTopRightCornerDistance = 30.0f;
constexpr int kPlacedNode = 1;
constexpr int kCarriedNode = 0;
constexpr int kMagnetGlowNode = 2;
constexpr char kMagnetName[] = "cursor_magnet";

// Easing of a move: the part of the full change d done at clock t of D.
float EaseMove(int ease, float d, float t, float duration) {
  // A negative mode is linear. Duration must not be 0 in any mode; MoveTo and RotateTo handle that
  // case before an animation starts.
  if (ease < 0) return d * t / duration;
  switch (ease) {
    // Slow at both ends: for d = 100 a quarter of the time gives about 15, half of it 50.
    case 0: return d / 2.0f + d / 2.0f * std::sin(kPi * t / duration - kPi / 2.0f);
    // Fast start, slow end: for d = 100 half the time already gives about 71.
    case 1: return d * std::sin(kPi * t / (2.0f * duration));
    // Slow start, fast end: for d = 100 half the time gives only about 29.
    case 2: return d + d * std::sin(kPi * t / (2.0f * duration) - kPi / 2.0f);
    // An unknown mode holds the object at its start until the time is up, when UpdateAnimations
    // puts it on the target.
    default: return 0.0f;
  }
}

// Turns ease like moves, but mode 0 is a smoothstep.
float EaseTurn(int ease, float d, float t, float duration) {
  if (ease == 0) {
    // With u = 0.25 this gives 0.156 of the turn, with u = 0.5 exactly half.
    const float u = t / duration;
    return d * (3.0f * u * u - 2.0f * u * u * u);
  }
  return EaseMove(ease, d, t, duration);
}

float Degrees(float radians) {
  return radians * 180.0f / kPi;
}

float Radians(float degrees) {
  return degrees * kPi / 180.0f;
}

// The point pushed out along the line from the corner to at least distance.
void PushFromCorner(float& x, float& y, float cx, float cy, float distance) {
  const float dx = x - cx;
  const float dy = y - cy;
  const float length = std::sqrt(dx * dx + dy * dy);
  if (length >= distance) return;
  if (length == 0.0f) {
    // On the corner itself: out along the diagonal into the area.
    x = cx + (cx <= x ? distance : -distance) * std::numbers::sqrt2_v<float> / 2.0f;
    y = cy + (cy <= y ? distance : -distance) * std::numbers::sqrt2_v<float> / 2.0f;
    return;
  }
  // Keeps the direction and changes only the length: (3, 4) seen from a corner at (0, 0) with
  // distance 55 has length 5 and becomes (33, 44).
  x = cx + dx / length * distance;
  y = cy + dy / length * distance;
}

}  // namespace

void GameObjectPuzzle::MoveTo(float x, float y, float z, float duration, bool relative, int ease) {
  const Vector3 current = GetGlobalPos();
  Vector3 target(x, y, z);
  // Relative means from where the object is now, not from the target of a move still running.
  if (relative) target = Vector3(current.x + x, current.y + y, current.z + z);
  if (duration == 0.0f) {
    SetGlobalPos(target.x, target.y, target.z);
    return;
  }
  // A new timed move replaces a running one and starts from the position reached so far.
  moveStart = current;
  moveTarget = target;
  moveDelta = Vector3(target.x - current.x, target.y - current.y, target.z - current.z);
  moveDuration = duration;
  moveEase = ease;
  moveClock = 0.0f;
  moving = true;
}

void GameObjectPuzzle::RotateTo(int angle, float duration, bool relative, int ease) {
  Orix::SGxSprite* sprite = anima ? anima->GetSprite() : nullptr;
  const float current = sprite ? Degrees(sprite->angle) : 0.0f;
  if (duration == 0.0f) {
    const float target = static_cast<float>(angle) + (relative ? current : 0.0f);
    if (sprite) sprite->angle = Radians(target);
    return;
  }
  float target = static_cast<float>(angle) + (relative ? current : 0.0f);
  // The span loses its fraction but the target does not, so a turn from 0 to 45.5 eases over 45
  // degrees and the last step sets 45.5.
  int span = static_cast<int>(std::fabs(target - current));
  int direction = 1;
  // Takes the shorter way round, for relative turns too. The target is then shifted by a full
  // circle so that it lies on the side the turn runs to: from 10 to 350 becomes -10, 20 degrees
  // backwards; from 350 to 10 becomes 370, 20 degrees forwards. UpdateAnimations needs this to
  // compare the eased angle with the target.
  if (span > 180) {
    direction = -1;
    span = 360 - span;
  }
  if (target >= current && direction == -1) {
    target -= 360.0f;
  } else if (target < current) {
    direction = -direction;
    if (direction == 1) target += 360.0f;  // it was -1
  }
  rotTarget = target;
  rotStart = current;
  rotSpan = static_cast<float>(span);
  rotDirection = direction;
  rotDuration = duration;
  rotEase = ease;
  rotClock = 0.0f;
  rotating = true;
}

void GameObjectPuzzle::ColorTo(const Color& color, float duration) {
  if (duration == 0.0f) {
    colour[0] = static_cast<float>(color.r);
    colour[1] = static_cast<float>(color.g);
    colour[2] = static_cast<float>(color.b);
    colour[3] = static_cast<float>(color.a);
    return;
  }
  // A timed change starts from the colour the sprite shows, when it has one, so that the first
  // step does not jump; otherwise it starts from the stored colour.
  if (Orix::SGxSpriteColor* param = SpriteColorParam(anima ? anima->GetSprite() : nullptr)) {
    colour[0] = static_cast<float>(param->color.r);
    colour[1] = static_cast<float>(param->color.g);
    colour[2] = static_cast<float>(param->color.b);
    colour[3] = static_cast<float>(param->color.a);
  }
  colourTarget = color;
  const int target[4] = {color.r, color.g, color.b, color.a};
  // Rates are signed: alpha from 255 to 0 in 2 seconds gives -127.5 per second.
  for (int i = 0; i < 4; ++i) colourRate[i] = (static_cast<float>(target[i]) - colour[i]) / duration;
  colouring = true;
}

bool GameObjectPuzzle::HitTestLowerHalf(const Stage::TPoint<int>& point) {
  if (!anima) return false;
  const int slop = Stage::WidgetManager::GetTouchSlop();
  Stage::TRect<int> bounds = anima->GetBounds();
  // Whole pixels: a rectangle at y 100 with height 81 leaves y 140 with height 40.
  bounds.y += bounds.height / 2;
  bounds.height /= 2;
  if (!bounds.Intersects({point.x - slop, point.y - slop, 2 * slop, 2 * slop})) return false;
  // An anima with a dummy size is hit whatever its clock says; others need a clock that is not
  // negative.
  if (anima->HasDummyImageSize() || anima->HasDummyRectSize()) return true;
  return clock >= 0.0f;
}

Vector2 GameObjectPuzzle::ClampDragPosition(float x, float y, const PuzzleHost& host) {
  const Stage::TRect<int> bounds = GetBounds();
  // Half the picture's size is kept free at each edge, so the whole picture stays inside and not
  // just its centre.
  const float hw = static_cast<float>(bounds.width / 2);
  const float hh = static_cast<float>(bounds.height / 2);
  const int width = host.SceneWidth();
  const int height = host.SceneHeight();
  // The frame's surplus is split between both sides: a frame 1366 wide around a scene of 1024 lets
  // x run from -171 to 1195, less half the picture.
  const float mx = host.FrameWidth() > 0 ? static_cast<float>((host.FrameWidth() - width) / 2) : 0.0f;
  const float my = host.FrameHeight() > 0 ? static_cast<float>((host.FrameHeight() - height) / 2) : 0.0f;
  const float left = -mx;
  const float top = -my;
  const float right = static_cast<float>(width) + mx;
  const float bottom = static_cast<float>(height) + my;
  // When the picture is wider or higher than the area, the outer min decides and it rests against
  // the right or bottom edge.
  x = std::min(std::max(x, left + hw), right - hw);
  y = std::min(std::max(y, top + hh), bottom - hh);
  const float scale = host.ScreenScale();
  // Only small pictures are affected, as the clamp above already keeps larger ones away: a half
  // size of 30 by 30 can come within 42 of a corner and is pushed out to 55, one of 40 by 40 stays
  // 56 away. Figures are for scale 1.
  PushFromCorner(x, y, left, top, kCornerDistance * scale);
  PushFromCorner(x, y, left, bottom, kCornerDistance * scale);
  PushFromCorner(x, y, right, bottom, kCornerDistance * scale);
  PushFromCorner(x, y, right, top, kTopRightCornerDistance * scale);
  return {x, y};
}

void GameObjectPuzzle::FollowPointer(PuzzleHost* host) {
  float px = 0.0f;
  float py = 0.0f;
  if (!carried || host == nullptr || !host->PointerOnScene(&px, &py)) return;
  // Taking off the grab offset keeps the object under the pointer at the point where it was taken.
  const Vector2 pointer = ClampDragPosition(px - grabOffset.x, py - grabOffset.y, *host);
  if (GetName() == kMagnetName) SetGlobalPos(pointer.x, pointer.y, kCarriedDepth);
  if (!IsPiece() || placedLook) return;
  // Snapped to the grid of an enabled tangram place that lists it.
  bool snapped = false;
  for (GameObjectPuzzle* place : host->PuzzleObjects()) {
    if (place->PlaceType() != PuzzleObjectDesc::kTangram || place->enabled != kEnabled) continue;
    // Accepts is false without a description, so it must be asked before gridSize is read. A grid
    // size of 0 or less would spoil the division below.
    if (!place->Accepts(GetName()) || place->description->gridSize <= 0) continue;
    const float grid = static_cast<float>(place->description->gridSize);
    // The cell comes from the bare pointer, without grab offset or clamping. With grid 20 and step
    // 5, px 137 falls in cell 6 and gives 125.
    const float sx = grid * static_cast<float>(static_cast<int>(px / grid)) + place->description->gridStep[0];
    const float sy = grid * static_cast<float>(static_cast<int>(py / grid)) + place->description->gridStep[1];
    SetGlobalPos(sx, sy, kCarriedDepth);
    snapped = true;
    // The first place that fits wins, so the order of the host's objects decides between several.
    break;
  }
  // Off the grid the piece keeps its own depth; only its carried picture is brought to the carried
  // depth below.
  if (!snapped) SetGlobalPos(pointer.x, pointer.y, GetDepth());
  if (Orix::SGxSprite* node = FindNode(kCarriedNode)) {
    const Vector3 at = GetGlobalPos();
    node->pos = Vector3(at.x, at.y, kCarriedDepth);
  }
}

void GameObjectPuzzle::Update(ObjectBoard* board, float dt) {
  UpdateSoundCues(dt);
  // Null when the board is not a puzzle host; the pointer and the event below are then left out.
  auto* host = dynamic_cast<PuzzleHost*>(board);
  FollowPointer(host);

  if (GetName() == kMagnetName) {
    // One pulse: at 250 per second alpha climbs to 255 in about a second, the speed changes sign,
    // and once alpha is below 0 this block no longer runs. Another pulse needs both alpha and a
    // positive speed set again.
    if (magnetAlpha >= 0.0f) {
      magnetAlpha += dt * magnetSpeed;
      if (magnetAlpha >= 255.0f) {
        magnetAlpha = 255.0f;
        magnetSpeed = -magnetSpeed;
      }
      if (Orix::SGxSprite* glow = FindNode(kMagnetGlowNode)) {
        const Vector3 at = GetGlobalPos();
        glow->pos = Vector3(at.x, at.y, glow->pos.z);
        SetSpriteColor(glow, Color(0, 255, 0, static_cast<int>(magnetAlpha)));
      }
    }
  }

  // The empty list is ruled out because all_of is true for it: an object that a state change set
  // waiting, with nobody to wait for, would be enabled at once.
  if (!waitFor.empty() && enabled == kWaiting &&
      std::all_of(waitFor.begin(), waitFor.end(), [](GameObjectPuzzle* other) { return other->IsRight(); })) {
    enabled = kEnabled;
    waitFor.clear();
    if (host) OnEvent(std::string(), *host);
  }

  for (float& channel : colour) channel = std::clamp(channel, 0.0f, 255.0f);
  // Runs before the animations, so a piece shows a colour step one frame later than other objects,
  // which are painted after them.
  if (IsPiece()) UpdatePieceLook(host);
  UpdateAnimations(dt);
  if (!IsPiece()) {
    SetSpriteColor(anima ? anima->GetSprite() : nullptr,
                   Color(static_cast<int>(colour[0]), static_cast<int>(colour[1]), static_cast<int>(colour[2]),
                         static_cast<int>(colour[3])));
  }
}

// Shares the colour among a piece's three pictures so that one shows and the others get alpha 0:
// its own picture at rest, the carried node in the hand, the placed node with the placed look.
// Where a node is missing another picture stands in. The nodes handed to SetSpriteColor may be
// null.
void GameObjectPuzzle::UpdatePieceLook(PuzzleHost* /*host*/) {
  const Color look(static_cast<int>(std::lround(colour[0])), static_cast<int>(std::lround(colour[1])),
                   static_cast<int>(std::lround(colour[2])), static_cast<int>(std::lround(colour[3])));
  Color hidden = look;
  hidden.a = 0;
  Orix::SGxSprite* picture = anima ? anima->GetSprite() : nullptr;
  Orix::SGxSprite* carriedNode = FindNode(kCarriedNode);
  Orix::SGxSprite* placedNode = FindNode(kPlacedNode);
  if (!placedLook) {
    if (!carried || carriedNode == nullptr) {
      SetSpriteColor(carriedNode, hidden);
      SetSpriteColor(placedNode, hidden);
      SetSpriteColor(picture, look);
      return;
    }
    SetSpriteColor(carriedNode, look);
    SetSpriteColor(placedNode, hidden);
    SetSpriteColor(picture, hidden);
    return;
  }
  Orix::SGxSprite* shown = placedNode ? placedNode : carriedNode;
  // When the carried node stands in for the placed one there is no other node to hide; naming it
  // here would blank it again right after it was shown.
  Orix::SGxSprite* other = placedNode ? carriedNode : nullptr;
  if (shown == nullptr) {
    SetSpriteColor(picture, look);
    return;
  }
  const Vector3 at = GetGlobalPos();
  shown->pos = at;
  SetSpriteColor(shown, look);
  SetSpriteColor(other, hidden);
  SetSpriteColor(picture, hidden);
}

void GameObjectPuzzle::UpdateAnimations(float dt) {
  // Remembered so that animTag is reset only in the update where the last animation ends; a tag
  // set while nothing runs is left alone.
  const bool wasRunning = rotating || colouring || moving;
  if (rotating) {
    rotClock = std::min(rotClock + dt, rotDuration);
    const float eased = rotStart + static_cast<float>(rotDirection) * EaseTurn(rotEase, rotSpan, rotClock, rotDuration);
    // The turn ends on time or as soon as the eased angle reaches the target, whichever comes
    // first; either way the exact target is set.
    const bool passed = rotDirection > 0 ? eased >= rotTarget : eased <= rotTarget;
    float angle = eased;
    Orix::SGxSprite* sprite = anima ? anima->GetSprite() : nullptr;
    if (rotClock >= rotDuration || passed) {
      angle = rotTarget;
      // Undoes the full circle RotateTo may have added: 370 ends as 10.
      if (angle >= 360.0f) angle -= 360.0f;
      rotating = false;
      rotTarget = rotStart = rotSpan = rotDuration = rotClock = 0.0f;
      rotDirection = 1;
      rotEase = 0;
    }
    if (sprite) sprite->angle = Radians(angle);
  }
  if (colouring) {
    const int target[4] = {colourTarget.r, colourTarget.g, colourTarget.b, colourTarget.a};
    bool done = true;
    for (int i = 0; i < 4; ++i) {
      const float goal = static_cast<float>(target[i]);
      const float next = colour[i] + colourRate[i] * dt;
      // Stopping at the goal by the sign of the rate assigns the goal itself, which is why the
      // exact comparison below can succeed. Channels share one duration, and the change ends only
      // when all four have arrived.
      colour[i] = colourRate[i] >= 0.0f ? std::min(next, goal) : std::max(next, goal);
      if (colour[i] != goal) done = false;
    }
    if (done) {
      colouring = false;
      for (float& rate : colourRate) rate = 0.0f;
    }
  }
  if (moving) {
    moveClock = std::min(moveClock + dt, kMoveClockLimit);
    // The clock may run past the duration, and the sine curves would then turn back, so easing
    // sees no more than the duration.
    const float t = std::min(moveClock, moveDuration);
    const float start[3] = {moveStart.x, moveStart.y, moveStart.z};
    const float target[3] = {moveTarget.x, moveTarget.y, moveTarget.z};
    float at[3];
    for (int i = 0; i < 3; ++i) {
      const float d = target[i] - start[i];
      const float next = start[i] + EaseMove(moveEase, d, t, moveDuration);
      at[i] = d >= 0.0f ? std::min(next, target[i]) : std::max(next, target[i]);
    }
    SetGlobalPos(at[0], at[1], at[2]);
    // A move without any distance has arrived at its first update and does not wait for its
    // duration.
    const bool arrived = at[0] == target[0] && at[1] == target[1] && at[2] == target[2];
    if (moveClock >= moveDuration || arrived) {
      SetGlobalPos(target[0], target[1], target[2]);
      moving = false;
      moveDelta = moveTarget = moveStart = Vector3();
      moveDuration = moveClock = 0.0f;
      moveEase = 0;
    }
  }
  // One tag stands for turn, colour change and move together, so it is held until none of the
  // three is running.
  if (wasRunning && !rotating && !colouring && !moving) animTag = -1;
}
