// The scripted player's game: the game as the player's program, with a
// script that acts once a frame on what is on screen. One class, its
// member functions spread by what they do: the driver and the start every
// run makes, the step language the runs are written in, what every run
// watches, and each run's steps in a file of its own (play_run/run_*.cpp
// and the files they name). Each section below names its file.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/vector.h"
#include "framework/matrix3.h"
#include "framework/view_rect.h"
#include "game/app/game_app.h"
#include "game/play/game_board.h"
#include "game/play/hint_track.h"
#include "game/play/level_board.h"
#include "game/play/location_board.h"
#include "game/screens/dialog_manager.h"
#include "game/screens/main_screen.h"
#include "game/screens/menus.h"
#include "game/screens/music_manager.h"
#include "game/screens/parallax_board.h"
#include "social/sn_dialog.h"
#include "standin/application.h"
#include "standin/views.h"
#include "standin/web_view.h"
#include "tests/engine/command_log.h"
#include "tests/game/app/play_run/pause_sound.h"
#include "tests/game/app/play_run/pause_watch.h"
#include "tests/game/app/play_run/host_hand.h"
#include "tests/game/app/play_run_lines.h"
#include "tests/game/app/play_run_mouse.h"
#include "tests/game/app/window_rims.h"

namespace playrun {

// The rows of the runs' tables that their steps take as arguments (each
// defined in its run's file).
struct CarryCase;
struct GlowRow;
struct MagnetCase;
struct PackCase;
struct PackWordsCase;
struct PieceCase;
struct PressCase;
struct SocialRow;
struct StrokeCase;

class ScriptedGame : public GameApp {
 public:
  // The frame hooks (driver.cpp).
  void UpdateFramesF(float elapsed) override;
  void UpdateFrames() override;
  void PreDrawScreen(Stage::Graphics* g) override;
  void ShutdownHook() override;
  void LostFocus() override;
  void GotFocus() override;

 private:
  // The phases of a run; Step (driver.cpp) takes the step of each.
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
    kFocusWindows,
    kWrongItem,
    kTutorialQuit,
    kStandalone,
    kWheelHall,
    kDragHall,
    kCarryHall,
    kPackHall,
    kPackWordsHall,
    kOverWindowsHall,
    kCloseUpHall,
    kPauseHall,
    kPieceHall,
    kStrokeHall,
    kPressesHall,
    kGesturesHall,
    kWindowHall,
    kSocialHall,
  };

  // --- The driver: the frame hooks, the phases' table, what every run
  // looks at each frame, and how a run ends (driver.cpp) ---
  bool Settled(int frames);
  void TapThroughHolds();
  void Step();
  void BeginRunInTheHall();
  void BeginRunAfterTheCommands();
  void CloseWindow();
  static void PushWindowEvent(Uint8 change);
  void Finish(const std::string& line);
  bool StepSaveNotice();
  Phase stage_ = kMenu;
  int waited_ = 0;
  int frames_ = 0;
  float seconds_ = 0.0f;  // game time since the start
  playrun::DesktopMouse mouse_;
  const bool watchHolds_ =
      std::getenv("AL_PLAY_HOLDS") && std::string(std::getenv("AL_PLAY_HOLDS")) == "watch";
  const bool achieve_ = std::getenv("AL_PLAY_HALL") && std::string(std::getenv("AL_PLAY_HALL")) == "achieve";
  const bool focusMode_ = std::getenv("AL_PLAY_HALL") && std::string(std::getenv("AL_PLAY_HALL")) == "focus";
  // The whole demo by taps alone (AL_PLAY_HALL=walk).
  // The same walk with the desktop's mouse (AL_PLAY_HALL=find).
  const bool mouseWalk_ = std::getenv("AL_PLAY_HALL") && std::string(std::getenv("AL_PLAY_HALL")) == "find";
  const bool fullWalk_ = std::getenv("AL_PLAY_HALL") && std::string(std::getenv("AL_PLAY_HALL")) == "walk";
  // The review window left open as the location completes (AL_PLAY_HALL=review).
  const bool reviewMode_ =
      std::getenv("AL_PLAY_HALL") && std::string(std::getenv("AL_PLAY_HALL")) == "review";
  const bool walk_ = achieve_ || mouseWalk_ || fullWalk_ || reviewMode_;
  // The wheel over what is no level (AL_PLAY_HALL=wheel).
  const bool wheelMode_ = std::getenv("AL_PLAY_HALL") && std::string(std::getenv("AL_PLAY_HALL")) == "wheel";
  // The glass carried by the keys (AL_PLAY_HALL=drag), chosen hard.
  const bool chooseHard_ = std::getenv("AL_PLAY_HALL") && std::string(std::getenv("AL_PLAY_HALL")) == "drag";
  const bool wrongItem_ = std::getenv("AL_PLAY_HALL") && std::string(std::getenv("AL_PLAY_HALL")) == "wrong";
  // What the window shows, and the display's buttons pressed there (AL_PLAY_HALL=window).
  const bool windowMode_ = std::getenv("AL_PLAY_HALL") && std::string(std::getenv("AL_PLAY_HALL")) == "window";
  const std::string tutorialToQuit_ = std::getenv("AL_PLAY_TUTORIAL") ? std::getenv("AL_PLAY_TUTORIAL") : "";
  const std::string standaloneMode_ =
      std::getenv("AL_PLAY_STANDALONE") ? std::getenv("AL_PLAY_STANDALONE") : "";
  int tappedLogo_ = 0;
  const ParallaxBoard* skippedCutScene_ = nullptr;
  int contentErrorsSeen_ = 0;
  playrun::LineWatch lineWatch_;
  playrun::CaptionWatch captionWatch_;
  bool closedByPlayer_ = false;
  int noticeFrames_ = 0;

