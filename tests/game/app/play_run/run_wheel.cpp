// With AL_PLAY_HALL=wheel it first rolls the wheel of the desktop's mouse
// (SDL events) a notch over each button of the main menu, then, in the
// more-games panel opened by a click on its grip, over the list of games,
// closes the panel with its Close button and plays on: in the hall it rolls
// the wheel under the opening dialog's last line once a tap would step it
// on, then (after the developer commands and the feather taken) over the
// lantern's glass to zoom in and back out, and over each button of the
// in-game menu. After each roll it reports what it pressed or opened (the
// addresses the game asks to open are taken, not opened).
#include <string>
#include <vector>

#include "framework/more_games.h"
#include "framework/view_rect.h"
#include "framework/widget_manager.h"
#include "game/app/screen_size.h"
#include "game/screens/confirm_dialog.h"
#include "game/screens/dialog_manager.h"
#include "game/screens/main_screen.h"
#include "game/screens/menus.h"
#include "standin/views.h"
#include "standin/web_view.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

// Every frame of a wheel's gesture: whether anything took it as a press.
void ScriptedGame::WatchWheel() {
  if (wheelWatch_ && GetWidgetManager()->GetDownButtons() != 0) wheelPressed_ = true;
  Level_Board* level = wheelMode_ && Location() ? Location()->CurrentLevel() : nullptr;
  if (level != nullptr && level->play.carried != nullptr) wheelLifted_ = true;
}

// The wheel turned by notches over a point, watched.
void ScriptedGame::WheelOver(const std::string& what, const Stage::Point2f& at, int notches) {
  Say("wheel over " + what);
  wheelWhat_ = what;
  wheelPressed_ = false;
  wheelWatch_ = true;
  openedBefore_ = OpenedAddresses();
  mouse_.Wheel(static_cast<int>(at.x), static_cast<int>(at.y), notches);
}

// Once its gesture has ended: what it pressed or opened (opened names what
// the screen shows that was not there before, empty for nothing).
void ScriptedGame::SayWheelResult(std::string opened) {
  wheelWatch_ = false;
  if (OpenedAddresses() != openedBefore_) opened += std::string(opened.empty() ? "" : " and ") + "an address";
  std::string result;
  if (wheelPressed_) result = " pressed it";
  if (!opened.empty()) result += (result.empty() ? " opened " : " and opened ") + opened;
  Say("the wheel over " + wheelWhat_ + (result.empty() ? " pressed and opened nothing" : result));
}

std::vector<PSButtonWidget*> ScriptedGame::ShownButtons(const std::vector<PSButtonWidget*>& buttons) {
  std::vector<PSButtonWidget*> shown;
  for (PSButtonWidget* button : buttons)
    if (button != nullptr && button->GetParent() != nullptr && button->IsVisible()) shown.push_back(button);
  return shown;
}

// What the main menu shows over itself, or where it went; empty for nothing.
std::string ScriptedGame::MenuOpened(const MainScreen& menu) {
  if (menu.GetState() != MainScreen::kActive) return "the way out of the menu";
  if (menu.GetCreditsScreen()) return "the credits";
  if (menu.GetProfileDialog()) return "the players";
  if (menu.GetDifficultyDialog()) return "the difficulty choice";
  if (menu.GetNewGameDialog()) return "the new-game question";
  return std::string();
}

// The more-games panel's list of games once its page is shown, or null.
standin::WebView* ScriptedGame::FindGamesList(standin::View* view) {
  if (view == nullptr || view->hidden()) return nullptr;
  if (auto* web = dynamic_cast<standin::WebView*>(view)) {
    if (web->pageURL().find("games.html") != std::string::npos && !web->isLoading() && web->frameCount() > 0)
      return web;
  }
  for (standin::View* subview : view->subviews())
    if (standin::WebView* found = FindGamesList(subview)) return found;
  return nullptr;
}

// What the panel did: closed, or its list gone for another page.
std::string ScriptedGame::PanelOpened() const {
  if (!CMoreGames::IsFullyShown()) return "the panel's way out";
  if (FindGamesList(standin::Window::keyWindow()) == nullptr) return "another page";
  return std::string();
}

