/*
 * Carries a sound through its life: settings, subsounds and sentences, reads from the decoder,
 * sync points and release, with the public Sound calls on top. A Sound handle is the address of
 * its SoundI; validate looks it up in the systems' sound lists, and readySound or decoderFreeSound
 * then refuses an open state that does not suit the call. Subsounds may share their parent's codec
 * and async record, so pointers are compared with the parent's before anything is freed. Reads and
 * seeks keep a stream's refill off the shared decoder while they use it. Release cancels, waits
 * and stops the channels before it frees anything.
 */
#include "sound/core/tune_soundi.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "sound/codecs/tune_codec.h"
#include "sound/core/tune_alloc.h"
#include "sound/core/tune_async.h"
#include "sound/core/tune_channel_real.h"
#include "sound/core/tune_channeli.h"
#include "sound/core/tune_file.h"
#include "sound/core/tune_memorytracker.h"
#include "sound/core/tune_metadata.h"
#include "sound/core/tune_os_misc.h"
#include "sound/core/tune_os_time.h"
#include "sound/core/tune_output.h"
#include "sound/core/tune_sample.h"
#include "sound/core/tune_soundgroupi.h"
#include "sound/core/tune_stream.h"
#include "sound/core/tune_stream_refill.h"
#include "sound/core/tune_system.h"

namespace TUNE {

namespace {
// Recursive because calls nest: releasing a group holds it while setSoundGroup locks it again, and
// setSoundGroup calls itself for a stream's buffer.
std::recursive_mutex gSoundLock;

// A rate of 0 gives 0 instead of a division by zero. 22050 samples at 44100 Hz give 500 ms.
uint64_t toMsOrZero(uint64_t samples, uint64_t hz) {
  return hz ? samples * 1000 / hz : 0;
}
}  // namespace

void lockSounds() {
  gSoundLock.lock();
}
void unlockSounds() {
  gSoundLock.unlock();
}

SoundI::SoundI() {
  // List walks get the sound back from mNodeData, so both nodes must point here before they are
  // linked. The sync point head marks the end of its ring and carries no data.
  mNodeData = this;
  mSoundGroupNode.mNodeData = this;
  mSyncPointHead.mNodeData = nullptr;
}

// Compares the handle's address with the sounds in each system's list and does not read through
// it, so a handle whose sound has been unlinked gives TUNE_ERR_INVALID_HANDLE rather than a look
// into freed memory.
TUNE_RESULT SoundI::validate(Sound* handle, SoundI** sound) {
  if (!sound) return TUNE_ERR_INVALID_PARAM;
  *sound = nullptr;
  if (!handle) return TUNE_ERR_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(gSoundLock);
  for (LinkedListNode* s = gGlobal->mSystemHead->mNodeNext; s != gGlobal->mSystemHead; s = s->mNodeNext) {
    auto* system = static_cast<SystemI*>(s->mNodeData);
    for (LinkedListNode* node = system->mSoundHead.mNodeNext; node != &system->mSoundHead;
         node = node->mNodeNext) {
      if (node->mNodeData == static_cast<void*>(handle)) {
        *sound = static_cast<SoundI*>(node->mNodeData);
        return TUNE_OK;
      }
    }
  }
  return TUNE_ERR_INVALID_HANDLE;
}

// Gives the default frequency in whole Hz for the time conversions: 44100.5 becomes 44100.
uint64_t SoundI::wholeFrequency() const {
  constexpr float kHighest = 4294967295.0f;
  // Written as a negated test so that NaN gives 0 as well, along with negative rates and those
  // below 1.
  if (!(mDefaultFrequency >= 1.0f)) return 0;
  // With the rate held to 32 bits, a 32-bit time multiplied by it in toSamples still fits 64 bits.
  return mDefaultFrequency >= kHighest ? UINT32_MAX : static_cast<uint64_t>(mDefaultFrequency);
}

// Returns false for a unit it cannot convert and leaves *samples as it was.
bool SoundI::toSamples(uint32_t value, uint32_t unit, uint32_t* samples) const {
  switch (unit) {
    case TUNE_TIMEUNIT_PCM:
      *samples = value;
      return true;
    // 500 ms at 48000 Hz give 24000 samples. When wholeFrequency is 0, any time becomes sample 0.
    case TUNE_TIMEUNIT_MS:
      *samples = static_cast<uint32_t>(static_cast<uint64_t>(value) * wholeFrequency() / 1000);
      return true;
    case TUNE_TIMEUNIT_PCMBYTES:
      *samples = bytesToSamples(mFormat, value, mChannels);
      return true;
    default:
      return false;
  }
}

// Release.

bool SoundI::waitForOpen() {
  // Polls until the open has ended, well or badly, and no read holds kBusy. The state is tested
  // before the time limit, so a sound already settled returns without sleeping.
  for (unsigned waited = 0;; waited += kReleaseWaitMs) {
    const int state = mOpenState.load();
    if ((state == TUNE_OPENSTATE_READY || state == TUNE_OPENSTATE_ERROR) && !hasFlag(kBusy)) return true;
    if (waited >= kReleaseWaitLimitMs) return false;
    TUNE_OS_Time_Sleep(kReleaseWaitMs);
  }
}

// Brings the sound to a point where its memory can go: no open running, no read running, no
// channel playing it. Nothing is freed here, so a refusal leaves the sound in place.
TUNE_RESULT SoundI::beginRelease() {
  // A release already under way makes a second one fail as if the handle were gone.
  if (hasFlag(kReleasing)) return TUNE_ERR_INVALID_HANDLE;
  // The two refusals come before kReleasing is set, so they leave the flags as they were.
  if (hasFlag(kRefuseRelease70)) return static_cast<TUNE_RESULT>(70);
  if (hasFlag(kRefuseRelease71)) return static_cast<TUNE_RESULT>(71);
  setFlag(kReleasing);
  const int state = mOpenState.load();
  // Once the open has ended, mCodec no longer changes hands and its file can be reached directly.
  // Cancelling comes before the wait so that a read in progress can end early instead of using up
  // the time limit.
  if (state == TUNE_OPENSTATE_READY || state == TUNE_OPENSTATE_ERROR) {
    if (mCodec && mCodec->mFile) mCodec->mFile->cancel();
  } else {
    // The opening thread still owns the codec; its file is reached under the sound lock only.
    std::lock_guard<std::recursive_mutex> lock(gSoundLock);
    if (File* opening = mOpeningFile.load()) opening->cancel();
  }
  if (!waitForOpen()) {
    // Clearing the flag lets a later release try again; otherwise the test at the top would turn
    // it away.
    clearFlag(kReleasing);
    return TUNE_ERR_NOTREADY;
  }
  // No channel may go on playing memory that is about to be freed.
  if (mSystem) mSystem->stopSound(this);
  return TUNE_OK;
}

TUNE_RESULT SoundI::release(bool freeThis) {
  TUNE_RESULT result = beginRelease();
  if (result != TUNE_OK) return result;
  // A recording writing into this sound stops before the sound goes.
  if (mSystem && mSystem->mOutput && mSystem->mOutput->mRecordNumActive > 0) mSystem->mOutput->recordStop(this);
  return releaseBase(freeThis);
}

// Frees what the sound owns and takes it out of its lists. With freeThis false the object itself
// stays, emptied and unlinked, for whoever holds its memory.
TUNE_RESULT SoundI::releaseBase(bool freeThis) {
  deleteAllSyncPoints();
  // Must run while mCodec and mAsyncRecord are still set: releaseSubSounds compares each
  // subsound's pointers with them to find the shared ones.
  releaseSubSounds();
  // A codec shared with the parent is the parent's to release; a subsound just drops its pointer.
  if (mCodec && !(mParent && mParent->mCodec == mCodec)) mCodec->release();
  mCodec = nullptr;
  // The same ownership rule as for the codec. The record's strings are allocations of their own
  // and must go before the record that points to them.
  if (mAsyncRecord && !(mParent && mParent->mAsyncRecord == mAsyncRecord)) {
    if (mAsyncRecord->mName) TUNE_MEMORY_FREE(mAsyncRecord->mName);
    if (mAsyncRecord->mInclusionList) TUNE_MEMORY_FREE(mAsyncRecord->mInclusionList);
    if (mAsyncRecord->mKey) TUNE_MEMORY_FREE(mAsyncRecord->mKey);
    if (mAsyncRecord->mDLSName) TUNE_MEMORY_FREE(mAsyncRecord->mDLSName);
    mAsyncRecord->~AsyncRecord();
    TUNE_MEMORY_FREE(mAsyncRecord);
  }
  mAsyncRecord = nullptr;
  // A subsound released on its own clears its slots in the parent's table, which would otherwise
  // keep a pointer to freed memory. When the parent is the one releasing, it has cut mParent
  // already and this is skipped.
  if (mParent && mParent->mSubSounds) {
    for (int i = 0; i < mParent->mNumSubSounds; ++i) {
      if (mParent->mSubSounds[i] == this) mParent->mSubSounds[i] = nullptr;
    }
  }
  if (mName) {
    TUNE_MEMORY_FREE(mName);
    mName = nullptr;
  }
  if (mSentence) {
    TUNE_MEMORY_FREE(mSentence);
    mSentence = nullptr;
    mSentenceLength = 0;
  }
  {
    // The same lock validate walks the lists under, so a lookup finds the sound either still
    // linked or not at all.
    std::lock_guard<std::recursive_mutex> lock(gSoundLock);
    removeNode();
    // Both nodes keep pointing to the sound, so that one not freed here can be linked again.
    mNodeData = this;
    mSoundGroupNode.removeNode();
    mSoundGroupNode.mNodeData = this;
    mSoundGroup = nullptr;
  }
  // Has to come last, since no member may be used once the object is destroyed.
  if (freeThis) destroy();
  return TUNE_OK;
}

void SoundI::releaseSubSounds() {
  if (!mSubSounds) return;
  for (int i = 0; i < mNumSubSounds; ++i) {
    SoundI* sub = mSubSounds[i];
    if (!sub) continue;
    // Streams share one subsound object between all entries: it goes once.
    for (int j = i + 1; j < mNumSubSounds; ++j) {
      if (mSubSounds[j] == sub) mSubSounds[j] = nullptr;
    }
    mSubSounds[i] = nullptr;
    // Shared pointers must be dropped before the parent link is cut: without a parent, releaseBase
    // would take the codec and the record for the subsound's own and free them, and this sound
    // would free them a second time.
    if (sub->mCodec == mCodec) sub->mCodec = nullptr;
    if (sub->mAsyncRecord == mAsyncRecord) sub->mAsyncRecord = nullptr;
    sub->mParent = nullptr;
    sub->release(true);
  }
  TUNE_MEMORY_FREE(mSubSounds);
  mSubSounds = nullptr;
  mNumSubSounds = 0;
  mNumSubSoundsPresent = 0;
}

// The destructor is called by hand because the memory belongs to the library's allocator, not to
// operator delete.
void SoundI::destroy() {
  this->~SoundI();
  TUNE_MEMORY_FREE(this);
}

// Settings.

TUNE_RESULT SoundI::lock(uint32_t, uint32_t, void**, void**, uint32_t*, uint32_t*) {
  // Refuses without writing the pointers or lengths, so a caller must check the result before it
  // uses them.
  return TUNE_ERR_BADCOMMAND;
}
TUNE_RESULT SoundI::unlock(void*, void*, uint32_t, uint32_t) {
  return TUNE_ERR_BADCOMMAND;
}

TUNE_RESULT SoundI::setDefaults(float frequency, float volume, float pan, int priority) {
  // Stored as given, unlike the three values below, which are clamped. A rate below 1 counts as 0
  // in the time conversions.
  mDefaultFrequency = frequency;
  mDefaultVolume = std::clamp(volume, 0.0f, 1.0f);
  mDefaultPan = std::clamp(pan, -1.0f, 1.0f);
  mDefaultPriority = std::clamp(priority, 0, 256);
  return TUNE_OK;
}

TUNE_RESULT SoundI::getDefaults(float* frequency, float* volume, float* pan, int* priority) const {
  if (frequency) *frequency = mDefaultFrequency;
  if (volume) *volume = mDefaultVolume;
  if (pan) *pan = mDefaultPan;
  if (priority) *priority = mDefaultPriority;
  return TUNE_OK;
}

TUNE_RESULT SoundI::setVariations(float frequency, float volume, float pan) {
  // A negative value leaves its setting alone: (-1, 0.1, -1) changes the volume variation and
  // nothing else.
  if (frequency >= 0) mFrequencyVariation = frequency;
  if (volume >= 0) mVolumeVariation = volume;
  if (pan >= 0) mPanVariation = pan;
  return TUNE_OK;
}

TUNE_RESULT SoundI::set3DMinMaxDistance(float minimum, float maximum) {
  // Equal distances pass. Both are checked before either is stored, so a refusal keeps the old
  // pair.
  if (minimum < 0 || maximum < 0 || minimum > maximum) return TUNE_ERR_INVALID_PARAM;
  mMinDistance = minimum;
  mMaxDistance = maximum;
  return TUNE_OK;
}

TUNE_RESULT SoundI::get3DMinMaxDistance(float* minimum, float* maximum) const {
  if (minimum) *minimum = mMinDistance;
  if (maximum) *maximum = mMaxDistance;
  return TUNE_OK;
}

TUNE_RESULT SoundI::set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume) {
  mConeInsideAngle = std::clamp(insideAngle, 0.0f, 360.0f);
  mConeOutsideAngle = std::clamp(outsideAngle, 0.0f, 360.0f);
  mConeOutsideVolume = std::clamp(outsideVolume, 0.0f, 1.0f);
  return TUNE_OK;
}

