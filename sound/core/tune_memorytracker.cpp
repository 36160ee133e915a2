/*
 * Keeps one flat array of byte counters, the first group's kinds followed by the second's, where a
 * kind's bit number picks its counter.
 */
#include "sound/core/tune_memorytracker.h"

#include <bit>

namespace TUNE {

namespace {

// The second group's bits that count in a sum; 0x2000000 does not.
constexpr int kSecondGroupSummed = MemoryTracker::kSecondGroupCount - 1;

}  // namespace

void MemoryTracker::add(MemoryTracker* tracker, bool secondGroup, uint32_t kind, uint32_t bytes) {
  if (!tracker || !std::has_single_bit(kind)) return;
  // Kind 0x8 of the second group is bit 3 and lands in counter 22 + 3 = 25; kind 0x400000 of the
  // first group is bit 22, past its end, and is dropped.
  const int bit = std::countr_zero(kind);
  const int count = secondGroup ? kSecondGroupCount : kFirstGroupCount;
  if (bit >= count) return;
  tracker->mCounters[(secondGroup ? kFirstGroupCount : 0) + bit] += bytes;
  tracker->mTotal += bytes;
}

uint32_t MemoryTracker::sum(const MemoryTracker* tracker, uint32_t firstGroupMask, uint32_t secondGroupMask) {
  if (!tracker) return 0;
  uint32_t total = 0;
  for (int bit = 0; bit < kFirstGroupCount; ++bit) {
    if (firstGroupMask & (1u << bit)) total += tracker->mCounters[bit];
  }
  for (int bit = 0; bit < kSecondGroupSummed; ++bit) {
    if (secondGroupMask & (1u << bit)) total += tracker->mCounters[kFirstGroupCount + bit];
  }
  return total;
}

void MemoryTracker::clear(MemoryTracker* tracker) {
  if (!tracker) return;
  *tracker = MemoryTracker{};
}

}  // namespace TUNE
