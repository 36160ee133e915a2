// With AL_PLAY_DOUBLE a double click is given to a window that closes on
// its first click, with the desktop's mouse (SDL's press, release, second
// press counted the second click, release): what the closing window
// uncovers hears nothing of the second click, and a new click there is
// heard.
//   AL_PLAY_DOUBLE=new    a new player (no saved player) types a name and
//                         double-clicks OK of the "New player" window over
//                         the menu's Play; then clicks Play.
//   AL_PLAY_DOUBLE=intro  the first click is on the intro's "Tap to skip",
//                         which ends it; the second press comes where Tell
//                         a friend is once the menu is live; then a click
//                         there.
#include <string>

#include "game/app/screen_size.h"
#include "game/screens/main_screen.h"
#include "game/screens/menus.h"
#include "game/screens/profile_dialog.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"
#include "tests/game/app/play_run_keys.h"

namespace playrun {

// The intro's skip prompt offers the skip: the double click's first click
// there (where the menu that follows has Tell a friend).
bool ScriptedGame::ClickSkipForDoubleClick(const ParallaxBoard& cutScene) {
  if (doubleMode_ != "intro") return false;
  const Stage::TRect<int>& prompt = cutScene.GetPrompt().rect;
  doubleAt_ = Stage::Point2f{static_cast<float>(ScreenSize::width / 2),
                             static_cast<float>(prompt.y + prompt.height / 2)};
  Say("click Tap to skip of " + cutScene.GetName() + ", the first click of a double click");
  mouse_.Click(static_cast<int>(doubleAt_.x), static_cast<int>(doubleAt_.y));
  return true;
}

// The menu's button at a point of the screen (in the tree now or not).
static std::string MenuButtonAt(const MainScreen& menu, const Stage::Point2f& at) {
  for (const PSButtonWidget* button : menu.GetMenu()->GetButtons()) {
    if (button->IsVisible() && button->Contains(static_cast<int>(at.x), static_cast<int>(at.y)))
      return "button " + std::to_string(button->GetId());
  }
  return "no button";
}

// A step each call, on the main menu; true once the run is done.
bool ScriptedGame::StepDoubleClicks(MainScreen* menu) {
  if (mouse_.Busy() || !menu || menu->GetState() != MainScreen::kActive || !Settled(20)) return false;
  const int x = static_cast<int>(doubleAt_.x), y = static_cast<int>(doubleAt_.y);
  Profile* profile = menu->GetProfileDialog();
  switch (doubleStep_) {
    case 0:
      if (doubleMode_ == "intro") {
        Say("the second press of the double click comes on the menu's " + MenuButtonAt(*menu, doubleAt_));
        mouse_.SecondClick(x, y);
        doubleStep_ = 3;
        return false;
      }
      if (!profile || profile->GetPage() != Profile::kPageNewPlayer) return false;
      Say("type Ann");
      PushTyped("Ann");
      break;
    case 1:
      if (!profile || profile->GetNameField()->GetText() != "Ann") return false;
      doubleAt_ = ScreenCentre(profile->GetButton(Profile::kButtonNameOk));
      Say("double-click OK over the menu's " + MenuButtonAt(*menu, doubleAt_));
      mouse_.DoubleClick(static_cast<int>(doubleAt_.x), static_cast<int>(doubleAt_.y));
      break;
    case 2:
      Say(std::string("after the double click ") +
          (menu->GetDifficultyDialog() ? "the difficulty choice shows" : "the menu waits"));
      break;
    case 3:
      Say("then a new click on the menu's " + MenuButtonAt(*menu, doubleAt_));
      mouse_.Click(x, y);
      break;
    default:
      if (doubleMode_ == "new")
        Say(menu->GetDifficultyDialog() ? "the difficulty choice shows" : "no difficulty choice");
      return true;
  }
  ++doubleStep_;
  return false;
}

}  // namespace playrun