TUNE_RESULT SoundI::get3DConeSettings(float* insideAngle, float* outsideAngle, float* outsideVolume) const {
  if (insideAngle) *insideAngle = mConeInsideAngle;
  if (outsideAngle) *outsideAngle = mConeOutsideAngle;
  if (outsideVolume) *outsideVolume = mConeOutsideVolume;
  return TUNE_OK;
}

// Keeps the caller's pointer, not a copy: the array must stay alive and unchanged for as long as
// the sound refers to it.
TUNE_RESULT SoundI::set3DCustomRolloff(const float* points, int count) {
  if (count < 0) return TUNE_ERR_INVALID_PARAM;
  if (points && count >= 2) {
    for (int i = 1; i < count; ++i) {
      // Points are triples of floats, so point[-3] is the first value of the point before. That
      // value must grow strictly and the second must lie in 0..1: 0 then 10 passes, 10 then 10 is
      // refused.
      const float* point = points + 3 * i;
      if (point[0] <= point[-3] || point[1] < 0.0f || point[1] > 1.0f) return TUNE_ERR_INVALID_PARAM;
    }
  }
  mRolloffPoints = points;
  mRolloffCount = count;
  return TUNE_OK;
}

TUNE_RESULT SoundI::get3DCustomRolloff(const float** points, int* count) const {
  if (points) *points = mRolloffPoints;
  if (count) *count = mRolloffCount;
  return TUNE_OK;
}

