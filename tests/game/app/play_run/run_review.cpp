// With AL_PLAY_HALL=review it walks the demo as "achieve" does, by clicks,
// but leaves the wall cabinet for last: right after the cup, the last thing
// to find, it opens the cabinet's close-up and takes the letter, with which
// the test object beside it on the run's copy of the content is found,
// whose finishing shows the review window, which it leaves unanswered while the
// hall completes, reporting whether the window still shows once the
// location's completion has begun (StepReviewAtCompletion).
#include <iterator>
#include <string>

#include "game/screens/review_window.h"
#include "tests/game/app/play_run/hall_plan.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

// The plan's visit to the wall cabinet is skipped; right after the last
// tap of the plan (the cup) the cabinet's close-up is opened and its
// letter taken as soon as the close-up takes taps. The review window its
// finding shows is left unanswered; once the hall's completion has begun
// whether it still shows is reported. False while under way.
bool ScriptedGame::StepReviewAtCompletion() {
  if (planned_ < std::size(kHallPlan)) {
    const std::string next = kHallPlan[planned_].name;
    if (next == "Cabinet" || next == "Letter" || next == "review" || next == "beside") ++planned_;
    return true;
  }
  ++reviewWaited_;
  switch (reviewStep_) {
    case kReviewCabinet:
      Say(std::string("the hall ") + (Location()->CurrentLevel()->complete ? "complete" : "not complete") +
          " as the wall cabinet is clicked");
      TapObject("Cabinet");
      reviewStep_ = kReviewLetter;
      reviewWaited_ = 0;
      return false;
    case kReviewLetter:
      // The close-up takes the tap once its start has handed over, which
      // waits for its opening words: they are read and closed by a tap on
      // their text, as the plan does.
      if (Location()->CurrentPopup() && !CloseUpHandedOver() &&
          Location()->GetDialogManager()->IsBusy(true) &&
          !Location()->GetDialogManager()->IsTutorialDialog()) {
        CloseRunningDialog();
        return false;
      }
      if (!Location()->CurrentPopup() || !CloseUpHandedOver()) {
        if (reviewWaited_ < 600) return false;
        Finish("the wall cabinet did not open");
        return false;
      }
      TapObject("Letter");
      reviewStep_ = kReviewShown;
      reviewWaited_ = 0;
      return false;
    case kReviewShown:
      if (!GetShownReviewWnd() || !GetShownReviewWnd()->GetParent()) {
        if (reviewWaited_ < 600) return false;
        Finish("no review window");
        return false;
      }
      Say("review window shown, left unanswered");
      reviewStep_ = kReviewCompleted;
      reviewWaited_ = 0;
      return false;
    case kReviewCompleted: {
      const Level_Board* hall = Location() ? Location()->CurrentLevel() : nullptr;
      if (!hall || !hall->GetEffects() || hall->GetEffects()->kind != BoardFX::kCompleted) {
        if (reviewWaited_ < 6000 && hall) return false;
        Finish("the location did not complete");
        return false;
      }
      Say(std::string("review window ") + (IsReviewWndShown() ? "still shown" : "closed") +
          " as the location completes");
      Finish("review run done");
      return false;
    }
  }
  return false;
}

}  // namespace playrun
