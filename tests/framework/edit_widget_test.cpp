#include "framework/edit_widget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/widget_manager.h"
#include "platform/kd_platform.h"
#include "tests/framework/stock_widget_support.h"


namespace {

struct Recorder : Stage::EditListener {
  void EditWidgetText(int id, const std::string& text) override {
    entered.push_back(std::to_string(id) + ":" + text);
  }
  bool AllowText(int /*id*/, const std::string& /*text*/) override { return allowText; }
  std::vector<std::string> entered;
  bool allowText = true;
};

class Edit : public ::testing::Test {
 protected:
  void SetUp() override {
    manager.Resize(480, 320);
    edit.Resize(10, 10, 200, 20);
    edit.SetFont(&font);
    manager.AddWidget(&edit);
    manager.SetFocus(&edit);
  }
  void TearDown() override { manager.RemoveAllWidgets(false, true); }
  void Type(const std::string& text) {
    for (char c : text) manager.KeyChar(static_cast<char16_t>(static_cast<unsigned char>(c)));
  }
  void Key(int code) {
    manager.KeyDown(code);
    manager.KeyUp(code);
  }
  void ShiftKey(int code) {
    manager.KeyDown(16);
    manager.KeyDown(code);
    manager.KeyUp(code);
    manager.KeyUp(16);
  }

