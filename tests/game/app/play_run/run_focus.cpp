// With AL_PLAY_HALL=focus it first taps the menu button under the tutorial
// question (which takes the tap), and after the developer commands the
// window loses the focus (an SDL window event): the in-game menu opens; the
// focus comes back and the menu stays open.
#include <string>

#include "game/screens/confirm_dialog.h"
#include "game/screens/menus.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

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
      if (!Settled(10)) return;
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
