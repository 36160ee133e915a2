// With AL_PLAY_HALL=overwindows it opens each window the game shows over the
// hall as a player opens it (the windows of StepFocusWindows: the main-menu
// question, the achievements window and an achievement's page, the goal
// window, the tutorials' question, the skip question; not the developer's levels list,
// which the menu's closing leaves over a playing hall), and while it stands
// makes the hall's tutorials due (its candle's line comes after some seconds
// of play) and earns an achievement, whose notice flies in (StepOverWindows). Some
// seconds later it reports what shows, whether the hall plays beneath and
// whether the pause's dim is drawn over it (a question darkens the screen
// itself);
// then it clicks the window's own button to close it (and Continue, for a
// window the menu opened) and reports again once the hall is bare.
#include <iterator>
#include <string>

#include "game/app/achievement_manager.h"
#include "game/app/profile_access.h"
#include "game/screens/dialog_manager.h"
#include "game/screens/menus.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

namespace {

// Rows: the window of StepFocusWindows (its index there) and its name.
struct OverWindow {
  int window;
  const char* name;
};
constexpr OverWindow kOverWindows[] = {{0, "the main-menu question"}, {1, "the achievements window"},
                                       {2, "an achievement's page"},  {3, "the goal window"},
                                       {4, "the tutorials' question"}, {5, "the skip question"}};
// Well past the candle's tutorial delay (8 s) and the notice's flight.
constexpr float kOverWait = 12.0f;

}  // namespace

// Whether the hall plays: held still or playing, Menu taking presses or
// not, and (with line) the dialog line running and whether a pause's dim
// (the location's or the game board's) is drawn over the hall.
std::string ScriptedGame::LookOverWindow(bool line) {
  const auto running = Location()->GetDialogManager()->GetCurrentDialog();
  const bool dimmed = Location()->DimAlpha() > 0 || Board()->PauseDimAlpha() > 0;
  return std::string("the hall ") + (Location()->IsPaused() ? "paused" : "playing") + ", Menu " +
         (Board()->GetHud()->GetMenuButton()->IsActive() ? "live" : "off") +
         (!line ? ""
                : ", line " + (running ? ShortPath(running->GetName()) : std::string("none")) + ", the pause dim " +
                      (dimmed ? "drawn" : "not drawn"));
}

void ScriptedGame::StepOverWindows() {
  if (overRow_ >= std::size(kOverWindows)) {
    Finish("over windows done");
    return;
  }
  const OverWindow& row = kOverWindows[overRow_];
  GameDialog::DialogManager* dialogs = Location()->GetDialogManager();
  switch (overStep_) {
    case 0:
      if (!OpenFocusWindow(row.window)) return;
      if (!FocusWindowShown(row.window)) {
        overStep_ = 4;
        return;
      }
      // The hall's tutorials come again from their start: the candle's first.
      if (row.window != 4) {
        EditCurrentProfile().progress.tutorialAnswer = 0;
        Location()->CurrentLevel()->ResetTutorials();
      }
      EarnAchievement();
      Say(std::string("over ") + row.name + ": the tutorials due, an achievement earned");
      overUntil_ = seconds_ + kOverWait;
      overStep_ = 1;
      return;
    case 1:
      if (seconds_ < overUntil_) return;
      Say(std::string("over ") + row.name + ": " + row.name +
          (FocusWindowShown(row.window) ? " up, " : " gone, ") + LookOverWindow(true));
      overStep_ = 2;
      return;
    case 2:
      if (!CloseFocusWindow(row.window)) return;
      overUntil_ = seconds_ + 1.0f;
      overStep_ = 3;
      return;
    case 3:
      if (seconds_ < overUntil_) return;
      Say(std::string("after ") + row.name + ": " + LookOverWindow(false));
      overStep_ = 4;
      return;
    default:
      // Back to the hall as it was: no line, no tutorials, no notice.
      EditCurrentProfile().progress.tutorialAnswer = 1;
      dialogs->ClearPendingDialogs();
      dialogs->Skip(true);
      if (AchievementManager::Instance()->IsNotifying() || dialogs->IsBusy(false) || !Settled(10)) return;
      if (Location()->popupOpen) {
        Location()->TogglePopup(0);
        return;
      }
      overStep_ = 0;
      ++overRow_;
      return;
  }
}

}  // namespace playrun
