// With AL_PLAY_HALL=walk the keeper's opening lines are tapped with the
// mouse (a press on the last one let go, and a click, where the tutorial
// question's Yes shows as it appears: neither answers it), and the
// navigation tutorial is given with the mouse alone (the wheel and a drag;
// before its first step the player clicks its words and Hint, drags, and
// opens and closes the menu over it; before the drag that pans far enough,
// two short ones out and back); the candle is tapped under its
// tutorial. Then it opens the in-game menu and its goal window (the task
// the dialog gave) and closes both; the goal is reported as it changes.
#include <string>
#include <vector>

#include "framework/view_rect.h"
#include "game/app/profile_access.h"
#include "game/app/screen_size.h"
#include "game/screens/confirm_dialog.h"
#include "game/screens/dialog_manager.h"
#include "game/screens/filling_button.h"
#include "game/screens/goal_window.h"
#include "game/screens/menus.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

// The navigation tutorial of a player who took the tutorials, given with a
// plain mouse: each of its three dialogs asks for a gesture, made on the
// middle of the hall: the wheel rolled away spreads two fingers, a drag
// pans, the wheel rolled back pinches; the view is reported after each.
// While the first one waits, the player tries everything else first.
void ScriptedGame::StepNavTutorial() {
  if (mouse_.Busy() || !Settled(10)) return;
  Level_Board* level = Location()->CurrentLevel();
  const std::string dialog = Location()->GetDialogManager()->GetCurrentDialogName();
  const Stage::ViewRect view = Stage::GetViewRect();
  if (navSteps_ > 0 && navSaid_ < navSteps_) {
    navSaid_ = navSteps_;
    Say("view " + std::to_string(static_cast<int>(view.x)) + "," + std::to_string(static_cast<int>(view.y)) +
        " wide " + std::to_string(static_cast<int>(view.width)));
  }
  if (!level->IsNavTutorialPending()) {
    Say("navigation tutorial done");
    stage_ = kCandleTutorial;
    return;
  }
  // Short pans once begun are seen through, whatever dialog the tutorial
  // shows by then.
  if (navSteps_ == 1 && shortPans_ > 0 && !TryShortPans()) return;
  const char* const steps[] = {"tutorial000.xml", "tutorial001.xml", "tutorial002.xml"};
  if (navSteps_ >= 3 || dialog.size() < 15 || dialog.compare(dialog.size() - 15, 15, steps[navSteps_]) != 0) {
    // Another dialog (a tutorial the level queued) is tapped away.
    if (!dialog.empty()) CloseRunningDialog();
    // Counted apart from the settling frames, which start again each time.
    if (++navWaited_ > 180) Finish("no navigation tutorial");
    return;
  }
  navWaited_ = 0;
  if (navTextSaid_ <= navSteps_) {
    navTextSaid_ = navSteps_ + 1;
    ReportDialogText("navigation tutorial says ");
  }
  if (navSteps_ == 0 && !TryAroundNavTutorial()) return;
  if (navSteps_ == 1 && !TryShortPans()) return;
  const int cx = ScreenSize::width / 2, cy = ScreenSize::height / 2;
  switch (navSteps_++) {
    case 0:
      Say("roll the wheel away");
      mouse_.Wheel(cx, cy, 4);
      break;
    case 1:
      Say("drag the mouse");
      mouse_.Drag(cx + 120, cy, cx - 120, cy, 8, false);
      break;
    default:
      Say("roll the wheel back");
      mouse_.Wheel(cx, cy, -4);
      break;
  }
}

// While the pan step waits, a step each call: a drag of 60 pixels (as
// many board units at the zoom of the step before) and one back leave it
// waiting, each far short of the distance the step asks, and the view
// where it was; true once both are done, or once the step has moved on.
bool ScriptedGame::TryShortPans() {
  const int cx = ScreenSize::width / 2, cy = ScreenSize::height / 2;
  const bool waits = Location()->CurrentLevel()->NavStep() == 2;
  if (shortPans_ == 0 || (shortPans_ == 1 && waits)) {
    Say(shortPans_ == 0 ? "drag the mouse 60 pixels" : "drag the mouse 60 pixels back");
    const int from = shortPans_ == 0 ? cx + 30 : cx - 30;
    mouse_.Drag(from, cy, 2 * cx - from, cy, 4, false);
    ++shortPans_;
    return false;
  }
  if (shortPans_ < 3) {
    const Stage::ViewRect view = Stage::GetViewRect();
    Say(std::string("the pan step ") + (waits ? "still waits" : "moved on") + ", the view at " +
        std::to_string(static_cast<int>(view.x)) + "," + std::to_string(static_cast<int>(view.y)));
    shortPans_ = 3;
    // Moved on, the tutorial asks for its last gesture now.
    if (!waits) navSteps_ = 2;
  }
  return true;
}

