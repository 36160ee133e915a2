/*
 * Plays the system's mix through the device output unit and carries it across session
 * interruptions. opInit builds one object, publishes it in gCurrentOutput and sets up the session,
 * the unit and a ring; opStart then starts a mixer thread and the unit. The thread fills the ring
 * in mixAhead and the device drains it in render, with an atomic frame count keeping the two off
 * each other's part. Interruptions, input changes and recording go through restart, which takes
 * the unit, the thread and the platform decoders down and rebuilds them, with mSuspended marking
 * the gap between.
 */
#include "sound/core/tune_output_coreaudio.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "sound/codecs/tune_codec_audioqueue.h"
#include "sound/core/tune_alloc.h"
#include "sound/core/tune_os_time.h"
#include "sound/core/tune_output.h"
#include "sound/core/tune_stream_refill.h"
#include "sound/core/tune_string.h"
#include "sound/core/tune_system.h"
#include "sound/dsp/tune_dsp_core.h"
#include "standin/audio_session.h"
#include "standin/audio_unit.h"
#include "standin/notifications.h"

namespace TUNE {

namespace {

constexpr char kMixerThreadName[] = "TUNE mixer thread";
constexpr char kOutputDriverName[] = "iPhone audio output";
constexpr char kDidBecomeActive[] = "UIApplicationDidBecomeActiveNotification";
constexpr char kWillEnterForeground[] = "UIApplicationWillEnterForegroundNotification";
constexpr char kReceiverRoute[] = "ReceiverAndMicrophone";
constexpr unsigned kRouteTextSize = 256;
constexpr int kBytesPerSample = 2;

// The session's callbacks find the output through this; their user data is its address.
std::atomic<OutputCoreAudio*> gCurrentOutput{nullptr};

OutputCoreAudio* dataOf(TUNE_OUTPUT_STATE* state) {
  return state ? static_cast<OutputCoreAudio*>(state->plugindata) : nullptr;
}

// Maps a code of the extra driver data to the session's own value. Zero stands for any other code
// and makes initSession read the category the session already has.
uint32_t sessionCategoryOf(uint32_t code) {
  switch (code) {
    case TUNE_AUDIOSESSION_CATEGORY_AMBIENT:
      return standin::kCategoryAmbient;
    case TUNE_AUDIOSESSION_CATEGORY_SOLOAMBIENT:
      return standin::kCategorySoloAmbient;
    case TUNE_AUDIOSESSION_CATEGORY_MEDIA:
      return standin::kCategoryMedia;
    case TUNE_AUDIOSESSION_CATEGORY_PLAYANDRECORD:
      return standin::kCategoryPlayAndRecord;
    default:
      return 0;
  }
}

// The session was given the address of the global, not of an output, so a callback that arrives
// after close() loads null here instead of a stale pointer.
OutputCoreAudio* outputOf(void* userData) {
  auto* global = static_cast<std::atomic<OutputCoreAudio*>*>(userData);
  return global ? global->load() : nullptr;
}

void interruptionListener(void* userData, uint32_t state) {
  OutputCoreAudio* output = outputOf(userData);
  if (!output) return;
  if (state == standin::kInterruptionBegan) {
    output->restart(true, false);
  } else if (state == standin::kInterruptionEnded) {
    output->restart(false, true);
  }
}

// Keeps a forced speaker in force: when the route falls to the receiver during play-and-record,
// the speaker override is set again. Any other route text is left alone.
void routeChangeListener(void*, uint32_t property, uint32_t, const void*) {
  OutputCoreAudio* output = gCurrentOutput.load();
  if (!output || property != standin::kSessionRouteChange) return;
  char route[kRouteTextSize] = {};
  uint32_t size = sizeof(route);
  if (standin::audioSessionGetProperty(standin::kSessionRoute, &size, route) != 0) return;
  route[kRouteTextSize - 1] = '\0';
  if (output->mSpeakerOverride == standin::kRouteSpeaker &&
      output->mSessionCategory == standin::kCategoryPlayAndRecord &&
      std::strcmp(route, kReceiverRoute) == 0) {
    const uint32_t speaker = standin::kRouteSpeaker;
    standin::audioSessionSetProperty(standin::kSessionRouteOverride, sizeof(speaker), &speaker);
  }
}

void inputAvailabilityListener(void*, uint32_t property, uint32_t size, const void* value) {
  OutputCoreAudio* output = gCurrentOutput.load();
  if (!output || property != standin::kSessionInputAvailable || !value || size < sizeof(uint32_t)) return;
  uint32_t available = 0;
  std::memcpy(&available, value, sizeof(available));
  output->mInputAvailable = available != 0;
  // With an input unit open, the request flag follows the new state and the restart lets
  // configureSession choose the category again from it. A session kept in play-and-record needs no
  // restart.
  if (output->mInputUnit) {
    output->mRecordingRequested = available;
    if (output->mSessionCategory != standin::kCategoryPlayAndRecord) output->restart(true, true);
  }
}

// The platform decoders' queues go and come back with the session; the streams they decode are not
// refilled meanwhile, so no read meets a queue half rebuilt. Other streams refill on.
TUNE_RESULT interruptDecoders(SystemI* system, bool dispose, bool recreate) {
  StreamRefillHold hold(system, TUNE_SOUND_TYPE_AUDIOQUEUE);
  return CodecAudioQueue::handleInterruption(dispose, recreate);
}

// Runs when the device wants frames. The samples are interleaved, so the first buffer holds all
// channels; the status is 0 even when nothing could be written.
int32_t renderCallback(void* reference, uint32_t*, const standin::AudioRenderTime*, uint32_t, uint32_t frames,
                       standin::AudioBufferList* data) {
  auto* output = static_cast<OutputCoreAudio*>(reference);
  if (output && data && data->numberBuffers >= 1) {
    output->render(frames, data->buffers[0].data, data->buffers[0].dataByteSize);
  }
  return 0;
}

TUNE_RESULT mixerThreadCallback(void* userData) {
  return static_cast<OutputCoreAudio*>(userData)->mixAhead();
}

// --- description operations ---

TUNE_RESULT opGetNumDrivers(TUNE_OUTPUT_STATE*, int* numDrivers) {
  if (!numDrivers) return TUNE_ERR_INVALID_PARAM;
  *numDrivers = 1;
  return TUNE_OK;
}

TUNE_RESULT opGetDriverInfo(TUNE_OUTPUT_STATE*, int, char* name, int nameLength, void*) {
  if (name && nameLength > 0) TUNE_strncpy(name, kOutputDriverName, nameLength);
  return TUNE_OK;
}

// Builds the output step by step, each session, unit or ring step running only if the one before
// succeeded. If one of them fails, the object stays in state->plugindata, where opClose finds it,
// frees it and clears the global.
TUNE_RESULT opInit(TUNE_OUTPUT_STATE* state, int, unsigned, int* rate, int channels, int* format,
                   int blockLength, int numBlocks, void* extraDriverData) {
  if (!state || !rate || !format || channels <= 0 || blockLength <= 0 || numBlocks <= 0) {
    return TUNE_ERR_INVALID_PARAM;
  }
  if (gCurrentOutput.load()) return TUNE_ERR_OUTPUT_INIT;
  void* memory = TUNE_MEMORY_CALLOC(sizeof(OutputCoreAudio), kMemoryKindNormal);
  if (!memory) return TUNE_ERR_MEMORY;
  // Placement new on memory from TUNE_MEMORY_CALLOC: opClose must pair it with an explicit
  // destructor call and TUNE_MEMORY_FREE, not delete.
  auto* output = new (memory) OutputCoreAudio(state);
  state->plugindata = output;
  gCurrentOutput.store(output);
  output->mObserver = new (std::nothrow) OutputCoreAudioObjC;
  if (output->mObserver) output->mObserver->activate(output);

  TUNE_COREAUDIO_EXTRADRIVERDATA extra{};
  // A non-null pointer must lead to at least sizeof(extra) readable bytes. With null the zeros
  // stay: keep the session's category, no forced speaker, no mixing with others.
  if (extraDriverData) std::memcpy(&extra, extraDriverData, sizeof(extra));
  // The ring and the unit carry 16-bit samples only, so the caller's format is overwritten.
  if (*format != TUNE_SOUND_FORMAT_PCM16) *format = TUNE_SOUND_FORMAT_PCM16;

  TUNE_RESULT result =
      output->initSession(extra.sessionCategory, extra.forceSpeakerOutput != 0, extra.sessionMixing != 0);
  if (result == TUNE_OK) result = output->configureSession(blockLength, *rate);
  if (result == TUNE_OK) result = output->createOutputUnit(*rate, channels);
  if (result == TUNE_OK) result = output->allocateRing(blockLength, numBlocks, channels);
  return result;
}

TUNE_RESULT opClose(TUNE_OUTPUT_STATE* state) {
  OutputCoreAudio* output = dataOf(state);
  if (!output) return TUNE_OK;
  TUNE_RESULT result = output->close();
  output->~OutputCoreAudio();
  TUNE_MEMORY_FREE(output);
  state->plugindata = nullptr;
  return result;
}

TUNE_RESULT opStart(TUNE_OUTPUT_STATE* state) {
  OutputCoreAudio* output = dataOf(state);
  return output ? output->start() : TUNE_ERR_UNINITIALIZED;
}

TUNE_RESULT opStop(TUNE_OUTPUT_STATE* state) {
  OutputCoreAudio* output = dataOf(state);
  return output ? output->stop() : TUNE_OK;
}

}  // namespace

const TUNE_OUTPUT_DESCRIPTION_EX* OutputCoreAudio::getDescription() {
  static const TUNE_OUTPUT_DESCRIPTION_EX kDescription = [] {
    TUNE_OUTPUT_DESCRIPTION_EX d{};
    d.name = "TUNE Core Audio Output";
    d.version = 0x10200;
    // No polling: the output's own thread calls readfrommixer as the device drains the ring.
    d.polling = 0;
    d.getnumdrivers = opGetNumDrivers;
    d.getdriverinfo = opGetDriverInfo;
    d.init = opInit;
    d.close = opClose;
    d.start = opStart;
    d.stop = opStop;
    // One microphone, as there is one device.
    d.record_getnumdrivers = opGetNumDrivers;
    setRecordOperations(&d);
    d.mType = TUNE_OUTPUTTYPE_COREAUDIO;
    d.mSize = sizeof(Output);
    return d;
  }();
  return &kDescription;
}

OutputCoreAudio* OutputCoreAudio::current() {
  return gCurrentOutput.load();
}

OutputCoreAudio::OutputCoreAudio(TUNE_OUTPUT_STATE* state) : mState(state) {}

OutputCoreAudio::~OutputCoreAudio() {
  mMixerThread.closeThread();
  if (mOutputUnit) standin::audioComponentInstanceDispose(mOutputUnit);
  mOutputUnit = nullptr;
  freeRing();
}

SystemI* OutputCoreAudio::system() const {
  return mState && mState->output ? mState->output->mSystem : nullptr;
}

// Sizes the ring for the mixer: 1024 frames x 4 blocks in stereo give 4096 frames of 4 bytes,
// 16384 bytes. The length is a whole number of blocks, which mixAhead relies on. Neither the mixer
// thread nor the device may be running, since the old ring is freed and the positions are reset.
TUNE_RESULT OutputCoreAudio::allocateRing(int blockLength, int numBlocks, int channels) {
  if (blockLength <= 0 || numBlocks <= 0 || channels <= 0) return TUNE_ERR_INVALID_PARAM;
  const uint64_t length = static_cast<uint64_t>(blockLength) * static_cast<uint64_t>(numBlocks);
  const uint64_t frameBytes = static_cast<uint64_t>(channels) * kBytesPerSample;
  if (length * frameBytes > 0x7FFFFFFF) return TUNE_ERR_INVALID_PARAM;
  freeRing();
  mRing = static_cast<uint8_t*>(
      TUNE_MEMORY_CALLOC(static_cast<unsigned>(length * frameBytes), kMemoryKindNormal));
  if (!mRing) return TUNE_ERR_MEMORY;
  mReadPosition = 0;
  mWritePosition = 0;
  mRingFilled.store(0);
  mBlockLength = static_cast<uint32_t>(blockLength);
  mRingLength = static_cast<uint32_t>(length);
  mBytesPerFrame = static_cast<uint32_t>(frameBytes);
  return TUNE_OK;
}

void OutputCoreAudio::freeRing() {
  if (mRing) TUNE_MEMORY_FREE(mRing);
  mRing = nullptr;
  mRingLength = 0;
  mRingFilled.store(0);
}

TUNE_RESULT OutputCoreAudio::mixAhead() {
  if (!mRing || !mState || !mState->readfrommixer || mBlockLength == 0) return TUNE_ERR_UNINITIALIZED;
  // The free room is read once; frames the device plays during the mixing are left for the next
  // wake. With 4096 frames, 2500 filled and blocks of 1024, 1596 are free: one block is mixed and
  // 572 frames stay open.
  uint32_t free = mRingLength - std::min(mRingLength, mRingFilled.load(std::memory_order_acquire));
  SystemI* owner = system();
  if (owner) owner->mMixerTimeStamp.stampIn();
  while (free >= mBlockLength) {
    // A block never runs over the ring's end: the write position starts at 0 and moves by whole
    // blocks, and the ring's length is a multiple of the block.
    TUNE_RESULT result = mState->readfrommixer(
        mState, mRing + static_cast<size_t>(mWritePosition) * mBytesPerFrame, mBlockLength);
    if (result != TUNE_OK) return result;
    mWritePosition = (mWritePosition + mBlockLength) % mRingLength;
    // Raised only after the block is in the ring. The release pairs with the acquire in render, so
    // a count that includes the block means its samples are visible too.
    mRingFilled.fetch_add(mBlockLength, std::memory_order_release);
    free -= mBlockLength;
  }
  if (owner) owner->mMixerTimeStamp.stampOut(TimeStamp::kSmoothing);
  return TUNE_OK;
}

void OutputCoreAudio::render(uint32_t frames, void* buffer, uint32_t bufferBytes) {
  if (!buffer || mBytesPerFrame == 0) return;
  auto* out = static_cast<uint8_t*>(buffer);
  // Never write past the buffer the device handed over.
  frames = std::min(frames, bufferBytes / mBytesPerFrame);
  // No ring, or one too short for the request even when full: plain silence, and the positions
  // stay.
  if (!mRing || mRingLength < frames) {
    std::memset(out, 0, static_cast<size_t>(frames) * mBytesPerFrame);
    return;
  }
  // Example: 512 frames wanted, 300 filled, ring 1024, read position 900. The first copy takes 124
  // frames up to the end, the second 176 from the start, 212 frames are silence, and the position
  // becomes 176.
  const uint32_t copied = std::min(frames, mRingFilled.load(std::memory_order_acquire));
  const uint32_t first = std::min(copied, mRingLength - mReadPosition);
  std::memcpy(out, mRing + static_cast<size_t>(mReadPosition) * mBytesPerFrame,
              static_cast<size_t>(first) * mBytesPerFrame);
  std::memcpy(out + static_cast<size_t>(first) * mBytesPerFrame, mRing,
              static_cast<size_t>(copied - first) * mBytesPerFrame);
  // The mixer fell behind: the rest of the request is silence, and the read position stays at the
  // end of what was mixed, so the next block plays next.
  std::memset(out + static_cast<size_t>(copied) * mBytesPerFrame, 0,
              static_cast<size_t>(frames - copied) * mBytesPerFrame);
  mReadPosition = (mReadPosition + copied) % mRingLength;
  // Lowered only after the copies, because the mixer may write over these frames as soon as the
  // count frees them.
  mRingFilled.fetch_sub(copied, std::memory_order_release);
  mMixerThread.wakeupThread();
}

TUNE_RESULT OutputCoreAudio::initSession(uint32_t categoryCode, bool forceSpeaker, bool mixing) {
  const int32_t initialized = standin::audioSessionInitialize(interruptionListener, &gCurrentOutput);
  if (initialized != 0 && initialized != standin::kSessionAlreadyInitialized) return TUNE_ERR_OUTPUT_INIT;
  mSessionCategory = sessionCategoryOf(categoryCode);
  // No category was asked for, so the session's current one is kept; it is also the one to return
  // to after a recording.
  if (mSessionCategory == 0) {
    uint32_t size = sizeof(mSessionCategory);
    if (standin::audioSessionGetProperty(standin::kSessionCategory, &size, &mSessionCategory) != 0) {
      return TUNE_ERR_OUTPUT_INIT;
    }
  }
  mSpeakerOverride = forceSpeaker ? standin::kRouteSpeaker : 0;
  mMixWithOthers = mixing ? 1 : 0;
  if (standin::audioSessionAddPropertyListener(standin::kSessionRouteChange, routeChangeListener,
                                               &gCurrentOutput) != 0) {
    return TUNE_ERR_OUTPUT_INIT;
  }
  // Starts at 1, so a query that fails without writing the value leaves the input counted as
  // available.
  uint32_t available = 1;
  uint32_t size = sizeof(available);
  standin::audioSessionGetProperty(standin::kSessionInputAvailable, &size, &available);
  mInputAvailable = available == 1;
  standin::audioSessionAddPropertyListener(standin::kSessionInputAvailable, inputAvailabilityListener,
                                           &gCurrentOutput);
  return TUNE_OK;
}

// Sets the session up and then activates it, for the first start and for each resume. A requested
// recording overrides the category with play-and-record; mSessionCategory itself is not changed,
// so the earlier choice comes back when the request is cleared.
TUNE_RESULT OutputCoreAudio::configureSession(int blockLength, int rate) {
  if (rate <= 0) return TUNE_ERR_INVALID_PARAM;
  const uint32_t category = mRecordingRequested ? standin::kCategoryPlayAndRecord : mSessionCategory;
  const int32_t set =
      standin::audioSessionSetProperty(standin::kSessionCategory, sizeof(category), &category);
  if (set == standin::kSessionCategoryRefused) return TUNE_ERR_RECORD;
  if (set != 0) return TUNE_ERR_OUTPUT_INIT;
  if (mSessionCategory == standin::kCategoryMedia || mSessionCategory == standin::kCategoryPlayAndRecord) {
    standin::audioSessionSetProperty(standin::kSessionMixWithOthers, sizeof(mMixWithOthers), &mMixWithOthers);
  }
  // The device is asked for a buffer as long as one mixer block: 1024 frames at 48000 Hz are about
  // 0.0213 seconds.
  const float duration = static_cast<float>(blockLength) / static_cast<float>(rate);
  if (standin::audioSessionSetProperty(standin::kSessionBufferDuration, sizeof(duration), &duration) != 0) {
    return TUNE_ERR_OUTPUT_INIT;
  }
  const double sampleRate = rate;
  if (standin::audioSessionSetProperty(standin::kSessionSampleRate, sizeof(sampleRate), &sampleRate) != 0) {
    return TUNE_ERR_OUTPUT_INIT;
  }
  int refusals = 0;
  // Only a refusal to activate is tried again. The pause follows each refusal, the last included,
  // so three tries can hold the caller for about three seconds before the error.
  for (;;) {
    const int32_t active = standin::audioSessionSetActive(true);
    if (active == standin::kSessionCannotActivate) {
      TUNE_OS_Time_Sleep(kActivationPauseMs);
      if (++refusals >= kActivationTries) return TUNE_ERR_OUTPUT_INIT;
      continue;
    }
    if (active == standin::kSessionNoHardware) return TUNE_ERR_NEEDSHARDWARE;
    return active == 0 ? TUNE_OK : TUNE_ERR_OUTPUT_INIT;
  }
}

// Creates the unit and ties it to this object; it does not pull until start(). If a later step
// fails, the unit stays in mOutputUnit for teardown() to dispose of.
TUNE_RESULT OutputCoreAudio::createOutputUnit(int rate, int channels) {
  const standin::AudioComponentDescription description{
      standin::kComponentTypeOutput, standin::kComponentSubTypeDeviceIO, standin::kComponentMaker, 0, 0};
  standin::AudioComponent component = standin::audioComponentFindNext(nullptr, &description);
  if (!component) return TUNE_ERR_OUTPUT_INIT;
  if (standin::audioComponentInstanceNew(component, &mOutputUnit) != 0) {
    mOutputUnit = nullptr;
    return TUNE_ERR_OUTPUT_INIT;
  }
  standin::AudioStreamDescription format{};
  format.sampleRate = rate;
  format.formatId = standin::kFormatLinearPCM;
  format.formatFlags = standin::kFormatFlagSignedInteger | standin::kFormatFlagPacked;
  format.bytesPerPacket = static_cast<uint32_t>(channels) * kBytesPerSample;
  format.framesPerPacket = 1;
  format.bytesPerFrame = static_cast<uint32_t>(channels) * kBytesPerSample;
  format.channelsPerFrame = static_cast<uint32_t>(channels);
  format.bitsPerChannel = 16;
  // The input scope of element 0 is the side the application feeds. Its layout must match the
  // ring's interleaved 16-bit frames, because render copies bytes without converting.
  if (standin::audioUnitSetProperty(mOutputUnit, standin::kUnitPropertyStreamFormat, standin::kUnitScopeInput,
                                    0, &format, sizeof(format)) != 0) {
    return TUNE_ERR_OUTPUT_INIT;
  }
  const standin::AudioRenderCallbackRecord callback{renderCallback, this};
  if (standin::audioUnitSetProperty(mOutputUnit, standin::kUnitPropertyRenderCallback,
                                    standin::kUnitScopeGlobal, 0, &callback, sizeof(callback)) != 0) {
    return TUNE_ERR_OUTPUT_INIT;
  }
  return standin::audioUnitInitialize(mOutputUnit) == 0 ? TUNE_OK : TUNE_ERR_OUTPUT_INIT;
}

TUNE_RESULT OutputCoreAudio::start() {
  // The thread comes first, as render wakes it from the unit's first pull on.
  TUNE_RESULT result = mMixerThread.initThread(kMixerThreadName, mixerThreadCallback, this, kMixerPriority,
                                               nullptr, kMixerStackSize, true, 0, system());
  if (result != TUNE_OK) return result;
  if (!mOutputUnit || standin::audioOutputUnitStart(mOutputUnit) != 0) return TUNE_ERR_OUTPUT_INIT;
  return TUNE_OK;
}

// The unit is stopped before the thread is closed, because its callback still wakes the thread.
// While suspended both are already down, and the stop counts as done.
TUNE_RESULT OutputCoreAudio::stop() {
  if (mSuspended) return TUNE_OK;
  if (mOutputUnit && standin::audioOutputUnitStop(mOutputUnit) != 0) return TUNE_ERR_OUTPUT_DRIVERCALL;
  return mMixerThread.closeThread();
}

// Disposes of the unit and gives up the session. A failing call is noted but does not cut the rest
// short, and the unit pointer is cleared either way.
TUNE_RESULT OutputCoreAudio::teardown() {
  if (mSuspended) return TUNE_OK;
  TUNE_RESULT result = TUNE_OK;
  if (mOutputUnit) {
    if (standin::audioUnitUninitialize(mOutputUnit) != 0) result = TUNE_ERR_OUTPUT_DRIVERCALL;
    if (standin::audioComponentInstanceDispose(mOutputUnit) != 0) result = TUNE_ERR_OUTPUT_DRIVERCALL;
    mOutputUnit = nullptr;
  }
  if (standin::audioSessionSetActive(false) != 0) result = TUNE_ERR_OUTPUT_DRIVERCALL;
  return result;
}

TUNE_RESULT OutputCoreAudio::close() {
  OutputCoreAudio* self = this;
  // Only this output's own entry is cleared. The exchange writes to its first argument when it
  // fails, hence the local copy of this.
  gCurrentOutput.compare_exchange_strong(self, nullptr);
  // The observer goes before the unit, so that no notification restarts an output that is being
  // taken down.
  if (mObserver) {
    mObserver->deactivate();
    delete mObserver;
    mObserver = nullptr;
  }
  // A unit still pulling would read the ring freed below.
  if (mOutputUnit) standin::audioOutputUnitStop(mOutputUnit);
  mMixerThread.closeThread();
  TUNE_RESULT result = teardown();
  freeRing();
  return result;
}

TUNE_RESULT OutputCoreAudio::restart(bool stopFlag, bool startFlag) {
  // The order is input, output with its thread, platform decoders, then the session they play
  // under. mSuspended is set last, because stop() and teardown() return at once when it is already
  // true.
  if (stopFlag && !mSuspended) {
    TUNE_RESULT result = setInputStarted(false);
    if (result == TUNE_OK) result = stop();
    if (result == TUNE_OK) result = interruptDecoders(system(), true, false);
    if (result == TUNE_OK) result = teardown();
    if (result != TUNE_OK) return result;
    mSuspended = true;
  }
  if (startFlag && mSuspended) {
    SystemI* owner = system();
    if (!owner) return TUNE_ERR_UNINITIALIZED;
    unsigned blockLength = 0;
    int numBlocks = 0;
    // The resume reads block size, rate and channels from the system again but keeps the ring as
    // it was, so frames mixed before the pause play first.
    owner->getDSPBufferSize(&blockLength, &numBlocks);
    TUNE_RESULT result = configureSession(static_cast<int>(blockLength), owner->mOutputRate);
    if (result == TUNE_OK) result = createOutputUnit(owner->mOutputRate, owner->mOutputChannels);
    if (result == TUNE_OK) result = interruptDecoders(owner, false, true);
    if (result == TUNE_OK) result = start();
    if (result == TUNE_OK) result = setInputStarted(true);
    if (result != TUNE_OK) return result;
    mSuspended = false;
  }
  return TUNE_OK;
}

// A request for the state the unit is already in does nothing. Asking to run while no input is
// available takes the stop path and leaves mInputStopped set, so a later call can still start the
// unit.
TUNE_RESULT OutputCoreAudio::setInputStarted(bool running) {
  if (!mInputUnit || mInputStopped == !running) return TUNE_OK;
  if (running && mInputAvailable) {
    mInputStopped = false;
    return standin::audioOutputUnitStart(mInputUnit) == 0 ? TUNE_OK : TUNE_ERR_RECORD;
  }
  mInputStopped = true;
  return standin::audioOutputUnitStop(mInputUnit) == 0 ? TUNE_OK : TUNE_ERR_RECORD;
}

// Both handlers capture this, so deactivate() must run before the object is deleted. The object's
// address is also the key under which deactivate() removes the two together.
void OutputCoreAudioObjC::activate(OutputCoreAudio* output) {
  mOutput = output;
  standin::NotificationCenter& center = standin::NotificationCenter::defaultCenter();
  center.addObserver(this, kWillEnterForeground, nullptr,
                     [this](const standin::Notification&) { enterForeground(); });
  center.addObserver(this, kDidBecomeActive, nullptr,
                     [this](const standin::Notification&) { becomeActive(); });
}

void OutputCoreAudioObjC::deactivate() {
  standin::NotificationCenter::defaultCenter().removeObserver(this);
  mOutput = nullptr;
}

void OutputCoreAudioObjC::enterForeground() {
  if (mOutput && mOutput->suspended()) mOutput->restart(false, true);
}

// If entering the foreground already resumed the output, mSuspended is false and this does
// nothing; if that failed, this is a second try.
void OutputCoreAudioObjC::becomeActive() {
  if (mOutput && mOutput->suspended()) mOutput->restart(false, true);
}

}  // namespace TUNE
