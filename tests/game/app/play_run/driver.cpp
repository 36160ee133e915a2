// The scripted player's driver: once a frame (after the game's own update)
// it looks at what every run looks at, then takes the step of its current
// phase; the phases' table (Step) names the step function of each, and
// BeginRunInTheHall and BeginRunAfterTheCommands choose the run's first
// phase by its switch.
// On the way to the main menu it passes the timed holds as a player does:
// a tap on each publisher logo once it shows in full, and a tap on the skip
// prompt of each cut-scene once the prompt offers the skip (the intro at the
// start and again before the first location); with AL_PLAY_HOLDS=watch it
// sits through them.
// Whatever the mode, a save notice in front (saved data that could not be
// read) holds the script until its OK, tapped once, has closed it
// (StepSaveNotice).
// Whatever the mode, every dialog line and every cut-scene caption that
// stays untouched to its end is reported read, or cut before it could be
// read (play_run_lines.h).
// Each content error is printed as "play: content error: ...".
#include <algorithm>
#include <cstdlib>
#include <string>

#include "framework/more_games.h"
#include "framework/widget_manager.h"
#include "game/app/content_errors.h"
#include "game/app/screen_size.h"
#include "game/screens/confirm_dialog.h"
#include "game/screens/dialog_manager.h"
#include "game/screens/message_window.h"
#include "game/screens/parallax_board.h"
#include "game/screens/screens_setup.h"
#include "game/screens/title_screen.h"
#include "platform/kd_event.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"
#include "tests/game/app/play_run_mouse.h"

