// The difficulty choice before the first game of a profile: a description,
// two mutually exclusive checkboxes (easy, hard) and OK / Cancel. OK stores
// the choice in the current profile; the owner closes the window.
#pragma once

#include <array>
#include <memory>

#include "game/screens/checkbox.h"
#include "game/screens/confirm_dialog.h"
#include "game/screens/info_window.h"
#include "game/screens/menus_widgets.h"

// What the difficulty choice needs of the screen that opened it (the main screen).
class ChooseDifficultyOwner {
 public:
  virtual ~ChooseDifficultyOwner() = default;
  // The answer (cancelled true for Cancel): the owner takes the window out and frees it later.
  virtual void OnChooseDifficultyClosed(bool cancelled) = 0;
  // The window's pointer moves, so that the owner's cursor effect keeps following the finger.
  virtual void MouseMove(int x, int y) = 0;
};

class CChooseDifficulty : public PSOwnerWidget,
                          public ButtonListenerSoundable,
                          public Stage::CheckboxListener {
 public:
  static constexpr int kOkId = 29;
  static constexpr int kCancelId = 32;
  static constexpr int kEasyBox = 0;
  static constexpr int kHardBox = 1;

  explicit CChooseDifficulty(ChooseDifficultyOwner* owner);
  ~CChooseDifficulty() override;

  void AddedToManager(Stage::WidgetManager* manager) override;
  void RemovedFromManager(Stage::WidgetManager* manager) override;
  void Draw(Stage::Graphics* g) override;
  void MouseMove(int x, int y) override;
  using ButtonListenerSoundable::ButtonPress;
  void ButtonDepress(int id) override;
  void CheckboxChecked(int id, bool checked) override;

  int GetSelected() const { return selected_; }
  PSButtonWidget* GetOkButton() const { return okButton_; }
  PSButtonWidget* GetCancelButton() const { return cancelButton_; }
  CCheckbox* GetBox(int id) const { return id == kEasyBox ? easyBox_ : hardBox_; }
  // The text window drawn now: 0 the general description, 1 easy, 2 hard.
  int GetShownWindow() const { return selected_ + 1; }
  // Null when no resources were loaded.
  const InfoWindowRenderer* GetWindow(int index) const { return windows_[static_cast<size_t>(index)].get(); }

 private:
  PSButtonWidget* MakeButton(int id, int designY, const char* labelKey);

  ChooseDifficultyOwner* owner_;
  PSButtonWidget* okButton_ = nullptr;
  PSButtonWidget* cancelButton_ = nullptr;
  CCheckbox* easyBox_ = nullptr;
  CCheckbox* hardBox_ = nullptr;
  std::array<std::unique_ptr<InfoWindowRenderer>, 3> windows_;
  int selected_ = -1;
};
