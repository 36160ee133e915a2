// libFuzzer target: the tga decoder on arbitrary bytes.
#include "fuzz/fuzz_image_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzImageDecoder(tgaImageDecoder, data, size);
  return 0;
}
