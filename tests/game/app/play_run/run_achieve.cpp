// With AL_PLAY_HALL=achieve it walks the demo as "walk" does; before the
// wall cabinet is tapped an achievement is earned and the cabinet clicked
// while its notice shows (StepJumpUnderNotice); as the closing dialog shows
// another is earned, whose notice waits for the dialog, which the in-game
// menu the window's lost focus opens holds still behind it; after the menu
// the dialog plays to its end and the notice shows (StepNoticesAgainstPlay). Once the location's completion has unlocked an
// achievement and its notice is drawn, it taps Menu (which the complete
// hall does not answer), opens the in-game menu by the window's lost focus,
// then its achievements window, reports what the window shows, closes both
// and lets the location close.
#include <iterator>
#include <string>

#include "game/app/achievement_manager.h"
#include "game/screens/achievement_window.h"
#include "game/screens/dialog_manager.h"
#include "game/screens/menus.h"
#include "tests/game/app/play_run/hall_plan.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

// Before the plan's tap on the wall cabinet, an achievement is earned and
// the cabinet clicked while its notice shows: its close-up does not open.
// The plan goes on once the notice has gone. False while under way.
bool ScriptedGame::StepJumpUnderNotice() {
  if (jumpStep_ == kJumpDone || planned_ >= std::size(kHallPlan) ||
      std::string(kHallPlan[planned_].name) != "Cabinet")
    return true;
  const AchievementManager* achievements = AchievementManager::Instance();
  ++jumpWaited_;
  switch (jumpStep_) {
    case kJumpEarn:
      if (!Settled(10)) return false;
      Say("achievement " + std::to_string(EarnAchievement()) + " earned in play");
      jumpStep_ = kJumpClick;
      jumpWaited_ = 0;
      return false;
    case kJumpClick: {
      Stage::Point2f at{0.0f, 0.0f};
      if (achievements->CurrentNotice() < 0 || !ObjectOnScreen("Cabinet", &at) || UnderNotice(at)) {
        if (jumpWaited_ < 1200) return false;
        Say("no notice to click the wall cabinet under");
        jumpStep_ = kJumpGone;
        return false;
      }
      Say("click Cabinet while notice " + std::to_string(achievements->CurrentNotice()) + " shows");
      mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
      jumpStep_ = kJumpLooked;
      jumpWaited_ = 0;
      return false;
    }
    case kJumpLooked:
      if (jumpWaited_ < 30) return false;
      Say(std::string("the wall cabinet's close-up ") + (Location()->CurrentPopup() ? "open" : "closed") +
          " after the click");
      jumpStep_ = kJumpGone;
      return false;
    case kJumpGone:
      if (achievements->IsNotifying()) return false;
      jumpStep_ = kJumpDone;
      return true;
    case kJumpDone:
      return true;
  }
  return true;
}

// An achievement earned as the closing dialog shows: its notice waits;
// the window loses the focus (the in-game menu opens and pauses the
// location) and gets it back; the dialog stands behind the open menu, the
// notice still waiting for it, and the menu is closed with a click; the
// dialog then plays to its end, and the notice shows. A notice shown over
// a dialog is reported. True once that notice has gone.
bool ScriptedGame::StepNoticesAgainstPlay() {
  const AchievementManager* achievements = AchievementManager::Instance();
  const GameDialog::DialogManager* dialogs = Location()->GetDialogManager();
  InGameMenu* menu = Board()->GetHud()->GetMenu();
  if (achievements->CurrentNotice() >= 0 && dialogs->IsBusy(false) && !noticeOverDialogSaid_) {
    noticeOverDialogSaid_ = true;
    Say("a notice shows over a dialog");
  }
  if (mouse_.Busy()) return false;
  ++noticeWaited_;
  switch (noticeStep_) {
    case kNoticeEarned: {
      if (!completeSaid_ || !dialogs->IsBusy(true)) return false;
      earnedNotice_ = EarnAchievement();
      Say("achievement " + std::to_string(earnedNotice_) + " earned as the end dialog shows");
      Say("focus lost");
      PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
      noticeStep_ = kNoticeFocusBack;
      noticeWaited_ = 0;
      return false;
    }
    case kNoticeFocusBack:
      if (noticeWaited_ < 3) return false;
      PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
      Say(std::string("menu ") + (menu->IsShown() ? "open" : "closed") +
          (achievements->CurrentNotice() < 0 ? ", the notice waits" : ", a notice shows"));
      noticeStep_ = kNoticeBehindMenu;
      noticeWaited_ = 0;
      return false;
    case kNoticeBehindMenu: {
      if (!menu->IsShown()) {
        if (noticeWaited_ < 1200) return false;
        Say("the menu did not open");
        noticeStep_ = kNoticeMenuClosed;
        return false;
      }
      const Stage::Point2f at = ScreenCentre(menu->FindButton(kMenuIdContinue));
      if (UnderNotice(at)) return false;
      Say(std::string("the end dialog ") + (dialogs->IsBusy(true) ? "shows" : "gone") + " behind the open menu" +
          (achievements->CurrentNotice() < 0 ? ", the notice waits" : ", a notice shows"));
      Say("click Continue");
      mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
      noticeStep_ = kNoticeMenuClosed;
      noticeWaited_ = 0;
      return false;
    }
    case kNoticeMenuClosed:
      if (!dialogGoneSaid_ && !dialogs->IsBusy(false)) {
        dialogGoneSaid_ = true;
        Say(std::string("the end dialog gone with the menu ") + (menu->IsShown() ? "open" : "shut"));
      }
      if (achievements->CurrentNotice() >= 0) {
        Say("notice " + std::to_string(achievements->CurrentNotice()) + " shows with the menu " +
            (menu->IsShown() ? "open" : "shut"));
      } else if (noticeWaited_ < 1800) {
        return false;
      } else {
        Say(dialogs->IsBusy(false) ? "the end dialog still shows" : "no notice after the menu");
      }
      noticeStep_ = kNoticeDone;
      noticeWaited_ = 0;
      return false;
    case kNoticeDone:
      // The completion's own notices follow the one earned here.
      return achievements->CurrentNotice() != earnedNotice_ || noticeWaited_ > 600;
  }
  return true;
}

