// The steps of each pause of the pause run (run_pause.cpp): how the row
// is set up, the pause opened and closed as a player does, what stands
// under it, and what comes after it.
#include <string>
#include <vector>

#include "game/app/achievement_manager.h"
#include "game/app/belt_pack_items.h"
#include "game/app/profile_access.h"
#include "game/app/screen_size.h"
#include "game/play/board_puzzle_fx.h"
#include "game/play/counted_flights.h"
#include "game/play/hint_track.h"
#include "game/screens/achievement_window.h"
#include "game/screens/confirm_dialog.h"
#include "game/screens/dialog_manager.h"
#include "game/screens/filling_button.h"
#include "game/screens/goal_window.h"
#include "game/screens/menus.h"
#include "tests/game/app/play_run/pause_rows.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

// Starts the hall's line of two speakers once no line shows; true once its
// first speaker shows in full.
bool ScriptedGame::StartTwoSpeakers() {
  if (pauseSub_ == 0) {
    if (SkippedLineInTheWay() || mouse_.Busy()) return false;
    Location()->StartDialog(Location()->GetLocationDirectory() + pauses::kTwoSpeakers, false);
    pauseSub_ = 1;
    return false;
  }
  return LineShows(pauses::kTwoSpeakers);
}

bool ScriptedGame::PauseReady(int pause) {
  LocationBoard* location = Location();
  switch (pause) {
    case pauses::kPauseOpening:
      // The keeper's words show in full.
      return LineShows(pauses::kHallOpening);
    case pauses::kPauseQuestion: {
      const TutorialCloseDlg* question = location->GetTutorialCloseDialog();
      return question != nullptr && question->GetParent() != nullptr &&
             question->GetFade() >= FadingConfirmDialog::kFadeMax;
    }
    case pauses::kPauseHallThings:
      return HallThingsReady();
    case pauses::kPauseOptions:
      return !mouse_.Busy() && LineShows(pauses::kCandleLine);
    case pauses::kPauseMenuLine:
    case pauses::kPauseAchievements:
    case pauses::kPauseMainMenu:
      return StartTwoSpeakers();
    case pauses::kPauseCabinetStart:
      return CabinetStartReady();
    case pauses::kPauseHintLine:
      return HintLineReady();
    case pauses::kPauseSkipQuestion:
      return SkipQuestionReady();
    case pauses::kPauseWinDelay:
      return WinDelayReady();
    case pauses::kPauseClosingWords:
      return LineShows(pauses::kBoxClosing);
    case pauses::kPauseOilFlight:
      return OilFlightReady();
    case pauses::kPauseCoinFlight:
      return CoinFlies();
    case pauses::kPauseHintFlight:
      return HintFlightReady();
    case pauses::kPauseLevelSwitch:
      return LevelSwitchReady();
    default:
      return true;
  }
}

// A click with the desktop's mouse on the object where it shows; false
// while it does not show.
bool ScriptedGame::ClickObject(const std::string& name) {
  Stage::Point2f at{0.0f, 0.0f};
  if (!ObjectOnScreen(name.c_str(), &at)) return false;
  Say("click " + name);
  mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
  return true;
}

// Skips the location's line in the way of the next click; true when one
// was there.
bool ScriptedGame::SkippedLineInTheWay() {
  GameDialog::DialogManager* dialogs = Location()->GetDialogManager();
  if (!dialogs->IsBusy(false)) return false;
  dialogs->Skip(true);
  return true;
}

// The feather found, the tutorials made due (their first line a second
// away) and a click where nothing is, which leaves a mark: the focus goes as
// soon as its release has been given.
bool ScriptedGame::HallThingsReady() {
  if (mouse_.Busy()) return false;
  switch (pauseSub_) {
    case 0: {
      if (!Settled(10) || Location()->GetDialogManager()->IsBusy(false) ||
          AchievementManager::Instance()->IsNotifying())
        return false;
      if (!ClickObject("Feather")) return false;
      pauseSub_ = 1;
      return false;
    }
    case 1: {
      GameObjectNormal* feather = ObjectNamed("Feather");
      if (feather == nullptr || feather->GetState() != GameObjectNormal::kFound) return false;
      EditCurrentProfile().progress.tutorialAnswer = 0;
      Location()->CurrentLevel()->ResetTutorials();
      Say("the tutorials due; click where nothing is");
      const Stage::Point2f at = Stage::GetViewMatrix().MulPoint(Stage::Point2f{pauses::kNothingX, pauses::kNothingY});
      mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
      pauseSub_ = 2;
      return false;
    }
    default:
      return true;
  }
}

