// The widget that hosts the location being played: the location board with
// its levels, the heads-up display, the belt pack, the diamonds panel and the
// task list. It fades the location in from black, dims it while paused,
// tracks the pointer and the held belt-pack item, and draws the active
// board's effects. The application reaches it as a PlayedLocation.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <memory>
#include <string>
#include <vector>

#include "engine/sgx/sgx_widget.h"
#include "framework/more_games.h"
#include "game/app/played_location.h"
#include "game/play/gui_board.h"
#include "game/play/belt_pack_widget.h"
#include "game/play/location_belt_pack_host.h"
#include "game/play/popup_placement.h"
#include "game/play/task_list.h"
#include "game/screens/goal_window.h"
#include "game/screens/upgrade_gui.h"

class GameObject;
class LocationBoard;
class Level_Board;

namespace Orix {
class LoadingProgress;
}

class Game_Board : public Orix::SGxWidget<Stage::Widget, Orix::SGxWidgetBase>,
                   public PlayedLocation,
                   public GoalHost {
 public:
  static constexpr float kFadeInTime = 2.0f;
  static constexpr int kPauseDimAlpha = 220;
  // The board animations whose end the upgrade panel waits for.
  static constexpr const char* kFinalPuzzleAnima = "square2.final_puzle_jump";
  static constexpr const char* kWinAnima = "square2.win";

  // Builds the location in steps; a stop request of the loader ends the
  // construction early and leaves the later members unset.
  Game_Board(const std::string& locationName, Orix::LoadingProgress& progress);
  ~Game_Board() override;

  // The factory the game's entry installs in the application. A location the
  // game structure does not hold, or one without levels, builds nothing: the
  // content error is reported and the application returns to the main menu.
  static PlayedLocation* Create(const std::string& locationName, Orix::LoadingProgress& progress);

  // --- PlayedLocation ---
  Stage::Widget* GetWidget() override { return this; }
  const std::string& GetLocationName() const override { return name_; }
  void Shutdown() override;
  void SaveProgress() override;
  int GetPauseCount() const override;
  void SetPauseCount(int count) override;
  bool GetPausedFlag() const override;
  void SetPausedFlag(bool paused) override;
  // Ignored while the heads-up display's pause count is above 0.
  void LockHud(bool lock) override;
  void StepLevel(bool forward) override;
  void TogglePopup(int step) override;
  void CompleteActiveBoard() override;
  void ToggleLens() override;
  void OpenFirstPopup() override;
  void AddBeltPackItem(const std::string& itemId, int count) override;
  void FillHintAndSkipButtons() override;
  void FocusLost(bool windowShown) override;
  void FocusBack() override;
  void LetGoOfCarried() override;
  void OnDiamondPicked(float x, float y) override;
  void OnAnimaFinished(const std::string& name) override;
  // The task list hears of the dialog; the first island's opening dialog
  // also finds its stand-in object and greets with the hint character.
  void OnDialogFinished(const std::string& path) override;
  void MarkObjectFound(const PooledString& name) override;

  // The belt-pack item held on the pointer: its id ("" for none). Returned
  // with n >= 0 the hold ends and the item stays (it drops, with its
  // sound); with n < 0 it is used up (UseHeldItem).
  const std::string& HeldItemId();
  void ReturnHeldItem(int n);
  // The held item is used: it leaves the inventory and the hold ends without
  // the drop's sound (what it was used on sounds).
  void UseHeldItem();
  // The drag of the held item, once a frame: it follows the pointer; taking
  // it, moving it over another item and dropping it sound; the heads-up
  // display is locked while an item is held.
  void UpdateHeldItem();

  void FillHintButton();
  // The active board's skip-puzzle button full at once (when it has one).
  void FillSkipPuzzleButton();
  void SetHintButtonDisabled(bool disabled);
  void CompleteLocation();
  // --- GoalHost ---
  std::string GetGoalText() const override;
  void CloseGoalWindow(Stage::Widget* window) override;
  // The in-game menu's goal window, made on first use.
  GoalWnd* GetGoalWindow();

  // The cursor number of a board's CursorID: -1, -2, ids the application
  // has no cursor for and texts that are no number give the plain cursor 0.
  static int CursorForBoard(const std::string& cursorId);
  // 0 while the belt pack is busy, 2 while an item is held, 1 over a
  // belt-pack item, else the active board's own cursor (none while paused or
  // over a dialog).
  int ChooseCursor() const;
  // The object the pointer rests on for its popup: the top-most one, or the
  // plain hovered one when only that has a popup text; none while the
  // active board is being pinched.
  GameObject* HoverTarget() const;
  GameObject* GetHoveredObject() const { return lastHovered_; }
  // The hovered object's popup text shows once the pointer has rested on it
  // for the object's popup delay (not while paused or completed).
  bool IsHoverPopupShown() const;
  // The popup shown goes and none shows again until the pointer moves or
  // presses again (what it named was used or let go).
  void DismissHoverPopup();
  // The black over the location while it is paused: 0 to 220 (one second in, one out).
  int PauseDimAlpha() const;
  // Seconds before an object's popup shows; never for objects without one.
  static float HoverPopupDelay(GameObject* object);
  // What the popup keeps clear of: the heads-up display's buttons, the belt
  // pack with its background, the texts of the dialogs on screen, the rails
  // framing the screen, the characters and the fish's water.
  std::vector<Stage::TRect<int>> PopupKeepClear() const;
  // Where a widget inside the board lies on the screen (the board's own
  // coordinates are the screen's).
  Stage::TRect<int> OnScreen(const Stage::Widget& widget) const;
  // The belt pack's strip where the player taps items, on the screen and as
  // large as its background at least; empty while the belt pack is not shown.
  Stage::TRect<int> BeltPackStrip() const;
  // The belt pack takes a press at a point of the screen (it is shown and
  // enabled, and the point lies on it).
  bool BeltPackAt(int x, int y) const;
  // What it rather leaves in sight where there is room: the object it names
  // and the things the player can still find.
  std::vector<Stage::TRect<int>> PopupRatherClear() const;
  // Where a popup of that size goes for the pointer as it is now.
  PopupPlacement PlaceHoverPopup(int width, int height) const;

  void UpdateF(float elapsed) override;
  void DrawAll(Stage::ModalFlags* flags, Stage::Graphics* g) override;
  void Resize(int x, int y, int width, int height) override;
  using Stage::Widget::Resize;

  LocationBoard* GetLocationBoard() const { return location_; }
  Gui_Board* GetHud() const { return hud_; }
  Orix::BeltPackWidget* GetBeltPack() const { return beltPack_.get(); }
  CUpgradeGUI* GetUpgradePanel() const { return upgrade_.get(); }
  TaskList& GetTaskList() { return taskList_; }
  bool IsHudLocked() const { return hud_ && hud_->buttonsLocked; }

  // The pointer as this frame's update found it (the held item is drawn
  // there). What an event decides takes the event's own point instead:
  // PointerNow.
  float pointerX = 0.0f;
  float pointerY = 0.0f;
  // The widget manager's pointer now: during a pointer event, that event's
  // own point (every event moves the manager's pointer first); between
  // events, the last one's.
  Stage::TPoint<int> PointerNow() const;
  float fadeInElapsed = 0.0f;
  float fadeInTime = kFadeInTime;
  // The cross-promotion panel, dropped once the player closed it.
  MoreGamesCloseWatch panelWatch;
  float beltPackStartTimer = 1.0f;
  float pauseDim = 0.0f;
  float hoverTime = 0.0f;  // seconds the hovered object has stayed under the pointer

 protected:
  // A belt-pack sound of the drag, played centred through the application.
  virtual void PlayBeltPackSound(const char* id);

 private:
  static constexpr const char* kHoverPopupFont = "FONT_CAPTION_IMAGE";
  static constexpr float kHoverPopupGap = 8.0f;

  void UpdateCursor();
  void TrackHover(float dt);
  // The present press, or the last one let go, was the active board's own.
  bool PressWasTheBoards(const Level_Board& active) const;
  void DrawHoverPopup(Stage::Graphics* g);

  std::string name_;
  GameObject* lastHovered_ = nullptr;
  // A dismissed popup: where the pointer was and how many presses there had
  // been; it stays away until either changes.
  struct HoverDismissal {
    bool on = false;
    int x = 0, y = 0;
    unsigned presses = 0;
  } hoverDismissal_;
  std::unique_ptr<InfoWindowRenderer> hoverPopup_;
  std::string hoverPopupText_;
  LocationBoard* location_ = nullptr;
  Gui_Board* hud_ = nullptr;
  std::unique_ptr<LocationBeltPackHost> beltPackHost_;
  std::shared_ptr<Orix::BeltPackWidget> beltPack_;
  boost::intrusive_ptr<CUpgradeGUI> upgrade_;
  std::unique_ptr<GoalWnd> goalWindow_;
  TaskList taskList_;
  std::string heldItemId_;
  std::string draggedItemId_;  // the held item the display was locked for
  int lastHeldIndex_ = -1;
  int lastOverIndex_ = -1;
  bool pausedFlag_ = false;
  bool shutDown_ = false;
  bool focusHold_ = false;  // the location held still while the focus is away
};