// Changes the mode one set of exclusive bits at a time. A set with no bit in `mode` keeps what it
// had, and where several bits of a set are given, the one tested first wins.
TUNE_RESULT SoundI::setMode(uint32_t mode) {
  constexpr uint32_t kLoopBits = TUNE_LOOP_OFF | TUNE_LOOP_NORMAL | TUNE_LOOP_BIDI;
  if (mode & kLoopBits) {
    mMode &= ~kLoopBits;
    // Off wins over normal, and normal over bidirectional, so exactly one loop bit is stored.
    mMode |= (mode & TUNE_LOOP_OFF)      ? TUNE_LOOP_OFF
             : (mode & TUNE_LOOP_NORMAL) ? TUNE_LOOP_NORMAL
                                         : TUNE_LOOP_BIDI;
    // Turning a loop on takes back the marks that the stream has finished, on the parent too, so
    // that it can go on. kNoLoopReset prevents this.
    if (isStream() && (mMode & (TUNE_LOOP_NORMAL | TUNE_LOOP_BIDI)) && !hasFlag(kNoLoopReset)) {
      clearFlag(kStreamThreadLetGo | kFinished);
      if (mParent) mParent->clearFlag(kStreamThreadLetGo | kFinished);
    }
    if (isStream()) loopStreamChannels(mMode & kLoopBits);
  }
  if (mode & (TUNE_3D_HEADRELATIVE | TUNE_3D_WORLDRELATIVE)) {
    mMode &= ~(TUNE_3D_HEADRELATIVE | TUNE_3D_WORLDRELATIVE);
    mMode |= (mode & TUNE_3D_HEADRELATIVE) ? TUNE_3D_HEADRELATIVE : TUNE_3D_WORLDRELATIVE;
  }
  constexpr uint32_t kRolloff[] = {TUNE_3D_LOGROLLOFF, TUNE_3D_LINEARROLLOFF, TUNE_3D_LINEARSQUAREROLLOFF,
                                   TUNE_3D_CUSTOMROLLOFF};
  for (uint32_t bit : kRolloff) {
    if (mode & bit) {
      // All four bits are cleared before one is set, so two rolloff shapes cannot stand together.
      for (uint32_t other : kRolloff) mMode &= ~other;
      mMode |= bit;
      break;
    }
  }
  // These two bits follow `mode` directly, unlike the sets above: leaving one out turns it off.
  mMode = (mMode & ~(TUNE_3D_IGNOREGEOMETRY | TUNE_VIRTUAL_PLAYFROMSTART)) |
          (mode & (TUNE_3D_IGNOREGEOMETRY | TUNE_VIRTUAL_PLAYFROMSTART));
  // A hardware sound keeps the 2D or 3D it has. For others, 2D wins when both bits are given.
  if (!(mMode & TUNE_HARDWARE) && (mode & (TUNE_2D | TUNE_3D))) {
    mMode &= ~(TUNE_2D | TUNE_3D);
    mMode |= (mode & TUNE_2D) ? TUNE_2D : TUNE_3D;
  }
  return TUNE_OK;
}

void SoundI::loopStreamChannels(uint32_t loopBits) {
  if (!mSystem) return;
  // A stream held whole in its buffer plays from it with the loop its channel was given at the
  // play: the channel playing the stream takes the new loop too.
  LinkedListNode* head = &mSystem->mChannelUsedHead;
  for (LinkedListNode* n = head->mNodeNext; n != head; n = n->mNodeNext) {
    auto* channel = static_cast<ChannelI*>(n->mNodeData);
    if (channel->currentSound() != this) continue;
    for (int i = 0; i < channel->mNumRealChannels; ++i) {
      ChannelReal* real = channel->mRealChannel[i];
      // Just the loop bits are replaced; the channel keeps the rest of its own mode, which may
      // differ from the sound's.
      if (real) real->setMode((real->mMode & ~TUNE_LOOP_BITS) | loopBits);
    }
  }
}

TUNE_RESULT SoundI::getMode(uint32_t* mode) const {
  if (!mode) return TUNE_ERR_INVALID_PARAM;
  *mode = mMode;
  return TUNE_OK;
}

TUNE_RESULT SoundI::setLoopCount(int count) {
  if (count < -1) return TUNE_ERR_INVALID_PARAM;
  mLoopCount = count;
  return TUNE_OK;
}

TUNE_RESULT SoundI::getLoopCount(int* count) const {
  if (!count) return TUNE_ERR_INVALID_PARAM;
  *count = mLoopCount;
  return TUNE_OK;
}

// Stores the loop as a start and a length, taking `end` as the last sample inside the loop: 100 to
// 499 is stored as start 100, length 400.
TUNE_RESULT SoundI::setLoopPoints(uint32_t start, uint32_t startUnit, uint32_t end, uint32_t endUnit) {
  uint32_t startSamples = 0;
  uint32_t endSamples = 0;
  if (!toSamples(start, startUnit, &startSamples) || !toSamples(end, endUnit, &endSamples)) {
    return TUNE_ERR_FORMAT;
  }
  // Points outside the sound are pulled in rather than refused. With 1000 samples, a start of 1000
  // becomes 0, and an end of 0 or 5000 becomes 999.
  if (startSamples >= mLength) startSamples = 0;
  if (endSamples == 0 || endSamples >= mLength) endSamples = mLength ? mLength - 1 : 0;
  // A loop needs at least two samples. An empty sound has both points at 0 by now and is refused
  // here as well.
  if (startSamples >= endSamples) return TUNE_ERR_INVALID_PARAM;
  mLoopStart = startSamples;
  mLoopLength = endSamples - startSamples + 1;
  // Set just for a looping stream whose loop covers less than the whole sound.
  if (isStream() && (mLoopStart != 0 || mLoopLength != mLength) &&
      (mMode & (TUNE_LOOP_NORMAL | TUNE_LOOP_BIDI))) {
    setFlag(kLoopChanged);
  }
  return TUNE_OK;
}

TUNE_RESULT SoundI::getLoopPoints(uint32_t* start, uint32_t startUnit, uint32_t* end,
                                  uint32_t endUnit) const {
  auto convert = [this](uint32_t samples, uint32_t unit, uint32_t* out) {
    switch (unit) {
      case TUNE_TIMEUNIT_PCM:
        *out = samples;
        return true;
      case TUNE_TIMEUNIT_MS:
        *out = static_cast<uint32_t>(toMsOrZero(samples, wholeFrequency()));
        return true;
      case TUNE_TIMEUNIT_PCMBYTES:
        *out = samplesToBytes(mFormat, samples, mChannels);
        return true;
      default:
        return false;
    }
  };
  // Undoes the sum in setLoopPoints: start 100 and length 400 give 499 again. A length of 0 gives
  // the start itself.
  const uint32_t loopEnd = mLoopStart + (mLoopLength ? mLoopLength - 1 : 0);
  if (start && !convert(mLoopStart, startUnit, start)) return TUNE_ERR_FORMAT;
  // The start may have been written already when the end's unit is refused.
  if (end && !convert(loopEnd, endUnit, end)) return TUNE_ERR_FORMAT;
  return TUNE_OK;
}

TUNE_RESULT SoundI::getLength(uint32_t* length, uint32_t unit) const {
  if (!length) return TUNE_ERR_INVALID_PARAM;
  switch (unit) {
    case TUNE_TIMEUNIT_PCM:
      *length = mLength;
      return TUNE_OK;
    case TUNE_TIMEUNIT_MS: {
      // Without a usable rate no time can be worked out, and an endless sound has none: both are
      // answered with kEndless.
      const uint64_t hz = wholeFrequency();
      *length = (hz == 0 || mLength == kEndless)
                    ? kEndless
                    : static_cast<uint32_t>(static_cast<uint64_t>(mLength) * 1000 / hz);
      return TUNE_OK;
    }
    // A compressed sample is counted at two bytes for each sample and channel, not by its stored
    // size: 1000 stereo samples give 4000 bytes. That product is formed in 64 bits and capped at
    // kEndless.
    case TUNE_TIMEUNIT_PCMBYTES:
      if (mLength == kEndless) {
        *length = kEndless;
      } else if (mMode & TUNE_CREATECOMPRESSEDSAMPLE) {
        *length = static_cast<uint32_t>(
            std::min<uint64_t>(static_cast<uint64_t>(mLength) * 2 * mChannels, kEndless));
      } else {
        *length = samplesToBytes(mFormat, mLength, mChannels);
      }
      return TUNE_OK;
    case TUNE_TIMEUNIT_SENTENCE:
      *length = static_cast<uint32_t>(mSentenceLength);
      return TUNE_OK;
    default:
      // Units this method does not know are left to the codec, so without one they are invalid.
      if (!mCodec) return TUNE_ERR_INVALID_PARAM;
      return mCodec->getLength(length, unit);
  }
}

TUNE_RESULT SoundI::getFormat(int* type, int* format, int* channels, int* bits) const {
  if (type) *type = mType;
  if (format) *format = mFormat;
  if (channels) *channels = mChannels;
  if (bits) *bits = soundFormatBits(mFormat);
  return TUNE_OK;
}

