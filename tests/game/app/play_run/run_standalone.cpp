// With AL_PLAY_STANDALONE (on a copy of the content whose box is a puzzle
// level of its own) it skips the box's puzzle and quits, or reports the box
// as a later start finds it and as its end leaves it (StepStandalone).
#include <string>

#include "game/app/profile_access.h"
#include "game/screens/confirm_dialog.h"
#include "game/screens/dialog_manager.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

// AL_PLAY_STANDALONE, on a copy of the content whose box is a puzzle level
// of its own (after the hall): "skip" steps on to the box's level with the
// developer command, skips its puzzle (the button filled, the question
// answered Yes) and closes the window once the profile keeps it solved,
// while its closing dialog shows; "after" reports the level it comes back
// to, lets its end run (its words tapped away) and reports the level again
// once the location has opened anew, and whether its end runs again in
// the next ten seconds, then closes the window. Each report
// gives whether the level is kept solved, what its dials show, the lamp
// oil held and whether the puzzle counts as solved.
void ScriptedGame::StepStandalone() {
  Level_Board* level = Location() ? Location()->CurrentLevel() : nullptr;
  switch (standaloneStep_) {
    case 0:
      if (!Settled(10)) return;
      if (standaloneMode_ == "after") {
        ReportStandalone();
        standaloneStep_ = 4;
        return;
      }
      Command("cm:level.next");
      Say("level " + Level());
      standaloneStep_ = 1;
      return;
    case 1:
      if (!level || !level->GetEffects() || level->GetEffects()->kind != BoardFX::kPuzzle || !Settled(10))
        return;
      Board()->FillSkipPuzzleButton();
      Say("tap Skip");
      Tap(Board()->GetHud()->GetSkipButton());
      standaloneStep_ = 2;
      return;
    case 2: {
      ConfirmSkipPuzzleDlg* question = Location()->GetSkipPuzzleDialog();
      if (!question || !question->GetParent() || question->GetFade() < FadingConfirmDialog::kFadeMax) return;
      Say("tap Yes to skipping");
      Tap(question->GetFirstButton());
      standaloneStep_ = 3;
      return;
    }
    case 3:
      // Reported once the skip has turned every dial to its mark.
      for (const char* name : {"Dial1", "Dial2", "Dial3"}) {
        GameObjectPuzzle* dial = FindPuzzleObject(*level, name);
        if (dial && dial->rotating) return;
      }
      if (!IsProfileLevelSolved("Demo", "Box") || !Settled(10)) return;
      ReportStandalone();
      CloseWindow();
      return;
    case 4:
      // The end's words tapped away; the game board goes as the end moves on.
      CloseRunningDialog();
      if (!Location()) {
        standaloneStep_ = 5;
      } else if (seconds_ > 60.0f) {
        Say("the location stayed open");
        CloseWindow();
      }
      return;
    case 5:
      if (!level || !level->GetEffects() || level->GetEffects()->kind == BoardFX::kStarted || !Settled(60))
        return;
      Say("location " + Board()->GetLocationName() + " opened again");
      ReportStandalone();
      standaloneSince_ = seconds_;
      standaloneStep_ = 6;
      return;
    default: {
      // Its end is over: it does not run again (its closing words, the
      // board's darkening) in the seconds it would take.
      const bool again =
          level->GetEffects()->kind == BoardFX::kCompleted ||
          ShortPath(Location()->GetDialogManager()->GetCurrentDialogName()) == "dialog_end.xml";
      if (!again && seconds_ - standaloneSince_ < 10.0f) return;
      Say(again ? "the level's end runs again" : "the level stays solved, its end over");
      CloseWindow();
      return;
    }
  }
}

void ScriptedGame::ReportStandalone() {
  Level_Board* level = Location()->CurrentLevel();
  std::string dials;
  for (const char* name : {"Dial1", "Dial2", "Dial3"}) {
    if (GameObjectPuzzle* dial = FindPuzzleObject(*level, name))
      dials += " " + std::to_string(DialShows(*dial));
  }
  Say("level " + level->BoardName() + (level->IsSolveKept() ? " kept solved" : " not solved") +
      ", dials show" + dials);
  ReportOilAndSolved();
}

}  // namespace playrun