// A click on the wall cabinet, and on Menu as it opens.
bool ScriptedGame::CabinetStartReady() {
  if (mouse_.Busy()) return pauseSub_ == 1;
  if (pauseSub_ == 1) return true;
  if (!Settled(10) || Location()->GetDialogManager()->IsBusy(false) || Location()->CurrentPopup() != nullptr)
    return false;
  Stage::Point2f at{0.0f, 0.0f};
  if (!ObjectOnScreen("Cabinet", &at)) return false;
  Say("click Cabinet, then Menu");
  mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
  ClickOn(Board()->GetHud()->GetMenuButton());
  pauseSub_ = 1;
  return false;
}

// The close-up's opening words gone, a click on Hint brings them back.
bool ScriptedGame::HintLineReady() {
  if (mouse_.Busy()) return false;
  if (pauseSub_ == 1) return LineShows(pauses::kCabinetOpening);
  const auto* hint = Board()->GetHud()->GetHintButton();
  if (Location()->GetDialogManager()->IsBusy(false) || !CloseUpHandedOver() || !hint->AcceptsTap()) return false;
  Say("click Hint in the wall cabinet");
  ClickOn(hint);
  pauseSub_ = 1;
  return false;
}

// The box opened by a click; its goal line shows, and its skip button,
// full, is clicked.
bool ScriptedGame::SkipQuestionReady() {
  if (mouse_.Busy()) return false;
  switch (pauseSub_) {
    case 0: {
      if (!Settled(10) || Location()->GetDialogManager()->IsBusy(false) || Location()->CurrentPopup() != nullptr)
        return false;
      if (!ClickObject("Box")) return false;
      pauseSub_ = 1;
      return false;
    }
    case 1:
      if (!LineShows(pauses::kGoalLine) || !SkipButtonFull() || !HudButton("Skip")->IsActive()) return false;
      Say("click Skip under the box's goal line");
      ClickOn(HudButton("Skip"));
      pauseSub_ = 2;
      return false;
    default: {
      const ConfirmSkipPuzzleDlg* question = Location()->GetSkipPuzzleDialog();
      return question != nullptr && question->GetParent() != nullptr &&
             question->GetFade() >= FadingConfirmDialog::kFadeMax;
    }
  }
}

// Skip clicked again, and Yes: the box is complete, its win delay running.
bool ScriptedGame::WinDelayReady() {
  if (mouse_.Busy()) return false;
  LocationBoard* location = Location();
  const ConfirmSkipPuzzleDlg* question = location->GetSkipPuzzleDialog();
  switch (pauseSub_) {
    case 0:
      if (location->GetDialogManager()->IsBusy(false) || !SkipButtonFull() || !HudButton("Skip")->IsActive())
        return false;
      Say("click Skip");
      ClickOn(HudButton("Skip"));
      pauseSub_ = 1;
      return false;
    case 1:
      if (question == nullptr || question->GetParent() == nullptr ||
          question->GetFade() < FadingConfirmDialog::kFadeMax)
        return false;
      Say("click Yes to skip the box");
      ClickOn(question->GetFirstButton());
      pauseSub_ = 2;
      return false;
    default: {
      Level_Board* popup = location->CurrentPopup();
      const auto* mode = popup != nullptr ? dynamic_cast<const BoardPuzzleFX*>(popup->GetEffects().get()) : nullptr;
      return mode != nullptr && popup->IsBoardComplete() && !location->IsPaused() && mode->winElapsed > 0.0f;
    }
  }
}

// As the oil given comes into the belt pack, Menu.
bool ScriptedGame::OilFlightReady() {
  if (pauseSub_ == 1) return true;
  const int32_t oil = FindBeltPackItem("OBJ_oil");
  const Orix::ItemSlot* slot = Board()->GetBeltPack()->Slots().FindItem(oil);
  if (slot == nullptr || slot->RunningAnimas() == 0 || mouse_.Busy()) return false;
  Say("click Menu as the oil comes");
  ClickOn(Board()->GetHud()->GetMenuButton());
  pauseSub_ = 1;
  return true;
}

