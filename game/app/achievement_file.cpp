/*
 * Turns the achievement records into the words of their save file and back. Encoding packs one
 * record per word. Decoding checks the size first, then each word's bits, and hands the records
 * over only when all of them pass.
 */
#include "game/app/achievement_file.h"

#include "game/app/data_file.h"

namespace {

constexpr uint32_t kBlockedBit = 1u << 0;
constexpr uint32_t kUnlockedBit = 1u << 1;
constexpr uint32_t kPostedBit = 1u << 2;
constexpr int kCounterShift = 8;
constexpr uint32_t kCounterBits = 0xFFu << kCounterShift;
// 0xFF07 in all. Decoding refuses a word with a bit outside this mask, so a new flag has to be
// added here too.
constexpr uint32_t kDefinedBits = kBlockedBit | kUnlockedBit | kPostedBit | kCounterBits;

}  // namespace

uint32_t PackAchievement(const AchievementRecord& record) {
  // Unlocked with a counter of 3 gives 0x2 | 0x300 = 0x302.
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

const char* AchievementFileStatusText(AchievementFileStatus status) {
  switch (status) {
    case AchievementFileStatus::kOk:
      return "ok";
    case AchievementFileStatus::kShort:
      return "the file ends early";
    case AchievementFileStatus::kUndefinedBits:
      return "a word has bits set that mean nothing";
    case AchievementFileStatus::kTooLarge:
      return "larger than the 56 bytes of the achievements";
  }
  return "unknown";
}

bool IsDamaged(AchievementFileStatus status) {
  // A short file is not damage: its whole words are still used.
  return status == AchievementFileStatus::kUndefinedBits || status == AchievementFileStatus::kTooLarge;
}

AchievementFileStatus DecodeAchievementFile(const std::string& bytes, AchievementRecords* records) {
  if (bytes.size() > kAchievementFileSize) return AchievementFileStatus::kTooLarge;
  // Rounds down: 10 bytes hold 2 words, the 2 spare bytes are ignored and the status is kShort. An
  // empty file gives 0 words and leaves all records clear.
  const size_t words = bytes.size() / kAchievementWordSize;
  // Filled apart from the caller's records, so a bad word halfway through cannot leave those half
  // replaced.
  AchievementRecords decoded;
  for (size_t index = 0; index < words; ++index) {
    const uint32_t word = ReadWord32(bytes, index * kAchievementWordSize);
    if ((word & ~kDefinedBits) != 0) return AchievementFileStatus::kUndefinedBits;
    decoded[index] = UnpackAchievement(word);
  }
  *records = decoded;
  return words < static_cast<size_t>(kAchievementCount) ? AchievementFileStatus::kShort : AchievementFileStatus::kOk;
}
