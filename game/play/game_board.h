// The widget that hosts the location being played: the location board with
// its levels, the heads-up display, the belt pack, the diamonds panel and the
// task list. It fades the location in from black, dims it while paused,
// tracks the pointer and the held belt-pack item, and draws the active
// board's effects. The application reaches it as a PlayedLocation.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <memory>
#include <string>

#include "engine/sgx/sgx_widget.h"
#include "game/app/played_location.h"
#include "game/play/gui_board.h"
#include "game/play/seams/belt_pack_widget.h"
#include "game/play/seams/task_list.h"
#include "game/play/seams/upgrade_gui.h"

class LocationBoard;

namespace Orix {
class LoadingProgress;
}

class Game_Board : public Orix::SGxWidget<Stage::Widget, Orix::SGxWidgetBase>, public PlayedLocation {
 public:
  static constexpr float kFadeInTime = 2.0f;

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

  // The belt-pack item held on the pointer: its id ("" for none). Returned
  // with n >= 0 the hold ends and the item stays; with n < 0 it is used up.
  const std::string& HeldItemId();
  void ReturnHeldItem(int n);

  void FillHintButton();
  void SetHintButtonDisabled(bool disabled);
  void CompleteLocation();
  std::string GetGoalText() const;

  void UpdateF(float elapsed) override;
  void DrawAll(Stage::ModalFlags* flags, Stage::Graphics* g) override;
  void Resize(int x, int y, int width, int height) override;
  using Stage::Widget::Resize;

  LocationBoard* GetLocationBoard() const { return location_; }
  Gui_Board* GetHud() const { return hud_; }
  Orix::BeltPackWidget* GetBeltPack() const { return beltPack_.get(); }
  TaskList& GetTaskList() { return taskList_; }
  CUpgradeGUI* GetUpgrade() const { return upgrade_.get(); }
  bool IsHudLocked() const { return hud_ && hud_->buttonsLocked; }

  float pointerX = 0.0f;
  float pointerY = 0.0f;
  float fadeInElapsed = 0.0f;
  float fadeInTime = kFadeInTime;
  float beltPackStartTimer = 1.0f;
  float pauseDim = 0.0f;

 private:
  std::string name_;
  LocationBoard* location_ = nullptr;
  Gui_Board* hud_ = nullptr;
  std::shared_ptr<Orix::BeltPackWidget> beltPack_;
  boost::intrusive_ptr<CUpgradeGUI> upgrade_;
  TaskList taskList_;
  std::string heldItemId_;
  bool pausedFlag_ = false;
  bool shutDown_ = false;
};
