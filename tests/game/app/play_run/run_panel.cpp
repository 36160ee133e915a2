// With AL_PLAY_PANEL=<rows> the main menu's more-games panel is opened by a
// click on its grip and closed, a row at a time, in one of the ways it
// closes: the footer page's Close ("close"), its pages cut past the bytes an
// opening may bring ("bytes": the list of games goes on to the server's
// gallery, AL_PLAY_PANEL_SERVER), past the time it may spend loading
// ("time": a page the server sends a byte at a time) or as their web process
// ends ("killed"). As it slides away the desktop's mouse (SDL's own events)
// presses in one of the ways a hand does:
//   press   a click on the first game of its list;
//   release a press on its grip, let go on the grip at rest once the panel
//           has gone;
//   drag    a press where its Close was, dragged onto the menu's Credits
//           and let go there once the panel has gone;
//   repeat  a click where its Close was, the double click's second there
//           once the panel has gone (on the grip at rest).
// The way "rest" leaves the panel closed: "rest/drag" presses its grip at
// rest, drags onto Credits and lets go there.
// Rows are "way/phase" separated by commas. After each it reports what the
// press did: "did nothing", or the panel opened again, a button pressed or
// lit (one the press lit: a light there before it is not the press's), a
// window or an address opened. A row whose press came only once the panel
// had gone is made again, told with what that press did.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/more_games.h"
#include "framework/widget_manager.h"
#include "game/screens/main_screen.h"
#include "game/screens/menus.h"
#include "standin/views.h"
#include "standin/web_view.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"
#include "tests/support/web_processes.h"