  // --- The start every run makes, and the developer commands (start.cpp) ---
  void ReportDialog();
  void ReportMenuHover(const MainScreen& menu);
  void StepMenu();
  void StepDifficulty();
  void StepDifficultyOk();
  void StepLocation();
  void StepHandOver();
  void StepPicture();
  void StepLevelNext();
  void StepPopupOpen();
  void StepPopupClose();
  bool menuHoverReported_ = false;
  bool levelStepped_ = false;  // cm:level.next sent
  float levelSteppedAt_ = 0.0f;
  bool tutorialTapped_ = false;
  bool dialogReported_ = false;

  // --- The step language: what is on screen found, tapped or clicked
  // (step_language.cpp) ---
  Game_Board* Board() const;
  LocationBoard* Location() const;
  Stage::Point2f HudButtonCentre(const std::string& name);
  PSButtonWidget* HudButton(const std::string& name);
  bool PackItemAt(const char* item, Vector2* at);
  int CountFound() const;
  void ReportDialogText(const std::string& prefix);
  bool CloseRunningDialog();
  bool RunningDialogCovered() const;
  static std::string ShortPath(const std::string& path);
  static GameObjectNormal* FindObject(const Level_Board& level, const std::string& name);
  static Sow::GameAnima* FindPlacedAnima(const Level_Board& level, const std::string& name);
  static void Touch(standin::HostInput::Kind kind, const Stage::Point2f& at);
  static std::string ShortName(const std::string& name);
  static bool IsWinListed(const Level_Board& level, const std::string& name);
  void TapOrClick(const Stage::Point2f& at);
  GameObjectNormal* ObjectNamed(const std::string& name) const;
  bool ObjectShown(const std::string& name) const;
  bool IsCarriedKind(const std::string& name) const;
  bool TapPackItem(const char* item);
  std::string CoverAt(const Stage::Point2f& at);
  static bool WholeBoardShown();
  bool BackToTheWholeBoard();
  bool ObjectOnScreen(const char* name, Stage::Point2f* at);
  bool TapObject(const char* name);
  std::string Level() const;
  std::string PopupState() const;
  bool mouseTaps_ = false;  // the Hall's taps are mouse clicks
  Stage::Point2f lastTapAt_{0.0f, 0.0f};
  std::vector<uint8_t> frameBeforeHeld_;
  int wheeledBack_ = 0;  // frames since the wheel was rolled back to the whole board
  int framesWhole_ = 0;  // ... and since it showed the whole board again
  // Held, not only pointed at: a dialog that had gone could leave its address
  // to the next, which would then pass for the one tapped.
  boost::intrusive_ptr<GameDialog::CDialog> tappedDialog_;
  uint32_t hintsBefore_ = 0;

  // --- Close-ups: opened, their objects on screen, the box's gem (close_ups.cpp) ---
  Stage::Point2f BoxPointOf(const std::string& name);
  Level_Board* BoxBoard() const;
  std::string GemState();
  void PutGemBack();
  static Stage::Point2f BoxOnScreen(float x, float y);
  void OpenCloseUp(const std::string& name);
  Level_Board* Box() const;
  GameObjectPuzzle* BoxObject(const std::string& name) const;
  static Stage::Point2f OnScreen(GameObjectPuzzle& object);
  int dialBefore_ = 0;

  // --- What comes up over the play (interruptions.cpp) ---
  void AskTutorialQuestion();
  bool PutTutorialQuestionAway();
  bool ClickAchievementNotice();
  static bool UnderNotice(const Stage::Point2f& at);
  static int EarnAchievement();
  int32_t answerKept_ = -1;  // the player's answer to the tutorials' question, while it is asked again
  bool questionClicked_ = false;
  bool noticeAsked_ = false;