TUNE_RESULT SoundI::getName(char* name, int length) const {
  if (!name) return TUNE_ERR_INVALID_PARAM;
  if (length <= 0) return TUNE_OK;
  // strncpy writes no terminator when the name fills the space, hence the zero set below: "drums"
  // into 4 bytes gives "dru". A sound without a name gives an empty string.
  std::strncpy(name, mName ? mName : "", static_cast<size_t>(length) - 1);
  name[length - 1] = 0;
  return TUNE_OK;
}

TUNE_RESULT SoundI::getNumSubSounds(int* count) const {
  if (!count) return TUNE_ERR_INVALID_PARAM;
  *count = mNumSubSounds;
  return TUNE_OK;
}

namespace {
// 76 and 25 and 51 for a subsound that cannot play in a sentence beside `first`.
TUNE_RESULT matchSentence(const SoundI* first, const SoundI* sub) {
  // The kind of sound is compared before the format, so a pair that differs in both reports the
  // mode. Software mixing is asked of samples, not of streams.
  if (sub->isStream() != first->isStream() ||
      (sub->mMode & TUNE_CREATECOMPRESSEDSAMPLE) != (first->mMode & TUNE_CREATECOMPRESSEDSAMPLE)) {
    return TUNE_ERR_SUBSOUND_MODE;
  }
  if (sub->mFormat != first->mFormat || sub->mChannels != first->mChannels) return TUNE_ERR_FORMAT;
  if (!sub->isStream() && !(sub->mMode & TUNE_SOFTWARE_MIX)) return TUNE_ERR_NEEDSSOFTWARE;
  return TUNE_OK;
}
}  // namespace

// A stream's entries share one subsound object, whose mLength cannot stand for all of them, so the
// codec is asked by index. An empty slot or a failed query counts as 0 samples.
uint32_t SoundI::sentenceEntryLength(int index) const {
  SoundI* sub = mSubSounds ? mSubSounds[index] : nullptr;
  if (sub && sub->mCodec == mCodec && mCodec && isStream()) {
    CodecWaveFormat wave{};
    return mCodec->getWaveFormat(index, &wave) == TUNE_OK ? wave.lengthpcm : 0;
  }
  return sub ? sub->mLength : 0;
}

// Makes the sound play the listed subsounds one after another as a single length. A null list
// means all subsounds in order; a list may name one more than once, such as {2, 0, 2}. The old
// sentence is replaced after the checks have passed, so a refusal keeps it.
TUNE_RESULT SoundI::setSubSoundSentence(const int* list, int count) {
  if (!mSubSounds || mNumSubSounds <= 0) return TUNE_ERR_SUBSOUNDS;
  if (list && count <= 0) return TUNE_ERR_INVALID_PARAM;
  if (!list) count = mNumSubSounds;
  for (int i = 0; list && i < count; ++i) {
    if (list[i] < 0 || list[i] >= mNumSubSounds) return TUNE_ERR_INVALID_PARAM;
  }
  if (!(mMode & TUNE_SOFTWARE_MIX) && !isStream()) return TUNE_ERR_NEEDSSOFTWARE;
  // The decoder is the non-blocking thread's until its request ends.
  if ((mMode & TUNE_NONBLOCKING) && mOpenState.load() != TUNE_OPENSTATE_READY) return TUNE_ERR_NOTREADY;
  // The length and loop are about to change under whatever plays. The channels stay stopped even
  // if a check below refuses the sentence.
  if (mSystem) mSystem->stopSound(this);
  const SoundI* first = nullptr;
  for (int i = 0; i < mNumSubSounds; ++i) {
    const SoundI* sub = mSubSounds[i];
    // Empty slots are allowed, and entries that are the very same object need no comparison.
    if (!sub || sub == first) continue;
    if (!first) {
      first = sub;
      if (!sub->isStream() && !(sub->mMode & TUNE_SOFTWARE_MIX)) return TUNE_ERR_NEEDSSOFTWARE;
      continue;
    }
    TUNE_RESULT result = matchSentence(first, sub);
    if (result != TUNE_OK) return result;
  }
  // Subsounds of a stream sharing its codec play through its buffer: each must fit it.
  if (isStream() && mCodec && mSubSounds[0] && mSubSounds[0]->mCodec == mCodec) {
    const SoundI* buffer = static_cast<Stream*>(this)->mSample;
    for (int i = 0; i < count && buffer; ++i) {
      CodecWaveFormat wave{};
      if (mCodec->getWaveFormat(list ? list[i] : i, &wave) != TUNE_OK) return TUNE_ERR_FORMAT;
      if (wave.format != buffer->mFormat || wave.channels != buffer->mChannels) return TUNE_ERR_FORMAT;
    }
  }
  // The new table is complete before the old one is freed, so running out of memory leaves the old
  // sentence working.
  auto* sentence = static_cast<SentenceEntry*>(
      TUNE_MEMORY_CALLOC(static_cast<uint32_t>(count) * sizeof(SentenceEntry), 0x200));
  if (!sentence) return TUNE_ERR_MEMORY;
  uint64_t total = 0;
  for (int i = 0; i < count; ++i) {
    sentence[i].index = list ? list[i] : i;
    sentence[i].length = sentenceEntryLength(sentence[i].index);
    total += sentence[i].length;
  }
  if (mSentence) TUNE_MEMORY_FREE(mSentence);
  mSentence = sentence;
  mSentenceLength = count;
  // Entries of 1000, 500 and 1000 samples give 2500. The cap stays one below kEndless, so a very
  // long sentence is not taken for an endless sound.
  mLength = static_cast<uint32_t>(std::min<uint64_t>(total, kEndless - 1));
  // Loop points set earlier refer to the old length, so the loop covers the whole sentence again.
  mLoopStart = 0;
  mLoopLength = mLength;
  if (!isStream()) return TUNE_OK;
  // A stream starts its sentence over from the first entry, the refill kept off its decoder.
  auto* stream = static_cast<Stream*>(this);
  // The hold lives to the end of the method, over the reset of the entry, the seek and the first
  // fill.
  StreamRefillHold hold(mSystem, stream);
  clearFlag(kNoLoopReset | kFinished);
  stream->mSentenceEntry = 0;
  stream->mEntryPosition = 0;
  // A stream opened non-blocking is filled on the non-blocking thread.
  if (mMode & TUNE_NONBLOCKING) return AsyncThread::queue(this, TUNE_OPENSTATE_SEEKING);
  // The fill has to follow the seek, or the buffer would hold data from the old place; a failed
  // seek is returned without filling.
  TUNE_RESULT result = stream->setPosition(0, TUNE_TIMEUNIT_PCM);
  return result == TUNE_OK ? stream->initialFill() : result;
}