// On the main menu, before Play: a notch over each of its buttons, then,
// in the more-games panel opened by a click on its grip, notches over the
// list of games; then the panel is closed by its Close button.
void ScriptedGame::StepWheelMenu(MainScreen& menu) {
  if (mouse_.Busy()) return;
  switch (wheelMenuStep_) {
    case kWheelButtons: {
      if (!Settled(20)) return;
      if (wheelWatch_) {
        const std::string opened = MenuOpened(menu);
        SayWheelResult(opened);
        if (!opened.empty()) {
          wheelMenuStep_ = kWheelMenuDone;
          Finish("wheel done");
          return;
        }
      } else if (menu.GetState() != MainScreen::kActive) {
        return;
      }
      const std::vector<PSButtonWidget*> shown = ShownButtons(menu.GetMenu()->GetButtons());
      if (wheelButton_ < shown.size()) {
        PSButtonWidget* button = shown[wheelButton_++];
        WheelOver("menu button " + std::to_string(button->GetId()), ScreenCentre(button), 1);
        return;
      }
      Say("wheel over the main menu done");
      wheelMenuStep_ = kWheelGrip;
      return;
    }
    case kWheelGrip:
      if (CMoreGames::Instance() == nullptr || !Settled(20)) return;
      Say("click the more-games grip");
      mouse_.Click(400, 305);
      wheelMenuStep_ = kWheelListShown;
      return;
    case kWheelListShown: {
      standin::WebView* list =
          CMoreGames::IsFullyShown() ? FindGamesList(standin::Window::keyWindow()) : nullptr;
      if (list == nullptr) {
        if (++wheelWaited_ < 1800) return;
        wheelMenuStep_ = kWheelMenuDone;
        Finish("no list of games");
        return;
      }
      if (++wheelWaited_ < 30) return;  // drawn a while
      wheelWaited_ = 0;
      Say("more-games list shown");
      // The first game's entry, across the page.
      const standin::Point origin = list->originInWindow();
      listAt_ = Stage::Point2f{origin.x + list->frame().width / 2.0f, origin.y + 45.0f};
      WheelOver("the list of games", listAt_, 2);
      wheelMenuStep_ = kWheelList;
      return;
    }
    case kWheelList:
      if (!Settled(30)) return;
      SayWheelResult(PanelOpened());
      WheelOver("the list of games again", listAt_, -2);
      wheelMenuStep_ = kWheelListBack;
      return;
    case kWheelListBack:
      if (!Settled(30)) return;
      SayWheelResult(PanelOpened());
      if (!CMoreGames::IsShown()) {
        wheelMenuStep_ = kWheelMenuDone;
        return;
      }
      Say("click Close");
      mouse_.Click(437, 301);
      wheelMenuStep_ = kWheelClose;
      return;
    case kWheelClose:
      if (CMoreGames::IsShown() && ++wheelWaited_ < 600) return;
      wheelWaited_ = 0;
      Say(CMoreGames::IsShown() ? "the panel stays open" : "more-games panel closed");
      wheelMenuStep_ = kWheelMenuDone;
      return;
    case kWheelMenuDone:
      return;
  }
}

// The wheel over the hall while the last line of the opening dialog
// shows, where a tap would step it on: the line stays. True once done.
bool ScriptedGame::StepWheelUnderLine(TutorialCloseDlg* question) {
  if (wheelLineStep_ >= 2) return true;
  const auto running = Location()->GetDialogManager()->GetCurrentDialog();
  if (wheelLineStep_ == 0) {
    if (question) {
      Say("no line to roll the wheel under");
      wheelLineStep_ = 2;
      return true;
    }
    // Once a tap would step it on.
    if (!running || !running->IsOnLastSegment() || running->GetSegments().empty() ||
        running->GetSegments().back()->GetState() != GameDialog::Monolog::kShowing ||
        running->GetTapGuard() > 0.0f)
      return false;
    wheelLine_ = running->GetSegments().back();
    Say("wheel over the hall under the line " +
        running->GetSegments().back()->GetSpeaker().texts.front().text);
    mouse_.Wheel(ScreenSize::width / 2, ScreenSize::height / 3, 1);
    wheelLineStep_ = 1;
    return false;
  }
  if (mouse_.Busy() || !Settled(20)) return false;
  const bool shows = running && !running->GetSegments().empty() &&
                     running->GetSegments().back() == wheelLine_ &&
                     running->GetSegments().back()->GetState() == GameDialog::Monolog::kShowing;
  Say(shows ? "the line still shows after the wheel" : "the wheel stepped the line on");
  wheelLineStep_ = 2;
  return false;
}