  // --- The presented frame: read, compared, and kept as a picture (frames.cpp) ---
  std::string AskPicture(const std::string& name) const;
  static std::string ScreenRect(const Stage::Point2f& from, const Stage::Point2f& to);
  void Shoot(const std::string& name);
  static Stage::TRect<int> ScreenRect(const Stage::WidgetContainer* widget);
  std::vector<uint8_t> PresentedFrame() const;
  int ChangedAround(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                    const Stage::Point2f& at) const;
  al_test::Shot PresentedShot() const;
  static bool Overlaps(const Stage::TRect<int>& a, const Stage::TRect<int>& b);
  int Brightness(const std::vector<uint8_t>& pixels, const Stage::Matrix3& view,
                 const Stage::TPoint<int>& centre, int size) const;
  void Capture();
  void AskWindowCheck(const std::string& what);
  bool SayWindowCheck();
  bool captureDue_ = false;
  std::string windowCheck_;  // what the window picture asked for shows, until compared
  std::string windowPicture_;
  int windowChecks_ = 0;
  bool titleChecked_ = false;
  bool introChecked_ = false;
  bool menuChecked_ = false;
  std::string shotPath_;
  std::string delayedShot_;
  int delayedShotIn_ = 0;

  // --- Whatever the run: what is watched each frame (watches.cpp) ---
  void WatchPlacedSystems();
  void ReportRunningDialog();
  void ReportLetter();
  void WatchButtonClicks();
  void WatchMusic();
  void WatchHeldItem();
  void WatchAmbient();
  std::string runningSaid_;
  bool clearanceSaid_ = false;
  int letterShownFrames_ = 0;  // frames the letter has shown in full, uncovered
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
  int clicksHeard_ = 0;
  struct HeardTrack {
    MusicTrackPtr track;
    bool playing = false;
  };
  std::map<std::string, HeardTrack> heardTracks_;
  bool trackEnded_ = false;
  // The Hall's ambient track (WatchAmbient): what it does, and the game's
  // seconds at the frame before its fade began; the seconds of the frame before.
  struct AmbientWatch {
    const Orix::TheAmbientTrack* track = nullptr;
    enum Phase { kSilent, kRising, kFull, kFalling } phase = kSilent;
    float from = 0.0f;
  } ambient_;
  float ambientBefore_ = 0.0f;
  // The belt-pack item held (WatchHeldItem): its index, the drops heard and
  // the units of it while it was held; and its hold that ended, reported a
  // few frames later.
  int heldItem_ = -1;
  int dropsWhileHeld_ = 0;
  int unitsWhileHeld_ = 0;
  struct EndedHold {
    std::string item;
    int dropsBefore = 0;
    int unitsBefore = 0;
    int index = -1;
    int framesLeft = 0;
  };
  EndedHold endedHold_;

  // --- AL_PLAY_HALL=walk, find, achieve and review: the Hall's plan
  // (run_walk.cpp) ---
  void StepHallTaps();
  void StepWalkBoxOpen();
  bool CandleGlows() const;
  bool TapNextInPlan();
  bool AnswerReview();
  bool CloseUpFinishing() const;
  void ReportHeld();
  bool PressOnObject(const char* name);
  void StepLabelHold();
  void ReportLabel(const al_test::WindowRim& label);
  void RememberHallView();
  void ReportDrawerShade();
  size_t planned_ = 0;
  int hallWait_ = 10;
  int packWaited_ = 0;
  std::string heldToReport_;
  int heldWaited_ = 0;
  // Pixels that a piece lifted at the tap changes around it, at the least.
  static constexpr int kHeldPixels = 20;
  struct Held {
    const char* name = "";
    Stage::Point2f at{0.0f, 0.0f};
    std::vector<al_test::WindowRim> rimsBefore;  // the framed windows shown before the press
  } held_;
  std::vector<uint8_t> hallBefore_;
  Stage::Matrix3 hallViewBefore_;

  // --- The walks' end (walk_end.cpp) ---
  void StepHallFound();
  void StepHallClosed();
  void ClickAsTheHallCloses(Level_Board* level);
  void ClickHintAndMenu();
  void StepNewGame();
  bool ReportEndDialog(const std::string& level, const std::string& prefix);
  void ReportEnding();
  void ReportCandlePlace();
  void ReportAquarium(Level_Board& level);
  void RememberFish();
  void ReportTasks();
  void ReportDiamonds();
  bool completeSaid_ = false;
  bool completeClicked_ = false;  // Hint and Menu clicked as the complete hall's notices come
  bool completeClicksSaid_ = false;
  bool closingClicked_ = false;
  bool menuOverClosing_ = false;
  bool endFrameChecked_ = false;
  float endDialogEnded_ = -1.0f;
  std::set<std::string> endDialogsSaid_;
  std::vector<Vector3> fishStart_;

  // --- AL_PLAY_HALL=walk: the tutorials and the goal window
  // (walk_tutorials.cpp) ---
  void StepNavTutorial();
  bool TryAroundNavTutorial();
  bool TryShortPans();
  bool StepLineTaps(TutorialCloseDlg* question);
  void ReportGoal();
  void StepCandleTutorial();
  void StepGoal();
  int lineTaps_ = 0;
  Stage::Point2f yesAt_{0.0f, 0.0f};
  int navSteps_ = 0;
  int navWaited_ = 0;  // turns the navigation tutorial was looked for and not shown
  int navSaid_ = 0;
  int navTextSaid_ = 0;
  int aroundNav_ = 0;
  int shortPans_ = 0;
  int menuWaited_ = 0;
  bool candleTapped_ = false;
  std::string goalSaid_;
  int goalLooks_ = 0;