// While the first navigation step waits, a step each call: a click on its
// words, one on Hint and a plain drag change nothing (the step waits, the
// view stays whole), and the menu opens over it and closes again, after
// which Hint still gives nothing; true once all is done.
bool ScriptedGame::TryAroundNavTutorial() {
  Gui_Board* hud = Board()->GetHud();
  InGameMenu* menu = hud->GetMenu();
  const int cx = ScreenSize::width / 2, cy = ScreenSize::height / 2;
  const auto click = [this](const Stage::Point2f& at) {
    mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
  };
  switch (aroundNav_) {
    case 0: {
      const std::vector<Stage::TRect<int>> texts = Location()->GetDialogManager()->ShownTextRects();
      if (texts.empty()) return false;
      Say("click the tutorial's words");
      click(Stage::Point2f{static_cast<float>(texts.back().x + texts.back().width / 2),
                           static_cast<float>(texts.back().y + texts.back().height / 2)});
      break;
    }
    case 1:
      Say("click Hint");
      click(ScreenCentre(hud->GetHintButton()));
      break;
    case 2:
      Say("drag the mouse");
      mouse_.Drag(cx + 120, cy, cx - 120, cy, 8, false);
      break;
    case 3:
      Say("click menu");
      click(ScreenCentre(hud->GetMenuButton()));
      break;
    case 4:
      if (!menu->IsShown()) {
        if (++menuWaited_ < 12) return false;
        Say("the menu did not open over the tutorial");
        aroundNav_ = 7;
        return false;
      }
      Say("menu open over the tutorial");
      Say("click Continue");
      click(ScreenCentre(menu->FindButton(kMenuIdContinue)));
      break;
    case 5:
      if (menu->IsShown()) return false;
      Say("menu closed");
      break;
    case 6:
      // The menu gave back the tutorial's lock: Hint is still off.
      Say("click Hint again");
      click(ScreenCentre(hud->GetHintButton()));
      break;
    default: {
      const Stage::ViewRect view = Stage::GetViewRect();
      const bool whole = view.x == 0.0f && view.y == 0.0f && view.width == Stage::kBoardWidth;
      const bool waits = Location()->CurrentLevel()->NavStep() == 1;
      Say(std::string("the tutorial ") + (waits ? "still waits" : "moved on") + ", the view " +
          (whole ? "whole" : "moved"));
      return true;
    }
  }
  ++aroundNav_;
  return false;
}

// A player who taps the keeper's lines on to their end, where the tutorial
// question's Yes will show: the button goes down on the last line and is
// let go as the question shows; a click lands on Yes as it appears; a
// press made then is held until the question has faded in. None of them
// answers it. True once done.
bool ScriptedGame::StepLineTaps(TutorialCloseDlg* question) {
  const int x = static_cast<int>(yesAt_.x), y = static_cast<int>(yesAt_.y);
  switch (lineTaps_) {
    case 0: {
      if (question) {
        Say("no line before the question");
        lineTaps_ = 4;
        return true;
      }
      const auto running = Location()->GetDialogManager()->GetCurrentDialog();
      if (!running || !running->IsOnLastSegment()) return false;
      const TutorialCloseDlg probe;  // where its Yes will show
      yesAt_ = ScreenCentre(probe.GetFirstButton());
      Say("press on the keeper's last line where Yes will show");
      mouse_.Press(static_cast<int>(yesAt_.x), static_cast<int>(yesAt_.y));
      lineTaps_ = 1;
      return false;
    }
    case 1:
      if (!question) return false;
      Say("let go, click and press again where Yes shows as the question appears");
      mouse_.Release(x, y);
      mouse_.Click(x, y);
      mouse_.Press(x, y);
      lineTaps_ = 2;
      return false;
    case 2:
      if (mouse_.Busy()) return false;
      if (question && !question->IsClosing() && question->GetFade() < TutorialCloseDlg::kFadeMax)
        return false;
      Say("let go once the question shows in full");
      mouse_.Release(x, y);
      lineTaps_ = 3;
      return false;
    case 3:
      if (mouse_.Busy() || !Settled(2)) return false;
      Say(question && !question->IsClosing() && CurrentProfile().progress.tutorialAnswer == -1
              ? "the question still asks after the taps meant for the line"
              : "a tap meant for the line answered the question");
      lineTaps_ = 4;
      return true;
    default:
      return true;
  }
}

