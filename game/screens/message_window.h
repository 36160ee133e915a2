// A message the player must read before going on (a save that failed, saved
// data that could not be read): the screen darkens, the text stands in a
// framed caption and one OK button closes it. It covers the whole screen and
// takes every tap while it is up.
#pragma once

#include <memory>
#include <string>

#include "game/app/screen_views.h"
#include "game/screens/info_window.h"
#include "game/screens/menus_widgets.h"

class MessageWindow : public PSOwnerWidget, public ButtonListenerSoundable, public MessageView {
 public:
  enum : int { kButtonOk = 21 };
  static constexpr int kShadeAlpha = 150;

  // The text of the "STR_COMMON" table under that key.
  explicit MessageWindow(const std::string& textKey);
  ~MessageWindow() override;

  void AddedToManager(Stage::WidgetManager* manager) override;
  void RemovedFromManager(Stage::WidgetManager* manager) override;
  void Draw(Stage::Graphics* g) override;
  void ButtonDepress(int id) override;

  Stage::Widget* AsWidget() override { return this; }
  bool IsClosed() const override { return closed_; }
  const std::string& GetTextKey() const { return textKey_; }
  PSButtonWidget* GetOkButton() const { return ok_; }
  const InfoWindowRenderer* GetCaption() const { return caption_.get(); }
  float GetCaptionY() const { return captionY_; }

 private:
  std::string textKey_;
  PSButtonWidget* ok_;  // owned
  std::unique_ptr<InfoWindowRenderer> caption_;
  float captionY_ = 0.0f;
  bool closed_ = false;
  bool announced_ = false;
};
