// The virtual channel's settings: handles, volume, pan, frequency, pause, mute, position, group,
// speaker levels and 3-D attributes, and its place in the system's priority list.
#include "sound/core/tune_channeli.h"

#include <algorithm>
#include <cmath>

#include "sound/core/tune_channel_real.h"
#include "sound/core/tune_channel_stream.h"
#include "sound/core/tune_channelgroupi.h"
#include "sound/core/tune_soundgroupi.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_system.h"

namespace TUNE {

namespace {

// Init flag: channels at or below the system's virtual volume are made virtual.
constexpr unsigned kInitVirtualByVolume = 0x80;
// The low 16 bits of a handle count the plays; bits 16 to 27 hold the channel's index and the top
// 4 the system's.
constexpr uint32_t kCountMask = 0xFFFF;

}  // namespace

// The nodes point back at their channel so that a list walk can get from node to channel. init()
// leaves these pointers alone, so they are set only here.
ChannelI::ChannelI() {
  mNode.mNodeData = this;
  mSortedNode.mNodeData = this;
  mSoundGroupNode.mNodeData = this;
  mGroupNode.mNodeData = this;
  init();
}

ChannelI::~ChannelI() = default;

void ChannelI::init() {
  mHandlePlayed = mHandleCurrent = 0;
  mIndex = 0;
  mSystem = nullptr;
  mNumRealChannels = 1;
  std::fill(std::begin(mRealChannel), std::end(mRealChannel), nullptr);
  mFlags = 0;
  mLevelMode = kLevelModePan;
  mPriority = kDefaultPriority;
  // updatePriority() moves a node only when its key changes, so a reset node has to hold a key
  // that no computed one equals.
  mSortedNode.mKey = kUnsorted;
  mSoundGroupNode.mKey = kUnsorted;
  mVolume = mFadeVolume = mFadeTarget = mStartVolume = 1.0f;
  mFrequency = 44100.0f;
  mPan = 0.0f;
  std::fill(std::begin(mSpeakerMix), std::end(mSpeakerMix), 1.0f);
  std::fill(std::begin(mInputLevels), std::end(mInputLevels), 1.0f);
  mLowPassGain = mDirectGain = mDistanceAttenuation = mDopplerFactor = mConeGain = 1.0f;
  std::fill(std::begin(mPosition3D), std::end(mPosition3D), 0.0f);
  std::fill(std::begin(mVelocity3D), std::end(mVelocity3D), 0.0f);
  mMinDistance = 1.0f;
  mMaxDistance = 1.0e9f;
  mOcclusionDirect = mOcclusionReverb = 0.0f;
  mEndDelay = 0;
  mCallback = nullptr;
  mLevels = nullptr;
  mRolloffPoints = nullptr;
  mRolloffCount = 0;
}

// The count starts at 1, since validate() takes a count of 0 to mean whatever the channel plays
// now.
void ChannelI::initForSystem(int index, SystemI* system) {
  mIndex = index;
  mSystem = system;
  mHandleCurrent = mHandlePlayed = makeHandle(system->mIndex, index, 1);
}

// Splits the handle into its parts: 0x10020005 is system 1, channel 2, count 5. The out pointer is
// null after any failure past the first test.
TUNE_RESULT ChannelI::validate(uint32_t handle, ChannelI** channel) {
  if (!channel) return TUNE_ERR_INVALID_PARAM;
  *channel = nullptr;
  SystemI* system = nullptr;
  if (SystemI::getInstance(static_cast<int>(handle >> 28), &system) != TUNE_OK)
    return TUNE_ERR_INVALID_HANDLE;
  if (!system->mChannel) return TUNE_ERR_UNINITIALIZED;
  const int index = static_cast<int>((handle >> 16) & 0xFFF);
  if (index >= system->mNumChannels) return TUNE_ERR_INVALID_HANDLE;
  ChannelI* found = &system->mChannel[index];
  // A count of 0 names the channel by index alone and matches any play of it.
  if ((handle & kCountMask) == 0 || handle == found->mHandleCurrent) {
    *channel = found;
    return TUNE_OK;
  }
  const uint32_t current = found->mHandleCurrent & kCountMask;
  const uint32_t given = handle & kCountMask;
  // A stop puts the current count one past the played one, so a difference of 1 means that the
  // sound has ended. Count 5 given with 7 current means that the channel has been played again
  // since: stolen.
  return current - given > 1 ? TUNE_ERR_CHANNEL_STOLEN : TUNE_ERR_INVALID_HANDLE;
}

// A play takes the next count and remembers it. A stop counts on from the remembered one, so
// stopping twice gives the same handle: played 5, stopped 6, stopped again 6, next play 7. Either
// way the handle given out for the last play no longer matches.
TUNE_RESULT ChannelI::updateHandle(bool playing) {
  auto next = [](uint32_t handle) {
    uint32_t count = (handle & kCountMask) + 1;
    // After 0xFFFF comes 1, as 0 is kept for naming a channel by index.
    if (count > kCountMask) count = 1;
    return (handle & ~kCountMask) | count;
  };
  if (playing) {
    mHandleCurrent = next(mHandleCurrent);
    mHandlePlayed = mHandleCurrent;
  } else {
    mHandleCurrent = next(mHandlePlayed);
  }
  return TUNE_OK;
}

// Applies an operation to every real channel: a failure of real channel 0 ends at once, otherwise
// the first failure among the rest is the result.
template <typename Op>
static TUNE_RESULT forEachReal(ChannelI* channel, Op op) {
  TUNE_RESULT first = TUNE_OK;
  for (int i = 0; i < channel->mNumRealChannels; ++i) {
    ChannelReal* real = channel->mRealChannel[i];
    if (!real) continue;
    TUNE_RESULT result = op(real);
    if (result != TUNE_OK && i == 0) return result;
    if (result != TUNE_OK && first == TUNE_OK) first = result;
  }
  return first;
}

TUNE_RESULT ChannelI::getUserData(void** data) const {
  if (!data) return TUNE_ERR_INVALID_PARAM;
  *data = mUserData;
  return TUNE_OK;
}

TUNE_RESULT ChannelI::setUserData(void* data) {
  mUserData = data;
  return TUNE_OK;
}

TUNE_RESULT ChannelI::setCallback(TUNE_CHANNEL_CALLBACK callback) {
  if (!mRealChannel[0]) return TUNE_ERR_INVALID_HANDLE;
  mCallback = callback;
  return TUNE_OK;
}

void ChannelI::callCallback(int type, void* data1, void* data2) {
  if (mCallback) mCallback(Channel::fromHandle(mHandleCurrent), type, data1, data2);
}

TUNE_RESULT ChannelI::getMode(uint32_t* mode) const {
  if (!mode) return TUNE_ERR_INVALID_PARAM;
  if (!mRealChannel[0]) return TUNE_ERR_INVALID_HANDLE;
  *mode = mRealChannel[0]->mMode;
  return TUNE_OK;
}

TUNE_RESULT ChannelI::setMode(uint32_t mode) {
  if (!mRealChannel[0]) return TUNE_ERR_INVALID_HANDLE;
  // Read before the real channels take the new mode, because is3D() looks at real channel 0's
  // mode.
  const bool was3D = is3D();
  TUNE_RESULT result = forEachReal(this, [mode](ChannelReal* real) { return real->setMode(mode); });
  if (result != TUNE_OK) return result;
  if (mRealChannel[0]->isVirtual()) {
    // A voice without the software panner: a named roll-off takes effect through the 3-D state.
    constexpr uint32_t kRolloffModels =
        TUNE_3D_LOGROLLOFF | TUNE_3D_LINEARROLLOFF | TUNE_3D_LINEARSQUAREROLLOFF | TUNE_3D_CUSTOMROLLOFF;
    if (is3D() && ((mode & kRolloffModels) || mSystem->mRolloffCallback)) {
      mFlags |= k3DChanged;
      // No time passes in this update, so a fade in progress does not move on.
      result = update(0, false);
      if (result == TUNE_OK) result = setVolume(mVolume, true);
      if (result != TUNE_OK) return result;
    }
  } else if (was3D && !is3D()) {
    // While the channel was 3-D, pan and speaker levels were only stored; now they have to be
    // sent.
    setVolume(mVolume, true);
    apply2DLevels();
  } else if (!was3D && is3D()) {
    mFlags |= k3DChanged;
  }
  if (mode & TUNE_3D_IGNOREGEOMETRY) {
    // The targets go too, or the update would fade back to what the geometry said.
    mOcclusionDirectTarget = mOtherDirect;
    mOcclusionReverbTarget = mOtherReverb;
    if (is3D()) {
      TUNE_RESULT result = set3DOcclusion(mOtherDirect, mOtherReverb);
      if (result != TUNE_OK) return result;
    } else {
      mOcclusionDirect = mOtherDirect;
      mOcclusionReverb = mOtherReverb;
    }
  } else {
    // Makes the next update ask the geometry again and refresh the 3-D state.
    mFlags |= k3DChanged;
  }
  return TUNE_OK;
}

// Real channel 0 speaks for the others; without one the answer is false.
bool ChannelI::is3D() const {
  return mRealChannel[0] && (mRealChannel[0]->mMode & TUNE_3D);
}

// The group's real volume already holds the product up to the root, so no walk is needed here,
// unlike for pause and mute.
float ChannelI::groupVolume() const {
  return mChannelGroup ? mChannelGroup->mRealVolume : 1.0f;
}

float ChannelI::groupPitch() const {
  return mChannelGroup ? mChannelGroup->mRealPitch : 1.0f;
}

// Groups do not store a parent's pause, so the whole chain up to the root is looked at.
bool ChannelI::groupPaused() const {
  for (const ChannelGroupI* group = mChannelGroup; group; group = group->mParent) {
    if (group->mPaused) return true;
  }
  return false;
}

bool ChannelI::groupMuted() const {
  for (const ChannelGroupI* group = mChannelGroup; group; group = group->mParent) {
    if (group->mMute) return true;
  }
  return false;
}

SoundI* ChannelI::currentSound() const {
  return mRealChannel[0] ? mRealChannel[0]->mSound : nullptr;
}

TUNE_RESULT ChannelI::getPaused(bool* paused) const {
  if (!paused) return TUNE_ERR_INVALID_PARAM;
  if (!mRealChannel[0]) return TUNE_ERR_INVALID_HANDLE;
  *paused = (mFlags & kPaused) != 0;
  // A pause set through setDelay() does not raise kPaused; whether it has come into force is asked
  // of the real channel.
  if (!*paused && (mFlags & kPausedByDelay)) return mRealChannel[0]->getPaused(paused);
  return TUNE_OK;
}

// kPaused keeps what the caller asked for, while the real channels get that combined with the
// groups' pause. Unpausing under a paused group therefore clears the flag but stays silent until
// the group goes on.
TUNE_RESULT ChannelI::setPaused(bool paused) {
  if (!mRealChannel[0]) return TUNE_ERR_INVALID_HANDLE;
  if (!paused) {
    mFlags &= ~kPaused;
    if (mFlags & kStarting) {
      // Cleared before the two calls below, which return at once while it is set. The forced
      // update gives a 3-D channel its occlusion and distance state before it is first heard.
      mFlags &= ~kStarting;
      updatePriority();
      if (is3D()) update(0, true);
    }
  } else {
    mFlags |= kPaused;
  }
  const bool effective = paused || groupPaused();
  return forEachReal(this, [effective](ChannelReal* real) { return real->setPaused(effective); });
}

// Keeps the volume asked for and sends the real channels what the level mode and the mute make of
// it. force sorts the channel again even when its own volume is the same, as after a change of
// group volume.
TUNE_RESULT ChannelI::setVolume(float volume, bool force) {
  // A NaN cannot be clamped into the range.
  if (std::isnan(volume)) return TUNE_ERR_INVALID_FLOAT;
  if (!mRealChannel[0]) return TUNE_ERR_INVALID_HANDLE;
  volume = std::clamp(volume, 0.0f, 1.0f);
  const bool changed = volume != mVolume;
  mVolume = volume;
  // The stored volume survives a mute, so that unmuting can bring it back.
  const float sent = (mFlags & kMutedInEffect) ? 0.0f : volume;
  TUNE_RESULT result = TUNE_OK;
  if (mNumRealChannels == 1 || mLevelMode == kLevelModePan) {
    result = forEachReal(this, [sent](ChannelReal* real) { return real->setVolume(sent); });
  } else if (mLevelMode == kLevelModeSpeakerMix) {
    // In this mode the stored mix is sent again instead of a volume.
    result = forEachReal(this, [this](ChannelReal* real) { return real->setSpeakerMix(mSpeakerMix); });
  } else if (mLevels) {
    result = forEachReal(this, [sent](ChannelReal* real) { return real->updateSpeakerLevels(sent); });
  }
  if (result != TUNE_OK) return result;
  if (changed || force) return updatePriority();
  return TUNE_OK;
}

TUNE_RESULT ChannelI::setPan(float pan, bool apply) {
  if (std::isnan(pan)) return TUNE_ERR_INVALID_FLOAT;
  if (!mRealChannel[0]) return TUNE_ERR_INVALID_HANDLE;
  mPan = std::clamp(pan, -1.0f, 1.0f);
  mLevelMode = kLevelModePan;
  // A 3-D channel only stores the pan; setMode() sends it when the channel goes back to 2-D.
  if (is3D() || !apply) return TUNE_OK;
  TUNE_RESULT first = TUNE_OK;
  for (int i = 0; i < mNumRealChannels; ++i) {
    if (!mRealChannel[i]) continue;
    // With two or more real channels the even ones go hard left and the odd ones hard right; the
    // stored pan is sent only to a single one.
    const float value = mNumRealChannels >= 2 ? (i % 2 == 0 ? -1.0f : 1.0f) : mPan;
    TUNE_RESULT result = mRealChannel[i]->setPan(value, 1.0f);
    if (result != TUNE_OK && i == 0) return result;
    if (result != TUNE_OK && first == TUNE_OK) first = result;
  }
  return first;
}

TUNE_RESULT ChannelI::setFrequency(float frequency) {
  if (std::isnan(frequency)) return TUNE_ERR_INVALID_FLOAT;
  ChannelReal* real = mRealChannel[0];
  if (!real) return TUNE_ERR_INVALID_HANDLE;
  const bool wasBackward = mFrequency < 0.0f;
  // The real channel sets the limits. A negative frequency plays backward.
  mFrequency = std::clamp(frequency, real->mMinFrequency, real->mMaxFrequency);
  const float value = mFrequency;
  SoundI* sound = currentSound();
  // When the direction turns, the next sync point lies on the other side, so the cursor is placed
  // anew from the last position.
  if (mSyncPointCursor && sound && wasBackward != (value < 0.0f)) {
    placeSyncPointCursor(sound, mSyncPointLastPosition);
  }
  return forEachReal(this, [value](ChannelReal* r) { return r->setFrequency(value); });
}

// Uses two flags: kMuted is the caller's own wish, kMutedInEffect adds the groups' mute. Lifting a
// group's mute thus leaves a channel muted that was muted by itself.
TUNE_RESULT ChannelI::setMute(bool mute) {
  if (!mRealChannel[0]) return TUNE_ERR_INVALID_HANDLE;
  mFlags = mute ? (mFlags | kMuted) : (mFlags & ~kMuted);
  const bool effective = mute || groupMuted();
  // Has to be settled before setVolume() is called below, which reads it to choose between silence
  // and the stored volume.
  mFlags = effective ? (mFlags | kMutedInEffect) : (mFlags & ~kMutedInEffect);
  if (effective) {
    // Sent straight to the real channels, since setVolume(0) on this channel would overwrite the
    // stored volume.
    TUNE_RESULT result = forEachReal(this, [](ChannelReal* real) { return real->setVolume(0.0f); });
    if (result != TUNE_OK) return result;
    return updatePriority();
  }
  return setVolume(mVolume, true);
}

// Checks the position against the sound's length, moves every real channel, then sets the sync
// points to go on from there.
TUNE_RESULT ChannelI::setPosition(uint32_t position, uint32_t unit) {
  if (!mRealChannel[0]) return TUNE_ERR_INVALID_HANDLE;
  SoundI* sound = currentSound();
  if (!sound) return TUNE_ERR_INVALID_PARAM;
  constexpr uint32_t kSentenceUnits = TUNE_TIMEUNIT_SENTENCE_MS | TUNE_TIMEUNIT_SENTENCE_PCM |
                                      TUNE_TIMEUNIT_SENTENCE_PCMBYTES | TUNE_TIMEUNIT_SENTENCE |
                                      TUNE_TIMEUNIT_SENTENCE_SUBSOUND;
  // True only if the unit has sentence bits and no others.
  const bool sentenceUnit = (unit & kSentenceUnits) && !(unit & ~kSentenceUnits);
  if (sentenceUnit && (!sound->mSentence || sound->mSentenceLength < 1)) return TUNE_ERR_INVALID_PARAM;
  // A place within a sentence's entry is measured against that entry, by the real channel.
  if (!sentenceUnit || unit == TUNE_TIMEUNIT_SENTENCE) {
    uint32_t length = 0;
    TUNE_RESULT result = sound->getLength(&length, unit);
    if (result != TUNE_OK) return result;
    // The length itself is already out of range: with 1000 samples, 0 to 999 are accepted.
    if (position >= length) return TUNE_ERR_INVALID_POSITION;
  }
  TUNE_RESULT result =
      forEachReal(this, [=](ChannelReal* real) { return real->setPosition(position, unit); });
  if (result != TUNE_OK) return result;
  // The sync points continue from the new position.
  uint32_t pcm = 0;
  // Read back in samples because the request may have been in another unit.
  mRealChannel[0]->getPosition(&pcm, TUNE_TIMEUNIT_PCM);
  mSyncPointLastPosition = pcm;
  placeSyncPointCursor(sound, pcm);
  return TUNE_OK;
}

TUNE_RESULT ChannelI::getPosition(uint32_t* position, uint32_t unit) const {
  if (!position) return TUNE_ERR_INVALID_PARAM;
  if (!mRealChannel[0]) return TUNE_ERR_INVALID_HANDLE;
  return mRealChannel[0]->getPosition(position, unit);
}

// Moves the channel between group lists and keeps both member counts in step. A null group means
// the master group.
TUNE_RESULT ChannelI::setChannelGroup(ChannelGroupI* group, bool reapply) {
  if (!mRealChannel[0]) return TUNE_ERR_INVALID_HANDLE;
  ChannelGroupI* previous = mChannelGroup;
  if (previous) {
    mGroupNode.removeNode();
    --previous->mNumChannels;
  }
  ChannelGroupI* next = group ? group : mSystem->mMasterChannelGroup;
  mChannelGroup = next;
  if (next) {
    mGroupNode.addAfter(&next->mChannelHead);
    ++next->mNumChannels;
  }
  // Without reapply only the membership changes; DSP connections and levels stay as they were.
  if (!reapply) return TUNE_OK;
  TUNE_RESULT result =
      forEachReal(this, [=](ChannelReal* real) { return real->changeGroup(previous, next, false); });
  if (result != TUNE_OK) return result;
  // The channel's own flags are passed back in, so that they are combined with the new group's.
  // Mute comes before the volume, which depends on it.
  setMute((mFlags & kMuted) != 0);
  setPaused((mFlags & kPaused) != 0);
  result = setVolume(mVolume, true);
  if (result == TUNE_OK) result = apply2DLevels();
  if (result == TUNE_OK) result = setFrequency(mFrequency);
  return result;
}

// Sends the stored levels of the current level mode again. For a 3-D channel the pan and speaker
// mix calls return before they send anything.
TUNE_RESULT ChannelI::apply2DLevels() {
  switch (mLevelMode) {
    case kLevelModeSpeakerMix:
      return setSpeakerMix(mSpeakerMix, true);
    case kLevelModeSpeakerLevels:
      if (mLevels && mSystem) {
        const int columns = mSystem->mSpeakerLevelsPool.rowLength();
        for (int row = 0; row < mSystem->mOutputChannels; ++row) {
          // The levels lie row after row, one row per output speaker: with 8 columns, row 2 starts
          // at index 16.
          const float* levels = mLevels + row * columns;
          forEachReal(this, [=](ChannelReal* real) { return real->setSpeakerLevels(row, levels, columns); });
        }
      }
      return TUNE_OK;
    default:
      return setPan(mPan, true);
  }
}

TUNE_RESULT ChannelI::setDelay(int type, uint32_t hi, uint32_t lo) {
  const uint64_t clock = (static_cast<uint64_t>(hi) << 32) | lo;
  switch (type) {
    case 0:
      // A plain time in milliseconds, not a clock: update() counts it down by the time elapsed
      // once a stop is pending.
      mEndDelay = hi;
      return TUNE_OK;
    case 1:
      mDSPClockStart = clock;
      break;
    case 2:
      mDSPClockEnd = clock;
      break;
    case 3:
      mDSPClockPause = clock;
      // Tells getPaused() to ask the real channel, where this pause takes place.
      mFlags |= kPausedByDelay;
      break;
    default:
      return TUNE_ERR_INVALID_PARAM;
  }
  // All three clocks are sent together, so setting one does not lose the others.
  return forEachReal(this, [this](ChannelReal* real) {
    return real->setDSPClockDelay(mDSPClockStart, mDSPClockEnd, mDSPClockPause);
  });
}

TUNE_RESULT ChannelI::setSpeakerMix(const float levels[8], bool apply) {
  if (!levels) return TUNE_ERR_INVALID_PARAM;
  if (!mRealChannel[0]) return TUNE_ERR_INVALID_HANDLE;
  // Gains up to 5 are allowed. The input may be mSpeakerMix itself, as from apply2DLevels();
  // clamping element by element leaves it intact.
  for (int i = 0; i < 8; ++i) mSpeakerMix[i] = std::clamp(levels[i], 0.0f, 5.0f);
  mLevelMode = kLevelModeSpeakerMix;
  if (is3D() || !apply) return TUNE_OK;
  return forEachReal(this, [this](ChannelReal* real) { return real->setSpeakerMix(mSpeakerMix); });
}

TUNE_RESULT ChannelI::setSpeakerLevels(int speaker, const float* levels, int count, bool apply) {
  if (!levels) return TUNE_ERR_INVALID_PARAM;
  if (!mRealChannel[0]) return TUNE_ERR_INVALID_HANDLE;
  if (count > mSystem->mOutputChannels) return TUNE_ERR_TOOMANYCHANNELS;
  // From here on the speaker's levels are those of its output's row.
  const int row = outputRowOf(speaker);
  // Tells a speaker number out of range from one that has no output in the current speaker mode.
  if (row < 0) {
    return speaker < 0 || speaker >= mSystem->mOutputChannels ? TUNE_ERR_INVALID_PARAM
                                                              : TUNE_ERR_INVALID_SPEAKER;
  }
  // The table comes from the system's pool on first use and is kept for later calls.
  if (!mLevels) {
    mSystem->mSpeakerLevelsPool.allocLevels(&mLevels);
    if (!mLevels) return TUNE_ERR_MEMORY;
  }
  const int columns = mSystem->mSpeakerLevelsPool.rowLength();
  // Levels beyond the row's length are dropped; with fewer, the rest of the row keeps what it
  // held.
  for (int i = 0; i < count && i < columns; ++i)
    mLevels[row * columns + i] = std::clamp(levels[i], 0.0f, 1.0f);
  mLevelMode = kLevelModeSpeakerLevels;
  if (is3D() || !apply) return TUNE_OK;
  const float* levelsOfRow = mLevels + row * columns;
  return forEachReal(this,
                     [=](ChannelReal* real) { return real->setSpeakerLevels(row, levelsOfRow, count); });
}

int ChannelI::outputRowOf(int speaker) const {
  const int row = SystemI::speakerOutput(mSpeakerMode, speaker);
  return mSystem && row < mSystem->mOutputChannels ? row : -1;
}

TUNE_RESULT ChannelI::getSpeakerLevels(int speaker, float* levels, int count) const {
  const int row = outputRowOf(speaker);
  // The row is negative without a system too, so this test must come before mSystem is used.
  if (!levels || row < 0 || count < 0) return TUNE_ERR_INVALID_PARAM;
  const int columns = mSystem->mSpeakerLevelsPool.rowLength();
  if (count > columns) return TUNE_ERR_INVALID_PARAM;
  // A channel that has no table yet reads as silence.
  for (int i = 0; i < count; ++i) levels[i] = mLevels ? mLevels[row * columns + i] : 0.0f;
  return TUNE_OK;
}

// A null vector leaves the stored one alone. The changed flag goes up only if a component differs,
// so setting the same place every frame does not cause new distance work or a geometry request.
TUNE_RESULT ChannelI::set3DAttributes(const float* position, const float* velocity) {
  if (!mRealChannel[0]) return TUNE_ERR_INVALID_HANDLE;
  if (!is3D()) return TUNE_ERR_NEEDS3D;
  auto store = [this](float* into, const float* from) {
    if (!from) return;
    for (int i = 0; i < 3; ++i) {
      if (into[i] != from[i]) mFlags |= k3DChanged;
      into[i] = from[i];
    }
  };
  store(mPosition3D, position);
  store(mVelocity3D, velocity);
  return TUNE_OK;
}

TUNE_RESULT ChannelI::set3DOcclusion(float direct, float reverb) {
  if (!mRealChannel[0]) return TUNE_ERR_INVALID_HANDLE;
  if (!is3D()) return TUNE_ERR_NEEDS3D;
  // 0 lets everything through and 1 blocks it all: getAudibility() multiplies by one minus this
  // value.
  mOcclusionDirect = std::clamp(direct, 0.0f, 1.0f);
  mOcclusionReverb = std::clamp(reverb, 0.0f, 1.0f);
  TUNE_RESULT result = forEachReal(this, [this](ChannelReal* real) { return real->setVolume(mVolume); });
  if (result != TUNE_OK) return result;
  return updatePriority();
}

TUNE_RESULT ChannelI::setLoopCount(int count) {
  if (count < -1) return TUNE_ERR_INVALID_PARAM;
  if (!mRealChannel[0]) return TUNE_ERR_INVALID_HANDLE;
  return forEachReal(this, [count](ChannelReal* real) { return real->setLoopCount(count); });
}

TUNE_RESULT ChannelI::setLoopPoints(uint32_t start, uint32_t startUnit, uint32_t end, uint32_t endUnit) {
  if (!mRealChannel[0]) return TUNE_ERR_INVALID_HANDLE;
  for (uint32_t unit : {startUnit, endUnit}) {
    if (unit != TUNE_TIMEUNIT_MS && unit != TUNE_TIMEUNIT_PCM && unit != TUNE_TIMEUNIT_PCMBYTES) {
      return TUNE_ERR_FORMAT;
    }
  }
  if (!currentSound()) return TUNE_ERR_INVALID_PARAM;
  uint64_t first = 0, last = 0;
  mRealChannel[0]->toPCM(start, startUnit, &first);
  mRealChannel[0]->toPCM(end, endUnit, &last);
  // The end is part of the loop: 100 to 199 gives a length of 100. The upper limit keeps that
  // added 1 within 32 bits.
  if (last < first || last >= UINT32_MAX) return TUNE_ERR_INVALID_PARAM;
  return mRealChannel[0]->setLoopPoints(static_cast<uint32_t>(first),
                                        static_cast<uint32_t>(last - first + 1));
}

// Estimates how loud the channel is from its stored factors, without looking at the samples;
// updatePriority() sorts by the result.
TUNE_RESULT ChannelI::getAudibility(float* audibility, bool includeFade) const {
  if (!audibility) return TUNE_ERR_INVALID_PARAM;
  if (mFlags & kMuted) {
    *audibility = 0.0f;
    return TUNE_OK;
  }
  const float fade = includeFade ? mFadeVolume : 1.0f;
  if (!is3D()) {
    *audibility = mVolume * groupVolume() * fade;
    return TUNE_OK;
  }
  const float level = m3DLevel;
  // Mixes a 3-D factor with 1 by the channel's 3-D level: a factor of 0.2 at level 0.5 gives 0.6,
  // and at level 0 it has no effect.
  auto blend = [level](float factor) { return level < 1.0f ? (1.0f - level) + level * factor : factor; };
  const float groupFactor = mChannelGroup ? mChannelGroup->m3DDirectFactor : 1.0f;
  const float product = blend(mDistanceAttenuation) * blend(mConeGain) * blend(1.0f - mOcclusionDirect) *
                        blend(1.0f - mOtherDirect) * blend(groupFactor);
  *audibility = mVolume * product * fade * mDirectGain * groupVolume();
  return TUNE_OK;
}

// Hands out the channel's own arrays, not copies. For a stream these are the inner channels
// instead of the stream channel that holds them.
TUNE_RESULT ChannelI::getRealChannels(ChannelReal*** channels, int* count) {
  if (!channels || !count) return TUNE_ERR_INVALID_PARAM;
  ChannelReal* first = mRealChannel[0];
  if (first && first->hasInnerChannels()) {
    auto* stream = static_cast<ChannelStream*>(first);
    *channels = stream->mInner;
    *count = stream->mNumInner;
  } else {
    *channels = mRealChannel;
    *count = mNumRealChannels;
  }
  return TUNE_OK;
}

// Keeps the list in ascending order of key. The node is taken out first so that it is not compared
// with itself, and it goes behind others of the same key.
void ChannelI::sortInto(LinkedListNode* head, SortedChannelNode* node, uint32_t key) {
  node->removeNode();
  node->mKey = key;
  LinkedListNode* at = head->mNodeNext;
  while (at != head && static_cast<SortedChannelNode*>(at)->mKey <= key) at = at->mNodeNext;
  node->addBefore(at);
}

TUNE_RESULT ChannelI::updatePriority() {
  // A starting channel gets no place by loudness until setPaused(false) ends that state and calls
  // here again.
  if (mFlags & kStarting) return TUNE_OK;
  if (!mSystem || !mRealChannel[0]) return TUNE_ERR_INVALID_HANDLE;
  float audible = 0.0f;
  getAudibility(&audible, false);
  audible = std::clamp(audible, 0.0f, 1.0f);
  const float withFade = std::clamp(mFadeVolume * audible, 0.0f, 1.0f);

  bool wantVirtual = withFade <= mSystem->mVirtualVolume && (mSystem->mInitFlags & kInitVirtualByVolume);
  // With the direct path fully blocked the loudness is 0, yet the reverb may still be heard: such
  // a channel is kept real.
  if (wantVirtual && is3D() && (1.0f - mOcclusionDirect) * (1.0f - mOtherDirect) == 0.0f &&
      (1.0f - mOcclusionReverb) * (1.0f - mOtherReverb) > 0.0f) {
    wantVirtual = false;
  }
  // Also entered for a virtual channel that has grown loud enough, to make it real again.
  if (wantVirtual || (mFlags & kVirtual)) {
    TUNE_RESULT result = setVirtual(wantVirtual);
    if (result != TUNE_OK) return result;
  }

  // The priority comes first, then the loudness in thousandths. Priority 128 spans 128128 (full
  // volume) to 129128 (silent), and 129 starts at 129129, so loudness never outweighs a step of
  // priority. Lower numbers and louder channels come first.
  const auto base = static_cast<uint32_t>(mPriority * 1001 + 1000);
  const uint32_t key = base - static_cast<uint32_t>(withFade * 1000.0f);
  if (key != mSortedNode.mKey) sortInto(&mSystem->mChannelSortedHead, &mSortedNode, key);
  // Leaves the fade volume out, so a fade does not change the channel's place in its sound group.
  const uint32_t groupKey = base - static_cast<uint32_t>(audible * 1000.0f);
  SoundI* sound = currentSound();
  if (sound && sound->mSoundGroup && groupKey != mSoundGroupNode.mKey) {
    sortInto(&sound->mSoundGroup->mChannelHead, &mSoundGroupNode, groupKey);
  }
  return TUNE_OK;
}

}  // namespace TUNE