// The goal the goal window would show, each time it changes (the whole walk).
void ScriptedGame::ReportGoal() {
  if (!fullWalk_ || !Board() || !Location()) return;
  const std::string goal = Board()->GetGoalText();
  if (goal == goalSaid_) return;
  goalSaid_ = goal;
  Say("goal " + (goal.empty() ? std::string("none") : goal));
}

// The keeper's tutorial points at the candle: the candle is tapped while
// the tutorial shows, as the player it speaks to does; the tap finds it
// and the tutorial steps on.
void ScriptedGame::StepCandleTutorial() {
  GameDialog::DialogManager* dialogs = Location()->GetDialogManager();
  GameObjectNormal* candle = ObjectNamed("Candle");
  if (!candleTapped_) {
    if (ShortPath(dialogs->GetCurrentDialogName()) != "tutorial_candle.xml" || !clearanceSaid_) {
      if (++waited_ > 1200) {
        Say("no candle tutorial");
        stage_ = kGoalMenuTap;
      }
      return;
    }
    waited_ = 0;
    candleTapped_ = TapObject("Candle");
    return;
  }
  if (!Settled(30)) return;
  const bool found = candle != nullptr && candle->GetState() >= GameObjectNormal::kFound;
  const bool stepped = ShortPath(dialogs->GetCurrentDialogName()) != "tutorial_candle.xml";
  Say(std::string("the candle ") + (found ? "found" : "not found") + " under its tutorial, which " +
      (stepped ? "steps on" : "stays"));
  stage_ = kGoalMenuTap;
}

// The in-game menu's goal window, once the opening dialog has given the
// first task (or, with the mouse, once the lantern burns): the menu
// opened, Goal pressed, what the window says, the window closed by its
// button and the menu by Continue.
void ScriptedGame::StepGoal() {
  Gui_Board* hud = Board()->GetHud();
  InGameMenu* menu = hud->GetMenu();
  auto* window = static_cast<GoalWnd*>(hud->GetGoalWindow());
  switch (stage_) {
    case kGoalMenuTap:
      // The first task is born when the opening dialog ends; a later one is there already.
      if (hud->GetGoalText().empty() && ++waited_ < (goalLooks_ == 0 ? 1800 : 60)) return;
      if (!Settled(10)) return;
      ++goalLooks_;
      Say(std::string(mouseTaps_ ? "click" : "tap") + " menu");
      TapOrClick(ScreenCentre(hud->GetMenuButton()));
      stage_ = kGoalMenu;
      return;
    case kGoalMenu: {
      if (!menu->IsShown() || !Settled(20)) return;
      PSButtonWidget* goal = menu->FindButton(kMenuIdGoal);
      Say(std::string("Goal ") + (goal && !goal->IsDisabled() ? "enabled" : "disabled"));
      Say(std::string(mouseTaps_ ? "click" : "tap") + " Goal");
      TapOrClick(ScreenCentre(goal));
      stage_ = kGoalWindow;
      return;
    }
    case kGoalWindow:
      if (!window->GetParent()) {
        if (++waited_ <= 120) return;
        // The menu is closed and the walk goes on without the window.
        waited_ = 0;
        Say("no goal window");
        stage_ = kGoalClose;
        return;
      }
      if (!Settled(10)) return;
      Say("goal window says " + window->GetGoalText());
      Shoot("goal");
      Say(std::string(mouseTaps_ ? "click" : "tap") + " OK");
      TapOrClick(ScreenCentre(window->GetCloseButton()));
      stage_ = kGoalClose;
      return;
    case kGoalClose:
      if (window->GetParent() || !Settled(10)) return;
      Say(std::string(mouseTaps_ ? "click" : "tap") + " Continue");
      TapOrClick(ScreenCentre(menu->FindButton(kMenuIdContinue)));
      stage_ = kGoalContinue;
      return;
    case kGoalContinue:
      if (menu->IsShown() || !Settled(20)) return;
      stage_ = kHallTaps;
      return;
    default:
      return;
  }
}

}  // namespace playrun
