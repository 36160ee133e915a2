// The fourteen achievements of the installation (shared by every profile):
// their state in "data/achievements.dat", the triggers play reports through
// AchievementEvents, the unlock notice drawn over everything (queued, shown
// 1000 ms after the unlock for 4500 ms, one at a time in unlock order), the
// report of every unlock to the game service, and the feed story a touch on
// the notice publishes.
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "framework/stage_rect.h"
#include "game/app/achievement_events.h"
#include "game/app/achievement_file.h"
#include "game/app/save_notices.h"

namespace Stage {
class Graphics;
struct Image;
}  // namespace Stage

// The keys of an achievement's name and description in the common string
// table ("STR_COMMON"), formatted with its index (00 to 13).
inline constexpr char kAchievementNameKey[] = "ACHIEVEMENT_NAME_%02d";
inline constexpr char kAchievementDescKey[] = "ACHIEVEMENT_DESC_%02d";
inline constexpr char kAchievementTextTable[] = "STR_COMMON";
// The key of one achievement's text.
std::string AchievementTextKey(const char* format, int index);

namespace Achievements {

class CAchievement {
 public:
  explicit CAchievement(int index) : index(index) {}
  // Releases the image.
  virtual ~CAchievement();
  CAchievement(const CAchievement&) = delete;
  CAchievement& operator=(const CAchievement&) = delete;

  // Takes a reference to the image (null: none) and drops the one held.
  void SetImage(Stage::Image* picture);
  AchievementRecord Record() const { return {blocked, unlocked, posted, counter}; }
  void Apply(const AchievementRecord& record);

  const int index;
  bool blocked = false;  // set only by the file: never unlocks
  bool unlocked = false;
  bool posted = false;   // its story reached the feed
  uint8_t counter = 0;   // progress (achievement 0 only)
  Stage::Image* image = nullptr;
};

}  // namespace Achievements

class AchievementManager : public AchievementEvents {
 public:
  static constexpr int kNoticeDelayMs = 1000;
  static constexpr int kNoticeShownMs = 4500;
  static constexpr int kMetaAchievement = 10;

  AchievementManager();
  ~AchievementManager() override;

  // --- the process's manager ---
  // Creates it, loads the file, starts the social network and game-service glue.
  static void Startup();
  // Closes the glue, saves the file and deletes the manager.
  static void Shutdown();
  static AchievementManager* Instance();
  static void LoadBigImages();
  static void UpdateGlobal(float seconds);
  static void DrawNoticeGlobal(Stage::Graphics* g);
  // True when the press is taken by the notice.
  static bool OnTouchGlobal(int x, int y);
  // The report of all fourteen to the game service.
  static void SyncGameService();
  // Writes the file when a counter moved since it was last written: the
  // profile's save point calls it just before the profile is written, so
  // that a find and the count it moved are saved together.
  static void SaveMovedCounters();

  Achievements::CAchievement* Get(int index);
  const Achievements::CAchievement* Get(int index) const;
  // A missing file leaves every achievement clear. A file that is there but
  // cannot be read starts them clear too, and is kept aside (renamed with
  // kKeptAsideSuffix) or, when it cannot be moved, never written over; the
  // player is told; false then. When the file is missing but a save's
  // temporary is there, the temporary is read in its place.
  bool Load();
  // False when the file could not be written (the old one is kept); the
  // first failure after a success tells the player, and every later save
  // point (an unlock, the exit) writes the whole state again.
  bool Save();
  bool IsWriteRefused() const { return writeRefused_; }
  // Each achievement i gets the atlas image "res/Achievements_big/%02d" of i + 1;
  // a name or description the common table lacks is told, once a load.
  void LoadImages();

  void Unlock(int index);
  // Once a frame.
  void Update(float seconds);
  void DrawNotice(Stage::Graphics* g);
  bool OnTouch(int x, int y);
  // Clears every achievement (images kept) and the game service's copy;
  // saved at the next save.
  void ResetAll();
  void ReportAllToGameService() const;

  // --- AchievementEvents ---
  void OnKeyObjectFound() override;
  void OnLevelCompleted(int locationIndex, float seconds) override;
  void OnItemCollected(int itemIndex) override;
  void OnPuzzleSolved(const std::string& levelName) override;
  void OnDialogRequested(const std::string& path) override;
  bool IsNotifying() const override { return current_ >= 0 || !queue_.empty(); }
  void SetNoticeHold(bool hold) override { noticeHold_ = hold; }

  // --- the notice ---
  int CurrentNotice() const { return current_; }
  int NoticeClockMs() const { return noticeClockMs_; }
  int NoticeDelayMs() const { return noticeDelayMs_; }
  const std::deque<int>& NoticeQueue() const { return queue_; }
  bool NoticeHeld() const { return noticeHold_; }
  // The picture as last drawn: the touch target.
  const Stage::TRect<int>& Banner() const { return banner_; }
  // The notice ends at once.
  void EndNotice() { current_ = -1; }

  // A key of the notice's animation tables (milliseconds, value).
  struct Key {
    float t;
    float value;
  };

 private:
  // The screen-dependent ends of the notice's position tables.
  struct NoticeLayout {
    Key pictureX[3];
    Key pictureY[3];
    Key textX[3];
    Key textY[3];
  };

  std::array<std::unique_ptr<Achievements::CAchievement>, kAchievementCount> achievements_;
  std::deque<int> queue_;
  int current_ = -1;
  Stage::TRect<int> banner_{0, 0, 0, 0};
  int noticeClockMs_ = 0;
  int noticeDelayMs_ = 0;
  bool noticeHold_ = false;
  std::optional<NoticeLayout> layout_;  // screen figures, fixed at the first draw
  SaveOutcome saved_;
  bool writeRefused_ = false;
  bool countersMoved_ = false;  // since the file was last written
  // The puzzles traced as solved: a solved puzzle is reported every frame.
  std::set<std::string> tracedPuzzles_;
};
