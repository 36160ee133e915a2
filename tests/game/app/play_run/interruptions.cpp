// What the scripted player brings up over the play: the tutorials' question
// asked again, and an achievement earned in play, whose notice is clicked.
#include "game/app/achievement_manager.h"
#include "game/app/profile_access.h"
#include "game/screens/confirm_dialog.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

// The tutorials' question put to the player again (as the first location
// asks it of a new one): the answer is kept aside until it has gone.
void ScriptedGame::AskTutorialQuestion() {
  answerKept_ = CurrentProfile().progress.tutorialAnswer;
  EditCurrentProfile().progress.tutorialAnswer = -1;
  Location()->ShowTutorialCloseDialog();
}

// The question answered No with a click once it shows in full, and the
// player's own answer back once it has gone; true once all is as before.
bool ScriptedGame::PutTutorialQuestionAway() {
  TutorialCloseDlg* question = Location()->GetTutorialCloseDialog();
  if (question != nullptr) {
    if (!questionClicked_ && question->GetFade() >= TutorialCloseDlg::kFadeMax) {
      questionClicked_ = true;
      Say("click No");
      const Stage::Point2f at = ScreenCentre(question->GetSecondButton());
      mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
    }
    return false;
  }
  if (questionClicked_) EditCurrentProfile().progress.tutorialAnswer = answerKept_;
  questionClicked_ = false;
  return true;
}

// An achievement not yet unlocked is unlocked; once its notice shows, a
// click on it. False while the notice is still to come.
bool ScriptedGame::ClickAchievementNotice() {
  AchievementManager* achievements = AchievementManager::Instance();
  if (!noticeAsked_) {
    for (int index = 0; index < kAchievementCount && !noticeAsked_; ++index) {
      if (achievements->Get(index)->unlocked) continue;
      achievements->Unlock(index);
      noticeAsked_ = true;
    }
    return false;
  }
  if (achievements->CurrentNotice() < 0 || achievements->Banner().width <= 0) return false;
  noticeAsked_ = false;
  const Stage::TRect<int>& banner = achievements->Banner();
  Say("click the achievement notice");
  mouse_.Click(banner.x + banner.width / 2, banner.y + banner.height / 2);
  return true;
}

// Whether a point of the screen lies under the notice shown.
bool ScriptedGame::UnderNotice(const Stage::Point2f& at) {
  const AchievementManager* achievements = AchievementManager::Instance();
  return achievements->CurrentNotice() >= 0 &&
         achievements->Banner().Contains(static_cast<int>(at.x), static_cast<int>(at.y));
}

// The first achievement not yet unlocked is unlocked (as the carry mode
// does), as if earned now; its index.
int ScriptedGame::EarnAchievement() {
  AchievementManager* achievements = AchievementManager::Instance();
  for (int index = 0; index < kAchievementCount; ++index) {
    if (achievements->Get(index)->unlocked) continue;
    achievements->Unlock(index);
    return index;
  }
  return -1;
}

}  // namespace playrun
