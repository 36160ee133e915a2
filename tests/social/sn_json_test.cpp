/*
 * Checks that SNJsonString quotes text as a JSON string, escaping quotes, backslashes and control
 * characters.
 */
#include "social/sn_json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SNJsonString, NothingInTheTextCanEndOrBreakTheString) {
  const struct {
    // A std::string with an explicit length keeps an embedded NUL: "nul\0end" is seven bytes, not
    // three.
    std::string text;
    std::string json;
  } cases[] = {
      {"", "\"\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\b\\", "\"a\\\\b\\\\\""},
      {"one\ntwo", "\"one\\ntwo\""},
      {std::string("t\tr\r\x01\x1f", 6), "\"t\\u0009r\\u000d\\u0001\\u001f\""},
      {std::string("nul\0end", 7), "\"nul\\u0000end\""},
      {"caf\xC3\xA9 {*actor*} \x7F", "\"caf\xC3\xA9 {*actor*} \x7F\""},  // kept as they are
  };
  for (const auto& c : cases) EXPECT_EQ(social::SNJsonString(c.text), c.json) << c.text;
}

}  // namespace
