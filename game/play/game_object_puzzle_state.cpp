// The puzzle object's saved record: copied out field by field, and copied
// back only when every value makes sense for the object, so a damaged save
// leaves the object as the level starts it.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/app/content_errors.h"
#include "game/app/player_profile.h"
#include "game/play/game_object_puzzle.h"
#include "game/play/puzzle_host.h"

namespace {

// Positions and moves further out than this are no board's.
constexpr float kPositionLimit = 100000.0f;

// One NaN or infinity fails the whole list. It serves the values that have no natural bounds, such
// as angles and rates.
bool Finite(std::initializer_list<float> values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// Both bounds count as inside, so a colour of exactly 255 passes. The caller vouches that values
// holds at least count floats, since the pointer carries no length.
bool InRange(const float* values, int count, float low, float high) {
  return std::all_of(values, values + count, [&](float v) { return std::isfinite(v) && v >= low && v <= high; });
}

// Only reads, so RestoreState can run it before touching the object. One bad value refuses the
// whole record, which keeps an object from mixing saved and fresh fields.
bool ValidFor(const PuzzleObjectSaveState& record, const PuzzleObjectDesc& description) {
  if (record.enabled < GameObjectPuzzle::kDisabled || record.enabled > GameObjectPuzzle::kWaiting) return false;
  // The state must be one the description lists. An object without listed states can only be in
  // state 0: with an empty list, a record holding 2 is refused.
  const bool knownState =
      std::any_of(description.states.begin(), description.states.end(),
                  [&](const PlaceState& entry) { return entry.num == record.state; }) ||
      (description.states.empty() && record.state == 0);
  if (!knownState) return false;
  for (int channel : record.colourTarget) {
    if (channel < 0 || channel > 255) return false;
  }
  if (!InRange(record.colour, 4, 0.0f, 255.0f)) return false;
  if (!InRange(record.position, 3, -kPositionLimit, kPositionLimit)) return false;
  // A move's difference can be twice as long as a position is far out: from -100000 to 100000 it
  // is 200000, hence the doubled limit.
  if (!InRange(record.moveDelta, 3, -2 * kPositionLimit, 2 * kPositionLimit)) return false;
  if (!InRange(record.moveTarget, 3, -kPositionLimit, kPositionLimit)) return false;
  if (!InRange(record.moveStart, 3, -kPositionLimit, kPositionLimit)) return false;
  if (!Finite({record.rotTarget, record.rotStart, record.rotSpan, record.rotDuration, record.rotClock,
               record.moveDuration, record.angle, record.colourRate[0], record.colourRate[1], record.colourRate[2],
               record.colourRate[3]})) {
    return false;
  }
  // Zero passes here because RestoreState reads it as 1.
  if (record.rotDirection != 1 && record.rotDirection != -1 && record.rotDirection != 0) return false;
  if (record.rotDuration < 0.0f || record.moveDuration < 0.0f || record.rotClock < 0.0f) return false;
  // Zero is refused along with negative scales.
  return std::isfinite(record.scale) && record.scale > 0.0f;
}

}  // namespace

// Works without an anima or a description too: the fallbacks, such as scale 1, are ones ValidFor
// accepts, where a scale of 0 would cost the object its whole record.
void GameObjectPuzzle::SaveState(PuzzleObjectSaveState& record) const {
  record.name = GetName();
  record.enabled = enabled;
  record.state = state;
  record.placedLook = placedLook;
  record.colourTarget[0] = colourTarget.r;
  record.colourTarget[1] = colourTarget.g;
  record.colourTarget[2] = colourTarget.b;
  record.colourTarget[3] = colourTarget.a;
  record.colouring = colouring;
  record.rotating = rotating;
  record.rotTarget = rotTarget;
  record.rotStart = rotStart;
  record.rotSpan = rotSpan;
  record.rotDirection = rotDirection;
  record.rotDuration = rotDuration;
  record.rotEase = rotEase;
  record.rotClock = rotClock;
  // The two arrays are paired by index, so a vector added to one needs its partner at the same
  // place in the other.
  const Vector3* vectors[3] = {&moveDelta, &moveTarget, &moveStart};
  float* outs[3] = {record.moveDelta, record.moveTarget, record.moveStart};
  for (int i = 0; i < 3; ++i) {
    outs[i][0] = vectors[i]->x;
    outs[i][1] = vectors[i]->y;
    outs[i][2] = vectors[i]->z;
  }
  record.moveDuration = moveDuration;
  record.moveEase = moveEase;
  record.moving = moving;
  record.animTag = animTag;
  std::copy(std::begin(savedWords), std::end(savedWords), record.words);
  record.flag = savedFlag;
  record.collected = collected;
  // Links to other objects are saved as names, because pointers mean nothing in a later run. An
  // empty name stands for no mount.
  record.mountedOn = mountedOn ? mountedOn->GetName() : std::string();
  BoardAnima* objectAnima = anima.get();
  const Vector3 at = objectAnima ? objectAnima->GetGlobalPos() : Vector3();
  record.position[0] = at.x;
  record.position[1] = at.y;
  record.position[2] = at.z;
  record.scale = objectAnima ? objectAnima->GetScale() : 1.0f;
  Orix::SGxSprite* sprite = objectAnima ? objectAnima->GetSprite() : nullptr;
  record.angle = sprite ? sprite->angle : 0.0f;
  // These two live in the description rather than in the object, and RestoreState writes them back
  // there.
  record.locked = description ? description->locked : 0;
  record.right = description ? description->right : 0;
  std::copy(std::begin(colourRate), std::end(colourRate), record.colourRate);
  std::copy(std::begin(colour), std::end(colour), record.colour);
  record.waitFor.clear();
  for (const GameObjectPuzzle* other : waitFor) record.waitFor.push_back(other->GetName());
}

// Both checks come before the first assignment, so a refused record changes nothing. The objects
// named in the record must already be in the host, or their links cannot be found again.
void GameObjectPuzzle::RestoreState(const PuzzleObjectSaveState& record, PuzzleHost& host) {
  if (description == nullptr) return;
  if (!ValidFor(record, *description)) {
    ReportContentError("saved state of puzzle object %s is damaged; it starts afresh", GetName().c_str());
    return;
  }
  enabled = record.enabled;
  state = record.state;
  placedLook = record.placedLook != 0;
  colourTarget = Color(record.colourTarget[0], record.colourTarget[1], record.colourTarget[2], record.colourTarget[3]);
  colouring = record.colouring != 0;
  rotating = record.rotating != 0;
  rotTarget = record.rotTarget;
  rotStart = record.rotStart;
  rotSpan = record.rotSpan;
  rotDirection = record.rotDirection == 0 ? 1 : record.rotDirection;
  rotDuration = record.rotDuration;
  rotEase = record.rotEase;
  rotClock = record.rotClock;
  moveDelta = Vector3(record.moveDelta[0], record.moveDelta[1], record.moveDelta[2]);
  moveTarget = Vector3(record.moveTarget[0], record.moveTarget[1], record.moveTarget[2]);
  moveStart = Vector3(record.moveStart[0], record.moveStart[1], record.moveStart[2]);
  moveDuration = record.moveDuration;
  moveEase = record.moveEase;
  // A move or turn whose duration is 0 comes back as stopped, even if the record says it was
  // running. Both tests read durations restored above, so they must stay below those lines.
  moving = record.moving != 0 && moveDuration > 0.0f;
  rotating = rotating && rotDuration > 0.0f;
  std::copy(std::begin(record.words), std::end(record.words), savedWords);
  savedFlag = record.flag != 0;
  collected = record.collected;
  if (anima) {
    anima->SetGlobalPos(Vector3(record.position[0], record.position[1], record.position[2]));
    anima->SetScale(record.scale);
    if (Orix::SGxSprite* sprite = anima->GetSprite()) sprite->angle = record.angle;
  }
  // The record's tag is not taken over; every restored object starts at -1.
  animTag = -1;
  description->locked = record.locked != 0 ? 1 : 0;
  description->right = record.right != 0 ? 1 : 0;
  std::copy(std::begin(record.colourRate), std::end(record.colourRate), colourRate);
  std::copy(std::begin(record.colour), std::end(record.colour), colour);
  mountedOn = record.mountedOn.empty() ? nullptr : FindPuzzleObject(host, record.mountedOn);
  // Derived from the lookup instead of saved, so the object counts as placed only if its mount was
  // really found.
  placed = mountedOn != nullptr;
  // Emptied first, so restoring over an existing list adds no duplicates. Names that no longer
  // match an object are dropped, and the rest keep their saved order.
  waitFor.clear();
  for (const std::string& name : record.waitFor) {
    if (GameObjectPuzzle* other = FindPuzzleObject(host, name)) waitFor.push_back(other);
  }
}
