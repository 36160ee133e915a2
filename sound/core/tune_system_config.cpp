// Configuration of the system around its lifecycle: the output and its drivers, the built-in
// plugins, the game's file callbacks, the factories of units and groups and the accessors other
// parts of the sound system read.
#include <new>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_channel_software.h"
#include "sound/core/tune_channelgroupi.h"
#include "sound/core/tune_os_misc.h"
#include "sound/core/tune_os_output.h"
#include "sound/core/tune_output.h"
#include "sound/core/tune_output_builtin.h"
#include "sound/core/tune_pluginfactory.h"
#include "sound/core/tune_sample.h"
#include "sound/core/tune_soundgroupi.h"
#include "sound/core/tune_string.h"
#include "sound/core/tune_system.h"
#include "sound/codecs/tune_codec.h"
#include "sound/codecs/tune_codec_register.h"
#include "sound/dsp/tune_dsp_builtin.h"
#include "sound/dsp/tune_dsp_codecpool.h"
#include "sound/dsp/tune_dsp_filter.h"
#include "sound/dsp/tune_dspi.h"

namespace TUNE {

namespace {

// Selects and builds the output, registers the built-in plugins, makes DSP units, groups and
// samples, and answers queries about the system's settings. Nearly everything here goes through
// the plugin factory, which setUpPlugins builds and setOutput calls for on first use; until then
// the unit factories return TUNE_ERR_UNINITIALIZED. The driver queries may come before init, and
// then they select the output themselves. Channel groups and samples also depend on mSoftware:
// without the mixer a group gets no unit and a sample is refused.
constexpr unsigned kMemoryKindGroup = kMemoryKindNormal;
constexpr int kMixerUnitType = 1;
constexpr char kMixerUnitName[] = "TUNE Mixer unit";
constexpr char kChannelGroupUnitName[] = "ChannelGroup";
constexpr int kChannelGroupNameChars = 18;
constexpr char kMusicGroupName[] = "music";
constexpr uint32_t kUnitVersion = 0x10100;
constexpr float kDefaultMinDistance = 1.0f;
constexpr float kDefaultMaxDistance = 10000.0f;

// The mode a sample is made with: the caller's bits, with the codec's where the caller chose none,
// reduced to one placement and one loop mode.
uint32_t sampleModeFor(uint32_t mode, uint32_t codecMode) {
  // Placement and loop mode are filled in separately: a caller who passes only TUNE_3D keeps it
  // and still takes the codec's loop bits.
  if (!(mode & (TUNE_2D | TUNE_3D))) mode |= codecMode & (TUNE_2D | TUNE_3D);
  // 3-D wins when both placement bits are set, and 2-D is the result when neither the caller nor
  // the codec chose one.
  mode = (mode & TUNE_3D) ? mode & ~TUNE_2D : mode | TUNE_2D;
  if (!(mode & TUNE_LOOP_BITS)) mode |= codecMode & TUNE_LOOP_BITS;
  // With several loop bits set, normal beats bidirectional and bidirectional beats off; with none,
  // the sample does not loop. TUNE_LOOP_NORMAL and TUNE_LOOP_BIDI together thus come out as
  // TUNE_LOOP_NORMAL alone.
  const uint32_t loop = (mode & TUNE_LOOP_NORMAL) ? TUNE_LOOP_NORMAL
                        : (mode & TUNE_LOOP_BIDI) ? TUNE_LOOP_BIDI
                                                  : TUNE_LOOP_OFF;
  mode = (mode & ~TUNE_LOOP_BITS) | loop;
  // The codec delivers the data compressed: the sample keeps it so.
  if (codecMode & TUNE_CREATECOMPRESSEDSAMPLE) mode = (mode | TUNE_CREATECOMPRESSEDSAMPLE) & ~TUNE_DECODED_SAMPLE;
  return mode;
}

}  // namespace

// Works only before init. A different output already selected is released before the new one is
// looked for, so after a failure mOutput is null while mOutputType still holds the earlier type.
TUNE_RESULT SystemI::setOutput(int outputType) {
  if (mInitialised) return TUNE_ERR_INITIALIZED;
  if (mOutput) {
    // mOutputType holds the resolved type once an output exists. Callers that pass mOutputType
    // back, as getNumDrivers does, therefore return here without rebuilding anything.
    if (mOutputType == outputType) return TUNE_OK;
    mOutput->release();
    mOutput = nullptr;
  }
  if (!mPluginsLoaded) {
    TUNE_RESULT result = setUpPlugins();
    if (result != TUNE_OK) return result;
  }
  // Autodetect has to become a concrete type before the search, because the loop compares it with
  // the type each registered output declares.
  if (outputType == TUNE_OUTPUTTYPE_AUTODETECT) TUNE_OS_Output_GetDefault(&outputType);
  int count = 0;
  mPluginFactory->getNumOutputs(&count);
  for (int i = 0; i < count; ++i) {
    uint32_t handle = 0;
    TUNE_OUTPUT_DESCRIPTION_EX* description = nullptr;
    // An entry that cannot be looked up is skipped, but once the type matches, a failed creation
    // ends the search with its error.
    if (mPluginFactory->getOutputHandle(i, &handle) != TUNE_OK) continue;
    if (mPluginFactory->getOutput(handle, &description) != TUNE_OK) continue;
    if (description->mType != outputType) continue;
    Output* output = nullptr;
    TUNE_RESULT result = mPluginFactory->createOutput(description, &output);
    if (result != TUNE_OK) return result;
    // The three members change together and only after creation succeeded, so type and handle
    // describe the object in mOutput.
    mOutput = output;
    mOutputType = outputType;
    mOutputHandle = handle;
    return TUNE_OK;
  }
  return TUNE_ERR_PLUGIN_MISSING;
}

// Registers everything into a local factory and publishes it in mPluginFactory only when every
// step succeeded. On an error the factory is released and mPluginsLoaded stays false, so the next
// setOutput tries again from the start.
TUNE_RESULT SystemI::setUpPlugins() {
  PluginFactory* factory = nullptr;
  TUNE_RESULT result = PluginFactory::create(&factory);
  if (result != TUNE_OK) return result;
  factory->setSystem(this);
  result = factory->setPluginPath("");
  // The platform's own device output registers first; then the outputs that need no device.
  if (result == TUNE_OK) result = TUNE_OS_Output_Register(factory);
  const TUNE_OUTPUT_DESCRIPTION_EX* outputs[] = {
      getOutputWavWriterDescription(),
      getOutputWavWriterNRTDescription(),
      getOutputNoSoundDescription(),
      getOutputNoSoundNRTDescription(),
  };
  for (const TUNE_OUTPUT_DESCRIPTION_EX* output : outputs) {
    // The result is carried through all the steps: after the first failure nothing more is
    // registered and that first error is the one returned.
    if (result == TUNE_OK) result = factory->registerOutput(output, nullptr);
  }
  if (result == TUNE_OK) result = registerCodecs(factory, {&mTSBCodecHandle, &mWavCodecHandle, &mMPEGCodecHandle});
  const BuiltinEffects effects = builtinEffectDescriptions();
  for (int i = 0; i < effects.count && result == TUNE_OK; ++i) {
    result = factory->registerDSP(effects.list[i], nullptr);
  }
  if (result != TUNE_OK) {
    factory->release();
    return result;
  }
  mPluginFactory = factory;
  mPluginsLoaded = true;
  return TUNE_OK;
}

// Before init this creates the output as a side effect, since the driver count comes from the
// output's own callback. An output without that callback reports 0 drivers and TUNE_OK.
TUNE_RESULT SystemI::getNumDrivers(int* numDrivers) {
  if (!numDrivers) return TUNE_ERR_INVALID_PARAM;
  if (!mInitialised) {
    TUNE_RESULT result = setOutput(mOutputType);
    if (result != TUNE_OK) {
      *numDrivers = 0;
      return result;
    }
  }
  TUNE_RESULT result = checkDriverList(false);
  if (result != TUNE_OK) return result;
  *numDrivers = 0;
  if (mOutput && mOutput->mDescription.getnumdrivers) {
    // The callback receives only mState, so the mixer entry point has to be in there before the
    // call.
    mOutput->mState.readfrommixer = &Output::mixCallback;
    return mOutput->mDescription.getnumdrivers(&mOutput->mState, numDrivers);
  }
  return TUNE_OK;
}

// Calling getNumDrivers first both makes sure an output is selected and gives the bound for the
// id: with 2 drivers, ids 0 and 1 are valid.
TUNE_RESULT SystemI::getDriverInfo(int id, char* name, int nameLength, TUNE_GUID* guid) {
  int count = 0;
  TUNE_RESULT result = getNumDrivers(&count);
  if (result != TUNE_OK) return result;
  if (id < 0 || id >= count) return TUNE_ERR_INVALID_PARAM;
  if (!mOutput) return TUNE_OK;
  mOutput->mState.readfrommixer = &Output::mixCallback;
  // getdriverinfo is preferred because it also takes the GUID. The getdrivername fallback leaves
  // guid untouched, and with neither callback the result is TUNE_OK with name and guid unwritten.
  if (mOutput->mDescription.getdriverinfo) {
    return mOutput->mDescription.getdriverinfo(&mOutput->mState, id, name, nameLength, guid);
  }
  if (mOutput->mDescription.getdrivername) {
    return mOutput->mDescription.getdrivername(&mOutput->mState, id, name, nameLength);
  }
  return TUNE_OK;
}

TUNE_RESULT SystemI::getDriver(int* driver) {
  if (!driver) return TUNE_ERR_INVALID_PARAM;
  *driver = mSelectedDriver;
  return TUNE_OK;
}

TUNE_RESULT SystemI::getDSPCodec(int format, DSPCodec** codec) {
  if (!codec) return TUNE_ERR_INVALID_PARAM;
  // Kind 0 stands for a format without a codec unit; it gives TUNE_ERR_FORMAT, as does a kind for
  // which no pool is returned.
  const int kind = ChannelSoftware::codecKindOf(format);
  DSPCodecPool* pool = kind ? DSPCodecPool::forKind(this, kind) : nullptr;
  if (!pool) return TUNE_ERR_FORMAT;
  return static_cast<TUNE_RESULT>(pool->alloc(codec));
}

TUNE_RESULT SystemI::getHardwareChannels(int* num2D, int* num3D, int* total) {
  // No output here mixes in hardware: every count is 0.
  if (!mInitialised && !mOutput) setOutput(mOutputType);
  // The result of setOutput above is not looked at, because the counts are 0 whether or not an
  // output could be selected.
  if (num2D) *num2D = 0;
  if (num3D) *num3D = 0;
  if (total) *total = 0;
  return TUNE_OK;
}

// A usable set has open and close plus either asyncRead or both read and seek. Open, close and
// read without seek is not usable: the whole set is then cleared and user files are switched off,
// still with TUNE_OK. Passing all nulls is thus the way to remove the callbacks.
TUNE_RESULT SystemI::setUserFileCallbacks(const TUNE_FILE_CALLBACKS& callbacks) {
  const bool usable =
      callbacks.open && callbacks.close && (callbacks.asyncRead || (callbacks.read && callbacks.seek));
  mUserFileCallbacks = usable ? callbacks : TUNE_FILE_CALLBACKS{};
  mUserFilesActive = usable;
  return TUNE_OK;
}

TUNE_RESULT SystemI::setFileSystem(TUNE_FILE_OPENCALLBACK open, TUNE_FILE_CLOSECALLBACK close,
                                   TUNE_FILE_READCALLBACK read, TUNE_FILE_SEEKCALLBACK seek,
                                   TUNE_FILE_ASYNCREADCALLBACK asyncRead,
                                   TUNE_FILE_ASYNCCANCELCALLBACK asyncCancel, int blockAlign) {
  TUNE_FILE_CALLBACKS callbacks;
  callbacks.open = open;
  callbacks.close = close;
  callbacks.read = read;
  callbacks.seek = seek;
  callbacks.asyncRead = asyncRead;
  callbacks.asyncCancel = asyncCancel;
  TUNE_RESULT result = setUserFileCallbacks(callbacks);
  if (result != TUNE_OK) return result;
  // A negative alignment keeps the current one, 2048 unless it was changed; 0 is stored as given.
  if (blockAlign >= 0) mFileBlockAlign = blockAlign;
  return TUNE_OK;
}

TUNE_RESULT SystemI::createDSP(const TUNE_DSP_DESCRIPTION_EX* description, DSPI** dsp, bool clearOut) {
  if (!description || !dsp) return TUNE_ERR_INVALID_PARAM;
  if (mInitFlags & TUNE_INIT_NO_SOFTWARE) return TUNE_ERR_NEEDSSOFTWARE;
  // With clearOut false the factory sees whatever pointer the caller left in *dsp, so that pointer
  // must be initialised.
  if (clearOut) *dsp = nullptr;
  if (!mPluginFactory) return TUNE_ERR_UNINITIALIZED;
  TUNE_RESULT result = mPluginFactory->createDSP(description, dsp);
  if (result == TUNE_OK) (*dsp)->mSystem = this;
  return result;
}

// Differs from createDSP in that it nulls *dsp even when the other arguments are refused, and does
// not set the unit's mSystem itself.
TUNE_RESULT SystemI::createDSPInternal(const TUNE_DSP_DESCRIPTION_EX* description, DSPI** dsp) {
  if (dsp) *dsp = nullptr;
  if (!description || !dsp) return TUNE_ERR_INVALID_PARAM;
  if (!mPluginFactory) return TUNE_ERR_UNINITIALIZED;
  if (mInitFlags & TUNE_INIT_NO_SOFTWARE) return TUNE_ERR_NEEDSSOFTWARE;
  return mPluginFactory->createDSP(description, dsp);
}

TUNE_RESULT SystemI::createDSPByType(int type, DSPI** dsp) {
  if (!mPluginFactory) return TUNE_ERR_UNINITIALIZED;
  if (!dsp) return TUNE_ERR_INVALID_PARAM;
  // The mixer unit is not looked up in the registry: it is built from a description that has only
  // a name, version and category, with every other field zero.
  if (type == kMixerUnitType) {
    TUNE_DSP_DESCRIPTION_EX mixer{};
    TUNE_strncpy(mixer.name, kMixerUnitName, sizeof(mixer.name));
    mixer.version = kUnitVersion;
    mixer.mCategory = kDSPCategoryFilter;
    return createDSP(&mixer, dsp);
  }
  int count = 0;
  mPluginFactory->getNumDSPs(&count);
  for (int i = 0; i < count; ++i) {
    uint32_t handle = 0;
    TUNE_DSP_DESCRIPTION_EX* description = nullptr;
    if (mPluginFactory->getDSPHandle(i, &handle) != TUNE_OK) continue;
    if (mPluginFactory->getDSP(handle, &description) != TUNE_OK) continue;
    // The first registered unit of that kind is used; entries that cannot be looked up are passed
    // over.
    if (description->mKind == type) return createDSP(description, dsp);
  }
  return TUNE_ERR_PLUGIN_MISSING;
}

// The group gets a unit of its own exactly when the software mixer exists.
TUNE_RESULT SystemI::createChannelGroup(const char* name, ChannelGroupI** group) {
  return createChannelGroupInternal(name, group, mSoftware != nullptr, true);
}

TUNE_RESULT SystemI::createChannelGroupInternal(const char* name, ChannelGroupI** out, bool withUnit,
                                                bool keepName) {
  if (!out) return TUNE_ERR_INVALID_PARAM;
  void* memory = TUNE_MEMORY_CALLOC(sizeof(ChannelGroupI), kMemoryKindGroup);
  if (!memory) return TUNE_ERR_MEMORY;
  auto* group = new (memory) ChannelGroupI();
  // The group is in the system's list before anything else can fail, so every later error has to
  // undo it through release(false) rather than just free the memory.
  group->mNode.addBefore(&mChannelGroupHead);
  group->mSystem = this;

  if (keepName && name) {
    group->mName = TUNE_strdup(name);
    if (!group->mName) {
      group->release(false);
      return TUNE_ERR_MEMORY;
    }
  }
  // There are three cases: with the mixer and withUnit the group gets its own unit, with the mixer
  // alone it shares the channel-group target, and without the mixer both unit pointers stay unset.
  if (mSoftware && withUnit) {
    TUNE_DSP_DESCRIPTION_EX description{};
    TUNE_strncpy(description.name, kChannelGroupUnitName, sizeof(description.name));
    if (name) {
      TUNE_strncat(description.name, ":", 1);
      // A group named music gets a unit named ChannelGroup:music; at most 18 characters of the
      // group's name are appended. This happens even when keepName is false.
      TUNE_strncat(description.name, name, kChannelGroupNameChars);
    }
    description.version = kUnitVersion;
    description.mCategory = kDSPCategoryFilter;
    DSPI* unit = nullptr;
    TUNE_RESULT result = createDSPInternal(&description, &unit);
    if (result == TUNE_OK) {
      float volume = 1.0f, pan = 0.0f;
      int priority = 0;
      // The defaults are read first so that only the frequency changes: the unit runs at the
      // mixer's output rate and keeps its own volume, pan and priority.
      unit->getDefaults(nullptr, &volume, &pan, &priority);
      unit->setDefaults(static_cast<float>(mOutputRate), volume, pan, priority);
      unit->setFlags(kDSPFlagActive);
      // One unit serves as both head and mix target. The group holds it before the connection is
      // tried, so a failed addInput leaves it reachable from the group being released.
      group->mDSPHead = unit;
      group->mDSPMixTarget = unit;
      result = static_cast<TUNE_RESULT>(mDSPChannelGroupTarget->addInput(unit, nullptr));
    }
    if (result != TUNE_OK) {
      group->release(false);
      return result;
    }
  } else if (mSoftware) {
    // Without a unit of its own, what plays in the group mixes straight into the target shared by
    // the channel groups.
    group->mDSPMixTarget = mDSPChannelGroupTarget;
  }
  // The comparison ignores case, and a later group of that name replaces the earlier one in the
  // output.
  if (name && mOutput && TUNE_stricmp(name, kMusicGroupName) == 0) mOutput->mMusicChannelGroup = group;
  *out = group;
  return TUNE_OK;
}

TUNE_RESULT SystemI::createSoundGroup(const char* name, SoundGroupI** out) {
  if (!out) return TUNE_ERR_INVALID_PARAM;
  void* memory = TUNE_MEMORY_CALLOC(sizeof(SoundGroupI), kMemoryKindGroup);
  if (!memory) return TUNE_ERR_MEMORY;
  auto* group = new (memory) SoundGroupI();
  // The sound group lists are changed under the global system lock, which is skipped while it does
  // not exist. A new group starts in the inactive list.
  if (gSystemCrit) TUNE_OS_CriticalSection_Enter(gSystemCrit);
  group->mNode.addBefore(&mSoundGroupInactiveHead);
  if (gSystemCrit) TUNE_OS_CriticalSection_Leave(gSystemCrit);
  group->mSystem = this;
  if (name) {
    group->mName = TUNE_strdup(name);
    if (!group->mName) {
      group->releaseInternal();
      return TUNE_ERR_MEMORY;
    }
  }
  *out = group;
  return TUNE_OK;
}

// Settles the mode, checks the channel count, lets the mixer make the sample and then fills in its
// defaults. *out is read as well as written: it must be null for a new sample or point to the
// sample object to fill. It is set only on success.
TUNE_RESULT SystemI::createSample(uint32_t mode, const CodecWaveFormat* wave, SampleSoftware** out) {
  if (!out || !wave) return TUNE_ERR_INVALID_PARAM;
  if (wave->lengthpcm == kUnknownSampleLength) return TUNE_ERR_MEMORY;
  if (!(mode & (TUNE_HARDWARE | TUNE_SOFTWARE_MIX))) mode |= wave->mode & TUNE_PLACEMENT_BITS;
  if (!(mode & TUNE_SOFTWARE_MIX)) {
    int free2D = 0;
    int free3D = 0;
    getHardwareChannels(&free2D, &free3D, nullptr);
    // The hardware counts are 0, so a request for TUNE_HARDWARE, or for no placement at all, turns
    // into software mixing here.
    if ((mode & TUNE_3D) ? free3D == 0 : free2D == 0) mode = (mode & ~TUNE_HARDWARE) | TUNE_SOFTWARE_MIX;
  }
  // No output here keeps samples of its own: every sample is the software mixer's.
  if (!(mode & TUNE_SOFTWARE_MIX)) return TUNE_ERR_OUTPUT_NOHARDWARE;
  if (!mSoftware) return TUNE_ERR_NEEDSSOFTWARE;
  mode = sampleModeFor(mode, wave->mode);

  // The software mixer plays every channel of a sample from one block of data, up to the count it
  // reports; it never needs a sample split into one-channel samples.
  int most = 1;
  const TUNE_OUTPUT_GETSAMPLEMAXCHANNELSCALLBACK query = mSoftware->mDescription.getsamplemaxchannels;
  // An output without this callback leaves the limit at 1, so a stereo sample is then refused with
  // TUNE_ERR_TOOMANYCHANNELS.
  if (query) {
    TUNE_RESULT result = query(mSoftware->state(), mode, wave->format, &most);
    if (result != TUNE_OK) return result;
  }
  if (wave->channels > most) return TUNE_ERR_TOOMANYCHANNELS;

  // The caller may hand in an empty sample object to fill (a non-blocking open gave it out already).
  SampleSoftware* sample = *out;
  TUNE_RESULT result = mSoftware->createSample(mode, *wave, &sample);
  if (result != TUNE_OK) return result;
  sample->mSystem = this;
  sample->mType = TUNE_SOUND_TYPE_USER;
  // The default distances are in the system's units: with a distance factor of 2 they become 2 and
  // 20000.
  sample->mMinDistance = kDefaultMinDistance * mDistanceFactor;
  sample->mMaxDistance = kDefaultMaxDistance * mDistanceFactor;
  if (!(mode & TUNE_NOSOUNDNAME)) {
    // A name buffer the sample already has is reused.
    if (!sample->mName) sample->mName = static_cast<char*>(TUNE_MEMORY_CALLOC(CodecWaveFormat::kNameSize, 0x2));
    if (!sample->mName) {
      // Only a sample made by this call is released; one handed in by the caller remains the
      // caller's to release.
      if (!*out) sample->release(true);
      return TUNE_ERR_MEMORY;
    }
    // Copying one character less than the size leaves the last byte of a freshly zeroed buffer as
    // the terminator.
    TUNE_strncpy(sample->mName, wave->name, CodecWaveFormat::kNameSize - 1);
  }
  // The loop region only: the data is not there yet, and the frames past the loop end are laid out
  // for playing once it is.
  const uint32_t loopEnd = wave->loopend ? wave->loopend : (wave->lengthpcm ? wave->lengthpcm - 1 : 0);
  // The loop end is inclusive: a length of 1000 without a given end loops up to frame 999, and a
  // length of 0 gives 0 instead of wrapping below zero. The qualified call runs the base class
  // version even if the sample overrides it.
  sample->SoundI::setLoopPoints(wave->loopstart, TUNE_TIMEUNIT_PCM, loopEnd, TUNE_TIMEUNIT_PCM);
  *out = sample;
  return TUNE_OK;
}

// Before the master group exists the caller gets both a null pointer and TUNE_ERR_UNINITIALIZED.
TUNE_RESULT SystemI::getMasterChannelGroup(ChannelGroupI** group) {
  if (!group) return TUNE_ERR_INVALID_PARAM;
  *group = mMasterChannelGroup;
  return mMasterChannelGroup ? TUNE_OK : TUNE_ERR_UNINITIALIZED;
}

TUNE_RESULT SystemI::getMasterSoundGroup(SoundGroupI** group) {
  if (!group) return TUNE_ERR_INVALID_PARAM;
  *group = mMasterSoundGroup;
  return mMasterSoundGroup ? TUNE_OK : TUNE_ERR_UNINITIALIZED;
}

TUNE_RESULT SystemI::getDSPBufferSize(unsigned* blockLength, int* numBlocks) const {
  if (blockLength) *blockLength = static_cast<unsigned>(mDSPBlockSize);
  // A total of 4096 with blocks of 1024 gives 4; the division rounds down, and an unset block size
  // gives 0 instead of dividing by zero.
  if (numBlocks) *numBlocks = mDSPBlockSize > 0 ? mDSPBufferTotal / mDSPBlockSize : 0;
  return TUNE_OK;
}

TUNE_RESULT SystemI::getSoftwareFormat(int* rate, int* format, int* outputChannels) const {
  if (rate) *rate = mOutputRate;
  if (format) *format = mOutputFormat;
  if (outputChannels) *outputChannels = mOutputChannels;
  return TUNE_OK;
}

TUNE_RESULT SystemI::getNumListeners(int* count) const {
  if (!count) return TUNE_ERR_INVALID_PARAM;
  *count = mNumListeners;
  return TUNE_OK;
}

TUNE_RESULT SystemI::getListener(int index, TUNE_LISTENER** listener) {
  // The bound is the number of listeners in use, not the array size: with the initial single
  // listener only index 0 is accepted. The returned pointer leads into the system's own array, so
  // writing through it changes the live listener.
  if (!listener || index < 0 || index >= mNumListeners) return TUNE_ERR_INVALID_PARAM;
  *listener = &mListener[index];
  return TUNE_OK;
}

TUNE_RESULT SystemI::get3DSettings(float* dopplerScale, float* distanceFactor, float* rolloffScale) const {
  if (dopplerScale) *dopplerScale = mDopplerScale;
  if (distanceFactor) *distanceFactor = mDistanceFactor;
  if (rolloffScale) *rolloffScale = mRolloffScale;
  return TUNE_OK;
}

// The head is the soundcard unit, the same one getSpectrum and getWaveData read from.
TUNE_RESULT SystemI::getDSPHead(DSPI** dsp) const {
  if (!dsp) return TUNE_ERR_INVALID_PARAM;
  if (!mDSPSoundCard) return TUNE_ERR_INTERNAL;
  *dsp = mDSPSoundCard;
  return TUNE_OK;
}

TUNE_RESULT SystemI::getSpectrum(float* values, int count, int channel, int window) {
  if (!mDSPSoundCard) return TUNE_ERR_INITIALIZATION;
  // The cast is unchecked and relies on the soundcard unit being a DSPFilter; whatever is put in
  // mDSPSoundCard has to keep to that.
  return static_cast<TUNE_RESULT>(
      static_cast<DSPFilter*>(mDSPSoundCard)->getSpectrum(values, count, channel, mOutputChannels, window));
}

TUNE_RESULT SystemI::getWaveData(float* values, int count, int channel) {
  if (!mDSPSoundCard) return TUNE_ERR_INITIALIZATION;
  return static_cast<TUNE_RESULT>(
      static_cast<DSPFilter*>(mDSPSoundCard)->getRecentSamples(values, count, channel, mOutputChannels));
}

TUNE_RESULT SystemI::getCPUUsage(float* dsp, float* stream, float* geometry, float* update,
                                 float* total) const {
  // The values are gathered locally so that the total is right even when the caller passes null
  // for the separate figures.
  float values[4] = {};
  mMixerTimeStamp.getUsage(&values[0]);
  mStreamTimeStamp.getUsage(&values[1]);
  mGeometryTimeStamp.getUsage(&values[2]);
  mUpdateTimeStamp.getUsage(&values[3]);
  if (dsp) *dsp = values[0];
  if (stream) *stream = values[1];
  if (geometry) *geometry = values[2];
  if (update) *update = values[3];
  if (total) *total = values[0] + values[1] + values[2] + values[3];
  return TUNE_OK;
}

// While there is no lock this succeeds without locking anything. Each successful call needs a
// matching unlockDSP.
TUNE_RESULT SystemI::lockDSP() {
  return mDSPLock ? TUNE_OS_CriticalSection_Enter(mDSPLock) : TUNE_OK;
}

TUNE_RESULT SystemI::unlockDSP() {
  return mDSPLock ? TUNE_OS_CriticalSection_Leave(mDSPLock) : TUNE_OK;
}

}  // namespace TUNE
