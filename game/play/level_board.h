// One level of a location: a hidden-object scene (kind 1) or a puzzle
// (kind 2), full-screen or, for a popup level, a close-up over the current
// level. It owns its scene (the board animations of board.xml), its ambient
// track and one effects object that scripts its mode.
//
// Objects and board animations: a game object of the level's description is
// bound to the board animation of board.xml whose name equals the object's
// name (its "path"); the first such animation wins. Binding by name rather
// than by the description's running index keeps board.xml free to list
// animations that are no objects (the background, decorations) in any order.
// An object that finds no animation is dropped from the level, reported as a
// content error, and left out of the win list, so the level stays completable.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/ambient_sound.h"
#include "engine/sgx/sgx_node.h"
#include "engine/sgx/sgx_node_io.h"
#include "engine/sgx/sgx_widget.h"
#include "framework/image.h"
#include "framework/view_rect.h"
#include "game/app/level_info.h"
#include "game/play/board_fx.h"
#include "game/play/container_shade.h"
#include "game/play/counted_flights.h"
#include "game/play/game_anima.h"
#include "game/play/game_object_normal.h"
#include "game/play/game_object_puzzle.h"
#include "game/play/level_tutorials.h"
#include "game/play/object_board.h"
#include "game/play/psystem_obj.h"
#include "game/play/puzzle_host.h"
#include "game/play/timed_actions.h"
#include "game/screens/aquarium.h"
#include "game/screens/board_anima.h"
#include "game/screens/menus_widgets.h"
#include "game/screens/scene_fade.h"
#include "game/screens/visual_mode.h"

class Gui_Board;
class LocationBoard;

namespace Orix {
class LoadingProgress;
}  // namespace Orix

// A fade of the level's scene that the level steps itself, paused or not
// (the draw pass's own update leaves it be).
class LevelSceneFade : public SceneFade {
 public:
  using SceneFade::SceneFade;
  void Update(float) override {}
  void Advance(float seconds) { SceneFade::Update(seconds); }
};

