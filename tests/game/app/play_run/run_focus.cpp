// With AL_PLAY_HALL=focus it first taps the menu button under the tutorial
// question (which takes the tap); after the developer commands it presses
// keys and types words on the desktop's keyboard (SDL key and text events;
// on a copy of the content whose property file binds them), in developer
// mode and then with it off, reporting the commands each sent (StepKeys);
// then the window loses the focus (an SDL window event): the in-game menu
// opens; the focus comes back and the menu stays open.
#include <iterator>
#include <string>
#include <vector>

#include "game/app/developer_mode.h"
#include "game/screens/confirm_dialog.h"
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
// question takes every touch, the menu does not open. True once done.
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
      Finish(std::string("menu ") + (menu->IsShown() ? "open" : "closed"));
      return;
    default:
      return;
  }
}

}  // namespace playrun