  // --- AL_PLAY_HALL=find: the walk with the desktop's mouse (run_find.cpp) ---
  void StepMouseView();
  void ClickWhereSkipWas();
  bool PressKeeperAsTheLanternSettles();
  bool StepKeeperPress();
  Stage::ViewRect viewBefore_;
  float widest_ = 0.0f;  // the widest view while the mouse moved it
  struct KeeperPress {
    enum Step { kNone, kPressing, kHeld, kReleased } step = kNone;
    Stage::Point2f at{0.0f, 0.0f};
    int waited = 0;
  } keeperPress_;
  bool skipPlaceClicked_ = false;
  bool skipPlaceSaid_ = false;

  // --- AL_PLAY_BOX, and the box's close-up in the walks (run_box.cpp) ---
  void StepBoxLetter();
  void StepBoxQuit();
  bool HallAnimaEnded(const std::string& id) const;
  void ReportRestoredCloseUps();
  static void ReportAnimaTimes(const Level_Board& level);
  void StepBoxOpen();
  void StepBoxKey();
  void CheckHudOverLid();
  void StepBoxSolved();
  void ReportOilAndSolved();
  void StepSkipUnderTheBoxDialog();
  void ReportRewardStart();
  std::string boxMode_;
  int moonWaited_ = 0;
  bool letterTapped_ = false;
  float lidStartY_ = 0.0f;
  std::vector<uint8_t> hudBeforeLid_;
  struct {
    long reached = 0;  // pixels of the display the lid's picture reached, frame by frame
    long changed = 0;  // of them, those drawn otherwise than before the lift
  } lidOverHud_;
  bool lidSaid_ = false;
  bool rewardSaid_ = false;
  bool skipClicked_ = false;
  bool windowClosed_ = false;

  // --- The box's dials, and its skip question (box_dials.cpp) ---
  enum DialThreeStep { kDialThreeToSun, kDialThreeLooked, kDialThreeOn, kDialThreeDone };
  static int DialShows(const GameObjectPuzzle& dial);
  void StepBoxDials();
  int ReadDial(const GameObjectPuzzle& dial, const std::string& name);
  void TapDial(GameObjectPuzzle& dial, const std::string& name);
  bool SkipButtonFull() const;
  void StepDialThreeFirst();
  void ReportLidGlow();
  bool AllDialsShowTheSun();
  void StepSkipQuestion();
  bool keySaid_ = false;
  std::map<std::string, int> dialShown_;
  int lidGlowKind_ = -1;
  int dialThreeStep_ = kDialThreeToSun;
  bool skipAsked_ = false;
  int skipStep_ = 0;
  int skipWaited_ = 0;

  // --- AL_PLAY_HALL=miss (run_miss.cpp) ---
  bool ViewSettled();
  bool BesideTheDrawer(GameObjectNormal& drawer, Stage::Point2f* at);
  void StepMisses();
  void PictureOpenFrame(GameObjectNormal& container);
  size_t missIndex_ = 0;
  int missWatch_ = 0;  // frames still watched for the mark of the last click
  bool missMarked_ = false;
  Stage::ViewRect lastView_;
  int stillFrames_ = 0;
  bool drawerPictured_ = false;  // the open drawer's frame pictured

  // --- AL_PLAY_HALL=hint (run_hint.cpp) ---
  bool PictureCornerButtons(const std::string& when, bool hall, bool closeUps);
  void StepHint();
  bool HintInTheCabinet();
  int cabinetHint_ = 0;  // how far the hint asked for in the wall cabinet's close-up has come
  bool cabinetHintDone_ = false;
  bool featherTapped_ = false;
  bool lanternWhole_ = false;
  bool cornersBefore_ = false;  // the corner buttons pictured before the hint
  size_t cornerPictures_ = 0;   // of the hall and the close-ups, in turn

  // --- AL_PLAY_HALL=hint, with a second key (hint_flights.cpp) ---
  enum LampStep { kLampWheelIn, kLampClick, kLampBorn, kLampReported };
  enum FlightStep {
    kFlightsNotBegun,
    kFlightCloseUps,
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
  bool LampBornWhileZoomed(Level_Board& level);
  bool HintFlightsStopped(Level_Board& level);
  static std::string FlightAfterComing(const PSCTrack& track);
  LampStep lampStep_ = kLampWheelIn;
  int lampLooks_ = 0;
  FlightStep flightStep_ = kFlightsNotBegun;
  bool drawerZoomed_ = false;
  int flightWaited_ = 0;
  float trailClock_ = 0.0f;

