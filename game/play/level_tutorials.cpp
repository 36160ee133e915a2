/*
 * Runs tutorial groups one at a time: the first enabled group is the current one, and clearing its
 * flag hands over to the next. Reset prunes entries and primes the clock before Update runs each
 * frame; Update retires entries, then ends the group or starts a due dialog. Progress lives in the
 * caller's group data, in the active, shown and elapsed fields.
 */
#include "game/play/level_tutorials.h"

#include <algorithm>
#include <cstdlib>

#include "game/play/game_object_normal.h"

namespace {

// Lets the first dialog of a group come about a second after the level opens.
constexpr float kFirstDialogLead = 1.0f;

bool IsState(const std::vector<GameObjectNormal*>& objects, int state) {
  return std::any_of(objects.begin(), objects.end(),
                     [state](const GameObjectNormal* object) { return object->GetState() == state; });
}

}  // namespace

bool LevelTutorials::AllFound(const std::vector<GameObjectNormal*>& objects) {
  // Relies on kFound and the later states having the higher values. True for an empty list, so
  // Reset drops an entry that names no object.
  return std::all_of(objects.begin(), objects.end(), [](const GameObjectNormal* object) {
    return object->GetState() >= GameObjectNormal::kFound;
  });
}

TutorialGroupInfo* LevelTutorials::FirstActiveGroup() {
  for (TutorialGroupInfo& group : groups_) {
    if (group.enabled) return &group;
  }
  return nullptr;
}

std::string LevelTutorials::DialogPath(const TutorialInfo& entry) const {
  return directory_ + "Dialogs/" + entry.dialog.str();
}

void LevelTutorials::Drop(TutorialHost& host, TutorialInfo& entry) {
  entry.active = 0;
  // Steps only when this entry's own dialog is pending, so a drop without one leaves other dialogs
  // alone.
  if (host.IsDialogPending(DialogPath(entry))) host.StepDialog();
}

void LevelTutorials::Reset(TutorialHost& host) {
  for (TutorialGroupInfo& group : groups_) {
    for (TutorialInfo& entry : group.tutorials) {
      if (AllFound(host.ObjectsNamed(entry.object.str()))) entry.active = 0;
    }
  }
  // With a delay of 5 the clock starts at 4, so one counted second makes the group due.
  if (TutorialGroupInfo* group = FirstActiveGroup()) group->elapsed = group->delay - kFirstDialogLead;
}

void LevelTutorials::Update(TutorialHost& host, float seconds) {
  TutorialGroupInfo* group = FirstActiveGroup();
  if (group == nullptr) return;
  bool dropped = false;
  for (TutorialInfo& entry : group->tutorials) {
    if (!entry.active) continue;
    const std::vector<GameObjectNormal*> objects = host.ObjectsNamed(entry.object.str());
    // One found object of the name is enough here, while Reset needs all of them found.
    if (IsState(objects, GameObjectNormal::kFound) || IsState(objects, GameObjectNormal::kFinished)) {
      Drop(host, entry);
      dropped = true;
    }
  }
  const bool anyLeft = std::any_of(group->tutorials.begin(), group->tutorials.end(),
                                   [](const TutorialInfo& entry) { return entry.active != 0; });
  const bool anyDropped = std::any_of(group->tutorials.begin(), group->tutorials.end(),
                                      [](const TutorialInfo& entry) { return entry.active == 0; });
  if (group->anyone ? anyDropped || dropped : !anyLeft) {
    group->enabled = 0;
    // A later group waits its full delay, without the head start Reset gives.
    if (TutorialGroupInfo* next = FirstActiveGroup()) next->elapsed = 0.0f;
    return;
  }
  std::vector<TutorialInfo*> candidates;
  bool timed = false;
  for (TutorialInfo& entry : group->tutorials) {
    if (!entry.active) continue;
    const std::vector<GameObjectNormal*> objects = host.ObjectsNamed(entry.object.str());
    const auto active = std::find_if(objects.begin(), objects.end(), [](const GameObjectNormal* object) {
      return object->GetState() == GameObjectNormal::kActive;
    });
    if (active == objects.end()) continue;
    if (!entry.found && (*active)->touched) {
      entry.active = 0;
      continue;
    }
    // The clock advances once per frame however many entries qualify, and stands still while no
    // entry has an active object to point at.
    if (!timed) {
      group->elapsed += seconds;
      timed = true;
    }
    if (group->elapsed >= group->delay) candidates.push_back(&entry);
  }
  if (candidates.empty()) return;
  TutorialInfo& chosen = *candidates[static_cast<size_t>(std::rand()) % candidates.size()];
  const std::string path = DialogPath(chosen);
  if (!host.IsDialogPending(path) && !host.IsDialogInBackground(path) && (!chosen.shown || !chosen.once)) {
    host.StartTutorialDialog(path, chosen.dontSkip != 0);
    chosen.shown = 1;
    group->elapsed = 0.0f;
    if (chosen.boardTime != -1) host.SetBoardTime(static_cast<uint32_t>(chosen.boardTime));
  }
  // Such an entry gets a single turn, even if its dialog was not started just now. The others stay
  // and can be chosen again.
  if (!chosen.dontSkip && !chosen.found) chosen.active = 0;
}

void LevelTutorials::OnObjectTapped(TutorialHost& host, const std::string& name) {
  TutorialGroupInfo* group = FirstActiveGroup();
  if (group == nullptr) return;
  for (TutorialInfo& entry : group->tutorials) {
    const std::vector<GameObjectNormal*> objects = host.ObjectsNamed(entry.object.str());
    const bool same = std::any_of(objects.begin(), objects.end(),
                                  [&](const GameObjectNormal* object) { return object->GetName() == name; });
    if (!same) continue;
    // Inactive entries are matched too: Update may have retired this one while its dialog is still
    // showing, and the tap then steps it on.
    if (!entry.found) Drop(host, entry);
    return;
  }
}
