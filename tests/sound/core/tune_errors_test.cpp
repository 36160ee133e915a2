#include "sound/core/tune_errors.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ResultString, GivesTheTextOfEachCodeAndUnknownOutsideTheTable) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {0, "No errors."},
      {34,
       "On Xbox 360, this memory address passed to TUNE must be physical, (ie allocated with "
       "XPhysicalAlloc.) "},
      {45,
       "Can't use TUNE_OPENMEMORY_POINT on non PCM source data, or non mp3/xma/adpcm data if "
       "TUNE_CREATECOMPRESSEDSAMPLE was used. "},
      {73,
       "Specified Instance in TUNE_REVERB_PROPERTIES couldn't be set. Most likely because it is an invalid "
       "instance number, or another application has locked the EAX4 FX slot. "},
      {88,
       "Event failed because 'Max streams' was hit when TUNE_EVENT_INIT_FAIL_ON_MAXSTREAMS was specified. "},
      {97, "The music callback is required, but it has not been set. "},
      {98, "Unknown error."},
      {-1, "Unknown error."},
      {1000, "Unknown error."},
  };
  for (const auto& c : cases) EXPECT_STREQ(TUNE_ResultString(c.code), c.text) << c.code;
}

TEST(ResultString, EveryErrorTextEndsInOneBlank) {
  for (int code = 1; code <= 97; ++code) {
    std::string text = TUNE_ResultString(code);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), ' ') << code;
    EXPECT_NE(text, "Unknown error.") << code;
  }
}

}  // namespace