// Hint clicked, the hall's free objects all found: it flies from the oil in
// the belt pack to the dry lantern.
bool ScriptedGame::HintFlightReady() {
  if (mouse_.Busy()) return false;
  const PSCTrack& track = Location()->CurrentLevel()->GetEffects()->track;
  if (pauseSub_ == 1) return track.hintState == PSCTrack::kFlying && !track.arrived;
  if (SkippedLineInTheWay()) return false;
  const auto* hint = Board()->GetHud()->GetHintButton();
  if (!hint->AcceptsTap()) return false;
  Say("click Hint");
  ClickOn(hint);
  pauseSub_ = 1;
  return false;
}

// A click on the way down to the cellar: the hall fades out over it.
bool ScriptedGame::LevelSwitchReady() {
  if (mouse_.Busy()) return false;
  if (pauseSub_ == 1) return Location()->fade.active && Level() == "Cellar";
  if (SkippedLineInTheWay() || !BackToTheWholeBoard()) return false;
  if (!ClickObject(pauses::kTrapdoor)) return false;
  pauseSub_ = 1;
  return false;
}

// The hall's free objects found by clicks, the drawer opened and the coin
// in it last; true once the coin flies to its counter.
bool ScriptedGame::CoinFlies() {
  if (mouse_.Busy()) return false;
  const Level_Board* hall = Location()->CurrentLevel();
  const auto& flights = hall->GetCountedFlights().Flights();
  if (!flights.empty() && flights.front().state == CountedFlights::kFlying) return true;
  if (SkippedLineInTheWay()) return false;
  const GameObjectNormal* coin = ObjectNamed("Coin");
  // Taken, the coin flies once it has faded out.
  if (coin != nullptr && coin->GetState() >= GameObjectNormal::kFound) return false;
  for (const char* name : pauses::kFoundBeforeCoin) {
    GameObjectNormal* object = ObjectNamed(name);
    if (object == nullptr) continue;
    const bool done =
        std::string(name) == "Drawer" ? object->open : object->GetState() >= GameObjectNormal::kFound;
    if (done) continue;
    // A click a thing; each one done gives the setting up its time again.
    if (clickedBeforeCoin_ == name) return false;
    if (!Settled(10)) return false;
    if (!ClickObject(name)) return false;
    clickedBeforeCoin_ = name;
    pauseUntil_ = seconds_ + pauses::kSetUpWithin;
    return false;
  }
  return false;
}

// Opens the pause as a player does (a step a frame); true once done.
bool ScriptedGame::OpenPause(int pause) {
  switch (pause) {
    case pauses::kPauseOpening:
    case pauses::kPauseHallThings:
    case pauses::kPauseFocusOverQuestion:
    case pauses::kPauseFocusOverSkip:
    case pauses::kPauseWinDelay:
    case pauses::kPauseClosingWords:
    case pauses::kPauseCoinFlight:
    case pauses::kPauseHintFlight:
    case pauses::kPauseLevelSwitch:
      if (pauseSub_ == 0) {
        Say("focus lost");
        PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
        pauseSub_ = 1;
      }
      return true;
    case pauses::kPauseQuestion:
      // The question holds the location; an achievement earned now flies in
      // under it.
      if (pauseSub_ == 0) EarnAchievement();
      pauseSub_ = 1;
      return true;
    case pauses::kPauseOptions:
      return ClickMenuThen(kMenuIdOptions);
    case pauses::kPauseAchievements:
      return ClickMenuThen(kMenuIdAchievements);
    case pauses::kPauseMainMenu:
      return ClickMenuThen(kMenuIdMainMenu);
    case pauses::kPauseMenuLine:
      if (mouse_.Busy()) return false;
      if (pauseSub_ == 0) ClickOn(Board()->GetHud()->GetMenuButton());
      pauseSub_ = 1;
      return true;
    case pauses::kPauseHintLine:
      return ClickMenuThen(kMenuIdGoal);
    default:
      // Opened by the row's setting up (the skip question, Menu).
      return true;
  }
}

