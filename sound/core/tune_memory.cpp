/*
 * Puts a small header in front of each block, so that free and realloc can learn from the caller's
 * pointer alone how many bytes to take off and from which of two counters. Allocation, resizing
 * and freeing go through the pool's replaceable callbacks, and call and counting happen together
 * between enter and leave. The pool's lock is made by the first call that needs it. SharedBlock
 * adds a reference count on top of the global pool.
 */
#include "sound/core/tune_memory.h"

#include <cstring>
#include <mutex>

#include "sound/core/tune_globals.h"
#include "sound/core/tune_os_misc.h"

namespace TUNE {

namespace {

// Guards only the creation of the pool's own lock, which several threads may
// want at once on first use.
std::mutex gPoolLockCreation;

struct BlockHeader {
  uint32_t totalSize;
  uint32_t kind;
};
// headerOf steps back by the constant while writeHeader copies the whole struct, so the two sizes
// must agree or free would pass on a wrong address.
static_assert(sizeof(BlockHeader) == kMemoryHeaderSize);

unsigned char* headerOf(void* block) {
  return static_cast<unsigned char*>(block) - kMemoryHeaderSize;
}

BlockHeader readHeader(void* block) {
  BlockHeader header;
  std::memcpy(&header, headerOf(block), sizeof header);
  return header;
}

void* writeHeader(void* raw, uint32_t totalSize, uint32_t kind) {
  const BlockHeader header{totalSize, kind};
  std::memcpy(raw, &header, sizeof header);
  return static_cast<unsigned char*>(raw) + kMemoryHeaderSize;
}

bool isSecondClass(uint32_t kind) {
  return (kind & kMemoryKindSecondClass) != 0;
}

// Applied once, in alloc, and the result is stored in the header, so a later change of the mask
// cannot move a live block to the other counter. With mask 0xFFBFFFFF, kind 0x400001 becomes 0x1
// and counts as first class.
uint32_t maskedKind(uint32_t kind) {
  return kind & gGlobal->mAllocKindMask;
}

}  // namespace

// Returns with the lock held, or false with nothing held, in which case callers must not call
// leave. The pointer is tested again under the creation mutex because another thread may have made
// the lock meanwhile.
bool MemPool::enter() {
  TUNE_OS_CRITICALSECTION* crit = mCrit.load(std::memory_order_acquire);
  if (!crit) {
    std::lock_guard<std::mutex> guard(gPoolLockCreation);
    crit = mCrit.load(std::memory_order_acquire);
    if (!crit) {
      if (TUNE_OS_CriticalSection_Create(&crit, true) != TUNE_OK) return false;
      mCrit.store(crit, std::memory_order_release);
    }
  }
  TUNE_OS_CriticalSection_Enter(crit);
  return true;
}

void MemPool::leave() {
  TUNE_OS_CriticalSection_Leave(mCrit.load(std::memory_order_acquire));
}

void MemPool::countAdd(uint32_t kind, uint32_t bytes) {
  if (isSecondClass(kind)) {
    mCurrentAllocatedSecondary += bytes;
    if (mCurrentAllocatedSecondary > mMaxAllocatedSecondary)
      mMaxAllocatedSecondary = mCurrentAllocatedSecondary;
  } else {
    mCurrentAllocated += bytes;
    if (mCurrentAllocated > mMaxAllocated) mMaxAllocated = mCurrentAllocated;
  }
}

void MemPool::countRemove(uint32_t kind, uint32_t bytes) {
  if (isSecondClass(kind)) {
    mCurrentAllocatedSecondary -= bytes;
  } else {
    mCurrentAllocated -= bytes;
  }
}

void* MemPool::alloc(unsigned int size, const char*, int, unsigned int kind, bool clear) {
  // Without this test the total would wrap: 0xFFFFFFFF plus 8 gives 7.
  if (size > UINT32_MAX - kMemoryHeaderSize) return nullptr;
  if (!enter()) return nullptr;
  const uint32_t total = size + kMemoryHeaderSize;
  const uint32_t masked = maskedKind(kind);
  void* raw = mAlloc(total, masked);
  if (!raw) {
    leave();
    return nullptr;
  }
  // A request for 100 bytes is counted as 108, and only the caller's 100 are cleared, which leaves
  // the header intact.
  void* block = writeHeader(raw, total, masked);
  countAdd(masked, total);
  if (clear) std::memset(block, 0, size);
  leave();
  return block;
}

void* MemPool::calloc(unsigned int size, const char* file, int line, unsigned int kind) {
  return alloc(size, file, line, kind, true);
}

void* MemPool::realloc(void* block, unsigned int size, const char* file, int line) {
  if (!block) return alloc(size, file, line, 0, false);
  if (size > UINT32_MAX - kMemoryHeaderSize) return nullptr;
  if (!enter()) return nullptr;
  const BlockHeader old = readHeader(block);
  const uint32_t total = size + kMemoryHeaderSize;
  void* raw = mRealloc(headerOf(block), total, old.kind);
  if (!raw) {
    // The old block is still there and still counted.
    leave();
    return nullptr;
  }
  // The old size goes off before the new one is added, so growing from 100 to 200 bytes offers 208
  // to the peak, not 316.
  countRemove(old.kind, old.totalSize);
  void* moved = writeHeader(raw, total, old.kind);
  countAdd(old.kind, total);
  leave();
  return moved;
}

void MemPool::free(void* block, const char*, int) {
  if (!block) return;
  if (!enter()) return;
  const BlockHeader header = readHeader(block);
  countRemove(header.kind, header.totalSize);
  mFree(headerOf(block), header.kind);
  leave();
}

void MemPool::close() {
  mAlloc = TUNE_OS_Memory_Alloc;
  mRealloc = TUNE_OS_Memory_Realloc;
  mFree = TUNE_OS_Memory_Free;
  mCurrentAllocated = 0;
  std::lock_guard<std::mutex> guard(gPoolLockCreation);
  // The exchange leaves null behind, so a second close frees nothing and a later enter makes a new
  // lock.
  TUNE_OS_CRITICALSECTION* crit = mCrit.exchange(nullptr, std::memory_order_acq_rel);
  if (crit) TUNE_OS_CriticalSection_Free(crit, true);
}

void MemPool::getStats(uint32_t* current, uint32_t* peak) {
  if (!enter()) return;
  if (current) *current = mCurrentAllocated;
  if (peak) *peak = mMaxAllocated;
  leave();
}

void MemPool::getSecondClassStats(uint32_t* current, uint32_t* peak) {
  if (!enter()) return;
  if (current) *current = mCurrentAllocatedSecondary;
  if (peak) *peak = mMaxAllocatedSecondary;
  leave();
}

// The size matters only when the block is made; later users get the same block as it is. The count
// is changed outside the pool's lock, so callers must serialise acquire and release.
void* SharedBlock::acquire(unsigned int size, const char* file, int line) {
  if (mRefCount == 0 || !mBlock) {
    void* block = gGlobal->mMemPool->alloc(size, file, line, kMemoryKindNormal, false);
    if (!block) return nullptr;
    mBlock = block;
  }
  ++mRefCount;
  return mBlock;
}

void SharedBlock::release(const char* file, int line) {
  if (mRefCount > 0) --mRefCount;
  if (mRefCount == 0 && mBlock) {
    gGlobal->mMemPool->free(mBlock, file, line);
    mBlock = nullptr;
  }
}

}  // namespace TUNE
