// "achievements.dat" of any length: the records read are written back in
// the file's form and read again unchanged, and what the game writes is
// never taken for damage.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/app/achievement_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AchievementRecords records;
  DecodeAchievementFile(std::string(reinterpret_cast<const char*>(data), size), &records);
  const std::string written = EncodeAchievementFile(records);
  AchievementRecords again;
  if (written.size() != kAchievementFileSize || DecodeAchievementFile(written, &again) != AchievementFileStatus::kOk ||
      again != records)
    std::abort();
  return 0;
}
