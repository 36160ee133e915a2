// The start every run makes: it taps Play on the main menu and Easy then OK
// in the difficulty choice (through the host's touch input, at the buttons'
// centres), waits for the "Demo" location behind its loading screen,
// answers the first location's tutorial question, waits for the begin
// effect to hand over, and keeps a picture of the "Hall" level
// (AL_PLAY_SHOT=<file.png>). With no run chosen, it then runs the developer
// commands "cm:level.next", "cm:level.prev", "cm:location.showPopup" and
// twice "cm:app.switchCrossfade" (reporting the engine's crossfade switch
// after each) (KD_DEVELOPER_MODE=1) as a key binding would; most runs begin
// after them. With no run chosen, the next level stays until the Hall's
// ambient track has faded out; otherwise it is left on the next frame,
// still in its start, which is told.
#include <cstdlib>
#include <string>

#include "engine/sgx/sgx_sprite_params.h"
#include "framework/widget_manager.h"
#include "game/app/profile_access.h"
#include "game/screens/confirm_dialog.h"
#include "game/screens/dialog_manager.h"
#include "game/screens/difficulty.h"
#include "game/screens/main_screen.h"
#include "game/screens/menus.h"
#include "game/screens/screens_setup.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

// The first line of the first dialog that runs, as the location resolved it.
void ScriptedGame::ReportDialog() {
  if (dialogReported_ || !Location() || !Location()->GetDialogManager()) return;
  const auto dialog = Location()->GetDialogManager()->GetCurrentDialog();
  if (!dialog || dialog->GetDescription().speakers.empty() ||
      dialog->GetDescription().speakers[0].texts.empty())
    return;
  dialogReported_ = true;
  Say("dialog says " + dialog->GetDescription().speakers[0].texts[0].text);
}

// The menu has just come alive with the last touch resting where it was
// let go: which button lies under it, and which shows the pointer over it
// (none may, until the pointer moves).
void ScriptedGame::ReportMenuHover(const MainScreen& menu) {
  const Stage::WidgetManager* pointer = GetWidgetManager();
  const int x = pointer->GetLastMouseX(), y = pointer->GetLastMouseY();
  std::string under = "no button", lit = "none";
  for (const PSButtonWidget* button : menu.GetMenu()->GetButtons()) {
    if (button->IsVisible() && button->Contains(x, y)) under = "button " + std::to_string(button->GetId());
    if (button->IsPointerOver()) lit = "button " + std::to_string(button->GetId());
  }
  Say("menu active, the last touch on " + under + ", lit: " + lit);
}

// The main menu: once it is alive, Play (the wheel run first rolls the wheel over it).
void ScriptedGame::StepMenu() {
  MainScreen* menu = ShownMainScreen(*this);
  if (!doubleMode_.empty()) {
    if (StepDoubleClicks(menu)) Finish("double clicks done");
    return;
  }
  if (panelMode_) {
    if (StepPanelPresses(menu)) Finish("panel presses done");
    return;
  }
  // The social rows of the menu, then (with rows of the hall's) on to the hall.
  if (socialMode_ && !socialMenuDone_) {
    if (!StepSocialMenu(menu)) return;
    socialMenuDone_ = true;
    if (!SocialHallRows()) {
      Finish("social done");
      return;
    }
  }
  if (menu && menu->GetState() == MainScreen::kActive && !menuHoverReported_) {
    menuHoverReported_ = true;
    ReportMenuHover(*menu);
  }
  if (wheelMode_ && wheelMenuStep_ != kWheelMenuDone) {
    if (menu) StepWheelMenu(*menu);
    return;
  }
  if (!menu || menu->GetState() != MainScreen::kActive || !Settled(20)) return;
  if (windowMode_ && !menuChecked_) {
    menuChecked_ = true;
    AskWindowCheck("the main menu");
  }
  if (!windowCheck_.empty()) return;
  Say("tap Play");
  Tap(menu->GetMenu()->FindButton(kMenuIdPlay));
  stage_ = kDifficulty;
}

// The difficulty choice: Easy, or Hard for the drags.
void ScriptedGame::StepDifficulty() {
  // A player who chose before goes straight to the location.
  if (Location()) {
    stage_ = kLocation;
    return;
  }
  CChooseDifficulty* choice =
      ShownMainScreen(*this) ? ShownMainScreen(*this)->GetDifficultyDialog() : nullptr;
  if (!choice || !Settled(10)) return;
  Say(chooseHard_ ? "tap Hard" : "tap Easy");
  Tap(choice->GetBox(chooseHard_ ? CChooseDifficulty::kHardBox : CChooseDifficulty::kEasyBox));
  stage_ = kOk;
}