// Puts a subsound into a slot, or empties the slot when given null. The one taken out is not
// released: it becomes a sound without a parent again.
TUNE_RESULT SoundI::setSubSound(int index, SoundI* subsound) {
  if (!mSubSounds || index < 0 || index >= mNumSubSounds) return TUNE_ERR_INVALID_PARAM;
  // A sound has one parent at a time, so it must be taken out of the old one before it can move.
  if (subsound && subsound->mParent) return TUNE_ERR_SUBSOUND_ALLOCATED;
  SoundI* old = mSubSounds[index];
  // An entry that uses the stream's own codec is a view of the stream's data and cannot be
  // exchanged.
  if ((old && mCodec && old->mCodec == mCodec && isStream()) || (subsound && subsound == old)) {
    return TUNE_ERR_SUBSOUND_CANTMOVE;
  }
  if (subsound && mSentence) {
    // The new subsound must fit the sentence as the others do.
    for (int i = 0; i < mNumSubSounds; ++i) {
      if (i == index || !mSubSounds[i]) continue;
      TUNE_RESULT result = matchSentence(mSubSounds[i], subsound);
      if (result != TUNE_OK) return result;
      break;
    }
  }
  // The slot, the sentence lengths and the total change together under this lock, so that nothing
  // else holding it sees them half updated.
  if (mSystem && mSystem->mGraphLock) TUNE_OS_CriticalSection_Enter(mSystem->mGraphLock);
  if (old) {
    if (old->mCodec == mCodec) old->mCodec = nullptr;
    old->mParent = nullptr;
    --mNumSubSoundsPresent;
  }
  mSubSounds[index] = subsound;
  if (subsound) {
    subsound->mParent = this;
    subsound->mSubSoundIndex = index;
    ++mNumSubSoundsPresent;
  }
  if (mSentence) {
    const uint32_t newLength = subsound ? subsound->mLength : 0;
    uint64_t total = 0;
    for (int i = 0; i < mSentenceLength; ++i) {
      // Each entry that names this slot changes. For the list {0, 1, 0} with lengths 1000, 500,
      // 1000, a new subsound 0 of 200 samples gives 200 + 500 + 200 = 900.
      if (mSentence[i].index == index) mSentence[i].length = newLength;
      total += mSentence[i].length;
    }
    mLength = static_cast<uint32_t>(std::min<uint64_t>(total, kEndless - 1));
    mLoopStart = 0;
    mLoopLength = mLength;
  }
  if (mSystem && mSystem->mGraphLock) TUNE_OS_CriticalSection_Leave(mSystem->mGraphLock);
  return TUNE_OK;
}

// Usually a plain look into the table. For a stream whose subsound shares its codec, asking for it
// also moves the decoder to that entry. *subsound is written before the switch, so after a failure
// the result decides, not the pointer.
TUNE_RESULT SoundI::getSubSound(int index, SoundI** subsound) {
  if (!subsound || index < 0 || index >= mNumSubSounds || !mSubSounds) return TUNE_ERR_INVALID_PARAM;
  *subsound = mSubSounds[index];
  SoundI* sub = mSubSounds[index];
  if (!sub || !isStream() || !sub->isStream() || sub->mCodec != mCodec || !mCodec) return TUNE_OK;
  if (mMode & TUNE_NONBLOCKING) {
    // The channels stop here; the switch and the first fill happen on the non-blocking thread,
    // and until then both streams answer 56.
    if (sub->mOpenState.load() == TUNE_OPENSTATE_SEEKING) return TUNE_ERR_NOTREADY;
    if (!sub->mAsyncRecord) return TUNE_ERR_INTERNAL;
    if (mSystem) mSystem->stopSound(this);
    return AsyncThread::queueSubSound(sub, index);
  }
  // Both have to agree: the codec may stand on another entry, and the shared object may describe
  // another one. If neither differs, the channels play on.
  const bool elsewhere = mCodec->mSubSoundIndex != index || sub->mSubSoundIndex != index;
  // Its channels stop first, as a non-blocking switch's do: what they played is no longer there.
  if (elsewhere && mSystem) mSystem->stopSound(this);
  return static_cast<Stream*>(this)->switchSubSound(index, elsewhere);
}

// Reports the open state with the file's condition. It returns the failure of a fill first, then
// the result of the asynchronous open, so state and return value are to be read together.
TUNE_RESULT SoundI::getOpenState(int* state, uint32_t* percentBuffered, bool* starving, bool* diskBusy) {
  int current = mOpenState.load();
  // While a non-blocking open runs, its thread owns the codec and closes the file once a sample is
  // loaded: the file it reads is reached under the sound lock only.
  const bool opening = current == TUNE_OPENSTATE_LOADING || current == TUNE_OPENSTATE_CONNECTING ||
                       current == TUNE_OPENSTATE_BUFFERING;
  // Built unlocked and locked just while an open runs, so that polling a finished sound does not
  // wait for other threads.
  std::unique_lock<std::recursive_mutex> lock(gSoundLock, std::defer_lock);
  if (opening) lock.lock();
  File* file = opening ? mOpeningFile.load() : mCodec ? mCodec->mFile : nullptr;
  // A read in progress shows as buffering. This comes before the fill check, which looks at ready
  // streams and so skips one that is busy.
  if (current == TUNE_OPENSTATE_READY && hasFlag(kBusy)) current = TUNE_OPENSTATE_BUFFERING;
  // A stream whose file failed to fill says so while the failure stands (a seek that reads the
  // file again ends it).
  const TUNE_RESULT fillFailure =
      (isStream() && file && current == TUNE_OPENSTATE_READY) ? file->failedFill() : TUNE_OK;
  if (fillFailure != TUNE_OK) current = TUNE_OPENSTATE_ERROR;
  if (state) *state = current;
  if (percentBuffered) {
    *percentBuffered = (file && (current == TUNE_OPENSTATE_READY || current == TUNE_OPENSTATE_BUFFERING))
                           ? file->mPercentBuffered.load()
                           : 0;
  }
  if (starving) *starving = file && file->hasFlag(File::kStarving);
  if (diskBusy) *diskBusy = file && file->hasFlag(File::kFilling);
  if (fillFailure != TUNE_OK) return fillFailure;
  return mAsyncRecord ? static_cast<TUNE_RESULT>(mAsyncRecord->mResult.load()) : TUNE_OK;
}

// Delivers up to `bytes` of decoded data, or of raw file data for a compressed sample, and moves
// mPosition along. When it ends early, *bytesRead still tells how much arrived before the error.
TUNE_RESULT SoundI::readData(void* buffer, uint32_t bytes, uint32_t* bytesRead, bool waitOnNetwork) {
  uint32_t dummy = 0;
  if (!bytesRead) bytesRead = &dummy;
  *bytesRead = 0;
  if (!buffer || !mCodec || !mCodec->mFile || mFormat < 0 || mFormat > TUNE_SOUND_FORMAT_CELT) {
    return TUNE_ERR_INVALID_PARAM;
  }
  CodecWaveFormat wave{};
  TUNE_RESULT result = mCodec->getWaveFormat(mCodec->mSubSoundIndex, &wave);
  if (result != TUNE_OK) return result;
  const bool compressed = (mMode & TUNE_CREATECOMPRESSEDSAMPLE) != 0;
  uint32_t block =
      compressed ? (mCodec->mBlockMemorySize ? mCodec->mBlockMemorySize : wave.blockalign) : wave.blockalign;
  // The chunk is divided by the block size below, so a codec that reports 0 needs a stand-by
  // value.
  if (block == 0) block = kReadChunk;
  // A stream's refill reads the same decoder: it keeps off it while this read works on it. A read
  // of a network stream never waits on the server: not for a refill that waits on it, nor for a
  // block of its own that has not come (56, with what came before it).
  File* file = mCodec->mFile;
  const bool network = !waitOnNetwork && file->mDeviceType == File::kDeviceNetwork;
  StreamRefillHold hold(mSystem, isStream() ? static_cast<Stream*>(this) : nullptr,
                        network ? RefillWait::kNotOnNetwork : RefillWait::kWait);
  // The hold can fail to be had when it may not wait on the network; nothing has been read or
  // changed by then.
  if (!hold.holds()) return TUNE_ERR_NOTREADY;
  // A subsound only opened reads its own data, wherever the codec stands: on the last subsound the
  // opening went through, or where another subsound's read took it.
  if (!isStream() && mParent && mCodec->mSubSoundIndex != mSubSoundIndex) {
    result = mCodec->setPosition(mSubSoundIndex, mPosition, TUNE_TIMEUNIT_PCM);
    if (result != TUNE_OK) return result;
  }
  // Set after the last early return, so that no path leaves the file in this mode. The loop below
  // ends by break for the same reason.
  if (network) file->setFlag(File::kNoWait);

  // While this is set, waitForOpen keeps a release waiting and getOpenState reports buffering.
  setFlag(kBusy);
  auto* out = static_cast<unsigned char*>(buffer);
  uint32_t done = 0;
  while (done < bytes) {
    // What an earlier read left of its last block comes first.
    uint32_t got = compressed ? 0 : mCodec->takeTail(out + done, bytes - done);
    if (got == 0) {
      uint32_t chunk = std::min(kReadChunk, bytes - done);
      // Whole blocks go straight to the caller, a remainder through the codec's tail. With blocks
      // of 4 bytes and 10 wanted, 8 are read directly; then a block of 4 is decoded, 2 are handed
      // out and 2 kept for the next read.
      if (chunk >= block) chunk = chunk / block * block;
      // Less than a block wanted: the decoder still gives a whole one, and the codec keeps the
      // rest, so that no sample is cut and the byte order stays in step.
      const bool partial = !compressed && chunk < block;
      uint32_t decoded = 0;
      if (compressed) {
        result = mCodec->mFile->read(out + done, 1, chunk, &decoded);
      } else if (partial) {
        result = mCodec->fillTail(block, &decoded);
      } else {
        result = mCodec->read(out + done, chunk, &decoded);
      }
      // The count the codec reports is held to what was asked for, since `done` and the position
      // are built on it.
      decoded = std::min(decoded, partial ? block : chunk);
      const uint32_t samples = compressed ? bytesToSamples(mFormat, decoded, mChannels)
                                          : bytesToSamples(wave.format, decoded, wave.channels);
      // Advances by all that was decoded, including what stays in the tail: mPosition tells where
      // the decoder stands, which can be ahead of the bytes handed out.
      mPosition =
          static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(mPosition) + samples, mLength));
      got = partial ? mCodec->takeTail(out + done, bytes - done) : decoded;
      // The end of the data comes after what the block held: the next read meets it.
      if (partial && result == TUNE_ERR_FILE_EOF && got > 0) result = TUNE_OK;
    }
    // Sees each piece as the caller gets it, leftovers of an earlier block included.
    if (mReadCallback && got) mReadCallback(this, out + done, got);
    done += got;
    // A read that gives nothing without an error also ends the loop, which would otherwise spin.
    if (result != TUNE_OK || got == 0) break;
  }
  clearFlag(kBusy);
  if (network) file->clearFlag(File::kNoWait);
  *bytesRead = done;
  // Data that stops short without an error is reported as the end of the file. Exactly as many
  // bytes as wanted give TUNE_OK, even at the very end.
  if (result == TUNE_OK && done < bytes) result = TUNE_ERR_FILE_EOF;
  // The whole size delivered: a block that had not come for the decoding ahead of it (a frame the
  // last piece's block would have taken as well) is the next read's to meet.
  if (result == TUNE_ERR_NOTREADY && done == bytes) result = TUNE_OK;
  return result;
}