class Level_Board : public Orix::SGxWidget<Stage::Widget, Orix::SGxWidgetBase>,
                    public ButtonListenerSoundable,
                    public BoardFXHost,
                    public ObjectBoard,
                    public PuzzleHost,
                    public TimedActionTarget {
 public:
  // The id of the skip-puzzle button, which the location answers with its
  // confirmation.
  static constexpr int kSkipPuzzleButton = 3;
  // The level fade darkens the scene under an open popup; it and the puzzle
  // fade lie in front of everything else of the scene.
  static constexpr float kSceneFadeDepth = -950.0f;
  static constexpr float kSceneFadeTime = 1.0f;

  // Seconds the skip-puzzle button takes to fill: the level's own time for
  // the difficulty when it is not 0, else the settings' time plus one step
  // for each location before this one.
  static float SkipFillTime(const float levelTimes[2], int difficulty, int locationIndex);
  // A place's states in ascending order of their numbers (an exchange sort:
  // equal numbers need not keep their order), its sounds kept with the states
  // they belong to. The rules look states up in this order.
  static void OrderPlaceStates(PuzzleObjectDesc& place);
  // The saved fill a skip-puzzle button resumes from: a saved value that is
  // no number or below 0 gives an empty button, one past the time a full one.
  static float ResumedSkipFill(float saved, float fillTime);

  // Copies the description; the location may be null (a level on its own).
  Level_Board(LocationBoard* owner, const LevelInfo& info, Orix::LoadingProgress& progress);
  ~Level_Board() override;

  // The second construction step; false when the loader asked to stop, which
  // leaves the board partly built (every later use checks what it has).
  bool Init(Orix::LoadingProgress& progress);
  bool LoadScene(Orix::LoadingProgress& progress);

  void AddedToManager(Stage::WidgetManager* manager) override;
  void RemovedFromManager(Stage::WidgetManager* manager) override;
  void UpdateF(float elapsed) override;
  void Draw(Stage::Graphics* g) override;
  // The scene over the whole board, tinted white at alpha: the level a
  // switch left, fading out over the new one.
  void DrawFadingOut(Stage::Graphics* g, int alpha);
  // Passed on to the owning location, without a second click: the press sounded.
  void ButtonDepress(int id) override;
  void MouseEnter() override { pointerInside = true; }
  // What the level does when the location shows it or jumps to it by name:
  // the pointer is inside (a full-screen level covers the screen) and the
  // finished objects' looped sounds start again.
  void Enter() {
    MouseEnter();
    ReapplyFinishedActions();
  }
  // What the pointer carries in the board's mode, if anything, goes back to
  // where it came from and its label goes (with its "dropped" sound when the
  // player let it go); false when nothing was carried.
  bool DropCarriedObject(bool withSound = false);
  // After a restore: every object's restored links settle, then the task
  // list hears of every object found or finished.
  void SyncTaskList();
  void MouseLeave() override { pointerInside = false; }
  // Pointer input (level_board_input.cpp): taps go to the effects object
  // in scene coordinates, one-finger drags pan and two-finger pinches zoom.
  void MouseMove(int x, int y) override;
  void MouseButtonDown(int x, int y, int button, int count) override;
  void MouseDrag(int x, int y) override;
  void MouseButtonUp(int x, int y, int button, int count) override;
  // Two fingers landing together on the level zoom its view: the press is
  // never a tap (AppBase::PressIsPinch).
  bool TakesPinch() const override { return true; }
  // The pinch of a drag: true while both fingers are down; zooms by how far
  // they moved apart since the last call.
  bool Pinch();
  // Both fingers touch, as the platform's pointer state has them.
  static bool TwoFingersDown();

  // The level's objects release their sounds (when it is hidden).
  void ResetObjects();
  // When a completed board closes: the ambient track stops at once, the
  // objects let go of their sounds and their animations stop.
  void RestartAnimas();
  // Darkens (on) or clears (off) the scene under an open popup.
  void SetSceneFade(bool on);
  // The level is completed at once: every object but jump, app, quest and
  // character objects is finished, puzzle objects go to state 0, the board
  // asks for completion and the running dialogs end.
  void ForceComplete();
  // Each finished object's looped sounds (all but "until_solved", which
  // stops for good once the object is solved) start again: hiding the level
  // released them. Run when the location is shown and when it switches to a
  // level by name.
  void ReapplyFinishedActions();
  // A board animation's bounds (its image's cel size centred on its global
  // position) meet the 20 x 20 box centred on the point; a rectangle holds
  // the point.
  static bool HitTestElement(BoardAnima& element, const Stage::TPoint<int>& point);
  static bool HitTestElement(const Stage::TRect<int>& element, const Stage::TPoint<int>& point);
  // A container is open, the object is in a container and is one of the
  // open container's linked objects.
  bool IsHeldKeyLinked(const GameObjectNormal& object) const;
  // For a contained object with links whose first linked object is a
  // container (description type 2): that container's activity test; false
  // otherwise.
  static bool FirstLinkActive(const GameObjectNormal& object);
  // A character dialog's text lies under the point of the screen.
  bool DialogElementAt(int x, int y) const;
  // The running dialog takes a tap at the pointer's view point: one on its
  // words, or any while its text keeps its taps (not a tutorial text).
  bool DialogTakesTap() const;
  // The level's visual mode (level_board_effects.cpp): made at the end of
  // the scene's loading when the description has one; the objects that need
  // it on are its ChildObj names, those that need it off its ParentObj
  // names. While on, its window follows the pointer.
  void CreateVisualMode();
  void SetVisualMode(bool on);
  void ToggleLens() { SetVisualMode(!visualOn_); }
  bool IsVisualModeOn() const { return visualOn_; }
  VisualMode* GetVisualMode() const { return visualMode_.get(); }
  const std::vector<GameObjectNormal*>& GetVisualOnList() const { return visualOnList_; }
  const std::vector<GameObjectNormal*>& GetVisualOffList() const { return visualOffList_; }

  const LevelInfo& GetInfo() const { return info_; }
  // The skip-puzzle button of a puzzle level, or null.
  PSButtonWidget* GetSkipButton() const { return skipButton_.get(); }
  // A popup level's close-button picture, "IMAGE_BUTTON_MINI"; null for
  // other levels.
  Stage::Image* GetCloseImage() const { return closeImage_.get(); }
  const BoardFXPtr& GetEffects() const { return mode_; }
  Orix::SGxVecGroup* GetSceneGroup() const override { return scene_.get(); }
  const std::vector<BoardAnimaPtr>& GetAnimas() const { return animas_; }
  BoardAnima* GetBackground() const { return background_.get(); }
  FishManager* GetAquarium() const { return aquarium_.get(); }
  // The level's ambient track (its "AmbientTrack.amb.xml"), or null.
  const Orix::TheAmbientTrack* GetAmbientTrack() const { return ambient_.get(); }
  LevelSceneFade* GetLevelFade() const { return levelFade_.get(); }
  ContainerShade* GetContainerShade() const { return containerShade_.get(); }
  // The unnamed particle systems of board.xml, drawn behind the objects.
  Orix::SGxVecGroup* GetBackLayer() const { return backLayer_.get(); }
  Orix::SGxVecGroup* GetFrontLayer() const { return frontLayer_.get(); }
  const std::vector<std::unique_ptr<GameObjectNormal>>& GetNormalObjects() const { return normals_; }
  const std::vector<std::unique_ptr<GameObjectPuzzle>>& GetPuzzleObjects() const { return puzzles_; }
  const std::vector<std::unique_ptr<PSystemObj>>& GetNamedParticles() const { return particles_; }
  // Qualifies the names of the level's objects, placed animations and named
  // particle systems with the level's name and a "." (the location links
  // across its levels by these names) and enters them in the map; the first
  // of a name wins. Puzzle objects are entered under the qualified name
  // but keep their own. A hidden-object level's win list is qualified the
  // same way.
  void QualifyNames(std::map<std::string, Sow::GameLinkable*>& linkables);
  // The links of the level's description between entries of the map: the
  // link's named item links to the item its "link" names (a placed animation
  // named second waits for the object named first; one named after another
  // animation is dropped when that one starts). A name without a "." is the
  // level's own.
  void ApplyLinks(const std::map<std::string, Sow::GameLinkable*>& linkables);
  // The names the level must see finished, without names of dropped objects.
  const std::vector<std::string>& GetWinList() const { return winList_; }
  // Whether the object of that name (the level's own, without its prefix)
  // lies off the board, where no tap reaches it.
  bool IsOffBoard(const std::string& ownName) const { return offBoard_.count(ownName) != 0; }
  bool IsPopup() const { return info_.popup != 0; }

  // --- BoardFXHost ---
  int BoardKind() const override { return info_.kind; }
  const std::string& BoardName() const override { return name_; }
  const std::string& BoardLocationName() const override { return locationName_; }
  const std::string& BoardDirectory() const override { return info_.directory; }  // also ObjectBoard
  void SetEffects(const BoardFXPtr& effects) override;
  void UpdateObjects(float seconds) override;
  bool IsBeginDialogPending() const override { return firstVisit != 0; }
  void ClearBeginDialogPending() override { firstVisit = 0; }
  bool IsSolved() const override { return solved != 0; }
  bool StartDialog(const std::string& path, bool modal) override;
  bool StartOptionalDialog(const std::string& path, bool modal) override;
  bool IsModalDialogRunning() const override;
  bool IsFirstLocation() const override;
  int LocationIndex() const override;
  float SecondsInLocation() const override;
  void ShowGoalAsMinigameHint() override;
  bool FinishObjectAtOnce(const std::string& qualifiedName) override;
  void ShowTutorialCloseDialog() override;
  void SetHintButtonDisabled(bool disabled) override;
  void StopLevel() override;
  int BoardWidth() const override { return GetWidth(); }
  void CloseGameBoard(bool toMainMenu) override;
  std::vector<GameObjectNormal*> HiddenObjects() const override;
  const std::vector<std::string>& WinList() const override { return winList_; }
  float WinDelay() const override { return info_.winDelay; }
  bool IsBoardComplete() const override { return complete != 0; }
  void SetBoardComplete() override { SetComplete(true); }
  // The complete flag, set or cleared; the display's buttons follow it.
  void SetComplete(bool on);
  void ShowPenaltyMark(float x, float y) override;
  bool PointerOnBoard(int* x, int* y) const override;
  // Hints (level_board_hints.cpp).
  bool IsLocationPopup(const std::string& level) const override;
  bool PlayLevelAnima(const std::string& name) override;
  void FillHintButton() override;
  void RefillHintButtonLater() override;
  const std::vector<HintDialogEntry>& HintDialogs() const override { return info_.hintDialogs; }
  std::vector<NoHintEntry>* NoHints() override { return &info_.noHints; }
  Orix::SGxVecGroup* HintEffectLayer(bool first) const override;
  bool BeltPackItemPosition(const std::string& id, float* x, float* y) const override;
  // --- ObjectBoard ---
  bool LastPointerX(float* x) const override {
    *x = scenePoint.x;
    return true;
  }
  void TaskListEvent(const std::string& name) override;
  // Born and die dialogs wait in a list; the newest starts on a frame of
  // normal play.
  void StartObjectDialog(const std::string& path) override;
  // Counted objects fly to the counter (level_board_counted.cpp).
  void ObjectFinishedAt(const std::string& name, float x, float y) override;
  void WriteLevelState() override { SaveNormalState(); }
  void ResetHintTrack() override;
  bool IsLocationsCurrentLevel() const override;
  // How many counted objects there are and how many are finished; run once
  // the location has restored the level.
  void CountHighlightObjects();
  // The fixed-step update: the counted objects' flights and the highlight.
  void Update() override;
  const CountedFlights& GetCountedFlights() const { return counted_; }
  // A restored object's dialog, unless the location's events hold it
  // already (the player saw it before).
  void QueueRestoredDialog(const std::string& path) override;
  const std::vector<std::string>& GetQueuedDialogs() const { return queuedDialogs_; }
  void CompleteLocation() override;
  // --- shared by both: the hidden-object play (level_board_input.cpp) ---
  HiddenObjectPlay* PlayState() override { return &play; }
  uint32_t BoardTimeMs() const override { return boardTime; }
  bool IsPointInView(float x, float y) const override;
  bool ScenePointer(int* x, int* y) const override;
  const std::string& HeldItemId() const override;
  void ReturnHeldItem(int n) override;
  bool IsOverBeltPack() const override;
  void GoToBoardByName(const std::string& name) override;
  void SkipDialog(bool flag) override;
  void DismissLabel() override;
  bool IsNavTutorialPending() const override;
  int NavStep() const override { return navStep; }
  void SetNavStep(int step) override { navStep = static_cast<uint8_t>(step); }
  void FinishNavTutorial() override;
  // The tutorial dialogs (level_board_tutorials.cpp): prepared once the
  // location has linked and restored its levels, then run each frame.
  void ObjectTapped(GameObjectNormal* object) override;
  void ResetTutorials();
  void UpdateTutorials(float seconds);

  HiddenObjectPlay play;

  // --- The puzzle level and the saved state (level_board_puzzle.cpp) ---
  std::vector<GameObjectPuzzle*> PuzzleObjects() const override;
  const PuzzleAction* FindAction(const std::string& num) const override;
  void QueueAction(const std::string& num, float delay) override { timedActions_.Queue(num, delay); }
  bool IsActionPending(const std::string& num) const override { return timedActions_.IsPending(num); }
  void GiveItem(const std::string& item, int count, float x, float y) override;
  unsigned EffectsKind() const override { return mode_ ? mode_->kind : 0; }
  void StartPuzzleDialog(const std::string& path) override;
  bool PointerOnScene(float* x, float* y) const override;
  bool PointerOnScreen(float* x, float* y) const override {
    *x = viewPoint.x;
    *y = viewPoint.y;
    return true;
  }
  int SceneWidth() const override;
  int SceneHeight() const override;
  const std::vector<PlatformInfo>& Platforms() const override { return info_.platforms; }
  const std::vector<MouseOnAction>& MouseOnActions() const override { return info_.mouseOnActions; }
  const std::vector<PuzzleAction>& Actions() const override { return info_.actions; }
  void ConsumeRelease() override { releaseConsumed = true; }
  // A belt-pack item on the pointer goes back to its slot; false without one.
  bool ReturnHeldItem() override;
  // A solved puzzle ends once its last motions have played (a skipped one
  // shows its places turning to their right states); a puzzle level whose
  // end is over does not end again.
  bool HoldsCompletionBack() const override;
  // The view glides back to the level's own rectangle (a puzzle's 4:3 part).
  void ResetView() override;
  // A close-up's frame is its background picture; other levels have none.
  int FrameWidth() const override;
  int FrameHeight() const override;
  float ScreenScale() const override;
  void ClearBoardComplete() override { SetComplete(false); }
  void SetPuzzleComplete() override { puzzleComplete = 1; }
  // The profile keeps the puzzle solved from now on; a puzzle level of its
  // own (not a close-up) keeps its pieces as they are too.
  void KeepSolved() override;
  // The puzzle was right as a whole (or skipped): the profile keeps it solved.
  bool IsSolveKept() const { return solveKept_; }
  bool IsDialogShowing() const override;
  void MarkPuzzleSolved() override;
  void GiveLevelReward() override;
  // The reward item of a level's description, from its board's centre.
  static void GiveLevelReward(const LevelInfo& level);
  // What the end of a puzzle close-up kept solved owes when the game left
  // before that end ran, given at the next visit: its reward, and what the end
  // tells the achievements.
  static void GiveOwedEnd(const LevelInfo& level);
  void SwitchParticles(const std::string& id, bool live) override;
  std::vector<GameObjectPuzzle*> ActionObjects() const override { return PuzzleObjects(); }
  void SwitchAnima(const ActionAnima& entry) override;
  // The level's timed actions advance (also run once with 0 by a restore).
  void UpdateTimedActions(float seconds) { timedActions_.Update(seconds, info_.actions, *this); }
  const std::vector<std::unique_ptr<Sow::GameAnima>>& GetGameAnimas() const { return gameAnimas_; }
  // Hidden-object levels: the found, touched and marked objects and the
  // placed animations' states go to the profile, which is saved when changed.
  void SaveNormalState();
  void RestoreNormalState();
  // Popups, while shown: every puzzle object's record, the skip fill and the
  // started flag (the location saves the file).
  void SavePuzzleState();
  void RestorePuzzleState();
  bool IsCarryingPuzzleObject() const;
  // A name without the level's qualifying prefix (the profile keeps these).
  std::string OwnName(const std::string& name) const;
  // A name without a "." is the level's own: it gets the level's prefix.
  std::string QualifiedName(const std::string& name) const;

  uint8_t complete = 0;
  uint8_t firstVisit = 1;   // the begin dialog is still to come
  uint8_t navTutorial = 1;  // the navigation tutorial is pending
  uint8_t puzzleStarted = 0;
  uint8_t solved = 0;
  uint8_t puzzleComplete = 0;
  uint32_t boardTime = 0;  // milliseconds
  bool pointerInside = false;
  // The pointer: in view and scene coordinates, and the view point of the press.
  Vector2 viewPoint;
  Vector2 scenePoint;
  Vector2 pressPoint;
  bool releaseConsumed = false;  // a drag panned or pinched: the release is no tap
  bool pinchSeen = false;
  // The press landed as a pinch: nothing of it reaches the rules.
  bool pinchPress = false;
  // The press is the carried object's (it lifted the object, or found one
  // carried): its drag moves the object (the view stays) and its release is
  // the object's.
  bool pressCarries = false;
  // The running dialog took the press (on its words, or anywhere while its
  // text keeps its taps): its moves and its release reach nothing here.
  bool pressToDialog = false;
  // Navigation-tutorial step: 0 free, 1 zoom in, 2 pan, 3 zoom out.
  uint8_t navStep = 0;
  bool navStepDone = false;
  // The last finger positions of a pinch, this board's own.
  bool pinching = false;
  int fingers[4] = {0, 0, 0, 0};

 private:
  // A window (a dialog, the close-up the tap closed) took the last tap.
  void WindowTookTap();
  // The board animation named name (first of the name), or null.
  BoardAnima* FindBoardAnima(const std::string& name) const;
  void BindObjects();
  void CreateNamedParticles();
  // Each hidden object's own scene group, and the text label of an object
  // with a tooltip text, laid out as a framed window and placed by its anchor.
  void BuildNormalDecor();
  // The pictures the object's kind adds around it (level_board_decor.cpp).
  void AttachKindImages(GameObjectNormal& object);
  // A piece's carried and placed looks ("_m", "_set") and the magnet's glow
  // ("_g"), named after the level's folder and the object.
  void AttachPuzzleImages(GameObjectPuzzle& object);
  // A puzzle's own fade, in the settings' colour and time.
  void BuildPuzzleDecor();
  void CreateSceneFades();
  // The shade follows the container that is open (or still shutting).
  void UpdateContainerShade();
  // Objects the profile lists as touched get their flag back, unless found.
  void RestoreTouchedFlags();
  void CreateSkipButton();
  // Puzzle objects start enabled, at their recorded start position; a link
  // from a place makes the places and pieces it names wait until the place
  // is right.
  void PreparePuzzleObjects();
  // The placed animations of the description; "!ref:" ones share the
  // control of an earlier placement. Placements that name nothing are
  // skipped with a content error.
  void CreateGameAnimas();
  // Binds each track of a placed animation's container: one whose path
  // starts with a board animation's name ("Moon/Position") drives that
  // animation, which grows the link the track needs; any other what its
  // path names in the scene. Answers each track that drives nothing: its
  // path, and what of it the board lacks (the node, or the whole path when
  // the board has the node).
  std::vector<std::pair<std::string, std::string>> BindPlacedTracks(const Orix::AnimaContainer& container);
  // Hidden objects get the control of the placed animation their
  // description plays on hover.
  void BindObjectAnimas();
  // Waiting and counting animas update; every distinct control advances.
  void UpdateGameAnimas(float seconds);
  // While the location is paused: every control takes the clock, standing still.
  void HoldGameAnimas();
  Gui_Board* Hud() const;
  void FilterWinList();
  // Tells each thing to tap or reach that lies off the level's board, and
  // leaves it out of the win list (level_board_reach.cpp).
  void LeaveOutUnreachable();
  void AssembleScene();
  // The scene through the view transform, on the whole board.
  void DrawUnderView(Stage::Graphics* g);
  // The developer's object outlines, on the active level while the
  // application's switch is set (level_board_outlines.cpp).
  void DrawOutlinesIfWanted(Stage::Graphics& g);
  // Widget coordinates to the view and scene points.
  void ConvertPointer(int x, int y);
  // Once a frame the scene point follows the pointer where it is now, as the
  // view moves (or while the belt pack has the pointer), kept on the board.
  void FollowPointer();
  // The carried puzzle piece or magnet brought to the pointer's scene point.
  void FollowWithCarried();

  LocationBoard* owner_;
  LevelInfo info_;
  CountedFlights counted_;
  LevelTutorials tutorials_{info_.tutorialGroups, info_.directory};
  // Copies: the game structure's lists are rebuilt by a reload.
  std::string name_;
  std::string locationName_;
  BoardFXPtr mode_;
  boost::intrusive_ptr<Orix::SGxVecGroup> scene_;
  boost::intrusive_ptr<Orix::SGxPosition> drawRoot_;
  std::vector<BoardAnimaPtr> animas_;
  BoardAnimaPtr background_;
  std::vector<std::unique_ptr<GameObjectNormal>> normals_;
  std::vector<std::unique_ptr<GameObjectPuzzle>> puzzles_;
  std::vector<std::unique_ptr<PSystemObj>> particles_;
  boost::intrusive_ptr<Orix::SGxVecGroup> backLayer_;
  boost::intrusive_ptr<Orix::SGxVecGroup> frontLayer_;
  boost::intrusive_ptr<FishManager> aquarium_;
  boost::intrusive_ptr<LevelSceneFade> levelFade_;
  boost::intrusive_ptr<LevelSceneFade> puzzleFade_;
  boost::intrusive_ptr<ContainerShade> containerShade_;
  std::vector<std::string> winList_;
  std::set<std::string> offBoard_;  // own names of what LeaveOutUnreachable told
  boost::intrusive_ptr<Orix::TheAmbientTrack> ambient_;
  std::unique_ptr<PSButtonWidget> skipButton_;
  boost::intrusive_ptr<Stage::Image> closeImage_;
  TimedActions timedActions_;
  std::vector<std::unique_ptr<Sow::GameAnima>> gameAnimas_;
  bool sceneLoaded_ = false;
  std::vector<std::string> queuedDialogs_;
  boost::intrusive_ptr<VisualMode> visualMode_;
  bool visualOn_ = false;
  std::vector<GameObjectNormal*> visualOnList_;
  std::vector<GameObjectNormal*> visualOffList_;
  // Objects found leave the mode's lists; the mode follows what is left.
  void UpdateVisualMode();
  // The view the level set when it was shown.
  Stage::ViewRect defaultView_;
  // A puzzle on the screen holds the location's view limits, saved.
  bool viewSaved_ = false;
  bool solveKept_ = false;
  // A puzzle level of its own comes back solved, as its pieces were kept:
  // its end runs once more when the game left before the end gave its
  // reward (a note in the level's saved state), else it stays solved.
  void RestoreSolvedLevel();
  bool IsEndNoted() const;
  bool endOver_ = false;
};
