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

// kShort: the file ends before the fourteenth word; the achievements past its
// whole words are clear. kUndefinedBits and kTooLarge (more than fourteen
// words) are damage: no file the game writes looks so, and nothing in it is
// to be taken as progress.
enum class AchievementFileStatus { kOk, kShort, kUndefinedBits, kTooLarge };
const char* AchievementFileStatusText(AchievementFileStatus status);
bool IsDamaged(AchievementFileStatus status);
// The words the bytes hold, in index order. On damage the records are left
// as they were.
AchievementFileStatus DecodeAchievementFile(const std::string& bytes, AchievementRecords* records);