TUNE_RESULT SoundI::seekData(uint32_t position) {
  // A loaded sample keeps its codec but not its file.
  if (!mCodec || !mCodec->mFile) return TUNE_ERR_INVALID_PARAM;
  // A file that cannot seek (a network stream) stays where its reads took it: known without
  // waiting on the reads, as the channel's seek knows it.
  if (!mCodec->mFile->hasFlag(File::kSeekable)) {
    // Seeking to the start passes if nothing has been read yet, since the sound is there already.
    return position == 0 && mPosition == 0 ? TUNE_OK : TUNE_ERR_FILE_COULDNOTSEEK;
  }
  StreamRefillHold hold(mSystem, isStream() ? static_cast<Stream*>(this) : nullptr);
  // A sound without a parent gives -1 instead of an index. decoderPlace names the place to return
  // to if the codec refuses.
  TUNE_RESULT result = seekCodec(mParent ? mSubSoundIndex : -1, position, TUNE_TIMEUNIT_PCM, decoderPlace());
  if (result == TUNE_OK) mPosition = std::min(position, mLength);
  return result;
}

// Gives the position of whichever sound the decoder was last used for. If subsound 2 seeks while
// the codec stands on subsound 0, the place to restore is that of subsound 0.
uint32_t SoundI::decoderPlace() const {
  // Subsounds only opened share their parent's decoder: it stands where the last one read left it.
  const int at = mCodec ? mCodec->mSubSoundIndex : -1;
  if (mParent && !isStream() && at != mSubSoundIndex && at >= 0 && at < mParent->mNumSubSounds &&
      mParent->mSubSounds && mParent->mSubSounds[at]) {
    return mParent->mSubSounds[at]->mPosition;
  }
  return mPosition;
}

// Seeks the codec and, if that fails, goes back to `stood` in the subsound it was on. The caller
// gets the error of the first seek, whatever the second one does.
TUNE_RESULT SoundI::seekCodec(int subsound, uint32_t position, uint32_t unit, uint32_t stood) {
  const auto seek = [this](int in, uint32_t at, uint32_t atUnit) {
    // Decoded data and codec state belong to the old place and must go before the move, or they
    // would be heard or decoded against at the new one.
    mCodec->resetPCMBuffer();
    if (mCodec->mDescription.reset) mCodec->mDescription.reset(&mCodec->mState);
    return mCodec->setPosition(in, at, atUnit);
  };
  // Noted before the attempt, because a failed seek may already have changed the codec's index.
  const int before = mCodec->mSubSoundIndex;
  const TUNE_RESULT result = seek(subsound, position, unit);
  // A codec may refuse after it dropped or moved what it held (a failed seek into a damaged file):
  // it decodes again from where the sound stood (a song that never moved stays as it is).
  if (result != TUNE_OK) seek(before, stood, TUNE_TIMEUNIT_PCM);
  return result;
}

// Moves the sound into a group, with null meaning the master group. If there is no master group
// either, the sound ends up in none.
TUNE_RESULT SoundI::setSoundGroup(SoundGroupI* group) {
  if (!group && mSystem) group = mSystem->mMasterSoundGroup;
  std::lock_guard<std::recursive_mutex> lock(gSoundLock);
  // The node can be in one list at a time, so it leaves the old group before it joins the new one.
  mSoundGroupNode.removeNode();
  mSoundGroupNode.mNodeData = this;
  mSoundGroup = group;
  if (group) mSoundGroupNode.addBefore(&group->mSoundHead);
  // The mixer reads a stream through its buffer sample, whose group gives the stream's volume.
  if (isStream()) {
    SoundI* buffer = static_cast<Stream*>(this)->mSample;
    // Locks gSoundLock a second time on the same thread. The test against `this` keeps the call
    // from repeating without end.
    if (buffer && buffer != this) buffer->setSoundGroup(group);
  }
  return TUNE_OK;
}

TUNE_RESULT SoundI::getSoundGroup(SoundGroupI** group) const {
  if (!group) return TUNE_ERR_INVALID_PARAM;
  *group = mSoundGroup;
  return TUNE_OK;
}

TUNE_RESULT SoundI::getNumTags(int* tags, int* updated) const {
  if (!tags && !updated) return TUNE_ERR_INVALID_PARAM;
  // Zeroed first, so that a sound without metadata answers TUNE_OK with no tags.
  if (tags) *tags = 0;
  if (updated) *updated = 0;
  if (mCodec && mCodec->mMetadata) {
    int total = 0;
    int changed = 0;
    mCodec->mMetadata->count(&total, &changed);
    if (tags) *tags = total;
    if (updated) *updated = changed;
  }
  return TUNE_OK;
}

TUNE_RESULT SoundI::getTag(const char* name, int index, TUNE_TAG* tag) {
  if (!tag) return TUNE_ERR_INVALID_PARAM;
  if (!mCodec || !mCodec->mMetadata) return TUNE_ERR_TAGNOTFOUND;
  return mCodec->mMetadata->get(name, index, tag);
}

TUNE_RESULT SoundI::getMusicNumChannels(int* channels) {
  // Music calls go to the codec's own callbacks. A codec that leaves the callback empty does not
  // support the call, which gives TUNE_ERR_FORMAT.
  if (!mCodec || !mCodec->mDescription.getmusicnumchannels) return TUNE_ERR_FORMAT;
  return mCodec->mDescription.getmusicnumchannels(&mCodec->mState, channels);
}

TUNE_RESULT SoundI::setMusicChannelVolume(int channel, float volume) {
  if (!mCodec || !mCodec->mDescription.setmusicchannelvolume) return TUNE_ERR_FORMAT;
  return mCodec->mDescription.setmusicchannelvolume(&mCodec->mState, channel, volume);
}

