// Text from outside made fit for one line of the log: what would not print
// as itself (controls, bytes that are no UTF-8) and the backslash that
// begins an escape are escaped; UTF-8 text stays.
#include "standin/log_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LogText, ControlsAndStrayBytesAreEscapedAndUtf8Stays) {
  const struct {
    std::string in;
    const char* out;
  } cases[] = {
      {"res/locations/Demo/Hall", "res/locations/Demo/Hall"},
      {std::string("a\x1c"
                   "b\n\x7f",
                   5),
       "a\\x1Cb\\x0A\\x7F"},
      {std::string("nul\0", 4), "nul\\x00"},
      {"Session expired\n[crossad] update completed\r\nFATAL ERROR: x",
       "Session expired\\x0A[crossad] update completed\\x0D\\x0AFATAL ERROR: x"},
      {"\x1b[31mred", "\\x1B[31mred"},
      {"C:\\x0A", "C:\\\\x0A"},  // a backslash of the text cannot pass for an escape
      {"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x8F\xAE \xC2\xA0",
       "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x8F\xAE \xC2\xA0"},
      {"next\xC2\x85line \xC2\x9B"
       "2J",
       "next\\xC2\\x85line \\xC2\\x9B2J"},  // C1 controls
      {"\x85\x9B", "\\x85\\x9B"},
      {"\xC3", "\\xC3"},                    // cut short
      {"\xC0\xAF", "\\xC0\\xAF"},           // overlong
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},  // a surrogate
      {"\xFFok", "\\xFFok"},
  };
  for (const auto& c : cases) EXPECT_EQ(standin::logSafe(c.in), c.out) << c.in;
}

}  // namespace
