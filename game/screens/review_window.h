// The full-screen window that asks the player once for a review in the
// store: "review" opens the game's store page and "no, thanks" end the asking
// for good (the answer is kept in the profiles file), "later" lets it come
// back after a later location. It is shown over the played location and
// closed through the safe-delete list, never inside its own button handler.
#pragma once

#include <memory>

#include "game/screens/info_window.h"
#include "game/screens/menus_widgets.h"

class ReviewWnd : public PSOwnerWidget, public Stage::ButtonListener {
 public:
  static constexpr int kButtonOk = 17;
  static constexpr int kButtonCancel = 18;
  static constexpr int kButtonLater = 19;

  ReviewWnd();
  ~ReviewWnd() override;

  void AddedToManager(Stage::WidgetManager* manager) override;
  void RemovedFromManager(Stage::WidgetManager* manager) override;
  void Draw(Stage::Graphics* g) override;
  // The window takes every touch.
  bool IsPointVisible(int, int) override { return true; }
  using Stage::ButtonListener::ButtonPress;
  void ButtonDepress(int id) override;

  PSButtonWidget* GetButton(int id) const;

 private:
  std::unique_ptr<PSButtonWidget> ok_;
  std::unique_ptr<PSButtonWidget> later_;
  std::unique_ptr<PSButtonWidget> cancel_;
  std::unique_ptr<InfoWindowRenderer> frame_;
};

// Shows the window over the played location unless the player has answered
// already; the profiles file is saved when the profile changed, in every case.
void ShowReviewWnd();
bool IsReviewWndShown();
// The shown window (null for none).
ReviewWnd* GetShownReviewWnd();
// Takes the shown window off the screen and hands it to the safe-delete
// list; nothing when none is shown.
void CloseReviewWnd();