  // --- AL_PLAY_HALL=focus (run_focus.cpp) ---
  bool StepMenuUnderQuestion(TutorialCloseDlg* question);
  void StepFocus();
  bool StepKeys();
  // The windows the focus is lost over (run_focus.cpp's table).
  void ClickOn(const Stage::WidgetContainer* widget);
  bool FocusWindowShown(int window);
  bool OpenFocusWindow(int window);
  bool CloseFocusWindow(int window);
  std::string LookUnderFocusWindow(int window);
  bool LoseFocusOver(int window);
  void StepFocusWindows();
  int focusWindow_ = 0;
  int focusStep_ = 0;
  int focusWaited_ = 0;
  int focusLossStep_ = 0;  // LoseFocusOver's step
  int boxClicks_ = 0;  // clicks on the box that have not opened its close-up
  bool menuTapped_ = false;
  bool menuSaid_ = false;
  bool questionFocusDone_ = false;
  // The commands sent meanwhile, the key bindings' among them.
  restest::CommandLog commandsSent_;
  size_t keysRow_ = 0;
  int keysWaited_ = 0;

  // --- AL_PLAY_HALL=wrong (run_wrong.cpp) ---
  void StepWrongItem();
  int wrongStep_ = 0;
  int wrongWaited_ = 0;
  std::vector<uint8_t> frameBeforeWrong_;

  // --- AL_PLAY_TUTORIAL (run_tutorial_quit.cpp) ---
  void StepTutorialQuit();
  float tutorialWaitStart_ = -1.0f;

  // --- AL_PLAY_DOUBLE (run_double.cpp) ---
  bool ClickSkipForDoubleClick(const ParallaxBoard& cutScene);
  bool StepDoubleClicks(MainScreen* menu);
  const std::string doubleMode_ = std::getenv("AL_PLAY_DOUBLE") ? std::getenv("AL_PLAY_DOUBLE") : "";
  Stage::Point2f doubleAt_{0.0f, 0.0f};
  int doubleStep_ = 0;

  // --- AL_PLAY_PANEL (run_panel.cpp) ---
  bool StepPanelPresses(MainScreen* menu);
  const bool panelMode_ = std::getenv("AL_PLAY_PANEL") != nullptr;
  enum PanelStep {
    kPanelOpen,
    kPanelShown,
    kPanelClosing,
    kPanelGone,
    kPanelSettle,
    kPanelCloseAgain,
    kPanelNextRow
  };
  PanelStep panelStep_ = kPanelOpen;
  size_t panelRow_ = 0;
  int panelWaited_ = 0;
  int panelProgress_ = -1;  // the closing panel's progress a frame before
  size_t openingsBefore_ = 0;
  unsigned pressesBefore_ = 0;
  // The row's press as the panel closes: whether the program took it in the
  // frame after it was pushed, and whether the panel was still on its way
  // out then; the menu's buttons lit before it; how often the row was made
  // again because the panel had gone first.
  bool panelPressWatched_ = false;
  bool panelPressTaken_ = false;
  bool panelPressWhileClosing_ = false;
  std::vector<int> litBefore_;
  int panelRowAgain_ = 0;
  bool panelRowRedo_ = false;

  // --- AL_PLAY_STANDALONE (run_standalone.cpp) ---
  void StepStandalone();
  void ReportStandalone();
  int standaloneStep_ = 0;
  float standaloneSince_ = 0.0f;

  // --- AL_PLAY_HALL=wheel (run_wheel.cpp) ---
  enum WheelMenuStep {
    kWheelButtons,
    kWheelGrip,
    kWheelListShown,
    kWheelList,
    kWheelListBack,
    kWheelClose,
    kWheelMenuDone
  };
  void WatchWheel();
  void WheelOver(const std::string& what, const Stage::Point2f& at, int notches);
  void SayWheelResult(std::string opened);
  static std::vector<PSButtonWidget*> ShownButtons(const std::vector<PSButtonWidget*>& buttons);
  static std::string MenuOpened(const MainScreen& menu);
  static standin::WebView* FindGamesList(standin::View* view);
  std::string PanelOpened() const;
  void StepWheelMenu(MainScreen& menu);
  bool StepWheelUnderLine(TutorialCloseDlg* question);
  std::string InGameMenuOpened() const;
  void StepWheelHall();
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
  boost::intrusive_ptr<GameDialog::Monolog> wheelLine_;

  // --- AL_PLAY_HALL=drag (run_drag.cpp) ---
  enum DragStep { kDragFeather, kDragNext, kDragLetGo, kDragBoxOpen, kDragDialClick, kDragDialTurned };
  void WatchLabel();
  bool DragOnto(const char* name, const char* target);
  void WatchDialTurn();
  void ReportDragged(const char* name, const char* target, bool labelLooked = true);
  void StepDragHall();
  void WatchKeyParts();
  DragStep dragStep_ = kDragFeather;
  size_t dragIndex_ = 0;
  float dragUntil_ = -1.0f;
  std::string dialTurn_;  // how the dial turned, once it has
  bool labelWatch_ = false;
  int labelDelay_ = 0;
  std::string labelSeen_;
  std::set<std::string> partsSeenFinished_;

