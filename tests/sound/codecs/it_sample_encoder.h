// A small encoder of compressed IT sample data for the tests: each value takes the narrowest bit
// width that can carry its delta, with the width changes that needs, so every kind of width change
// the decoder knows appears in its output.
#pragma once

#include <cstdint>
#include <vector>

namespace ittest {

// The blocks of one channel (8-bit values), for 2.14 or 2.15 decoding.
std::vector<uint8_t> compress8(const std::vector<int8_t>& values, bool is215);
std::vector<uint8_t> compress16(const std::vector<int16_t>& values, bool is215);

}  // namespace ittest
