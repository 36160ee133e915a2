// What play tells the achievements, and what it asks of them. Gameplay code
// reaches them only through this interface, which the achievement manager
// implements; GameAchievements() is null while there is no manager.
#pragma once

#include <string>

class AchievementEvents {
 public:
  virtual ~AchievementEvents() = default;
  // A game object of kind KeyObj was found.
  virtual void OnKeyObjectFound() = 0;
  // The level that completes a location has ended; seconds spent in the location.
  virtual void OnLevelCompleted(int locationIndex, float seconds) = 0;
  // A belt-pack item flew into its slot for the first time.
  virtual void OnItemCollected(int itemIndex) = 0;
  // Every update of a completed puzzle level.
  virtual void OnPuzzleSolved(const std::string& levelName) = 0;
  // The location was asked to start a dialog file.
  virtual void OnDialogRequested(const std::string& path) = 0;
  // A notice is shown or queued.
  virtual bool IsNotifying() const = 0;
  // Queued notices wait while held (a dialog shows in the level).
  virtual void SetNoticeHold(bool hold) = 0;
};

AchievementEvents* GameAchievements();
