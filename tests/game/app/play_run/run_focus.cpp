// With AL_PLAY_HALL=focus it first taps the menu button under the tutorial
// question (which takes the tap); after the developer commands it presses
// keys and types words on the desktop's keyboard (SDL key and text events;
// on a copy of the content whose property file binds them), in developer
// mode and then with it off, reporting the commands each sent (StepKeys);
// then the window loses the focus (an SDL window event): the in-game menu
// opens; the focus comes back and the menu stays open. Then, over each
// window the game shows over the hall (StepFocusWindows: opened as a player
// opens it, by clicks: the box's close-up by a click on the box, whose
// padlock the run's player has opened; the tutorials' question is met at
// the start, over the beginning hall), the window loses the focus and gets
// it back: what shows and whether the hall is held still is reported each
// time; the window's own button then closes it.
#include <iterator>
#include <string>
#include <vector>

#include "game/app/developer_mode.h"
#include "game/app/screen_size.h"
#include "game/screens/achievement_window.h"
#include "game/screens/confirm_dialog.h"
#include "game/screens/goal_window.h"
#include "game/screens/menus.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"
#include "tests/game/app/play_run_keys.h"

namespace playrun {

namespace {

// A key pressed and let go, with Ctrl held round it or not.
void PushPressed(SDL_Keycode key, bool ctrl) {
  if (ctrl) PushKey(SDL_KEYDOWN, SDLK_LCTRL, KMOD_LCTRL);
  PushKey(SDL_KEYDOWN, key, ctrl ? KMOD_LCTRL : KMOD_NONE);
  PushKey(SDL_KEYUP, key, ctrl ? KMOD_LCTRL : KMOD_NONE);
  if (ctrl) PushKey(SDL_KEYUP, SDLK_LCTRL, KMOD_NONE);
}

// The windows of StepFocusWindows, in its order (the tutorials' question is
// met as the run begins).
constexpr const char* kFocusWindowNames[] = {
    "the main-menu question", "the achievements window", "an achievement's page", "the goal window",
    "the tutorials' question", "the skip question", "the levels list",
};
enum FocusWindow { kExitQuestion, kAchievements, kAchievementPage, kGoal, kTutorials, kSkipQuestion, kLevelsList };

struct KeyRow {
  const char* what;  // as the line says it
  SDL_Keycode key;   // pressed, or 0: the word typed
  bool ctrl;
  const char* word;
};

}  // namespace

// Keys and words of the property file's bindings (game_focus_run_test.cpp):
// F5 and "clue" bound for everyone, Ctrl F6 and "echo" for the developer,
// pressed and typed in developer mode and then with it off. Each row
// reports the commands it sent. True once done.
bool ScriptedGame::StepKeys() {
  static constexpr KeyRow kRows[] = {{"press F5", SDLK_F5, false, ""},
                                     {"type clue", 0, false, "clue"},
                                     {"press Ctrl F6", SDLK_F6, true, ""},
                                     {"type echo", 0, false, "echo"}};
  constexpr size_t kRowCount = std::size(kRows);
  if (keysRow_ >= 2 * kRowCount) return true;
  const KeyRow& row = kRows[keysRow_ % kRowCount];
  if (keysWaited_ == 0) {
    if (!Settled(5)) return false;
    if (keysRow_ == 0) {
      commandsSent_.Take();
      Say("developer mode on");
    }
    if (keysRow_ == kRowCount) {
      SetDeveloperMode(false);
      Say("developer mode off");
    }
    if (row.key != 0) {
      PushPressed(row.key, row.ctrl);
    } else {
      PushTyped(row.word);
    }
  }
  if (++keysWaited_ < 5) return false;
  keysWaited_ = 0;
  std::string sent;
  for (const std::string& command : commandsSent_.Take()) sent += (sent.empty() ? "" : ", ") + command;
  Say(std::string(row.what) + ": " + (sent.empty() ? "sends nothing" : "sends " + sent));
  ++keysRow_;
  return false;
}

// The menu button tapped once the tutorials' question shows in full: the
// question takes every touch, the menu does not open. Then, as over the
// other windows later (StepFocusWindows), the window loses the focus over
// the question, which the player meets here, and gets it back. True once
// done.
bool ScriptedGame::StepMenuUnderQuestion(TutorialCloseDlg* question) {
  if (question && !menuTapped_ && question->GetFade() >= TutorialCloseDlg::kFadeMax) {
    // The question takes every touch: the menu button under it does not open the menu.
    menuTapped_ = true;
    Say("tap menu under the question");
    Tap(Board()->GetHud()->GetMenuButton());
    return false;
  }
  if (menuTapped_ && !menuSaid_) {
    if (!Settled(10)) return false;
    menuSaid_ = true;
    Say(std::string("menu ") + (Board()->GetHud()->GetMenu()->IsShown() ? "open" : "closed"));
  }
  if (menuSaid_ && !questionFocusDone_) {
    if (!LoseFocusOver(kTutorials)) return false;
    questionFocusDone_ = true;
  }
  return true;
}

void ScriptedGame::StepFocus() {
  InGameMenu* menu = Board()->GetHud()->GetMenu();
  switch (stage_) {
    case kFocusLost:
      if (!StepKeys() || !Settled(10)) return;
      Say(std::string("menu ") + (menu->IsShown() ? "open" : "closed"));
      Say("focus lost");
      PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
      stage_ = kFocusMenu;
      return;
    case kFocusMenu:
      if (!menu->IsShown() && ++waited_ < 300) return;
      waited_ = 0;
      Say(std::string("menu ") + (menu->IsShown() ? "open" : "closed"));
      Say("focus back");
      PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
      stage_ = kFocusBack;
      return;
    case kFocusBack:
      if (!Settled(30)) return;
      Say(std::string("menu ") + (menu->IsShown() ? "open" : "closed"));
      ClickOn(menu->FindButton(kMenuIdContinue));
      stage_ = kFocusWindows;
      return;
    case kFocusWindows:
      StepFocusWindows();
      return;
    default:
      return;
  }
}


void ScriptedGame::ClickOn(const Stage::WidgetContainer* widget) {
  const Stage::Point2f at = ScreenCentre(widget);
  mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
}

bool ScriptedGame::FocusWindowShown(int window) {
  Gui_Board* hud = Board()->GetHud();
  const Stage::Widget* shown = nullptr;
  switch (window) {
    case kExitQuestion:
      shown = hud->GetMenu()->GetExitDialog();
      break;
    case kAchievements:
      shown = hud->GetAchievementsWindow();
      break;
    case kAchievementPage: {
      const auto* achievements = dynamic_cast<const Achievements::AchievementWnd*>(hud->GetAchievementsWindow());
      if (achievements != nullptr && achievements->GetSelected() != nullptr) shown = achievements;
      break;
    }
    case kGoal:
      shown = Board()->GetGoalWindow();
      break;
    case kTutorials:
      shown = Location()->GetTutorialCloseDialog();
      break;
    case kSkipQuestion:
      shown = Location()->GetSkipPuzzleDialog();
      break;
    default:
      return IsLevelsListShown();
  }
  return shown != nullptr && shown->GetParent() != nullptr;
}

// Opens a window of the table a step a frame, as the player would; true
// once it shows in full.
bool ScriptedGame::OpenFocusWindow(int window) {
  if (mouse_.Busy()) return false;
  if (FocusWindowShown(window)) {
    const auto* question = dynamic_cast<const FadingConfirmDialog*>(
        window == kTutorials ? static_cast<Stage::Widget*>(Location()->GetTutorialCloseDialog())
                             : window == kSkipQuestion ? Location()->GetSkipPuzzleDialog() : nullptr);
    return (question == nullptr || question->GetFade() >= FadingConfirmDialog::kFadeMax) && Settled(10);
  }
  if (!Settled(5)) return false;
  InGameMenu* menu = Board()->GetHud()->GetMenu();
  switch (window) {
    case kTutorials:
      if (Location()->GetTutorialCloseDialog() == nullptr) AskTutorialQuestion();
      return false;
    case kSkipQuestion: {
      // In the box's close-up (its padlock open, a click on the box opens
      // it), its opening words cut short, its skip button full.
      Stage::Point2f box{0.0f, 0.0f};
      if (PopupState() != "Box open") {
        if (Location()->popupOpen || boxClicks_ >= 3 || !ObjectOnScreen("Box", &box)) {
          const GameObjectNormal* object = ObjectNamed("Box");
          Say("the Box cannot be opened by a click (its state " +
              (object != nullptr ? std::to_string(object->GetState()) : std::string("none")) + ")");
          return true;
        }
        ++boxClicks_;
        Say("click Box");
        mouse_.Click(static_cast<int>(box.x), static_cast<int>(box.y));
        return false;
      }
      boxClicks_ = 0;
      if (!CloseUpHandedOver() || Location()->GetDialogManager()->IsBusy(false)) {
        Location()->GetDialogManager()->Skip(true);
        return false;
      }
      Board()->FillHintAndSkipButtons();
      ClickOn(HudButton("Skip"));
      return false;
    }
    case kLevelsList:
      ShowLevelsList(true);
      return false;
    default:
      break;
  }
  if (window == kAchievementPage && FocusWindowShown(kAchievements)) {
    const auto* achievements = dynamic_cast<const Achievements::AchievementWnd*>(Board()->GetHud()->GetAchievementsWindow());
    const Stage::TRect<int> first = achievements->PictureRect(0);
    mouse_.Click(first.x + first.width / 2, first.y + first.height / 2);
    return false;
  }
  if (!menu->IsShown()) {
    ClickOn(Board()->GetHud()->GetMenuButton());
    return false;
  }
  const int button = window == kExitQuestion ? kMenuIdMainMenu : window == kGoal ? kMenuIdGoal : kMenuIdAchievements;
  if (menu->FindButton(button)->IsDisabled()) {
    Say(std::string(kFocusWindowNames[window]) + " cannot be opened: its button is off");
    ClickOn(menu->FindButton(kMenuIdContinue));
    return true;
  }
  ClickOn(menu->FindButton(button));
  return false;
}

// Closes the window with its own button, and the menu it came back to with
// Continue; true once the hall plays again as before.
bool ScriptedGame::CloseFocusWindow(int window) {
  if (mouse_.Busy() || !Settled(5)) return false;
  Gui_Board* hud = Board()->GetHud();
  InGameMenu* menu = hud->GetMenu();
  const auto* achievements = dynamic_cast<const Achievements::AchievementWnd*>(hud->GetAchievementsWindow());
  // A menu over the window goes first.
  if (menu->FindButton(kMenuIdContinue)->GetParent() != nullptr) {
    ClickOn(menu->FindButton(kMenuIdContinue));
    return false;
  }
  if (window == kTutorials) return PutTutorialQuestionAway();
  if (window == kLevelsList) {
    ShowLevelsList(false);
    return true;
  }
  if (FocusWindowShown(kExitQuestion)) {
    ClickOn(dynamic_cast<const ConfirmDialogBase*>(menu->GetExitDialog())->GetSecondButton());
  } else if (FocusWindowShown(kAchievementPage)) {
    ClickOn(achievements->GetDetailCloseButton());
  } else if (FocusWindowShown(kAchievements)) {
    ClickOn(achievements->GetCloseButton());
  } else if (FocusWindowShown(kGoal)) {
    ClickOn(Board()->GetGoalWindow()->GetCloseButton());
  } else if (FocusWindowShown(kSkipQuestion)) {
    ClickOn(Location()->GetSkipPuzzleDialog()->GetSecondButton());
  } else if (Location()->popupOpen) {
    // A tap on the hall beside the close-up closes it.
    mouse_.Click(8, ScreenSize::height / 2);
  } else {
    return hud->GetMenuCount() == 0 && !IsWindowOverLocation();
  }
  return false;
}

// What shows over a window of the table, and whether the hall plays.
std::string ScriptedGame::LookUnderFocusWindow(int window) {
  const PSButtonWidget* resume = Board()->GetHud()->GetMenu()->FindButton(kMenuIdContinue);
  const bool live = Board()->GetHud()->GetMenuButton()->IsActive();
  return std::string(resume->GetParent() != nullptr ? "the menu over it" : "no menu") + ", " + kFocusWindowNames[window] +
         (FocusWindowShown(window) ? " up" : " gone") + ", the hall " + (Location()->IsPaused() ? "paused" : "playing") +
         ", Menu " + (live ? "live" : "off");
}

// The window of the table opened, the focus lost over it and given back, a
// report each time; true once the focus is back and reported (or the window
// could not be opened).
bool ScriptedGame::LoseFocusOver(int window) {
  switch (focusLossStep_) {
    case 0:
      if (!OpenFocusWindow(window)) return false;
      if (!FocusWindowShown(window)) return true;
      Say("focus lost over " + std::string(kFocusWindowNames[window]));
      PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
      focusWaited_ = 0;
      focusLossStep_ = 1;
      return false;
    default:
      // Well past what a focus change brings about.
      if (++focusWaited_ < 30) return false;
      focusWaited_ = 0;
      Say(std::string(focusLossStep_ == 1 ? "away from " : "back to ") + kFocusWindowNames[window] + ": " +
          LookUnderFocusWindow(window));
      if (focusLossStep_ == 1) {
        PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
        focusLossStep_ = 2;
        return false;
      }
      focusLossStep_ = 0;
      return true;
  }
}

void ScriptedGame::StepFocusWindows() {
  // The tutorials' question was met as the run began.
  if (focusWindow_ == kTutorials) ++focusWindow_;
  if (focusWindow_ >= static_cast<int>(std::size(kFocusWindowNames))) {
    Finish("focus windows done");
    return;
  }
  const int window = focusWindow_;
  switch (focusStep_) {
    case 0:
      if (!LoseFocusOver(window)) return;
      focusStep_ = FocusWindowShown(window) ? 1 : 2;
      return;
    case 1:
      if (!CloseFocusWindow(window)) return;
      focusStep_ = 2;
      return;
    default:
      if (!Settled(10)) return;
      focusStep_ = 0;
      ++focusWindow_;
      return;
  }
}

}  // namespace playrun
