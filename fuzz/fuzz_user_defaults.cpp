// The host's user-defaults lines: any bytes give a key and value or a refusal.
#include <cstddef>
#include <cstdint>
#include <string>

#include "standin/user_defaults.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  std::string key;
  std::string value;
  standin::parseUserDefaultsLine(line, key, value);
  return 0;
}