namespace playrun {

namespace {

// Where the footer page's Close is on the open panel; on the closed one, the grip.
constexpr int kCloseX = 437, kCloseY = 301;
// The grip's middle at rest (352..457, 285..320 on the phone's screen) and
// its height above the screen's bottom edge.
constexpr int kGripX = 400, kGripY = 302;
constexpr int kPhoneHeight = 320;
// The longest a row waits for the panel to show or to go (frames).
constexpr int kPanelPatience = 6000;
// How often a row is made again when the panel had gone before its press:
// with the machine's other cores busy, the frame that ends the web process
// can take most of the slide, and one row (killed/release) missed four
// times in a row.
constexpr int kPanelRowTries = 8;

std::vector<std::string> Rows() {
  std::vector<std::string> rows;
  std::istringstream list(std::getenv("AL_PLAY_PANEL") ? std::getenv("AL_PLAY_PANEL") : "");
  for (std::string row; std::getline(list, row, ',');)
    if (!row.empty()) rows.push_back(row);
  return rows;
}

// The panel's footer page (its Close) loaded and drawn: a click on the
// Close before then finds no page to take it.
bool FooterReady(standin::View* view) {
  if (view == nullptr || view->hidden()) return false;
  if (auto* web = dynamic_cast<standin::WebView*>(view))
    if (web->pageURL().find("footer.html") != std::string::npos && !web->isLoading() && web->frameCount() > 0)
      return true;
  for (standin::View* subview : view->subviews())
    if (FooterReady(subview)) return true;
  return false;
}

// The menu's buttons the pointer is over (lit), by id.
std::vector<int> LitButtons(const MainScreen& menu) {
  std::vector<int> lit;
  for (const PSButtonWidget* button : menu.GetMenu()->GetButtons())
    if (button->IsPointerOver()) lit.push_back(button->GetId());
  return lit;
}

}  // namespace

// The row's panel: opened, shown, made to close its way; the press as it
// closes; the rest once it has gone; what it did.
bool ScriptedGame::StepPanelPresses(MainScreen* menu) {
  static const std::vector<std::string> rows = Rows();
  if (menu == nullptr || menu->GetState() != MainScreen::kActive || mouse_.Busy()) return false;
  if (panelRow_ >= rows.size()) return true;
  const std::string& row = rows[panelRow_];
  const std::string way = row.substr(0, row.find('/'));
  const std::string phase = row.substr(row.find('/') + 1);
  const auto giveUp = [&](const std::string& why) {
    Say("panel row " + row + ": " + why);
    panelStep_ = kPanelNextRow;
  };
  // What the menu shows before the row's press, to tell what the press did.
  const auto watchPress = [&] {
    openingsBefore_ = PanelOpenings();
    openedBefore_ = OpenedAddresses();
    pressesBefore_ = GetWidgetManager()->GetPressCount();
    litBefore_ = LitButtons(*menu);
    panelPressWatched_ = true;
    panelPressTaken_ = false;
    panelPressWhileClosing_ = false;
  };
  const auto credits = [&] {
    const Stage::Point2f at = ScreenCentre(menu->GetMenu()->FindButton(kMenuIdCredits));
    return std::pair<int, int>{static_cast<int>(at.x), static_cast<int>(at.y)};
  };
  // A press at (x, y) moved three frames toward Credits.
  const auto pressTowardCredits = [&](int x, int y) {
    mouse_.Press(x, y);
    const auto [toX, toY] = credits();
    for (int i = 1; i <= 3; ++i) mouse_.Move(x + (toX - x) * i / 4, y + (toY - y) * i / 4);
  };
  const auto letGoOnCredits = [&] {
    const auto [x, y] = credits();
    mouse_.Move(x, y);
    mouse_.Release(x, y);
  };
  switch (panelStep_) {
    case kPanelOpen:
      if (CMoreGames::Instance() == nullptr || !PanelGone() || !Settled(20)) return false;
      if (way == "rest") {
        watchPress();
        Say("panel row " + row + ": " + phase + " on the grip at rest");
        pressTowardCredits(kGripX, kGripY);
        letGoOnCredits();
        panelStep_ = kPanelSettle;
        return false;
      }
      Say("panel row " + row + ": click the grip");
      mouse_.Click(kGripX, kGripY);
      panelWaited_ = 0;
      panelStep_ = kPanelShown;
      return false;
    case kPanelShown: {
      standin::WebView* list =
          CMoreGames::IsFullyShown() ? FindGamesList(standin::Window::keyWindow()) : nullptr;
      if (list == nullptr || !FooterReady(standin::Window::keyWindow()) || ++panelWaited_ < 30) {
        if (panelWaited_ > kPanelPatience) giveUp("the panel did not show");
        return false;
      }
      panelWaited_ = 0;
      Say("panel row " + row + ": the panel shows, closing it by " + way);
      const std::string server =
          std::getenv("AL_PLAY_PANEL_SERVER") ? std::getenv("AL_PLAY_PANEL_SERVER") : "";
      if (way == "close") {
        mouse_.Click(kCloseX, kCloseY);
      } else if (way == "bytes") {
        list->evaluateScript("location.href = '" + server + "/gallery.html';");
      } else if (way == "time") {
        list->evaluateScript("location.href = '" + server + "/slow.html';");
      } else if (way == "killed") {
        for (const test::WebProcess& process : test::webProcesses())
          if (process.name == "WPEWebProcess") kill(process.pid, SIGKILL);
      }
      panelStep_ = kPanelClosing;
      return false;
    }
    case kPanelClosing: {
      if (!CMoreGames::IsClosing()) {
        if (++panelWaited_ > kPanelPatience) giveUp("the panel did not close");
        return false;
      }
      const int progress = CMoreGames::Instance()->GetShowProgress();
      // The grip is pressed where it will be a frame on: where a frame took
      // it from where it was.
      if (phase == "release" && (panelProgress_ < 0 || panelProgress_ == progress)) {
        panelProgress_ = progress;
        return false;
      }
      const int next = std::max(progress - (panelProgress_ - progress), 0);
      panelProgress_ = -1;
      panelWaited_ = 0;
      watchPress();
      Say("panel row " + row + ": " + phase + " as the panel closes");
      if (phase == "press") {
        // The list slides down with the panel: its first game's entry, now.
        standin::WebView* list = FindGamesList(standin::Window::keyWindow());
        const standin::Point origin = list ? list->originInWindow() : standin::Point{0, 0};
        mouse_.Click(static_cast<int>(origin.x + (list ? list->frame().width / 2 : 0)),
                     static_cast<int>(origin.y) + 45);
      } else if (phase == "release") {
        // The grip rides the panel's top edge as it goes.
        mouse_.Press(kGripX, kGripY - kPhoneHeight * next / 100);
      } else if (phase == "drag") {
        pressTowardCredits(kCloseX, kCloseY);
      } else {
        mouse_.Click(kCloseX, kCloseY);
      }
      panelStep_ = kPanelGone;
      return false;
    }
    case kPanelGone:
      if (!PanelGone()) {
        if (++panelWaited_ > kPanelPatience) giveUp("the panel did not go");
        return false;
      }
      panelWaited_ = 0;
      if (phase == "release") {
        mouse_.Release(kGripX, kGripY);
      } else if (phase == "drag") {
        letGoOnCredits();
      } else if (phase == "repeat") {
        mouse_.SecondClick(kCloseX, kCloseY);
      }
      Say("panel row " + row + ": the panel has gone");
      panelStep_ = kPanelSettle;
      return false;
    case kPanelSettle: {
      if (!Settled(90)) return false;
      std::string did;
      const auto add = [&did](const std::string& what) { did += (did.empty() ? "" : ", ") + what; };
      if (PanelOpenings() != openingsBefore_) add("opened the panel again");
      if (OpenedAddresses() != openedBefore_) add("opened an address");
      if (GetWidgetManager()->GetPressCount() != pressesBefore_) add("pressed the menu");
      for (const int id : LitButtons(*menu))
        if (std::find(litBefore_.begin(), litBefore_.end(), id) == litBefore_.end())
          add("lit button " + std::to_string(id));
      const std::string opened = MenuOpened(*menu);
      if (!opened.empty()) add("opened " + opened);
      const std::string verdict = "the press " + (did.empty() ? std::string("did nothing") : did);
      if (!panelPressTaken_) {
        // The row's verdict rests on the frame the program took the press in.
        giveUp("the press was not taken in the frame after it was pushed; " + verdict);
        return false;
      }
      // The panel slides by the clock: on a busy machine one slow frame can
      // take it out of view before the program takes the press, which then
      // is the menu's, rightly. That row tried nothing of the closing: it is
      // made again.
      if (way != "rest" && !panelPressWhileClosing_ && panelRowAgain_ < kPanelRowTries) {
        ++panelRowAgain_;
        panelRowRedo_ = true;
        Say("panel row " + row + ": the panel had gone before the press came (" + verdict +
            "); the row again");
        panelStep_ = PanelOpenings() != openingsBefore_ ? kPanelCloseAgain : kPanelNextRow;
        return false;
      }
      Say("panel row " + row + ": " + verdict);
      panelStep_ = PanelOpenings() != openingsBefore_ ? kPanelCloseAgain : kPanelNextRow;
      return false;
    }
    case kPanelCloseAgain:
      // A panel the press opened again is closed by its Close for the next row.
      if (CMoreGames::IsFullyShown() && FindGamesList(standin::Window::keyWindow()) != nullptr &&
          FooterReady(standin::Window::keyWindow())) {
        mouse_.Click(kCloseX, kCloseY);
        panelStep_ = kPanelNextRow;
      } else if (++panelWaited_ > kPanelPatience) {
        giveUp("the panel opened again did not show");
      }
      return false;
    case kPanelNextRow:
      if (!PanelGone()) return false;
      panelWaited_ = 0;
      panelStep_ = kPanelOpen;
      if (!panelRowRedo_) {
        ++panelRow_;
        panelRowAgain_ = 0;
      }
      panelRowRedo_ = false;
      return false;
  }
  return false;
}

}  // namespace playrun
