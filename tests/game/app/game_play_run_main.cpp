// The game as the player's program, with a player in it: the game's own
// start-up and content, and a script that acts once a frame on what is on
// screen. It taps Play on the main menu and Easy then OK in the difficulty
// choice (through the host's touch input, at the buttons' centres), waits
// for the "Demo" location behind its loading screen, answers the first
// location's tutorial question, waits for the begin effect to hand over,
// keeps a picture of the "Hall" level (AL_PLAY_SHOT=<file.png>), and runs the
// developer commands "cm:level.next", "cm:level.prev",
// "cm:location.showPopup" and twice "cm:app.switchCrossfade" (reporting the
// engine's crossfade switch after each) (KD_DEVELOPER_MODE=1) as a key
// binding would.
// With AL_PLAY_HALL=walk it plays the whole demo by taps alone, with no
// developer command; the keeper's opening lines are tapped with the mouse
// (a press on the last one let go, and a click, where the tutorial question's
// Yes shows as it appears: neither answers it), and the navigation tutorial
// is given with the mouse alone (the wheel and a drag; before its first
// step the player clicks its words and Hint, drags, and opens and closes the
// menu over it): once the begin effect has handed over and the opening
// dialog has ended it opens the in-game menu and its goal window (the task
// the dialog gave), closes both, and plays the Hall by taps at the objects'
// places on screen, one every few frames: the things lying about, the stone
// (which flies to the upgrade panel), the wall cabinet, whose close-up opens,
// and the letter in it, whose finding shows the review window (answered
// Later; a tap beside the close-up closes it), the drawer and the coin in it, each
// lantern part and then the lantern it goes to, the scroll and then the
// keeper who wants it, the key, then the key in the belt pack and the padlock
// on the box it opens, and the box, whose close-up opens. Each tap must land
// on the level at the normal view, where no button or belt pack covers it
// ("tap NAME covered by ..." otherwise). The box is solved by reading its
// dials: each is tapped until its picture shows the sun at the top; on the
// way the skip button, once filled, opens the skip-puzzle question, which is
// declined. The lid lifts, the close-up closes and finds the box, the reward
// comes out of the box, the level completes with the keeper's closing dialog,
// the location closes, and on the main menu Play asks for a new game, which
// is declined. The aquarium's fish and the panel's diamond are reported. On
// the way the hall around the open drawer is compared with the hall before
// it opened, and the candle's place on the shelf is reported dark (or lit)
// as the closing dialog begins.
// With AL_PLAY_HALL=find, after the developer commands above, it walks the
// same way with the desktop's mouse (SDL events, which the stand-in turns
// into touches): first it zooms in with two rolls of the wheel, pans with a
// drag and zooms out with the wheel, then it clicks the Hall's objects where
// "walk" taps them; but the keeper, carried the scroll as the lantern
// settles, is pressed before the lantern's dialog opens and let go on the
// first frame after it has (he must take the scroll there). On the wall
// cabinet and on the lantern the button is held until each one's label
// shows in the presented frame (reported whole or cut, and clear of the
// rails framing the screen, of the object and of the lantern's glass), then
// let go; with the lantern lit it opens the in-game menu's goal window; the
// candle, left lying to the end, is reported lit as it is taken.
// With AL_PLAY_HALL=find and walk it reports each music track as it starts
// or stops playing; with find, on a copy of the content whose Feather has
// music of its own, it ends the track playing as the Feather is found
// (WatchMusic).
// With AL_PLAY_HALL=miss it clicks with the desktop's mouse: the feather,
// twice where nothing is, the drawer, twice beside its open frame, its close
// zone and twice where nothing is again, reporting whether a penalty mark
// showed and whether the drawer is open after each (StepMisses); once the
// open drawer's frame has faded in whole it asks for a picture of the frame
// presented next (PictureOpenFrame).
// With AL_PLAY_HALL=wrong it takes the key from the belt pack to the keeper,
// who wants something else, and reports his answer as drawn.
// With AL_PLAY_TUTORIAL=<dialog file> it waits in the Hall for that tutorial
// and closes the window while it shows.
// With AL_PLAY_STANDALONE (on a copy of the content whose box is a puzzle
// level of its own) it skips the box's puzzle and quits, or reports the box
// as a later start finds it and as its end leaves it (StepStandalone).
// With AL_PLAY_HALL=achieve it walks the demo as "walk" does; before the
// wall cabinet is tapped an achievement is earned and the cabinet clicked
// while its notice shows (StepJumpUnderNotice); as the closing dialog shows
// another is earned, whose notice waits behind the dialog and the in-game
// menu the window's lost focus opens, and shows once the dialog has gone
// (StepNoticesAgainstPlay). Once the location's completion
// has unlocked an achievement and its notice is drawn,
// it opens the in-game menu and its achievements window, reports what the
// window shows, closes both and lets the location close.
// With AL_PLAY_HALL=review it walks the demo as "achieve" does, by clicks,
// but leaves the wall cabinet for last: right after the cup, the last thing
// to find, it opens the cabinet's close-up and takes the letter, whose
// finding shows the review window, which it leaves unanswered while the
// hall completes, reporting whether the window still shows once the
// location's completion has begun (StepReviewAtCompletion).
// With AL_PLAY_HALL=hint it presses the hint button, follows the hint to the
// object it names (the view moves there; a track flies when the hint has two
// ends), asks for a picture of the hint character back at rest after its
// gesture (PictureHintCharacter), takes the feather, sets the lantern's pieces in (which lets the key
// drop out of it), then taps the Key once and waits until the belt pack
// shows its item, which it then drags out of its slot and lets go where
// nothing wants it: the item goes back to its slot.
// On a copy of the content whose feather brings a second key, the lamp,
// into play, it first zooms in over the feather with the wheel, clicks it
// and reports whether the lamp's coming showed the whole hall
// (LampBornWhileZoomed); at the end it opens the drawer, rolls the wheel
// back to the whole hall, takes the coin and presses the hint at once, and
// again once the goblet, a key, has come into play, reporting what became
// of each hint's flight as the goblet and then the lamp's glass, in the
// open drawer, come into play (HintFlightsStopped).
// With AL_PLAY_HALL=focus it first taps the menu button under the tutorial
// question (which takes the tap), and after the developer commands above the window
// loses the focus (an SDL window event): the in-game menu opens; the focus
// comes back and the menu stays open.
// With AL_PLAY_HALL=wheel it first rolls the wheel of the desktop's mouse
// (SDL events) a notch over each button of the main menu, then, in the
// more-games panel opened by a click on its grip, over the list of games,
// closes the panel with its Close button and plays on: in the hall it rolls
// the wheel under the opening dialog's last line once a tap would step it
// on, then (after the developer commands above and the feather taken) over
// the lantern's glass to zoom in and back out, and over each button of the
// in-game menu. After each roll it reports what it pressed or opened (the
// addresses the game asks to open are taken, not opened).
// With AL_PLAY_HALL=drag it chooses the hard difficulty, takes the feather
// and carries the lantern's glass with the button held round the lantern's
// slots and, on a copy of the content with a second key, the lamp, by that
// key, reporting which key is lit at each place (StepGlow), then lets it go
// where it lay; then it drags pieces with the
// mouse, each let go a while before what became of it is reported (used,
// left floating or gone back, and any label shown meanwhile): the lantern's
// glass onto the lantern, its handle onto the wall cabinet and then onto
// the lantern, the scroll onto the padlock and then onto the keeper; then
// it opens the box's close-up and clicks its first dial at once, reporting
// whether the close-up was still starting as the dial turned and whether
// the dial's click sounded.
// With AL_PLAY_HALL=drag it also reports, as each part of a key is first
// seen finished, whether it stands on its picture's slot on the key's circle
// (WatchKeyParts).
// With AL_PLAY_HALL=carry it takes the feather, then lifts pieces with a
// mouse click and lets each go another way (clicked or dragged where
// nothing takes it or onto what takes it, dragged onto a button of the
// heads-up display, a click on Hint or Menu, the window losing the focus,
// the tutorials' question asked again, a click on an achievement's notice,
// a drag while a dialog that came up meanwhile shows, a click once a dialog
// that took the lifting click has gone), reporting what became of it and of
// the labels (StepCarryHall).
// With AL_PLAY_HALL=pack it lets the key of the belt pack go over each
// button of the heads-up display, dragged out of its slot or tapped there
// first (the skip button in the box's close-up), reporting where the key is
// and what answered (StepPackHall).
// With AL_PLAY_HALL=piece (on a copy of the content whose box holds a
// piece, its platform and a place that takes it, under the menu button) it
// opens the box's close-up and lets the piece go each way (the close-up
// closed or covered, the scene changed and back, the box completed among
// them), reporting where it is and whether the next click counts
// (StepPieceCarry).
// With AL_PLAY_HALL=closeup (on a copy of the content whose box's first dial
// speaks as it turns) it opens the box's close-up, clicks the dial at once
// and waits for the close-up to hand over to its play (StepCloseUpTap).
// With AL_PLAY_HALL=stroke (on a copy of the content whose box also holds
// the magnet and a pointer-over action on the gem) it lets things go with no
// frame between the last move and the button: the belt pack's key and the
// scroll stroked onto the buttons of the heads-up display, the hint button
// clicked quickly with the key held, the gem and the magnet
// stroked onto the menu and skip buttons, and the magnet dragged out of the
// box's close-up and back over the gem, reporting where each is and what
// answered (StepStroke); then, the magnet in the box, it clicks a dial the
// magnet has not uncovered, drags the magnet over another, clicks that one
// and drags the gem onto its socket, reporting each after its press and
// after its release (StepMagnetTaps), and in the hall clicks beside the
// keeper's words as the second text of each of his two dialogs comes in
// (StepDialogTaps).
// Whatever the mode, a save notice in front (saved data that could not be
// read) holds the script until its OK, tapped once, has closed it
// (StepSaveNotice).
// Whatever the mode, every dialog line and every cut-scene caption that
// stays untouched to its end is reported read, or cut before it could be
// read (play_run_lines.h).
// Whatever the mode, a placed particle system of the level reports, the
// frame after the objects that switch it have finished, whether it switched
// in that frame or the one after (WatchPlacedSystems).
// With AL_PLAY_BOX it opens the "Box" close-up and plays it by touches:
// "half" first takes the letter in the wall cabinet's close-up (tapped as
// soon as the close-up shows), then turns the box's first dial once, then
// the game saves and quits as when it goes
// to the background; "finish" reports what it finds restored (states and
// the dials' pictures), waits in the hall until its moon has risen, then
// turns every dial to the sun by reading the dials, reports the popup
// closed, the box found and the reward given, and quits with the wall
// cabinet's close-up open; "after" reports what a later start restores of
// the hall and whether the solved box still has a close-up. Every start
// reports the close-up it brought back open, the states of the close-ups'
// objects and where the level's placed animations stand. (A close-up with
// a key piece has it laid in the lock first.)
// On the way to the main menu it passes the timed holds as a player does:
// a tap on each publisher logo once it shows in full, and a tap on the skip
// prompt of each cut-scene once the prompt offers the skip (the intro at the
// start and again before the first location); with AL_PLAY_HOLDS=watch it
// sits through them.
// Each step is printed as a "play: ..." line, and so is each content error
// ("play: content error: ..."); game_play_run_test.cpp reads them, then
// closes the window.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/game_events.h"
#include "engine/generator.h"
#include "engine/sgx/sgx_sprite_params.h"
#include "framework/display.h"
#include "framework/frame_capture.h"
#include "framework/more_games.h"
#include "framework/view_rect.h"
#include "framework/widget.h"
#include "framework/widget_manager.h"
#include "game/app/achievement_manager.h"
#include "game/app/belt_pack_items.h"
#include "game/app/content_errors.h"
#include "game/app/game_app.h"
#include "game/app/launch_globals.h"
#include "game/app/level_board_file.h"
#include "game/app/profile_access.h"
#include "game/app/screen_size.h"
#include "game/app/shared_resources.h"
#include "game/play/board_normal_fx.h"
#include "game/play/game_board.h"
#include "game/play/gameplay_setup.h"
#include "game/play/level_board.h"
#include "game/play/location_board.h"
#include "game/play/penalty_manager.h"
#include "game/play/psystem_obj.h"
#include "game/play/sprite_look.h"
#include "game/screens/achievement_window.h"
#include "game/screens/aquarium.h"
#include "game/screens/confirm_dialog.h"
#include "game/screens/dialog_manager.h"
#include "game/screens/difficulty.h"
#include "game/screens/filling_button.h"
#include "game/screens/goal_window.h"
#include "game/screens/main_screen.h"
#include "game/screens/menus.h"
#include "game/screens/message_window.h"
#include "game/screens/music_manager.h"
#include "game/screens/parallax_board.h"
#include "game/screens/review_window.h"
#include "game/screens/screens_setup.h"
#include "game/screens/title_screen.h"
#include "game/screens/upgrade_gui.h"
#include "platform/kd.h"
#include "standin/application.h"
#include "standin/frame_shot.h"
#include "standin/url_opener.h"
#include "standin/views.h"
#include "standin/web_view.h"
#include "tests/game/app/play_run_lines.h"
#include "tests/game/app/play_run_mouse.h"
#include "tests/game/app/window_rims.h"

namespace {

void Say(const std::string& line) {
  std::printf("play: %s\n", line.c_str());
  std::fflush(stdout);
}

// The sounds the game has played through GameApp::PlaySound from the other
// parts of the game (the buttons' clicks among them), counted by sound id:
// the player is linked with that call wrapped (tests/game/CMakeLists.txt).
std::map<int, int> soundsPlayed;

}  // namespace

extern "C" Stage::SoundInstance* __real__ZN7GameApp9PlaySoundEifbb(GameApp* app, int id, float pan, bool loop,
                                                                   bool autoRelease);
extern "C" Stage::SoundInstance* __wrap__ZN7GameApp9PlaySoundEifbb(GameApp* app, int id, float pan, bool loop,
                                                                   bool autoRelease) {
  ++soundsPlayed[id];
  return __real__ZN7GameApp9PlaySoundEifbb(app, id, pan, loop, autoRelease);
}

namespace {

// Addresses the game asked to open (AL_PLAY_HALL=wheel takes them instead of the desktop).
unsigned openedAddresses = 0;

int RecordOpened(const char* url) {
  ++openedAddresses;
  Say(std::string("opened ") + url);
  return 0;
}

void TapAt(int x, int y) {
  for (auto kind : {standin::HostInput::Kind::kTouchBegan, standin::HostInput::Kind::kTouchEnded}) {
    standin::HostInput input;
    input.kind = kind;
    input.x = static_cast<float>(x);
    input.y = static_cast<float>(y);
    standin::queueInput(input);
  }
}

// The centre of a widget on the screen.
Stage::Point2f ScreenCentre(const Stage::WidgetContainer* widget) {
  int x = widget->GetWidth() / 2;
  int y = widget->GetHeight() / 2;
  for (const Stage::WidgetContainer* at = widget; at; at = at->GetParent()) {
    x += at->GetX();
    y += at->GetY();
  }
  return Stage::Point2f{static_cast<float>(x), static_cast<float>(y)};
}

void Tap(const Stage::WidgetContainer* widget) {
  const Stage::Point2f at = ScreenCentre(widget);
  TapAt(static_cast<int>(at.x), static_cast<int>(at.y));
}

void Command(const char* text) {
  Say(std::string("command ") + text);
  Orix::Generator<Orix::Game::Command>::Instance().Send(Orix::Game::Command{text});
}

// A step of the Hall's plan (ScriptedGame::kHallPlan).
struct PlannedTap {
  const char* name;
  int wait;
  // The pointer rests on the object until its label shows (which is looked
  // at) before it is let go.
  bool label = false;
};

class ScriptedGame : public GameApp {
 public:
  void UpdateFramesF(float elapsed) override {
    GameApp::UpdateFramesF(elapsed);
    ++frames_;
    seconds_ += elapsed * 0.01f;
    mouse_.PushNext();
    Step();
  }

  // The input of this frame has been taken; the level's update, which lets
  // go of sounds that have ended, has not run yet.
  void UpdateFrames() override {
    WatchDialTurn();
    GameApp::UpdateFrames();
  }

  void PreDrawScreen(Stage::Graphics* g) override {
    if (captureDue_) Capture();
    GameApp::PreDrawScreen(g);
  }

  // The way out after the window was closed: the location has saved.
  void ShutdownHook() override {
    GameApp::ShutdownHook();
    if (windowClosed_) Say("box saved");
    if (closedByPlayer_) Say("saved on the way out");
  }

 private:
  enum Phase {
    kMenu,
    kDifficulty,
    kOk,
    kLocation,
    kHandOver,
    kPicture,
    kLevelNext,
    kPopupOpen,
    kPopupClose,
    kDone,
    kMouseSpread,
    kMouseSpreadSeen,
    kMouseSpreadMoreSeen,
    kMousePanSeen,
    kMousePinchSeen,
    kHallTaps,
    kHallFound,
    kHallClosed,
    kHallMisses,
    kHintPress,
    kHintShown,
    kHintKeyTap,
    kHintKeyInPack,
    kHintKeyDropped,
    kBoxOpen,
    kBoxLetter,
    kBoxKey,
    kBoxDials,
    kBoxSolved,
    kBoxQuit,
    kAchieveMenuTap,
    kAchieveMenu,
    kAchieveWindow,
    kAchieveClose,
    kAchieveContinue,
    kWalkBoxOpen,
    kWalkMenu,
    kNavTutorial,
    kCandleTutorial,
    kGoalMenuTap,
    kGoalMenu,
    kGoalWindow,
    kGoalClose,
    kGoalContinue,
    kLabelHold,
    kNewGameDialog,
    kNewGameDeclined,
    kFocusLost,
    kFocusMenu,
    kFocusBack,
    kWrongItem,
    kTutorialQuit,
    kStandalone,
    kWheelHall,
    kDragHall,
    kCarryHall,
    kPackHall,
    kCloseUpHall,
    kPieceHall,
    kStrokeHall,
  };

  Game_Board* Board() const { return static_cast<Game_Board*>(GetGameBoard()); }
  LocationBoard* Location() const { return Board() ? Board()->GetLocationBoard() : nullptr; }

  // Waits a while in each step, so that what it waits for has been drawn.
  bool Settled(int frames) {
    if (waited_ < frames) {
      ++waited_;
      return false;
    }
    waited_ = 0;
    return true;
  }

  // The first line of the first dialog that runs, as the location resolved it.
  void ReportDialog() {
    if (dialogReported_ || !Location() || !Location()->GetDialogManager()) return;
    const auto dialog = Location()->GetDialogManager()->GetCurrentDialog();
    if (!dialog || dialog->GetDescription().speakers.empty() || dialog->GetDescription().speakers[0].texts.empty())
      return;
    dialogReported_ = true;
    Say("dialog says " + dialog->GetDescription().speakers[0].texts[0].text);
  }

  // A tap on each logo once it is shown in full, and one on the prompt of
  // each cut-scene once it offers the skip.
  void TapThroughHolds() {
    if (watchHolds_) return;
    if (const TitleScreen* title = ShownTitleScreen(*this)) {
      const PublisherLogos& logos = title->GetLogos();
      if (logos.HasImage() && logos.GetAlpha() == 255 && logos.GetIndex() != tappedLogo_) {
        tappedLogo_ = logos.GetIndex();
        Say("tap logo " + std::to_string(tappedLogo_));
        TapAt(ScreenSize::width / 2, ScreenSize::height / 10);
      }
    }
    const ParallaxBoard* cutScene = ShownCutScene(*this);
    if (cutScene != skippedCutScene_ && cutScene && cutScene->GetPrompt().state == SkipPrompt::kNextAndSkip) {
      skippedCutScene_ = cutScene;
      const Stage::TRect<int>& prompt = cutScene->GetPrompt().rect;
      Say("tap skip " + cutScene->GetName());
      // Where it crosses the screen's centre line: the main menu that may
      // follow has a button there, under the resting touch.
      const int x = std::clamp(ScreenSize::width / 2, prompt.x, prompt.x + prompt.width - 1);
      TapAt(x, prompt.y + prompt.height / 2);
    }
    if (!cutScene) skippedCutScene_ = nullptr;
  }

  // The menu has just come alive with the last touch resting where it was
  // let go: which button lies under it, and which shows the pointer over it
  // (none may, until the pointer moves).
  void ReportMenuHover(const MainScreen& menu) {
    const Stage::WidgetManager* pointer = GetWidgetManager();
    const int x = pointer->GetLastMouseX(), y = pointer->GetLastMouseY();
    std::string under = "no button", lit = "none";
    for (const PSButtonWidget* button : menu.GetMenu()->GetButtons()) {
      if (button->IsVisible() && button->Contains(x, y)) under = "button " + std::to_string(button->GetId());
      if (button->IsPointerOver()) lit = "button " + std::to_string(button->GetId());
    }
    Say("menu active, the last touch on " + under + ", lit: " + lit);
  }

  void Step() {
    // Content errors go to the standard error: each is echoed here as well.
    if (ContentErrorCount() != contentErrorsSeen_) {
      for (const std::string& text : RecentContentErrors(ContentErrorCount() - contentErrorsSeen_))
        Say("content error: " + text);
      contentErrorsSeen_ = ContentErrorCount();
    }
    if (!delayedShot_.empty() && --delayedShotIn_ <= 0) {
      Shoot(delayedShot_);
      delayedShot_.clear();
    }
    lineWatch_.Look(Location() ? Location()->GetDialogManager() : nullptr, seconds_,
                    GetWidgetManager()->GetPressCount(), Say);
    const ParallaxBoard* cutScene = ShownCutScene(*this);
    captionWatch_.Look(cutScene ? cutScene->GetPlayer() : nullptr, seconds_, GetWidgetManager()->GetPressCount(),
                       Say);
    WatchWheel();
    WatchLabel();
    WatchPlacedSystems();
    if (chooseHard_) WatchKeyParts();
    if (mouseWalk_ || fullWalk_) WatchMusic();
    if (walk_) WatchButtonClicks();
    ReportDialog();
    ReportRunningDialog();
    ReportGoal();
    ClickWhereSkipWas();
    TapThroughHolds();
    if (StepSaveNotice()) return;
    switch (stage_) {
      case kMenu: {
        MainScreen* menu = ShownMainScreen(*this);
        if (menu && menu->GetState() == MainScreen::kActive && !menuHoverReported_) {
          menuHoverReported_ = true;
          ReportMenuHover(*menu);
        }
        if (wheelMode_ && wheelMenuStep_ != kWheelMenuDone) {
          if (menu) StepWheelMenu(*menu);
          return;
        }
        if (!menu || menu->GetState() != MainScreen::kActive || !Settled(20)) return;
        Say("tap Play");
        Tap(menu->GetMenu()->FindButton(kMenuIdPlay));
        stage_ = kDifficulty;
        return;
      }
      case kDifficulty: {
        // A player who chose before goes straight to the location.
        if (Location()) {
          stage_ = kLocation;
          return;
        }
        CChooseDifficulty* choice = ShownMainScreen(*this) ? ShownMainScreen(*this)->GetDifficultyDialog() : nullptr;
        if (!choice || !Settled(10)) return;
        Say(chooseHard_ ? "tap Hard" : "tap Easy");
        Tap(choice->GetBox(chooseHard_ ? CChooseDifficulty::kHardBox : CChooseDifficulty::kEasyBox));
        stage_ = kOk;
        return;
      }
      case kOk: {
        CChooseDifficulty* choice = ShownMainScreen(*this) ? ShownMainScreen(*this)->GetDifficultyDialog() : nullptr;
        if (!choice || !Settled(5)) return;
        Say("tap OK");
        Tap(choice->GetOkButton());
        stage_ = kLocation;
        return;
      }
      case kLocation:
        if (!Location() || !Board()->GetManager()) return;
        Say("location " + Board()->GetLocationName() + " level " + Level());
        ReportRestoredCloseUps();
        stage_ = kHandOver;
        return;
      case kHandOver: {
        // The game's first location asks whether the player wants tutorials.
        TutorialCloseDlg* question = Location()->GetTutorialCloseDialog();
        if (question && focusMode_ && !menuTapped_ && question->GetFade() >= TutorialCloseDlg::kFadeMax) {
          // The question takes every touch: the menu button under it does not open the menu.
          menuTapped_ = true;
          Say("tap menu under the question");
          Tap(Board()->GetHud()->GetMenuButton());
          return;
        }
        if (menuTapped_ && !menuSaid_) {
          if (!Settled(10)) return;
          menuSaid_ = true;
          Say(std::string("menu ") + (Board()->GetHud()->GetMenu()->IsShown() ? "open" : "closed"));
        }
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
        return;
      }
      case kPicture:
        // The fade from black is over after two seconds; the question has faded out.
        if (Board()->fadeInElapsed < Board()->fadeInTime || Location()->GetTutorialCloseDialog() ||
            !Settled(10))
          return;
        captureDue_ = true;
        RememberFish();
        stage_ = fullWalk_ ? kNavTutorial : walk_ && !mouseWalk_ ? kHallTaps : kLevelNext;
        if (reviewMode_) mouseTaps_ = true;
        if (wrongItem_) stage_ = kWrongItem;
        if (!tutorialToQuit_.empty()) stage_ = kTutorialQuit;
        if (!standaloneMode_.empty()) stage_ = kStandalone;
        return;
      case kLevelNext:
        if (captureDue_ || !Settled(5)) return;
        Command("cm:level.next");
        Say("level " + Level());
        Command("cm:level.prev");
        Say("level " + Level());
        stage_ = kPopupOpen;
        return;
      case kPopupOpen:
        if (!Settled(5)) return;
        Command("cm:location.showPopup");
        Say("popup " + PopupState());
        stage_ = kPopupClose;
        return;
      case kPopupClose:
        if (!Settled(5)) return;
        Command("cm:location.showPopup");
        Say("popup " + PopupState());
        for (int twice = 0; twice < 2; ++twice) {
          Command("cm:app.switchCrossfade");
          Say(std::string("crossfade ") + (Orix::gCrossfadeEnabled ? "on" : "off"));
        }
        stage_ = kDone;
        Say("done");
        if (const char* hall = std::getenv("AL_PLAY_HALL"))
          stage_ = std::string(hall) == "miss"      ? kHallMisses
                   : std::string(hall) == "hint"    ? kHintPress
                   : std::string(hall) == "focus"   ? kFocusLost
                   : std::string(hall) == "wheel"   ? kWheelHall
                   : std::string(hall) == "drag"    ? kDragHall
                   : std::string(hall) == "carry"   ? kCarryHall
                   : std::string(hall) == "pack"    ? kPackHall
                   : std::string(hall) == "closeup" ? kCloseUpHall
                   : std::string(hall) == "piece"   ? kPieceHall
                   : std::string(hall) == "stroke"  ? kStrokeHall
                   : mouseWalk_                     ? kMouseSpread
                                                    : kDone;
        if (const char* box = std::getenv("AL_PLAY_BOX")) {
          boxMode_ = box;
          stage_ = kBoxOpen;
        }
        return;
      case kDone:
        return;
      case kBoxOpen:
        StepBoxOpen();
        return;
      case kBoxLetter: {
        // The letter is tapped as soon as the close-up shows, by a player who
        // knows where it lies.
        if (!letterTapped_) {
          if (Settled(5)) letterTapped_ = TapObject("Letter");
          return;
        }
        GameObjectNormal* letter = Box() ? FindObject(*Box(), "Cabinet.Letter") : nullptr;
        if ((!letter || letter->GetState() < GameObjectNormal::kFound) && ++waited_ < 300) return;
        waited_ = 0;
        stage_ = kBoxOpen;
        return;
      }
      case kBoxKey:
        StepBoxKey();
        return;
      case kBoxDials:
        StepBoxDials();
        return;
      case kBoxSolved:
        StepBoxSolved();
        return;
      case kBoxQuit: {
        // The tap of "half" has turned the dial before the game is left.
        GameObjectPuzzle* dial = BoxObject("Dial1");
        if (boxMode_ == "half" && dial && dial->state == 0 && ++waited_ < 300) return;
        if (!Settled(5)) return;
        if (dial) Say("Dial1 state " + std::to_string(dial->state));
        // The solved box's start leaves the wall cabinet's close-up open.
        if (boxMode_ == "finish") OpenCloseUp("Cabinet");
        Say("box saved");
        SaveLocationProgress();
        stage_ = kDone;
        Shutdown();
        return;
      }
      case kMouseSpread:
      case kMouseSpreadSeen:
      case kMouseSpreadMoreSeen:
      case kMousePanSeen:
      case kMousePinchSeen:
        StepMouseView();
        return;
      case kHallTaps:
        if (mouse_.Busy()) return;
        if (achieve_ && !StepJumpUnderNotice()) return;
        if (reviewMode_ && !StepReviewAtCompletion()) return;
        if (StepKeeperPress()) return;
        ReportHeld();
        if (!Settled(hallWait_)) return;
        if (!TapNextInPlan()) stage_ = kHallFound;
        return;
      case kWalkBoxOpen:
        // The tap on the box opened its close-up.
        if (Box()) {
          Say("popup " + PopupState());
          waited_ = 0;
          stage_ = kBoxKey;
        } else if (++waited_ > 300) {
          Finish("the box did not open");
        }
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
      case kHallFound: {
        if (!Location()) {
          stage_ = kHallClosed;  // the location has already closed
          return;
        }
        Level_Board* level = Location()->CurrentLevel();
        // A completed level is looked at before it closes, however many
        // game steps a slow frame runs.
        if (!level->complete && !Settled(60)) return;
        waited_ = 0;
        int found = 0;
        std::string unfound;
        for (const auto& object : level->GetNormalObjects()) {
          if (!IsWinListed(*level, object->GetName())) continue;
          if (object->GetState() < GameObjectNormal::kFound) {
            unfound += " " + ShortName(object->GetName());
            continue;
          }
          Say("found " + ShortName(object->GetName()));
          ++found;
        }
        Say("found " + std::to_string(found) + " of " + std::to_string(level->GetWinList().size()));
        // The coin is counted: it flies to the counter, or has arrived (an
        // arrived flight is finished while its particles live out).
        const CountedFlights& counted = level->GetCountedFlights();
        const auto flying = std::count_if(counted.Flights().begin(), counted.Flights().end(),
                                          [](const auto& f) { return f.state == CountedFlights::kFlying; });
        Say("counted " + std::to_string(counted.Finished() + static_cast<int>(flying)) + " of " +
            std::to_string(counted.ToFinish()));
        ReportAquarium(*level);
        ReportDiamonds();
        ReportTasks();
        for (const InventoryEntry& entry : CurrentProfile().inventory) {
          const BeltPackItemTable* items = GameBeltPackItems();
          if (entry.count <= 0 || !items || entry.item < 0 || static_cast<size_t>(entry.item) >= items->size())
            continue;
          Say((*items)[static_cast<size_t>(entry.item)].id + " in the belt pack at the end");
        }
        if (!unfound.empty() && !level->complete) {
          // The plan is done: nothing more will complete the level.
          Say("level left incomplete, not found:" + unfound);
          Say("walk done");
          stage_ = kDone;
          return;
        }
        stage_ = kHallClosed;
        return;
      }
      case kHallClosed:
        if (Location()) {
          ReportEndDialog("Hall", "end dialog says ");
          ReportEnding();
          Level_Board* level = Location()->CurrentLevel();
          if (level && level->complete && !completeSaid_) {
            completeSaid_ = true;
            Say("level complete");
          }
          if (achieve_ && !achieveDone_ && StepNoticesAgainstPlay()) StepAchieveNotice();
          return;
        }
        Say("location closed");
        if (endDialogEnded_ >= 0.0f)
          Say("the hall closed " + std::to_string(std::lround(seconds_ - endDialogEnded_)) +
              " s after the end dialog");
        stage_ = kWalkMenu;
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
      case kCloseUpHall:
        StepCloseUpTap();
        return;
      case kPieceHall:
        StepPieceCarry();
        return;
      case kStrokeHall:
        StepStroke();
        return;
    }
  }

