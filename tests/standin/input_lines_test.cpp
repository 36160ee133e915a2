// The input lines a driving process sends: what each asks for, and what is refused.
#include "standin/input_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Kind = standin::HostInput::Kind;

TEST(InputLines, EachLineAsksForOneInput) {
  struct Case {
    const char* line;
    Kind kind;
    float x, y;
    const char* text;
  };
  // Coordinates may be fractional or negative, and the text or path is the rest of the line with
  // its inner spaces kept.
  const Case cases[] = {
      {"down 240 178", Kind::kTouchBegan, 240, 178, ""},
      {"move 1.5 -2", Kind::kTouchMoved, 1.5f, -2, ""},
      {"up 0 319", Kind::kTouchEnded, 0, 319, ""},
      {"text Ann Lee", Kind::kText, 0, 0, "Ann Lee"},
      {"return", Kind::kReturnKey, 0, 0, ""},
      {"backspace", Kind::kBackspaceKey, 0, 0, ""},
      {"shot /tmp/a b.ppm", Kind::kFrameShot, 0, 0, "/tmp/a b.ppm"},
  };
  for (const Case& c : cases) {
    const auto input = standin::parseInputLine(c.line);
    // Asserted, not expected, because the lines below dereference the result.
    ASSERT_TRUE(input) << c.line;
    EXPECT_EQ(input->kind, c.kind) << c.line;
    // Lines that are no touch also leave the finger at 0.
    EXPECT_EQ(input->finger, 0) << c.line;
    EXPECT_EQ(input->x, c.x) << c.line;
    EXPECT_EQ(input->y, c.y) << c.line;
    EXPECT_EQ(input->text, c.text) << c.line;
  }
}

TEST(InputLines, LinesNotUnderstoodAskForNothing) {
  // Refused are blank lines, too few or too many coordinates, coordinates that are no numbers,
  // words after a bare key, an unknown verb, and text or shot with nothing following.
  for (const char* line : {"", "   ", "down", "down 1", "down 1 2 3", "up x y", "text", "return now", "tap 1 2", "shot"})
    EXPECT_FALSE(standin::parseInputLine(line)) << "'" << line << "'";
}

}  // namespace