  // --- AL_PLAY_HALL=drag: the glass round the keys (drag_glow.cpp) ---
  enum GlowStep { kGlowPress, kGlowMove, kGlowJudged, kGlowLetGo };
  static Vector2 BoundsCentre(GameObjectNormal& object);
  bool GlowPoint(const GlowRow& row, Vector2* at);
  static std::string GlowPlaceText(const GlowRow& row);
  std::string KeysLit() const;
  bool StepGlow();
  GlowStep glowStep_ = kGlowPress;
  bool glowDone_ = false;  // the glass has been carried round the keys, first of the drags
  size_t glowRow_ = 0;
  int glowFrames_ = 0;
  Stage::Point2f glowPressAt_{0.0f, 0.0f};
  Vector2 glowAim_;

  // --- AL_PLAY_HALL=carry (run_carry.cpp) ---
  enum CarryStep { kCarryFeather, kCarryPick, kCarryLift, kCarryLetGo, kCarryAfter };
  void LetGoOfCarried(const CarryCase& c);
  void StepCarryHall();
  CarryStep carryStep_ = kCarryFeather;
  size_t carryIndex_ = 0;
  float carryUntil_ = -1.0f;
  int carryWaited_ = 0;
  bool carryUnderDialog_ = false;  // the piece was clicked while a dialog showed

  // --- AL_PLAY_HALL=pack (run_pack.cpp) ---
  void StepPackHall();
  size_t packIndex_ = 0;
  int packStep_ = 0;
  float packUntil_ = -1.0f;
  Stage::Point2f packButtonAt_{0.0f, 0.0f};

  // --- AL_PLAY_HALL=packwords (run_pack_words.cpp) ---
  bool PackWordsBoardReady(const PackWordsCase& c);
  void StepPackWords();
  size_t packWordsRow_ = 0;
  int packWordsStep_ = 0;
  int packWordsWaited_ = 0;
  int packWordsFound_ = 0;
  float packWordsUntil_ = -1.0f;
  bool packWordsTaken_ = false;  // the key held at any frame since the press
  std::string packWordsLines_;

  // --- AL_PLAY_HALL=overwindows (run_over_windows.cpp) ---
  std::string LookOverWindow(bool line);
  void StepOverWindows();
  size_t overRow_ = 0;
  int overStep_ = 0;
  float overUntil_ = -1.0f;

  // --- AL_PLAY_HALL=closeup (run_closeup.cpp) ---
  void StepCloseUpTap();
  int CloseUpObjectState(const char* name);
  bool ClickCloseUpObject(const char* name);
  bool CloseUpHandedOver() const;
  bool CloseUpPlays() const;
  // What a dialog line takes over what lies beneath (closeup_words.cpp).
  Stage::TRect<int> ObjectScreenRect(const std::string& name);
  Stage::TRect<int> LineWords(const char* path);
  std::string AfterWordsClick(const char* path);
  bool ClickWords(const std::string& what, const Stage::TRect<int>& at);
  bool StartLineOnce(const char* path);
  Stage::TRect<int> GlassUnderWords(const Stage::TRect<int>& words);
  bool StepCloseUpWords();
  bool glassLifted_ = false;
  bool lineStarted_ = false;
  int wordsStep_ = 0;
  int wordsWaited_ = 0;
  int letterBefore_ = 0;
  size_t closeUpCase_ = 0;
  int closeUpStep_ = 0;
  int closeUpWaited_ = 0;
  int closeUpBefore_ = 0;
  float playOutUntil_ = -1.0f;  // the game's seconds the click's change may take to play out

  // --- AL_PLAY_HALL=pause: each way of pausing the location against what
  // it holds still and what runs on beneath it (run_pause.cpp: the table and
  // its steps; pause_things.cpp: what is watched) ---
  bool StepOpeningPauses();
  void StepPauseTable();
  bool StepPauseRows(size_t end);
  bool PauseReady(int pause);
  bool ClickObject(const std::string& name);
  bool SkippedLineInTheWay();
  bool HallThingsReady();
  bool CabinetStartReady();
  bool HintLineReady();
  bool SkipQuestionReady();
  bool WinDelayReady();
  bool OilFlightReady();
  bool HintFlightReady();
  bool LevelSwitchReady();
  bool OpenPause(int pause);
  bool PauseHolds(int pause) const;
  std::vector<Watched> PauseThings(int pause);
  bool ClosePause(int pause);
  bool AfterPause(int pause);
  bool ClickMenuThen(int button);
  bool BackToPlay();
  bool PutPausesAway();
  bool StartTwoSpeakers();
  bool CoinFlies();
  boost::intrusive_ptr<GameDialog::CDialog> DialogNamed(const std::string& path) const;
  bool LineShows(const std::string& path) const;
  Watched WatchLine(const std::string& name, const std::string& path) const;
  Watched WatchSeconds() const;
  Watched WatchTutorialTimer() const;
  Watched WatchFade(const std::string& object) const;
  Watched WatchRefill() const;
  Watched WatchCloseUpStart() const;
  Watched WatchWinDelay() const;
  Watched WatchCloseUpOpen() const;
  Watched WatchDim() const;
  Watched WatchMark() const;
  Watched WatchNotice() const;
  Watched WatchHallFade() const;
  Watched WatchOilFlight() const;
  Watched WatchFish() const;
  // What is watched of the boards and the display (pause_board_things.cpp).
  Watched WatchMoonRise() const;
  Watched WatchMoonGlow() const;
  Watched WatchCoinFlight() const;
  Watched WatchHintFlight() const;
  Watched WatchHintGesture() const;
  Watched WatchLevelFade() const;
  // What is heard (pause_heard.cpp).
  Watched WatchGameSound();
  Watched WatchAmbientHeard();
  Watched WatchMusicHeard();
  HeardSound heard_;
  std::string clickedBeforeCoin_;
  const bool pauseMode_ = std::getenv("AL_PLAY_HALL") && std::string(std::getenv("AL_PLAY_HALL")) == "pause";
  bool focusAway_ = false;  // the window's focus is lost
  PauseWatch pauseWatch_;
  PauseWatch innerWatch_;  // a pause within the pause (a focus lost over a question)
  size_t pauseRow_ = 0;
  int pauseStep_ = 0;
  int pauseSub_ = 0;  // how far a row's setting up, opening or closing has come
  float pauseUntil_ = -1.0f;
  bool travellerSeen_ = false;

