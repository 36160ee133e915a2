/*
 * Keeps one program-wide queue of notices, filled at the back and emptied from the front, so they
 * come out in the order posted. A notice can be posted again once it has been taken.
 */
#include "game/app/save_notices.h"

#include <algorithm>
#include <deque>

namespace {

std::deque<SaveNotice>& Waiting() {
  static std::deque<SaveNotice> notices;
  return notices;
}

}  // namespace

void PostSaveNotice(SaveNotice notice) {
  std::deque<SaveNotice>& waiting = Waiting();
  if (std::find(waiting.begin(), waiting.end(), notice) == waiting.end()) waiting.push_back(notice);
}

bool TakeSaveNotice(SaveNotice* notice) {
  std::deque<SaveNotice>& waiting = Waiting();
  if (waiting.empty()) return false;
  *notice = waiting.front();
  waiting.pop_front();
  return true;
}

bool IsSaveNoticeWaiting() {
  return !Waiting().empty();
}

const char* SaveNoticeTextKey(SaveNotice notice) {
  switch (notice) {
    case SaveNotice::kSaveFailed:
      return "SAVE_FAILED_MSG";
    case SaveNotice::kPlayersUnreadable:
      return "PROFILES_UNREADABLE_MSG";
    case SaveNotice::kAchievementsUnreadable:
      return "ACHIEVEMENTS_UNREADABLE_MSG";
  }
  return "SAVE_FAILED_MSG";
}

bool SaveOutcome::Note(bool ok) {
  // failing_ still holds the previous outcome here: the results ok, fail, fail, ok, fail post at
  // the second and fifth call only.
  if (!ok && !failing_) PostSaveNotice(SaveNotice::kSaveFailed);
  failing_ = !ok;
  return ok;
}
