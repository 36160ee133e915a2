/*
 * Edits one line of single-byte text with a cursor, a selection, one undo state and horizontal
 * scrolling. KeyDown and KeyChar both lead to ProcessKey, which changes the text, applies the
 * limits, scrolls the cursor into view and lets the listener refuse the outcome. cursor_ and
 * anchor_ are positions in text_ that bound the selection, with a negative anchor_ for none, and
 * leftPos_ is the first character shown. Measuring and drawing use displayText_, so
 * UpdateDisplayText has to follow a change to text_ before either happens.
 */
#include "framework/edit_widget.h"

#include <algorithm>

#include "framework/app_base.h"
#include "framework/font.h"
#include "framework/graphics.h"
#include "framework/sys_font.h"
#include "framework/widget_manager.h"
#include "platform/kd_uikit.h"

namespace Stage {

namespace {

constexpr int kKeyShift = 16;
constexpr int kKeyControl = 17;
constexpr int kKeyEnter = 13;
constexpr int kKeyEnd = 35;
constexpr int kKeyHome = 36;
constexpr int kKeyLeft = 37;
constexpr int kKeyRight = 39;
constexpr int kKeyDelete = 46;
constexpr char kCharBackspace = 8;
// Control with a letter arrives as that letter's place in the alphabet: C is 3, V is 22, X is 24
// and Z is 26.
constexpr char kCharCopy = 3;
constexpr char kCharPaste = 22;
constexpr char kCharCut = 24;
constexpr char kCharUndo = 26;

const int kEditColors[5][3] = {{255, 255, 255}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {255, 255, 255}};

void SetAppCursor(int cursor) {
  if (AppBase* app = AppBase::Get()) app->SetCursor(cursor);
}

}  // namespace

EditWidget::EditWidget(int id, EditListener* listener, bool centred)
    : id_(id), font_(new SysFont("SansSerif", 10)), listener_(listener), centred_(centred) {
  // The default font exists from the start, so input before the first draw
  // measures the same as after it.
  SetColors(kEditColors, 5);
  wantsFocus_ = true;
}

EditWidget::~EditWidget() = default;

void EditWidget::Dirty() {
  // An opaque background hides what lies behind the widget; with any other alpha that shows
  // through and has to be redrawn too.
  if (GetColor(kColorBackground).a == 255) {
    MarkDirty();
  } else {
    MarkDirtyFull();
  }
}

bool EditWidget::IsModifierDown(int key) const {
  return manager_ != nullptr && manager_->IsKeyDown(key);
}

// A null font keeps the present one, but the width checks are dropped either way. The width of -1
// makes EnforceLimits fall back on maxPixels_ for this check.
void EditWidget::SetFont(Font* font, Font* widthCheckFont) {
  if (font != nullptr) font_.reset(font->Duplicate());
  widthChecks_.clear();
  if (widthCheckFont != nullptr) AddWidthCheckFont(widthCheckFont, -1);
}

void EditWidget::AddWidthCheckFont(Font* font, int width) {
  if (font != nullptr) widthChecks_.emplace_back(std::unique_ptr<Font>(font->Duplicate()), width);
}

void EditWidget::SetPasswordChar(char c) {
  passwordChar_ = c;
  UpdateDisplayText();
  Dirty();
}

void EditWidget::UpdateDisplayText() {
  // The masked text has the same length as text_, so cursor_, anchor_ and leftPos_ index both
  // alike: "abc" masked with '*' becomes "***".
  displayText_ = passwordChar_ != 0 ? std::string(text_.size(), passwordChar_) : text_;
}

// Leaves the whole text selected, from anchor 0 to the cursor at the end, so the next typed
// character replaces it. Neither EnforceLimits nor the listener is consulted here.
void EditWidget::SetText(const std::string& text, bool resetLeft) {
  text_ = text;
  UpdateDisplayText();
  cursor_ = static_cast<int>(text_.size());
  anchor_ = 0;
  if (resetLeft) {
    leftPos_ = 0;
  } else {
    FocusCursor(true);
  }
  Dirty();
}

bool EditWidget::IsPartOfWord(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

int EditWidget::TextWidthFromLeft(int end) {
  const int size = static_cast<int>(displayText_.size());
  // leftPos_ can lie past the end after the text has shrunk; the clamps then give an empty piece.
  // An end to the left of leftPos_ measures as 0.
  const int from = std::clamp(leftPos_, 0, size);
  const int to = std::clamp(end, from, size);
  return font_->StringWidth(displayText_.substr(from, to - from));
}

int EditWidget::GetCharAt(int x, int /*y*/) {
  const int size = static_cast<int>(displayText_.size());
  int index = std::clamp(leftPos_, 0, size);
  for (int i = index; i < size; ++i) {
    // The position moves past a character once x reaches its middle plus 5. With characters 10
    // wide and leftPos_ 0, the first turns at 10 and the second at 20, so x = 8 gives 0 and x = 12
    // gives 1.
    const int middle = (TextWidthFromLeft(i) + TextWidthFromLeft(i + 1)) / 2;
    if (middle + 5 > x) break;
    index = i + 1;
  }
  return index;
}

// Scrolls by steps of 10 or 1 until the cursor is in view. With leftPos_ 25, the cursor at 3 and a
// big jump, leftPos_ goes 15, 5, 0.
void EditWidget::FocusCursor(bool bigJump) {
  const int step = bigJump ? 10 : 1;
  while (cursor_ < leftPos_) {
    leftPos_ = std::max(0, leftPos_ - step);
    Dirty();
  }
  const int last = std::max(0, static_cast<int>(displayText_.size()) - 1);
  // The bound at the last character ends the loop even when a single character is wider than the
  // widget. A widget of 8 pixels or less, such as one not yet sized, does not scroll forward at
  // all.
  while (width_ > 8 && leftPos_ < last && TextWidthFromLeft(cursor_) >= width_ - 8) {
    leftPos_ = std::min(last, leftPos_ + step);
    Dirty();
  }
}

// Callers must have checked HasSelection: a negative anchor_ would become the start of the erase.
void EditWidget::DeleteSelection() {
  const int start = std::min(anchor_, cursor_);
  const int end = std::max(anchor_, cursor_);
  text_.erase(start, end - start);
  cursor_ = start;
  anchor_ = -1;
}

// Cuts from the end of the text, wherever the cursor stands. A negative maxChars_ and a maxPixels_
// below 1 mean no limit. When width checks exist the text must fit each of them, and font_ itself
// is no longer measured.
void EditWidget::EnforceLimits() {
  if (maxChars_ >= 0 && static_cast<int>(text_.size()) > maxChars_) text_.resize(maxChars_);
  if (widthChecks_.empty()) {
    if (maxPixels_ >= 1) {
      while (!text_.empty() && font_->StringWidth(text_) > maxPixels_) text_.pop_back();
    }
    return;
  }
  for (auto& [font, width] : widthChecks_) {
    const int limit = width > 0 ? width : maxPixels_;
    if (limit <= 0) continue;
    while (!text_.empty() && font->StringWidth(text_) > limit) text_.pop_back();
  }
}

void EditWidget::ProcessKey(int key, char c) {
  // Without this, pressing Control for a copy would clear the selection at the end of this method
  // before the copy character arrived.
  if (c == 0 && (key == kKeyShift || key == kKeyControl)) return;
  const bool shift = IsModifierDown(kKeyShift);
  const bool control = IsModifierDown(kKeyControl);
  // Fixes the selection's start before the cursor moves: Shift and Right at 3 give anchor 3 and
  // cursor 4.
  if (shift && anchor_ < 0) anchor_ = cursor_;
  // Serves two ends: the state to restore when the listener refuses the new text, and the state
  // undo returns to.
  const State before{text_, cursor_, anchor_};
  const int oldCursor = cursor_;
  const int size = static_cast<int>(text_.size());
  cursor_ = std::clamp(cursor_, 0, size);
  bool undoStep = false;
  bool keepSelection = false;
  AppBase* app = AppBase::Get();

  if (c == kCharCopy || c == kCharCut) {
    if (HasSelection()) {
      const int start = std::min(anchor_, cursor_);
      const int end = std::max(anchor_, cursor_);
      if (app != nullptr) app->SetClipboard(text_.substr(start, end - start));
      if (c == kCharCut) {
        DeleteSelection();
        undoStep = true;
      } else {
        keepSelection = true;
      }
    }
  } else if (c == kCharPaste) {
    // The clipboard keeps nothing here, so a paste inserts nothing.
    const std::string pasted = app != nullptr ? app->GetClipboard() : std::string();
    if (!pasted.empty()) {
      if (HasSelection()) DeleteSelection();
      text_.insert(cursor_, pasted);
      cursor_ += static_cast<int>(pasted.size());
    }
  } else if (c == kCharUndo) {
    // Swapping instead of copying makes a second undo bring back the text that the first one took
    // away.
    std::swap(text_, undo_.text);
    std::swap(cursor_, undo_.cursor);
    std::swap(anchor_, undo_.anchor);
  } else if (c == 0 && key == kKeyLeft) {
    // Skips what is not part of a word, then the word itself, to stop at its start. In "one two"
    // the cursor goes from 7 to 4 and from there to 0.
    if (control) {
      while (cursor_ > 0 && !IsPartOfWord(text_[cursor_ - 1])) --cursor_;
      while (cursor_ > 0 && IsPartOfWord(text_[cursor_ - 1])) --cursor_;
    } else if (!shift && HasSelection()) {
      // Without Shift, an arrow key only collapses the selection to the end it points at.
      cursor_ = std::min(anchor_, cursor_);
    } else {
      // May reach -1 at the start of the text; the clamp after EnforceLimits brings it back to 0.
      --cursor_;
    }
  } else if (c == 0 && key == kKeyRight) {
    // A word jump ends at the next word's start, never a character into it; the selection's end
    // still wins when it lies further on.
    if (control) {
      while (cursor_ < size && IsPartOfWord(text_[cursor_])) ++cursor_;
      while (cursor_ < size && !IsPartOfWord(text_[cursor_])) ++cursor_;
    }
    if (!shift && HasSelection()) {
      cursor_ = std::max(anchor_, cursor_);
    } else if (!control) {
      ++cursor_;
    }
  } else if (c == kCharBackspace) {
    if (HasSelection()) {
      DeleteSelection();
    } else if (cursor_ > 0) {
      text_.erase(cursor_ - 1, 1);
      --cursor_;
    }
  } else if (c == 0 && key == kKeyDelete) {
    if (HasSelection()) {
      DeleteSelection();
    } else if (cursor_ < size) {
      text_.erase(cursor_, 1);
    }
  } else if (c == 0 && key == kKeyHome) {
    cursor_ = 0;
  } else if (c == 0 && key == kKeyEnd) {
    cursor_ = size;
  } else if (c == 0 && key == kKeyEnter) {
    if (listener_ != nullptr) listener_->EditWidgetText(id_, text_);
  } else {
    const char typed = listener_ != nullptr ? listener_->TranslateChar(c) : c;
    // The listener judges the character after translation, the one that would be inserted.
    const bool allowed = listener_ == nullptr || listener_->AllowChar(id_, typed);
    if (font_->StringWidth(std::string(1, typed)) > 0 && allowed) {
      if (HasSelection()) {
        DeleteSelection();
        undoStep = true;
      } else {
        // Characters typed one after another share one undo step. After typing at 4, a character
        // at 5 continues the run, while one at 9 starts a new step.
        if (cursor_ != lastTypedPos_ + 1) undoStep = true;
        lastTypedPos_ = cursor_;
      }
      text_.insert(text_.begin() + cursor_, typed);
      ++cursor_;
    }
  }

  // The limits may shorten the text, so the cursor and the anchor are clamped only afterwards.
  EnforceLimits();
  cursor_ = std::clamp(cursor_, 0, static_cast<int>(text_.size()));
  if (anchor_ > static_cast<int>(text_.size())) anchor_ = static_cast<int>(text_.size());
  if (cursor_ != oldCursor) {
    // A moved cursor shows its caret at once and starts a fresh blink period.
    caretShown_ = true;
    blinkCount_ = 0;
  }
  UpdateDisplayText();
  FocusCursor(true);
  if (!keepSelection && (!shift || anchor_ == cursor_)) anchor_ = -1;

  // The listener sees the text as the limits left it. A refusal restores text, cursor and anchor,
  // and records no undo step.
  if (listener_ != nullptr && !listener_->AllowText(id_, text_)) {
    text_ = before.text;
    cursor_ = before.cursor;
    anchor_ = before.anchor;
    UpdateDisplayText();
  } else if (undoStep) {
    undo_ = before;
  }
  Dirty();
}

void EditWidget::KeyDown(int key) {
  // Letter keys arrive again as characters; those are what get typed.
  const bool letter = key >= 65 && key <= 89;
  // Passing character 0 is how ProcessKey tells a key press from typed text.
  if (!letter && (listener_ == nullptr || listener_->AllowKey(id_, key))) ProcessKey(key, 0);
  Widget::KeyDown(key);
}

void EditWidget::KeyChar(char16_t unit) {
  // The text is single-byte; units outside it cannot be stored or drawn.
  if (unit == 0 || unit > 0xFF) return;
  ProcessKey(0, static_cast<char>(unit));
  Widget::KeyChar(unit);
}

void EditWidget::Update() {
  Widget::Update();
  if (!hasFocus_) return;
  // The caret flips every blinkInterval_ + 1 updates: with an interval of 40, on the 41st.
  if (++blinkCount_ > blinkInterval_) {
    Dirty();
    blinkCount_ = 0;
    caretShown_ = !caretShown_;
  }
}

void EditWidget::GotFocus() {
  Widget::GotFocus();
  caretShown_ = true;
  blinkCount_ = 0;
  Dirty();
}

void EditWidget::LostFocus() {
  Widget::LostFocus();
  caretShown_ = false;
  Dirty();
}

void EditWidget::MouseEnter() {
  SetAppCursor(AppBase::kCursorText);
}

void EditWidget::MouseLeave() {
  SetAppCursor(AppBase::kCursorNormal);
}

void EditWidget::MouseDown(int x, int y, int clickCount) {
  Widget::MouseDown(x, y, clickCount);
  anchor_ = -1;
  cursor_ = GetCharAt(x, y);
  const int size = static_cast<int>(text_.size());
  // A second click selects the word around the position. In "one two" a double click at 5 walks
  // back to 4 and on to 6, giving anchor 4 and cursor 7.
  if (clickCount >= 2 && cursor_ < size) {
    int start = cursor_;
    while (start > 0 && IsPartOfWord(text_[start - 1])) --start;
    int end = cursor_;
    while (end + 1 < size && IsPartOfWord(text_[end + 1])) ++end;
    anchor_ = start;
    cursor_ = end + 1;
  }
  Dirty();
  FocusCursor(false);
  if (AppBase* app = AppBase::Get()) {
    if (app->GetWindow() != nullptr) windowShowKeyboard(app->GetWindow(), 1);
  }
}

void EditWidget::MouseDrag(int x, int y) {
  // The first drag step anchors the selection where the button went down.
  if (anchor_ < 0) anchor_ = cursor_;
  cursor_ = GetCharAt(x, y);
  Dirty();
  FocusCursor(false);
}

void EditWidget::MouseUp(int x, int y, int clickCount) {
  Widget::MouseUp(x, y, clickCount);
  // A drag that ends where it began selects nothing.
  if (anchor_ == cursor_) anchor_ = -1;
}

void EditWidget::Draw(Graphics* g) {
  const int w = width_, h = height_;
  g->SetColor(GetColor(kColorBackground));
  g->FillRect(0, 0, w, h);
  Font* font = font_.get();
  const std::string shown = displayText_.substr(std::min<size_t>(leftPos_, displayText_.size()));
  const int textX = centred_ ? w / 2 - font->StringWidth(displayText_) / 2 : 4;
  const int baseline = font->GetAscent() + static_cast<int>((h - font->GetHeight()) * 0.5f);
  {
    // Clipping a copy leaves the caller's clip as it was for the highlight and the outline.
    Graphics tg(*g);
    tg.ClipRect(0, 0, w, h);
    tg.SetFont(font);
    tg.SetColor(GetColor(kColorText));
    tg.DrawString(shown, textX, baseline);
  }
  int start = TextWidthFromLeft(cursor_) + (centred_ ? textX : 0);
  // The caret is drawn as a selection 2 pixels wide. While it is blinked off, start moves up to
  // end and nothing is left to fill.
  int end = HasSelection() ? TextWidthFromLeft(anchor_) + (centred_ ? textX : 0) : start + 2;
  if (!caretShown_ && !HasSelection()) start += 2;
  if (start > end) std::swap(start, end);
  start = std::clamp(start, 0, std::max(0, w - 8));
  end = std::clamp(end, 0, std::max(0, w - 8));
  // Adds the left margin of 4 that textX already includes for centred text.
  if (!centred_) {
    start += 4;
    end += 4;
  }
  if (hasFocus_ || showSelectionNoFocus_) {
    const int top = (h - font->GetHeight()) / 2;
    Graphics sg(*g);
    // Redraws the same text clipped to the selected span, so even a partly covered character
    // changes colour exactly at the edge.
    sg.ClipRect(start, top, end - start, font->GetHeight());
    sg.SetColor(GetColor(kColorHilite));
    sg.FillRect(start, top, end - start, font->GetHeight());
    sg.SetFont(font);
    sg.SetColor(GetColor(kColorHiliteText));
    sg.DrawString(shown, textX, baseline);
  }
  g->SetColor(GetColor(kColorOutline));
  g->DrawRect(0, 0, w - 1, h - 1);
}

}  // namespace Stage