  // --- AL_PLAY_HALL=piece (run_piece.cpp) ---
  void StepPieceCarry();
  size_t pieceIndex_ = 0;
  int pieceStep_ = 0;
  int pieceWaited_ = 0;
  bool gemHeld_ = false;  // the gem's press is held through the scene change

  // --- AL_PLAY_HALL=stroke (run_stroke.cpp) ---
  Stage::Point2f MagnetOver(const std::string& name);
  bool OnHudButton(const Stage::Point2f& at);
  std::string StrokeOutcome(const StrokeCase& c);
  std::string WhatAnswered();
  void PutBackWhatAnswered();
  void StepStroke();
  size_t strokeIndex_ = 0;
  int strokeStep_ = 0;
  int strokeWaited_ = 0;
  float strokeUntil_ = -1.0f;
  Stage::Point2f strokeAt_{0.0f, 0.0f};  // where the magnet is held

  // --- AL_PLAY_HALL=stroke: the box's magnet (stroke_magnet.cpp) ---
  std::string MagnetOutcome(const MagnetCase& c);
  bool StepMagnetTaps();
  size_t magnetIndex_ = 0;
  int magnetStep_ = 0;
  int magnetDialBefore_ = 0;
  bool magnetMarked_ = false;  // a mark showed since the press
  float magnetUntil_ = -1.0f;
  Stage::Point2f magnetAt_{0.0f, 0.0f};  // where the press was

  // --- AL_PLAY_HALL=stroke: beside the keeper's words
  // (stroke_dialog_taps.cpp) ---
  boost::intrusive_ptr<GameDialog::Monolog> ShownText();
  bool StepDialogTaps();
  int besideStep_ = 0;
  int besideTaps_ = 0;
  float besideUntil_ = -1.0f;
  boost::intrusive_ptr<GameDialog::Monolog> besideText_;  // the text tapped beside

  // --- AL_PLAY_HALL=stroke: presses on the display's buttons with
  // something held or carried (stroke_press.cpp) ---
  bool StillTaken(const PressCase& c);
  Stage::Point2f LiftPoint(const PressCase& c, const Stage::Point2f& press);
  bool StepPressOnButtons();
  size_t pressIndex_ = 0;
  int pressStep_ = 0;
  int pressWaited_ = 0;
  float pressUntil_ = -1.0f;
  Stage::Point2f pressAt_{0.0f, 0.0f};  // where the button was pressed

  // --- AL_PLAY_HALL=achieve (run_achieve.cpp) ---
  // The notices against a dialog and a jump object (StepNoticesAgainstPlay).
  enum NoticeStep { kNoticeEarned, kNoticeFocusBack, kNoticeBehindMenu, kNoticeMenuClosed, kNoticeDone };
  // A jump object clicked under a notice (StepJumpUnderNotice).
  enum JumpStep { kJumpEarn, kJumpClick, kJumpLooked, kJumpGone, kJumpDone };
  bool StepJumpUnderNotice();
  bool StepNoticesAgainstPlay();
  void StepAchieveNotice();
  void TapMenuBesideNotice();
  static std::string UnlockedList();
  void StepAchieveWindow();
  bool achieveDone_ = false;
  bool achieveFocusLost_ = false;  // the focus lost to open the menu over the complete hall
  JumpStep jumpStep_ = kJumpEarn;
  int jumpWaited_ = 0;
  NoticeStep noticeStep_ = kNoticeEarned;
  int noticeWaited_ = 0;
  int earnedNotice_ = -1;
  bool noticeOverDialogSaid_ = false;
  bool dialogGoneSaid_ = false;