TUNE_RESULT SoundI::getMusicChannelVolume(int channel, float* volume) {
  if (!mCodec || !mCodec->mDescription.getmusicchannelvolume) return TUNE_ERR_FORMAT;
  return mCodec->mDescription.getmusicchannelvolume(&mCodec->mState, channel, volume);
}

TUNE_RESULT SoundI::setMusicSpeed(float speed) {
  if (!mCodec || !mCodec->mDescription.setmusicspeed) return TUNE_ERR_FORMAT;
  // Held to 0.01..100, so a speed of 0 slows the music down to 0.01 but cannot stop it.
  return mCodec->mDescription.setmusicspeed(&mCodec->mState, std::clamp(speed, 0.01f, 100.0f));
}

TUNE_RESULT SoundI::getMusicSpeed(float* speed) {
  if (!speed) return TUNE_ERR_INVALID_PARAM;
  if (!mCodec || !mCodec->mDescription.getmusicspeed) {
    *speed = 0.0f;
    return TUNE_ERR_FORMAT;
  }
  return mCodec->mDescription.getmusicspeed(&mCodec->mState, speed);
}

// Adds the memory of the sound and of what hangs from it to the tracker. A call without a tracker
// prepares the next report by clearing the codec's visited mark.
TUNE_RESULT SoundI::getMemoryUsedImpl(MemoryTracker* tracker) {
  constexpr uint32_t kKindSound = 0x200;
  constexpr uint32_t kKindName = 0x2;
  constexpr uint32_t kKindSyncPoint = 0x200000;
  constexpr uint32_t kKindCodec = 0x80;
  MemoryTracker::add(tracker, false, kKindSound, sizeof(*this));
  // Counted at a fixed 256 bytes, whatever the length of the name.
  if (mName) MemoryTracker::add(tracker, false, kKindName, 256);
  if (mNumSyncPoints > 0) {
    for (LinkedListNode* node = mSyncPointHead.mNodeNext; node != &mSyncPointHead; node = node->mNodeNext) {
      const auto* point = static_cast<const SyncPoint*>(node->mNodeData);
      MemoryTracker::add(tracker, false, kKindSyncPoint,
                         sizeof(SyncPoint) + (point->mName ? SyncPoint::kNameSize : 0));
    }
    MemoryTracker::add(tracker, false, kKindSyncPoint, 2 * sizeof(SyncPoint));
  }
  // The codec once per report, and never through a subsound that shares its parent's.
  if (mCodec && !(mParent && mParent->mCodec == mCodec)) {
    // The mark has to be cleared between reports, or the codec would be left out of the next one.
    if (!tracker) {
      mCodec->mMemoryTrackerVisited = false;
      if (mCodec->mDescription.getmemoryused) mCodec->mDescription.getmemoryused(&mCodec->mState, nullptr);
    } else if (!mCodec->mMemoryTrackerVisited) {
      mCodec->mMemoryTrackerVisited = true;
      if (mCodec->mDescription.getmemoryused) {
        TUNE_RESULT result = mCodec->mDescription.getmemoryused(&mCodec->mState, tracker);
        if (result != TUNE_OK) return result;
      } else {
        // Without a callback of its own the codec is counted by the size in its description, with
        // a negative size taken as 0.
        MemoryTracker::add(tracker, false, kKindCodec,
                           static_cast<uint32_t>(std::max(mCodec->mDescription.mSize, 0)));
      }
    }
  }
  if (mNumSubSounds > 0 && mSubSounds) {
    for (int i = 0; i < mNumSubSounds; ++i) {
      SoundI* sub = mSubSounds[i];
      // A stream's shared subsound object counts once.
      if (!sub || (i > 0 && mSubSounds[i - 1] == sub)) continue;
      TUNE_RESULT result = sub->getMemoryUsed(tracker);
      if (result != TUNE_OK) return result;
    }
    MemoryTracker::add(tracker, false, kKindSound, static_cast<uint32_t>(mNumSubSounds) * sizeof(SoundI*));
  }
  if (mAsyncRecord) MemoryTracker::add(tracker, false, kKindSound, 4);
  if (mSentence) MemoryTracker::add(tracker, false, kKindSound, static_cast<uint32_t>(mSentenceLength) * 8);
  return TUNE_OK;
}

TUNE_RESULT SoundI::getMemoryInfo(uint32_t memoryBits, uint32_t eventBits, uint32_t* used,
                                  uint32_t* details) {
  // The qualifier is needed: inside this class the bare name would find this method instead of the
  // namespace's function.
  return TUNE::getMemoryInfo(this, memoryBits, eventBits, used, details);
}

TUNE_RESULT SoundI::setUserData(void* data) {
  mUserData = data;
  return TUNE_OK;
}

TUNE_RESULT SoundI::getUserData(void** data) const {
  if (!data) return TUNE_ERR_INVALID_PARAM;
  *data = mUserData;
  return TUNE_OK;
}

// Sync points.

TUNE_RESULT SoundI::addSyncPoint(uint32_t offset, uint32_t unit, const char* name, SyncPoint** point) {
  // The -1 ties the point to no subsound, and the list is renumbered at once.
  return addSyncPointInternal(offset, unit, name, point, -1, true);
}

TUNE_RESULT SoundI::addSyncPointInternal(uint32_t offset, uint32_t unit, const char* name, SyncPoint** point,
                                         int subsound, bool renumber) {
  uint32_t samples = 0;
  if (!toSamples(offset, unit, &samples)) return TUNE_ERR_INVALID_PARAM;
  // The name lives right behind the struct in the same block, so one free releases both and mName
  // must not be freed by itself.
  const uint32_t size = sizeof(SyncPoint) + (name ? SyncPoint::kNameSize : 0);
  void* memory = TUNE_MEMORY_CALLOC(size, 0x200000);
  if (!memory) return TUNE_ERR_MEMORY;
  auto* sync = new (memory) SyncPoint();
  sync->mNode.mNodeData = sync;
  if (name) {
    sync->mName = reinterpret_cast<char*>(sync + 1);
    // Copies one byte less than the space; the last byte stays zero from the allocation and ends
    // the string.
    std::strncpy(sync->mName, name, SyncPoint::kNameSize - 1);
  }
  sync->mOffset = samples;
  sync->mOwner = this;
  sync->mSubSoundIndex = subsound;
  LinkedListNode* before = mSyncPointHead.mNodeNext;
  // Keeps the list sorted by offset. Because of the <=, a point at an offset already present goes
  // behind the older one: adding 100 to 100, 200 puts it second.
  while (before != &mSyncPointHead && static_cast<SyncPoint*>(before->mNodeData)->mOffset <= samples) {
    before = before->mNodeNext;
  }
  sync->mNode.addBefore(before);
  ++mNumSyncPoints;
  // Inserting shifts the points behind, so their indices are dealt out again. With renumber false
  // they stay out of step until a later add or delete renumbers.
  if (renumber) {
    int index = 0;
    for (LinkedListNode* node = mSyncPointHead.mNodeNext; node != &mSyncPointHead; node = node->mNodeNext) {
      static_cast<SyncPoint*>(node->mNodeData)->mIndex = index++;
    }
  }
  if (point) *point = sync;
  return TUNE_OK;
}

TUNE_RESULT SoundI::getNumSyncPoints(int* count) const {
  if (!count) return TUNE_ERR_INVALID_PARAM;
  *count = mNumSyncPoints;
  return TUNE_OK;
}

TUNE_RESULT SoundI::getSyncPoint(int index, SyncPoint** point) const {
  // The range check is what allows the walk below to go without looking for the list's end. It
  // counts nodes and does not rely on mIndex.
  if (!point || index < 0 || index >= mNumSyncPoints) return TUNE_ERR_INVALID_PARAM;
  LinkedListNode* node = mSyncPointHead.mNodeNext;
  for (int i = 0; i < index; ++i) node = node->mNodeNext;
  *point = static_cast<SyncPoint*>(node->mNodeData);
  return TUNE_OK;
}