  // AL_PLAY_HALL=wrong: the key is taken from the belt pack and given to the
  // keeper, who wants something else. His answer is reported once it shows
  // in full: whether its speaker has his picture (the scene its dialog file
  // names from its own folder) and whether the frame shows it drawn where he
  // stands, against the frame before the tap.
  void StepWrongItem() {
    Orix::BeltPackWidget* pack = Board()->GetBeltPack();
    switch (wrongStep_) {
      case 0:
        if (!Settled(10)) return;
        if (TapPackItem("OBJ_key")) {
          wrongStep_ = 1;
        } else if (++wrongWaited_ > 600) {
          Finish("no OBJ_key in the belt pack");
        }
        return;
      case 1:
        if (pack->GetHeldIndex() == -1 || !Settled(10)) return;
        frameBeforeWrong_ = PresentedFrame();
        if (!TapObject("Keeper")) Finish("no keeper");
        wrongStep_ = 2;
        return;
      default: {
        const auto running = Location()->GetDialogManager()->GetCurrentDialog();
        const bool shows = running && ShortPath(running->GetName()) == "wrong_item.xml" &&
                           !running->GetSegments().empty() &&
                           running->GetSegments().front()->GetState() == GameDialog::Monolog::kShowing;
        if (!shows) {
          if (++wrongWaited_ > 900) Finish("no answer from the keeper");
          return;
        }
        if (!Settled(5)) return;  // presented in full
        const GameDialog::Monolog& keeper = *running->GetSegments().front();
        const int changed = ChangedAround(frameBeforeWrong_, PresentedFrame(),
                                          Stage::Point2f{keeper.GetPosition()[0], keeper.GetPosition()[1]});
        Shoot("wrong_item");
        Say(std::string("the keeper's answer shows ") + (keeper.HasCharacterScene() ? "with" : "without") +
            " his picture, " + std::to_string(changed) + " pixels changed where he stands");
        Finish("wrong item answered");
        return;
      }
    }
  }

  // AL_PLAY_STANDALONE, on a copy of the content whose box is a puzzle level
  // of its own (after the hall): "skip" steps on to the box's level with the
  // developer command, skips its puzzle (the button filled, the question
  // answered Yes) and closes the window once the profile keeps it solved,
  // while its closing dialog shows; "after" reports the level it comes back
  // to, lets its end run (its words tapped away) and reports the level again
  // once the location has opened anew, and whether its end runs again in
  // the next ten seconds, then closes the window. Each report
  // gives whether the level is kept solved, what its dials show, the lamp
  // oil held and whether the puzzle counts as solved.
  void StepStandalone() {
    Level_Board* level = Location() ? Location()->CurrentLevel() : nullptr;
    switch (standaloneStep_) {
      case 0:
        if (!Settled(10)) return;
        if (standaloneMode_ == "after") {
          ReportStandalone();
          standaloneStep_ = 4;
          return;
        }
        Command("cm:level.next");
        Say("level " + Level());
        standaloneStep_ = 1;
        return;
      case 1:
        if (!level || !level->GetEffects() || level->GetEffects()->kind != BoardFX::kPuzzle || !Settled(10))
          return;
        Board()->FillSkipPuzzleButton();
        Say("tap Skip");
        Tap(Board()->GetHud()->GetSkipButton());
        standaloneStep_ = 2;
        return;
      case 2: {
        ConfirmSkipPuzzleDlg* question = Location()->GetSkipPuzzleDialog();
        if (!question || !question->GetParent() || question->GetFade() < FadingConfirmDialog::kFadeMax)
          return;
        Say("tap Yes to skipping");
        Tap(question->GetFirstButton());
        standaloneStep_ = 3;
        return;
      }
      case 3:
        // Reported once the skip has turned every dial to its mark.
        for (const char* name : {"Dial1", "Dial2", "Dial3"}) {
          GameObjectPuzzle* dial = FindPuzzleObject(*level, name);
          if (dial && dial->rotating) return;
        }
        if (!IsProfileLevelSolved("Demo", "Box") || !Settled(10)) return;
        ReportStandalone();
        CloseWindow();
        return;
      case 4:
        // The end's words tapped away; the game board goes as the end moves on.
        CloseRunningDialog();
        if (!Location()) {
          standaloneStep_ = 5;
        } else if (seconds_ > 60.0f) {
          Say("the location stayed open");
          CloseWindow();
        }
        return;
      case 5:
        if (!level || !level->GetEffects() || level->GetEffects()->kind == BoardFX::kStarted || !Settled(60))
          return;
        Say("location " + Board()->GetLocationName() + " opened again");
        ReportStandalone();
        standaloneSince_ = seconds_;
        standaloneStep_ = 6;
        return;
      default: {
        // Its end is over: it does not run again (its closing words, the
        // board's darkening) in the seconds it would take.
        const bool again =
            level->GetEffects()->kind == BoardFX::kCompleted ||
            ShortPath(Location()->GetDialogManager()->GetCurrentDialogName()) == "dialog_end.xml";
        if (!again && seconds_ - standaloneSince_ < 10.0f) return;
        Say(again ? "the level's end runs again" : "the level stays solved, its end over");
        CloseWindow();
        return;
      }
    }
  }

  void ReportStandalone() {
    Level_Board* level = Location()->CurrentLevel();
    std::string dials;
    for (const char* name : {"Dial1", "Dial2", "Dial3"}) {
      if (GameObjectPuzzle* dial = FindPuzzleObject(*level, name))
        dials += " " + std::to_string(DialShows(*dial));
    }
    Say("level " + level->BoardName() + (level->IsSolveKept() ? " kept solved" : " not solved") +
        ", dials show" + dials);
    ReportOilAndSolved();
  }

  // The window closed by the player; the way out says when it has saved.
  void CloseWindow() {
    Say("close the window");
    closedByPlayer_ = true;
    stage_ = kDone;
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  }

  // AL_PLAY_TUTORIAL=<dialog file>: once that tutorial of the level shows its
  // line in full, the window is closed, as a player quits; the line is
  // reported, or that it did not come within a minute of play.
  void StepTutorialQuit() {
    const auto running = Location()->GetDialogManager()->GetCurrentDialog();
    const bool shows = running && ShortPath(running->GetName()) == tutorialToQuit_ &&
                       !running->GetSegments().empty() &&
                       running->GetSegments().front()->GetState() == GameDialog::Monolog::kShowing;
    if (!shows) {
      if (tutorialWaitStart_ < 0.0f) tutorialWaitStart_ = seconds_;
      if (seconds_ - tutorialWaitStart_ < 60.0f) return;
      Say("no " + tutorialToQuit_ + " within a minute");
    } else {
      ReportDialogText("tutorial says ");
    }
    CloseWindow();
  }

  // A change of the window as the desktop makes it: its focus taken away or
  // given back, or the window closed.
  static void PushWindowEvent(Uint8 change) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = playrun::ProgramWindowId();
    event.window.event = change;
    SDL_PushEvent(&event);
  }