// The pause stands as the player opened it.
bool ScriptedGame::PauseHolds(int pause) const {
  LocationBoard* location = Location();
  Gui_Board* hud = Board()->GetHud();
  const bool menu = hud->GetMenu()->IsShown();
  if (!location->IsPaused()) return false;
  switch (pause) {
    case pauses::kPauseOpening:
    case pauses::kPauseHallThings:
    case pauses::kPauseWinDelay:
    case pauses::kPauseClosingWords:
    case pauses::kPauseCoinFlight:
    case pauses::kPauseHintFlight:
    case pauses::kPauseLevelSwitch:
      return focusAway_ && menu;
    case pauses::kPauseFocusOverQuestion:
    case pauses::kPauseFocusOverSkip:
      return focusAway_ && !menu;
    case pauses::kPauseOptions:
      return hud->GetMenu()->GetOptions()->IsShown();
    case pauses::kPauseHintLine:
      return Board()->GetGoalWindow() != nullptr && Board()->GetGoalWindow()->GetParent() != nullptr;
    case pauses::kPauseAchievements:
      return hud->GetAchievementsWindow() != nullptr && hud->GetAchievementsWindow()->GetParent() != nullptr;
    case pauses::kPauseMainMenu:
      return hud->GetMenu()->GetExitDialog() != nullptr &&
             hud->GetMenu()->GetExitDialog()->GetParent() != nullptr;
    case pauses::kPauseCabinetStart:
      return menu && location->CurrentPopup() != nullptr;
    case pauses::kPauseMenuLine:
    case pauses::kPauseOilFlight:
      return menu;
    default:
      return true;
  }
}

// What is watched under the pause, in the order the lines tell it.
std::vector<Watched> ScriptedGame::PauseThings(int pause) {
  switch (pause) {
    case pauses::kPauseOpening:
      return {WatchLine("the hall's opening", pauses::kHallOpening),
              WatchDim(),
              WatchSeconds(),
              WatchFish(),
              WatchMoonRise(),
              WatchMoonGlow(),
              WatchGameSound()};
    case pauses::kPauseQuestion:
      return {WatchSeconds(), WatchNotice(), WatchAmbientHeard(), WatchMusicHeard()};
    case pauses::kPauseFocusOverQuestion:
      return {WatchSeconds(), WatchGameSound()};
    case pauses::kPauseHallThings:
      return {WatchTutorialTimer(), WatchMark(), WatchFade("Feather"), WatchSeconds()};
    case pauses::kPauseOptions:
      return {WatchLine("the candle's tutorial", pauses::kCandleLine), WatchSeconds()};
    case pauses::kPauseMenuLine:
      return {WatchLine("a line of two speakers", pauses::kTwoSpeakers), WatchSeconds(), WatchAmbientHeard(),
              WatchMusicHeard()};
    case pauses::kPauseAchievements:
    case pauses::kPauseMainMenu:
      return {WatchLine("a line of two speakers", pauses::kTwoSpeakers), WatchSeconds()};
    case pauses::kPauseCabinetStart:
      return {WatchCloseUpStart(), WatchHallFade(), WatchSeconds()};
    case pauses::kPauseHintLine:
      return {WatchLine("a hint line", pauses::kCabinetOpening), WatchRefill(), WatchSeconds()};
    case pauses::kPauseSkipQuestion:
    case pauses::kPauseFocusOverSkip:
      return {WatchLine("the box's goal line", pauses::kGoalLine), WatchSeconds()};
    case pauses::kPauseWinDelay:
      return {WatchWinDelay(), WatchSeconds()};
    case pauses::kPauseClosingWords:
      return {WatchLine("the box's closing words", pauses::kBoxClosing), WatchCloseUpOpen(), WatchSeconds()};
    case pauses::kPauseOilFlight:
      return {WatchSeconds(), WatchOilFlight()};
    case pauses::kPauseCoinFlight:
      return {WatchCoinFlight(), WatchSeconds()};
    case pauses::kPauseHintFlight:
      return {WatchHintFlight(), WatchHintGesture(), WatchSeconds()};
    case pauses::kPauseLevelSwitch:
      return {WatchLevelFade(), WatchSeconds()};
    default:
      return {};
  }
}

