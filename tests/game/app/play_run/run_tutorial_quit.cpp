// With AL_PLAY_TUTORIAL=<dialog file> it waits in the Hall for that tutorial
// and closes the window while it shows.
#include "game/screens/dialog_manager.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

// AL_PLAY_TUTORIAL=<dialog file>: once that tutorial of the level shows its
// line in full, the window is closed, as a player quits; the line is
// reported, or that it did not come within a minute of play.
void ScriptedGame::StepTutorialQuit() {
  const auto running = Location()->GetDialogManager()->GetCurrentDialog();
  const bool shows = running && ShortPath(running->GetName()) == tutorialToQuit_ &&
                     !running->GetSegments().empty() &&
                     running->GetSegments().front()->GetState() == GameDialog::Monolog::kShowing;
  if (!shows) {
    if (tutorialWaitStart_ < 0.0f) tutorialWaitStart_ = seconds_;
    if (seconds_ - tutorialWaitStart_ < 60.0f) return;
    Say("no " + tutorialToQuit_ + " within a minute");
  } else {
    ReportDialogText("tutorial says ");
  }
  CloseWindow();
}

}  // namespace playrun
