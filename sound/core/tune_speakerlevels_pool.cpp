/*
 * Lends out zeroed float matrices from an array of entries, one entry per channel of the layout.
 * init() only stores the layout; the first allocLevels() builds the array and fixes the matrix
 * size, and later calls reuse idle matrices before they create new ones. freeLevels() merely marks
 * an entry idle, so the memory goes back to the allocator only in release(), which the destructor
 * runs too.
 */
#include "sound/core/tune_speakerlevels_pool.h"

#include <cstring>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_memorytracker.h"

namespace TUNE {

namespace {

constexpr int kSixRows = 6;

}  // namespace

void SpeakerLevelsPool::init(SystemI* system, const SpeakerLevelsLayout& layout) {
  mSystem = system;
  mLayout = layout;
}

int SpeakerLevelsPool::rows() const {
  return mLayout.speakerMode == kSpeakerModeSixRows ? kSixRows : mLayout.outputChannels;
}

uint32_t SpeakerLevelsPool::matrixBytes() const {
  if (rows() <= 0 || rowLength() <= 0) return 0;
  // Multiplied in 64 bits so that a large layout cannot wrap to a small size: 6 rows of 32 levels
  // give 6 * 32 * 4 = 768 bytes.
  const uint64_t bytes = static_cast<uint64_t>(rows()) * static_cast<uint64_t>(rowLength()) * sizeof(float);
  return bytes > UINT32_MAX / 2 ? 0 : static_cast<uint32_t>(bytes);
}

TUNE_RESULT SpeakerLevelsPool::allocLevels(float** levels) {
  if (!levels) return TUNE_ERR_INVALID_PARAM;
  if (!mEntries) {
    if (mLayout.channelCount <= 0) return TUNE_ERR_INTERNAL;
    const uint64_t bytes = static_cast<uint64_t>(mLayout.channelCount) * sizeof(Entry);
    if (bytes > UINT32_MAX / 2) return TUNE_ERR_MEMORY;
    mEntries = static_cast<Entry*>(TUNE_MEMORY_CALLOC(static_cast<uint32_t>(bytes), kMemoryKind));
    if (!mEntries) return TUNE_ERR_MEMORY;
    mEntryCount = mLayout.channelCount;
    // Fixed with the array, so reused matrices always have the size asked for.
    mMatrixBytes = matrixBytes();
  }
  const uint32_t bytes = mMatrixBytes;
  if (bytes == 0) return TUNE_ERR_MEMORY;

  for (int i = 0; i < mEntryCount; ++i) {
    Entry& entry = mEntries[i];
    if (!entry.inUse && entry.levels) {
      std::memset(entry.levels, 0, bytes);
      entry.inUse = true;
      *levels = entry.levels;
      return TUNE_OK;
    }
  }
  // Reached only when each matrix made so far is lent out. A failed allocation leaves the entry
  // empty, so a later call can try it again.
  for (int i = 0; i < mEntryCount; ++i) {
    Entry& entry = mEntries[i];
    if (!entry.levels) {
      entry.levels = static_cast<float*>(TUNE_MEMORY_CALLOC(bytes, kMemoryKind));
      if (!entry.levels) return TUNE_ERR_MEMORY;
      entry.inUse = true;
      *levels = entry.levels;
      return TUNE_OK;
    }
  }
  return TUNE_ERR_INTERNAL;
}

TUNE_RESULT SpeakerLevelsPool::freeLevels(float* levels) {
  if (!levels) return TUNE_OK;
  for (int i = 0; i < mEntryCount; ++i) {
    if (mEntries[i].levels == levels) {
      mEntries[i].inUse = false;
      break;
    }
  }
  return TUNE_OK;
}

// Matrices still lent out are freed as well, so their holders must be done with them.
TUNE_RESULT SpeakerLevelsPool::release() {
  for (int i = 0; i < mEntryCount; ++i) TUNE_MEMORY_FREE(mEntries[i].levels);
  TUNE_MEMORY_FREE(mEntries);
  mEntries = nullptr;
  mEntryCount = 0;
  mMatrixBytes = 0;
  return TUNE_OK;
}

TUNE_RESULT SpeakerLevelsPool::getMemoryUsedImpl(MemoryTracker* tracker) {
  if (!mEntries) return TUNE_OK;
  MemoryTracker::add(tracker, false, kMemoryKind, static_cast<uint32_t>(mEntryCount * sizeof(Entry)));
  // Idle matrices count like lent ones, since both hold memory.
  for (int i = 0; i < mEntryCount; ++i) {
    if (mEntries[i].levels) MemoryTracker::add(tracker, false, kMemoryKind, mMatrixBytes);
  }
  return TUNE_OK;
}

TUNE_RESULT SpeakerLevelsPool::getMemoryUsed(MemoryTracker* tracker) {
  if (!tracker) {
    mMemoryTrackerVisited = false;
    return TUNE_OK;
  }
  if (mMemoryTrackerVisited) return TUNE_OK;
  mMemoryTrackerVisited = true;
  return getMemoryUsedImpl(tracker);
}

}  // namespace TUNE