// Closes the pause as a player does, a step a frame; true once it has gone
// (a pause within a pause: once it has, the outer one standing still).
bool ScriptedGame::ClosePause(int pause) {
  if (mouse_.Busy()) return false;
  LocationBoard* location = Location();
  Gui_Board* hud = Board()->GetHud();
  InGameMenu* menu = hud->GetMenu();
  switch (pause) {
    case pauses::kPauseFocusOverQuestion:
    case pauses::kPauseFocusOverSkip:
      if (pauseSub_ < 2) PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
      pauseSub_ = 2;
      return !focusAway_;
    case pauses::kPauseQuestion: {
      TutorialCloseDlg* question = location->GetTutorialCloseDialog();
      if (pauseSub_ == 0 && question != nullptr) {
        Say("click No to tutorials");
        ClickOn(question->GetSecondButton());
        tutorialTapped_ = true;
        pauseSub_ = 1;
      }
      return question == nullptr || question->GetParent() == nullptr;
    }
    case pauses::kPauseSkipQuestion: {
      ConfirmSkipPuzzleDlg* question = location->GetSkipPuzzleDialog();
      if (pauseSub_ == 0 && question != nullptr) {
        Say("click No to skipping");
        ClickOn(question->GetSecondButton());
        pauseSub_ = 1;
      }
      return question == nullptr || question->GetParent() == nullptr;
    }
    case pauses::kPauseOptions:
      if (menu->GetOptions()->IsShown()) {
        if (pauseSub_ == 0) ClickOn(menu->GetOptions()->FindButton(kMenuIdBack));
        pauseSub_ = 1;
        return false;
      }
      return BackToPlay();
    case pauses::kPauseHintLine:
      if (Board()->GetGoalWindow() != nullptr && Board()->GetGoalWindow()->GetParent() != nullptr) {
        if (pauseSub_ == 0) ClickOn(Board()->GetGoalWindow()->GetCloseButton());
        pauseSub_ = 1;
        return false;
      }
      return BackToPlay();
    case pauses::kPauseAchievements: {
      const auto* window = dynamic_cast<const Achievements::AchievementWnd*>(hud->GetAchievementsWindow());
      if (window != nullptr && window->GetParent() != nullptr) {
        if (pauseSub_ == 0) ClickOn(window->GetCloseButton());
        pauseSub_ = 1;
        return false;
      }
      return BackToPlay();
    }
    case pauses::kPauseMainMenu: {
      const auto* question = dynamic_cast<const ConfirmDialogBase*>(menu->GetExitDialog());
      if (question != nullptr && question->GetParent() != nullptr) {
        if (pauseSub_ == 0) ClickOn(question->GetSecondButton());
        pauseSub_ = 1;
        return false;
      }
      return BackToPlay();
    }
    default:
      return BackToPlay();
  }
}

// What comes after the pause, told and waited for; true once the next row
// may begin.
bool ScriptedGame::AfterPause(int pause) {
  LocationBoard* location = Location();
  GameDialog::DialogManager* dialogs = location->GetDialogManager();
  switch (pause) {
    case pauses::kPauseOpening: {
      // The traveller's reply, and only then the question, once their
      // words have left the screen.
      const auto opening = DialogNamed(pauses::kHallOpening);
      if (opening) {
        for (const auto& segment : opening->GetSegments())
          if (segment->GetSpeaker().id == "traveller" && segment->GetState() == GameDialog::Monolog::kShowing)
            travellerSeen_ = true;
      }
      const TutorialCloseDlg* question = location->GetTutorialCloseDialog();
      if (question == nullptr || question->GetParent() == nullptr) return false;
      Say(std::string("after the pause: ") +
          (!travellerSeen_          ? "the tutorials' question without the traveller's reply"
           : dialogs->IsBusy(false) ? "the traveller's reply, then the tutorials' question over its words"
                                    : "the traveller's reply, then the tutorials' question"));
      return true;
    }
    case pauses::kPauseHallThings:
      if (!LineShows(pauses::kCandleLine)) return false;
      Say("after the pause: the candle's tutorial came");
      return true;
    case pauses::kPauseCabinetStart:
      if (!LineShows(pauses::kCabinetOpening)) return false;
      Say("after the pause: the wall cabinet's opening words came");
      return true;
    case pauses::kPauseHintLine:
      // Out of the close-up, its words gone, by a click on the hall beside it.
      if (mouse_.Busy() || SkippedLineInTheWay()) return false;
      if (location->popupOpen) {
        if (Settled(10)) mouse_.Click(8, ScreenSize::height / 2);
        return false;
      }
      return Settled(10);
    case pauses::kPauseWinDelay:
      if (!LineShows(pauses::kBoxClosing)) return false;
      Say("after the pause: the box's closing words came");
      return true;
    case pauses::kPauseClosingWords: {
      const int32_t oil = FindBeltPackItem("OBJ_oil");
      if (location->popupOpen || Board()->GetBeltPack()->Slots().FindItem(oil) == nullptr) return false;
      Say("after the pause: the box closed by itself, its oil given");
      return true;
    }
    case pauses::kPauseQuestion:
    case pauses::kPauseSkipQuestion:
    case pauses::kPauseOilFlight:
      return true;
    default:
      // The line the pause held cut short: the next row has its own.
      SkippedLineInTheWay();
      return !dialogs->IsBusy(false) && !mouse_.Busy();
  }
}

}  // namespace playrun
