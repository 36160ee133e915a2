// "data/achievements.dat": fourteen little-endian 32-bit words in index
// order, no header. Each word holds bit 0 blocked, bit 1 unlocked, bit 2
// posted and the counter in bits 8 to 15; every other bit is 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr int kAchievementCount = 14;
inline constexpr size_t kAchievementWordSize = 4;
inline constexpr size_t kAchievementFileSize = kAchievementCount * kAchievementWordSize;
inline constexpr const char* kAchievementFile = "data/achievements.dat";

struct AchievementRecord {
  bool blocked = false;
  bool unlocked = false;
  bool posted = false;
  uint8_t counter = 0;
  bool operator==(const AchievementRecord&) const = default;
};
using AchievementRecords = std::array<AchievementRecord, kAchievementCount>;

uint32_t PackAchievement(const AchievementRecord& record);
AchievementRecord UnpackAchievement(uint32_t word);

std::string EncodeAchievementFile(const AchievementRecords& records);
// The whole words the bytes hold, in index order; the achievements past them
// (a short file) are cleared, bytes past the fourteenth word are ignored.
// Answers how many words were read.
int DecodeAchievementFile(const std::string& bytes, AchievementRecords* records);
