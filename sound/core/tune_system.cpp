// The system object's life: construction, creation and registration in the list of systems,
// initialisation, close and release.
#include "sound/core/tune_system.h"

#include <new>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_channel_real.h"
#include "sound/core/tune_channelgroupi.h"
#include "sound/core/tune_channeli.h"
#include "sound/core/tune_os_misc.h"
#include "sound/core/tune_output.h"
#include "sound/core/tune_pluginfactory.h"
#include "sound/core/tune_profile.h"
#include "sound/core/tune_soundgroupi.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_string.h"
#include "sound/dsp/tune_dsp_codecpool.h"
#include "sound/dsp/tune_dsp_soundcard.h"

namespace TUNE {

namespace {

constexpr unsigned kMemoryKindSystem = kMemoryKindNormal;
constexpr char kMasterGroupName[] = "TUNE master group";
constexpr char kSoundCardUnitName[] = "TUNE SoundCard Unit";
constexpr char kTargetUnitName[] = "TUNE ChannelGroup Target Unit";
constexpr char kStreamThreadName[] = "TUNE stream thread";
constexpr uint32_t kUnitVersion = 0x10100;

TUNE_RESULT streamThreadCallback(void* system) {
  return static_cast<SystemI*>(system)->updateStreams();
}

// A lock that already exists counts as success, so an init can ask for the library-wide locks
// without knowing whether another system made them. A failure leaves the pointer null, which
// freeLock accepts.
TUNE_RESULT createLock(TUNE_OS_CRITICALSECTION** lock) {
  if (*lock) return TUNE_OK;
  TUNE_RESULT result = TUNE_OS_CriticalSection_Create(lock, false);
  if (result != TUNE_OK) *lock = nullptr;
  return result;
}

void freeLock(TUNE_OS_CRITICALSECTION** lock) {
  if (*lock) TUNE_OS_CriticalSection_Free(*lock, false);
  *lock = nullptr;
}

}  // namespace

// The description starts zeroed, so whatever a caller does not fill in afterwards stays zero or
// null. A name too long for its field is cut and still terminated.
TUNE_DSP_DESCRIPTION_EX SystemI::unitDescription(const char* name, int category) {
  TUNE_DSP_DESCRIPTION_EX description{};
  TUNE_strncpy(description.name, name, sizeof(description.name));
  description.version = kUnitVersion;
  description.mCategory = category;
  return description;
}

SystemI::SystemI() {
  // The walks in create and getInstance get from a list node back to its system through this
  // pointer.
  mNode.mNodeData = this;
  mDSPBlockSize = 1024;
  mMaxInputChannels = 6;
  mOutputChannels = 2;
  mSpeakerMode = TUNE_SPEAKERMODE_STEREO;
  // The 7.1 layout first, then stereo replaces the front pair's positions.
  static const float kLayout[TUNE_SPEAKER_MAX][2] = {{-1, 1},  {1, 1},  {0, 1},  {0, 0},
                                                     {-1, -1}, {1, -1}, {-1, 0}, {1, 0}};
  // A row of the table holds components 0 and 2 of a speaker's position; component 1 is left as it
  // is. The angle is derived from the same pair, so the two agree.
  for (int i = 0; i < TUNE_SPEAKER_MAX; ++i) {
    mSpeaker[i].mSpeaker = i;
    mSpeaker[i].mPosition[0] = kLayout[i][0];
    mSpeaker[i].mPosition[2] = kLayout[i][1];
    mSpeaker[i].mActive = true;
    mSpeaker[i].mAngle = pseudoAngle(kLayout[i][0], kLayout[i][1]);
  }
  setSpeakerMode(TUNE_SPEAKERMODE_STEREO);
  mAmbientProperties = reverbPresetOff();
}

// Part of this repeats closeSteps, so that a system destroyed without a close, as when create
// finds no free index, gives up the same things.
SystemI::~SystemI() {
  releaseAllGeometry();
  mStreamThread.closeThread();
  mSpeakerLevelsPool.release();
}

// Builds the system in pool memory and gives it the lowest free index from 1 up: with 1 and 3
// taken, the new one gets 2. It joins the list only after an index is found, so running out of
// indices needs no unlinking. The caller's pointer is cleared first and stays null on failure.
TUNE_RESULT SystemI::create(SystemI** out) {
  if (!out) return TUNE_ERR_INVALID_PARAM;
  *out = nullptr;
  void* memory = TUNE_MEMORY_CALLOC(sizeof(SystemI), kMemoryKindSystem);
  if (!memory) return TUNE_ERR_MEMORY;
  auto* system = new (memory) SystemI();

  // The extra element lets an index be used directly as the subscript; element 0 stays unused.
  bool used[kMaxSystems + 1] = {};
  LinkedListNode* head = gGlobal->mSystemHead;
  for (LinkedListNode* n = head->mNodeNext; n != head; n = n->mNodeNext) {
    int index = static_cast<SystemI*>(n->mNodeData)->mIndex;
    if (index >= 1 && index <= kMaxSystems) used[index] = true;
  }
  int index = 1;
  while (index <= kMaxSystems && used[index]) ++index;
  if (index > kMaxSystems) {
    system->~SystemI();
    TUNE_MEMORY_FREE(system);
    return TUNE_ERR_MEMORY;
  }
  system->mIndex = index;
  system->mNode.addAfter(head);
  *out = system;
  return TUNE_OK;
}

// When no system has the index, the caller's pointer is left unchanged.
TUNE_RESULT SystemI::getInstance(int index, SystemI** system) {
  if (!system) return TUNE_ERR_INVALID_PARAM;
  LinkedListNode* head = gGlobal->mSystemHead;
  for (LinkedListNode* n = head->mNodeNext; n != head; n = n->mNodeNext) {
    auto* candidate = static_cast<SystemI*>(n->mNodeData);
    if (candidate->mIndex == index) {
      *system = candidate;
      return TUNE_OK;
    }
  }
  return TUNE_ERR_INVALID_PARAM;
}

// The output is set up first because the mixer is built from the rate, format and speaker mode it
// settles on. The mixer, groups, channels, stream thread and reverbs follow, and mInitialised is
// set last. A step that fails from setOutput onwards goes through `fail`, which undoes the earlier
// ones.
TUNE_RESULT SystemI::init(int maxChannels, unsigned flags, void* extraDriverData) {
  if (maxChannels < 0 || maxChannels > kMaxChannels) return TUNE_ERR_INVALID_PARAM;
  if (mInitialised) return TUNE_ERR_INITIALIZED;
  // Clears whatever was made before this init but keeps the output object and the plugin registry.
  // No library reference is given up here, as mInitialised is still false.
  TUNE_RESULT result = closeSteps(true);
  if (result != TUNE_OK) return result;

  mInitFlags = flags;
  mFlags.store(flags);
  // The output may overwrite these three; putting them back on failure lets another init start
  // from the configured values instead of those of the failed attempt.
  const int savedSpeakerMode = mSpeakerMode;
  const int savedFormat = mOutputFormat;
  const int savedRate = mOutputRate;
  mUpdatedOnce = false;
  TUNE_OS_Thread_GetCurrentID(&mCreatingThread);

  // Library-wide locks this init makes; a failed init frees them again unless a system uses them.
  const bool soundLockExisted = gSystemCrit != nullptr;
  const bool globalLockExisted = gGlobal->mCrit != nullptr;
  // The first error is what the caller gets, whatever closeSteps returns. The output object is
  // released here too, unlike in the clearing at the start of init.
  auto fail = [&](TUNE_RESULT error) {
    setSpeakerMode(savedSpeakerMode);
    mOutputFormat = savedFormat;
    if (savedRate != 0) mOutputRate = savedRate;
    closeSteps(false);
    if (gSystemReferences == 0) {
      if (!soundLockExisted) freeLock(&gSystemCrit);
      if (!globalLockExisted) freeLock(&gGlobal->mCrit);
    }
    return error;
  };

  result = setOutput(mOutputType);
  if (result != TUNE_OK) return fail(result);

  // The output may change the rate, the format and the speaker mode.
  mOutput->mState.readfrommixer = &Output::mixCallback;
  // A total of 4096 with blocks of 1024 gives 4 blocks. The test avoids dividing by a block size
  // of 0.
  const int numBlocks = mDSPBlockSize > 0 ? mDSPBufferTotal / mDSPBlockSize : 0;
  // The extended call takes the speaker mode by address and can change it, while the plain one
  // receives just the channel count by value. A changed mode is adopted through setSpeakerMode,
  // before the mixer is built from it.
  if (mOutput->mDescription.initex) {
    int speakerMode = mSpeakerMode;
    result =
        mOutput->mDescription.initex(&mOutput->mState, mSelectedDriver, flags, &mOutputRate, &speakerMode,
                                     &mOutputFormat, mDSPBlockSize, numBlocks, extraDriverData);
    if (result != TUNE_OK) return fail(result);
    if (speakerMode != mSpeakerMode) setSpeakerMode(speakerMode);
  } else if (mOutput->mDescription.init) {
    result =
        mOutput->mDescription.init(&mOutput->mState, mSelectedDriver, flags, &mOutputRate, mOutputChannels,
                                   &mOutputFormat, mDSPBlockSize, numBlocks, extraDriverData);
    if (result != TUNE_OK) return fail(result);
  }

  const bool software = !(flags & TUNE_INIT_NO_SOFTWARE);
  if (software) {
    result = initSoftwareMixer();
    if (result != TUNE_OK) return fail(result);
  }

  result = createChannelGroupInternal(kMasterGroupName, &mMasterChannelGroup, software, true);
  if (result != TUNE_OK) return fail(result);
  result = createLock(&gSystemCrit);
  if (result != TUNE_OK) return fail(TUNE_ERR_MEMORY);
  result = createSoundGroup(kMasterGroupName, &mMasterSoundGroup);
  if (result != TUNE_OK) return fail(result);

  if (software) {
    result = mSoftware->init(mMaxSoftwareChannels);
    if (result == TUNE_OK) result = createSoftwareChannelPool(this, mMaxSoftwareChannels);
    if (result != TUNE_OK) return fail(result);
    // Started only once the graph, the master group and the software channels exist, since a
    // running output may call mixCallback from then on.
    result = startOutput();
    if (result != TUNE_OK) return fail(result);
  }

  // With maxChannels 0 neither the emulated output nor any channels are made here, and
  // mMaxChannels stays at the 0 closeSteps gave it.
  if (maxChannels > 0) {
    result = createInternalOutput(this, &mEmulated);
    if (result == TUNE_OK) result = mEmulated->init(maxChannels);
    if (result == TUNE_OK) result = createEmulatedChannelPool(this, maxChannels);
    if (result == TUNE_OK) result = createChannels(maxChannels);
    if (result != TUNE_OK) return fail(result);
    mMaxChannels = maxChannels;
  }

  if (createLock(&mSampleDataCrit) != TUNE_OK) return fail(TUNE_ERR_MEMORY);
  if (!mStreamThreadActive && !(flags & TUNE_INIT_STREAMS_IN_UPDATE)) {
    result = startStreamThread();
    if (result != TUNE_OK) return fail(result);
  }
  if (createLock(&gGlobal->mCrit) != TUNE_OK) return fail(TUNE_ERR_MEMORY);

  // The codec pools given a size are filled now; one given none is filled with its default size by
  // the first open of a sample kept compressed in its format.
  if (software) {
    for (const int kind : {kDSPCategoryCodecADPCM, kDSPCategoryCodecMPEG}) {
      if ((kind == kDSPCategoryCodecMPEG ? mMPEGCodecUnits : mADPCMCodecUnits) == 0) continue;
      result = static_cast<TUNE_RESULT>(DSPCodecPool::ensure(this, kind));
      if (result != TUNE_OK) return fail(result);
    }
  }

  result = mReverbGlobal.init(this, false, nullptr);
  if (result == TUNE_OK) result = setReverbProperties(&reverbPresetOff(), false);
  if (result == TUNE_OK) result = mReverbAmbient.init(this, false, nullptr);
  if (result == TUNE_OK) result = setAmbientPreset(&reverbPresetOff());
  if (result != TUNE_OK) return fail(result);

  // A matrix row holds a level for each channel of the largest sound the system mixes.
  mSpeakerLevelsPool.init(
      this, SpeakerLevelsLayout{mMaxChannels, mOutputChannels, largestChannelCount(), mSpeakerMode});

  // The network profiler is shared by every system and serves viewers on this machine only; a port
  // that is taken leaves the system running without it.
  if ((flags & TUNE_INIT_PROFILE) && !gGlobal->mProfiler) Profiler::create(0, &gGlobal->mProfiler);

  // The flag and the library reference belong together: closeSteps gives the reference back only
  // when the flag is set, so a failed init does not return one it never took.
  mInitialised = true;
  gGlobal->addSystemReference();
  return TUNE_OK;
}

// Builds the end of the DSP graph from the settings the output has agreed to. It returns at the
// first error without undoing anything, relying on init to pass the error to `fail`.
TUNE_RESULT SystemI::initSoftwareMixer() {
  TUNE_RESULT result = createInternalOutput(this, &mSoftware);
  if (result != TUNE_OK) return result;
  mSoftware->mDescription = *OutputSoftware::getDescription();

  DSPGraphSettings settings;
  settings.blockLength = mDSPBlockSize;
  settings.maxInputChannels = mMaxInputChannels;
  settings.outputChannels = mOutputChannels;
  settings.speakerMode = mSpeakerMode;
  settings.historyBufferCount = mHistoryBufferCount;
  // For example, 64 software channels give 129 connections.
  settings.connectionCount = 2 * mMaxSoftwareChannels + 1;
  result = static_cast<TUNE_RESULT>(initGraph(settings));
  if (result != TUNE_OK) return result;
  if (createLock(&mCodecPoolCrit) != TUNE_OK) return TUNE_ERR_MEMORY;

  TUNE_DSP_DESCRIPTION_EX soundCard = unitDescription(kSoundCardUnitName, kDSPCategorySoundCard);
  soundCard.channels = mOutputChannels;
  soundCard.mFormat = mOutputFormat;
  DSPI* unit = nullptr;
  result = createDSPInternal(&soundCard, &unit);
  if (result != TUNE_OK) return result;
  mDSPSoundCard = unit;
  unit->setFlags(kDSPFlagActive);

  TUNE_DSP_DESCRIPTION_EX target = unitDescription(kTargetUnitName, kDSPCategoryFilter);
  result = createDSPInternal(&target, &mDSPChannelGroupTarget);
  if (result != TUNE_OK) return result;
  float volume = 1.0f, pan = 0.0f;
  int priority = 0;
  // setDefaults takes all four values together, so volume, pan and priority are read first and
  // handed back, and just the rate is replaced by the output's.
  mDSPChannelGroupTarget->getDefaults(nullptr, &volume, &pan, &priority);
  mDSPChannelGroupTarget->setDefaults(static_cast<float>(mOutputRate), volume, pan, priority);
  mDSPChannelGroupTarget->setFlags(kDSPFlagActive);
  // The target unit becomes an input of the sound card unit, so what is mixed into the target
  // flows on to the sound card.
  return static_cast<TUNE_RESULT>(mDSPSoundCard->addInput(mDSPChannelGroupTarget, nullptr));
}

// A driver's own start callback goes before polling, and an output with neither has nothing to
// start, which counts as success. The cast to OutputPolled relies on the description's polling
// flag. closeSteps chooses the way to stop in the same order.
TUNE_RESULT SystemI::startOutput() {
  if (!mOutput) return TUNE_OK;
  if (mOutput->mDescription.start) {
    mOutput->mState.readfrommixer = &Output::mixCallback;
    return mOutput->mDescription.start(&mOutput->mState);
  }
  if (mOutput->mDescription.polling) return static_cast<OutputPolled*>(mOutput)->start();
  return TUNE_OK;
}

TUNE_RESULT SystemI::startStreamThread() {
  // All three locks exist before the thread does, because its callback may need them at once. The
  // chain ends at the first failure, so some may still be null when they are freed.
  if (createLock(&mStreamCrit) != TUNE_OK || createLock(&mStreamUpdateCrit) != TUNE_OK ||
      createLock(&mStreamListCrit) != TUNE_OK) {
    freeLock(&mStreamCrit);
    freeLock(&mStreamUpdateCrit);
    freeLock(&mStreamListCrit);
    return TUNE_ERR_MEMORY;
  }
  TUNE_RESULT result =
      mStreamThread.initThread(kStreamThreadName, streamThreadCallback, this, kStreamThreadPriority, nullptr,
                               kStreamThreadStackSize, false, kStreamThreadPeriodMs, this);
  if (result != TUNE_OK) {
    freeLock(&mStreamCrit);
    freeLock(&mStreamUpdateCrit);
    freeLock(&mStreamListCrit);
    return result;
  }
  // Set only on success: closeSteps goes by this flag to close the thread and free its locks.
  mStreamThreadActive = true;
  return TUNE_OK;
}

TUNE_RESULT SystemI::close(bool keepOutput) {
  return closeSteps(keepOutput);
}

// Serves a close, a failed init and the clearing before an init, so it has to cope with a system
// that is only partly built: pointers are tested before use and reset after release. Users go
// before what they use: sounds, channels and the stream thread first, the graph and its locks near
// the end. With keepOutput the output object and the plugin registry survive for the next init.
TUNE_RESULT SystemI::closeSteps(bool keepOutput) {
  // Sounds the program did not release go with their system.
  while (true) {
    // The head is read anew on each pass and the lock is not held across the release. The loop
    // ends because a sound leaves the list either through its release or through removeNode below.
    SoundI* sound = nullptr;
    lockSounds();
    if (!mSoundHead.isEmpty()) sound = static_cast<SoundI*>(mSoundHead.mNodeNext->mNodeData);
    unlockSounds();
    if (!sound) break;
    if (sound->release(true) != TUNE_OK) {
      // Still opening past the wait limit: left alone rather than freed under its thread.
      lockSounds();
      sound->removeNode();
      unlockSounds();
    }
  }
  // The updates of a close settle the channels; the output renders nothing more.
  mClosing = true;
  update();
  if (mOutput) mOutput->recordStopAll(false);
  for (int i = 0; i < mNumChannels; ++i) mChannel[i].stopEx(ChannelI::kStopEnded);
  update();
  mClosing = false;

  // Geometry objects go with their system, as sounds do.
  releaseAllGeometry();
  if (mStreamThreadActive) {
    // The thread has to end before its locks are freed, since updateStreams may be using them
    // until then.
    mStreamThread.closeThread();
    mStreamThreadActive = false;
    freeLock(&mStreamCrit);
    freeLock(&mStreamUpdateCrit);
    freeLock(&mStreamListCrit);
  }
  if (mInitialised) {
    TUNE_RESULT result = gGlobal->release();
    if (result != TUNE_OK) return result;
  }
  releaseChannels();
  DSPCodecPool::closeAll(this);
  if (mMasterChannelGroup) {
    TUNE_RESULT result = mMasterChannelGroup->release(false);
    if (result != TUNE_OK) return result;
    mMasterChannelGroup = nullptr;
  }
  if (mMasterSoundGroup) {
    TUNE_RESULT result = mMasterSoundGroup->releaseInternal();
    if (result != TUNE_OK) return result;
    mMasterSoundGroup = nullptr;
  }
  if (mOutput) {
    // The output is stopped before the units and mixers it draws from are released.
    if (mOutput->mDescription.stop) {
      mOutput->mDescription.stop(&mOutput->mState);
    } else if (mOutput->mDescription.polling) {
      static_cast<OutputPolled*>(mOutput)->stop();
    }
  }
  if (mDSPChannelGroupTarget) {
    mDSPChannelGroupTarget->release(false);
    mDSPChannelGroupTarget = nullptr;
  }
  setAmbientReverbActive(false);
  // Ends only because release(true) takes each reverb out of this list.
  while (!mReverb3DHead.mNode.isEmpty()) {
    static_cast<ReverbI*>(mReverb3DHead.mNode.mNodeNext->mNodeData)->release(true);
  }
  mReverbGlobal.release(false);
  mReverbAmbient.release(false);

  if (mOutput) {
    // Without keepOutput the object itself goes and the pointer is cleared; otherwise just the
    // driver is closed, and init can open the same object again.
    if (!keepOutput) {
      mOutput->release();
      mOutput = nullptr;
    } else if (mOutput->mDescription.close) {
      mOutput->mState.readfrommixer = &Output::mixCallback;
      mOutput->mDescription.close(&mOutput->mState);
    }
  }
  releaseChannelPools(this);
  if (mSoftware) {
    mSoftware->release();
    mSoftware = nullptr;
  }
  if (mEmulated) {
    mEmulated->release();
    mEmulated = nullptr;
  }
  mMaxChannels = 0;

  if (mDSPSoundCard) {
    mDSPSoundCard->release(false);
    mDSPSoundCard = nullptr;
  }
  flushDSPConnectionRequests(true);
  closeGraph();
  freeLock(&mCodecPoolCrit);
  freeLock(&mSampleDataCrit);
  mSpeakerLevelsPool.release();

  if (!keepOutput && mPluginFactory) {
    mPluginFactory->release();
    mPluginFactory = nullptr;
    mPluginsLoaded = false;
  }
  mInitialised = false;
  return TUNE_OK;
}

// If the close fails, the system stays alive and listed, and the caller can still use the pointer.
// A system that was never initialised skips the close, so an output it already has is released
// below; after a successful close that pointer is already null.
TUNE_RESULT SystemI::release() {
  if (mInitialised) {
    TUNE_RESULT result = close(false);
    if (result != TUNE_OK) return result;
  }
  if (mOutput) {
    mOutput->release();
    mOutput = nullptr;
  }
  // A registry made by a configuration call before any init goes with the system.
  if (mPluginFactory) {
    mPluginFactory->release();
    mPluginFactory = nullptr;
    mPluginsLoaded = false;
  }
  // Sound groups the caller made and never released go with their system.
  for (LinkedListNode* head : {&mSoundGroupActiveHead, &mSoundGroupInactiveHead}) {
    while (!head->isEmpty()) static_cast<SoundGroupI*>(head->mNodeNext->mNodeData)->releaseInternal();
  }
  // Unlinked first, so that create and getInstance no longer find it. The object was built by
  // placement new in pool memory, hence the explicit destructor call and the pool's free; no
  // member may be touched after that.
  mNode.removeNode();
  this->~SystemI();
  TUNE_MEMORY_FREE(this);
  return TUNE_OK;
}

}  // namespace TUNE
