/*
 * Update counts the queued entries down, runs the table rows whose number matches a due entry, and
 * disables the objects that list this number. Run marks each object it changes with the row's
 * index in actionIndex. EraseOneDone uses that mark to tell whether a fired entry still has
 * changes running.
 */
#include "game/play/timed_actions.h"

#include <algorithm>

#include "game/play/game_object_puzzle.h"

namespace {

bool RunsAnImageChange(const GameObjectPuzzle& object) {
  return object.moving || object.rotating || object.colouring;
}

bool Disables(const GameObjectPuzzle& object, const std::string& num) {
  const PuzzleObjectDesc* description = object.description;
  if (description == nullptr) return false;
  return std::any_of(description->disablingActions.begin(), description->disablingActions.end(),
                     [&](const PooledString& action) { return action.str() == num; });
}

}  // namespace

// Fired entries count too: an action stays pending until EraseOneDone drops it.
bool TimedActions::IsPending(const std::string& num) const {
  return std::any_of(pending.begin(), pending.end(), [&](const PendingAction& entry) { return entry.num == num; });
}

void TimedActions::Update(float seconds, const std::vector<PuzzleAction>& table, TimedActionTarget& target) {
  // Running an action may queue more: walk by index over what was there.
  const size_t count = pending.size();
  // The fixed count leaves newly queued entries for the next update; the second test covers a
  // queue that shrinks during the walk.
  for (size_t i = 0; i < count && i < pending.size(); ++i) {
    pending[i].remaining -= seconds;
    if (pending[i].remaining > 0.0f || pending[i].fired) continue;
    pending[i].fired = true;
    // Copied because running an action may queue another and move the vector's storage.
    const std::string num = pending[i].num;
    for (size_t a = 0; a < table.size(); ++a) {
      if (table[a].num.str() == num) Run(table[a], static_cast<int>(a), target);
    }
    for (GameObjectPuzzle* object : target.ActionObjects()) {
      if (Disables(*object, num)) object->disabled = true;
    }
  }
  EraseOneDone(table, target);
}

void TimedActions::Run(const PuzzleAction& action, int index, TimedActionTarget& target) {
  for (const ActionParticle& particle : action.particles) target.SwitchParticles(particle.path.str(), particle.live);
  for (const ActionImage& image : action.images) {
    for (GameObjectPuzzle* object : target.ActionObjects()) {
      if (object->GetName() != image.path.str()) continue;
      // A negative time leaves that property alone, while 0 still applies the change.
      if (image.colorTime >= 0.0f) object->ColorTo(image.color, image.colorTime);
      if (image.moveTime >= 0.0f) {
        object->MoveTo(image.pos[0], image.pos[1], image.pos[2], image.moveTime, image.distance != 0,
                       image.moveAcc);
      }
      if (image.angleTime >= 0.0f) {
        object->RotateTo(static_cast<int>(image.angle), image.angleTime, false, image.angleAcc);
      }
      // A later action overwrites this mark, and the earlier entry then stops waiting for the
      // object.
      object->actionIndex = index;
    }
  }
  for (const ActionAnima& anima : action.animas) target.SwitchAnima(anima);
}

void TimedActions::EraseOneDone(const std::vector<PuzzleAction>& table, const TimedActionTarget& target) {
  for (auto entry = pending.begin(); entry != pending.end(); ++entry) {
    if (!entry->fired) continue;
    bool named = false;
    bool running = false;
    for (size_t a = 0; a < table.size(); ++a) {
      if (table[a].num.str() != entry->num) continue;
      named = true;
      for (GameObjectPuzzle* object : target.ActionObjects()) {
        if (object->actionIndex == static_cast<int>(a) && RunsAnImageChange(*object)) running = true;
      }
    }
    if (!named || !running) {
      pending.erase(entry);
      // The erase invalidates the iterator, so the walk ends here. Three entries done together
      // leave over three updates.
      return;
    }
  }
}