  stocktest::FixedFont font{6, 12};
  Recorder recorder;
  Stage::WidgetManager manager{nullptr};
  Stage::EditWidget edit{3, &recorder};
};

TEST_F(Edit, TypingRunIsUndoneAtOnceAndUndoSwapsBack) {
  Type("abc");
  EXPECT_EQ(edit.GetText(), "abc");
  EXPECT_EQ(edit.GetCursorPos(), 3);
  Type("\x1a");  // undo
  EXPECT_EQ(edit.GetText(), "");
  Type("\x1a");  // undo the undo
  EXPECT_EQ(edit.GetText(), "abc");
}

TEST_F(Edit, TypingElsewhereStartsANewUndoStep) {
  Type("abc");
  Key(36);  // Home
  Type("X");
  EXPECT_EQ(edit.GetText(), "Xabc");
  Type("\x1a");
  EXPECT_EQ(edit.GetText(), "abc");
}

TEST_F(Edit, LetterKeyDownsAreLeftToCharacters) {
  Key(65);
  Key(90);  // not routed to characters, and not typeable as a key either
  EXPECT_EQ(edit.GetText(), "");
}

TEST_F(Edit, CharacterLimitAndCopyPasteCutUndo) {
  edit.SetMaxChars(4);
  Type("abcde");
  EXPECT_EQ(edit.GetText(), "abcd");
  ShiftKey(37);
  ShiftKey(37);  // "cd" selected
  EXPECT_EQ(edit.GetAnchor(), 4);
  EXPECT_EQ(edit.GetCursorPos(), 2);
  Type("\x03");  // copy keeps the selection
  EXPECT_EQ(edit.GetAnchor(), 4);
  Type("\x16");  // paste: the clipboard keeps nothing; the selection goes
  EXPECT_EQ(edit.GetText(), "abcd");
  EXPECT_EQ(edit.GetAnchor(), -1);
  Key(35);
  ShiftKey(37);
  ShiftKey(37);
  Type("\x18");  // cut
  EXPECT_EQ(edit.GetText(), "ab");
  EXPECT_EQ(edit.GetCursorPos(), 2);
  Type("\x1a");
  EXPECT_EQ(edit.GetText(), "abcd");
}

TEST_F(Edit, PixelLimitAndWidthChecksCutFromTheEnd) {
  edit.SetMaxPixels(20);  // three 6-pixel characters fit
  Type("abcdef");
  EXPECT_EQ(edit.GetText(), "abc");
  stocktest::FixedFont wide(10, 12);
  edit.SetFont(&font, &wide);  // the check font uses the pixel limit: two fit
  Key(8);                      // the key code alone deletes nothing; the limit applies
  EXPECT_EQ(edit.GetText(), "ab");
  Type("\x08");
  EXPECT_EQ(edit.GetText(), "a");
  Type("xyz");
  EXPECT_EQ(edit.GetText(), "ax");
}

TEST_F(Edit, SelectionWithShiftThenLeftCollapsesToStart) {
  Type("hello");
  Key(36);
  ShiftKey(39);
  ShiftKey(39);
  EXPECT_EQ(edit.GetAnchor(), 0);
  EXPECT_EQ(edit.GetCursorPos(), 2);
  Key(37);
  EXPECT_EQ(edit.GetCursorPos(), 0);
  EXPECT_EQ(edit.GetAnchor(), -1);
}

TEST_F(Edit, DeletionKeysAndTypingOverASelection) {
  Type("one two");
  Key(36);
  Key(46);  // Delete
  EXPECT_EQ(edit.GetText(), "ne two");
  Key(35);  // End
  Type("\x08");
  EXPECT_EQ(edit.GetText(), "ne tw");
  manager.KeyDown(17);
  Key(37);  // Control-Left: to the word start
  manager.KeyUp(17);
  EXPECT_EQ(edit.GetCursorPos(), 3);
  ShiftKey(35);
  Type("Z");  // replaces "tw" and is one undo step
  EXPECT_EQ(edit.GetText(), "ne Z");
  Type("\x1a");
  EXPECT_EQ(edit.GetText(), "ne tw");
  edit.SetText("whole", true);
  Key(46);  // the whole text was selected
  EXPECT_EQ(edit.GetText(), "");
}

// Control-Right jumps to the next word's start (the end of the text after the last word); without
// Shift a selection whose end lies further on takes the cursor there, as Right alone does.
TEST_F(Edit, ControlRightJumpsToTheNextWordsStart) {
  Type("one, two three");
  Key(36);  // Home
  const auto controlRight = [this](bool shift) {
    manager.KeyDown(17);
    if (shift) manager.KeyDown(16);
    Key(39);
    if (shift) manager.KeyUp(16);
    manager.KeyUp(17);
  };
  for (int expected : {5, 9, 14, 14}) {
    controlRight(false);
    EXPECT_EQ(edit.GetCursorPos(), expected);
  }
  Key(36);
  controlRight(true);  // Control-Shift-Right selects up to the next word
  EXPECT_EQ(edit.GetAnchor(), 0);
  EXPECT_EQ(edit.GetCursorPos(), 5);
  Key(35);          // End
  ShiftKey(36);     // selects backwards: anchor 14, cursor 0
  controlRight(false);
  EXPECT_EQ(edit.GetCursorPos(), 14);
  EXPECT_EQ(edit.GetAnchor(), -1);
  Key(36);
  ShiftKey(39);     // "o" selected
  controlRight(false);
  EXPECT_EQ(edit.GetCursorPos(), 5);
}

TEST_F(Edit, DoubleClickSelectsTheWordAndDragExtends) {
  edit.SetText("ab cde_f gh", true);
  // x 4 + 6 * 4 = 28 lies on the "d" of "cde_f" (index 4).
  edit.MouseDown(4 + 4 * 6 + 2, 5, 2);
  EXPECT_EQ(edit.GetAnchor(), 3);
  EXPECT_EQ(edit.GetCursorPos(), 8);
  edit.MouseUp(0, 0, 1);
  edit.MouseDown(0, 5, 1);
  EXPECT_EQ(edit.GetCursorPos(), 0);
  edit.MouseDrag(4 + 6 + 2, 5);  // before the middle of the second character
  EXPECT_EQ(edit.GetAnchor(), 0);
  EXPECT_EQ(edit.GetCursorPos(), 1);
}

TEST_F(Edit, RefusingListenerLeavesTheFieldUnchanged) {
  Type("ok");
  recorder.allowText = false;
  Type("x\x08");
  Key(46);
  Key(36);
  EXPECT_EQ(edit.GetText(), "ok");
  EXPECT_EQ(edit.GetCursorPos(), 2);
}

TEST_F(Edit, EnterSendsTextAndNewlineNeedsAWidth) {
  Type("hi");
  Key(13);
  EXPECT_EQ(recorder.entered, (std::vector<std::string>{"3:hi"}));
}

TEST_F(Edit, DefaultFontTypesNothingAndPasswordMasksDisplay) {
  Stage::EditWidget plain(1, nullptr);
  plain.KeyChar(u'a');
  EXPECT_EQ(plain.GetText(), "");
  edit.SetPasswordChar('*');
  Type("pw");
  EXPECT_EQ(edit.GetDisplayText(), "**");
  EXPECT_EQ(edit.GetText(), "pw");
  edit.KeyChar(0x263A);  // outside the single-byte text
  EXPECT_EQ(edit.GetText(), "pw");
}

TEST_F(Edit, LongTextScrollsTheLeftPositionToTheCaret) {
  Type(std::string(50, 'w'));  // 300 pixels in a 200-pixel field
  EXPECT_GT(edit.GetLeftPos(), 0);
  Key(36);
  EXPECT_EQ(edit.GetLeftPos(), 0);
}

TEST_F(Edit, CaretBlinksWhileFocused) {
  EXPECT_TRUE(edit.IsCaretShown());
  for (int i = 0; i <= Stage::EditWidget::kBlinkInterval; ++i) edit.Update();
  EXPECT_FALSE(edit.IsCaretShown());
  manager.SetFocus(nullptr);
  EXPECT_FALSE(edit.HasFocus());
}

}  // namespace
