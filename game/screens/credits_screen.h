// The credits: a fixed list of lines scrolling upward without end inside a
// framed window, with a Back button (id 25) below whose presses go to the
// owner, which closes the screen.
#pragma once

#include "framework/stage_rect.h"
#include "game/screens/menus_widgets.h"

namespace Stage {
class ButtonListener;
class Font;
struct Image;
}  // namespace Stage

// The scroll figures of a logical screen height.
struct CreditsScroll {
  int start;    // y of the first line when the list (re)starts: H x 568 / 768
  int end;      // the list restarts once its bottom is above this: H x 155 / 768
  float speed;  // points per second: 50 x H / 768

  static CreditsScroll ForHeight(int height);
};

class CreditsScreen : public PSOwnerWidget {
 public:
  explicit CreditsScreen(Stage::ButtonListener* listener);
  ~CreditsScreen() override;

  void AddedToManager(Stage::WidgetManager* manager) override;
  void RemovedFromManager(Stage::WidgetManager* manager) override;
  void UpdateF(float elapsed) override;
  void Draw(Stage::Graphics* g) override;

  float GetScrollY() const { return scrollY_; }
  const CreditsScroll& GetScroll() const { return scroll_; }
  PSButtonWidget* GetBackButton() const { return backButton_; }
  int LineHeight() const;
  Stage::Font* GetFont() const { return font_; }
  // Where the frame is drawn: at (W*122/1024, H*220/768), as wide as the
  // screen less that margin on both sides (the demo's picture is drawn for
  // the phone screen and is stretched, keeping its shape, on a larger one).
  Stage::TRect<int> FrameRect() const;
  // The part of the frame the lines are shown in.
  Stage::TRect<int> TextArea() const;

 private:
  Stage::ButtonListener* listener_;
  PSButtonWidget* backButton_;
  Stage::Image* frameImage_;
  Stage::Font* font_;
  CreditsScroll scroll_;
  float textX_;
  float scrollY_;
};