// The completed location's notice, once drawn: its achievement and the
// list of unlocked ones, then the in-game menu is opened.
void ScriptedGame::StepAchieveNotice() {
  const AchievementManager* achievements = AchievementManager::Instance();
  if (!achievements || achievements->CurrentNotice() < 0 || achievements->Banner().width <= 0) return;
  achieveDone_ = true;
  Say("notice " + std::to_string(achievements->CurrentNotice()) + " shown");
  Say("unlocked" + UnlockedList());
  stage_ = kAchieveMenuTap;
}

// The notice takes the touches that land on it (they publish its story):
// the menu button is pressed once the flying notice has left it.
void ScriptedGame::TapMenuBesideNotice() {
  const Stage::Point2f at = ScreenCentre(Board()->GetHud()->GetMenuButton());
  const AchievementManager* achievements = AchievementManager::Instance();
  if (achievements->CurrentNotice() >= 0 &&
      achievements->Banner().Contains(static_cast<int>(at.x), static_cast<int>(at.y)))
    return;
  Say("tap menu");
  TapAt(static_cast<int>(at.x), static_cast<int>(at.y));
  stage_ = kAchieveMenu;
}

std::string ScriptedGame::UnlockedList() {
  std::string list;
  for (int index = 0; index < kAchievementCount; ++index) {
    const Achievements::CAchievement* achievement = AchievementManager::Instance()->Get(index);
    if (achievement->unlocked) list += " " + std::to_string(index);
  }
  return list;
}

void ScriptedGame::StepAchieveWindow() {
  Gui_Board* hud = Board()->GetHud();
  auto* window = static_cast<Achievements::AchievementWnd*>(hud->GetAchievementsWindow());
  switch (stage_) {
    case kAchieveMenu:
      // The complete hall's Menu takes no tap: the window's lost focus opens
      // the menu (and the focus comes back).
      if (!hud->GetMenu()->IsShown()) {
        if (achieveFocusLost_ || !Settled(20)) return;
        achieveFocusLost_ = true;
        Say("the menu stays shut over the complete hall");
        Say("focus lost");
        PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
        return;
      }
      if (achieveFocusLost_) {
        achieveFocusLost_ = false;
        Say("menu open");
        PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
      }
      // The notice, over the menu's buttons, would take their taps.
      if (AchievementManager::Instance()->IsNotifying() || !Settled(20)) return;
      Tap(hud->GetMenu()->FindButton(kMenuIdAchievements));
      Say("tap Achievements");
      stage_ = kAchieveWindow;
      return;
    case kAchieveWindow: {
      if (!window->GetParent() || !Settled(10)) return;
      // What the grid draws opaque: the unlocked achievements with a picture.
      std::string shown;
      for (int index = 0; index < kAchievementCount; ++index) {
        const Achievements::CAchievement* achievement = AchievementManager::Instance()->Get(index);
        if (achievement->unlocked && achievement->image) shown += " " + std::to_string(index);
      }
      Say("achievements window lists" + shown);
      Say("tap OK");
      Tap(window->GetCloseButton());
      stage_ = kAchieveClose;
      return;
    }
    case kAchieveClose:
      if (window->GetParent() || !hud->GetMenu()->IsShown() || !Settled(10)) return;
      Say("menu back");
      Say("tap Continue");
      Tap(hud->GetMenu()->FindButton(kMenuIdContinue));
      stage_ = kAchieveContinue;
      return;
    case kAchieveContinue:
      if (hud->GetMenu()->IsShown()) return;
      stage_ = kHallClosed;
      return;
    default:
      return;
  }
}

}  // namespace playrun
