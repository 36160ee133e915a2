// "profiles.dat" bytes: any input is read or refused, and whatever is read
// saves to a file that reads back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/app/profile_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ProfileFileContents contents;
  if (DecodeProfileFile(data, size, -1, &contents) != ProfileFileStatus::kOk) return 0;
  const std::string saved = EncodeProfileFile(contents.current, contents.profiles, contents.reviewAnswered);
  ProfileFileContents again;
  if (DecodeProfileFile(reinterpret_cast<const uint8_t*>(saved.data()), saved.size(), -1, &again) !=
      ProfileFileStatus::kOk) {
    std::abort();
  }
  if (EncodeProfileFile(again.current, again.profiles, again.reviewAnswered) != saved) std::abort();
  return 0;
}