// The difficulty choice confirmed.
void ScriptedGame::StepDifficultyOk() {
  CChooseDifficulty* choice =
      ShownMainScreen(*this) ? ShownMainScreen(*this)->GetDifficultyDialog() : nullptr;
  if (!choice || !Settled(5)) return;
  Say("tap OK");
  Tap(choice->GetOkButton());
  stage_ = kLocation;
}

// The location has loaded behind its loading screen.
void ScriptedGame::StepLocation() {
  if (!Location() || !Board()->GetManager()) return;
  Say("location " + Board()->GetLocationName() + " level " + Level());
  ReportRestoredCloseUps();
  stage_ = kHandOver;
}

// The tutorials' question answered, and the begin effect handed over.
void ScriptedGame::StepHandOver() {
  // The game's first location asks whether the player wants tutorials.
  TutorialCloseDlg* question = Location()->GetTutorialCloseDialog();
  if (pauseMode_ && !StepOpeningPauses()) return;
  if (focusMode_ && !StepMenuUnderQuestion(question)) return;
  if (fullWalk_ && !StepLineTaps(question)) return;
  if (wheelMode_ && !StepWheelUnderLine(question)) return;
  if (question && !tutorialTapped_ && question->GetFade() >= TutorialCloseDlg::kFadeMax) {
    tutorialTapped_ = true;
    // The whole walk takes the tutorials, as a new player would.
    Say(fullWalk_ ? "tap Yes to tutorials" : "tap No to tutorials");
    Tap(fullWalk_ ? question->GetFirstButton() : question->GetSecondButton());
    return;
  }
  // The question comes first, however late the start effect shows it.
  if (Location()->isFirstLocation && CurrentProfile().progress.tutorialAnswer == -1) return;
  Level_Board* level = Location()->CurrentLevel();
  if (!level || !level->GetEffects() || level->GetEffects()->kind == BoardFX::kStarted) return;
  Say("effects " + std::to_string(level->GetEffects()->kind) + " after the start");
  stage_ = kPicture;
}

// The picture of the Hall once its fade from black is over; then the run's first step.
void ScriptedGame::StepPicture() {
  // The fade from black is over after two seconds; the question has faded out.
  if (Board()->fadeInElapsed < Board()->fadeInTime || Location()->GetTutorialCloseDialog() || !Settled(10))
    return;
  captureDue_ = true;
  RememberFish();
  BeginRunInTheHall();
}

// The developer commands: the next level and back. With no run chosen, the
// next level stays until the Hall's ambient track has faded out (within
// some seconds), so that its fade out is timed (WatchAmbient); in the other
// runs it is left on the next frame.
void ScriptedGame::StepLevelNext() {
  if (!levelStepped_) {
    if (captureDue_ || !Settled(5)) return;
    Command("cm:level.next");
    Say("level " + Level());
    levelStepped_ = true;
    levelSteppedAt_ = seconds_;
    return;  // the track is seen stopping from the next frame on
  }
  const bool plainRun = !std::getenv("AL_PLAY_HALL") && !std::getenv("AL_PLAY_BOX");
  if (plainRun && ambient_.phase == AmbientWatch::kFalling && seconds_ < levelSteppedAt_ + 3.0f) return;
  // Left a frame after it showed, the next level is still in its start (a
  // second long), as quick keys leave it: told, for the runs that then use
  // the Hall's hint button.
  const Level_Board* left = Location()->CurrentLevel();
  const bool leftStarting =
      left != nullptr && left->GetEffects() && left->GetEffects()->kind == BoardFX::kStarted;
  Command("cm:level.prev");
  Say("level " + Level());
  if (leftStarting) Say(left->BoardName() + " left while it starts");
  stage_ = kPopupOpen;
}

// The developer commands: a close-up opened.
void ScriptedGame::StepPopupOpen() {
  if (!Settled(5)) return;
  Command("cm:location.showPopup");
  Say("popup " + PopupState());
  stage_ = kPopupClose;
}

// The developer commands: the close-up closed, the crossfade switched twice; then the run's steps.
void ScriptedGame::StepPopupClose() {
  if (!Settled(5)) return;
  Command("cm:location.showPopup");
  Say("popup " + PopupState());
  for (int twice = 0; twice < 2; ++twice) {
    Command("cm:app.switchCrossfade");
    Say(std::string("crossfade ") + (Orix::gCrossfadeEnabled ? "on" : "off"));
  }
  Say("done");
  BeginRunAfterTheCommands();
}

}  // namespace playrun
