// What the player must hear of their saved data: a save that failed (the
// progress since the last good save is kept in memory and written at the
// next save point), and a save file that was there but could not be read
// (kept aside, never written over). The stores post a notice; the
// application shows each one once, as a message window, when the screen can
// take one.
#pragma once

enum class SaveNotice : int { kSaveFailed = 0, kPlayersUnreadable, kAchievementsUnreadable };

// Queues the notice unless the same one is waiting already.
void PostSaveNotice(SaveNotice notice);
// The oldest waiting notice, taken off the queue; false when none waits.
bool TakeSaveNotice(SaveNotice* notice);
bool IsSaveNoticeWaiting();
// The key of its text in the "STR_COMMON" table.
const char* SaveNoticeTextKey(SaveNotice notice);

// A save's outcome, for the "tell once" rule of failed saves: the first
// failure after a success (or after the start) posts kSaveFailed; further
// failures stay quiet until a save has succeeded again.
class SaveOutcome {
 public:
  // Answers ok.
  bool Note(bool ok);
  bool IsFailing() const { return failing_; }

 private:
  bool failing_ = false;
};
