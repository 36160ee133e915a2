/*
 * Keeps a set of ready-made codec units per codec kind, so that a compressed sound borrows a unit
 * instead of building one. A pool is made on first request and filled once under the system's
 * codec pool lock, each unit being tied to its embedded codec and its place in the pool. Lending
 * needs a unit that is both unmarked and finished; giving back only clears the mark, so a unit
 * returned early stays unavailable until it reports finished. Closing releases the units and
 * leaves an empty pool that can be filled again.
 */
#include "sound/dsp/tune_dsp_codecpool.h"

#include <cstring>
#include <new>

#include "sound/core/tune_os_misc.h"
#include "sound/core/tune_pluginfactory.h"
#include "sound/core/tune_system.h"
#include "sound/dsp/tune_dsp_codec.h"
#include "sound/dsp/tune_dsp_core.h"
#include "sound/dsp/tune_dspi.h"
#include "sound/dsp/tune_resample_kernels.h"

namespace TUNE {

namespace {

constexpr int kErrNoFreeUnit = 10;
constexpr int kErrNeedsSoftware = 51;
constexpr int kTypeMPEG = 10;
constexpr int kTypeADPCM = 7;
constexpr int kTypeRaw = 2;

// Slot of a kind in the system's pool table.
int slotOf(int kind) {
  // The result indexes mDSPCodecPools directly, so the slots must stay distinct and inside that
  // table; -1 marks a kind without a pool.
  switch (kind) {
    case kDSPCategoryCodecMPEG:
      return 0;
    case kDSPCategoryCodecADPCM:
      return 1;
    case kDSPCategoryCodecRaw:
      return 2;
    default:
      return -1;
  }
}

template <typename Unit>
DSPCodec* newUnit() {
  void* memory = TUNE_DSP_CALLOC(sizeof(Unit), kMemoryKindUnits);
  return memory ? new (memory) Unit() : nullptr;
}

// The registry's description of the codec a unit of this kind embeds.
const CodecDescription* registeredCodec(SystemI* system, int kind) {
  // ADPCM units use the wave codec's registration. Raw units do not come here: init gives them
  // DSPCodec's own raw description.
  const uint32_t handle = kind == kDSPCategoryCodecMPEG ? system->mMPEGCodecHandle : system->mWavCodecHandle;
  PluginFactory::CodecEntry* entry = nullptr;
  if (!system->mPluginFactory || system->mPluginFactory->getCodec(handle, &entry) != TUNE_OK || !entry) {
    return nullptr;
  }
  return &entry->mDescription;
}

}  // namespace

DSPCodecPool* DSPCodecPool::forKind(SystemI* system, int kind) {
  const int slot = slotOf(kind);
  if (!system || slot < 0) return nullptr;
  // A new pool starts without units, and alloc on it answers 10 until init has filled it.
  if (!system->mDSPCodecPools[slot]) {
    void* memory = TUNE_DSP_CALLOC(sizeof(DSPCodecPool), kMemoryKindUnits);
    if (!memory) return nullptr;
    system->mDSPCodecPools[slot] = new (memory) DSPCodecPool();
  }
  return system->mDSPCodecPools[slot];
}

int DSPCodecPool::ensure(SystemI* system, int kind) {
  DSPCodecPool* pool = forKind(system, kind);
  // A null pool has several causes; asking slotOf again separates an unknown kind from the rest.
  if (!pool) return slotOf(kind) < 0 ? TUNE_ERR_FORMAT : TUNE_ERR_MEMORY;
  if (pool->mNumUnits > 0) return TUNE_OK;
  constexpr int kMpegBlockLength = 1152;
  constexpr int kADPCMBlockLength = 64;
  // A raw pool requested here takes the ADPCM count, while init replaces the block length passed
  // with kRawBlockLength.
  const int configured = kind == kDSPCategoryCodecMPEG ? system->mMPEGCodecUnits : system->mADPCMCodecUnits;
  const int block = kind == kDSPCategoryCodecMPEG ? kMpegBlockLength : kADPCMBlockLength;
  return pool->init(system, kind, block, configured ? configured : kDefaultUnits);
}

void DSPCodecPool::closeAll(SystemI* system) {
  // Iterating by reference clears the table entry itself, so a later forKind makes a new pool
  // rather than returning a freed one.
  for (DSPCodecPool*& pool : system->mDSPCodecPools) {
    if (!pool) continue;
    pool->close();
    pool->~DSPCodecPool();
    TUNE_DSP_FREE(pool);
    pool = nullptr;
  }
}

int DSPCodecPool::init(SystemI* system, int kind, int blockLength, int count) {
  if (!system) return TUNE_ERR_INVALID_PARAM;
  if (system->mInitFlags & TUNE_INIT_NO_SOFTWARE) return kErrNeedsSoftware;
  if (count > kMaxUnits || count < 0) return TUNE_ERR_INVALID_PARAM;
  if (slotOf(kind) < 0) return TUNE_ERR_FORMAT;
  if (count == 0) count = kDefaultUnits;
  // Held from the count check to the last unit, so two callers cannot both fill the pool. The
  // guard object leaves the section on each return below.
  TUNE_OS_CriticalSection_Enter(system->mCodecPoolCrit);
  struct Leave {
    SystemI* system;
    ~Leave() { TUNE_OS_CriticalSection_Leave(system->mCodecPoolCrit); }
  } leave{system};
  // A filled pool is not resized: with 32 units present, asking for 32 succeeds and asking for 16
  // returns TUNE_ERR_INTERNAL.
  if (mNumUnits > 0) return mNumUnits == count ? TUNE_OK : TUNE_ERR_INTERNAL;

  const CodecDescription* codec = kind == kDSPCategoryCodecRaw ? nullptr : registeredCodec(system, kind);
  if (kind != kDSPCategoryCodecRaw && !codec) return TUNE_ERR_PLUGIN_MISSING;
  mUnits = static_cast<DSPCodec**>(
      TUNE_DSP_CALLOC(static_cast<size_t>(count) * sizeof(DSPCodec*), kMemoryKindUnits));
  if (!mUnits) return TUNE_ERR_MEMORY;
  mSystem = system;
  mKind = kind;
  TUNE_DSP_DESCRIPTION_EX description = *DSPCodec::getDescription();
  description.channels = 2;
  // The ring keeps the decoded 16-bit PCM, which the kernels read as it is.
  description.mFormat = kResampleFormatPCM16;
  description.mCategory = kind;
  description.mBlockFrames = kind == kDSPCategoryCodecRaw ? kRawBlockLength : blockLength;
  int result = TUNE_OK;
  for (int i = 0; i < count && result == TUNE_OK; ++i) {
    DSPCodec* unit = kind == kDSPCategoryCodecMPEG    ? newUnit<DSPCodecMPEG>()
                     : kind == kDSPCategoryCodecADPCM ? newUnit<DSPCodecWav>()
                                                      : newUnit<DSPCodecRaw>();
    if (!unit) {
      result = TUNE_ERR_MEMORY;
      break;
    }
    description.mSize = kind == kDSPCategoryCodecMPEG    ? static_cast<int32_t>(sizeof(DSPCodecMPEG))
                        : kind == kDSPCategoryCodecADPCM ? static_cast<int32_t>(sizeof(DSPCodecWav))
                                                         : static_cast<int32_t>(sizeof(DSPCodecRaw));
    DSPI* made = unit;
    result = system->createDSP(&description, &made, false);
    if (result != TUNE_OK) {
      // The factory destroyed nothing it did not make: the unit is ours to free.
      unit->destroy();
      break;
    }
    Codec* embedded = unit->mCodec;
    // Copied by value, so supplying a missing getwaveformat below changes this unit's codec and
    // not the registry's entry.
    embedded->mDescription = codec ? *codec : *DSPCodec::getRawCodecDescription();
    if (!embedded->mDescription.getwaveformat)
      embedded->mDescription.getwaveformat = Codec::defaultGetWaveFormat;
    embedded->mState.fileread = Codec::defaultFileRead;
    embedded->mState.fileseek = Codec::defaultFileSeek;
    embedded->mState.metadata = Codec::defaultMetadata;
    embedded->mSystem = system;
    embedded->mType = embedded->mDescription.mType;
    // Points into the same unit, so the format storage lives as long as the codec that refers to
    // it.
    embedded->mState.waveformat = &unit->mWave;
    unit->mTypeNumber = kind == kDSPCategoryCodecMPEG    ? kTypeMPEG
                        : kind == kDSPCategoryCodecADPCM ? kTypeADPCM
                                                         : kTypeRaw;
    // free compares these two fields before clearing a mark, which keeps a unit of another pool
    // from freeing a slot here.
    unit->mPool = this;
    unit->mPoolIndex = i;
    // Created finished: the pool can hand it out before the first mix has run.
    unit->setFinished(true, true);
    unit->setFlags(kDSPFlagFinished);
    mUnits[i] = unit;
    mInUse[i] = 0;
    // Raised only when the unit is complete and stored. If the fourth unit fails, mNumUnits is 3
    // and close releases slots 0 to 2.
    mNumUnits = i + 1;
  }
  if (result != TUNE_OK) close();
  return result;
}

int DSPCodecPool::areAnyFree() const {
  for (int i = 0; i < mNumUnits; ++i) {
    bool finished = false;
    // Applies the same test as alloc but marks nothing, so a yes here does not reserve a unit.
    if (!mInUse[i] && mUnits[i]->getFinished(&finished) == TUNE_OK && finished) return TUNE_OK;
  }
  return kErrNoFreeUnit;
}

int DSPCodecPool::alloc(DSPCodec** unit) {
  if (!unit) return TUNE_ERR_INVALID_PARAM;
  *unit = nullptr;
  for (int i = 0; i < mNumUnits; ++i) {
    bool finished = false;
    // The mark covers a unit just lent that still reports finished; the finished state covers one
    // given back while still running. A failing getFinished counts as unavailable.
    if (mInUse[i] || mUnits[i]->getFinished(&finished) != TUNE_OK || !finished) continue;
    mInUse[i] = 1;
    *unit = mUnits[i];
    return TUNE_OK;
  }
  return kErrNoFreeUnit;
}

void DSPCodecPool::free(DSPCodec* unit) {
  if (unit && unit->mPool == this && unit->mPoolIndex >= 0 && unit->mPoolIndex < mNumUnits) {
    mInUse[unit->mPoolIndex] = 0;
  }
}

int DSPCodecPool::close() {
  for (int i = 0; i < mNumUnits; ++i) {
    if (mUnits[i]) mUnits[i]->release(false);
    mUnits[i] = nullptr;
  }
  // Tested apart from the unit count, because init can fail on its first unit with the array
  // allocated and mNumUnits still 0.
  if (mUnits) TUNE_DSP_FREE(mUnits);
  mUnits = nullptr;
  mNumUnits = 0;
  std::memset(mInUse, 0, sizeof(mInUse));
  return TUNE_OK;
}

}  // namespace TUNE
