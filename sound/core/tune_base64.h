// Base64 of a zero-terminated text, for the credentials of an "Authorization: Basic" header.
#pragma once

#include <cstdint>

#include "sound/core/tune_result.h"

namespace TUNE {

// Writes the encoding of `text` (standard alphabet, "=" padding) and a terminating zero into
// `output`; 37 for a null text or output, or as soon as the output would reach `outputSize`.
TUNE_RESULT base64Encode(const char* text, char* output, uint32_t outputSize);

}  // namespace TUNE
