// The window of the in-game menu's achievements entry: the fourteen pictures
// in a framed grid (unlocked ones opaque, locked ones faded); touching a
// picture opens a panel with its name, picture and description. Closing it
// takes it off the screen and brings the menu back. The frames are laid out
// around what they hold: the grid's frame encloses the caption and the
// cells, and the panel writes its name, picture and description inside its
// frame's border; pictures are shrunk to fit their cells.
#pragma once

#include <memory>

#include "game/screens/info_window.h"
#include "game/screens/menus_widgets.h"

namespace Achievements {

class CAchievement;

// What the window asks of the heads-up display that opened it.
class AchievementWindowHost {
 public:
  virtual ~AchievementWindowHost() = default;
  // Shows the in-game menu again.
  virtual void ReopenMenu() = 0;
};

class AchievementWnd : public PSOwnerWidget, public ButtonListenerSoundable {
 public:
  static constexpr int kButtonClose = 21;
  static constexpr int kButtonDetailClose = 46;
  static constexpr int kLockedAlpha = 85;

  explicit AchievementWnd(AchievementWindowHost* host);
  ~AchievementWnd() override;

  void AddedToManager(Stage::WidgetManager* manager) override;
  void RemovedFromManager(Stage::WidgetManager* manager) override;
  void Draw(Stage::Graphics* g) override;
  using PSOwnerWidget::MouseUp;
  void MouseUp(int x, int y, int clickCount) override;
  // The window takes every touch.
  bool IsPointVisible(int, int) override { return true; }
  void ButtonDepress(int id) override;

  // Where the shown frame's parts lie on the screen: the frame, the area
  // inside its border, the caption (the grid's, or the panel's name) and,
  // in the panel, its picture, its description and its OK button.
  struct Layout {
    Stage::TRect<int> frame;
    Stage::TRect<int> inside;
    Stage::TRect<int> caption;
    Stage::TRect<int> picture;
    Stage::TRect<int> text;
    Stage::TRect<int> button;
  };
  Layout GetLayout() const;
  // Where the grid draws an achievement's picture: inside its cell, centred.
  Stage::TRect<int> PictureRect(int index) const;

  const CAchievement* GetSelected() const { return selected_; }
  PSButtonWidget* GetCloseButton() const { return close_.get(); }
  PSButtonWidget* GetDetailCloseButton() const { return detailClose_.get(); }

 private:
  void DrawDetail(Stage::Graphics* g);
  Layout GridLayout() const;
  Layout DetailLayout() const;
  // The panel's frame, tall enough for the selected achievement's text and
  // the band its OK button sits in.
  void MakeDetailFrame();
  int ButtonBand() const;
  void PlaceDetailButton();

  AchievementWindowHost* host_;
  std::unique_ptr<PSButtonWidget> close_;
  std::unique_ptr<PSButtonWidget> detailClose_;
  std::unique_ptr<InfoWindowRenderer> gridFrame_;
  std::unique_ptr<InfoWindowRenderer> detailFrame_;
  const CAchievement* selected_ = nullptr;
};

}  // namespace Achievements
