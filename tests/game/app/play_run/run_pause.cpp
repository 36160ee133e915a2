// With AL_PLAY_HALL=pause (a player new to the hall, on a copy of the
// content whose lines and waits are short) it pauses the location each way
// a player can, each against the timed things of the location that stand
// beneath it then, and watches them (pause_watch.h, pause_things.cpp,
// pause_board_things.cpp) for longer than their own time, and hears the
// game's sound meanwhile (pause_heard.cpp). Under a focus loss (the menu
// opens): the hall's opening, the moon rising by the clock and its glow,
// the game's sound; under the tutorials' question and a focus loss over
// it: the seconds, an achievement's notice flying in, the hall's ambient
// sounds and the music, the game's sound; under a focus loss: the
// tutorials' timer and a found feather's fade, a penalty mark running out;
// under the menu's options window: the candle's tutorial; under Menu, the
// achievements window and the main-menu question: a line of two speakers
// (under Menu the ambient sounds and the music too); under Menu: the wall
// cabinet's start, the hall fading beneath it; under the goal window (the
// close-up's goal): a hint line and the hint button's refill; under the
// skip question and a focus loss over it: the box's goal line; under a
// focus loss: the box's win delay, then its closing words and its closing;
// under Menu: the seconds, the box's oil flying into the belt pack; under a
// focus loss: the coin flying to the counter, then a hint flying from the
// belt pack with the hint character's gesture, then the hall fading out
// over the cellar. Each pause is opened and closed as a player does, by
// clicks and the window's focus; after each it tells what came next.
#include <iterator>
#include <string>

#include "game/screens/achievement_window.h"
#include "game/screens/confirm_dialog.h"
#include "game/screens/goal_window.h"
#include "game/screens/menus.h"
#include "tests/game/app/play_run/pause_rows.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

void ScriptedGame::LostFocus() {
  GameApp::LostFocus();
  focusAway_ = true;
}

void ScriptedGame::GotFocus() {
  GameApp::GotFocus();
  focusAway_ = false;
}

// The rows of the game's start, from the tutorials' question's hand-over;
// true once done.
bool ScriptedGame::StepOpeningPauses() {
  return StepPauseRows(pauses::kOpeningRows);
}

void ScriptedGame::StepPauseTable() {
  if (StepPauseRows(std::size(pauses::kPauseRows))) Finish("pause table done");
}

// Takes the rows up to end a step a frame: set up, the pause opened, watched,
// the pause within it (if any) opened, watched and closed, the pause closed,
// what it held watched taking up, and what comes next; true once done.
bool ScriptedGame::StepPauseRows(size_t end) {
  constexpr int kPutAway = 8;
  if (pauseRow_ >= end) return true;
  const pauses::PauseRow& row = pauses::kPauseRows[pauseRow_];
  const std::string name = pauses::kPauseNames[row.pause];
  const auto next = [&](int step) {
    pauseStep_ = step;
    pauseSub_ = 0;
  };
  if (pauseUntil_ < 0.0f) pauseUntil_ = seconds_ + pauses::kSetUpWithin;
  if (seconds_ > pauseUntil_ + pauses::kSetUpWithin && pauseStep_ == kPutAway) {
    Finish("no way to put the pauses away");
    return false;
  }
  if (seconds_ > pauseUntil_ && pauseStep_ != 2 && pauseStep_ != 4 && pauseStep_ != kPutAway) {
    // The row could not go on (as with a fault in the game): told, and
    // whatever stands is put away for the next row.
    Say("no way on under " + name + " (step " + std::to_string(pauseStep_) + "." + std::to_string(pauseSub_) +
        (Location()->IsPaused() ? ", paused" : ", playing") + (focusAway_ ? ", focus away" : "") +
        (Board()->GetHud()->GetMenu()->IsShown() ? ", the menu shown)" : ")"));
    next(kPutAway);
    return false;
  }
  switch (pauseStep_) {
    case 0:
      if (!PauseReady(row.pause)) return false;
      next(1);
      return false;
    case 1:
      if (!OpenPause(row.pause) || !PauseHolds(row.pause)) return false;
      pauseWatch_.Begin(name, PauseThings(row.pause), seconds_);
      next(2);
      return false;
    case 2:
      if (!pauseWatch_.Watch(seconds_)) return false;
      // What the player sees once the pause has outlasted what it holds.
      Shoot("pause-" + std::to_string(pauseRow_) + "-under");
      for (const std::string& line : pauseWatch_.Verdicts(seconds_)) Say(line);
      pauseUntil_ = seconds_ + pauses::kSetUpWithin;
      next(row.inner >= 0 ? 3 : 5);
      return false;
    case 3:
      if (!OpenPause(row.inner) || !PauseHolds(row.inner)) return false;
      innerWatch_.Begin(pauses::kPauseNames[row.inner], PauseThings(row.inner), seconds_);
      next(4);
      return false;
    case 4:
      if (pauseSub_ == 0) {
        if (!innerWatch_.Watch(seconds_)) return false;
        for (const std::string& line : innerWatch_.Verdicts(seconds_)) Say(line);
        pauseUntil_ = seconds_ + pauses::kSetUpWithin;
        pauseSub_ = 1;
      }
      if (!ClosePause(row.inner)) return false;
      next(5);
      return false;
    case 5:
      if (!ClosePause(row.pause)) return false;
      pauseWatch_.BeginAfter(seconds_);
      if (row.inner >= 0) innerWatch_.BeginAfter(seconds_);
      next(6);
      return false;
    case 6: {
      const bool outer = pauseWatch_.WatchAfter(seconds_);
      const bool inner = row.inner < 0 || innerWatch_.WatchAfter(seconds_);
      if (!outer || !inner) return false;
      for (const std::string& line : pauseWatch_.AfterVerdicts()) Say(line);
      if (row.inner >= 0)
        for (const std::string& line : innerWatch_.AfterVerdicts()) Say(line);
      Shoot("pause-" + std::to_string(pauseRow_) + "-after");
      next(7);
      return false;
    }
    case 7:
      if (!AfterPause(row.pause)) return false;
      ++pauseRow_;
      pauseUntil_ = -1.0f;
      next(0);
      return pauseRow_ >= end;
    default:
      if (!PutPausesAway()) return false;
      ++pauseRow_;
      pauseUntil_ = -1.0f;
      next(0);
      return pauseRow_ >= end;
  }
}

