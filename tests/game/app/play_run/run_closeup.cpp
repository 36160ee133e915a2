// With AL_PLAY_HALL=closeup (on a copy of the content whose box's first dial
// speaks as it turns) it opens the box's close-up, clicks the dial at once
// and waits for the close-up to hand over to its play (StepCloseUpTap).
#include <string>

#include "game/screens/dialog_manager.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

// The box's close-up opened and its first dial clicked at once: whether
// the close-up was still starting as the dial turned and its dialog came
// up, and once the close-up has handed over to its play, that it has.
void ScriptedGame::StepCloseUpTap() {
  if (mouse_.Busy()) return;
  Level_Board* box = Box();
  GameObjectPuzzle* dial = BoxObject("Dial1");
  const bool starting = box && box->GetEffects() && box->GetEffects()->kind == BoardFX::kStarted;
  switch (closeUpStep_) {
    case 0:
      if (!Settled(10)) return;
      OpenCloseUp("Box");
      if (BoxObject("Dial1") == nullptr) {
        Finish("no box");
        return;
      }
      dialBefore_ = BoxObject("Dial1")->state;
      closeUpStep_ = 1;
      return;
    case 1: {
      const Stage::Point2f at = OnScreen(*dial);
      Say("click Dial1 as the close-up opens");
      mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
      closeUpStep_ = 2;
      return;
    }
    case 2: {
      const std::string running = Location()->GetDialogManager()->GetCurrentDialogName();
      if (dial->state == dialBefore_ || running.empty()) {
        if (++closeUpWaited_ < 300) return;
        Finish("Dial1 did not turn and speak");
        return;
      }
      closeUpWaited_ = 0;
      Say(std::string("Dial1 turned ") +
          (starting ? "in the close-up's first second" : "after its first second") + ", " +
          ShortPath(running) + " shows");
      closeUpStep_ = 3;
      return;
    }
    default:
      if (starting) {
        if (++closeUpWaited_ < 3000) return;
        Finish("the close-up did not hand over");
        return;
      }
      Finish("the close-up handed over");
      return;
  }
}

}  // namespace playrun