TUNE_RESULT SoundI::getSyncPointInfo(SyncPoint* point, char* name, int nameLength, uint32_t* offset,
                                     uint32_t unit) const {
  if (!point || (!name && !offset)) return TUNE_ERR_INVALID_PARAM;
  if (name && nameLength > 0) {
    std::strncpy(name, point->mName ? point->mName : "", static_cast<size_t>(nameLength) - 1);
    name[nameLength - 1] = 0;
  }
  if (offset) {
    if (unit == TUNE_TIMEUNIT_PCM) *offset = point->mOffset;
    if (unit == TUNE_TIMEUNIT_PCMBYTES) *offset = samplesToBytes(mFormat, point->mOffset, mChannels);
    if (unit == TUNE_TIMEUNIT_MS)
      *offset = static_cast<uint32_t>(toMsOrZero(point->mOffset, wholeFrequency()));
  }
  return TUNE_OK;
}

TUNE_RESULT SoundI::deleteSyncPoint(SyncPoint* point) {
  if (!point) return TUNE_ERR_INVALID_PARAM;
  // Deleting another sound's point would unlink it from that sound's list but lower the count of
  // this one.
  if (point->mOwner != this) return TUNE_ERR_INVALID_SYNCPOINT;
  point->mNode.removeNode();
  TUNE_MEMORY_FREE(point);
  --mNumSyncPoints;
  int index = 0;
  // Closes the gap in the numbering: with 0, 1, 2 and the middle one gone, the last becomes 1.
  for (LinkedListNode* node = mSyncPointHead.mNodeNext; node != &mSyncPointHead; node = node->mNodeNext) {
    static_cast<SyncPoint*>(node->mNodeData)->mIndex = index++;
  }
  return TUNE_OK;
}

void SoundI::deleteAllSyncPoints() {
  // Takes the front point until none is left, as a freed node can no longer lead to the next. No
  // renumbering is needed.
  while (!mSyncPointHead.isEmpty()) {
    auto* point = static_cast<SyncPoint*>(mSyncPointHead.mNodeNext->mNodeData);
    point->mNode.removeNode();
    TUNE_MEMORY_FREE(point);
  }
  mNumSyncPoints = 0;
}

// The public handle: every call finds the sound among the live ones first, and refuses with 56
// while it is still opening.

namespace {
// Lets a sound pass whose seek is still pending, since its settings can be used meanwhile; calls
// that need the decoder go through decoderFreeSound. *sound is set even when TUNE_ERR_NOTREADY is
// returned, so the result must be checked.
TUNE_RESULT readySound(Sound* handle, SoundI** sound) {
  TUNE_RESULT result = SoundI::validate(handle, sound);
  if (result != TUNE_OK) return result;
  const int state = (*sound)->mOpenState.load();
  if (state != TUNE_OPENSTATE_READY && state != TUNE_OPENSTATE_SETPOSITION) return TUNE_ERR_NOTREADY;
  return TUNE_OK;
}

// A ready sound whose decoder no seek on the non-blocking thread uses now (open state 7).
TUNE_RESULT decoderFreeSound(Sound* handle, SoundI** sound) {
  TUNE_RESULT result = readySound(handle, sound);
  if (result != TUNE_OK) return result;
  return (*sound)->mOpenState.load() == TUNE_OPENSTATE_SETPOSITION ? TUNE_ERR_NOTREADY : TUNE_OK;
}
}  // namespace

TUNE_RESULT Sound::release() {
  SoundI* sound = nullptr;
  // Asks for a live sound, not a ready one: a sound still opening may be released, and
  // beginRelease cancels and waits for the open.
  TUNE_RESULT result = SoundI::validate(this, &sound);
  if (result != TUNE_OK) return result;
  return sound->release(true);
}

TUNE_RESULT Sound::getOpenState(int* state, uint32_t* percentBuffered, bool* starving, bool* diskBusy) {
  SoundI* sound = nullptr;
  // Open states are not filtered here, since this call is how a caller follows an open that is
  // still running.
  TUNE_RESULT result = SoundI::validate(this, &sound);
  if (result != TUNE_OK) return result;
  return sound->getOpenState(state, percentBuffered, starving, diskBusy);
}

TUNE_RESULT Sound::readData(void* buffer, uint32_t bytes, uint32_t* bytesRead) {
  SoundI* sound = nullptr;
  TUNE_RESULT result = decoderFreeSound(this, &sound);
  // The false keeps a public read from waiting on a network server: it returns TUNE_ERR_NOTREADY
  // with whatever had come.
  return result != TUNE_OK ? result : sound->readData(buffer, bytes, bytesRead, false);
}

TUNE_RESULT Sound::seekData(uint32_t position) {
  SoundI* sound = nullptr;
  TUNE_RESULT result = decoderFreeSound(this, &sound);
  return result != TUNE_OK ? result : sound->seekData(position);
}

TUNE_RESULT Sound::getLength(uint32_t* length, uint32_t unit) {
  SoundI* sound = nullptr;
  TUNE_RESULT result = readySound(this, &sound);
  if (result != TUNE_OK) return result;
  return length ? sound->getLength(length, unit) : TUNE_ERR_INVALID_PARAM;
}

TUNE_RESULT Sound::getFormat(int* type, int* format, int* channels, int* bits) {
  SoundI* sound = nullptr;
  TUNE_RESULT result = readySound(this, &sound);
  return result != TUNE_OK ? result : sound->getFormat(type, format, channels, bits);
}

TUNE_RESULT Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority) {
  SoundI* sound = nullptr;
  TUNE_RESULT result = readySound(this, &sound);
  return result != TUNE_OK ? result : sound->getDefaults(frequency, volume, pan, priority);
}

TUNE_RESULT Sound::getSubSound(int index, Sound** subSound) {
  SoundI* sound = nullptr;
  TUNE_RESULT result = SoundI::validate(this, &sound);
  if (result != TUNE_OK) return result;
  if (!subSound) return TUNE_ERR_INVALID_PARAM;
  // An ejected disk leaves the sound short of ready, yet its subsounds can still be fetched. A
  // pending seek is refused here, unlike in readySound, because getSubSound may move the decoder.
  const bool mediumLost = sound->mAsyncRecord && sound->mAsyncRecord->mResult.load() == TUNE_ERR_FILE_DISKEJECTED;
  if (sound->mOpenState.load() != TUNE_OPENSTATE_READY && !mediumLost) return TUNE_ERR_NOTREADY;
  SoundI* found = nullptr;
  // `found` may be filled although the switch failed, so the caller gets a handle on success and
  // null otherwise.
  result = sound->getSubSound(index, &found);
  *subSound = result == TUNE_OK && found ? found->handle() : nullptr;
  return result;
}

TUNE_RESULT Sound::setSoundGroup(SoundGroup* group) {
  SoundI* sound = nullptr;
  TUNE_RESULT result = readySound(this, &sound);
  if (result != TUNE_OK) return result;
  // Stays null when no group is given, which SoundI::setSoundGroup takes as the master group.
  SoundGroupI* found = nullptr;
  if (group) {
    result = SoundGroupI::validate(group, &found);
    if (result != TUNE_OK) return result;
  }
  return sound->setSoundGroup(found);
}

TUNE_RESULT Sound::setMode(uint32_t mode) {
  SoundI* sound = nullptr;
  TUNE_RESULT result = readySound(this, &sound);
  return result != TUNE_OK ? result : sound->setMode(mode);
}

TUNE_RESULT Sound::getMode(uint32_t* mode) {
  SoundI* sound = nullptr;
  TUNE_RESULT result = readySound(this, &sound);
  return result != TUNE_OK ? result : sound->getMode(mode);
}

TUNE_RESULT Sound::getNumTags(int* tags, int* updated) {
  SoundI* sound = nullptr;
  TUNE_RESULT result = readySound(this, &sound);
  return result != TUNE_OK ? result : sound->getNumTags(tags, updated);
}

TUNE_RESULT Sound::getTag(const char* name, int index, TUNE_TAG* tag) {
  SoundI* sound = nullptr;
  TUNE_RESULT result = readySound(this, &sound);
  return result != TUNE_OK ? result : sound->getTag(name, index, tag);
}

}  // namespace TUNE
