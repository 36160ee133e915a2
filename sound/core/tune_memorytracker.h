// Sums the memory of an object tree by kind, for callers that ask how much a
// sound, channel or DSP unit uses. Two groups of single-bit kinds.
#pragma once

#include <cstdint>
#include <cstring>

#include "sound/core/tune_result.h"

namespace TUNE {

class MemoryTracker {
 public:
  static constexpr int kFirstGroupCount = 22;   // kinds 0x1 .. 0x200000
  static constexpr int kSecondGroupCount = 26;  // kinds 0x1 .. 0x2000000
  static constexpr int kCounterCount = kFirstGroupCount + kSecondGroupCount;

  // Adds bytes to the counter of a kind and to the total. A kind that is not
  // one of the group's single bits is ignored; a null tracker does nothing.
  static void add(MemoryTracker* tracker, bool secondGroup, uint32_t kind, uint32_t bytes);
  // Sum of the counters whose bits are set in the masks. The second group's
  // last kind (0x2000000) counts in the total only.
  static uint32_t sum(const MemoryTracker* tracker, uint32_t firstGroupMask, uint32_t secondGroupMask);
  static void clear(MemoryTracker* tracker);

  uint32_t mCounters[kCounterCount] = {};
  uint32_t mTotal = 0;
};

// How much memory an object tree uses: a pass without tracker clears the
// visited flags of the tree, a pass with the tracker counts every object once.
// The kind counters are copied to details (kCounterCount values) when given;
// used gets the sum for the two masks.
template <typename Object>
TUNE_RESULT getMemoryInfo(Object* object, uint32_t firstGroupMask, uint32_t secondGroupMask, uint32_t* used,
                          uint32_t* details) {
  if (!object) return TUNE_ERR_INVALID_PARAM;
  MemoryTracker tracker;
  TUNE_RESULT result = object->getMemoryUsed(nullptr);
  if (result != TUNE_OK) return result;
  result = object->getMemoryUsed(&tracker);
  if (result != TUNE_OK) return result;
  if (details) std::memcpy(details, tracker.mCounters, sizeof tracker.mCounters);
  if (used) *used = MemoryTracker::sum(&tracker, firstGroupMask, secondGroupMask);
  return TUNE_OK;
}

}  // namespace TUNE