// What the in-game menu shows, or where it went; empty for nothing.
std::string ScriptedGame::InGameMenuOpened() const {
  Gui_Board* hud = Board()->GetHud();
  InGameMenu* menu = hud->GetMenu();
  if (!menu->IsShown()) return "the way back to the hall";
  if (menu->GetExitDialog() != nullptr && menu->GetExitDialog()->GetParent() != nullptr)
    return "the main-menu question";
  if (menu->GetOptions() != nullptr && menu->GetOptions()->IsShown()) return "the options";
  if (hud->GetGoalWindow() != nullptr && hud->GetGoalWindow()->GetParent() != nullptr)
    return "the goal window";
  if (hud->GetAchievementsWindow() != nullptr && hud->GetAchievementsWindow()->GetParent() != nullptr)
    return "the achievements";
  return std::string();
}

// In the hall: the wheel zooms in and back out, taking nothing; then a
// notch over each button of the in-game menu, which Continue closes.
void ScriptedGame::StepWheelHall() {
  if (mouse_.Busy() || !Settled(20)) return;
  Gui_Board* hud = Board()->GetHud();
  InGameMenu* menu = hud->GetMenu();
  const Stage::ViewRect view = Stage::GetViewRect();
  const Stage::Point2f centre{ScreenSize::width / 2.0f, ScreenSize::height / 2.0f};
  switch (wheelHallStep_++) {
    case 0:
      // While the feather lies about, every press is for it: it goes first.
      mouseTaps_ = true;
      TapObject("Feather");
      return;
    case 1: {
      // Over a piece that a press would lift.
      foundBefore_ = CountFound();
      viewBefore_ = view;
      Stage::Point2f glass = centre;
      if (GameObjectNormal* piece = ObjectNamed("LanternGlass")) {
        const Stage::TRect<int> b = piece->GetBounds();
        glass = Stage::GetViewMatrix().MulPoint(Stage::Point2f{b.x + b.width / 2.0f, b.y + b.height / 2.0f});
      }
      Say("wheel away on the hall over LanternGlass");
      wheelLifted_ = false;
      // The wheel's first finger comes down a twelfth of the screen's width
      // left of the pointer, halfway: on the piece.
      mouse_.Wheel(static_cast<int>(glass.x) + ScreenSize::width / 24, static_cast<int>(glass.y), 2);
      return;
    }
    case 2: {
      Say(std::string("the hall ") + (view.width < viewBefore_.width ? "zoomed in" : "did not zoom") +
          (CountFound() == foundBefore_ && !wheelLifted_ ? ", nothing taken" : ", something taken"));
      Say("wheel back on the hall");
      mouse_.Wheel(static_cast<int>(centre.x), static_cast<int>(centre.y), -6);
      return;
    }
    case 3:
      Say(std::string("the hall ") +
          (view.width >= Stage::kBoardWidth ? "shows the whole board" : "stays zoomed"));
      Say("click menu");
      mouse_.Click(static_cast<int>(ScreenCentre(hud->GetMenuButton()).x),
                   static_cast<int>(ScreenCentre(hud->GetMenuButton()).y));
      wheelButton_ = 0;
      return;
    default: {
      if (wheelWatch_) {
        const std::string opened = InGameMenuOpened();
        SayWheelResult(opened);
        if (!opened.empty()) {
          Finish("wheel done");
          return;
        }
      }
      if (!menu->IsShown()) {
        Finish("the menu did not open");
        return;
      }
      const std::vector<PSButtonWidget*> shown = ShownButtons(menu->GetButtons());
      if (wheelButton_ < shown.size()) {
        PSButtonWidget* button = shown[wheelButton_++];
        WheelOver("in-game menu button " + std::to_string(button->GetId()), ScreenCentre(button), 1);
        return;
      }
      Say("wheel over the in-game menu done");
      Say("click Continue");
      const Stage::Point2f at = ScreenCentre(menu->FindButton(kMenuIdContinue));
      mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
      Finish("wheel done");
      return;
    }
  }
}

}  // namespace playrun
