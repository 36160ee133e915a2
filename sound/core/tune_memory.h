// The one memory pool every allocation of the sound system goes through. Each
// block carries an 8-byte header (total size, kind) in front of the caller's
// memory; the pool counts the bytes in use and the peak in two classes under
// its own lock. Reached through the global state (sound/core/tune_globals.h);
// sound/core/tune_alloc.h has the macros that fill in file and line.
#pragma once

#include <atomic>
#include <cstdint>

#include "sound/core/tune_os_memory.h"

struct TUNE_OS_CRITICALSECTION;

namespace TUNE {

// Memory kinds. A kind is a bit set that travels with the block; blocks whose
// kind has the second-class bit are counted apart and left out of the
// statistics the program reads.
constexpr uint32_t kMemoryKindNormal = 0x1;
constexpr uint32_t kMemoryKindSecondClass = 0x400000;

// Size of the header in front of every block.
constexpr uint32_t kMemoryHeaderSize = 8;

typedef void* (*MemoryAllocCallback)(unsigned int size, unsigned int kind);
typedef void* (*MemoryReallocCallback)(void* block, unsigned int size, unsigned int kind);
typedef void (*MemoryFreeCallback)(void* block, unsigned int kind);

class MemPool {
 public:
  constexpr MemPool() = default;
  ~MemPool() { close(); }
  MemPool(const MemPool&) = delete;
  MemPool& operator=(const MemPool&) = delete;

  // Null when the platform allocator has no memory (callers answer 44).
  void* alloc(unsigned int size, const char* file, int line, unsigned int kind, bool clear);
  void* calloc(unsigned int size, const char* file, int line, unsigned int kind);
  // A null block allocates (kind 0, not cleared). The block keeps its kind and
  // stays counted in its own class.
  void* realloc(void* block, unsigned int size, const char* file, int line);
  void free(void* block, const char* file, int line);
  // Puts back the platform callbacks, forgets the first-class count and frees
  // the pool's lock. Done at program exit.
  void close();

  // Current and peak bytes, headers included; either pointer may be null.
  void getStats(uint32_t* current, uint32_t* peak);
  void getSecondClassStats(uint32_t* current, uint32_t* peak);

  uint32_t mCurrentAllocated = 0;
  uint32_t mMaxAllocated = 0;
  uint32_t mMaxAllocatedSecondary = 0;
  uint32_t mCurrentAllocatedSecondary = 0;
  MemoryAllocCallback mAlloc = TUNE_OS_Memory_Alloc;
  MemoryReallocCallback mRealloc = TUNE_OS_Memory_Realloc;
  MemoryFreeCallback mFree = TUNE_OS_Memory_Free;
  std::atomic<TUNE_OS_CRITICALSECTION*> mCrit{nullptr};

 private:
  bool enter();
  void leave();
  void countAdd(uint32_t kind, uint32_t bytes);
  void countRemove(uint32_t kind, uint32_t bytes);
};

// A block shared by several users: allocated with the first reference, freed
// with the last.
class SharedBlock {
 public:
  // Null when memory runs out (no reference is taken then).
  void* acquire(unsigned int size, const char* file, int line);
  void release(const char* file, int line);

  void* mBlock = nullptr;
  int mRefCount = 0;
};

}  // namespace TUNE