// Clicks Menu unless the menu shows, then the menu's button; true once that
// button was clicked.
bool ScriptedGame::ClickMenuThen(int button) {
  if (mouse_.Busy()) return false;
  // The menu steps aside for the window its button opens.
  if (pauseSub_ >= 2) return true;
  InGameMenu* menu = Board()->GetHud()->GetMenu();
  if (!menu->IsShown()) {
    if (pauseSub_ == 0) {
      ClickOn(Board()->GetHud()->GetMenuButton());
      pauseSub_ = 1;
    }
    return false;
  }
  ClickOn(menu->FindButton(button));
  pauseSub_ = 2;
  return true;
}

// Back to the play from wherever the pause's window left the player: the
// focus given back, the menu's Continue clicked; true once the focus is
// back and the menu gone (whatever else may hold the location still).
bool ScriptedGame::BackToPlay() {
  if (mouse_.Busy()) return false;
  if (focusAway_) {
    if (pauseSub_ == 0) PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    pauseSub_ = 1;
    return false;
  }
  InGameMenu* menu = Board()->GetHud()->GetMenu();
  if (menu->IsShown() && menu->FindButton(kMenuIdContinue)->GetParent() != nullptr) {
    if (pauseSub_ < 2) ClickOn(menu->FindButton(kMenuIdContinue));
    pauseSub_ = 2;
    return false;
  }
  return Board()->GetHud()->GetMenuCount() == 0;
}

// Whatever pause stands is put away as a player would, a click at a time;
// true once none does. For a row that could not go on.
bool ScriptedGame::PutPausesAway() {
  if (mouse_.Busy() || !Settled(10)) return false;
  if (focusAway_) {
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    return false;
  }
  Gui_Board* hud = Board()->GetHud();
  InGameMenu* menu = hud->GetMenu();
  const auto shown = [](const Stage::Widget* window) {
    return window != nullptr && window->GetParent() != nullptr;
  };
  const auto* exit = dynamic_cast<const ConfirmDialogBase*>(menu->GetExitDialog());
  const auto* achievements = dynamic_cast<const Achievements::AchievementWnd*>(hud->GetAchievementsWindow());
  const auto* question = dynamic_cast<const FadingConfirmDialog*>(
      shown(Location()->GetSkipPuzzleDialog())
          ? static_cast<Stage::Widget*>(Location()->GetSkipPuzzleDialog())
          : Location()->GetTutorialCloseDialog());
  // A question stands over everything else.
  if (shown(question)) {
    if (question->GetFade() >= FadingConfirmDialog::kFadeMax) ClickOn(question->GetSecondButton());
  } else if (shown(exit)) {
    ClickOn(exit->GetSecondButton());
  } else if (shown(achievements)) {
    ClickOn(achievements->GetCloseButton());
  } else if (shown(Board()->GetGoalWindow())) {
    ClickOn(Board()->GetGoalWindow()->GetCloseButton());
  } else if (menu->GetOptions()->IsShown()) {
    ClickOn(menu->GetOptions()->FindButton(kMenuIdBack));
  } else if (menu->IsShown()) {
    ClickOn(menu->FindButton(kMenuIdContinue));
  } else {
    return !Location()->IsPaused();
  }
  return false;
}

}  // namespace playrun
