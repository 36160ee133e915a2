// Text from outside made fit for one line of the log: what would not print
// as itself (controls, bytes that are no UTF-8, characters that reorder the
// line) and the backslash that begins an escape are escaped; UTF-8 text
// stays.
#include "standin/log_text.h"

#include <gtest/gtest.h>

#include <string>

#include "standin/held_secrets.h"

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
      // What would reorder or break the line in a terminal that shows text of
      // both directions: the separators, the embeddings and overrides, the
      // isolates and the marks; their neighbours stay.
      {"a\xE2\x80\xA8" "b\xE2\x80\xA9" "c", "a\\xE2\\x80\\xA8b\\xE2\\x80\\xA9c"},
      {"\xE2\x80\xAA" "1\xE2\x80\xAB" "2\xE2\x80\xAC" "3\xE2\x80\xAD" "4\xE2\x80\xAE" "5",
       "\\xE2\\x80\\xAA1\\xE2\\x80\\xAB2\\xE2\\x80\\xAC3\\xE2\\x80\\xAD4\\xE2\\x80\\xAE5"},
      {"error: \xE2\x81\xA6" "x\xE2\x81\xA7" "y\xE2\x81\xA8" "z\xE2\x81\xA9.",
       "error: \\xE2\\x81\\xA6x\\xE2\\x81\\xA7y\\xE2\\x81\\xA8z\\xE2\\x81\\xA9."},
      {"\xE2\x80\x8E" "l\xE2\x80\x8F" "r\xD8\x9C" "a", "\\xE2\\x80\\x8El\\xE2\\x80\\x8Fr\\xD8\\x9Ca"},
      // The characters beside them print as themselves (a dash, a zero-width
      // joiner, a word joiner, Arabic and Hebrew letters, U+2027, U+202F,
      // U+2065 and U+206A).
      {"\xE2\x80\x94\xE2\x80\x8D\xE2\x81\xA0\xD8\xA8\xD7\x90\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
       "\xE2\x80\x94\xE2\x80\x8D\xE2\x81\xA0\xD8\xA8\xD7\x90\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
  };
  for (const auto& c : cases) EXPECT_EQ(standin::logSafe(c.in), c.out) << c.in;
}

// A value the program holds stands masked by its kind's name, as it is and
// as a URL's query escapes it (either case of hex digit), the longer of two
// overlapping values first; it is masked before the line's escapes, and
// stands again once its owner has let it go.
TEST(LogText, HeldSecretsStandMasked) {
  int owner = 0, other = 0;
  standin::holdSecret(&owner, "key", "k\\1");
  standin::holdSecret(&owner, "secret", "s+1/a");
  standin::holdSecret(&other, "longer secret", "s+1/ab");
  standin::holdSecret(&other, "nothing", "");
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"key k\\1, secret s+1/a.", "key [key], secret [secret]."},
      {"?a=s%2B1%2Fa&b=s%2b1%2fa", "?a=[secret]&b=[secret]"},
      {"s+1/ab s+1/a", "[longer secret] [secret]"},
      {"k\\1\nforged", "[key]\\x0Aforged"},
      {"no secret here", "no secret here"},
  };
  for (const auto& c : cases) EXPECT_EQ(standin::logSafe(c.in), c.out) << c.in;
  EXPECT_EQ(standin::maskHeldSecrets("k\\1\n"), "[key]\n") << "masked, not escaped";
  standin::letGoOfSecrets(&other);
  EXPECT_EQ(standin::logSafe("s+1/ab"), "[secret]b");
  standin::letGoOfSecrets(&owner);
  EXPECT_EQ(standin::logSafe("s+1/a"), "s+1/a");
}

}  // namespace
