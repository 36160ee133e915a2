#include "game/app/achievement_file.h"

#include <algorithm>

#include "game/app/data_file.h"

namespace {

constexpr uint32_t kBlockedBit = 1u << 0;
constexpr uint32_t kUnlockedBit = 1u << 1;
constexpr uint32_t kPostedBit = 1u << 2;
constexpr int kCounterShift = 8;

}  // namespace

uint32_t PackAchievement(const AchievementRecord& record) {
  return (record.blocked ? kBlockedBit : 0u) | (record.unlocked ? kUnlockedBit : 0u) |
         (record.posted ? kPostedBit : 0u) | (uint32_t{record.counter} << kCounterShift);
}

AchievementRecord UnpackAchievement(uint32_t word) {
  AchievementRecord record;
  record.blocked = (word & kBlockedBit) != 0;
  record.unlocked = (word & kUnlockedBit) != 0;
  record.posted = (word & kPostedBit) != 0;
  record.counter = static_cast<uint8_t>(word >> kCounterShift);
  return record;
}

std::string EncodeAchievementFile(const AchievementRecords& records) {
  std::string bytes;
  bytes.reserve(kAchievementFileSize);
  for (const AchievementRecord& record : records) AppendWord32(&bytes, PackAchievement(record));
  return bytes;
}

int DecodeAchievementFile(const std::string& bytes, AchievementRecords* records) {
  const int words = static_cast<int>(std::min(bytes.size() / kAchievementWordSize, size_t{kAchievementCount}));
  for (int index = 0; index < kAchievementCount; ++index) {
    const uint32_t word = index < words ? ReadWord32(bytes, index * kAchievementWordSize) : 0;
    (*records)[index] = UnpackAchievement(word);
  }
  return words;
}