namespace playrun {

void ScriptedGame::UpdateFramesF(float elapsed) {
  // The panel moves as it is drawn: here it stands where it stood as this
  // frame's input was taken. The press pushed a frame ago was taken by this
  // frame's input when the platform holds the first pointer down by now
  // (nothing takes input between that and here).
  if (panelPressWatched_ && mouse_.PressPushed()) {
    panelPressWatched_ = false;
    panelPressWhileClosing_ = CMoreGames::IsClosing();
    KDint32 select = 0;
    kdStateGeti(KD_INPUT_POINTER_SELECT, 1, &select);
    panelPressTaken_ = (select & 1) != 0;
  }
  GameApp::UpdateFramesF(elapsed);
  ++frames_;
  seconds_ += elapsed * 0.01f;
  mouse_.PushNext();
  Step();
}

// The input of this frame has been taken; the level's update, which lets
// go of sounds that have ended, has not run yet.
void ScriptedGame::UpdateFrames() {
  WatchDialTurn();
  GameApp::UpdateFrames();
}

void ScriptedGame::PreDrawScreen(Stage::Graphics* g) {
  if (captureDue_) Capture();
  GameApp::PreDrawScreen(g);
}

// The way out after the window was closed: the location has saved.
void ScriptedGame::ShutdownHook() {
  GameApp::ShutdownHook();
  if (windowClosed_) Say("box saved");
  if (closedByPlayer_) Say("saved on the way out");
}

// Waits a while in each step, so that what it waits for has been drawn.
bool ScriptedGame::Settled(int frames) {
  if (waited_ < frames) {
    ++waited_;
    return false;
  }
  waited_ = 0;
  return true;
}

// A tap on each logo once it is shown in full, and one on the prompt of
// each cut-scene once it offers the skip.
void ScriptedGame::TapThroughHolds() {
  if (watchHolds_) return;
  if (const TitleScreen* title = ShownTitleScreen(*this)) {
    const PublisherLogos& logos = title->GetLogos();
    if (logos.HasImage() && logos.GetAlpha() == 255 && logos.GetIndex() != tappedLogo_) {
      tappedLogo_ = logos.GetIndex();
      if (!titleChecked_) AskWindowCheck("the title");
      titleChecked_ = true;
      Say("tap logo " + std::to_string(tappedLogo_));
      TapAt(ScreenSize::width / 2, ScreenSize::height / 10);
    }
  }
  const ParallaxBoard* cutScene = ShownCutScene(*this);
  if (cutScene != skippedCutScene_ && cutScene && cutScene->GetPrompt().state == SkipPrompt::kNextAndSkip) {
    skippedCutScene_ = cutScene;
    if (ClickSkipForDoubleClick(*cutScene)) return;
    const Stage::TRect<int>& prompt = cutScene->GetPrompt().rect;
    if (!introChecked_) AskWindowCheck("the intro");
    introChecked_ = true;
    Say("tap skip " + cutScene->GetName());
    // Where it crosses the screen's centre line: the main menu that may
    // follow has a button there, under the resting touch.
    const int x = std::clamp(ScreenSize::width / 2, prompt.x, prompt.x + prompt.width - 1);
    TapAt(x, prompt.y + prompt.height / 2);
  }
  if (!cutScene) skippedCutScene_ = nullptr;
}

void ScriptedGame::Step() {
  // Content errors go to the standard error: each is echoed here as well.
  if (ContentErrorCount() != contentErrorsSeen_) {
    for (const std::string& text : RecentContentErrors(ContentErrorCount() - contentErrorsSeen_))
      Say("content error: " + text);
    contentErrorsSeen_ = ContentErrorCount();
  }
  SayWindowCheck();
  if (!delayedShot_.empty() && --delayedShotIn_ <= 0) {
    Shoot(delayedShot_);
    delayedShot_.clear();
  }
  lineWatch_.Look(Location() ? Location()->GetDialogManager() : nullptr, seconds_,
                  GetWidgetManager()->GetPressCount(), Say);
  const ParallaxBoard* cutScene = ShownCutScene(*this);
  captionWatch_.Look(cutScene ? cutScene->GetPlayer() : nullptr, seconds_,
                     GetWidgetManager()->GetPressCount(), Say);
  WatchWheel();
  WatchLabel();
  WatchPlacedSystems();
  if (chooseHard_) WatchKeyParts();
  if (mouseWalk_ || fullWalk_) WatchMusic();
  WatchAmbient();
  if (walk_) WatchButtonClicks();
  WatchHeldItem();
  ReportDialog();
  ReportRunningDialog();
  ReportLetter();
  ReportGoal();
  ClickWhereSkipWas();
  TapThroughHolds();
  if (StepSaveNotice()) return;
  switch (stage_) {
    case kMenu:
      StepMenu();
      return;
    case kDifficulty:
      StepDifficulty();
      return;
    case kOk:
      StepDifficultyOk();
      return;
    case kLocation:
      StepLocation();
      return;
    case kHandOver:
      StepHandOver();
      return;
    case kPicture:
      StepPicture();
      return;
    case kLevelNext:
      StepLevelNext();
      return;
    case kPopupOpen:
      StepPopupOpen();
      return;
    case kPopupClose:
      StepPopupClose();
      return;
    case kDone:
      return;
    case kBoxOpen:
      StepBoxOpen();
      return;
    case kBoxLetter:
      StepBoxLetter();
      return;
    case kBoxKey:
      StepBoxKey();
      return;
    case kBoxDials:
      StepBoxDials();
      return;
    case kBoxSolved:
      StepBoxSolved();
      return;
    case kBoxQuit:
      StepBoxQuit();
      return;
    case kMouseSpread:
    case kMouseSpreadSeen:
    case kMouseSpreadMoreSeen:
    case kMousePanSeen:
    case kMousePinchSeen:
      StepMouseView();
      return;
    case kHallTaps:
      StepHallTaps();
      return;
    case kWalkBoxOpen:
      StepWalkBoxOpen();
      return;
    case kWalkMenu:
    case kNewGameDialog:
    case kNewGameDeclined:
      StepNewGame();
      return;
    case kNavTutorial:
      StepNavTutorial();
      return;
    case kCandleTutorial:
      StepCandleTutorial();
      return;
    case kGoalMenuTap:
    case kGoalMenu:
    case kGoalWindow:
    case kGoalClose:
    case kGoalContinue:
      StepGoal();
      return;
    case kLabelHold:
      StepLabelHold();
      return;
    case kHallFound:
      StepHallFound();
      return;
    case kHallClosed:
      StepHallClosed();
      return;
    case kHallMisses:
      StepMisses();
      return;
    case kAchieveMenuTap:
      TapMenuBesideNotice();
      return;
    case kAchieveMenu:
    case kAchieveWindow:
    case kAchieveClose:
    case kAchieveContinue:
      StepAchieveWindow();
      return;
    case kHintPress:
    case kHintShown:
    case kHintKeyTap:
    case kHintKeyInPack:
    case kHintKeyDropped:
      StepHint();
      return;
    case kFocusLost:
    case kFocusMenu:
    case kFocusBack:
    case kFocusWindows:
      StepFocus();
      return;
    case kWrongItem:
      StepWrongItem();
      return;
    case kTutorialQuit:
      StepTutorialQuit();
      return;
    case kStandalone:
      StepStandalone();
      return;
    case kWheelHall:
      StepWheelHall();
      return;
    case kDragHall:
      StepDragHall();
      return;
    case kCarryHall:
      StepCarryHall();
      return;
    case kPackHall:
      StepPackHall();
      return;
    case kPackWordsHall:
      StepPackWords();
      return;
    case kOverWindowsHall:
      StepOverWindows();
      return;
    case kCloseUpHall:
      StepCloseUpTap();
      return;
    case kPauseHall:
      StepPauseTable();
      return;
    case kPieceHall:
      StepPieceCarry();
      return;
    case kStrokeHall:
      StepStroke();
      return;
    case kPressesHall:
      StepPresses();
      return;
    case kGesturesHall:
      StepGestures();
      return;
    case kWindowHall:
      StepWindowHall();
      return;
    case kSocialHall:
      StepSocialHall();
      return;
  }
}

// The runs that start once the hall's picture is taken, with no developer
// command: the walks by taps, the wrong item, a tutorial quit, the box as a
// level of its own, the presses where the window shows the buttons.
void ScriptedGame::BeginRunInTheHall() {
  stage_ = fullWalk_ ? kNavTutorial : walk_ && !mouseWalk_ ? kHallTaps : kLevelNext;
  if (reviewMode_) mouseTaps_ = true;
  if (wrongItem_) stage_ = kWrongItem;
  if (!tutorialToQuit_.empty()) stage_ = kTutorialQuit;
  if (!standaloneMode_.empty()) stage_ = kStandalone;
  if (windowMode_) stage_ = kWindowHall;
  if (socialMode_) stage_ = kSocialHall;
}

// The runs that start after the developer commands, by AL_PLAY_HALL (none:
// the run ends there) or AL_PLAY_BOX.
void ScriptedGame::BeginRunAfterTheCommands() {
  stage_ = kDone;
  if (const char* hall = std::getenv("AL_PLAY_HALL"))
    stage_ = std::string(hall) == "miss"          ? kHallMisses
             : std::string(hall) == "hint"        ? kHintPress
             : std::string(hall) == "focus"       ? kFocusLost
             : std::string(hall) == "wheel"       ? kWheelHall
             : std::string(hall) == "drag"        ? kDragHall
             : std::string(hall) == "carry"       ? kCarryHall
             : std::string(hall) == "pack"        ? kPackHall
             : std::string(hall) == "packwords"   ? kPackWordsHall
             : std::string(hall) == "overwindows" ? kOverWindowsHall
             : std::string(hall) == "closeup"     ? kCloseUpHall
             : std::string(hall) == "pause"       ? kPauseHall
             : std::string(hall) == "piece"       ? kPieceHall
             : std::string(hall) == "stroke"      ? kStrokeHall
             : std::string(hall) == "presses"     ? kPressesHall
             : std::string(hall) == "gestures"    ? kGesturesHall
             : mouseWalk_                         ? kMouseSpread
                                                  : kDone;
  if (const char* box = std::getenv("AL_PLAY_BOX")) {
    boxMode_ = box;
    stage_ = kBoxOpen;
  }
}

// The window closed by the player; the way out says when it has saved.
void ScriptedGame::CloseWindow() {
  Say("close the window");
  closedByPlayer_ = true;
  stage_ = kDone;
  PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
}

// A change of the window as the desktop makes it: its focus taken away or
// given back, or the window closed.
void ScriptedGame::PushWindowEvent(Uint8 change) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = playrun::ProgramWindowId();
  event.window.event = change;
  SDL_PushEvent(&event);
}

// The last line of a Hall run.
void ScriptedGame::Finish(const std::string& line) {
  Say(line);
  Say("hall done");
  stage_ = kDone;
}

// A save notice in front takes every tap: the script waits while it shows,
// and taps its OK once, after it has been up a few frames. True while one
// shows.
bool ScriptedGame::StepSaveNotice() {
  const MessageWindow* notice = dynamic_cast<const MessageWindow*>(GetMessage());
  if (notice == nullptr) {
    noticeFrames_ = 0;
    return false;
  }
  if (++noticeFrames_ == 10) {
    Say("save notice says " + notice->GetTextKey());
    Say("tap OK on the save notice");
    Tap(notice->GetOkButton());
  }
  return true;
}

}  // namespace playrun
