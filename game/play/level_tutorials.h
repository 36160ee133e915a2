// The tutorial dialogs of a hidden-object level (its "tutorial.xml"): groups
// taken one after the other, each showing, after its delay, one dialog about
// an object the player has not found yet, chosen at random among those that
// are due. An entry is dropped once its object is found (or, without
// "found", once the player touched it); a group ends when no entry is left,
// or with "anyone" when the first one is dropped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/app/tutorial_desc.h"

class GameObjectNormal;

// What the tutorials ask of the level and its location.
class TutorialHost {
 public:
  virtual ~TutorialHost() = default;
  // The objects of the level with that name (qualified or the level's own).
  virtual std::vector<GameObjectNormal*> ObjectsNamed(const std::string& name) const = 0;
  // Whether the dialog runs or waits in the queue.
  virtual bool IsDialogPending(const std::string& path) const = 0;
  // Whether the dialog still fades out in the background.
  virtual bool IsDialogInBackground(const std::string& path) const = 0;
  // The running dialog steps on, as a tap would.
  virtual void StepDialog() = 0;
  virtual void StartTutorialDialog(const std::string& path, bool dontSkip) = 0;
  virtual void SetBoardTime(uint32_t ms) = 0;
};

class LevelTutorials {
 public:
  // groups: the level's own copy; directory: the level's folder ("/" at the end).
  LevelTutorials(std::vector<TutorialGroupInfo>& groups, const std::string& directory)
      : groups_(groups), directory_(directory) {}

  // After the level was built and restored: entries whose objects are all
  // found are dropped, and the first group's first dialog may come after
  // about a second.
  void Reset(TutorialHost& host);
  // Once a frame while the level is in normal play and tutorials are wanted.
  void Update(TutorialHost& host, float seconds);
  // A tap on an active object drops its entry (unless it waits for "found").
  void OnObjectTapped(TutorialHost& host, const std::string& name);

 private:
  TutorialGroupInfo* FirstActiveGroup();
  std::string DialogPath(const TutorialInfo& entry) const;
  // The entry is dropped; its dialog, when on screen or queued, steps on.
  void Drop(TutorialHost& host, TutorialInfo& entry);
  static bool AllFound(const std::vector<GameObjectNormal*>& objects);

  std::vector<TutorialGroupInfo>& groups_;
  std::string directory_;
};