  void StepFocus() {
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

  // --- The wheel presses nothing (AL_PLAY_HALL=wheel) ---

  // Every frame of a wheel's gesture: whether anything took it as a press.
  void WatchWheel() {
    if (wheelWatch_ && GetWidgetManager()->GetDownButtons() != 0) wheelPressed_ = true;
    Level_Board* level = wheelMode_ && Location() ? Location()->CurrentLevel() : nullptr;
    if (level != nullptr && level->play.carried != nullptr) wheelLifted_ = true;
  }

  // The wheel turned by notches over a point, watched.
  void WheelOver(const std::string& what, const Stage::Point2f& at, int notches) {
    Say("wheel over " + what);
    wheelWhat_ = what;
    wheelPressed_ = false;
    wheelWatch_ = true;
    openedBefore_ = openedAddresses;
    mouse_.Wheel(static_cast<int>(at.x), static_cast<int>(at.y), notches);
  }

  // Once its gesture has ended: what it pressed or opened (opened names what
  // the screen shows that was not there before, empty for nothing).
  void SayWheelResult(std::string opened) {
    wheelWatch_ = false;
    if (openedAddresses != openedBefore_) opened += std::string(opened.empty() ? "" : " and ") + "an address";
    std::string result;
    if (wheelPressed_) result = " pressed it";
    if (!opened.empty()) result += (result.empty() ? " opened " : " and opened ") + opened;
    Say("the wheel over " + wheelWhat_ + (result.empty() ? " pressed and opened nothing" : result));
  }

  static std::vector<PSButtonWidget*> ShownButtons(const std::vector<PSButtonWidget*>& buttons) {
    std::vector<PSButtonWidget*> shown;
    for (PSButtonWidget* button : buttons)
      if (button != nullptr && button->GetParent() != nullptr && button->IsVisible()) shown.push_back(button);
    return shown;
  }

  // What the main menu shows over itself, or where it went; empty for nothing.
  static std::string MenuOpened(const MainScreen& menu) {
    if (menu.GetState() != MainScreen::kActive) return "the way out of the menu";
    if (menu.GetCreditsScreen()) return "the credits";
    if (menu.GetProfileDialog()) return "the players";
    if (menu.GetDifficultyDialog()) return "the difficulty choice";
    if (menu.GetNewGameDialog()) return "the new-game question";
    return std::string();
  }

  // The more-games panel's list of games once its page is shown, or null.
  static standin::WebView* FindGamesList(standin::View* view) {
    if (view == nullptr || view->hidden()) return nullptr;
    if (auto* web = dynamic_cast<standin::WebView*>(view)) {
      if (web->pageURL().find("games.html") != std::string::npos && !web->isLoading() &&
          web->frameCount() > 0)
        return web;
    }
    for (standin::View* subview : view->subviews())
      if (standin::WebView* found = FindGamesList(subview)) return found;
    return nullptr;
  }

  // What the panel did: closed, or its list gone for another page.
  std::string PanelOpened() const {
    if (!CMoreGames::IsFullyShown()) return "the panel's way out";
    if (FindGamesList(standin::Window::keyWindow()) == nullptr) return "another page";
    return std::string();
  }

  // On the main menu, before Play: a notch over each of its buttons, then,
  // in the more-games panel opened by a click on its grip, notches over the
  // list of games; then the panel is closed by its Close button.
  void StepWheelMenu(MainScreen& menu) {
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
  bool StepWheelUnderLine(TutorialCloseDlg* question) {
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
      wheelLine_ = running->GetSegments().back().get();
      Say("wheel over the hall under the line " +
          running->GetSegments().back()->GetSpeaker().texts.front().text);
      mouse_.Wheel(ScreenSize::width / 2, ScreenSize::height / 3, 1);
      wheelLineStep_ = 1;
      return false;
    }
    if (mouse_.Busy() || !Settled(20)) return false;
    const bool shows = running && !running->GetSegments().empty() &&
                       running->GetSegments().back().get() == wheelLine_ &&
                       running->GetSegments().back()->GetState() == GameDialog::Monolog::kShowing;
    Say(shows ? "the line still shows after the wheel" : "the wheel stepped the line on");
    wheelLineStep_ = 2;
    return false;
  }

  // What the in-game menu shows, or where it went; empty for nothing.
  std::string InGameMenuOpened() const {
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
  void StepWheelHall() {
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
          glass =
              Stage::GetViewMatrix().MulPoint(Stage::Point2f{b.x + b.width / 2.0f, b.y + b.height / 2.0f});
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

  // --- Useless clicks and the open drawer (AL_PLAY_HALL=miss) ---

  // Where a click goes: the feather, nothing (board point 600, 120: above
  // the book, left of the moon), the drawer, beside the open drawer's frame,
  // or its close zone under the frame.
  enum class MissClick { kFeather, kNothing, kDrawer, kBeside, kCloseZone };

  // Whether the view has stood still for a while (a zoom runs its course).
  bool ViewSettled() {
    const Stage::ViewRect view = Stage::GetViewRect();
    const bool same = view.x == lastView_.x && view.y == lastView_.y && view.width == lastView_.width &&
                      view.height == lastView_.height;
    lastView_ = view;
    stillFrames_ = same ? stillFrames_ + 1 : 0;
    return stillFrames_ >= 10;
  }

  // A board point beside the open drawer's frame that the view shows: left
  // of it, right of it or above it, off its picture and off its close zone.
  bool BesideTheDrawer(GameObjectNormal& drawer, Stage::Point2f* at) {
    const Stage::TRect<int> frame = drawer.ContainerFrameRect();
    const Stage::ViewRect view = Stage::GetViewRect();
    const Stage::Point2f candidates[] = {{frame.x - 25.0f, frame.y + frame.height / 2.0f},
                                         {frame.x + frame.width + 25.0f, frame.y + frame.height / 2.0f},
                                         {frame.x + frame.width / 2.0f, frame.y - 25.0f}};
    for (const Stage::Point2f& point : candidates) {
      if (point.x < view.x || point.y < view.y || point.x > view.x + view.width || point.y > view.y + view.height)
        continue;
      if (drawer.IsOnContainerFrame(static_cast<int>(point.x), static_cast<int>(point.y))) continue;
      *at = Stage::GetViewMatrix().MulPoint(point);
      return true;
    }
    return false;
  }

  // Clicks with the desktop's mouse, each followed by whether a penalty mark
  // showed for it and whether the drawer is open: the feather (found),
  // nothing twice, the drawer (opened), beside its frame twice, its close
  // zone, nothing twice again.
  void StepMisses() {
    static constexpr MissClick kClicks[] = {MissClick::kFeather, MissClick::kNothing,   MissClick::kNothing,
                                            MissClick::kDrawer,  MissClick::kBeside,    MissClick::kBeside,
                                            MissClick::kCloseZone, MissClick::kNothing, MissClick::kNothing};
    static constexpr const char* kNames[] = {"Feather", "nothing", "Drawer", "beside the drawer's frame",
                                             "the drawer's close zone"};
    if (mouse_.Busy()) return;
    GameObjectNormal* drawer = ObjectNamed("Drawer");
    const size_t marks = Location()->GetPenalties() ? Location()->GetPenalties()->Size() : 0;
    if (missWatch_ > 0) {
      // The frames after the click (a mark lives half a second): one shows or none.
      missMarked_ = missMarked_ || marks > 0;
      if (--missWatch_ > 0) return;
      Say(std::string(missMarked_ ? "a mark" : "no mark") + ", drawer " + (drawer && drawer->open ? "open" : "closed"));
    }
    // The next click once the view and the marks are still.
    if (!ViewSettled() || marks > 0 || !Settled(10)) return;
    if (!drawerPictured_ && drawer != nullptr && drawer->open && drawer->openProgress >= 1.0f) {
      PictureOpenFrame(*drawer);
      return;
    }
    if (missIndex_ >= std::size(kClicks)) {
      Finish("misses done");
      return;
    }
    const MissClick click = kClicks[missIndex_];
    Stage::Point2f at{0.0f, 0.0f};
    bool found = true;
    switch (click) {
      case MissClick::kFeather:
      case MissClick::kDrawer:
        found = ObjectOnScreen(click == MissClick::kFeather ? "Feather" : "Drawer", &at);
        break;
      case MissClick::kNothing:
        at = Stage::GetViewMatrix().MulPoint(Stage::Point2f{600.0f, 120.0f});
        break;
      case MissClick::kBeside:
        found = drawer != nullptr && drawer->open && BesideTheDrawer(*drawer, &at);
        break;
      case MissClick::kCloseZone: {
        found = drawer != nullptr && drawer->open;
        if (!found) break;
        const Stage::TRect<int> frame = drawer->ContainerFrameRect();
        at = Stage::GetViewMatrix().MulPoint(
            Stage::Point2f{frame.x + frame.width / 2.0f, static_cast<float>(frame.y + frame.height + 5)});
        break;
      }
    }
    const char* name = kNames[static_cast<int>(click)];
    if (!found) {
      Finish(std::string("no place to click ") + name);
      return;
    }
    Say(std::string("click ") + name);
    mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
    missWatch_ = 30;
    missMarked_ = false;
    ++missIndex_;
  }

  // --- Pictures of the presented frame, for the tests to look at ---

  // Asks the stand-in for the next presented frame as a picture in the save
  // folder (as the input line "shot PATH" does); the path.
  std::string AskPicture(const std::string& name) const {
    const char* folder = std::getenv("KD_DATA_PATH");
    const std::string path = std::string(folder ? folder : ".") + "/" + name + ".ppm";
    standin::requestFrameShot(path);
    return path;
  }

  static std::string ScreenRect(const Stage::Point2f& from, const Stage::Point2f& to) {
    return std::to_string(static_cast<int>(std::lround(from.x))) + "," +
           std::to_string(static_cast<int>(std::lround(from.y))) + " to " +
           std::to_string(static_cast<int>(std::lround(to.x))) + "," +
           std::to_string(static_cast<int>(std::lround(to.y)));
  }

  // The open container's frame, faded in whole (AL_PLAY_HALL=miss): the
  // picture and where the frame's picture lies on the screen.
  void PictureOpenFrame(GameObjectNormal& container) {
    drawerPictured_ = true;
    const Stage::TRect<int> frame = container.ContainerFrameRect();
    const auto& view = Stage::GetViewMatrix();
    const Stage::Point2f from =
        view.MulPoint(Stage::Point2f{static_cast<float>(frame.x), static_cast<float>(frame.y)});
    const Stage::Point2f to = view.MulPoint(Stage::Point2f{static_cast<float>(frame.x + frame.width),
                                                           static_cast<float>(frame.y + frame.height)});
    Say("picture " + AskPicture("open_frame") + " of the open " + ShortName(container.GetName()) +
        "'s frame at " + ScreenRect(from, to));
  }

  // The hint character back at rest after pointing at a hint
  // (AL_PLAY_HALL=hint): the picture and where the hint button lies on the
  // screen.
  void PictureHintCharacter() {
    const Gui_Board* hud = Board()->GetHud();
    const CFillingButton* button = hud->GetHintButton();
    const Stage::Point2f from{static_cast<float>(hud->GetX() + button->GetX()),
                              static_cast<float>(hud->GetY() + button->GetY())};
    const Stage::Point2f to{from.x + static_cast<float>(button->GetWidth()),
                            from.y + static_cast<float>(button->GetHeight())};
    Say("picture " + AskPicture("hint_character") + " of the hint button at " + ScreenRect(from, to));
  }

  // --- Drags with the mouse (AL_PLAY_HALL=drag) ---

  // After a let-go, whether a label shows (the first one seen is kept).
  void WatchLabel() {
    // From the release on: the drag's events are all given first.
    if (!labelWatch_ || !Board() || mouse_.Busy()) return;
    if (labelDelay_ > 0) {
      --labelDelay_;
      return;
    }
    GameObject* hovered = Board()->GetHoveredObject();
    if (labelSeen_.empty() && Board()->IsHoverPopupShown() && hovered != nullptr)
      labelSeen_ = hovered->GetTooltipText();
  }

  // The object pressed at its place on screen, dragged in steps onto the
  // target's and let go there; false when either is missing.
  bool DragOnto(const char* name, const char* target) {
    GameObjectNormal* object = ObjectNamed(name);
    GameObjectNormal* onto = ObjectNamed(target);
    if (object == nullptr || onto == nullptr) return false;
    const auto centre = [](GameObjectNormal& o) {
      const Stage::TRect<int> b = o.GetBounds();
      return Stage::GetViewMatrix().MulPoint(Stage::Point2f{b.x + b.width / 2.0f, b.y + b.height / 2.0f});
    };
    const Stage::Point2f from = centre(*object), to = centre(*onto);
    Say(std::string("drag ") + name + " onto " + target);
    mouse_.Drag(static_cast<int>(from.x), static_cast<int>(from.y), static_cast<int>(to.x),
                static_cast<int>(to.y), 8, false);
    labelWatch_ = true;
    labelDelay_ = 3;  // the release is taken at the next pump
    labelSeen_.clear();
    return true;
  }

  // The frame the box's first dial turns at: whether its close-up was still
  // starting, and whether its click sounds (the click is short: it is
  // looked at before the level's update lets it go).
  void WatchDialTurn() {
    if (dragStep_ != kDragDialTurned || !dialTurn_.empty()) return;
    GameObjectPuzzle* dial = BoxObject("Dial1");
    if (dial == nullptr || dial->state == dialBefore_) return;
    const bool starting = Box()->GetEffects() && Box()->GetEffects()->kind == BoardFX::kStarted;
    const bool sounds =
        std::any_of(dial->GetSoundCues().begin(), dial->GetSoundCues().end(),
                    [](const SoundCue& cue) { return cue.instance != nullptr || cue.pending; });
    dialTurn_ = std::string(starting ? "in the close-up's first second" : "after its first second") +
                (sounds ? ", its click sounds" : ", silent");
  }

  // What became of a dragged object, and of the labels, once let go.
  void ReportDragged(const char* name, const char* target, bool labelLooked = true) {
    labelWatch_ = false;
    GameObjectNormal* object = ObjectNamed(name);
    if (object == nullptr) {
      Say(std::string("no object ") + name);
      return;
    }
    if (object->GetState() >= GameObjectNormal::kFound) {
      Say(std::string(name) + " used on " + target);
    } else if (object->carried) {
      Say(std::string(name) + " left floating over " + target);
    } else {
      Say(std::string(name) + " went back");
    }
    if (!labelLooked) return;
    Say(labelSeen_.empty() ? std::string("no label once ") + name + " was let go"
                           : "a label stayed once " + std::string(name) + " was let go: " + labelSeen_);
  }

  // The Hall's pieces dragged with the mouse: the glass onto the lantern,
  // the handle onto the wall cabinet (no place for it) and then onto the
  // lantern, the scroll onto the padlock (which wants the key) and then onto
  // the keeper; then a dial of the box turned by a click as its close-up
  // opens.
  void StepDragHall() {
    static constexpr const char* kDrags[][2] = {{"LanternGlass", "Lantern"},
                                                {"LanternHandle", "Cabinet"},
                                                {"LanternHandle", "Lantern"},
                                                {"Scroll", "Padlock"},
                                                {"Scroll", "Keeper"}};
    if (mouse_.Busy()) return;
    switch (dragStep_) {
      case kDragFeather:
        // While the feather lies about, every tap takes it: it goes first.
        if (!Settled(20)) return;
        mouseTaps_ = true;
        TapObject("Feather");
        dragStep_ = kDragNext;
        return;
      case kDragNext:
        if (!glowDone_) {
          glowDone_ = StepGlow();
          return;
        }
        if (!Settled(20)) return;
        if (dragIndex_ >= std::size(kDrags)) {
          dragStep_ = kDragBoxOpen;
          return;
        }
        if (!DragOnto(kDrags[dragIndex_][0], kDrags[dragIndex_][1])) {
          Finish("drag done");
          return;
        }
        dragUntil_ = -1.0f;
        dragStep_ = kDragLetGo;
        return;
      case kDragLetGo:
        // Looked at once the labels' delay has passed twice over.
        if (dragUntil_ < 0.0f) dragUntil_ = seconds_ + 2.0f;
        if (seconds_ < dragUntil_) return;
        ReportDragged(kDrags[dragIndex_][0], kDrags[dragIndex_][1]);
        ++dragIndex_;
        dragStep_ = kDragNext;
        return;
      case kDragBoxOpen: {
        // Once the lantern's dialog has gone.
        if (Location()->GetDialogManager()->IsBusy(true) || !Settled(20)) return;
        OpenCloseUp("Box");
        GameObjectPuzzle* dial = BoxObject("Dial1");
        if (dial == nullptr) {
          Finish("no box");
          return;
        }
        dialBefore_ = dial->state;
        dragStep_ = kDragDialClick;
        return;
      }
      case kDragDialClick: {
        GameObjectPuzzle* dial = BoxObject("Dial1");
        const Stage::Point2f at = OnScreen(*dial);
        Say("click Dial1 as the close-up opens");
        mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
        waited_ = 0;
        dragStep_ = kDragDialTurned;
        return;
      }
      case kDragDialTurned:
        if (dialTurn_.empty()) {
          if (++waited_ < 300) return;
          Finish("Dial1 did not turn");
          return;
        }
        Say("Dial1 turned " + dialTurn_);
        Finish("drag done");
        return;
    }
  }

  // --- A part carried with the button held lights the keys it passes
  // (AL_PLAY_HALL=drag, on the hard difficulty) ---

  // Where the lantern's glass is carried, one move of the mouse (a frame of
  // its own) each: onto the lantern, out from one of its slots along the
  // line from its centre, beside the lamp (the second key of the content's
  // copy, left of the lantern) or between the two keys.
  enum class GlowPlace { kOntoLantern, kOutFromSlot, kBesideLamp, kBetweenKeys };
  struct GlowRow {
    GlowPlace place;
    int slot;   // kOutFromSlot: the lantern's slot
    float out;  // kOutFromSlot: this far out from it (board pixels)
    bool open;  // the lantern's circle let open all the way, so that its slots stand still
  };
  static constexpr GlowRow kGlowRows[] = {
      {GlowPlace::kOntoLantern, 0, 0.0f, true},   {GlowPlace::kOutFromSlot, 0, 40.0f, false},
      {GlowPlace::kOutFromSlot, 1, 40.0f, false}, {GlowPlace::kOutFromSlot, 1, 56.0f, false},
      {GlowPlace::kOutFromSlot, 1, 40.0f, false}, {GlowPlace::kOntoLantern, 0, 0.0f, false},
      {GlowPlace::kOutFromSlot, 0, 56.0f, false}, {GlowPlace::kBesideLamp, 0, 0.0f, false},
      {GlowPlace::kBetweenKeys, 0, 0.0f, false},
  };

  static Vector2 BoundsCentre(GameObjectNormal& object) {
    const Stage::TRect<int> b = object.GetBounds();
    return Vector2(static_cast<float>(b.x) + static_cast<float>(b.width) / 2.0f,
                   static_cast<float>(b.y) + static_cast<float>(b.height) / 2.0f);
  }

  // The board point of a row; false when a key is missing.
  bool GlowPoint(const GlowRow& row, Vector2* at) {
    GameObjectNormal* lantern = ObjectNamed("Lantern");
    GameObjectNormal* lamp = ObjectNamed("Lamp");
    if (lantern == nullptr || (row.place >= GlowPlace::kBesideLamp && lamp == nullptr)) return false;
    const Vector2 centre = BoundsCentre(*lantern);
    switch (row.place) {
      case GlowPlace::kOntoLantern:
        *at = centre;
        return true;
      case GlowPlace::kOutFromSlot: {
        const Vector2 slot = lantern->KeySlotPoint(row.slot);
        const float dx = slot.x - centre.x, dy = slot.y - centre.y;
        const float length = std::hypot(dx, dy);
        if (length <= 0.0f) return false;
        *at = Vector2(slot.x + dx / length * row.out, slot.y + dy / length * row.out);
        return true;
      }
      case GlowPlace::kBesideLamp:
        // Inside the lamp's reach, far outside the lantern's.
        *at = Vector2(BoundsCentre(*lamp).x - 50.0f, BoundsCentre(*lamp).y);
        return true;
      case GlowPlace::kBetweenKeys:
        // Inside the reach of both.
        *at = Vector2((centre.x + BoundsCentre(*lamp).x) / 2.0f, (centre.y + BoundsCentre(*lamp).y) / 2.0f);
        return true;
    }
    return false;
  }

  static std::string GlowPlaceText(const GlowRow& row) {
    switch (row.place) {
      case GlowPlace::kOntoLantern:
        return "onto the Lantern";
      case GlowPlace::kOutFromSlot:
        return std::to_string(static_cast<int>(row.out)) + " px out from the Lantern's slot " +
               std::to_string(row.slot);
      case GlowPlace::kBesideLamp:
        return "beside the Lamp";
      case GlowPlace::kBetweenKeys:
        return "between the Lantern and the Lamp";
    }
    return "";
  }

  // Each key's light as the last frame left it: "Lantern lit, Lamp dark".
  std::string KeysLit() const {
    std::string text;
    for (const char* name : {"Lantern", "Lamp"}) {
      const GameObjectNormal* key = ObjectNamed(name);
      text += (text.empty() ? "" : ", ") + std::string(name) +
              (key == nullptr ? " missing"
               : key->lit     ? " lit"
                              : " dark");
    }
    return text;
  }

  // The lantern's glass pressed, carried with the button held through the
  // rows, each reported once the frame after the move has judged it, and let
  // go where it lay; true once done.
  bool StepGlow() {
    if (mouse_.Busy()) return false;
    switch (glowStep_) {
      case kGlowPress:
        if (!Settled(20)) return false;
        if (!ObjectOnScreen("LanternGlass", &glowPressAt_)) {
          Say("no LanternGlass to carry");
          return true;
        }
        Say("press LanternGlass and carry it with the button held");
        mouse_.Press(static_cast<int>(glowPressAt_.x), static_cast<int>(glowPressAt_.y));
        glowStep_ = kGlowMove;
        return false;
      case kGlowMove: {
        if (glowRow_ >= std::size(kGlowRows)) {
          Say("let go LanternGlass where it lay");
          mouse_.Release(static_cast<int>(glowPressAt_.x), static_cast<int>(glowPressAt_.y));
          glowStep_ = kGlowLetGo;
          glowFrames_ = 0;
          return false;
        }
        if (!GlowPoint(kGlowRows[glowRow_], &glowAim_)) {
          Say("no keys to carry LanternGlass to");
          return true;
        }
        const Stage::Point2f screen = Stage::GetViewMatrix().MulPoint(Stage::Point2f{glowAim_.x, glowAim_.y});
        mouse_.Move(static_cast<int>(std::lround(screen.x)), static_cast<int>(std::lround(screen.y)));
        glowStep_ = kGlowJudged;
        glowFrames_ = 0;
        return false;
      }
      case kGlowJudged: {
        // The move is pumped at the next frame and judged by its update.
        const GlowRow& row = kGlowRows[glowRow_];
        const GameObjectNormal* lantern = ObjectNamed("Lantern");
        if (++glowFrames_ < 3) return false;
        if (row.open && lantern->lit && lantern->glowAlpha < 255.0f && glowFrames_ < 900) return false;
        // Where the game took the pointer, against where it was aimed (a
        // pixel of the screen is two of the board).
        int x = 0, y = 0;
        Location()->CurrentLevel()->ScenePointer(&x, &y);
        const float off = std::hypot(static_cast<float>(x) - glowAim_.x, static_cast<float>(y) - glowAim_.y);
        Say("LanternGlass carried " + GlowPlaceText(row) + ": " + KeysLit() +
            (off > 3.0f ? " (the pointer " + std::to_string(static_cast<int>(off)) + " px off its aim)"
                        : ""));
        ++glowRow_;
        glowStep_ = kGlowMove;
        return false;
      }
      case kGlowLetGo:
        if (++glowFrames_ < 10) return false;
        ReportDragged("LanternGlass", "where it lay", false);
        return true;
    }
    return true;
  }

  // A placed particle system that objects switch, looked at the frame after
  // they have all finished: whether it switched in their frame or the next.
  // The sources are kept by name: a level that goes away takes its objects.
  void WatchPlacedSystems() {
    Level_Board* level = Location() ? Location()->CurrentLevel() : nullptr;
    if (level != watchedLevel_) {
      systemWatch_.clear();
      watchedLevel_ = level;
    }
    if (level == nullptr) return;
    const auto finished = [level](const std::string& name) {
      for (const auto& object : level->GetNormalObjects()) {
        if (object->GetName() == name) return object->GetState() == GameObjectNormal::kFinished;
      }
      return false;
    };
    for (const auto& system : level->GetNamedParticles()) {
      if (system->info == nullptr) continue;
      const std::string name = ShortName(system->info->name.str());
      SystemWatch& watch = systemWatch_[name];
      if (watch.reported) continue;
      if (watch.atFinish >= 0) {
        watch.reported = true;
        const std::string source = ShortName(watch.sources.back());
        const std::string now = system->state == PSystemObj::kOn ? "on" : "off";
        Say(name + (watch.atFinish != watch.before
                        ? " switched " + now + " in the frame " + source + " finished"
                    : system->state != watch.atFinish
                        ? " switched " + now + " the frame after " + source + " finished"
                        : " not switched the frame after " + source + " finished"));
        continue;
      }
      // The sources are known while the system waits for them (it forgets
      // them once switched).
      if (!system->waitList.empty()) {
        watch.sources.clear();
        for (const GameObjectNormal* source : system->waitList) watch.sources.push_back(source->GetName());
      }
      if (watch.sources.empty() || !std::all_of(watch.sources.begin(), watch.sources.end(), finished)) {
        watch.before = system->state;
        watch.seenWaiting = !watch.sources.empty();
      } else if (watch.seenWaiting) {
        watch.atFinish = system->state;
      }
    }
  }

  // --- Carried pieces let go every way (AL_PLAY_HALL=carry) ---

  // How a piece lifted by a click is let go.
  enum class LetGo {
    kClickOnto,
    kDragOnto,
    kDragOntoOnceADialogShows,
    kClickOntoOnceNoDialogShows,
    kDragOntoButton,
    kClickButton,
    kFocusLost,
    kTutorialQuestion,  // the tutorials' question comes up over everything
    kAchievementNotice  // an achievement's notice shows and is clicked
  };
  struct CarryCase {
    const char* piece;
    LetGo how;
    const char* onto;  // an object of the hall, or "Menu" or "Hint"
    bool nextAtOnce;   // the next piece is clicked at once, before a dialog comes up
  };

  Stage::Point2f HudButtonCentre(const std::string& name) {
    Gui_Board* hud = Board()->GetHud();
    return ScreenCentre(name == "Menu" ? static_cast<Stage::WidgetContainer*>(hud->GetMenuButton())
                                       : static_cast<Stage::WidgetContainer*>(hud->GetHintButton()));
  }

  // The tutorials' question put to the player again (as the first location
  // asks it of a new one): the answer is kept aside until it has gone.
  void AskTutorialQuestion() {
    answerKept_ = CurrentProfile().progress.tutorialAnswer;
    EditCurrentProfile().progress.tutorialAnswer = -1;
    Location()->ShowTutorialCloseDialog();
  }

  // The question answered No with a click once it shows in full, and the
  // player's own answer back once it has gone; true once all is as before.
  bool PutTutorialQuestionAway() {
    TutorialCloseDlg* question = Location()->GetTutorialCloseDialog();
    if (question != nullptr) {
      if (!questionClicked_ && question->GetFade() >= TutorialCloseDlg::kFadeMax) {
        questionClicked_ = true;
        Say("click No");
        const Stage::Point2f at = ScreenCentre(question->GetSecondButton());
        mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
      }
      return false;
    }
    if (questionClicked_) EditCurrentProfile().progress.tutorialAnswer = answerKept_;
    questionClicked_ = false;
    return true;
  }

  // An achievement not yet unlocked is unlocked; once its notice shows, a
  // click on it. False while the notice is still to come.
  bool ClickAchievementNotice() {
    AchievementManager* achievements = AchievementManager::Instance();
    if (!noticeAsked_) {
      for (int index = 0; index < kAchievementCount && !noticeAsked_; ++index) {
        if (achievements->Get(index)->unlocked) continue;
        achievements->Unlock(index);
        noticeAsked_ = true;
      }
      return false;
    }
    if (achievements->CurrentNotice() < 0 || achievements->Banner().width <= 0) return false;
    noticeAsked_ = false;
    const Stage::TRect<int>& banner = achievements->Banner();
    Say("click the achievement notice");
    mouse_.Click(banner.x + banner.width / 2, banner.y + banner.height / 2);
    return true;
  }

  // The let-go of a carried piece: a drag starts where the pointer rests,
  // on the carried picture.
  void LetGoOfCarried(const CarryCase& c) {
    hintsBefore_ = CurrentProfile().hintsUsed;
    if (c.how == LetGo::kTutorialQuestion) {
      Say(std::string("the tutorial question comes up with ") + c.piece + " carried");
      AskTutorialQuestion();
      labelWatch_ = true;
      labelDelay_ = 3;
      labelSeen_.clear();
      return;
    }
    if (c.how == LetGo::kFocusLost) {
      Say(std::string("the window loses the focus with ") + c.piece + " carried");
      PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
      labelWatch_ = true;
      labelDelay_ = 3;
      labelSeen_.clear();
      return;
    }
    const bool button = c.how == LetGo::kDragOntoButton || c.how == LetGo::kClickButton;
    Stage::Point2f to{0.0f, 0.0f};
    if (button) {
      if (std::string(c.onto) == "Hint") Board()->FillHintButton();  // it may still be recharging
      to = HudButtonCentre(c.onto);
    } else if (!ObjectOnScreen(c.onto, &to)) {
      Finish(std::string("no ") + c.onto);
      return;
    }
    const bool click = c.how == LetGo::kClickOnto || c.how == LetGo::kClickOntoOnceNoDialogShows ||
                       c.how == LetGo::kClickButton;
    Say(std::string(click ? "click " : "drag ") + c.piece + (click ? " then " : " onto ") + c.onto +
        (button ? " button" : ""));
    if (click) {
      mouse_.Click(static_cast<int>(to.x), static_cast<int>(to.y));
    } else {
      mouse_.Drag(static_cast<int>(lastTapAt_.x), static_cast<int>(lastTapAt_.y), static_cast<int>(to.x),
                  static_cast<int>(to.y), 8, false);
    }
    labelWatch_ = !c.nextAtOnce;
    labelDelay_ = 3;  // the release is taken at the next pump
    labelSeen_.clear();
  }

  // The Hall's pieces lifted by a click and then let go each way: a click
  // or a drag where nothing takes them, a drag released over a button of
  // the heads-up display (where a tap beneath would use them), a click on a
  // button, the window losing the focus (which opens the menu), a click or
  // a drag onto what takes them; and the scroll carried as a dialog comes
  // up, dragged where nothing takes it while the dialog shows, then clicked
  // while it shows (the dialog takes that click) and given to the keeper by
  // a click once it has gone.
  void StepCarryHall() {
    static constexpr CarryCase kCases[] = {
        {"Scroll", LetGo::kDragOntoButton, "Hint", false},
        {"Scroll", LetGo::kDragOntoButton, "Menu", false},
        {"LanternGlass", LetGo::kClickOnto, "Cabinet", false},
        {"LanternGlass", LetGo::kDragOnto, "Cabinet", false},
        {"LanternGlass", LetGo::kClickButton, "Hint", false},
        {"LanternGlass", LetGo::kClickButton, "Menu", false},
        {"LanternGlass", LetGo::kFocusLost, "the window", false},
        {"LanternGlass", LetGo::kTutorialQuestion, "the tutorial question", false},
        {"LanternGlass", LetGo::kAchievementNotice, "the achievement notice", false},
        {"LanternGlass", LetGo::kDragOnto, "Lantern", false},
        {"LanternHandle", LetGo::kClickOnto, "Lantern", true},
        {"Scroll", LetGo::kDragOntoOnceADialogShows, "Padlock", false},
        {"Scroll", LetGo::kClickOntoOnceNoDialogShows, "Keeper", false},
    };
    if (mouse_.Busy()) return;
    const CarryCase* c = carryIndex_ < std::size(kCases) ? &kCases[carryIndex_] : nullptr;
    switch (carryStep_) {
      case kCarryFeather:
        // While the feather lies about, every tap takes it: it goes first.
        if (!Settled(20)) return;
        mouseTaps_ = true;
        TapObject("Feather");
        carryStep_ = kCarryPick;
        return;
      case kCarryPick:
        if (c == nullptr) {
          Finish("carry done");
          return;
        }
        // Once the question has gone and the notice flown.
        if (!PutTutorialQuestionAway() || AchievementManager::Instance()->IsNotifying()) return;
        if (!(carryIndex_ > 0 && kCases[carryIndex_ - 1].nextAtOnce) && !Settled(20)) return;
        if (!BackToTheWholeBoard()) return;
        if (Location()->GetDialogManager()->IsBusy(true))
          Say(std::string("a dialog shows as ") + c->piece + " is clicked");
        if (!TapObject(c->piece)) {
          Finish(std::string("no ") + c->piece);
          return;
        }
        carryStep_ = kCarryLift;
        return;
      case kCarryLift: {
        // The click is taken at the next pumps.
        GameObjectNormal* piece = ObjectNamed(c->piece);
        if (++carryWaited_ < 4 || piece == nullptr || !piece->carried) {
          if (carryWaited_ < 60) return;
          Finish(std::string(c->piece) + " not carried");
          return;
        }
        // Resting on it, the pointer shows the piece's label.
        if (!Board()->IsHoverPopupShown() && carryWaited_ < 120) return;
        carryWaited_ = 0;
        GameObject* hovered = Board()->GetHoveredObject();
        Say(std::string(c->piece) + " carried");
        if (Board()->IsHoverPopupShown() && hovered) Say("label shown: " + hovered->GetTooltipText());
        carryStep_ = kCarryLetGo;
        return;
      }
      case kCarryLetGo:
        if (c->how == LetGo::kDragOntoOnceADialogShows) {
          if (!Location()->GetDialogManager()->IsBusy(true)) {
            if (++carryWaited_ < 600) return;
            Finish("no dialog came up");
            return;
          }
          carryWaited_ = 0;
          Say(std::string(c->piece) + (ObjectNamed(c->piece)->carried ? " still carried" : " let go") +
              " as a dialog shows");
        } else if (c->how == LetGo::kAchievementNotice) {
          if (!ClickAchievementNotice()) {
            if (++carryWaited_ < 600) return;
            Finish("no achievement notice showed");
            return;
          }
          carryWaited_ = 0;
          hintsBefore_ = CurrentProfile().hintsUsed;
          labelWatch_ = true;
          labelDelay_ = 3;
          labelSeen_.clear();
          carryUntil_ = -1.0f;
          carryStep_ = kCarryAfter;
          return;
        } else if (c->how == LetGo::kClickOntoOnceNoDialogShows) {
          if (Location()->GetDialogManager()->IsBusy(true)) {
            if (++carryWaited_ < 1800) return;
            Finish("the dialog did not go");
            return;
          }
          carryWaited_ = 0;
          Say(std::string(c->piece) + (ObjectNamed(c->piece)->carried ? " still carried" : " let go") +
              " once the dialog has gone");
        }
        LetGoOfCarried(*c);
        carryUntil_ = -1.0f;
        carryStep_ = kCarryAfter;
        return;
      case kCarryAfter: {
        // Looked at once the labels' delay has passed twice over (at once
        // when the next piece must be clicked before a dialog comes up).
        if (c->nextAtOnce) {
          if (!Settled(2)) return;
        } else {
          if (carryUntil_ < 0.0f) carryUntil_ = seconds_ + 2.0f;
          if (seconds_ < carryUntil_) return;
        }
        ReportDragged(c->piece, c->onto, !c->nextAtOnce);
        // A piece left floating is put back, so that the next cases still tell.
        if (GameObjectNormal* piece = ObjectNamed(c->piece); piece != nullptr && piece->carried)
          Location()->ActiveBoard()->DropCarriedObject();
        Say(std::string("hints asked ") + std::to_string(CurrentProfile().hintsUsed - hintsBefore_) +
            ", menu " + (Board()->GetHud()->GetMenu()->IsShown() ? "open" : "closed"));
        if (c->how == LetGo::kFocusLost) PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
        if (Board()->GetHud()->GetMenu()->IsShown()) {
          Say("click Continue");
          const Stage::Point2f at = ScreenCentre(Board()->GetHud()->GetMenu()->FindButton(kMenuIdContinue));
          mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
        }
        ++carryIndex_;
        carryStep_ = kCarryPick;
        return;
      }
    }
  }

  // --- A belt-pack item let go over each button of the heads-up display
  // (AL_PLAY_HALL=pack) ---

  struct PackCase {
    bool drag;           // dragged out of its slot; else tapped there, then the button clicked
    const char* button;  // "Menu", "Hint", or "Skip" (the box's close-up open)
  };

  PSButtonWidget* HudButton(const std::string& name) {
    Gui_Board* hud = Board()->GetHud();
    return name == "Menu"   ? hud->GetMenuButton()
           : name == "Hint" ? static_cast<PSButtonWidget*>(hud->GetHintButton())
                            : hud->GetSkipButton();
  }

  // Where the belt pack shows the item at rest; false while it does not.
  bool PackItemAt(const char* item, Vector2* at) {
    Orix::BeltPackWidget* pack = Board()->GetBeltPack();
    const int32_t index = FindBeltPackItem(item);
    for (int32_t slot = 0; pack && index >= 0 && slot < pack->Slots().Count(); ++slot) {
      const Orix::ItemSlot* shown = pack->Slots().At(slot);
      if (!shown || shown->item != index || shown->displayedUnits <= 0 || shown->RunningAnimas() > 0)
        continue;
      *at = pack->Slots().ScreenPosition(*shown);
      return true;
    }
    return false;
  }

  // The key in the belt pack let go over each button of the heads-up
  // display, dragged out of its slot or tapped there first: each time it
  // goes back to its slot and nothing under the button, nor the button,
  // answers.
  void StepPackHall() {
    static constexpr PackCase kCases[] = {{true, "Menu"},  {true, "Hint"}, {false, "Menu"},
                                          {false, "Hint"}, {true, "Skip"}, {false, "Skip"}};
    if (mouse_.Busy()) return;
    if (packIndex_ >= std::size(kCases)) {
      Finish("pack done");
      return;
    }
    const PackCase& c = kCases[packIndex_];
    GameDialog::DialogManager* dialogs = Location()->GetDialogManager();
    switch (packStep_) {
      case 0: {
        if (std::string(c.button) == "Skip" && !Location()->CurrentPopup()) OpenCloseUp("Box");
        // Once the close-up has started and what it began with has gone.
        Level_Board* active = Location()->ActiveBoard();
        if (!active || !active->GetEffects() || active->GetEffects()->kind == BoardFX::kStarted ||
            dialogs->IsBusy(false) || !Settled(20))
          return;
        Vector2 at;
        PSButtonWidget* button = HudButton(c.button);
        if (button == nullptr || !PackItemAt("OBJ_key", &at)) {
          if (++packWaited_ < 600) return;
          Finish(std::string("no OBJ_key or no ") + c.button + " button");
          return;
        }
        packWaited_ = 0;
        const Stage::Point2f to = ScreenCentre(button);
        packButtonAt_ = to;
        hintsBefore_ = CurrentProfile().hintsUsed;
        if (c.drag) {
          Say(std::string("drag OBJ_key out of the belt pack onto the ") + c.button + " button");
          mouse_.Drag(static_cast<int>(at.x), static_cast<int>(at.y), static_cast<int>(to.x),
                      static_cast<int>(to.y), 8, false);
          packUntil_ = -1.0f;
          packStep_ = 2;
        } else {
          Say("click OBJ_key in the belt pack");
          mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
          packStep_ = 1;
        }
        return;
      }
      case 1:
        if (Board()->GetBeltPack()->GetHeldIndex() == -1) {
          if (++packWaited_ < 120) return;
          Finish("OBJ_key not held");
          return;
        }
        packWaited_ = 0;
        if (!Settled(10)) return;
        Say(std::string("click the ") + c.button + " button");
        mouse_.Click(static_cast<int>(packButtonAt_.x), static_cast<int>(packButtonAt_.y));
        packUntil_ = -1.0f;
        packStep_ = 2;
        return;
      default: {
        if (packUntil_ < 0.0f) packUntil_ = seconds_ + 1.5f;
        if (seconds_ < packUntil_) return;
        Vector2 at;
        const bool held = Board()->GetBeltPack()->GetHeldIndex() != -1;
        Say(std::string("OBJ_key ") +
            (held                         ? "still held"
             : PackItemAt("OBJ_key", &at) ? "back in its slot"
                                          : "gone") +
            " after the " + c.button + " button");
        const auto running = dialogs->GetCurrentDialog();
        const bool question =
            Location()->GetSkipPuzzleDialog() && Location()->GetSkipPuzzleDialog()->GetParent();
        Say(std::string("answered by ") + (running ? ShortPath(running->GetName()) : "no dialog") +
            ", hints asked " + std::to_string(CurrentProfile().hintsUsed - hintsBefore_) + ", menu " +
            (Board()->GetHud()->GetMenu()->IsShown() ? "open" : "closed") + ", skip question " +
            (question ? "shown" : "not shown"));
        if (held) Board()->ReturnHeldItem(0);
        if (running) dialogs->Skip(true);
        if (question) Tap(Location()->GetSkipPuzzleDialog()->GetSecondButton());
        if (Board()->GetHud()->GetMenu()->IsShown())
          Tap(Board()->GetHud()->GetMenu()->FindButton(kMenuIdContinue));
        ++packIndex_;
        packStep_ = 0;
        return;
      }
    }
  }

  // --- A tap in a close-up's first second (AL_PLAY_HALL=closeup, on a copy
  // of the content whose box's first dial speaks as it turns) ---

  // The box's close-up opened and its first dial clicked at once: whether
  // the close-up was still starting as the dial turned and its dialog came
  // up, and once the close-up has handed over to its play, that it has.
  void StepCloseUpTap() {
    if (mouse_.Busy()) return;
    Level_Board* box = Box();
    GameObjectPuzzle* dial = BoxObject("Dial1");
    const bool starting = box && box->GetEffects() && box->GetEffects()->kind == BoardFX::kStarted;
    switch (closeUpStep_) {
      case 0:
        if (!Settled(10)) return;
        OpenCloseUp("Box");
        if (BoxObject("Dial1") == nullptr) {
          Finish("no box");
          return;
        }
        dialBefore_ = BoxObject("Dial1")->state;
        closeUpStep_ = 1;
        return;
      case 1: {
        const Stage::Point2f at = OnScreen(*dial);
        Say("click Dial1 as the close-up opens");
        mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
        closeUpStep_ = 2;
        return;
      }
      case 2: {
        const std::string running = Location()->GetDialogManager()->GetCurrentDialogName();
        if (dial->state == dialBefore_ || running.empty()) {
          if (++closeUpWaited_ < 300) return;
          Finish("Dial1 did not turn and speak");
          return;
        }
        closeUpWaited_ = 0;
        Say(std::string("Dial1 turned ") +
            (starting ? "in the close-up's first second" : "after its first second") + ", " +
            ShortPath(running) + " shows");
        closeUpStep_ = 3;
        return;
      }
      default:
        if (starting) {
          if (++closeUpWaited_ < 3000) return;
          Finish("the close-up did not hand over");
          return;
        }
        Finish("the close-up handed over");
        return;
    }
  }

  // --- A piece of the box carried and let go each way (AL_PLAY_HALL=piece,
  // on a copy of the content whose box holds the piece "Gem" on its
  // platform "Tray" and the place "Socket" that takes it, reaching under
  // the menu button) ---

  enum class PieceLetGo {
    kDragOntoButton,
    kClickThenButton,
    kFocusLost,
    kDragOnto,
    kTapOutside,         // a click on the hall beside the close-up closes it
    kTutorialQuestion,   // the tutorials' question comes up over everything
    kAchievementNotice,  // an achievement's notice shows and is clicked
    kCutScene,           // the scene changes to the intro cut-scene, and back
    kCompleted           // the box is completed (as its skip would)
  };
  struct PieceCase {
    PieceLetGo how;
    const char* onto;  // "Menu" or "Skip", or a place of the box: "Tray", "Socket"
  };

  // Where a drag onto a place of the box ends: the tray's right end, away
  // from the gem lying on it, or the socket's right end, clear of the menu
  // button.
  Stage::Point2f BoxPointOf(const std::string& name) {
    Level_Board* box = Box();
    if (name == "Tray") {
      const PlatformInfo& tray = box->GetInfo().platforms.front();
      return Stage::GetViewMatrix().MulPoint(
          Stage::Point2f{tray.rect[0] + tray.rect[2] - 20.0f, tray.rect[1] + tray.rect[3] / 2.0f});
    }
    const Stage::TRect<int> bounds = BoxObject(name)->GetBounds();
    return Stage::GetViewMatrix().MulPoint(
        Stage::Point2f{bounds.x + bounds.width - 20.0f, bounds.y + bounds.height / 2.0f});
  }

  // The box's board, its close-up open or not.
  Level_Board* BoxBoard() const {
    for (Level_Board* popup : Location() ? Location()->GetPopups() : std::vector<Level_Board*>()) {
      if (popup->BoardName() == "Box") return popup;
    }
    return nullptr;
  }

  // Where the gem is: at its start, on a place, or still on the pointer.
  std::string GemState() {
    GameObjectPuzzle* gem = FindPuzzleObject(*BoxBoard(), "Gem");
    if (gem->carried) return "still carried";
    if (gem->placed) return std::string("mounted on ") + (gem->mountedOn ? gem->mountedOn->GetName() : "?");
    const Vector3 at = gem->GetGlobalPos();
    if (at.x == gem->startPos.x && at.y == gem->startPos.y) return "at its start, not mounted";
    return "left elsewhere";
  }

  // The gem left on the pointer or on a place is put back at its start by
  // hand, so that each case starts alike and tells on its own.
  void PutGemBack() {
    GameObjectPuzzle* gem = BoxObject("Gem");
    if (gem->mountedOn) gem->mountedOn->placed = false;
    gem->mountedOn = nullptr;
    gem->placed = gem->carried = false;
    gem->SetGlobalPos(gem->startPos.x, gem->startPos.y, gem->startPos.z);
  }

  // The gem lifted (dragged at once, or clicked first) and let go each way:
  // by a button, the focus, a place, a click on the hall beside the
  // close-up, the tutorials' question, a click on an achievement's notice,
  // the scene changing to the intro cut-scene and back with its press held,
  // and last the box completed; after each the gem is reported (where the
  // close-up shows it again), what opened closes, and the next click, on the
  // third dial, must turn it.
  void StepPieceCarry() {
    static constexpr PieceCase kCases[] = {
        {PieceLetGo::kDragOntoButton, "Menu"},
        {PieceLetGo::kDragOntoButton, "Skip"},
        {PieceLetGo::kClickThenButton, "Menu"},
        {PieceLetGo::kClickThenButton, "Skip"},
        {PieceLetGo::kFocusLost, "the window"},
        {PieceLetGo::kDragOnto, "Tray"},
        {PieceLetGo::kDragOnto, "Socket"},
        {PieceLetGo::kTapOutside, "the hall beside the close-up"},
        {PieceLetGo::kTutorialQuestion, "the tutorial question"},
        {PieceLetGo::kAchievementNotice, "the achievement notice"},
        {PieceLetGo::kCutScene, "the intro cut-scene"},
        {PieceLetGo::kCompleted, "the box's completion"},
    };
    if (mouse_.Busy()) return;
    Level_Board* box = Box();
    switch (pieceStep_) {
      case 0:  // the box's close-up open and played
        if (!box) OpenCloseUp("Box");
        box = Box();
        if (!box || !BoxObject("Gem") || !BoxObject("Socket")) {
          Finish("no box with a gem");
          return;
        }
        if (!box->GetEffects() || box->GetEffects()->kind != BoardFX::kPuzzle ||
            Location()->GetDialogManager()->IsBusy(false) || !Settled(20))
          return;
        for (const char* button : {"Menu", "Skip"}) {
          // The button's centre as a point of the box's board.
          const Stage::Point2f at = Stage::GetInverseViewMatrix().MulPoint(ScreenCentre(HudButton(button)));
          const bool over = BoxObject("Socket")->HitTest(Stage::TPoint<int>(static_cast<int>(at.x), static_cast<int>(at.y)));
          Say(std::string("the ") + button + " button at " + std::to_string(static_cast<int>(at.x)) + "," +
              std::to_string(static_cast<int>(at.y)) + (over ? " lies over the Socket" : " lies over no Socket"));
        }
        pieceStep_ = 1;
        return;
      case 1: {  // the gem lifted
        if (pieceIndex_ >= std::size(kCases)) {
          Finish("piece done");
          return;
        }
        if (!Settled(10)) return;
        const PieceCase& c = kCases[pieceIndex_];
        const Stage::Point2f gem = OnScreen(*BoxObject("Gem"));
        const bool drag = c.how == PieceLetGo::kDragOntoButton || c.how == PieceLetGo::kDragOnto;
        const Stage::Point2f to = drag ? (c.how == PieceLetGo::kDragOnto ? BoxPointOf(c.onto)
                                                                          : ScreenCentre(HudButton(c.onto)))
                                       : gem;
        Say(std::string(drag ? "drag Gem onto " : "click Gem, then ") + c.onto);
        if (drag) {
          mouse_.Drag(static_cast<int>(gem.x), static_cast<int>(gem.y), static_cast<int>(to.x),
                      static_cast<int>(to.y), 8, false);
          pieceStep_ = 3;
        } else if (c.how == PieceLetGo::kCutScene) {
          // Taken away from its place, the button held: what is saved tells.
          mouse_.Press(static_cast<int>(gem.x), static_cast<int>(gem.y));
          mouse_.Move(static_cast<int>(gem.x) - 40, static_cast<int>(gem.y));
          gemHeld_ = true;
          pieceStep_ = 2;
        } else {
          mouse_.Click(static_cast<int>(gem.x), static_cast<int>(gem.y));
          pieceStep_ = 2;
        }
        return;
      }
      case 2: {  // carried: let go of the other ways
        if (!Settled(10)) return;
        Say(std::string("Gem ") + (BoxObject("Gem")->carried ? "carried" : "not carried"));
        pieceStep_ = 6;
        return;
      }
      case 6: {
        const PieceCase& c = kCases[pieceIndex_];
        switch (c.how) {
          case PieceLetGo::kFocusLost:
            PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
            break;
          case PieceLetGo::kTapOutside:
            mouse_.Click(box->GetX() - 20, box->GetY() + box->GetHeight() / 2);
            break;
          case PieceLetGo::kTutorialQuestion:
            AskTutorialQuestion();
            break;
          case PieceLetGo::kAchievementNotice:
            if (!ClickAchievementNotice()) {
              if (++pieceWaited_ < 600) return;
              Finish("no achievement notice showed");
              return;
            }
            pieceWaited_ = 0;
            break;
          case PieceLetGo::kCutScene:
            Command("cm:scene.prev");
            break;
          case PieceLetGo::kCompleted:
            Command("cm:level.complete");
            break;
          default: {
            const Stage::Point2f at = ScreenCentre(HudButton(c.onto));
            mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
          }
        }
        pieceStep_ = 3;
        return;
      }
      case 3: {  // what became of it; what opened closes
        const PieceCase& c = kCases[pieceIndex_];
        if (c.how == PieceLetGo::kCutScene && gemHeld_) {
          // The button held through the scene change is let go on the cut-scene.
          if (ShownCutScene(*this) == nullptr) return;
          gemHeld_ = false;
          mouse_.Release(ScreenSize::width / 2, ScreenSize::height / 2);
          return;
        }
        if (c.how == PieceLetGo::kCompleted) {
          // Once the solved close-up has closed.
          Level_Board* solved = BoxBoard();
          if ((solved == nullptr || !solved->IsSolved() || Box() != nullptr) && ++pieceWaited_ < 3000) return;
        } else if (c.how == PieceLetGo::kTapOutside || c.how == PieceLetGo::kCutScene) {
          // The close-up open again (the location's own, after the cut-scene).
          if (!Location() || !Board()->GetManager() || !Location()->CurrentLevel() ||
              !Location()->CurrentLevel()->GetEffects() ||
              Location()->CurrentLevel()->GetEffects()->kind == BoardFX::kStarted)
            return;
          if (!box) {
            if (Settled(20)) OpenCloseUp("Box");
            return;
          }
          if (!box->GetEffects() || box->GetEffects()->kind != BoardFX::kPuzzle ||
              Location()->GetDialogManager()->IsBusy(false))
            return;
        }
        if (!Settled(30)) return;
        pieceWaited_ = 0;
        Say("Gem " + GemState() + " after " + c.onto);
        const ConfirmSkipPuzzleDlg* question = Location()->GetSkipPuzzleDialog();
        Say(std::string("menu ") + (Board()->GetHud()->GetMenu()->IsShown() ? "open" : "closed") +
            ", skip question " + (question && question->GetParent() ? "shown" : "not shown"));
        if (c.how == PieceLetGo::kFocusLost) PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
        if (c.how == PieceLetGo::kCompleted) {
          // Solved, the box's close-up is gone: no click on it comes next.
          ++pieceIndex_;
          pieceStep_ = 1;
          return;
        }
        PutGemBack();
        pieceStep_ = 4;
        return;
      }
      case 4: {  // the next click, once what opened has closed
        if (!Settled(30) || !PutTutorialQuestionAway() || AchievementManager::Instance()->IsNotifying()) return;
        ConfirmSkipPuzzleDlg* question = Location()->GetSkipPuzzleDialog();
        if (Board()->GetHud()->GetMenu()->IsShown()) {
          Say("click Continue");
          Tap(Board()->GetHud()->GetMenu()->FindButton(kMenuIdContinue));
          return;
        }
        if (question && question->GetParent()) {
          Say("keep the puzzle");
          Tap(question->GetSecondButton());
          return;
        }
        dialBefore_ = BoxObject("Dial3")->state;
        const Stage::Point2f at = OnScreen(*BoxObject("Dial3"));
        mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
        pieceStep_ = 5;
        return;
      }
      default:
        if (!Settled(30)) return;
        Say(BoxObject("Dial3")->state != dialBefore_ ? "the next click turned Dial3"
                                                      : "the next click on Dial3 was dropped");
        ++pieceIndex_;
        pieceStep_ = 1;
        return;
    }
  }

  // --- Each press and release judged at its own point (AL_PLAY_HALL=stroke,
  // on a copy of the content whose box holds the gem on its tray, the socket
  // that takes it under the menu button, the magnet, and a pointer-over
  // action on its second dial) ---

  enum class StrokeHow {
    kFromPack,       // the belt-pack item stroked out of its slot onto a button
    kFromHall,       // a hall object pressed and stroked onto a button
    kQuickClick,     // the belt-pack item taken by a click, then a quick click on a button
    kInBox,          // a piece of the box (or the magnet) stroked onto a button
    kAcrossTheFrame  // the magnet dragged out of the box's close-up and back over an object
  };
  struct StrokeCase {
    const char* what;  // "OBJ_key", a hall object, or a puzzle object of the box
    StrokeHow how;
    const char* onto;  // "Menu", "Hint", "Skip", or an object of the box
  };

  // A board point of the box on screen.
  static Stage::Point2f BoxOnScreen(float x, float y) {
    return Stage::GetViewMatrix().MulPoint(Stage::Point2f{x, y});
  }

  // Where the pointer brings the carried magnet over an object of the box:
  // the point the magnet tests (above it by 0.7 of its height) on the
  // object's place.
  Stage::Point2f MagnetOver(const std::string& name) {
    GameObjectPuzzle* magnet = BoxObject("cursor_magnet");
    const Vector2 at = BoxObject(name)->GetPos();
    const float raise = 0.7f * static_cast<float>(magnet->GetBounds().height);
    return BoxOnScreen(at.x + magnet->grabOffset.x, at.y + raise + magnet->grabOffset.y);
  }

  // Whether a screen point lies on a button of the heads-up display.
  bool OnHudButton(const Stage::Point2f& at) {
    Gui_Board* hud = Board()->GetHud();
    return hud->IsPointVisible(static_cast<int>(at.x) - hud->GetX(), static_cast<int>(at.y) - hud->GetY());
  }

  // Where the thing stroked is, once let go.
  std::string StrokeOutcome(const StrokeCase& c) {
    const std::string what = c.what;
    if (std::string(c.what) == "OBJ_key") {
      Vector2 at;
      const bool held = Board()->GetBeltPack()->GetHeldIndex() != -1;
      return what + (held ? " still held" : PackItemAt(c.what, &at) ? " back in its slot" : " gone");
    }
    if (c.how == StrokeHow::kAcrossTheFrame) {
      GameObjectPuzzle* object = BoxObject(c.onto);
      return std::string(c.onto) + (object->underPointer ? " under the magnet" : " not under the magnet");
    }
    if (GameObjectPuzzle* piece = Box() ? BoxObject(c.what) : nullptr) {
      if (piece->GetName() == "cursor_magnet") return what + (piece->carried ? " still carried" : " let go");
      return "Gem " + GemState();
    }
    GameObjectNormal* object = ObjectNamed(c.what);
    if (object == nullptr) return "no " + what;
    return what + (object->GetState() >= GameObjectNormal::kFound ? " used"
                   : object->carried                             ? " left floating"
                                                                 : " went back");
  }

  // Each decision of a press or a release made at that event's own point,
  // with no frame between the last move and the button: a belt-pack item and
  // a hall object stroked onto a button of the heads-up display (the keeper
  // under the hint button wants neither) and let go while still moving, the
  // hint button clicked quickly with the belt pack's key held, the gem and
  // the magnet of the box stroked onto the menu and skip buttons (the socket
  // under the menu button would take the gem), and the magnet dragged out of
  // the box's close-up and back over the gem in one move and held there,
  // whose pointer-over action must see it come back across the close-up's
  // frame at that move (no later move comes to correct it).
  void StepStroke() {
    static constexpr StrokeCase kCases[] = {
        {"OBJ_key", StrokeHow::kFromPack, "Hint"},          {"OBJ_key", StrokeHow::kFromPack, "Menu"},
        {"Scroll", StrokeHow::kFromHall, "Hint"},           {"OBJ_key", StrokeHow::kQuickClick, "Hint"},
        {"Gem", StrokeHow::kInBox, "Menu"},                 {"Gem", StrokeHow::kInBox, "Skip"},
        {"cursor_magnet", StrokeHow::kInBox, "Menu"},       {"cursor_magnet", StrokeHow::kInBox, "Skip"},
        {"cursor_magnet", StrokeHow::kAcrossTheFrame, "Gem"},
    };
    if (mouse_.Busy()) return;
    if (strokeIndex_ >= std::size(kCases)) {
      if (StepMagnetTaps() && StepDialogTaps()) Finish("stroke done");
      return;
    }
    const StrokeCase& c = kCases[strokeIndex_];
    const bool inBox = c.how == StrokeHow::kInBox || c.how == StrokeHow::kAcrossTheFrame;
    GameDialog::DialogManager* dialogs = Location()->GetDialogManager();
    switch (strokeStep_) {
      case 0: {  // the hall, or the box's close-up handed over to its play; nothing on screen
        if (inBox && !Box()) OpenCloseUp("Box");
        Level_Board* active = Location()->ActiveBoard();
        if (!active || !active->GetEffects() || active->GetEffects()->kind == BoardFX::kStarted ||
            dialogs->IsBusy(false) || !Settled(20))
          return;
        hintsBefore_ = CurrentProfile().hintsUsed;
        if (std::string(c.onto) == "Hint") Board()->FillHintButton();  // it may still be recharging
        if (std::string(c.onto) == "Skip") Board()->FillSkipPuzzleButton();
        Stage::Point2f from{0.0f, 0.0f};
        if (c.how == StrokeHow::kFromPack || c.how == StrokeHow::kQuickClick) {
          Vector2 at;
          if (!PackItemAt(c.what, &at)) {
            if (++strokeWaited_ < 600) return;
            Finish(std::string("no ") + c.what + " in the belt pack");
            return;
          }
          from = Stage::Point2f{at.x, at.y};
        } else if (inBox) {
          GameObjectPuzzle* piece = BoxObject(c.what);
          if (piece == nullptr) {
            Finish(std::string("no ") + c.what + " in the box");
            return;
          }
          // The magnet is taken by its lower half.
          const Stage::TRect<int> b = piece->GetBounds();
          const float lower = piece->GetName() == "cursor_magnet" ? b.height / 4.0f : 0.0f;
          from = BoxOnScreen(b.x + b.width / 2.0f, b.y + b.height / 2.0f + lower);
        } else if (!ObjectOnScreen(c.what, &from)) {
          Finish(std::string("no ") + c.what);
          return;
        }
        strokeWaited_ = 0;
        if (c.how == StrokeHow::kQuickClick) {
          Say(std::string("click ") + c.what + " in the belt pack");
          mouse_.Click(static_cast<int>(from.x), static_cast<int>(from.y));
          strokeStep_ = 1;
          return;
        }
        if (c.how == StrokeHow::kAcrossTheFrame) {
          // Out past the close-up's left edge, held there; then back in one move.
          const Stage::Point2f outside{static_cast<float>(Box()->GetX() - 20), from.y};
          Say(std::string("drag ") + c.what + " out of the close-up");
          mouse_.Press(static_cast<int>(from.x), static_cast<int>(from.y));
          mouse_.Move(static_cast<int>((from.x + outside.x) / 2), static_cast<int>(from.y));
          mouse_.Move(static_cast<int>(outside.x), static_cast<int>(outside.y));
          strokeStep_ = 3;
          return;
        }
        const Stage::Point2f to = ScreenCentre(HudButton(c.onto));
        {
          // Three moves: the one before the last lies well off the button.
          const Stage::Point2f before{from.x + (to.x - from.x) * 2.0f / 3.0f, from.y + (to.y - from.y) * 2.0f / 3.0f};
          Say(std::string("stroke ") + c.what + " onto the " + c.onto + " button, let go moving" +
              (OnHudButton(before) ? " (the move before it lies on a button)" : ""));
          mouse_.Stroke(static_cast<int>(from.x), static_cast<int>(from.y), static_cast<int>(to.x),
                        static_cast<int>(to.y), 3);
        }
        strokeUntil_ = -1.0f;
        strokeStep_ = 2;
        return;
      }
      case 1: {  // taken up: a quick click on the button
        if (Board()->GetBeltPack()->GetHeldIndex() == -1 || !Settled(10)) {
          if (++strokeWaited_ < 120) return;
          Finish(std::string(c.what) + " not held");
          return;
        }
        strokeWaited_ = 0;
        Say(std::string("quick click on the ") + c.onto + " button with " + c.what + " held");
        const Stage::Point2f to = ScreenCentre(HudButton(c.onto));
        mouse_.QuickClick(static_cast<int>(to.x), static_cast<int>(to.y));
        strokeUntil_ = -1.0f;
        strokeStep_ = 2;
        return;
      }
      case 3: {  // the magnet held outside the close-up: back over the object in one move, held there
        GameObjectPuzzle* magnet = BoxObject(c.what);
        if (!magnet->carried) {
          Finish(std::string(c.what) + " not carried");
          return;
        }
        strokeAt_ = MagnetOver(c.onto);
        Say(std::string("move ") + c.what + " back over " + c.onto + " in one move and hold it there");
        mouse_.Move(static_cast<int>(strokeAt_.x), static_cast<int>(strokeAt_.y));
        strokeUntil_ = -1.0f;
        strokeStep_ = 4;
        return;
      }
      case 4:  // what the move found, the pointer resting; then let go there
        if (strokeUntil_ < 0.0f) strokeUntil_ = seconds_ + 1.0f;
        if (seconds_ < strokeUntil_) return;
        Say(StrokeOutcome(c) + " as it came back across the close-up's frame");
        mouse_.Release(static_cast<int>(strokeAt_.x), static_cast<int>(strokeAt_.y));
        strokeUntil_ = -1.0f;
        strokeStep_ = 2;
        return;
      default: {  // what became of it and what answered; then all is put back
        if (strokeUntil_ < 0.0f) strokeUntil_ = seconds_ + 1.5f;
        if (seconds_ < strokeUntil_) return;
        if (c.how != StrokeHow::kAcrossTheFrame) Say(StrokeOutcome(c) + " after the " + c.onto + " button");
        const auto running = dialogs->GetCurrentDialog();
        ConfirmSkipPuzzleDlg* question = Location()->GetSkipPuzzleDialog();
        const bool asked = question && question->GetParent();
        GameObjectNormal* keeper = Box() ? nullptr : ObjectNamed("Keeper");
        Say(std::string("answered by ") + (running ? ShortPath(running->GetName()) : "no dialog") + ", hints asked " +
            std::to_string(CurrentProfile().hintsUsed - hintsBefore_) + ", menu " +
            (Board()->GetHud()->GetMenu()->IsShown() ? "open" : "closed") + ", skip question " +
            (asked ? "shown" : "not shown") +
            (keeper ? (keeper->GetState() >= GameObjectNormal::kFound ? ", Keeper found" : ", Keeper waits") : ""));
        // Put back by hand, so that each case starts alike.
        if (Board()->GetBeltPack()->GetHeldIndex() != -1) Board()->ReturnHeldItem(0);
        if (!inBox) {
          if (GameObjectNormal* object = ObjectNamed(c.what); object && object->carried)
            Location()->ActiveBoard()->DropCarriedObject();
        } else if (GameObjectPuzzle* piece = BoxObject(c.what); piece && piece->GetName() != "cursor_magnet") {
          PutGemBack();
        } else if (piece) {
          piece->carried = false;
        }
        if (running) dialogs->Skip(true);
        if (asked) Tap(question->GetSecondButton());
        if (Board()->GetHud()->GetMenu()->IsShown()) Tap(Board()->GetHud()->GetMenu()->FindButton(kMenuIdContinue));
        ++strokeIndex_;
        strokeStep_ = 0;
        return;
      }
    }
  }

  // --- Presses and releases with the box's magnet, then taps beside the
  // keeper's texts (AL_PLAY_HALL=stroke, once its strokes are done; the copy
  // of the content also has the magnet uncover the box's second dial, and
  // each of the keeper's two dialogs a tutorial text and a plain one) ---

  enum class MagnetPress {
    kHiddenDial,     // a click on a dial the magnet has not uncovered
    kMagnetOver,     // the magnet dragged over a dial (which uncovers it) and let go there
    kUncoveredDial,  // a click on the dial the magnet uncovered
    kPieceOnto,      // the gem dragged onto the socket's end
  };
  struct MagnetCase {
    MagnetPress how;
    const char* what;  // the dial clicked or uncovered, or the piece dragged
  };

  // What the press, or its release, left (the dial, the magnet, the gem),
  // and whether a penalty mark showed since the press.
  std::string MagnetOutcome(const MagnetCase& c) {
    const std::string what = c.what;
    std::string outcome;
    if (c.how == MagnetPress::kPieceOnto) {
      outcome = what + " " + GemState();
    } else if (c.how == MagnetPress::kMagnetOver) {
      outcome = std::string("cursor_magnet ") +
                (BoxObject("cursor_magnet")->carried ? "carried, " : "let go, ") + what +
                (BoxObject(c.what)->revealed ? " uncovered" : " covered");
    } else {
      outcome = what + " in state " + std::to_string(BoxObject(c.what)->state) + " (" +
                std::to_string(magnetDialBefore_) + " before the press)";
    }
    return outcome + (magnetMarked_ ? ", a mark" : ", no mark");
  }

  // On the box with its magnet only presses act: a click on a dial the
  // magnet has not uncovered turns nothing and its release marks the miss;
  // the magnet dragged over the second dial uncovers it and is let go by
  // the release; a click on the uncovered dial turns it at the press and its
  // release marks nothing; the gem a press picked up is put down on the
  // socket by its release. Each is reported after its press (held a while)
  // and after its release. True once all are done.
  bool StepMagnetTaps() {
    static constexpr MagnetCase kCases[] = {
        {MagnetPress::kHiddenDial, "Dial1"},
        {MagnetPress::kMagnetOver, "Dial2"},
        {MagnetPress::kUncoveredDial, "Dial2"},
        {MagnetPress::kPieceOnto, "Gem"},
    };
    if (magnetIndex_ >= std::size(kCases)) return true;
    const size_t marks = Location()->GetPenalties() ? Location()->GetPenalties()->Size() : 0;
    // A mark lives half a second: each frame from the press on is looked at.
    if (magnetStep_ > 0) magnetMarked_ = magnetMarked_ || marks > 0;
    if (mouse_.Busy()) return false;
    const MagnetCase& c = kCases[magnetIndex_];
    switch (magnetStep_) {
      case 0: {  // the close-up at play, no mark left from before: the press
        if (!Box() || !BoxObject("cursor_magnet") || !BoxObject(c.what)) {
          Finish("no box with a magnet");
          return false;
        }
        if (!Box()->GetEffects() || Box()->GetEffects()->kind != BoardFX::kPuzzle || marks > 0 ||
            !Settled(10))
          return false;
        const bool magnet = c.how == MagnetPress::kMagnetOver;
        const Stage::TRect<int> b = BoxObject(magnet ? "cursor_magnet" : c.what)->GetBounds();
        // The magnet is taken by its lower half.
        magnetAt_ =
            BoxOnScreen(b.x + b.width / 2.0f, b.y + b.height / 2.0f + (magnet ? b.height / 4.0f : 0.0f));
        magnetDialBefore_ = BoxObject(c.what)->state;
        magnetMarked_ = false;
        const std::string what = c.what;
        std::string act = "click " + what + ", which the magnet has not uncovered";
        if (c.how == MagnetPress::kUncoveredDial) act = "click " + what + ", which the magnet has uncovered";
        if (magnet) act = "drag cursor_magnet over " + what + " and let go there";
        if (c.how == MagnetPress::kPieceOnto)
          act = "drag " + what + " onto Socket with the magnet in the box";
        Say(act);
        mouse_.Press(static_cast<int>(magnetAt_.x), static_cast<int>(magnetAt_.y));
        magnetStep_ = 1;
        return false;
      }
      case 1: {  // what the press did; then moved (a drag) and let go
        if (!Settled(10)) return false;
        Say(MagnetOutcome(c) + " after the press");
        Stage::Point2f to = magnetAt_;
        if (c.how == MagnetPress::kMagnetOver) to = MagnetOver(c.what);
        if (c.how == MagnetPress::kPieceOnto) to = BoxPointOf("Socket");
        if (to.x != magnetAt_.x || to.y != magnetAt_.y) {
          for (int i = 1; i <= 6; ++i)
            mouse_.Move(static_cast<int>(magnetAt_.x + (to.x - magnetAt_.x) * i / 6.0f),
                        static_cast<int>(magnetAt_.y + (to.y - magnetAt_.y) * i / 6.0f));
        }
        mouse_.Release(static_cast<int>(to.x), static_cast<int>(to.y));
        magnetUntil_ = -1.0f;
        magnetStep_ = 2;
        return false;
      }
      default: {  // what the release did, a mark given time to show; then put back by hand
        if (magnetUntil_ < 0.0f) magnetUntil_ = seconds_ + 0.6f;
        if (seconds_ < magnetUntil_) return false;
        Say(MagnetOutcome(c) + " after the release");
        if (c.how == MagnetPress::kPieceOnto) PutGemBack();
        BoxObject("cursor_magnet")->carried = false;
        ++magnetIndex_;
        magnetStep_ = 0;
        return false;
      }
    }
  }

  // The running dialog's text now shown (the first neither fading out nor
  // done), or null.
  const GameDialog::Monolog* ShownText() {
    const auto running = Location()->GetDialogManager()->GetCurrentDialog();
    if (!running) return nullptr;
    for (const auto& segment : running->GetSegments()) {
      const int state = segment->GetState();
      if (state != GameDialog::Monolog::kDisappearing && state != GameDialog::Monolog::kDone)
        return segment.get();
    }
    return nullptr;
  }

  // The keeper tapped twice in the hall: his first dialog shows a tutorial
  // text and then a plain one, his second a plain text and then a tutorial
  // one. The first text of each plays out; as it fades out and the second
  // comes in, a thing of the hall is clicked (the candle, then the book),
  // beside the words: what the scene did with the click is reported, and
  // whether the text went on. True once both are done.
  bool StepDialogTaps() {
    static constexpr const char* kClicked[] = {"Candle", "Book"};  // one in each of the keeper's dialogs
    if (besideTaps_ >= static_cast<int>(std::size(kClicked))) return true;
    const std::string clicked = kClicked[besideTaps_];
    if (mouse_.Busy()) return false;
    GameDialog::DialogManager* dialogs = Location()->GetDialogManager();
    switch (besideStep_) {
      case 0:  // out of the box's close-up by a click beside it
        if (Box()) {
          if (!Settled(10)) return false;
          Say("click the hall beside the close-up");
          mouse_.Click(Box()->GetX() - 20, Box()->GetY() + Box()->GetHeight() / 2);
        }
        besideStep_ = 1;
        return false;
      case 1: {  // the hall with nothing on it: the keeper
        if (Box() || dialogs->IsBusy(false) || !Settled(20)) return false;
        Stage::Point2f at{0.0f, 0.0f};
        if (!ObjectOnScreen("Keeper", &at)) {
          Finish("no Keeper");
          return false;
        }
        Say("click Keeper");
        mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
        besideUntil_ = -1.0f;
        strokeWaited_ = 0;
        besideStep_ = 2;
        return false;
      }
      case 2: {  // the second text coming in a while (past its first second, when a click only holds it)
        const auto running = dialogs->GetCurrentDialog();
        const GameDialog::Monolog* text = ShownText();
        if (text == nullptr || text == running->GetSegments().front().get()) {
          if (++strokeWaited_ < 2400) return false;
          Finish("no second text of the keeper's came");
          return false;
        }
        if (besideUntil_ < 0.0f) besideUntil_ = seconds_ + 1.2f;
        if (seconds_ < besideUntil_) return false;
        const bool fading = running->GetSegments().front()->GetState() == GameDialog::Monolog::kDisappearing;
        Stage::Point2f at{0.0f, 0.0f};
        if (!ObjectOnScreen(clicked.c_str(), &at)) {
          Finish("no " + clicked);
          return false;
        }
        const int x = static_cast<int>(at.x), y = static_cast<int>(at.y);
        int localX = 0, localY = 0;
        const bool dialogsTake = GetWidgetManager()->GetWidgetAt(x, y, &localX, &localY) == dialogs;
        Say("click " + clicked + " beside the words while " + text->GetSpeaker().texts.front().text +
            (text->IsTutorial() ? " (a tutorial text)" : " (a plain text)") + " comes in" +
            (fading ? " as the words before fade out" : "") +
            (dialogs->IsElementAt(x, y) ? " (on the words)" : "") +
            (dialogsTake ? ", where the dialogs take clicks" : ""));
        besideText_ = text;
        mouse_.Click(x, y);
        besideUntil_ = -1.0f;
        besideStep_ = 3;
        return false;
      }
      default: {  // what the scene did with it, and whether the text went on
        if (besideUntil_ < 0.0f) besideUntil_ = seconds_ + 1.0f;
        if (seconds_ < besideUntil_) return false;
        GameObjectNormal* object = ObjectNamed(clicked);
        Say(clicked + (object && object->GetState() >= GameObjectNormal::kFound ? " found" : " not found") +
            ", the text " + (ShownText() == besideText_ ? "still shown" : "gone on"));
        ++besideTaps_;
        besideStep_ = 1;
        return false;
      }
    }
  }

  // The view moved with the desktop's mouse: the wheel rolled away zooms in
  // (twice, each roll further in, never out on the way), a plain drag pans,
  // the wheel rolled back zooms out to the whole board again. The taps of the
  // Hall that follow are mouse clicks too.
  void StepMouseView() {
    widest_ = std::max(widest_, Stage::GetViewRect().width);
    if (mouse_.Busy() || !Settled(20)) return;
    const Stage::ViewRect view = Stage::GetViewRect();
    switch (stage_) {
      case kMouseSpread:
        Say("mouse: wheel away");
        mouse_.Wheel(300, 200, 2);
        break;
      case kMouseSpreadSeen:
        Say(std::string("mouse: view ") + (view.width < viewBefore_.width ? "zoomed in" : "not zoomed"));
        Say("mouse: wheel away again");
        mouse_.Wheel(300, 200, 2);
        break;
      case kMouseSpreadMoreSeen:
        Say(std::string("mouse: view ") + (widest_ > viewBefore_.width     ? "zoomed out on the way"
                                           : view.width < viewBefore_.width ? "zoomed in further"
                                                                            : "not zoomed"));
        Say("mouse: drag");
        mouse_.Drag(240, 160, 140, 100, 5, false);
        break;
      case kMousePanSeen:
        Say(std::string("mouse: view ") +
            (view.x > viewBefore_.x && view.y > viewBefore_.y && view.width == viewBefore_.width ? "panned"
                                                                                                  : "not panned"));
        Say("mouse: wheel back");
        mouse_.Wheel(250, 170, -6);  // clear of the hint button
        break;
      case kMousePinchSeen:
        Say(std::string("mouse: view ") + (view.width >= Stage::kBoardWidth ? "shows the whole board" : "zoomed"));
        Say("mouse: taps " + std::to_string(CountFound()) + " found");
        mouseTaps_ = true;
        stage_ = kHallTaps;
        return;
      default:
        return;
    }
    viewBefore_ = view;
    widest_ = view.width;
    stage_ = static_cast<Phase>(stage_ + 1);
  }

  int CountFound() const {
    int found = 0;
    for (const auto& object : Location()->CurrentLevel()->GetNormalObjects())
      if (object->GetState() >= GameObjectNormal::kFound) ++found;
    return found;
  }

  // The hint button pressed on the Hall, its hint followed, then the Key
  // found into the belt pack.
  void StepHint() {
    Level_Board* level = Location()->CurrentLevel();
    switch (stage_) {
      case kHintPress:
        if (!Settled(10)) return;
        Board()->FillHintButton();  // the demo profile's button may still be recharging
        Say("tap hint");
        Tap(Board()->GetHud()->GetHintButton());
        stage_ = kHintShown;
        return;
      case kHintShown: {
        const PSCTrack& track = level->GetEffects()->track;
        if (track.hintState == PSCTrack::kFlying || Board()->GetHud()->IsHintCharacterBusy() || !Settled(60))
          return;
        PictureHintCharacter();
        GameObjectNormal* target = FindObject(*level, track.target.name);
        if (target == nullptr) {
          Finish("no hint target");
          return;
        }
        Say(std::string("hint on ") + ShortName(target->GetName()) +
            (target->GetState() < GameObjectNormal::kFound ? " unfound" : " found"));
        const Stage::ViewRect& view = Stage::GetViewTarget();
        const Stage::TRect<int> bounds = target->GetBounds();
        const float cx = static_cast<float>(bounds.x + bounds.width / 2);
        const float cy = static_cast<float>(bounds.y + bounds.height / 2);
        if (cx >= view.x && cx <= view.x + view.width && cy >= view.y && cy <= view.y + view.height)
          Say("view on " + ShortName(target->GetName()));
        stage_ = kHintKeyTap;
        return;
      }
      case kHintKeyTap: {
        if (!Settled(10)) return;
        if (!LampBornWhileZoomed(*level)) return;
        // While the feather lies about any tap finds it (it is a locking
        // object): it is taken first, then one tap finds the key.
        if (!BackToTheWholeBoard()) return;
        GameObjectNormal* feather = FindObject(*level, "Hall.Feather");
        if (feather != nullptr && feather->GetState() < GameObjectNormal::kFound) {
          if (!featherTapped_) featherTapped_ = TapObject("Feather");
          return;
        }
        // The key drops out of the lantern once that is put together: here
        // its pieces are set in at once, and the keeper's word on it is
        // closed by a tap on its text.
        GameObjectNormal* key = FindObject(*level, "Hall.Key");
        if (key != nullptr && key->GetState() == GameObjectNormal::kHidden) {
          if (!lanternWhole_) {
            lanternWhole_ = true;
            Say("lantern put together");
            for (const char* part : {"Hall.LanternGlass", "Hall.LanternHandle", "Hall.Lantern"}) {
              if (GameObjectNormal* object = FindObject(*level, part)) object->SetState(GameObjectNormal::kFinished);
            }
          }
          return;
        }
        if (Location()->GetDialogManager()->IsBusy(true)) {
          CloseRunningDialog();
          return;
        }
        if (!TapObject("Key")) return;
        stage_ = kHintKeyInPack;
        return;
      }
      case kHintKeyInPack: {
        Orix::BeltPackWidget* pack = Board()->GetBeltPack();
        const int32_t slot = pack ? pack->Slots().Count() - 1 : -1;
        const Orix::ItemSlot* shown = slot >= 0 ? pack->Slots().At(slot) : nullptr;
        if (shown != nullptr && shown->displayedUnits > 0 && shown->RunningAnimas() == 0 &&
            pack->FindItemPosition("OBJ_key", nullptr)) {
          const Vector2 at = pack->Slots().ScreenPosition(*shown);
          const bool onScreen = at.x >= 0.0f && at.y >= 0.0f && at.x < static_cast<float>(ScreenSize::width) &&
                                at.y < static_cast<float>(ScreenSize::height);
          Say(onScreen ? "belt pack shows OBJ_key on screen" : "belt pack shows OBJ_key off screen");
          // Dragged out of its slot and let go where nothing wants it.
          const Stage::Point2f to = Stage::GetViewMatrix().MulPoint(Stage::Point2f{600.0f, 120.0f});
          Say("drag OBJ_key out of the belt pack");
          Touch(standin::HostInput::Kind::kTouchBegan, Stage::Point2f{at.x, at.y});
          for (int step = 1; step <= 4; ++step) {
            const float t = static_cast<float>(step) / 4.0f;
            Touch(standin::HostInput::Kind::kTouchMoved,
                  Stage::Point2f{at.x + (to.x - at.x) * t, at.y + (to.y - at.y) * t});
          }
          Touch(standin::HostInput::Kind::kTouchEnded, to);
          waited_ = 0;
          stage_ = kHintKeyDropped;
        } else if (++waited_ > 300) {
          Finish("belt pack empty");
        }
        return;
      }
      case kHintKeyDropped: {
        if (flightStep_ == kFlightsNotBegun) {
          // Once it has had the time to fly home.
          if (!Settled(60)) return;
          Orix::BeltPackWidget* pack = Board()->GetBeltPack();
          const Orix::ItemSlot* shown = pack->Slots().At(pack->Slots().Count() - 1);
          const bool home = pack->GetHeldIndex() == -1 && shown != nullptr && shown->displayedUnits > 0;
          Say(std::string("OBJ_key ") + (home ? "back in its slot" : "not in its slot"));
          Say(std::string("hint button ") + (Board()->GetHud()->GetHintButton()->IsActive() ? "on" : "off"));
          flightStep_ = kFlightOpenDrawer;
        }
        if (HintFlightsStopped(*level)) Finish("hint flights done");
        return;
      }
      default:
        return;
    }
  }

  // --- The completed location's notices, a dialog and a jump object
  // (AL_PLAY_HALL=achieve) ---

  // Whether a point of the screen lies under the notice shown.
  static bool UnderNotice(const Stage::Point2f& at) {
    const AchievementManager* achievements = AchievementManager::Instance();
    return achievements->CurrentNotice() >= 0 &&
           achievements->Banner().Contains(static_cast<int>(at.x), static_cast<int>(at.y));
  }

  // The first achievement not yet unlocked is unlocked (as the carry mode
  // does), as if earned now; its index.
  static int EarnAchievement() {
    AchievementManager* achievements = AchievementManager::Instance();
    for (int index = 0; index < kAchievementCount; ++index) {
      if (achievements->Get(index)->unlocked) continue;
      achievements->Unlock(index);
      return index;
    }
    return -1;
  }

  // Before the plan's tap on the wall cabinet, an achievement is earned and
  // the cabinet clicked while its notice shows: its close-up does not open.
  // The plan goes on once the notice has gone. False while under way.
  bool StepJumpUnderNotice() {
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
  // location) and gets it back; the dialog ends behind the open menu, and
  // the notice shows then, the menu still open, and the menu is closed with
  // a click. A notice shown over a dialog is reported. True once that
  // notice has gone.
  bool StepNoticesAgainstPlay() {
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
      case kNoticeBehindMenu:
        if (!dialogGoneSaid_ && !dialogs->IsBusy(false)) {
          dialogGoneSaid_ = true;
          Say(std::string("the end dialog gone with the menu ") + (menu->IsShown() ? "open" : "closed"));
        }
        if (achievements->CurrentNotice() >= 0) {
          Say("notice " + std::to_string(achievements->CurrentNotice()) + " shows with the menu " +
              (menu->IsShown() ? "open" : "closed"));
        } else if (noticeWaited_ < 1200) {
          return false;
        } else {
          Say(dialogs->IsBusy(false) ? "the end dialog still shows" : "no notice with the menu open");
        }
        noticeStep_ = kNoticeMenuClosed;
        return false;
      case kNoticeMenuClosed: {
        if (!menu->IsShown()) {
          noticeStep_ = kNoticeDone;
          return false;
        }
        const Stage::Point2f at = ScreenCentre(menu->FindButton(kMenuIdContinue));
        if (UnderNotice(at) || noticeWaited_ < 10) return false;
        Say("click Continue");
        mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
        noticeWaited_ = 0;
        return false;
      }
      case kNoticeDone:
        // The completion's own notices follow the one earned here.
        return achievements->CurrentNotice() != earnedNotice_ || noticeWaited_ > 600;
    }
    return true;
  }

  // --- The review window left open as the location completes
  // (AL_PLAY_HALL=review) ---

  // The plan's visit to the wall cabinet is skipped; right after the last
  // tap of the plan (the cup) the cabinet's close-up is opened and its
  // letter taken, before the cup has finished. The review window its
  // finding shows is left unanswered; once the hall's completion has begun
  // whether it still shows is reported. False while under way.
  bool StepReviewAtCompletion() {
    if (planned_ < std::size(kHallPlan)) {
      const std::string next = kHallPlan[planned_].name;
      if (next == "Cabinet" || next == "Letter" || next == "review" || next == "beside") ++planned_;
      return true;
    }
    ++reviewWaited_;
    switch (reviewStep_) {
      case kReviewCabinet:
        Say(std::string("the hall ") + (Location()->CurrentLevel()->complete ? "complete" : "not complete") +
            " as the wall cabinet is clicked");
        TapObject("Cabinet");
        reviewStep_ = kReviewLetter;
        reviewWaited_ = 0;
        return false;
      case kReviewLetter:
        if (!Location()->CurrentPopup() || reviewWaited_ < 30) {
          if (reviewWaited_ < 600) return false;
          Finish("the wall cabinet did not open");
          return false;
        }
        TapObject("Letter");
        reviewStep_ = kReviewShown;
        reviewWaited_ = 0;
        return false;
      case kReviewShown:
        if (!GetShownReviewWnd() || !GetShownReviewWnd()->GetParent()) {
          if (reviewWaited_ < 600) return false;
          Finish("no review window");
          return false;
        }
        Say("review window shown, left unanswered");
        reviewStep_ = kReviewCompleted;
        reviewWaited_ = 0;
        return false;
      case kReviewCompleted: {
        const Level_Board* hall = Location() ? Location()->CurrentLevel() : nullptr;
        if (!hall || !hall->GetEffects() || hall->GetEffects()->kind != BoardFX::kCompleted) {
          if (reviewWaited_ < 6000 && hall) return false;
          Finish("the location did not complete");
          return false;
        }
        Say(std::string("review window ") + (IsReviewWndShown() ? "still shown" : "closed") +
            " as the location completes");
        Finish("review run done");
        return false;
      }
    }
    return false;
  }

  // --- A key born with the view zoomed in (AL_PLAY_HALL=hint, on a copy of
  // the content whose feather brings the lamp, a second key, into play) ---


  // With the whole board shown, the wheel zooms in over the feather, and a
  // click takes it; once the lamp has come into play it reports whether the
  // whole hall is in view. True when done, or when the level has no lamp.
  bool LampBornWhileZoomed(Level_Board& level) {
    GameObjectNormal* lamp = FindObject(level, "Hall.Lamp");
    GameObjectNormal* feather = FindObject(level, "Hall.Feather");
    if (lamp == nullptr || feather == nullptr || lampStep_ == kLampReported) return true;
    const Stage::TRect<int> bounds = feather->GetBounds();
    const Stage::Point2f at = Stage::GetViewMatrix().MulPoint(
        Stage::Point2f{bounds.x + bounds.width / 2.0f, bounds.y + bounds.height / 2.0f});
    switch (lampStep_) {
      case kLampWheelIn:
        if (!BackToTheWholeBoard()) return false;
        Say("wheel in over the Feather");
        mouse_.Wheel(static_cast<int>(at.x), static_cast<int>(at.y), 2);
        lampStep_ = kLampClick;
        return false;
      case kLampClick:
        // The wheel's fingers pinch on a while after the view has moved (this
        // step is looked at every eleventh frame).
        if (mouse_.Busy() || WholeBoardShown() || ++lampLooks_ < 5) return false;
        Say("click Feather with the view zoomed in");
        mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
        lampStep_ = kLampBorn;
        return false;
      case kLampBorn:
        if (lamp->GetState() < GameObjectNormal::kActive) return false;
        lampStep_ = kLampReported;
        Say(std::string("Lamp came into play with ") +
            (WholeBoardShown() ? "the whole board in view" : "the view zoomed in"));
        return true;
      default:
        return true;
    }
  }

  enum LampStep { kLampWheelIn, kLampClick, kLampBorn, kLampReported };
  LampStep lampStep_ = kLampWheelIn;
  int lampLooks_ = 0;

  // --- Hint flights and objects coming into play (AL_PLAY_HALL=hint, on a
  // copy of the content whose coin brings the goblet, a key, into play and,
  // a while later, the lamp's glass into the drawer, where the lamp's wick
  // lies) ---

  // The drawer opened and the wheel rolled back to the whole hall, the coin
  // is taken and the hint pressed at once: it flies from the lamp to its
  // wick in the open drawer, the only thing a hint there can lead to. The
  // goblet comes into play while it flies; then the hint is pressed again
  // and the glass comes into play in the open drawer while that one flies.
  // Each coming is reported with what became of the flight. True when done,
  // or when the level has no goblet.
  bool HintFlightsStopped(Level_Board& level) {
    GameObjectNormal* goblet = FindObject(level, "Hall.Goblet");
    GameObjectNormal* glass = FindObject(level, "Hall.LampGlass");
    GameObjectNormal* drawer = FindObject(level, "Hall.Drawer");
    GameObjectNormal* coin = FindObject(level, "Hall.Coin");
    if (goblet == nullptr || glass == nullptr || drawer == nullptr || coin == nullptr) return true;
    const PSCTrack& track = level.GetEffects()->track;
    switch (flightStep_) {
      case kFlightOpenDrawer:
        if (!Settled(10) || !TapObject("Drawer")) return false;
        flightStep_ = kFlightWholeHall;
        return false;
      case kFlightWholeHall:
        // The view glides onto the open drawer first.
        if (!drawerZoomed_) {
          if (!drawer->open || Stage::GetViewMoveFactor() > 0.0f || !Settled(10)) return false;
          drawerZoomed_ = true;
        }
        if (!BackToTheWholeBoard()) return false;
        if (!drawer->open) {
          Finish("the drawer shut as the view went back to the whole hall");
          return false;
        }
        flightStep_ = kFlightCoin;
        return false;
      case kFlightCoin:
        if (!TapObject("Coin")) return false;
        flightStep_ = kFlightFirstHint;
        return false;
      case kFlightFirstHint:
      case kFlightSecondHint:
        if (flightStep_ == kFlightFirstHint && coin->GetState() < GameObjectNormal::kFound) return false;
        Board()->FillHintButton();  // the button is still recharging from the last hint
        Say("tap hint");
        Tap(Board()->GetHud()->GetHintButton());
        flightStep_ = flightStep_ == kFlightFirstHint ? kFlightFirstFlying : kFlightSecondFlying;
        flightWaited_ = 0;
        return false;
      case kFlightFirstFlying:
      case kFlightSecondFlying:
        if (track.hintState != PSCTrack::kFlying) {
          if (++flightWaited_ > 60) Finish("no hint flies");
          return false;
        }
        Say("hint flies from " + ShortName(track.records.front().first.name) + " to " + ShortName(track.target.name));
        flightStep_ = flightStep_ == kFlightFirstFlying ? kFlightGoblet : kFlightGlass;
        return false;
      case kFlightGoblet:
        if (goblet->GetState() < GameObjectNormal::kActive) return false;
        Say("Goblet came into play: " + FlightAfterComing(track));
        flightStep_ = kFlightSecondHint;
        return false;
      case kFlightGlass:
        if (glass->GetState() < GameObjectNormal::kActive) return false;
        Say(std::string("LampGlass came into play ") +
            (glass->carried && !drawer->open ? "out of the shut drawer onto the pointer" : "in the drawer") + ": " +
            FlightAfterComing(track));
        trailClock_ = track.trackEffect ? track.trackEffect->clock : 0.0f;
        flightStep_ = kFlightTrail;
        return false;
      case kFlightTrail:
        // A flight stopped short never arrives; its trail must still go.
        if (!track.trackEffect) {
          Say("the stopped flight's trail faded");
          return true;
        }
        if (track.trackEffect->clock - trailClock_ < 3.0f) return false;
        Say("the stopped flight's trail still sparkles 3 s later");
        return true;
      default:
        return true;
    }
  }

  // What became of a hint's flight: on its way still, stopped where it was
  // (its one record is kept until the next hint), or arrived.
  static std::string FlightAfterComing(const PSCTrack& track) {
    const std::string to = ShortName(track.target.name);
    if (track.hintState == PSCTrack::kFlying) return "the hint flies on to " + to;
    return track.records.empty() ? "the hint has reached " + to : "the hint's flight stopped short of " + to;
  }

  enum FlightStep {
    kFlightsNotBegun,
    kFlightOpenDrawer,
    kFlightWholeHall,
    kFlightCoin,
    kFlightFirstHint,
    kFlightFirstFlying,
    kFlightGoblet,
    kFlightSecondHint,
    kFlightSecondFlying,
    kFlightGlass,
    kFlightTrail,
  };
  FlightStep flightStep_ = kFlightsNotBegun;
  bool drawerZoomed_ = false;
  int flightWaited_ = 0;
  float trailClock_ = 0.0f;

  // The completed location's notice, once drawn: its achievement and the
  // list of unlocked ones, then the in-game menu is opened.
  void StepAchieveNotice() {
    const AchievementManager* achievements = AchievementManager::Instance();
    if (!achievements || achievements->CurrentNotice() < 0 || achievements->Banner().width <= 0) return;
    achieveDone_ = true;
    Say("notice " + std::to_string(achievements->CurrentNotice()) + " shown");
    Say("unlocked" + UnlockedList());
    stage_ = kAchieveMenuTap;
  }

  // The notice takes the touches that land on it (they publish its story):
  // the menu button is pressed once the flying notice has left it.
  void TapMenuBesideNotice() {
    const Stage::Point2f at = ScreenCentre(Board()->GetHud()->GetMenuButton());
    const AchievementManager* achievements = AchievementManager::Instance();
    if (achievements->CurrentNotice() >= 0 &&
        achievements->Banner().Contains(static_cast<int>(at.x), static_cast<int>(at.y)))
      return;
    Say("tap menu");
    TapAt(static_cast<int>(at.x), static_cast<int>(at.y));
    stage_ = kAchieveMenu;
  }

  static std::string UnlockedList() {
    std::string list;
    for (int index = 0; index < kAchievementCount; ++index) {
      const Achievements::CAchievement* achievement = AchievementManager::Instance()->Get(index);
      if (achievement->unlocked) list += " " + std::to_string(index);
    }
    return list;
  }

  void StepAchieveWindow() {
    Gui_Board* hud = Board()->GetHud();
    auto* window = static_cast<Achievements::AchievementWnd*>(hud->GetAchievementsWindow());
    switch (stage_) {
      case kAchieveMenu:
        // The notice, over the menu's buttons, would take their taps.
        if (!hud->GetMenu()->IsShown() || AchievementManager::Instance()->IsNotifying() || !Settled(20)) return;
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

  // The navigation tutorial of a player who took the tutorials, given with a
  // plain mouse: each of its three dialogs asks for a gesture, made on the
  // middle of the hall: the wheel rolled away spreads two fingers, a drag
  // pans, the wheel rolled back pinches; the view is reported after each.
  // While the first one waits, the player tries everything else first.
  void StepNavTutorial() {
    if (mouse_.Busy() || !Settled(10)) return;
    Level_Board* level = Location()->CurrentLevel();
    const std::string dialog = Location()->GetDialogManager()->GetCurrentDialogName();
    const Stage::ViewRect view = Stage::GetViewRect();
    if (navSteps_ > 0 && navSaid_ < navSteps_) {
      navSaid_ = navSteps_;
      Say("view " + std::to_string(static_cast<int>(view.x)) + "," + std::to_string(static_cast<int>(view.y)) +
          " wide " + std::to_string(static_cast<int>(view.width)));
    }
    if (!level->IsNavTutorialPending()) {
      Say("navigation tutorial done");
      stage_ = kCandleTutorial;
      return;
    }
    const char* const steps[] = {"tutorial000.xml", "tutorial001.xml", "tutorial002.xml"};
    if (navSteps_ >= 3 || dialog.size() < 15 || dialog.compare(dialog.size() - 15, 15, steps[navSteps_]) != 0) {
      // Another dialog (a tutorial the level queued) is tapped away.
      if (!dialog.empty()) CloseRunningDialog();
      if (++waited_ > 1800) Finish("no navigation tutorial");
      return;
    }
    waited_ = 0;
    if (navTextSaid_ <= navSteps_) {
      navTextSaid_ = navSteps_ + 1;
      ReportDialogText("navigation tutorial says ");
    }
    if (navSteps_ == 0 && !TryAroundNavTutorial()) return;
    const int cx = ScreenSize::width / 2, cy = ScreenSize::height / 2;
    switch (navSteps_++) {
      case 0:
        Say("roll the wheel away");
        mouse_.Wheel(cx, cy, 4);
        break;
      case 1:
        Say("drag the mouse");
        mouse_.Drag(cx + 120, cy, cx - 120, cy, 8, false);
        break;
      default:
        Say("roll the wheel back");
        mouse_.Wheel(cx, cy, -4);
        break;
    }
  }

  // While the first navigation step waits, a step each call: a click on its
  // words, one on Hint and a plain drag change nothing (the step waits, the
  // view stays whole), and the menu opens over it and closes again; true
  // once all is done.
  bool TryAroundNavTutorial() {
    Gui_Board* hud = Board()->GetHud();
    InGameMenu* menu = hud->GetMenu();
    const int cx = ScreenSize::width / 2, cy = ScreenSize::height / 2;
    const auto click = [this](const Stage::Point2f& at) {
      mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
    };
    switch (aroundNav_) {
      case 0: {
        const std::vector<Stage::TRect<int>> texts = Location()->GetDialogManager()->ShownTextRects();
        if (texts.empty()) return false;
        Say("click the tutorial's words");
        click(Stage::Point2f{static_cast<float>(texts.back().x + texts.back().width / 2),
                             static_cast<float>(texts.back().y + texts.back().height / 2)});
        break;
      }
      case 1:
        Say("click Hint");
        click(ScreenCentre(hud->GetHintButton()));
        break;
      case 2:
        Say("drag the mouse");
        mouse_.Drag(cx + 120, cy, cx - 120, cy, 8, false);
        break;
      case 3:
        Say("click menu");
        click(ScreenCentre(hud->GetMenuButton()));
        break;
      case 4:
        if (!menu->IsShown()) {
          if (++menuWaited_ < 12) return false;
          Say("the menu did not open over the tutorial");
          aroundNav_ = 6;
          return false;
        }
        Say("menu open over the tutorial");
        Say("click Continue");
        click(ScreenCentre(menu->FindButton(kMenuIdContinue)));
        break;
      case 5:
        if (menu->IsShown()) return false;
        Say("menu closed");
        break;
      default: {
        const Stage::ViewRect view = Stage::GetViewRect();
        const bool whole = view.x == 0.0f && view.y == 0.0f && view.width == Stage::kBoardWidth;
        const bool waits = Location()->CurrentLevel()->NavStep() == 1;
        Say(std::string("the tutorial ") + (waits ? "still waits" : "moved on") + ", the view " +
            (whole ? "whole" : "moved"));
        return true;
      }
    }
    ++aroundNav_;
    return false;
  }

  // A player who taps the keeper's lines on to their end, where the tutorial
  // question's Yes will show: the button goes down on the last line and is
  // let go as the question shows; a click lands on Yes as it appears; a
  // press made then is held until the question has faded in. None of them
  // answers it. True once done.
  bool StepLineTaps(TutorialCloseDlg* question) {
    const int x = static_cast<int>(yesAt_.x), y = static_cast<int>(yesAt_.y);
    switch (lineTaps_) {
      case 0: {
        if (question) {
          Say("no line before the question");
          lineTaps_ = 4;
          return true;
        }
        const auto running = Location()->GetDialogManager()->GetCurrentDialog();
        if (!running || !running->IsOnLastSegment()) return false;
        const TutorialCloseDlg probe;  // where its Yes will show
        yesAt_ = ScreenCentre(probe.GetFirstButton());
        Say("press on the keeper's last line where Yes will show");
        mouse_.Press(static_cast<int>(yesAt_.x), static_cast<int>(yesAt_.y));
        lineTaps_ = 1;
        return false;
      }
      case 1:
        if (!question) return false;
        Say("let go, click and press again where Yes shows as the question appears");
        mouse_.Release(x, y);
        mouse_.Click(x, y);
        mouse_.Press(x, y);
        lineTaps_ = 2;
        return false;
      case 2:
        if (mouse_.Busy()) return false;
        if (question && !question->IsClosing() && question->GetFade() < TutorialCloseDlg::kFadeMax) return false;
        Say("let go once the question shows in full");
        mouse_.Release(x, y);
        lineTaps_ = 3;
        return false;
      case 3:
        if (mouse_.Busy() || !Settled(2)) return false;
        Say(question && !question->IsClosing() && CurrentProfile().progress.tutorialAnswer == -1
                ? "the question still asks after the taps meant for the line"
                : "a tap meant for the line answered the question");
        lineTaps_ = 4;
        return true;
      default:
        return true;
    }
  }

  // Each dialog that comes to run, by its file's name; a level tutorial's,
  // once it shows in full, with whether its text and its speaker's picture
  // keep clear of the object it points at.
  void ReportRunningDialog() {
    GameDialog::DialogManager* dialogs = Location() ? Location()->GetDialogManager() : nullptr;
    const auto running = dialogs ? dialogs->GetCurrentDialog() : nullptr;
    const std::string name = running ? running->GetName() : std::string();
    if (name != runningSaid_) {
      runningSaid_ = name;
      clearanceSaid_ = false;
      if (!name.empty()) Say("dialog shows " + ShortPath(name));
    }
    if (!running || clearanceSaid_ || running->GetSegments().empty()) return;
    const auto& segment = running->GetSegments().front();
    if (segment->GetState() != GameDialog::Monolog::kShowing) return;
    Level_Board* level = Location()->CurrentLevel();
    std::string object;
    for (const TutorialGroupInfo& group : level->GetInfo().tutorialGroups) {
      for (const TutorialInfo& tutorial : group.tutorials)
        if (tutorial.dialog.str() == ShortPath(name)) object = tutorial.object.str();
    }
    clearanceSaid_ = true;
    GameObjectNormal* target = object.empty() ? nullptr : ObjectNamed(object);
    if (target == nullptr) return;
    // The object's picture and the speaker's on the screen.
    const Stage::TRect<int> bounds = target->GetBounds();
    const Stage::TRect<int> picture = Stage::BoardRectOnScreen(bounds.x, bounds.y, bounds.width, bounds.height);
    std::vector<Stage::TRect<int>> covers = dialogs->ShownTextRects();
    const std::string portraitPath = level->BoardDirectory() + "Dialogs/" + segment->GetSpeaker().id;
    const boost::intrusive_ptr<Stage::Image> portrait(GetImage(portraitPath), false);
    if (portrait) {
      const int w = Stage::Image::GetWidth(portrait.get()), h = Stage::Image::GetHeight(portrait.get());
      covers.emplace_back(static_cast<int>(segment->GetPosition()[0]) - w / 2,
                          static_cast<int>(segment->GetPosition()[1]) - h / 2, w, h);
    }
    bool clear = true;
    for (const Stage::TRect<int>& cover : covers) {
      clear = clear && (cover.x >= picture.x + picture.width || picture.x >= cover.x + cover.width ||
                        cover.y >= picture.y + picture.height || picture.y >= cover.y + cover.height);
    }
    Say("tutorial on " + object + (clear ? " keeps clear of it" : " covers it") +
        (portrait ? "" : " (no speaker's picture)"));
  }

  // The walk with the mouse clicks where the box's skip button is as soon as
  // the box's closing dialog stops running, while its text still shows (a
  // player's tap meant for Skip): neither the skip button nor the hall's hint
  // button, which comes back there, takes it. Reported once the box has closed.
  void ClickWhereSkipWas() {
    if (!mouseWalk_ || skipPlaceSaid_ || !Location() || endDialogsSaid_.count("Box") == 0) return;
    GameDialog::DialogManager* dialogs = Location()->GetDialogManager();
    Gui_Board* hud = Board()->GetHud();
    if (!skipPlaceClicked_) {
      if (dialogs->IsBusy(true) || dialogs->ShownTextRects().empty()) return;
      skipPlaceClicked_ = true;
      hintsBefore_ = CurrentProfile().hintsUsed;
      const Stage::Point2f at = ScreenCentre(hud->GetHintButton());
      Say("click where Skip is as the box's dialog fades");
      mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
      return;
    }
    if (Box() || mouse_.Busy() || !dialogs->ShownTextRects().empty()) return;
    skipPlaceSaid_ = true;
    ConfirmSkipPuzzleDlg* question = Location()->GetSkipPuzzleDialog();
    const bool taken = CurrentProfile().hintsUsed != hintsBefore_ || (question && question->GetParent());
    Say(taken ? "the click was taken" : "the click was taken by nothing");
  }

  // The goal the goal window would show, each time it changes (the whole walk).
  void ReportGoal() {
    if (!fullWalk_ || !Board() || !Location()) return;
    const std::string goal = Board()->GetGoalText();
    if (goal == goalSaid_) return;
    goalSaid_ = goal;
    Say("goal " + (goal.empty() ? std::string("none") : goal));
  }

  // The keeper's tutorial points at the candle: the candle is tapped while
  // the tutorial shows, as the player it speaks to does; the tap finds it
  // and the tutorial steps on.
  void StepCandleTutorial() {
    GameDialog::DialogManager* dialogs = Location()->GetDialogManager();
    GameObjectNormal* candle = ObjectNamed("Candle");
    if (!candleTapped_) {
      if (ShortPath(dialogs->GetCurrentDialogName()) != "tutorial_candle.xml" || !clearanceSaid_) {
        if (++waited_ > 1200) {
          Say("no candle tutorial");
          stage_ = kGoalMenuTap;
        }
        return;
      }
      waited_ = 0;
      candleTapped_ = TapObject("Candle");
      return;
    }
    if (!Settled(30)) return;
    const bool found = candle != nullptr && candle->GetState() >= GameObjectNormal::kFound;
    const bool stepped = ShortPath(dialogs->GetCurrentDialogName()) != "tutorial_candle.xml";
    Say(std::string("the candle ") + (found ? "found" : "not found") + " under its tutorial, which " +
        (stepped ? "steps on" : "stays"));
    stage_ = kGoalMenuTap;
  }

  bool CandleGlows() const {
    GameObjectNormal* candle = ObjectNamed("Candle");
    auto* rules = dynamic_cast<BoardNormalFX*>(Location()->CurrentLevel()->GetEffects().get());
    return candle != nullptr && rules != nullptr && rules->GlowsOn(*candle) > 0;
  }

  // The first line of the running dialog, with a prefix.
  void ReportDialogText(const std::string& prefix) {
    const auto running = Location()->GetDialogManager()->GetCurrentDialog();
    if (!running || running->GetDescription().speakers.empty() || running->GetDescription().speakers[0].texts.empty())
      return;
    Say(prefix + running->GetDescription().speakers[0].texts[0].text);
  }

  // A player reads the running dialog and taps its text to close it, once a
  // tap can (its guard has run out); true while a dialog still runs.
  bool CloseRunningDialog() {
    GameDialog::DialogManager* dialogs = Location() ? Location()->GetDialogManager() : nullptr;
    const auto running = dialogs ? dialogs->GetCurrentDialog() : nullptr;
    if (!running) return false;
    const std::vector<Stage::TRect<int>> texts = dialogs->ShownTextRects();
    if (running->GetTapGuard() > 0.0f || texts.empty() || running.get() == tappedDialog_) return true;
    tappedDialog_ = running.get();
    const Stage::TRect<int>& text = texts.back();
    Say("tap the text of " + ShortPath(running->GetName()));
    TapOrClick(Stage::Point2f{static_cast<float>(text.x + text.width / 2), static_cast<float>(text.y + text.height / 2)});
    return true;
  }

  static std::string ShortPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
  }

  // The in-game menu's goal window, once the opening dialog has given the
  // first task (or, with the mouse, once the lantern burns): the menu
  // opened, Goal pressed, what the window says, the window closed by its
  // button and the menu by Continue.
  void StepGoal() {
    Gui_Board* hud = Board()->GetHud();
    InGameMenu* menu = hud->GetMenu();
    auto* window = static_cast<GoalWnd*>(hud->GetGoalWindow());
    switch (stage_) {
      case kGoalMenuTap:
        // The first task is born when the opening dialog ends; a later one is there already.
        if (hud->GetGoalText().empty() && ++waited_ < (goalLooks_ == 0 ? 1800 : 60)) return;
        if (!Settled(10)) return;
        ++goalLooks_;
        Say(std::string(mouseTaps_ ? "click" : "tap") + " menu");
        TapOrClick(ScreenCentre(hud->GetMenuButton()));
        stage_ = kGoalMenu;
        return;
      case kGoalMenu: {
        if (!menu->IsShown() || !Settled(20)) return;
        PSButtonWidget* goal = menu->FindButton(kMenuIdGoal);
        Say(std::string("Goal ") + (goal && !goal->IsDisabled() ? "enabled" : "disabled"));
        Say(std::string(mouseTaps_ ? "click" : "tap") + " Goal");
        TapOrClick(ScreenCentre(goal));
        stage_ = kGoalWindow;
        return;
      }
      case kGoalWindow:
        if (!window->GetParent()) {
          if (++waited_ <= 120) return;
          // The menu is closed and the walk goes on without the window.
          waited_ = 0;
          Say("no goal window");
          stage_ = kGoalClose;
          return;
        }
        if (!Settled(10)) return;
        Say("goal window says " + window->GetGoalText());
        Shoot("goal");
        Say(std::string(mouseTaps_ ? "click" : "tap") + " OK");
        TapOrClick(ScreenCentre(window->GetCloseButton()));
        stage_ = kGoalClose;
        return;
      case kGoalClose:
        if (window->GetParent() || !Settled(10)) return;
        Say(std::string(mouseTaps_ ? "click" : "tap") + " Continue");
        TapOrClick(ScreenCentre(menu->FindButton(kMenuIdContinue)));
        stage_ = kGoalContinue;
        return;
      case kGoalContinue:
        if (menu->IsShown() || !Settled(20)) return;
        stage_ = kHallTaps;
        return;
      default:
        return;
    }
  }

  // Back on the main menu after the end: Play asks for a new game over the
  // finished one, and Cancel keeps the game.
  void StepNewGame() {
    MainScreen* screen = ShownMainScreen(*this);
    if (!screen) return;
    switch (stage_) {
      case kWalkMenu:
        if (screen->GetState() != MainScreen::kActive || !Settled(20)) return;
        Say("main menu again");
        if (!fullWalk_) {
          Say("walk done");
          stage_ = kDone;
          return;
        }
        Say("tap Play");
        Tap(screen->GetMenu()->FindButton(kMenuIdPlay));
        stage_ = kNewGameDialog;
        return;
      case kNewGameDialog: {
        NewGameDialog* question = screen->GetNewGameDialog();
        if (!question) {
          if (++waited_ > 300) {
            Say("no new game question");
            Say("walk done");
            stage_ = kDone;
          }
          return;
        }
        if (!Settled(20)) return;
        Say("new game question shown");
        Shoot("new_game");
        Say("tap Cancel");
        Tap(question->GetSecondButton());
        stage_ = kNewGameDeclined;
        return;
      }
      case kNewGameDeclined:
        if (screen->GetNewGameDialog() || screen->GetState() != MainScreen::kActive || !Settled(10)) return;
        Say("main menu back");
        Say("walk done");
        stage_ = kDone;
        return;
      default:
        return;
    }
  }

  // The named level's closing dialog, once it runs: its first line; true
  // when it was reported now.
  bool ReportEndDialog(const std::string& level, const std::string& prefix) {
    if (!Location() || !Location()->GetDialogManager()) return false;
    const std::string name = Location()->GetDialogManager()->GetCurrentDialogName();
    const std::string end = level + "/Dialogs/dialog_end.xml";
    if (name.size() < end.size() || name.compare(name.size() - end.size(), end.size(), end) != 0)
      return false;
    if (!endDialogsSaid_.insert(level).second) return false;
    const auto dialog = Location()->GetDialogManager()->GetCurrentDialog();
    if (!dialog || dialog->GetDescription().speakers.empty() || dialog->GetDescription().speakers[0].texts.empty())
      return false;
    Say(prefix + dialog->GetDescription().speakers[0].texts[0].text);
    // The keeper has not slid in over the shelf yet.
    if (level == "Hall") ReportCandlePlace();
    // Its picture once it has slid in.
    delayedShot_ = level + "_end";
    delayedShotIn_ = 60;
    return true;
  }

  // The ending as the player sees it: once the Hall's closing dialog shows
  // in full, whether the lit lantern burns in the frame (the picture at its
  // place is the bright flame); then when the dialog is over.
  void ReportEnding() {
    if (endDialogsSaid_.count("Hall") == 0) return;
    GameDialog::DialogManager* dialogs = Location()->GetDialogManager();
    const auto running = dialogs->GetCurrentDialog();
    if (!running) {
      if (endDialogEnded_ < 0.0f) endDialogEnded_ = seconds_;
      return;
    }
    if (endFrameChecked_ || running->GetSegments().empty() ||
        running->GetSegments().front()->GetState() != GameDialog::Monolog::kShowing)
      return;
    endFrameChecked_ = true;
    GameObjectNormal* lit = ObjectNamed("LitLantern");
    Stage::DDInterface* display = GetDisplay();
    if (lit == nullptr || display == nullptr || !display->IsInitialised()) {
      Say("no lit lantern");
      return;
    }
    const Stage::TRect<int> bounds = lit->GetBounds();
    const Stage::Point2f at = Stage::GetViewMatrix().MulPoint(
        Stage::Point2f{bounds.x + bounds.width / 2.0f, bounds.y + bounds.height / 2.0f});
    const int width = display->GetLogicalWidth();
    const int height = display->GetLogicalHeight();
    const std::vector<uint8_t> pixels = Stage::ReadFramebufferRgba(display->GetFramebuffer(), width, height);
    const int x = std::clamp(static_cast<int>(at.x), 0, width - 1);
    const int y = std::clamp(static_cast<int>(at.y), 0, height - 1);
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
    const bool flame = p[0] > 200 && p[1] > 180;
    Say(flame ? std::string("the end frame shows the lantern lit")
              : "the end frame shows the lantern dark (" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," +
                    std::to_string(p[2]) + ")");
  }

  // As the closing dialog begins, where the candle stood on the shelf
  // nothing burns any more: no warm light there.
  void ReportCandlePlace() {
    GameObjectNormal* candle = ObjectNamed("Candle");
    const std::vector<uint8_t> pixels = PresentedFrame();
    if (candle == nullptr || pixels.empty()) return;
    const int width = GetDisplay()->GetLogicalWidth(), height = GetDisplay()->GetLogicalHeight();
    const Stage::TRect<int> b = candle->GetBounds();
    const Stage::TRect<int> place = Stage::BoardRectOnScreen(b.x, b.y, b.width, b.height);
    int lit = 0;
    for (int y = std::max(0, place.y); y < std::min(height, place.y + place.height); ++y) {
      for (int x = std::max(0, place.x); x < std::min(width, place.x + place.width); ++x) {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
        if (p[0] > 150 && p[1] > 100) ++lit;
      }
    }
    Say(lit == 0 ? std::string("the shelf is dark where the candle stood")
                 : "light shows where the candle stood (" + std::to_string(lit) + " pixels)");
  }

  // The Hall's fish: how many, and whether they have moved since the level
  // was first shown.
  void ReportAquarium(Level_Board& level) {
    FishManager* aquarium = level.GetAquarium();
    if (!aquarium) return;
    size_t moved = 0;
    for (size_t i = 0; i < aquarium->children.size(); ++i) {
      const auto* fish = dynamic_cast<const Fish*>(aquarium->children[i].get());
      if (fish && i < fishStart_.size() && (fish->x != fishStart_[i].x || fish->y != fishStart_[i].y)) ++moved;
    }
    Say("aquarium fish " + std::to_string(aquarium->children.size()) + ", " + std::to_string(moved) + " moved");
  }

  void RememberFish() {
    Level_Board* level = Location() ? Location()->CurrentLevel() : nullptr;
    FishManager* aquarium = level ? level->GetAquarium() : nullptr;
    if (!aquarium) return;
    fishStart_.clear();
    for (const auto& node : aquarium->children) {
      const auto* fish = dynamic_cast<const Fish*>(node.get());
      fishStart_.push_back(fish ? Vector3(fish->x, fish->y, fish->z) : Vector3());
    }
  }

  // The location's tasks as the profile keeps them, in birth order, each
  // done or shown.
  void ReportTasks() {
    std::string line = "tasks";
    for (const LocationTasks& location : CurrentProfile().tasks) {
      if (location.location != "Demo") continue;
      for (const SavedTask& task : location.tasks) line += " " + task.name + (task.state ? " done" : " shown");
    }
    Say(line);
  }

  // The upgrade panel's diamonds of the skin being collected: how many sit
  // in their slots.
  void ReportDiamonds() {
    const CUpgradeGUI* panel = Board()->GetUpgradePanel();
    if (!panel || panel->GetSelectedSkin() < 0) return;
    const CUpgradeGUI::Skin& skin = panel->GetSkins()[static_cast<size_t>(panel->GetSelectedSkin())];
    int inPlace = 0;
    for (const CUpgradeGUI::Diamond& diamond : skin.diamonds)
      if (diamond.state == CUpgradeGUI::kInPlace) ++inPlace;
    Say("panel diamonds " + std::to_string(inPlace) + " of " + std::to_string(skin.diamonds.size()) + " in place");
  }

  // With AL_PLAY_SHOTS=<folder>, the frame presented next is kept there as
  // NAME.png (for looking at what the walk saw).
  void Shoot(const std::string& name) {
    const char* folder = std::getenv("AL_PLAY_SHOTS");
    if (!folder || !*folder) return;
    shotPath_ = std::string(folder) + "/" + name + ".png";
    captureDue_ = true;
  }

  // The last line of a Hall run.
  void Finish(const std::string& line) {
    Say(line);
    Say("hall done");
    stage_ = kDone;
  }

  // The hall's animation has run to its end and stopped there.
  bool HallAnimaEnded(const std::string& id) const {
    Level_Board* hall = Location() ? Location()->CurrentLevel() : nullptr;
    if (hall == nullptr || hall->BoardName() != "Hall") return false;
    for (const auto& anima : hall->GetGameAnimas()) {
      const Orix::AnimaControl* control = anima->GetControl();
      if (ShortName(anima->GetId()) == id && control)
        return !control->IsPlaying() && control->outTime >= control->rangeEnd;
    }
    return false;
  }

  static GameObjectNormal* FindObject(const Level_Board& level, const std::string& name) {
    for (const auto& object : level.GetNormalObjects())
      if (object->GetName() == name) return object.get();
    return nullptr;
  }

  // What the start brought back of the close-ups: the one open, if any, and
  // the state of each close-up's objects; and where the level's placed
  // animations stand.
  void ReportRestoredCloseUps() {
    Say("restored popup " + PopupState());
    for (const Level_Board* popup : Location()->GetPopups()) {
      for (const auto& object : popup->GetNormalObjects())
        Say("restored " + object->GetName() + " state " + std::to_string(object->GetState()));
    }
    if (const Level_Board* level = Location()->CurrentLevel()) ReportAnimaTimes(*level);
  }

  // Where each placed animation of the level stands: what the level shows of it.
  static void ReportAnimaTimes(const Level_Board& level) {
    for (const auto& anima : level.GetGameAnimas()) {
      const Orix::AnimaControl* control = anima->GetControl();
      if (control == nullptr) continue;
      char time[32];
      std::snprintf(time, sizeof time, "%.1f", control->outTime);
      Say("anima " + ShortName(anima->GetId()) + " at " + time + (control->IsPlaying() ? " playing" : ""));
    }
  }

  // Steps through the close-ups with the location's popup command until the
  // named one is open.
  void OpenCloseUp(const std::string& name) {
    for (size_t step = 0; step <= 2 * Location()->GetPopups().size() && PopupState() != name + " open"; ++step)
      Command("cm:location.showPopup");
    Say("popup " + PopupState());
  }

  // The close-up of the box, opened with the location's popup command (the
  // hall's box object opens it by a tap once jump objects are built).
  void StepBoxOpen() {
    // "finish" leaves once the hall's moon has risen all the way (in the
    // hall, before the box), so that the next start shows what such a quit
    // leaves.
    if (boxMode_ == "finish" && !HallAnimaEnded("MoonRise") && ++moonWaited_ < 1800) return;
    if (!Settled(10)) return;
    Level_Board* hall = Location()->CurrentLevel();
    for (const auto& object : hall->GetNormalObjects()) {
      if (ShortName(object->GetName()) == "Box") Say("hall Box state " + std::to_string(object->GetState()));
    }
    const std::vector<AnimaStateRecord>& saved = ProfileAnimaStates("Demo", "Hall");
    for (const auto& anima : hall->GetGameAnimas()) {
      Say("anima " + ShortName(anima->GetId()) + " kind " + std::to_string(anima->GetState().kind));
    }
    ReportAnimaTimes(*hall);
    Say("saved animas " + std::to_string(saved.size()));
    Say("popups " + std::to_string(Location()->GetPopups().size()));
    if (boxMode_ == "after") ReportOilAndSolved();
    if (boxMode_ == "after" || Location()->GetPopups().empty()) {
      Say("box done");
      stage_ = kDone;
      return;
    }
    if (boxMode_ == "half" && !letterTapped_) {
      // First the letter, taken in the wall cabinet's close-up once it shows.
      OpenCloseUp("Cabinet");
      stage_ = kBoxLetter;
      return;
    }
    // The command steps through the close-ups: on to the box's.
    OpenCloseUp("Box");
    Level_Board* box = Box();
    if (!box || box->BoardName() != "Box") {
      Say("box done");
      stage_ = kDone;
      return;
    }
    for (const auto& object : box->GetPuzzleObjects()) {
      Say("restored " + object->GetName() + " state " + std::to_string(object->state) + " enabled " +
          std::to_string(object->enabled));
    }
    stage_ = kBoxKey;
  }

  Level_Board* Box() const { return Location() ? Location()->CurrentPopup() : nullptr; }

  GameObjectPuzzle* BoxObject(const std::string& name) const {
    Level_Board* box = Box();
    return box ? FindPuzzleObject(*box, name) : nullptr;
  }

  // A board point of the box on screen.
  static Stage::Point2f OnScreen(GameObjectPuzzle& object) {
    const Stage::TRect<int> bounds = object.GetBounds();
    return Stage::GetViewMatrix().MulPoint(
        Stage::Point2f{bounds.x + bounds.width / 2.0f, bounds.y + bounds.height / 2.0f});
  }

  static void Touch(standin::HostInput::Kind kind, const Stage::Point2f& at) {
    standin::HostInput input;
    input.kind = kind;
    input.x = at.x;
    input.y = at.y;
    standin::queueInput(input);
  }

  // A close-up with a key piece has it dragged into its lock first.
  void StepBoxKey() {
    Level_Board* box = Box();
    if (!box || !box->GetEffects() || box->GetEffects()->kind != BoardFX::kPuzzle || !Settled(10)) return;
    if (GameObjectPuzzle* lid = BoxObject("Lid")) lidStartY_ = lid->GetPos().y;
    hudBeforeLid_ = PresentedFrame();
    Shoot("box");
    GameObjectPuzzle* key = BoxObject("BoxKey");
    GameObjectPuzzle* lock = BoxObject("Lock");
    if (key && lock && !lock->IsRight()) {
      // The key is pressed, dragged over the lock in steps and let go there.
      const Stage::Point2f from = OnScreen(*key);
      const Stage::Point2f to = OnScreen(*lock);
      Say("drag BoxKey to Lock from " + std::to_string(static_cast<int>(from.x)) + "," +
          std::to_string(static_cast<int>(from.y)) + " to " + std::to_string(static_cast<int>(to.x)) + "," +
          std::to_string(static_cast<int>(to.y)));
      Touch(standin::HostInput::Kind::kTouchBegan, from);
      for (int step = 1; step <= 4; ++step) {
        const float t = static_cast<float>(step) / 4.0f;
        Touch(standin::HostInput::Kind::kTouchMoved,
              Stage::Point2f{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
      }
      Touch(standin::HostInput::Kind::kTouchEnded, to);
    }
    stage_ = kBoxDials;
  }

  // The rectangle a widget covers on the screen.
  static Stage::TRect<int> ScreenRect(const Stage::WidgetContainer* widget) {
    int x = 0, y = 0;
    for (const Stage::WidgetContainer* at = widget; at; at = at->GetParent()) {
      x += at->GetX();
      y += at->GetY();
    }
    return Stage::TRect<int>(x, y, widget->GetWidth(), widget->GetHeight());
  }

  // While the box's lid moves, each frame presented keeps the heads-up
  // display above it: where the lid's picture reaches the menu button or a
  // rail framing the screen, the pixels stay as the frame before the dials
  // were touched showed them. Counted over the whole lift, and reported as
  // the lid comes to rest open.
  void CheckHudOverLid() {
    GameObjectPuzzle* lid = BoxObject("Lid");
    if (lid == nullptr || !lid->moving || hudBeforeLid_.empty()) return;
    const std::vector<uint8_t> now = PresentedFrame();
    if (now.size() != hudBeforeLid_.size()) return;
    const int width = GetDisplay()->GetLogicalWidth(), height = GetDisplay()->GetLogicalHeight();
    const Stage::TRect<int> b = lid->GetBounds();
    const Stage::TRect<int> reach = Stage::BoardRectOnScreen(b.x, b.y, b.width, b.height);
    // The menu button's body: its rounded ends, where the level shows
    // through its picture, left out.
    Stage::TRect<int> menu = ScreenRect(Board()->GetHud()->GetMenuButton());
    menu = Stage::TRect<int>(menu.x + menu.height / 2, menu.y + 2, menu.width - menu.height, menu.height - 4);
    std::vector<Stage::TRect<int>> hud = {menu};
    for (const CUpgradeGUI::BorderSprite& rail : Board()->GetUpgradePanel()->GetBorders())
      hud.emplace_back(rail.x, rail.y, rail.source.width, rail.source.height);
    for (const Stage::TRect<int>& part : hud) {
      const int left = std::max({part.x, reach.x, 0}),
                right = std::min({part.x + part.width, reach.x + reach.width, width});
      const int top = std::max({part.y, reach.y, 0}),
                bottom = std::min({part.y + part.height, reach.y + reach.height, height});
      for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
          const size_t p = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
          ++lidOverHud_.reached;
          for (size_t c = 0; c < 3; ++c) {
            if (std::abs(now[p + c] - hudBeforeLid_[p + c]) > 40) {
              ++lidOverHud_.changed;
              break;
            }
          }
        }
      }
    }
  }

  // The angle a dial's picture shows, in whole degrees from the top, 0..359.
  static int DialShows(const GameObjectPuzzle& dial) {
    const Orix::SGxSprite* sprite = dial.GetAnima() ? dial.GetAnima()->GetSprite() : nullptr;
    if (!sprite) return -1;
    const int degrees = static_cast<int>(std::lround(sprite->angle * 180.0 / M_PI));
    return ((degrees % 360) + 360) % 360;
  }

  // Turns each dial until its picture shows the sun at the top, reading the
  // pictures alone ("half": the first dial turned once). In the full walk the
  // skip-puzzle question is asked and declined before the last dial.
  void StepBoxDials() {
    CheckHudOverLid();
    ReportLidGlow();
    if (boxMode_ == "finish" && dialThreeStep_ < kDialThreeDone) {
      StepDialThreeFirst();
      return;
    }
    // Looked at every frame: on a slow machine each frame runs several game
    // steps, and the solved box may close within the wait below.
    if (!dialShown_.empty() && (!Box() || AllDialsShowTheSun())) {
      Say("dials right");
      waited_ = 0;
      stage_ = kBoxSolved;
      return;
    }
    if (!Settled(20)) return;
    GameObjectPuzzle* lock = BoxObject("Lock");
    if (lock && !keySaid_) {
      keySaid_ = true;
      Say(std::string("lock ") + (lock->IsRight() ? "open" : "shut"));
    }
    for (const char* name : {"Dial1", "Dial2", "Dial3"}) {
      GameObjectPuzzle* dial = BoxObject(name);
      if (!dial) continue;
      if (dial->rotating || dial->enabled != GameObjectPuzzle::kEnabled) return;  // turning, or waits
      const int shows = ReadDial(*dial, name);
      if (shows == 0) continue;
      if (fullWalk_ && !skipAsked_ && std::string(name) == "Dial3") {
        StepSkipQuestion();
        return;
      }
      // "finish" sets the dials once the skip button has filled, as it does
      // while a player thinks.
      if (boxMode_ == "finish" && !SkipButtonFull()) return;
      const std::string cover = CoverAt(OnScreen(*dial));
      if (!cover.empty()) Say(std::string("tap ") + name + " covered by " + cover);
      TapDial(*dial, name);
      if (boxMode_ == "half") stage_ = kBoxQuit;
      return;
    }
    Say("dials right");
    stage_ = kBoxSolved;
  }

  // What the dial's picture shows, reported when it changed.
  int ReadDial(const GameObjectPuzzle& dial, const std::string& name) {
    const int shows = DialShows(dial);
    if (dialShown_.count(name) == 0 || dialShown_[name] != shows) {
      dialShown_[name] = shows;
      Say(name + " shows " + std::to_string(shows));
    }
    return shows;
  }

  // A dial turned by a touch, or in "finish" by a click of the desktop's mouse.
  void TapDial(GameObjectPuzzle& dial, const std::string& name) {
    const Stage::Point2f at = OnScreen(dial);
    if (boxMode_ == "finish") {
      Say("click " + name);
      mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
    } else {
      Say("tap " + name);
      TapAt(static_cast<int>(at.x), static_cast<int>(at.y));
    }
  }

  bool SkipButtonFull() const {
    const auto* skip = dynamic_cast<const CFillingButton*>(Board()->GetHud()->GetSkipButton());
    return skip == nullptr || skip->IsFull();
  }

  // "finish" first sets the third dial alone, the other two untouched: the
  // lid stays shut and its glow waits (each reported a second after the dial
  // shows the sun); then the dial is turned on, away from the sun.
  void StepDialThreeFirst() {
    GameObjectPuzzle* dial = BoxObject("Dial3");
    if (!dial || mouse_.Busy() || dial->rotating) return;
    if (dialThreeStep_ == kDialThreeLooked) {
      if (!Settled(60)) return;
      GameObjectPuzzle* lid = BoxObject("Lid");
      const bool lifting = lid != nullptr && (lid->moving || lid->GetPos().y < lidStartY_ - 1.0f ||
                                              Box()->IsActionPending("2"));
      Say(std::string("Dial3 right alone: lid ") + (lifting ? "lifts" : "shut") + ", glow kind " +
          std::to_string(lidGlowKind_));
      dialThreeStep_ = kDialThreeOn;
      return;
    }
    if (!Settled(20) || dial->enabled != GameObjectPuzzle::kEnabled) return;
    const int shows = ReadDial(*dial, "Dial3");
    if (dialThreeStep_ == kDialThreeToSun && shows == 0) {
      dialThreeStep_ = kDialThreeLooked;
      return;
    }
    TapDial(*dial, "Dial3");
    if (dialThreeStep_ == kDialThreeOn) dialThreeStep_ = kDialThreeDone;
  }

  // The glow over the box's lid waits for the last dial: each change of its
  // state is reported (0 waiting, 2 playing).
  void ReportLidGlow() {
    Level_Board* box = Box();
    if (!box) return;
    for (const auto& anima : box->GetGameAnimas()) {
      if (ShortName(anima->GetId()) != "LidGlow") continue;
      const int kind = anima->GetState().kind;
      if (kind == lidGlowKind_) return;
      lidGlowKind_ = kind;
      Say("anima LidGlow kind " + std::to_string(kind));
    }
  }

  // Every dial's picture at rest with the sun at the top (each change read
  // is reported).
  bool AllDialsShowTheSun() {
    bool all = true;
    for (const char* name : {"Dial1", "Dial2", "Dial3"}) {
      GameObjectPuzzle* dial = BoxObject(name);
      if (!dial || dial->rotating) return false;
      all = all && ReadDial(*dial, name) == 0;
    }
    return all;
  }

  // The skip button, once filled, asks whether to skip the puzzle; No keeps it.
  void StepSkipQuestion() {
    PSButtonWidget* button = Board()->GetHud()->GetSkipButton();
    auto* filling = dynamic_cast<CFillingButton*>(button);
    ConfirmSkipPuzzleDlg* question = Location()->GetSkipPuzzleDialog();
    switch (skipStep_) {
      case 0:
        if (!filling || !filling->IsFull()) {
          if (++skipWaited_ > 1800) {
            Say("skip button never filled");
            skipAsked_ = true;
          }
          return;
        }
        Say("tap Skip");
        Tap(button);
        skipStep_ = 1;
        return;
      case 1:
        if (!question || !question->GetParent() || question->GetFade() < FadingConfirmDialog::kFadeMax) {
          if (++skipWaited_ > 2100) {
            Say("no skip question");
            skipAsked_ = true;
          }
          return;
        }
        Say("skip question shown");
        Shoot("skip");
        Say("tap No to skipping");
        Tap(question->GetSecondButton());
        skipStep_ = 2;
        return;
      default:
        if (question && question->GetParent()) return;
        Say("skip question closed");
        skipAsked_ = true;
        return;
    }
  }

  void StepBoxSolved() {
    if (Box()) {
      CheckHudOverLid();
      ReportLidGlow();
      if (ReportEndDialog("Box", "box dialog says ")) {
        // Every motion of the solve has ended before the closing dialog.
        if (GameObjectPuzzle* lid = BoxObject("Lid"))
          Say("lid risen " + std::to_string(std::lround(lidStartY_ - lid->GetPos().y)));
      }
      if (boxMode_ == "finish") StepSkipUnderTheBoxDialog();
      GameObjectPuzzle* lid = BoxObject("Lid");
      if (!lidSaid_ && lid && !lid->moving && lid->GetPos().y <= lidStartY_ - 100.0f) {
        lidSaid_ = true;
        Say("lid open");
        Say("the lid reached " + std::to_string(lidOverHud_.reached) +
            " pixels of the heads-up display as it lifted, " + std::to_string(lidOverHud_.changed) +
            " of them changed");
        Shoot("box_open");
      }
      ReportRewardStart();
      if (++waited_ > 1200) {
        Say("box not solved");
        Say("box done");
        stage_ = kDone;
      }
      return;
    }
    waited_ = 0;
    Say("popup " + PopupState());
    // Its skip button's place takes no tap for the hall while the box's
    // closing dialog is still on the screen.
    Say(Location()->GetDialogManager()->ShownTextRects().empty() ? "the box closed after its dialog"
                                                                 : "the box closed under its dialog");
    for (const auto& object : Location()->CurrentLevel()->GetNormalObjects()) {
      if (ShortName(object->GetName()) == "Box") Say("hall Box state " + std::to_string(object->GetState()));
    }
    ReportOilAndSolved();
    // The walk goes on in the hall with what the box gave.
    stage_ = walk_ ? kHallTaps : kBoxQuit;
  }

  void ReportOilAndSolved() {
    const int32_t oil = FindBeltPackItem("OBJ_oil");
    int count = 0;
    for (const InventoryEntry& entry : CurrentProfile().inventory) {
      if (entry.item == oil) count += entry.count;
    }
    Say("item OBJ_oil " + std::to_string(count));
    Say("solved " + std::string(IsProfileLevelSolved("Demo", "Box") ? "yes" : "no"));
  }

  // "finish": once the box's closing dialog shows in full, the skip button
  // is clicked (the puzzle is solved: it asks nothing), and the window is
  // closed while the dialog still shows.
  void StepSkipUnderTheBoxDialog() {
    GameDialog::DialogManager* dialogs = Location()->GetDialogManager();
    const auto running = dialogs->GetCurrentDialog();
    const bool shows = running && ShortPath(running->GetName()) == "dialog_end.xml" &&
                       !running->GetSegments().empty() &&
                       running->GetSegments().front()->GetState() == GameDialog::Monolog::kShowing;
    if (!skipClicked_) {
      if (!shows || mouse_.Busy()) return;
      PSButtonWidget* skip = Board()->GetHud()->GetSkipButton();
      if (!skip) return;
      const Stage::Point2f at = ScreenCentre(skip);
      Say("click Skip while the box's dialog shows");
      mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
      skipClicked_ = true;
      waited_ = 0;
      return;
    }
    if (windowClosed_ || mouse_.Busy() || !Settled(30)) return;
    ConfirmSkipPuzzleDlg* question = Location()->GetSkipPuzzleDialog();
    Say(question && question->GetParent() ? "skip question shown" : "no skip question");
    if (!running) {
      Say("the box's dialog ended before the window closed");
      return;
    }
    Say("close the window while the box's dialog shows");
    windowClosed_ = true;
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  }

  // Where the box's reward starts its flight, the first frame it shows: in
  // the middle of the close-up's frame on screen (in the box) or elsewhere.
  void ReportRewardStart() {
    if (rewardSaid_) return;
    Orix::BeltPackWidget* pack = Board()->GetBeltPack();
    const int32_t oil = FindBeltPackItem("OBJ_oil");
    if (!pack || oil < 0) return;
    for (int32_t slot = 0; slot < pack->Slots().Count(); ++slot) {
      Orix::ItemSlot* shown = pack->Slots().At(slot);
      if (!shown || shown->item != oil || shown->animas.empty()) continue;
      rewardSaid_ = true;
      const Vector3 at = shown->animas.front()->Node().pos;
      // The shown close-up's widget covers its frame on the screen.
      const Stage::Point2f from{static_cast<float>(Box()->GetX()), static_cast<float>(Box()->GetY())};
      const Stage::Point2f to{static_cast<float>(Box()->GetX() + Box()->GetWidth()),
                              static_cast<float>(Box()->GetY() + Box()->GetHeight())};
      // The box's middle: within a tenth of the close-up's size of its centre.
      const float dx = std::fabs(at.x - (from.x + to.x) / 2.0f);
      const float dy = std::fabs(at.y - (from.y + to.y) / 2.0f);
      const bool middle = dx < (to.x - from.x) / 10.0f && dy < (to.y - from.y) / 10.0f;
      Say("reward starts at " + std::to_string(static_cast<int>(at.x)) + "," +
          std::to_string(static_cast<int>(at.y)) + (middle ? " in the box" : " outside the box"));
      Shoot("reward");
      return;
    }
  }

  static std::string ShortName(const std::string& name) {
    const size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
  }

  static bool IsWinListed(const Level_Board& level, const std::string& name) {
    const std::vector<std::string>& list = level.GetWinList();
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& entry) { return ShortName(entry) == ShortName(name); });
  }

  // The Hall's objects in the order a player takes them, and how many frames
  // to wait after each tap (the view moves to and from the open drawer). A
  // name of a belt-pack item taps that item in the belt pack, which the
  // pointer then holds for the next tap.
  // "review" answers the review window Later once it shows; "beside" taps
  // the level beside the open close-up, which closes it.
  // "Box" opens the box's close-up, which is solved before the plan goes on.
  // The candle, long left lying, has been lit by the board by the time it is
  // taken. "goal" opens the goal window from the in-game menu: with the
  // lantern lit the book and the cup are still to be found. Labels and this
  // goal are looked at in the walk with the desktop's mouse.
  static constexpr PlannedTap kHallPlan[] = {
      {"Feather", 10},      {"Diamond", 10},      {"Cabinet", 90, true}, {"Letter", 10},  {"review", 20},
      {"beside", 40},       {"Drawer", 90},       {"Coin", 90},          {"Lantern", 10, true},
      {"LanternGlass", 10}, {"Lantern", 10},      {"LanternHandle", 10}, {"Lantern", 10}, {"Scroll", 10},
      {"Keeper", 10},       {"Key", 10},          {"OBJ_key", 20},       {"Padlock", 30}, {"Box", 30},
      {"OBJ_oil", 20},      {"DarkLantern", 10},  {"Candle", 10},        {"goal", 10},    {"Book", 10},
      {"Cup", 10}};

  // Taps the next object of the plan at the centre of its picture; false
  // when the plan is done.
  bool TapNextInPlan() {
    if (planned_ >= std::size(kHallPlan)) return false;
    const PlannedTap& next = kHallPlan[planned_];
    // A dialog of the story is read and closed by a tap on its text; a
    // tutorial's lets the next tap through.
    GameDialog::DialogManager* dialogs = Location()->GetDialogManager();
    if (dialogs->IsBusy(true) && !dialogs->IsTutorialDialog()) {
      CloseRunningDialog();
      return true;
    }
    if (std::string(next.name) == "Coin") ReportDrawerShade();
    if (std::string(next.name) == "Candle" && ObjectShown("Candle") && ObjectNamed("Candle")->GetState() < GameObjectNormal::kFound)
      Say(std::string("the candle ") + (CandleGlows() ? "glows" : "does not glow") + " as it is taken");
    if (std::string(next.name) == "goal") {
      if (mouseTaps_) stage_ = kGoalMenuTap;
    } else if (std::string(next.name) == "review") {
      if (!AnswerReview()) {
        if (++packWaited_ < 60) return true;
        Say("no review window");
      }
    } else if (std::string(next.name) == "beside") {
      if (IsReviewWndShown()) return true;
      // A point of the wall, above the book and left of the moon.
      const Stage::Point2f at = Stage::GetViewMatrix().MulPoint(Stage::Point2f{600.0f, 120.0f});
      Say(std::string(mouseTaps_ ? "click" : "tap") + " beside the close-up");
      TapOrClick(at);
    } else if (std::string(next.name).rfind("OBJ_", 0) == 0) {
      // The item is tapped once it rests in its slot.
      if (!TapPackItem(next.name)) {
        if (++packWaited_ < 600) return true;
        Say(std::string("no item ") + next.name + " in the belt pack");
      }
    } else if (mouseTaps_ && std::string(next.name) == "Lantern" && ObjectNamed("LanternHandle") != nullptr &&
               ObjectNamed("LanternHandle")->carried && planned_ + 2 < std::size(kHallPlan) &&
               std::string(kHallPlan[planned_ + 1].name) == "Scroll" &&
               std::string(kHallPlan[planned_ + 2].name) == "Keeper" && PressKeeperAsTheLanternSettles()) {
      planned_ += 2;  // the scroll and the keeper went with it
    } else if (ObjectNamed(next.name) != nullptr &&
               ObjectNamed(next.name)->GetState() >= GameObjectNormal::kFound) {
      // Found already on the way (under a tutorial).
    } else if (!ObjectShown(next.name)) {
      // It comes into view later in the story (it fades in).
      if (++packWaited_ < 600) return true;
      Say(std::string("no object ") + next.name);
    } else if (next.label && mouseTaps_) {
      if (!PressOnObject(next.name)) Say(std::string("no object ") + next.name);
    } else if (!TapObject(next.name)) {
      Say(std::string("no object ") + next.name);
    } else {
      if (std::string(next.name) == "Box") stage_ = kWalkBoxOpen;
      if (std::string(next.name) == "Drawer") RememberHallView();
      if (IsCarriedKind(next.name)) heldToReport_ = next.name;
      // What the player sees once the pointer has rested there (its label).
      if (delayedShot_.empty()) {
        delayedShot_ = std::string("after_") + next.name;
        delayedShotIn_ = 90;
      }
    }
    ++planned_;
    packWaited_ = 0;
    hallWait_ = next.wait;
    return true;
  }

  // The review window, once shown: reported and answered Later.
  bool AnswerReview() {
    ReviewWnd* review = GetShownReviewWnd();
    if (!review || !review->GetParent()) return false;
    Say("review window shown");
    Shoot("review");
    Say(std::string(mouseTaps_ ? "click" : "tap") + " Later");
    const Stage::Point2f at = ScreenCentre(review->GetButton(ReviewWnd::kButtonLater));
    TapOrClick(at);
    return true;
  }

  // A touch, or a click in the walk with the desktop's mouse.
  void TapOrClick(const Stage::Point2f& at) {
    if (mouseTaps_) {
      mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
    } else {
      TapAt(static_cast<int>(at.x), static_cast<int>(at.y));
    }
  }

  // The object of the open close-up or the level by its short name.
  GameObjectNormal* ObjectNamed(const std::string& name) const {
    Level_Board* level = Location()->CurrentPopup() ? Location()->CurrentPopup() : Location()->CurrentLevel();
    for (const auto& object : level->GetNormalObjects()) {
      if (ShortName(object->GetName()) == name) return object.get();
    }
    return nullptr;
  }

  // Whether the object can be seen in full: active, not fading in (an object
  // the level lacks counts as shown, its tap is reported as missing).
  bool ObjectShown(const std::string& name) const {
    GameObjectNormal* object = ObjectNamed(name);
    return object == nullptr || object->GetState() != GameObjectNormal::kHidden;
  }

  bool IsCarriedKind(const std::string& name) const {
    GameObjectNormal* object = ObjectNamed(name);
    return object != nullptr && (object->GetKind() == kSimple || object->GetKind() == kApplicableObj);
  }

  // The frame presented last, as the player saw it; empty without a display.
  std::vector<uint8_t> PresentedFrame() const {
    Stage::DDInterface* display = GetDisplay();
    if (display == nullptr || !display->IsInitialised()) return {};
    return Stage::ReadFramebufferRgba(display->GetFramebuffer(), display->GetLogicalWidth(),
                                      display->GetLogicalHeight());
  }

  // How many pixels around a point of the screen differ between two frames.
  int ChangedAround(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                    const Stage::Point2f& at) const {
    Stage::DDInterface* display = GetDisplay();
    if (display == nullptr || before.size() != after.size() || before.empty()) return 0;
    const int width = display->GetLogicalWidth(), height = display->GetLogicalHeight();
    constexpr int kAround = 24, kDifference = 40;
    int changed = 0;
    for (int y = std::max(0, static_cast<int>(at.y) - kAround); y < std::min(height, static_cast<int>(at.y) + kAround); ++y) {
      for (int x = std::max(0, static_cast<int>(at.x) - kAround); x < std::min(width, static_cast<int>(at.x) + kAround); ++x) {
        const size_t p = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
        for (size_t c = 0; c < 3; ++c) {
          if (std::abs(before[p + c] - after[p + c]) > kDifference) {
            ++changed;
            break;
          }
        }
      }
    }
    return changed;
  }

  // After a tap on a piece to carry: whether the player sees it taken (held
  // on the pointer: its picture gone from its place, its carried picture
  // shown at the pointer, and the frames drawn a moment later show it
  // changed there from the frame before the tap).
  void ReportHeld() {
    if (heldToReport_.empty()) return;
    GameObjectNormal* object = ObjectNamed(heldToReport_);
    const std::string name = heldToReport_;
    if (object == nullptr || !object->carried) {
      if (++heldWaited_ < 30) return;
      Say(name + " not held");
    } else {
      // A few frames for the carried picture to be drawn.
      if (++heldWaited_ < 4) return;
      Orix::SGxSprite* carried = object->FindNode(2);
      const Orix::SGxSpriteColor* colour = SpriteColorParam(carried);
      Orix::SGxSprite* picture = object->GetAnima() ? object->GetAnima()->GetSprite() : nullptr;
      const Orix::SGxSpriteColor* pictureColour = SpriteColorParam(picture);
      const bool shown = colour != nullptr && colour->color.a == 255;
      const bool left = pictureColour == nullptr || pictureColour->color.a == 0;
      const int changed = ChangedAround(frameBeforeHeld_, PresentedFrame(), lastTapAt_);
      const bool drawn = frameBeforeHeld_.empty() || changed >= kHeldPixels;
      Say(name + (shown && left && drawn ? " held, its picture on the pointer"
                                         : " held unseen (" + std::to_string(changed) + " pixels changed)"));
    }
    heldToReport_.clear();
    heldWaited_ = 0;
  }

  // Taps the belt pack's slot of the item once it shows there at rest;
  // false while it does not.
  bool TapPackItem(const char* item) {
    Orix::BeltPackWidget* pack = Board()->GetBeltPack();
    const int32_t index = FindBeltPackItem(item);
    if (!pack || index < 0) return false;
    for (int32_t slot = 0; slot < pack->Slots().Count(); ++slot) {
      const Orix::ItemSlot* shown = pack->Slots().At(slot);
      if (!shown || shown->item != index) continue;
      if (shown->displayedUnits <= 0 || shown->RunningAnimas() > 0) return false;
      const Vector2 at = pack->Slots().ScreenPosition(*shown);
      Say(std::string(mouseTaps_ ? "click " : "tap ") + item + " in the belt pack");
      TapOrClick(Stage::Point2f{at.x, at.y});
      return true;
    }
    return false;
  }

  // What covers a point of the screen for a tap meant for the level: a
  // button or the belt pack of the heads-up display, the screen's edge, or
  // nothing (empty).
  std::string CoverAt(const Stage::Point2f& at) {
    if (at.x < 0.0f || at.y < 0.0f || at.x >= static_cast<float>(ScreenSize::width) ||
        at.y >= static_cast<float>(ScreenSize::height))
      return "the screen's edge";
    int localX = 0;
    int localY = 0;
    const Stage::Widget* widget =
        GetWidgetManager()->GetWidgetAt(static_cast<int>(at.x), static_cast<int>(at.y), &localX, &localY);
    Gui_Board* hud = Board()->GetHud();
    if (widget != nullptr && widget == hud->GetMenuButton()) return "the menu button";
    if (widget != nullptr && widget == hud->GetHintButton()) return "the hint button";
    if (widget != nullptr && widget == hud->GetSkipButton()) return "the skip button";
    if (widget != nullptr && widget == Board()->GetBeltPack()) return "the belt pack";
    return std::string();
  }

  // The pointer pressed on the centre of the named object of the current
  // level and held there until its label shows; false when there is no such
  // object.
  bool PressOnObject(const char* name) {
    Stage::Point2f at{0.0f, 0.0f};
    if (!ObjectOnScreen(name, &at)) return false;
    Say(std::string("press ") + name);
    if (mouseTaps_) {
      mouse_.Press(static_cast<int>(at.x), static_cast<int>(at.y));
    } else {
      Touch(standin::HostInput::Kind::kTouchBegan, at);
    }
    held_ = {name, at, al_test::FindWindowRims(PresentedShot())};
    waited_ = 0;
    stage_ = kLabelHold;
    return true;
  }

  // The frame presented last as a picture; empty without a display.
  al_test::Shot PresentedShot() const {
    al_test::Shot shot;
    const std::vector<uint8_t> pixels = PresentedFrame();
    if (pixels.empty()) return shot;
    shot.width = GetDisplay()->GetLogicalWidth();
    shot.height = GetDisplay()->GetLogicalHeight();
    shot.rgb.reserve(pixels.size() / 4 * 3);
    for (size_t p = 0; p < pixels.size(); p += 4) shot.rgb.insert(shot.rgb.end(), {pixels[p], pixels[p + 1], pixels[p + 2]});
    return shot;
  }

  // Once the held object's label shows in the presented frame (a framed
  // window of the labels' light fill that was not there before the press;
  // the one nearest the pointer), what the player sees of it is reported;
  // then the pointer is let go where it was pressed (a tap).
  void StepLabelHold() {
    if (mouse_.Busy()) return;
    // The frame is searched once the game says the label shows.
    if (!Board()->IsHoverPopupShown() && ++waited_ < 600) return;
    std::vector<al_test::WindowRim> shown;
    const al_test::Shot shot = PresentedShot();
    for (const al_test::WindowRim& rim : al_test::FindWindowRims(shot)) {
      const bool before = std::any_of(held_.rimsBefore.begin(), held_.rimsBefore.end(), [&](const auto& old) {
        return old.left == rim.left && old.top == rim.top && old.right == rim.right && old.bottom == rim.bottom;
      });
      const unsigned char* fill = shot.At((rim.left + rim.right) / 2, rim.top + 6);
      if (!before && fill[0] > 220 && fill[1] > 200 && fill[2] > 170) shown.push_back(rim);
    }
    if (shown.empty()) {
      if (++waited_ < 600) return;
      Say(std::string("no label seen on ") + held_.name);
    } else {
      const auto distance = [&](const al_test::WindowRim& rim) {
        const float dx = (rim.left + rim.right) / 2.0f - held_.at.x, dy = (rim.top + rim.bottom) / 2.0f - held_.at.y;
        return dx * dx + dy * dy;
      };
      ReportLabel(*std::min_element(shown.begin(), shown.end(),
                                    [&](const auto& a, const auto& b) { return distance(a) < distance(b); }));
    }
    Say(std::string(mouseTaps_ ? "click " : "tap ") + held_.name);
    if (mouseTaps_) {
      mouse_.Release(static_cast<int>(held_.at.x), static_cast<int>(held_.at.y));
    } else {
      Touch(standin::HostInput::Kind::kTouchEnded, held_.at);
    }
    waited_ = 0;
    stage_ = kHallTaps;
  }

  // The label as drawn: whole on the screen, clear of the rails that frame
  // it, of the object it names and of the lantern's glass lying near.
  void ReportLabel(const al_test::WindowRim& label) {
    const std::string text = ObjectNamed(held_.name)->GetTooltipText();
    const Stage::TRect<int> drawn(label.left, label.top, label.right - label.left + 1, label.bottom - label.top + 1);
    std::string problems;
    if (!label.Whole()) problems += ", cut or covered: " + label.Describe();
    for (const CUpgradeGUI::BorderSprite& rail : Board()->GetUpgradePanel()->GetBorders()) {
      if (Overlaps(drawn, Stage::TRect<int>(rail.x, rail.y, rail.source.width, rail.source.height)))
        problems += ", over the rails framing the screen";
    }
    std::string kept;
    for (const std::string& name : {std::string(held_.name), std::string("LanternGlass")}) {
      GameObjectNormal* object = ObjectNamed(name);
      if (object == nullptr || object->GetState() != GameObjectNormal::kActive) continue;
      const Stage::TRect<int> b = object->GetBounds();
      if (Overlaps(drawn, Stage::BoardRectOnScreen(b.x, b.y, b.width, b.height))) {
        problems += ", over " + name;
      } else {
        kept += (kept.empty() ? " " : " and ") + name;
      }
    }
    Say("label " + text + (problems.empty() ? " whole, clear of the screen's rails and of" + kept : problems));
    if (!problems.empty()) Shoot("label_" + std::string(held_.name));
  }

  static bool Overlaps(const Stage::TRect<int>& a, const Stage::TRect<int>& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
  }

  // The hall as the player saw it before the drawer was opened, and where
  // the view showed each board point.
  void RememberHallView() {
    hallBefore_ = PresentedFrame();
    hallViewBefore_ = Stage::GetViewMatrix();
  }

  // The open drawer's close-up: the hall around its frame is darkened (what
  // the frame showed there before it opened, against what it shows now).
  void ReportDrawerShade() {
    GameObjectNormal* drawer = ObjectNamed("Drawer");
    const std::vector<uint8_t> now = PresentedFrame();
    if (drawer == nullptr || !drawer->open || hallBefore_.empty() || now.size() != hallBefore_.size()) {
      Say("the drawer's close-up not seen");
      return;
    }
    const Stage::TRect<int> frame = drawer->ContainerFrameRect();
    constexpr int kOut = 24, kPatch = 20;  // board units
    const Stage::TPoint<int> around[] = {{frame.x + frame.width / 2, frame.y - kOut},
                                          {frame.x + frame.width / 2, frame.y + frame.height + kOut},
                                          {frame.x - kOut, frame.y + frame.height / 2},
                                          {frame.x + frame.width + kOut, frame.y + frame.height / 2}};
    std::string seen;
    bool dark = true;
    for (const Stage::TPoint<int>& point : around) {
      const int before = Brightness(hallBefore_, hallViewBefore_, point, kPatch);
      const int after = Brightness(now, Stage::GetViewMatrix(), point, kPatch);
      seen += " " + std::to_string(before) + ">" + std::to_string(after);
      dark = dark && after * 4 < before * 3;
    }
    Say(dark ? "the drawer's close-up darkens the hall around it"
             : "the drawer's close-up shows the hall around it undimmed (" + seen.substr(1) + ")");
  }

  // The mean brightness (sum of the channels) of a board square as a frame
  // shows it through a view.
  int Brightness(const std::vector<uint8_t>& pixels, const Stage::Matrix3& view, const Stage::TPoint<int>& centre,
                 int size) const {
    Stage::DDInterface* display = GetDisplay();
    const int width = display->GetLogicalWidth(), height = display->GetLogicalHeight();
    const Stage::Point2f from = view.MulPoint(Stage::Point2f{centre.x - size / 2.0f, centre.y - size / 2.0f});
    const Stage::Point2f to = view.MulPoint(Stage::Point2f{centre.x + size / 2.0f, centre.y + size / 2.0f});
    long sum = 0, count = 0;
    for (int y = std::max(0, static_cast<int>(from.y)); y <= std::min(height - 1, static_cast<int>(to.y)); ++y) {
      for (int x = std::max(0, static_cast<int>(from.x)); x <= std::min(width - 1, static_cast<int>(to.x)); ++x) {
        const size_t p = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
        sum += pixels[p] + pixels[p + 1] + pixels[p + 2];
        ++count;
      }
    }
    return count > 0 ? static_cast<int>(sum / count) : 0;
  }

  static bool WholeBoardShown() {
    const Stage::ViewRect view = Stage::GetViewRect();
    return view.x == 0.0f && view.y == 0.0f && view.width == Stage::kBoardWidth && view.height == Stage::kBoardHeight;
  }

  // A hint centres the view on its object, zoomed in: the wheel rolled back,
  // as a player would, shows the whole board again, where the next objects
  // are tapped. True once it shows.
  bool BackToTheWholeBoard() {
    if (mouse_.Busy()) return false;
    if (!WholeBoardShown()) {
      if (wheeledBack_ == 0) {
        Say("wheel back to the whole board");
        mouse_.Wheel(250, 170, -6);  // clear of the hint button
      } else if (wheeledBack_ > 600) {
        Finish("the view stays zoomed");
      }
      ++wheeledBack_;
      return false;
    }
    // The wheel's two fingers go on pinching, the view already whole, until
    // their stroke ends: a touch before that would be a third finger.
    if (wheeledBack_ > 0 && framesWhole_++ < 30) return false;
    wheeledBack_ = framesWhole_ = 0;
    return true;
  }


  // Where the named object of the current level shows on screen (its
  // centre); false when the level has no such object. The whole walk taps
  // at the normal view (the whole board), but for the open drawer, which
  // the game itself zooms on; a point that a button or the belt pack would
  // take, or that misses the screen, is named as covered.
  bool ObjectOnScreen(const char* name, Stage::Point2f* at) {
    // An open close-up's objects first.
    Level_Board* level = Location()->CurrentPopup() ? Location()->CurrentPopup() : Location()->CurrentLevel();
    for (const auto& object : level->GetNormalObjects()) {
      if (ShortName(object->GetName()) != name) continue;
      const Stage::TRect<int> bounds = object->GetBounds();
      *at = Stage::GetViewMatrix().MulPoint(
          Stage::Point2f{bounds.x + bounds.width / 2.0f, bounds.y + bounds.height / 2.0f});
      if (!object->inContainer && !WholeBoardShown())
        Say(std::string("tap ") + name + " off the normal view");
      const std::string cover = CoverAt(*at);
      if (!cover.empty()) Say(std::string("tap ") + name + " covered by " + cover);
      return true;
    }
    return false;
  }

  // Taps the centre of the named object as it shows on screen; false when
  // the level has no such object.
  bool TapObject(const char* name) {
    Stage::Point2f at{0.0f, 0.0f};
    if (!ObjectOnScreen(name, &at)) return false;
    Say(std::string(mouseTaps_ ? "click " : "tap ") + name);
    lastTapAt_ = at;
    if (IsCarriedKind(name)) frameBeforeHeld_ = PresentedFrame();
    TapOrClick(at);
    return true;
  }

  // With the mouse the keeper is given his scroll as the lantern's dialog
  // opens: the handle let go on the lantern (which settles for half a
  // second, then tells of its oil), the scroll clicked and the keeper
  // pressed right after it, one event a frame, well inside that half
  // second; the button is held until the dialog is up and let go on the
  // next frame, where the scroll must be taken. True when it was started.
  bool PressKeeperAsTheLanternSettles() {
    Stage::Point2f scroll{0.0f, 0.0f}, keeper{0.0f, 0.0f};
    if (!ObjectOnScreen("Scroll", &scroll) || !ObjectOnScreen("Keeper", &keeper) || !TapObject("Lantern"))
      return false;
    Say("click Scroll");
    mouse_.Click(static_cast<int>(scroll.x), static_cast<int>(scroll.y));
    Say("press Keeper with the Scroll before the lantern's dialog");
    mouse_.Press(static_cast<int>(keeper.x), static_cast<int>(keeper.y));
    keeperPress_ = {KeeperPress::kPressing, keeper, 0};
    return true;
  }

  // The keeper's press of PressKeeperAsTheLanternSettles, each frame once
  // the mouse has given its events; false when none is held or checked.
  bool StepKeeperPress() {
    GameDialog::DialogManager* dialogs = Location()->GetDialogManager();
    switch (keeperPress_.step) {
      case KeeperPress::kNone:
        return false;
      case KeeperPress::kPressing:
        // The press was put on SDL's queue last: the game takes it at its next pump.
        if (GetWidgetManager()->GetDownButtons() == 0) {
          if (++keeperPress_.waited < 60) return true;
          Say("the keeper's press was not taken");
          keeperPress_.step = KeeperPress::kNone;
          return false;
        }
        if (dialogs->IsBusy(true)) Say("a dialog was up before the keeper's press");
        keeperPress_.step = KeeperPress::kHeld;
        keeperPress_.waited = 0;
        return true;
      case KeeperPress::kHeld:
        if (!dialogs->IsBusy(true)) {
          if (++keeperPress_.waited < 600) return true;
          Say("no dialog opened while the keeper was pressed");
        } else {
          Say("opened under the press: " + ShortPath(dialogs->GetCurrentDialogName()));
        }
        Say("let go on Keeper");
        mouse_.Release(static_cast<int>(keeperPress_.at.x), static_cast<int>(keeperPress_.at.y));
        mouse_.PushNext();  // taken at the next pump: the dialog's first frame of input
        keeperPress_.step = KeeperPress::kReleased;
        return true;
      case KeeperPress::kReleased: {
        // The release was taken at this frame's pump.
        GameObjectNormal* keeper = ObjectNamed("Keeper");
        const bool given =
            keeper != nullptr && keeper->GetState() >= GameObjectNormal::kFound && dialogs->IsBusy(true);
        Say(given ? "the Keeper took the Scroll as the dialog opened" : "the Keeper did not take the Scroll");
        keeperPress_.step = KeeperPress::kNone;
        return true;
      }
    }
    return false;
  }

  std::string Level() const {
    Level_Board* level = Location() ? Location()->CurrentLevel() : nullptr;
    return level ? level->BoardName() : "none";
  }

  std::string PopupState() const {
    Level_Board* popup = Location() ? Location()->CurrentPopup() : nullptr;
    return popup ? popup->BoardName() + " open" : "closed";
  }

  // The framebuffer still holds the frame presented last.
  void Capture() {
    captureDue_ = false;
    const std::string shot = shotPath_.empty() && std::getenv("AL_PLAY_SHOT") ? std::getenv("AL_PLAY_SHOT") : shotPath_;
    const bool quiet = !shotPath_.empty();
    shotPath_.clear();
    const char* path = shot.c_str();
    Stage::DDInterface* display = GetDisplay();
    if (!*path || !display || !display->IsInitialised()) {
      if (!quiet) Say("picture skipped");
      return;
    }
    const int width = display->GetLogicalWidth();
    const int height = display->GetLogicalHeight();
    std::vector<uint8_t> pixels = Stage::ReadFramebufferRgba(display->GetFramebuffer(), width, height);
    for (size_t alpha = 3; alpha < pixels.size(); alpha += 4) pixels[alpha] = 255;
    const bool written = Stage::WritePngRgba(path, width, height, pixels);
    if (!quiet || !written) Say(std::string(written ? "picture " : "picture failed ") + path);
  }

  Phase stage_ = kMenu;
  const bool watchHolds_ = std::getenv("AL_PLAY_HOLDS") && std::string(std::getenv("AL_PLAY_HOLDS")) == "watch";
  int tappedLogo_ = 0;
  bool menuHoverReported_ = false;
  const ParallaxBoard* skippedCutScene_ = nullptr;
  int waited_ = 0;
  int moonWaited_ = 0;
  int frames_ = 0;
  bool captureDue_ = false;
  bool tutorialTapped_ = false;
  bool dialogReported_ = false;
  bool completeSaid_ = false;
  bool featherTapped_ = false;
  bool letterTapped_ = false;
  playrun::DesktopMouse mouse_;
  float seconds_ = 0.0f;  // game time since the start
  int navSteps_ = 0;
  int navSaid_ = 0;
  int navTextSaid_ = 0;
  int aroundNav_ = 0;
  int menuWaited_ = 0;
  int lineTaps_ = 0;
  Stage::Point2f yesAt_{0.0f, 0.0f};
  const GameDialog::CDialog* tappedDialog_ = nullptr;
  std::string heldToReport_;
  int heldWaited_ = 0;
  // Pixels that a piece lifted at the tap changes around it, at the least.
  static constexpr int kHeldPixels = 20;
  Stage::Point2f lastTapAt_{0.0f, 0.0f};
  std::vector<uint8_t> frameBeforeHeld_;
  std::string goalSaid_;
  std::string runningSaid_;
  bool clearanceSaid_ = false;
  bool candleTapped_ = false;
  bool lanternWhole_ = false;
  bool endFrameChecked_ = false;
  float endDialogEnded_ = -1.0f;
  bool mouseTaps_ = false;  // the Hall's taps are mouse clicks
  Stage::ViewRect viewBefore_;
  float widest_ = 0.0f;  // the widest view while the mouse moved it
  size_t planned_ = 0;
  struct KeeperPress {
    enum Step { kNone, kPressing, kHeld, kReleased } step = kNone;
    Stage::Point2f at{0.0f, 0.0f};
    int waited = 0;
  } keeperPress_;
  int packWaited_ = 0;
  int hallWait_ = 10;
  bool keySaid_ = false;
  const bool achieve_ = std::getenv("AL_PLAY_HALL") && std::string(std::getenv("AL_PLAY_HALL")) == "achieve";
  bool achieveDone_ = false;
  // The notices against a dialog and a jump object (StepNoticesAgainstPlay).
  enum NoticeStep {
    kNoticeEarned,
    kNoticeFocusBack,
    kNoticeBehindMenu,
    kNoticeMenuClosed,
    kNoticeDone
  };
  // A jump object clicked under a notice (StepJumpUnderNotice).
  enum JumpStep { kJumpEarn, kJumpClick, kJumpLooked, kJumpGone, kJumpDone };
  JumpStep jumpStep_ = kJumpEarn;
  int jumpWaited_ = 0;
  NoticeStep noticeStep_ = kNoticeEarned;
  int noticeWaited_ = 0;
  int earnedNotice_ = -1;
  bool noticeOverDialogSaid_ = false;
  bool dialogGoneSaid_ = false;
  const bool focusMode_ = std::getenv("AL_PLAY_HALL") && std::string(std::getenv("AL_PLAY_HALL")) == "focus";
  bool menuTapped_ = false;
  bool menuSaid_ = false;
  std::string boxMode_;
  // The whole demo by taps alone (AL_PLAY_HALL=walk).
  // The same walk with the desktop's mouse (AL_PLAY_HALL=find).
  const bool mouseWalk_ = std::getenv("AL_PLAY_HALL") && std::string(std::getenv("AL_PLAY_HALL")) == "find";
  const bool fullWalk_ = std::getenv("AL_PLAY_HALL") && std::string(std::getenv("AL_PLAY_HALL")) == "walk";
  // The review window left open as the location completes (AL_PLAY_HALL=review).
  const bool reviewMode_ = std::getenv("AL_PLAY_HALL") && std::string(std::getenv("AL_PLAY_HALL")) == "review";
  enum ReviewStep { kReviewCabinet, kReviewLetter, kReviewShown, kReviewCompleted };
  ReviewStep reviewStep_ = kReviewCabinet;
  int reviewWaited_ = 0;
  const bool walk_ = achieve_ || mouseWalk_ || fullWalk_ || reviewMode_;
  playrun::LineWatch lineWatch_;
  playrun::CaptionWatch captionWatch_;
  // The wheel over what is no level (AL_PLAY_HALL=wheel).
  const bool wheelMode_ = std::getenv("AL_PLAY_HALL") && std::string(std::getenv("AL_PLAY_HALL")) == "wheel";
  enum WheelMenuStep {
    kWheelButtons,
    kWheelGrip,
    kWheelListShown,
    kWheelList,
    kWheelListBack,
    kWheelClose,
    kWheelMenuDone
  };
  WheelMenuStep wheelMenuStep_ = kWheelButtons;
  size_t wheelButton_ = 0;
  int wheelWaited_ = 0;
  int wheelHallStep_ = 0;
  bool wheelWatch_ = false;
  bool wheelPressed_ = false;
  std::string wheelWhat_;
  unsigned openedBefore_ = 0;
  Stage::Point2f listAt_{0.0f, 0.0f};
  int foundBefore_ = 0;
  int wheelLineStep_ = 0;
  bool wheelLifted_ = false;  // a piece was lifted meanwhile
  const GameDialog::Monolog* wheelLine_ = nullptr;
  // Drags with the mouse (AL_PLAY_HALL=drag).
  enum DragStep { kDragFeather, kDragNext, kDragLetGo, kDragBoxOpen, kDragDialClick, kDragDialTurned };
  DragStep dragStep_ = kDragFeather;
  size_t dragIndex_ = 0;
  float dragUntil_ = -1.0f;
  int dialBefore_ = 0;
  std::string dialTurn_;  // how the dial turned, once it has
  bool labelWatch_ = false;
  int labelDelay_ = 0;
  std::string labelSeen_;
  // The glass carried by the keys (AL_PLAY_HALL=drag), chosen hard.
  const bool chooseHard_ = std::getenv("AL_PLAY_HALL") && std::string(std::getenv("AL_PLAY_HALL")) == "drag";
  enum GlowStep { kGlowPress, kGlowMove, kGlowJudged, kGlowLetGo };
  GlowStep glowStep_ = kGlowPress;
  bool glowDone_ = false;  // the glass has been carried round the keys, first of the drags

  // --- Button clicks heard (the walks: walk, find, achieve) ---

  // How often the buttons' click sounded in a frame, whenever it did: a tap
  // or click (its press and release come in one frame) sounds it once.
  void WatchButtonClicks() {
    const int heard = soundsPlayed[SharedIds.buttonMousePress];
    if (heard == clicksHeard_) return;
    const int now = heard - clicksHeard_;
    clicksHeard_ = heard;
    Say(now == 1 ? std::string("button click heard once") : "button click heard " + std::to_string(now) + " times");
  }

  int clicksHeard_ = 0;

  // --- A save notice (a start whose saved data could not be read) ---

  // A save notice in front takes every tap: the script waits while it shows,
  // and taps its OK once, after it has been up a few frames. True while one
  // shows.
  bool StepSaveNotice() {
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

  int noticeFrames_ = 0;

  // --- The music heard in the hall (AL_PLAY_HALL=find and walk) ---

  // Each track of the demo's music, and the found objects' own ("found", on
  // a copy of the content that gives the Feather and the Coin music), is
  // reported as it starts or stops playing. The track playing as the
  // Feather is found is ended then (the demo's tracks loop for ever), so
  // that the Coin, found later, finds it over.
  void WatchMusic() {
    MusicManager* music = GameApp::Get() ? GameApp::Get()->GetMusicManager() : nullptr;
    if (music == nullptr) return;
    for (const char* name : {"menu", "intro", "found"}) {
      HeardTrack& heard = heardTracks_[name];
      if (!heard.track) heard.track = music->GetTrack(std::string("music/") + name + ".tsb");
      if (!heard.track) continue;
      const bool playing = music->IsPlaying(heard.track->GetId());
      if (playing != heard.playing) Say(std::string("music ") + name + (playing ? " plays" : " stops"));
      heard.playing = playing;
    }
    const Level_Board* level = Location() ? Location()->CurrentLevel() : nullptr;
    const GameObjectNormal* feather = level ? FindObject(*level, "Hall.Feather") : nullptr;
    if (trackEnded_ || feather == nullptr || !feather->musicTrack || feather->GetState() < GameObjectNormal::kFound)
      return;
    trackEnded_ = true;
    for (const auto& [name, heard] : heardTracks_) {
      if (name == "found" || !heard.playing) continue;
      Say("the Feather is found while " + name + " plays: its music is " +
          (music->IsPlaying(feather->musicTrack->GetId()) ? "heard" : "not heard"));
      music->Stop(heard.track->GetId());
      Say("the track " + name + " ended");
    }
  }

  struct HeardTrack {
    MusicTrackPtr track;
    bool playing = false;
  };
  std::map<std::string, HeardTrack> heardTracks_;
  bool trackEnded_ = false;

  // --- Key parts (AL_PLAY_HALL=drag) ---

  // A part of a key, the first frame it is seen finished: whether it stands
  // on its picture's slot on the key's circle, where its sparkle starts.
  void WatchKeyParts() {
    Level_Board* level = Location() ? Location()->CurrentLevel() : nullptr;
    if (level == nullptr) return;
    for (const auto& object : level->GetNormalObjects()) {
      GameObjectNormal* key = object->parent;
      if (object->GetKind() != kSimple || key == nullptr || object->indexInParent < 0 ||
          object->GetState() != GameObjectNormal::kFinished || !partsSeenFinished_.insert(object->GetName()).second)
        continue;
      // A key's part i has six pictures from node 6i+4; the third is its own.
      const Orix::SGxSprite* slot = key->FindNode(6 * object->indexInParent + 6);
      const Vector2 at = object->GetPos();
      const float off = slot ? std::hypot(at.x - slot->pos.x, at.y - slot->pos.y) : -1.0f;
      const std::string on = ShortName(key->GetName());
      Say(ShortName(object->GetName()) + " finished " +
          (slot == nullptr ? "with no slot on " + on
           : off <= 1.0f   ? "on its slot on " + on
                           : std::to_string(static_cast<int>(off)) + " px off its slot on " + on));
    }
  }

  std::set<std::string> partsSeenFinished_;

  size_t glowRow_ = 0;
  int glowFrames_ = 0;
  Stage::Point2f glowPressAt_{0.0f, 0.0f};
  Vector2 glowAim_;
  // Placed particle systems and the objects that switch them (WatchPlacedSystems).
  struct SystemWatch {
    std::vector<std::string> sources;  // the objects' names
    bool seenWaiting = false;
    int before = 0;     // its state the frame before the sources had finished
    int atFinish = -1;  // its state the frame they had
    bool reported = false;
  };
  std::map<std::string, SystemWatch> systemWatch_;  // by the system's name
  const Level_Board* watchedLevel_ = nullptr;
  // Carried pieces let go (AL_PLAY_HALL=carry).
  enum CarryStep { kCarryFeather, kCarryPick, kCarryLift, kCarryLetGo, kCarryAfter };
  CarryStep carryStep_ = kCarryFeather;
  size_t carryIndex_ = 0;
  float carryUntil_ = -1.0f;
  int carryWaited_ = 0;
  int wheeledBack_ = 0;  // frames since the wheel was rolled back to the whole board
  int framesWhole_ = 0;   // ... and since it showed the whole board again
  int32_t answerKept_ = -1;  // the player's answer to the tutorials' question, while it is asked again
  bool questionClicked_ = false;
  bool noticeAsked_ = false;
  // A belt-pack item let go over the display's buttons (AL_PLAY_HALL=pack).
  size_t packIndex_ = 0;
  int packStep_ = 0;
  float packUntil_ = -1.0f;
  Stage::Point2f packButtonAt_{0.0f, 0.0f};
  // A tap in a close-up's first second (AL_PLAY_HALL=closeup).
  int closeUpStep_ = 0;
  int closeUpWaited_ = 0;
  // A piece of the box let go each way (AL_PLAY_HALL=piece).
  // Useless clicks and the open drawer (AL_PLAY_HALL=miss).
  size_t missIndex_ = 0;
  int missWatch_ = 0;  // frames still watched for the mark of the last click
  bool missMarked_ = false;
  Stage::ViewRect lastView_;
  int stillFrames_ = 0;
  bool drawerPictured_ = false;  // the open drawer's frame pictured
  size_t pieceIndex_ = 0;
  int pieceStep_ = 0;
  int pieceWaited_ = 0;
  bool gemHeld_ = false;  // the gem's press is held through the scene change
  // Each press and release judged at its own point (AL_PLAY_HALL=stroke).
  size_t strokeIndex_ = 0;
  int strokeStep_ = 0;
  int strokeWaited_ = 0;
  float strokeUntil_ = -1.0f;
  Stage::Point2f strokeAt_{0.0f, 0.0f};  // where the magnet is held
  // Presses and releases with the box's magnet, then taps beside a dialog's
  // texts (AL_PLAY_HALL=stroke, after its strokes).
  size_t magnetIndex_ = 0;
  int magnetStep_ = 0;
  int magnetDialBefore_ = 0;
  bool magnetMarked_ = false;  // a mark showed since the press
  float magnetUntil_ = -1.0f;
  Stage::Point2f magnetAt_{0.0f, 0.0f};  // where the press was
  int besideStep_ = 0;
  int besideTaps_ = 0;
  float besideUntil_ = -1.0f;
  const GameDialog::Monolog* besideText_ = nullptr;  // the text tapped beside
  std::string shotPath_;
  int contentErrorsSeen_ = 0;
  struct Held {
    const char* name = "";
    Stage::Point2f at{0.0f, 0.0f};
    std::vector<al_test::WindowRim> rimsBefore;  // the framed windows shown before the press
  } held_;
  int goalLooks_ = 0;
  std::vector<uint8_t> hallBefore_;
  Stage::Matrix3 hallViewBefore_;
  std::string delayedShot_;
  int delayedShotIn_ = 0;
  std::set<std::string> endDialogsSaid_;
  std::vector<Vector3> fishStart_;
  bool skipAsked_ = false;
  int skipStep_ = 0;
  int skipWaited_ = 0;
  float lidStartY_ = 0.0f;
  std::vector<uint8_t> hudBeforeLid_;
  struct {
    long reached = 0;  // pixels of the display the lid's picture reached, frame by frame
    long changed = 0;  // of them, those drawn otherwise than before the lift
  } lidOverHud_;
  bool lidSaid_ = false;
  bool rewardSaid_ = false;
  std::map<std::string, int> dialShown_;
  int lidGlowKind_ = -1;
  enum DialThreeStep { kDialThreeToSun, kDialThreeLooked, kDialThreeOn, kDialThreeDone };
  int dialThreeStep_ = kDialThreeToSun;
  bool skipClicked_ = false;
  bool windowClosed_ = false;
  bool skipPlaceClicked_ = false;
  bool skipPlaceSaid_ = false;
  uint32_t hintsBefore_ = 0;
  const bool wrongItem_ = std::getenv("AL_PLAY_HALL") && std::string(std::getenv("AL_PLAY_HALL")) == "wrong";
  int wrongStep_ = 0;
  int wrongWaited_ = 0;
  std::vector<uint8_t> frameBeforeWrong_;
  const std::string tutorialToQuit_ = std::getenv("AL_PLAY_TUTORIAL") ? std::getenv("AL_PLAY_TUTORIAL") : "";
  float tutorialWaitStart_ = -1.0f;
  bool closedByPlayer_ = false;
  const std::string standaloneMode_ =
      std::getenv("AL_PLAY_STANDALONE") ? std::getenv("AL_PLAY_STANDALONE") : "";
  int standaloneStep_ = 0;
  float standaloneSince_ = 0.0f;
};

}  // namespace

KDint kdMain(KDint, char**) {
  UpdateDialogTopOffset(ScreenSize::height);
  if (std::getenv("AL_PLAY_HALL") && std::string(std::getenv("AL_PLAY_HALL")) == "wheel")
    standin::setURLOpener(RecordOpened);
  auto* app = new ScriptedGame;
  InstallScreens(*app);
  InstallGameplay(*app);
  app->Init();
  app->Start();
  delete app;
  return 0;
}
