/*
 * Turns text into Base64 three bytes at a time, sending each character through one bounds check
 * and ending with a zero.
 */
#include "sound/core/tune_base64.h"

namespace TUNE {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}  // namespace

TUNE_RESULT base64Encode(const char* text, char* output, uint32_t outputSize) {
  if (!text || !output) return TUNE_ERR_INVALID_PARAM;
  uint32_t used = 0;
  // Every character goes through here so that no write ever reaches the output's size.
  auto put = [&](char c) {
    // Keeps one byte for the final zero: with a size of 5, four characters fit and the fifth is
    // refused. Adding to `used` instead of subtracting from the size keeps a size of 0 from
    // wrapping.
    if (used + 1 >= outputSize) return false;
    output[used++] = c;
    return true;
  };
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  while (*bytes) {
    const unsigned char b0 = bytes[0];
    const unsigned char b1 = bytes[1];
    // Looks at the third byte only if the second is not the terminator; otherwise it would read
    // past the text.
    const unsigned char b2 = b1 ? bytes[2] : 0;
    // For "A" the count is 1 and the group 0x410000, whose top two sextets are both 16, giving
    // "QQ==".
    const int count = !b1 ? 1 : !b2 ? 2 : 3;
    const uint32_t group = static_cast<uint32_t>(b0) << 16 | static_cast<uint32_t>(b1) << 8 | b2;
    if (!put(kAlphabet[group >> 18 & 0x3F]) || !put(kAlphabet[group >> 12 & 0x3F]) ||
        !put(count > 1 ? kAlphabet[group >> 6 & 0x3F] : '=') || !put(count > 2 ? kAlphabet[group & 0x3F] : '=')) {
      // A failed encoding leaves an empty text, not a partial one.
      if (outputSize) output[0] = 0;
      return TUNE_ERR_INVALID_PARAM;
    }
    // A short last group steps exactly onto the terminator, which ends the loop.
    bytes += count;
  }
  // Reached as true only for an empty text with a size of 0, where even the zero has no room.
  if (used >= outputSize) return TUNE_ERR_INVALID_PARAM;
  output[used] = 0;
  return TUNE_OK;
}

}  // namespace TUNE
