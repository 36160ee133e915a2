// The game's checkbox: an image for each of its looks (checked, unchecked
// and their disabled forms), or a drawn frame with a cross when it has no
// images, and a label to its right. A tap toggles it and tells the listener.
#pragma once

#include <string>

#include "framework/color.h"
#include "framework/widget.h"

namespace Stage {
class Font;
struct Image;

class CheckboxListener {
 public:
  virtual void CheckboxChecked(int /*id*/, bool /*checked*/) {}
  virtual ~CheckboxListener() = default;
};
}  // namespace Stage

class CCheckbox : public Stage::Widget {
 public:
  CCheckbox(const std::string& label, const std::string& fontId, Stage::Image* uncheckedImage,
            Stage::Image* checkedImage, int id, Stage::CheckboxListener* listener);

  using Stage::Widget::MouseDown;
  void Draw(Stage::Graphics* g) override;
  void SetDisabled(bool disabled) override;
  void MouseButtonDown(int x, int y, int button, int clickCount) override;
  bool IsPointVisible(int x, int y) override;

  int GetId() const { return id_; }
  void SetDisabledImages(Stage::Image* uncheckedDisabled, Stage::Image* checkedDisabled);
  // Notifies the listener when asked to.
  void SetChecked(bool checked, bool notify);
  bool IsChecked() const { return checked_; }
  Stage::Image* GetCurrentImage() const { return currentImage_; }
  const std::string& GetLabel() const { return label_; }
  Stage::Font* GetFont() const { return font_; }

  static constexpr Color kTextColour{0, 0, 0, 255};
  static constexpr Color kDisabledTextColour{192, 192, 192, 255};
  static constexpr Color kFrameOuter{255, 255, 255, 255};
  static constexpr Color kFrameInner{80, 80, 80, 255};
  static constexpr Color kCrossColour{255, 255, 0, 255};

 private:
  void ChooseImage();

  int id_;
  Stage::CheckboxListener* listener_;
  bool checked_ = false;
  Stage::Image* uncheckedImage_;
  Stage::Image* checkedImage_;
  Stage::Image* uncheckedDisabledImage_ = nullptr;
  Stage::Image* checkedDisabledImage_ = nullptr;
  Stage::Image* currentImage_ = nullptr;
  std::string label_;
  int labelX_ = 0;
  int labelY_ = 0;
  Stage::Font* font_;
};
