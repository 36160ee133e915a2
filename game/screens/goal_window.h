// The window of the in-game menu's goal entry: the current goal text of the
// level in a frame, under a header, with an OK button that closes it. The
// header and the text are written inside the frame's border, and the frame
// grows downwards when the text needs more room than it has.
#pragma once

#include <memory>
#include <string>

#include "game/screens/info_window.h"
#include "game/screens/menus_widgets.h"

// What the goal window asks of the game board it is shown over.
class GoalHost {
 public:
  virtual ~GoalHost() = default;
  // The current goal text; "" when there is none.
  virtual std::string GetGoalText() const = 0;
  // Takes the window off the screen (never deletes it in its own handler).
  virtual void CloseGoalWindow(Stage::Widget* window) = 0;
};

class GoalWnd : public PSOwnerWidget, public ButtonListenerSoundable {
 public:
  static constexpr int kButtonClose = 21;

  explicit GoalWnd(GoalHost* host);
  ~GoalWnd() override;

  void AddedToManager(Stage::WidgetManager* manager) override;
  void RemovedFromManager(Stage::WidgetManager* manager) override;
  bool IsPointVisible(int, int) override { return true; }
  void ButtonDepress(int id) override;
  void Draw(Stage::Graphics* g) override;

  // Where the window's parts lie on the screen: the frame, the area inside
  // its border, the header line and the goal text.
  struct Layout {
    Stage::TRect<int> frame;
    Stage::TRect<int> inside;
    Stage::TRect<int> header;
    Stage::TRect<int> text;
  };
  Layout GetLayout() const;

  const std::string& GetGoalText() const { return goalText_; }
  PSButtonWidget* GetCloseButton() const { return close_.get(); }
  InfoWindowRenderer* GetFrame() const { return frame_.get(); }

 private:
  // A frame whose inside holds the header and the text.
  void MakeFrame();

  GoalHost* host_;
  std::unique_ptr<PSButtonWidget> close_;
  std::string goalText_;
  std::unique_ptr<InfoWindowRenderer> frame_;
};