  // --- AL_PLAY_HALL=presses and gestures (run_presses.cpp) ---
  enum PressStep {
    kPressOpen,
    kPressRest,
    kPressAway,
    kPressNew,
    kPressNext,
    kPressLeaving,
    kPressLiveHint,
    kPressYes,
    kPressLeavingClicks,
    kPressLeavingWatch,
  };
  void StepPresses();
  void StepLeavingBoard();
  void StepGestures();
  bool OpenWindowOfRow(int window);
  static std::string WindowOfRow(int window);
  bool PutWindowsAway();
  std::string DialogLine() const;
  bool LineTakesATap() const;
  std::string GiveGesture(int gesture, const Stage::Point2f& at);
  PressStep rowStep_ = kPressOpen;
  int pressRow_ = 0;                  // window by three, then clicks less one
  Stage::Point2f rowAt_{0.0f, 0.0f};  // where the row's window takes its press
  std::string pressLabel_;            // the label of what lies under it
  float pressFrom_ = 0.0f;
  int rowLinesStepped_ = 0;
  bool liveHintSaid_ = false;
  bool menuSeenLeaving_ = false;
  std::string labelSeenLeaving_;
  int gestureRow_ = 0;  // window by five, then gesture
  int gestureStep_ = 0;
  std::string gestureWhat_;
  float gestureFrom_ = 0.0f;

  // --- AL_PLAY_HALL=window (run_window.cpp) ---
  void StepWindowHall();
  bool WindowPressReady(size_t press);
  bool WindowPressTarget(size_t press, Stage::Point2f* at);
  bool WindowPressAnswered(size_t press);
  size_t windowPress_ = 0;
  // With AL_PLAY_WINDOW_PRESSES=N only the first N presses are made.
  const size_t windowPresses_ = std::getenv("AL_PLAY_WINDOW_PRESSES")
                                    ? std::strtoul(std::getenv("AL_PLAY_WINDOW_PRESSES"), nullptr, 10)
                                    : SIZE_MAX;
  int windowPressStep_ = 0;
  int windowPressWaited_ = 0;
  Stage::Point2f windowPressAt_{0.0f, 0.0f};

  // --- AL_PLAY_HALL=review (run_review.cpp) ---
  enum ReviewStep { kReviewCabinet, kReviewLetter, kReviewShown, kReviewCompleted };
  bool StepReviewAtCompletion();
  ReviewStep reviewStep_ = kReviewCabinet;
  int reviewWaited_ = 0;

  // --- AL_PLAY_SOCIAL (run_social.cpp) ---
  enum SocialStep {
    kSocialSettle,
    kSocialLoggedOut,
    kSocialProfile,
    kSocialNameEntry,
    kSocialOpen,
    kSocialPress,
    kSocialGone,
    kSocialPutAway
  };
  // What the hand's inputs could change, before and after.
  struct SocialSnapshot {
    size_t openings = 0;
    unsigned presses = 0;
    unsigned addresses = 0;
    bool loggedIn = false;
    std::string name;
    float viewWidth = 0.0f;
    int found = 0;  // the hall's objects found
    std::string line;  // the hall's running line and how many of its speakers are to go
  };
  bool PlaceSocialPress(const SocialRow& row, MainScreen* menu);
  std::string RunningLine() const;
  bool HeldLineShows(const std::string& line);
  void ArmSocialPress(const SocialRow& row);
  bool SocialPressTaken(const SocialRow& row) const;
  void ArmSocialHand(const SocialRow& row);
  bool SocialSettled();
  SocialSnapshot TakeSocialSnapshot(MainScreen* menu);
  std::string SocialHandDid(MainScreen* menu);
  void OpenSocialView(const SocialRow& row);
  bool StepSocialRow(const SocialRow& row, MainScreen* menu);
  bool StepSocialMenu(MainScreen* menu);
  void StepSocialHall();
  static bool SocialHallRows();
  const bool socialMode_ = std::getenv("AL_PLAY_SOCIAL") != nullptr;
  bool socialMenuDone_ = false;
  SocialStep socialStep_ = kSocialSettle;
  size_t socialRow_ = 0;
  size_t socialHallRow_ = 0;
  int socialWaited_ = 0;
  bool socialGoneSaid_ = false;
  SocialSnapshot socialBefore_;
  std::set<const void*> socialFramesSeen_;          // the dialogs shown since the row's hand began
  const void* socialFrameClosed_ = nullptr;         // a dialog that showed after the hand, closed
  std::unique_ptr<social::SNDialog> socialDialog_;  // a dialog the row shows itself
  std::unique_ptr<HostHand> socialHand_ = std::make_unique<HostHand>();
  Stage::Point2f socialPressAt_{0.0f, 0.0f};  // the press under way, in window points
  Stage::Point2f socialPressTo_{0.0f, 0.0f};  // ... and where it is dragged to
  Stage::Point2f socialQuitAt_{0.0f, 0.0f};   // the press held beside the frame as the run quits
  bool quitHintFilled_ = false;
};

}  // namespace playrun
