// The recharging button (the heads-up display's hint, a puzzle's skip): its
// fill image grows over the fill time while the button is active and not
// paused, and only a full button can be pressed; each click empties it.
#pragma once

#include <optional>

#include "framework/stage_rect.h"
#include "game/screens/menus_widgets.h"

class CFillingButton : public PSButtonWidget {
 public:
  enum Direction : int { kLeftToRight = 0, kRightToLeft = 1, kTopToBottom = 2, kBottomToTop = 3 };

  CFillingButton(int id, Stage::ButtonListener* listener, int direction, Stage::Image* fillImage,
                 HookInterface* hook);

  float GetFillTime() const { return fillTime_; }
  float GetElapsed() const { return elapsed_; }
  void SetFillTime(float seconds) { fillTime_ = seconds; }
  void SetElapsed(float seconds) { elapsed_ = seconds; }
  void Fill() { elapsed_ = fillTime_; }
  // Fill time 0 counts as full.
  bool IsFull() const { return elapsed_ == fillTime_; }
  // Full, switched on and not paused: a tap on it is answered now.
  bool AcceptsTap() const { return TakesInput() && !IsDisabled() && IsFull(); }

  void UpdateF(float elapsed) override;
  void MouseEnter() override;
  bool IsPointVisible(int x, int y) override;

  // The part of a w x h fill image shown at fill ratio r, in the image's
  // own coordinates; none while empty.
  static std::optional<Stage::TRect<int>> FillPart(int direction, int w, int h, float r);

  // The fill image between the face and the label.
  void DrawLabel(Stage::Graphics* g) override;

  Stage::Image* fillImage;
  int direction;

 protected:
  // Only a full button takes a press; its click empties it.
  bool TakesPress() const override;
  bool TakeClick() override;
  // Sounds of the button becoming full and of the pointer over a full one.
  virtual void PlayReadySound();
  virtual void PlayOverSound();

 private:
  float elapsed_ = 0.0f;
  float fillTime_ = 0.0f;
};
