// With AL_PLAY_HALL=window it looks at what the window shows and presses
// each button of the heads-up display where the window shows it. On the way
// to the hall the title, the intro and the main menu are pictured as the
// desktop shows the window and compared with the frames the game drew
// (AskWindowCheck, frames.cpp); in the hall, so is the screen each press is
// made on, before the press. The presses are the desktop mouse's clicks at
// the centre of what is pressed: Menu (the in-game menu opens), the menu's
// Continue (it closes), Hint (filled first: a hint is asked), the key in the
// belt pack (taken up), its slot (put back), and in the box's close-up Skip
// (filled first: the skip question shows) and the question's No (it goes).
// Each press is reported with what answered it (StepWindowHall). With
// AL_PLAY_WINDOW_PRESSES=N only the first N presses are made.
#include <algorithm>
#include <iterator>
#include <string>

#include "game/app/profile_access.h"
#include "game/screens/confirm_dialog.h"
#include "game/screens/filling_button.h"
#include "game/screens/menus.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

namespace {

struct WindowPress {
  const char* what;    // what is clicked
  const char* screen;  // the screen it is clicked on, pictured before
  const char* answer;  // what answers the click
};

constexpr WindowPress kWindowPresses[] = {
    {"Menu", "the hall", "the in-game menu opens"},
    {"Continue", "the in-game menu", "the in-game menu closes"},
    {"Hint", "the hall", "a hint is asked"},
    {"OBJ_key in the belt pack", "the hall", "OBJ_key is taken up"},
    {"the slot of OBJ_key", "the hall, OBJ_key held", "OBJ_key is back in its slot"},
    {"Skip", "the box's close-up", "the skip question shows"},
    {"No", "the skip question", "the skip question goes"},
};

// Frames a click is given to be answered: a bound, not a wait.
constexpr int kAnswerFrames = 300;

bool SkipQuestionShown(const LocationBoard& location) {
  return location.GetSkipPuzzleDialog() && location.GetSkipPuzzleDialog()->GetParent();
}

}  // namespace

// Whether the screen of the press stands still, what it presses shown and
// able to take it.
bool ScriptedGame::WindowPressReady(size_t press) {
  Gui_Board* hud = Board()->GetHud();
  GameDialog::DialogManager* dialogs = Location()->GetDialogManager();
  Orix::BeltPackWidget* pack = Board()->GetBeltPack();
  Vector2 at;
  switch (press) {
    case 0:
      return !dialogs->IsBusy(false) && !hud->GetMenu()->IsShown() && Settled(20);
    case 1:
      return hud->GetMenu()->IsShown() && Settled(20);
    case 2:
      // The player's button may still be recharging.
      Board()->FillHintButton();
      hintsBefore_ = CurrentProfile().hintsUsed;
      return Settled(20);
    case 3:
      // Once the hint has been shown and the view is back on the whole board.
      if (hud->IsHintCharacterBusy() || !BackToTheWholeBoard()) return false;
      return PackItemAt("OBJ_key", &at) && Settled(20);
    case 4:
      return pack->GetHeldIndex() != -1 && Settled(10);
    case 5: {
      if (!Location()->CurrentPopup()) OpenCloseUp("Box");
      // Once the close-up has started and what it began with has gone.
      Level_Board* active = Location()->ActiveBoard();
      if (!active || !active->GetEffects() || active->GetEffects()->kind == BoardFX::kStarted ||
          dialogs->IsBusy(false))
        return false;
      Board()->FillSkipPuzzleButton();
      return hud->GetSkipButton() != nullptr && Settled(20);
    }
    default:
      return SkipQuestionShown(*Location()) &&
             Location()->GetSkipPuzzleDialog()->GetFade() >= FadingConfirmDialog::kFadeMax && Settled(10);
  }
}

// Where the press is made on the game's screen: the centre of what it
// presses; false when that is not there.
bool ScriptedGame::WindowPressTarget(size_t press, Stage::Point2f* at) {
  Gui_Board* hud = Board()->GetHud();
  Vector2 item;
  switch (press) {
    case 0:
      *at = ScreenCentre(hud->GetMenuButton());
      return true;
    case 1:
      *at = ScreenCentre(hud->GetMenu()->FindButton(kMenuIdContinue));
      return true;
    case 2:
      *at = ScreenCentre(hud->GetHintButton());
      return true;
    case 3:
      if (!PackItemAt("OBJ_key", &item)) return false;
      *at = Stage::Point2f{item.x, item.y};
      return true;
    case 4:
      *at = windowPressAt_;  // where the key was taken up
      return true;
    case 5:
      if (hud->GetSkipButton() == nullptr) return false;
      *at = ScreenCentre(hud->GetSkipButton());
      return true;
    default:
      *at = ScreenCentre(Location()->GetSkipPuzzleDialog()->GetSecondButton());
      return true;
  }
}

bool ScriptedGame::WindowPressAnswered(size_t press) {
  Gui_Board* hud = Board()->GetHud();
  Orix::BeltPackWidget* pack = Board()->GetBeltPack();
  Vector2 at;
  switch (press) {
    case 0:
      return hud->GetMenu()->IsShown();
    case 1:
      return !hud->GetMenu()->IsShown();
    case 2:
      return CurrentProfile().hintsUsed > hintsBefore_;
    case 3:
      return pack->GetHeldIndex() != -1;
    case 4:
      return pack->GetHeldIndex() == -1 && PackItemAt("OBJ_key", &at);
    case 5:
      return SkipQuestionShown(*Location());
    default:
      return !SkipQuestionShown(*Location());
  }
}

// Each press of the table in turn: its screen pictured as the window shows
// it, the click at what it presses, and what answered.
void ScriptedGame::StepWindowHall() {
  if (windowPress_ >= std::min(std::size(kWindowPresses), windowPresses_)) {
    Finish("window presses done");
    return;
  }
  const WindowPress& press = kWindowPresses[windowPress_];
  switch (windowPressStep_) {
    case 0:
      if (!WindowPressReady(windowPress_)) {
        if (++windowPressWaited_ == 1200) Finish(std::string("not ready to click ") + press.what);
        return;
      }
      windowPressWaited_ = 0;
      AskWindowCheck(press.screen);
      windowPressStep_ = 1;
      return;
    case 1: {
      if (!windowCheck_.empty()) return;
      Stage::Point2f at;
      if (!WindowPressTarget(windowPress_, &at)) {
        Finish(std::string("no ") + press.what + " to click");
        return;
      }
      if (windowPress_ == 3) windowPressAt_ = at;
      Say(std::string("click ") + press.what);
      mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
      windowPressStep_ = 2;
      return;
    }
    default:
      if (mouse_.Busy()) return;
      if (!WindowPressAnswered(windowPress_) && ++windowPressWaited_ < kAnswerFrames) return;
      Say(std::string(press.what) + ": " +
          (WindowPressAnswered(windowPress_) ? press.answer : std::string("nothing answers")));
      windowPressWaited_ = 0;
      windowPressStep_ = 0;
      ++windowPress_;
      return;
  }
}

}  // namespace playrun
