// A single-line text entry: a blinking caret, a selection made with the
// pointer or with Shift, word-wise movement with Control, cut, copy and paste
// through the application's clipboard, one level of undo, limits on the
// character count and the pixel width, an optional password character and an
// optional centred layout.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/widget.h"

namespace Stage {

class Font;

class EditListener {
 public:
  virtual void EditWidgetText(int /*id*/, const std::string& /*text*/) {}
  virtual bool AllowKey(int /*id*/, int /*key*/) { return true; }
  virtual bool AllowChar(int /*id*/, char /*c*/) { return true; }
  virtual bool AllowText(int /*id*/, const std::string& /*text*/) { return true; }
  virtual char TranslateChar(char c) { return c; }
  virtual ~EditListener() = default;
};

class EditWidget : public Widget {
 public:
  enum : int { kColorBackground = 0, kColorOutline, kColorText, kColorHilite, kColorHiliteText };
  static constexpr int kBlinkInterval = 40;

  EditWidget(int id, EditListener* listener, bool centred = false);
  ~EditWidget() override;

  using Widget::MouseUp;
  using Widget::MouseWheel;
  void Update() override;
  void Draw(Graphics* g) override;
  void GotFocus() override;
  void LostFocus() override;
  void KeyChar(char16_t unit) override;
  void KeyDown(int key) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void MouseDown(int x, int y, int clickCount) override;
  void MouseDrag(int x, int y) override;
  void MouseUp(int x, int y, int clickCount) override;

  // key 0 for a character, c 0 for a key.
  virtual void ProcessKey(int key, char c);
  virtual void SetFont(Font* font, Font* widthCheckFont = nullptr);
  virtual void SetText(const std::string& text, bool resetLeft = true);
  virtual bool IsPartOfWord(char c);
  virtual int GetCharAt(int x, int y);
  virtual void FocusCursor(bool bigJump);

  void AddWidthCheckFont(Font* font, int width);
  void SetMaxChars(int count) { maxChars_ = count; }
  void SetMaxPixels(int pixels) { maxPixels_ = pixels; }
  void SetPasswordChar(char c);
  void SetShowSelectionWithoutFocus(bool on) { showSelectionNoFocus_ = on; }

  const std::string& GetText() const { return text_; }
  const std::string& GetDisplayText() const { return displayText_; }
  int GetCursorPos() const { return cursor_; }
  int GetAnchor() const { return anchor_; }
  int GetLeftPos() const { return leftPos_; }
  bool IsCaretShown() const { return caretShown_; }
  Font* GetFont() const { return font_.get(); }

 private:
  struct State {
    std::string text;
    int cursor = 0;
    int anchor = -1;
  };

  bool HasSelection() const { return anchor_ >= 0 && anchor_ != cursor_; }
  void DeleteSelection();
  void UpdateDisplayText();
  void EnforceLimits();
  int TextWidthFromLeft(int end);
  bool IsModifierDown(int key) const;
  void Dirty();

  int id_;
  std::string text_;
  std::string displayText_;
  std::unique_ptr<Font> font_;
  std::vector<std::pair<std::unique_ptr<Font>, int>> widthChecks_;
  EditListener* listener_;
  bool caretShown_ = false;
  bool showSelectionNoFocus_ = false;
  int cursor_ = 0;
  int anchor_ = -1;
  int blinkCount_ = 0;
  int blinkInterval_ = kBlinkInterval;
  int leftPos_ = 0;
  int maxChars_ = -1;
  int maxPixels_ = -1;
  char passwordChar_ = 0;
  bool centred_;
  State undo_;
  int lastTypedPos_ = -1;
};

}  // namespace Stage
