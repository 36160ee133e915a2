/*
 * Runs a tracker song as a codec whose output is mixed on demand. The codec callbacks find the
 * song in the codec state and pass the call on; render() alternates between a tick, which moves
 * the song on, and mixing the samples that tick lasts through the sound card unit. Seeking and
 * measuring run the same ticks without mixing. The map of visited rows, present when a length was
 * asked for, is what ends a song that loops. Tracks, patterns and samples are loaded before
 * finishOpen(), and closeSong() takes everything down.
 */
#include "sound/codecs/tune_tracker_song.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_channel_real.h"
#include "sound/core/tune_channel_software.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_system.h"
#include "sound/dsp/tune_dsp_core.h"
#include "sound/dsp/tune_dsp_soundcard.h"
#include "sound/core/tune_output.h"
#include "sound/core/tune_sample.h"
#include "sound/dsp/tune_dspi.h"

namespace TUNE {

namespace {

// Silent ticks a length measurement (or a seek) may run: far beyond any real song, it bounds a file
// whose loops never settle. A fuzz build stops much sooner: a fuzzed song of 64 channels that never
// repeats a row took most of a minute per input there, running the same code over and over. 512
// ticks still play a fuzzed song row by row into its second pattern (at any speed up to 8 ticks a
// row, more than a 64-row pattern), at an eighth of what 4096 cost, which was most of an input's
// time.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr uint32_t kMaxMeasureTicks = 512;
#else
constexpr uint32_t kMaxMeasureTicks = 1000000;
#endif

TrackerSong* songOf(CodecState* state) {
  return static_cast<TrackerSong*>(state->codec);
}

TUNE_RESULT songClose(CodecState* state) {
  songOf(state)->closeSong();
  return TUNE_OK;
}

TUNE_RESULT songRead(CodecState* state, void* buffer, uint32_t bytes, uint32_t* bytesRead) {
  return songOf(state)->render(buffer, bytes, bytesRead);
}

TUNE_RESULT songSetPosition(CodecState* state, int, uint32_t position, uint32_t unit) {
  return songOf(state)->seek(position, unit);
}

TUNE_RESULT songGetLength(CodecState* state, uint32_t* length, uint32_t unit) {
  TrackerSong* song = songOf(state);
  if (!length) return TUNE_ERR_INVALID_PARAM;
  switch (unit) {
    case TUNE_TIMEUNIT_MODORDER:
      *length = static_cast<uint32_t>(song->mOrderCount);
      break;
    case TUNE_TIMEUNIT_MODPATTERN:
      *length = static_cast<uint32_t>(song->mPatternCount);
      break;
    case TUNE_TIMEUNIT_MODROW: {
      // The order is clamped before it indexes the list, and a pattern number past the loaded
      // patterns reports 0 rows.
      const int pattern = song->mOrders[std::clamp(song->mOrder, 0, TrackerSong::kMaxOrders - 1)];
      *length = pattern < song->mPatternArraySize ? static_cast<uint32_t>(song->mPatterns[pattern].rows) : 0;
      break;
    }
    case TUNE_TIMEUNIT_PCM:
      *length = song->mWave.lengthpcm;
      break;
    default:
      break;
  }
  return TUNE_OK;
}

TUNE_RESULT songGetPosition(CodecState* state, uint32_t* position, uint32_t unit) {
  TrackerSong* song = songOf(state);
  if (!position) return TUNE_ERR_INVALID_PARAM;
  switch (unit) {
    case TUNE_TIMEUNIT_MODORDER:
      *position = static_cast<uint32_t>(song->mOrder);
      break;
    case TUNE_TIMEUNIT_MODPATTERN:
      *position = song->mOrders[std::clamp(song->mOrder, 0, TrackerSong::kMaxOrders - 1)];
      break;
    case TUNE_TIMEUNIT_MODROW:
      *position = static_cast<uint32_t>(song->mRow);
      break;
    case TUNE_TIMEUNIT_PCM:
      *position = song->renderedPosition();
      break;
    default:
      break;
  }
  return TUNE_OK;
}

TUNE_RESULT songNumChannels(CodecState* state, int* channels) {
  if (!channels) return TUNE_ERR_INVALID_PARAM;
  *channels = songOf(state)->mTrackCount;
  return TUNE_OK;
}

TUNE_RESULT songSetChannelVolume(CodecState* state, int channel, float volume) {
  TrackerSong* song = songOf(state);
  // The range test is written as a negation so that a NaN volume, which fails both comparisons, is
  // refused too.
  if (channel < 0 || channel >= song->mTrackCount || !(volume >= 0.0f && volume <= 1.0f)) {
    return TUNE_ERR_INVALID_PARAM;
  }
  song->mTracks[channel]->mVolumeScale = volume;
  return TUNE_OK;
}

TUNE_RESULT songGetChannelVolume(CodecState* state, int channel, float* volume) {
  TrackerSong* song = songOf(state);
  if (channel < 0 || channel >= song->mTrackCount || !volume) return TUNE_ERR_INVALID_PARAM;
  *volume = song->mTracks[channel]->mVolumeScale;
  return TUNE_OK;
}

TUNE_RESULT songSetSpeed(CodecState* state, float speed) {
  TrackerSong* song = songOf(state);
  if (!(speed >= 0.0f)) return TUNE_ERR_INVALID_PARAM;
  song->mSpeedScale = speed;
  // Setting the same tempo again recomputes the samples per tick with the new speed. The tick
  // being mixed keeps the length it began with, so the change is heard from the next one.
  song->setBPM(song->mBPM);
  return TUNE_OK;
}

TUNE_RESULT songGetSpeed(CodecState* state, float* speed) {
  if (!speed) return TUNE_ERR_INVALID_PARAM;
  *speed = songOf(state)->mSpeedScale;
  return TUNE_OK;
}

TUNE_RESULT songGetSongChannel(CodecState* state, ChannelReal** channel) {
  if (!channel) return TUNE_ERR_INVALID_PARAM;
  SongRealChannel& song = songOf(state)->mSongChannel;
  // This channel is a member of the song and does not come from a pool's allocateChannel(), so it
  // is marked as taken here.
  song.mFlags |= ChannelReal::kAllocated;
  *channel = &song;
  return TUNE_OK;
}

TUNE_RESULT songTick(CodecState* state) {
  songOf(state)->tick(true);
  return TUNE_OK;
}

bool realPlaying(ChannelReal* real) {
  if (!real || (real->mFlags & ChannelReal::kStopped)) return false;
  bool playing = false;
  real->isPlaying(&playing, true);
  return playing;
}

}  // namespace

// Fills `out` with `frames` frames from the card, asking again while it delivers fewer than
// requested: 1024 frames that come as two lots of 512 raise the counter by two. Without a buffer
// nothing is mixed and the counter stays.
void mixSoundCard(SystemI* system, DSPSoundCard* card, uint8_t* out, uint32_t frames, uint32_t frameBytes,
                  uint32_t* mixCounter) {
  // The DSP lock is taken before the graph lock; code that holds both has to keep this order, or
  // two threads can wait for each other for ever.
  DSPLockGuard dspGuard(system->mDSPLock);
  DSPLockGuard graphGuard(system->mGraphLock);
  uint32_t done = 0;
  while (out && done < frames) {
    unsigned got = frames - done;
    const int result = card->execute(out + static_cast<size_t>(done) * frameBytes, &got,
                                     TrackerSong::kSpeakerModeStereoLinear, 2, (*mixCounter)++);
    // An error or an empty result would repeat without end, so the rest of the buffer becomes
    // silence and the loop is left.
    if (result != TUNE_OK || got == 0) {
      std::memset(out + static_cast<size_t>(done) * frameBytes, 0,
                  static_cast<size_t>(frames - done) * frameBytes);
      return;
    }
    done += got;
  }
}

// Drops the links to sound, unit and parent as well as stopping, because a channel left by its
// voice for the other one of its pair is no longer reached through that voice.
void stopVoiceChannel(ChannelReal* real) {
  real->markStopped();
  real->stop();
  real->mSound = nullptr;
  real->mDSP = nullptr;
  real->mParent = nullptr;
}

// The neighbours are joined first and the voice is then linked to itself, so that a second unlink
// touches no other voice.
void TrackerVoice::unlink() {
  mPrev->mNext = mNext;
  mNext->mPrev = mPrev;
  linkSelf();
}

// Gives a voice back for allocVoice() to hand out again. A voice whose real channel still sounds
// is left as it is, so a caller that must free it has to stop the channel or clear the pointer
// first, as stopAll() does.
void TrackerVoice::release(TrackerVoice* voice) {
  if (!voice || !voice->mInUse) return;
  if (realPlaying(voice->mChannel.mRealChannel[0])) return;
  // The unit is found through the voice's real channel, so it is removed while the voice still
  // belongs to its track.
  voice->mSong->removeVoiceUnit(voice);
  voice->unlink();
  voice->mUpdateFlags = 0;
  voice->mInUse = 0;
}

// Clears the note and the effect memories for a new start. The volume scale set by the user and
// the links of the voice list outlive it; reset() relinks the list and reloads the default volume
// and pan itself.
void TrackerTrack::clearState() {
  const float scale = mVolumeScale;
  TrackerVoice* next = mHead.mNext;
  TrackerVoice* prev = mHead.mPrev;
  mSampleIndex = mNote = 0;
  mTargetPeriod = mPortaTarget = mLoopRow = mLoopCount = 0;
  mPortaSpeed = mVibratoSpeed = mVibratoDepth = mTremoloSpeed = mTremoloDepth = 0;
  mVibratoPosition = mTremoloPosition = 0;
  mWaveControl = mOffsetMemory = mLastEffect = 0;
  mSlideMemory = mVolumeSlideMemory = mArpeggioMemory = mRetrigVolume = mRetrigInterval = 0;
  mTremorCounter = mTremorOn = mTremorOff = 0;
  mVolumeScale = scale;
  mHead.mNext = next;
  mHead.mPrev = prev;
}

// The scratch voice is a complete voice that makes no sound: it can be written to like the others,
// but playVoice() and applyVoice() return early for it, and it is not part of mVoices.
TrackerSong::TrackerSong() {
  mScratchVoice.linkSelf();
  mScratchVoice.mSample = &mDummySample;
  mScratchVoice.mSong = this;
}

TrackerSong::~TrackerSong() = default;

void TrackerSong::describe(CodecDescription* description) {
  description->version = kVersion;
  description->defaultasstream = 1;
  description->timeunits = kTimeUnits;
  description->close = songClose;
  description->read = songRead;
  description->setposition = songSetPosition;
  description->getlength = songGetLength;
  description->getposition = songGetPosition;
  description->getmusicnumchannels = songNumChannels;
  description->setmusicchannelvolume = songSetChannelVolume;
  description->getmusicchannelvolume = songGetChannelVolume;
  description->setmusicspeed = songSetSpeed;
  description->getmusicspeed = songGetSpeed;
}

// Kept apart from describe(), so a player offers the song channel and the outside tick by calling
// this as well.
void TrackerSong::describeSongChannel(CodecDescription* description) {
  description->getsongchannel = songGetSongChannel;
  description->songtick = songTick;
}

TUNE_RESULT TrackerSong::finetuneToFrequency(int finetune, uint32_t* frequency) {
  static constexpr uint32_t kTable[16] = {8363, 8413, 8463, 8529, 8581, 8651, 8723, 8757,
                                          7895, 7941, 7985, 8046, 8107, 8169, 8232, 8280};
  if (!frequency) return TUNE_ERR_INVALID_PARAM;
  const int index = finetune & 0xFF;
  *frequency = index < 16 ? kTable[index] : 8363;
  return TUNE_OK;
}

// One sine period in 256 steps with an amplitude of 64, built on the first call: position 64 gives
// 64 and 192 gives -64. The mask wraps any position, so -64 reads entry 192.
int TrackerSong::sine256(int position) {
  static const auto table = [] {
    struct Table {
      int8_t v[256];
    } t{};
    for (int i = 0; i < 256; ++i) t.v[i] = static_cast<int8_t>(std::lround(64.0 * std::sin(2.0 * M_PI * i / 256.0)));
    return t;
  }();
  return table.v[position & 255];
}

// Turns a tempo into samples per tick, with two fifths of the BPM as ticks per second. At 48000
// Hz, 125 BPM gives 50 ticks a second and 960 samples each; a speed scale of 2 halves that to 480.
// A tempo of zero or less counts as 1 BPM, which is the 0.4 set first.
void TrackerSong::setBPM(int bpm) {
  float ticksPerSecond = 0.4f;
  if (bpm > 0) {
    mBPM = bpm;
    ticksPerSecond = static_cast<float>(bpm) * 2.0f / 5.0f;
  } else {
    mBPM = 1;
  }
  ticksPerSecond *= mSpeedScale;
  // Near speed zero the last tick length is kept instead of dividing by almost nothing; render()
  // handles a speed of exactly zero by itself.
  if (ticksPerSecond < 0.01f) return;
  // At least one sample, so rendering always moves on.
  mSamplesPerTick = std::max(1, static_cast<int>(static_cast<float>(mWave.frequency) / ticksPerSecond));
}

// Turns a delay counted in rows into ticks at the current speed: 2 rows at speed 6 become 12
// ticks. The row count is cleared so that the same delay is not applied twice.
void TrackerSong::settlePatternDelay() {
  if (mPatternDelayRows == 0) return;
  mPatternDelay = mSpeed * mPatternDelayRows;
  mPatternDelayRows = 0;
}

// Takes the first free voice and links it right behind the track's list head, ahead of the older
// voices. With none free it fails and leaves `out` untouched.
TUNE_RESULT TrackerSong::allocVoice(TrackerTrack* track, TrackerVoice** out) {
  for (int i = 0; i < mVoiceCount; ++i) {
    TrackerVoice* voice = &mVoices[i];
    if (voice->mInUse) continue;
    voice->mInUse = 1;
    voice->mNext = track->mHead.mNext;
    voice->mPrev = &track->mHead;
    track->mHead.mNext->mPrev = voice;
    track->mHead.mNext = voice;
    // The envelopes are fixed point with 16 fraction bits. They and the fade are set here because
    // the voice may still hold the values of the note it played before.
    voice->mVolumeEnvelope = 64 << 16;
    voice->mPanEnvelope = 128 << 16;
    voice->mFadeVolume = 1024;
    *out = voice;
    return TUNE_OK;
  }
  return TUNE_ERR_INTERNAL;
}

// Units are kept one for each real channel, not one for each voice, hence twice the voice count. A
// player without units, or an index of -1 from realIndexOf(), gives null.
DSPI* TrackerSong::voiceUnit(int realIndex) const {
  if (!mVoiceUnits || realIndex < 0 || realIndex >= 2 * mVoiceCount) return nullptr;
  return mVoiceUnits[realIndex];
}

// The index found here is shared by mSoftwareChannels, the channel pool and mVoiceUnits, which is
// how a real channel leads to its unit.
int TrackerSong::realIndexOf(const TrackerVoice* voice) const {
  const ChannelReal* real = voice->mChannel.mRealChannel[0];
  if (!real || !mSoftwareChannels) return -1;
  for (int i = 0; i < 2 * mVoiceCount; ++i) {
    if (mSoftwareChannels[i] == real) return i;
  }
  return -1;
}

void TrackerSong::removeVoiceUnit(TrackerVoice* voice) {
  if (DSPI* unit = voiceUnit(realIndexOf(voice))) unit->remove();
}

// Starts a note on the voice's next real channel. Each voice owns two, mVoiceCount apart, and
// switches between them: with 4 voices, voice 1 plays on 1, then 5, then 1 again. `useUnit` puts
// that channel's unit into the note's signal path, and a null group means the song's own.
TUNE_RESULT TrackerSong::playVoice(TrackerSample* sample, TrackerVoice* voice, bool useUnit, ChannelGroupI* group) {
  if (voice == &mScratchVoice) return TUNE_OK;
  if (!sample || !sample->sound) return TUNE_ERR_INVALID_PARAM;
  const int index = voice->mIndex + (voice->mAlternate ? mVoiceCount : 0);
  ChannelReal* real = nullptr;
  TUNE_RESULT result = mChannelPool->allocateChannel(&real, index, 1, nullptr, false);
  if (result != TUNE_OK) return result;
  // Switched only after the allocation succeeded, so a failed start tries the same real channel
  // next time.
  if (mSoftwareChannels) voice->mAlternate ^= 1;
  ChannelI& channel = voice->mChannel;
  // The old note fades out on its real channel while the new one starts on the other.
  if (channel.mRealChannel[0]) channel.setVolume(0.0f, false);
  // Replaced after the volume call above, which still has to reach the old real channel.
  channel.mRealChannel[0] = real;
  channel.mNumRealChannels = 1;
  channel.mChannelGroup = group ? group : &mGroup;
  channel.mSpeakerMode = kSpeakerModeStereoLinear;
  // Played paused and never unpaused through the channel object: the channel stays out of the
  // system's priority lists, which hold only the system's own channels.
  result = channel.play(sample->sound, true, false, false);
  if (result != TUNE_OK) {
    channel.stopEx(ChannelI::kStopClearCallback);
    return result;
  }
  // The offset is applied while the channel is paused, so the beginning of the sample is not
  // heard, and cleared so that the next note does not inherit it.
  if (voice->mStartOffset) {
    channel.setPosition(voice->mStartOffset, TUNE_TIMEUNIT_PCM);
    voice->mStartOffset = 0;
  }
  if (DSPI* unit = voiceUnit(index)) {
    // The unit may still be connected from the last note on this real channel, so it is taken out
    // before it is added again. The note fading on the other channel has its own unit and is not
    // disturbed.
    unit->remove();
    if (useUnit) channel.addDSP(unit);
  }
  // Flag and real channel are changed together, without the channel object's own unpause.
  channel.mFlags &= ~ChannelI::kPaused;
  real->setPaused(false);
  // Carries out the waiting connection requests now, so that the note is connected before the next
  // mix.
  if (mSoftwareChannels) mSongSystem->flushDSPConnectionRequests(true);
  return TUNE_OK;
}

// Carries out what a tick asked of a voice through its update flags: start first, then volume, pan
// and frequency on the channel just started, and stop last.
void TrackerSong::applyVoice(TrackerVoice* voice, float volume, float frequency) {
  if (voice == &mScratchVoice) {
    voice->mUpdateFlags = 0;
    return;
  }
  uint16_t flags = voice->mUpdateFlags;
  // A period of zero has no usable frequency, so that update is dropped; the channel keeps the
  // frequency it has.
  if (voice->mPeriod + voice->mPeriodDelta == 0) flags &= ~TrackerVoice::kFrequency;
  ChannelI& channel = voice->mChannel;
  if (flags & TrackerVoice::kStart) {
    // A failed start replaces all other requests with a stop, so nothing is sent to a channel that
    // did not begin.
    if (playVoice(voice->mSample, voice) != TUNE_OK) flags = TrackerVoice::kStop;
  }
  if (channel.mRealChannel[0]) {
    if (flags & TrackerVoice::kVolume) channel.setVolume(volume, false);
    if (flags & TrackerVoice::kPan) {
      // Pan 128 is the centre: with a separation of 1, 192 gives 0.5 and 0 gives -1. A smaller
      // separation draws the voices towards the middle.
      channel.setPan(static_cast<float>(voice->mPan - 128) * mPanSeparation / 128.0f, true);
    }
    if (flags & TrackerVoice::kFrequency) channel.setFrequency(frequency);
  }
  if (flags & TrackerVoice::kStop) {
    channel.stopEx(ChannelI::kStopClearCallback);
    mSongSystem->flushDSPConnectionRequests(true);
    voice->mStartOffset = 0;
  }
  // Cleared at the end of every path, or the next call would start the same note again.
  voice->mUpdateFlags = 0;
}

// Silences every voice and marks the song both finished and not playing. Callers that go on using
// the song, such as reset() and seek(), have to set those two again afterwards.
void TrackerSong::stopAll() {
  mFinished = 1;
  mPlaying = 0;
  for (int t = 0; t < mTrackCount; ++t) {
    TrackerTrack* track = mTracks[t];
    if (!track) continue;
    // Each pass takes the current voice off the track's list, which is what brings the loop to its
    // end.
    while (TrackerVoice* voice = track->currentVoice()) {
      voice->mChannel.stopEx(ChannelI::kStopClearCallback);
      // Done before the pointer is cleared, since the unit is looked up through it. With the
      // pointer gone, release() sees nothing playing and lets the voice go.
      removeVoiceUnit(voice);
      voice->mChannel.mRealChannel[0] = nullptr;
      TrackerVoice::release(voice);
      if (voice->mInUse) voice->unlink();  // cannot happen without a real channel; never loop
      voice->mInUse = 0;
    }
  }
  // Notes fading out on a voice's other real channel stop too.
  if (mChannelPool) {
    for (int i = 0; i < mChannelPool->mNumChannels; ++i) {
      ChannelReal* real = mChannelPool->mChannel[i];
      if (real && !(real->mFlags & ChannelReal::kStopped)) stopVoiceChannel(real);
    }
    mSongSystem->flushDSPConnectionRequests(true);
  }
}

// Takes the song back to its first row with default speed, tempo and volumes. Every track up to
// mTrackCount must exist. The volumes set on the tracks and the mix counter survive unless the
// song is being opened, and the speed scale is left alone in both cases.
void TrackerSong::reset(bool fromOpen) {
  stopAll();
  mGlobalVolume = mDefaultGlobalVolume;
  mSpeed = mDefaultSpeed;
  mOrder = mRow = 0;
  if (fromOpen) mMixCounter = 1;
  mGroup.mChannelHead.initNode();
  mGroup.mNumChannels = 0;
  mGroup.mSystem = mSongSystem;
  // The voices mix into the player's channel head when it has made one, otherwise straight into
  // the sound card unit.
  mGroup.mDSPHead = mGroup.mDSPMixTarget = mChannelHead ? mChannelHead : mTarget;
  mGroup.mVolume = mGroup.mRealVolume = mGroup.mPitch = mGroup.mRealPitch = 1.0f;
  mGroup.m3DDirectFactor = mGroup.m3DReverbFactor = 1.0f;
  mGroup.mParent = nullptr;
  mSamplesLeft = 0;
  mTick = 0;
  mPatternDelay = mPatternDelayRows = 0;
  mPCMPosition = 0;
  mPositionBase = 0;
  mFromOrder = false;
  mFinished = 0;
  mNextOrder = mNextRow = 0;
  // Old marks would make the first row look like a repeat and end the song at once. The map is
  // sized from the order count, so that count must not grow once the map exists.
  if (mVisited) std::memset(mVisited, 0, static_cast<size_t>(mOrderCount) * kVisitedRows);
  setBPM(mDefaultBPM);
  for (int t = 0; t < mTrackCount; ++t) {
    TrackerTrack* track = mTracks[t];
    track->clearState();
    track->mHead.linkSelf();
    track->mDefaultVolume = mDefaultVolume[t];
    track->mDefaultPan = mDefaultPan[t];
    if (fromOpen) track->mVolumeScale = 1.0f;
  }
  for (int i = 0; i < mVoiceCount; ++i) {
    TrackerVoice* voice = &mVoices[i];
    // Which of its two real channels the voice uses next is carried across the reset.
    const uint8_t alternate = voice->mAlternate;
    voice->linkSelf();
    voice->mInUse = 0;
    voice->mAlternate = alternate;
    voice->mSample = &mDummySample;
    voice->mUpdateFlags = 0;
    voice->mPeriod = voice->mVolume = voice->mVolumeDelta = voice->mPeriodDelta = 0;
    voice->mPan = 128;
    voice->mStartOffset = 0;
    voice->mChannel.init();
    voice->mChannel.mSystem = mSongSystem;
    voice->mChannel.mSpeakerMode = kSpeakerModeStereoLinear;
    voice->mIndex = i;
    voice->mSong = this;
  }
  mScratchVoice.linkSelf();
  // Set again here because stopAll() at the top cleared it.
  mPlaying = 1;
}

// Fills the buffer tick by tick; mSamplesLeft carries an unfinished tick over to the next call.
// With 960 samples a tick, a request for 1024 frames mixes 960, ticks again, mixes 64 and leaves
// 896. Returns end of file with the whole frames made when the song stops before the buffer is
// full.
TUNE_RESULT TrackerSong::render(void* buffer, uint32_t bytes, uint32_t* bytesRead) {
  if (bytesRead) *bytesRead = 0;
  // Output is stereo, so 16-bit samples make frames of 4 bytes and float samples frames of 8.
  const uint32_t frameBytes = static_cast<uint32_t>(soundFormatBits(mWave.format)) / 8 * 2;
  if (frameBytes == 0 || !mTarget) return TUNE_ERR_FORMAT;
  const uint32_t frames = bytes / frameBytes;
  if (mPlaying && mSpeedScale == 0.0f) {
    if (bytesRead) *bytesRead = bytes;
    return TUNE_OK;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  auto* card = static_cast<DSPSoundCard*>(mTarget);
  uint32_t done = 0;
  while (done < frames && mPlaying && !ended()) {
    if (mSamplesLeft == 0) {
      tick(true);
      // The tick that stops the song, or meets the row it plays again, is past its end: nothing of
      // it is heard, as nothing of it is measured.
      if (!mPlaying || ended()) break;
      // Read after the tick, because the tick may have changed the tempo and then already lasts
      // the new length.
      mSamplesLeft = static_cast<uint32_t>(mSamplesPerTick);
    }
    const uint32_t chunk = std::min(mSamplesLeft, frames - done);
    mixSoundCard(mSongSystem, card, out ? out + static_cast<size_t>(done) * frameBytes : nullptr, chunk, frameBytes,
                 &mMixCounter);
    mSamplesLeft -= chunk;
    done += chunk;
  }
  // Reports the size the caller asked for, even when it is not a whole number of frames.
  if (done == frames) {
    if (bytesRead) *bytesRead = bytes;
    return TUNE_OK;
  }
  // A stopped song ends the data: silence after it, never the caller's old buffer contents.
  if (out) std::memset(out + static_cast<size_t>(done) * frameBytes, 0, bytes - static_cast<size_t>(done) * frameBytes);
  if (bytesRead) *bytesRead = done * frameBytes;
  return TUNE_ERR_FILE_EOF;
}

// Moves to an order or to a sample position. An order is reached by a reset and a jump, with no
// row before it played; a sample position is reached by running the ticks up to it, so the effects
// on the way take hold.
TUNE_RESULT TrackerSong::seek(uint32_t position, uint32_t unit) {
  if (unit == TUNE_TIMEUNIT_MODORDER) {
    const int order = static_cast<int>(std::min<uint32_t>(position, kMaxOrders - 1));
    reset(false);
    mOrder = mNextOrder = order;
    if (mVisited) {
      // The song goes on from the order to the first row it plays again. When that comes sooner
      // than the measured length, its time line starts that much later, so that it ends where the
      // sound's length does; when later (the orders after the end of a song that loops before
      // them), the sound is as long as what the song now plays.
      const uint64_t left = std::min<uint64_t>(lengthToEnd(), kNoLength - 1);
      reset(false);
      mOrder = mNextOrder = order;
      mPositionBase = left < mMeasuredLength ? static_cast<uint32_t>(mMeasuredLength - left) : 0;
      mWave.lengthpcm = std::max(mMeasuredLength, static_cast<uint32_t>(left));
    }
    // Tells the next seek by samples that the position is on a shifted time line and that it has
    // to start over.
    mFromOrder = true;
    return TUNE_OK;
  }
  if (unit != TUNE_TIMEUNIT_PCM) return TUNE_ERR_FORMAT;
  if (position == renderedPosition() && !mFromOrder) return TUNE_OK;
  // Behind the place reached, or off the song's own time line after a seek by order: from the
  // start again.
  bool restarted = false;
  if (position < renderedPosition() || mFromOrder) {
    reset(false);
    restarted = true;
    if (mVisited) mWave.lengthpcm = mMeasuredLength;  // the song from its start again
  }
  const uint8_t playing = mPlaying;
  uint32_t ticks = 0;
  // If each tick adds 960 samples, a seek from the start to 2000 runs three ticks to 2880 and
  // leaves 880 of the third to be mixed. A place inside the tick already begun runs none and just
  // shortens what is left of it. The tick limit bounds the work for a far position.
  while (mPCMPosition < position && ticks++ < kMaxMeasureTicks) {
    const uint32_t before = mPCMPosition;
    tick(true);
    if (mPCMPosition <= before) break;  // a wrapped position cannot go further
  }
  // The tick that holds the position plays on from there.
  mSamplesLeft = mPCMPosition > position ? mPCMPosition - position : 0;
  // The rows run through after a restart leave voices sounding, so they are silenced. stopAll()
  // overwrites both states: mPlaying returns to its value before the ticks, while mFinished keeps
  // what the ticks found, so a seek past the end stays finished.
  if (restarted) {
    const uint8_t finished = mFinished;
    stopAll();
    mPlaying = playing;
    mFinished = finished;
  }
  return TUNE_OK;
}

// Adds up the ticks from the current place until the song finishes or the tick limit is met. The
// sum has 64 bits because a tick at 1 BPM and 48000 Hz lasts about 120000 samples, and a million
// of those pass 32 bits.
uint64_t TrackerSong::lengthToEnd() {
  uint64_t length = 0;
  uint32_t ticks = 0;
  while (!mFinished && ticks++ < kMaxMeasureTicks) {
    // The tick length is read after the tick, as render() does, so that a tempo change counts from
    // the same tick in both.
    tick(false);
    // The tick that meets the first repeated row plays nothing: the song ended before it.
    if (!mFinished) length += static_cast<uint32_t>(mSamplesPerTick);
  }
  return length;
}

// Plays the song silently from its start and keeps the result just below kNoLength, the value that
// stands for an unmeasured length. The song is left stopped with its map used up, so a reset must
// follow.
TUNE_RESULT TrackerSong::measure() {
  reset(false);
  mMeasuredLength = static_cast<uint32_t>(std::min<uint64_t>(lengthToEnd(), kNoLength - 1));
  mWave.lengthpcm = mMeasuredLength;
  stopAll();
  return TUNE_OK;
}

// Marks a row as played and tells whether it had been already. Each order has its own run of
// kVisitedRows marks, so the same pattern at two orders is no repeat. Without a map, or outside
// it, the answer is false and the song plays on.
bool TrackerSong::visit(int order, int row) {
  if (!mVisited || order < 0 || order >= mOrderCount || row < 0 || row >= kVisitedRows) return false;
  uint8_t& mark = mVisited[static_cast<size_t>(order) * kVisitedRows + row];
  if (mark) return true;
  mark = 1;
  return false;
}

// Gives the cells of the current row, or null when there is no row to play. The song is marked
// finished only if a map exists; an unmeasured song goes on looping.
TrackerNote* TrackerSong::startRow() {
  TrackerNote* cells = cellsAt(mOrder, mRow);
  if (!cells) {
    // No order to play (an empty order list): the measured song ends here.
    if (mVisited) mFinished = 1;
    return nullptr;
  }
  if (visit(mOrder, mRow)) {
    mFinished = 1;
    return nullptr;
  }
  return cells;
}

// Takes back the marks of rows that are to be played again on purpose, so that visit() does not
// end the song there. Both ends of the range are included, and the range is cut to the map.
void TrackerSong::clearVisited(int order, int fromRow, int toRow) {
  if (!mVisited || order < 0 || order >= mOrderCount) return;
  fromRow = std::max(fromRow, 0);
  toRow = std::min(toRow, kVisitedRows - 1);
  for (int row = fromRow; row <= toRow; ++row) mVisited[static_cast<size_t>(order) * kVisitedRows + row] = 0;
}

// Sample numbers count from 1, so number 1 is mSamples[0]. Zero and unknown numbers give the dummy
// sample, which spares callers a null check.
TrackerSample* TrackerSong::sampleFor(int index) {
  if (index < 1 || index > mSampleCount || !mSamples) return &mDummySample;
  return &mSamples[index - 1];
}

// Cells lie row after row with one for each track: with 4 tracks, row 3 starts at cell 12. A bad
// order, pattern or row gives null.
TrackerNote* TrackerSong::cellsAt(int order, int row) {
  if (order < 0 || order >= mOrderCount) return nullptr;
  const int pattern = mOrders[order];
  if (pattern >= mPatternArraySize) return nullptr;
  const TrackerPattern& p = mPatterns[pattern];
  if (!p.cells || row < 0 || row >= p.rows) return nullptr;
  return p.cells + static_cast<size_t>(row) * mTrackCount;
}

// The count must fit the mTracks array. Tracks are built in zeroed memory from the sound
// allocator, so closeSong() destroys and frees them by hand.
TUNE_RESULT TrackerSong::allocTracks(int count) {
  mTrackCount = count;
  for (int t = 0; t < count; ++t) {
    void* memory = TUNE_MEMORY_CALLOC(sizeof(TrackerTrack), kMemoryKind);
    if (!memory) return TUNE_ERR_MEMORY;
    mTracks[t] = new (memory) TrackerTrack();
    mTracks[t]->mHead.linkSelf();
  }
  return TUNE_OK;
}

// Needs the track count, so it comes after allocTracks(). Every pattern begins with 64 empty rows.
TUNE_RESULT TrackerSong::allocPatterns(int count) {
  mPatterns = static_cast<TrackerPattern*>(TUNE_MEMORY_CALLOC(sizeof(TrackerPattern) * std::max(count, 1),
                                                              kMemoryKind));
  if (!mPatterns) return TUNE_ERR_MEMORY;
  // Set before the cells are allocated, so that closeSong() frees those already made when a later
  // one fails.
  mPatternArraySize = count;
  for (int p = 0; p < count; ++p) {
    mPatterns[p].rows = 64;
    mPatterns[p].cells = static_cast<TrackerNote*>(
        TUNE_MEMORY_CALLOC(sizeof(TrackerNote) * 64 * static_cast<size_t>(std::max(mTrackCount, 1)), kMemoryKind));
    if (!mPatterns[p].cells) return TUNE_ERR_MEMORY;
  }
  return TUNE_OK;
}

TUNE_RESULT TrackerSong::createSample(TrackerSample* sample, uint32_t frames, int channels, int format,
                                      bool loop) {
  // A software sample the loader fills through lock and unlock.
  const uint32_t mode = TUNE_SOFTWARE_MIX | TUNE_2D | (loop ? TUNE_LOOP_NORMAL : TUNE_LOOP_OFF);
  SampleSoftware* created = nullptr;
  TUNE_RESULT result = SampleSoftware::create(mSongSystem, mode, frames, format, channels,
                                              static_cast<float>(std::max<uint32_t>(sample->baseFrequency, 1)),
                                              false, &created);
  if (result != TUNE_OK) return result;
  // Stored before the loop points are set: if that step fails, the song already owns the sound and
  // releases it on closing.
  sample->sound = created;
  if (loop) {
    // The end of the loop is its last sample: a start of 100 and a length of 50 loop 100 to 149. A
    // looped sample therefore needs a length of at least 1.
    result = created->setLoopPoints(sample->loopStart, TUNE_TIMEUNIT_PCM, sample->loopStart + sample->loopLength - 1,
                                    TUNE_TIMEUNIT_PCM);
  }
  return result;
}

// A format named by the caller wins; otherwise software mixing gives float and the rest 16-bit.
// The length stays unknown until measure() fills it in.
TUNE_RESULT TrackerSong::setOutputFormat(uint32_t mode, TUNE_CREATESOUNDEXINFO* info) {
  mWave.format = info && info->format > 0 ? info->format
                 : (mode & TUNE_SOFTWARE_MIX) ? TUNE_SOUND_FORMAT_PCMFLOAT
                                               : TUNE_SOUND_FORMAT_PCM16;
  if (soundFormatBits(mWave.format) == 0) return TUNE_ERR_FORMAT;
  mWave.channels = 2;
  // A rate the player has already set is kept; the system's output rate is the fallback.
  if (mWave.frequency <= 0) mWave.frequency = mSongSystem->mOutputRate;
  mWave.lengthbytes = mState.filesize;
  mWave.lengthpcm = kNoLength;
  mWave.blockalign = static_cast<uint32_t>(soundFormatBits(mWave.format)) / 8 * 2;
  mState.waveformat = &mWave;
  mState.numsubsounds = 0;
  return TUNE_OK;
}

// Makes the voices and a private pool with two real channels for each, so that an old note can
// fade while the new one starts.
TUNE_RESULT TrackerSong::createVoices(int count) {
  SystemI* system = mSongSystem;
  mVoiceCount = count;
  mVoices = static_cast<TrackerVoice*>(TUNE_MEMORY_CALLOC(sizeof(TrackerVoice) * mVoiceCount, kMemoryKind));
  if (!mVoices) return TUNE_ERR_MEMORY;
  for (int i = 0; i < mVoiceCount; ++i) new (&mVoices[i]) TrackerVoice();

  void* memory = TUNE_MEMORY_CALLOC(sizeof(ChannelPool), kMemoryKind);
  if (!memory) return TUNE_ERR_MEMORY;
  mChannelPool = new (memory) ChannelPool();
  const int realCount = 2 * mVoiceCount;
  TUNE_RESULT result = mChannelPool->init(system, reinterpret_cast<Output*>(system->mSoftware), realCount);
  if (result != TUNE_OK) return result;
  mSoftwareChannels =
      static_cast<ChannelReal**>(TUNE_MEMORY_CALLOC(sizeof(ChannelReal*) * realCount, kMemoryKind));
  if (!mSoftwareChannels) return TUNE_ERR_MEMORY;
  for (int i = 0; i < realCount; ++i) {
    void* channelMemory = TUNE_MEMORY_CALLOC(sizeof(ChannelSoftware), kMemoryKind);
    if (!channelMemory) return TUNE_ERR_MEMORY;
    auto* real = new (channelMemory) ChannelSoftware();
    // The array and the pool hold the same channels at the same indexes. The pool owns them; the
    // array is for looking them up, and closing frees just the array.
    mSoftwareChannels[i] = real;
    result = mChannelPool->setChannel(i, real);
    if (result != TUNE_OK) return result;
  }
  return TUNE_OK;
}

// The visited map is made only when a mode asks for a length. It stays after the measurement, so
// that playback ends at the very row where the measurement did.
TUNE_RESULT TrackerSong::measureAndReset(uint32_t mode) {
  if (mode & (kModeLength | kModeAccurateLength)) {
    mVisited = static_cast<uint8_t*>(
        TUNE_MEMORY_CALLOC(static_cast<size_t>(std::max(mOrderCount, 1)) * kVisitedRows, kMemoryKind));
    if (!mVisited) return TUNE_ERR_MEMORY;
    TUNE_RESULT result = measure();
    if (result != TUNE_OK) return result;
    // The measured length is exact: streams end there, and after a seek by order where the song
    // then ends.
    mFlags |= kFlagLengthExact | kFlagLengthBySeek;
  }
  // The reset that opens the song for playing; it also undoes the stopped state measure() leaves
  // behind.
  reset(true);
  return TUNE_OK;
}

// Last step of opening, run once the tracks, orders and default values are loaded. The format
// comes first because the sound card unit is made for it, and the unit comes before the reset that
// points the song's group at it. A failure returns at once and leaves the parts made so far to
// closeSong().
TUNE_RESULT TrackerSong::finishOpen(uint32_t mode, TUNE_CREATESOUNDEXINFO* info, const char* unitName) {
  SystemI* system = mSongSystem;
  TUNE_RESULT result = setOutputFormat(mode, info);
  if (result != TUNE_OK) return result;
  TUNE_DSP_DESCRIPTION_EX description = SystemI::unitDescription(unitName, kDSPCategorySoundCard);
  description.channels = 2;
  description.mFormat = mWave.format;
  result = system->createDSP(&description, &mTarget);
  if (result != TUNE_OK) return result;
  mTarget->setDefaults(static_cast<float>(system->mOutputRate), 1.0f, 0.0f, 128);
  mTarget->setFlags(kDSPFlagActive);
  result = createVoices(mTrackCount);
  if (result != TUNE_OK) return result;
  return measureAndReset(mode);
}

// Copes with a song that was opened only in part and with a second call, since each pointer is
// tested and then cleared. Voices stop first, while their channels and units still exist.
void TrackerSong::closeSong() {
  if (mChannelPool) {
    stopAll();
    mChannelPool->release();  // closes and frees the real channels
    mChannelPool = nullptr;
  }
  if (mTarget) {
    mTarget->release(false);
    mTarget = nullptr;
  }
  mChannelHead = nullptr;  // the player that made it releases it
  if (mVoiceUnits) {
    // Relies on the voice count, so the units go before the voices reset it to zero.
    for (int i = 0; i < 2 * mVoiceCount; ++i) {
      if (mVoiceUnits[i]) mVoiceUnits[i]->release(false);
    }
    TUNE_MEMORY_FREE(mVoiceUnits);
    mVoiceUnits = nullptr;
  }
  // The sounds are released after the real channels that played them are gone.
  for (int i = 0; mSamples && i < mSampleCount; ++i) {
    if (mSamples[i].sound) mSamples[i].sound->release();
  }
  if (mSamples) TUNE_MEMORY_FREE(mSamples);
  mSamples = nullptr;
  mSampleCount = 0;
  if (mVoices) {
    for (int i = 0; i < mVoiceCount; ++i) mVoices[i].~TrackerVoice();
    TUNE_MEMORY_FREE(mVoices);
  }
  mVoices = nullptr;
  mVoiceCount = 0;
  if (mSoftwareChannels) TUNE_MEMORY_FREE(mSoftwareChannels);
  mSoftwareChannels = nullptr;
  for (int p = 0; mPatterns && p < mPatternArraySize; ++p) {
    if (mPatterns[p].cells) TUNE_MEMORY_FREE(mPatterns[p].cells);
  }
  if (mPatterns) TUNE_MEMORY_FREE(mPatterns);
  mPatterns = nullptr;
  mPatternArraySize = 0;
  // Walks the whole array instead of mTrackCount, so tracks made before a failed allocation are
  // freed as well.
  for (TrackerTrack*& track : mTracks) {
    if (!track) continue;
    track->~TrackerTrack();
    TUNE_MEMORY_FREE(track);
    track = nullptr;
  }
  mTrackCount = 0;
  if (mVisited) TUNE_MEMORY_FREE(mVisited);
  mVisited = nullptr;
  // The codec state pointed at the song's own wave format, which must not be read after closing.
  mState.waveformat = nullptr;
}

}  // namespace TUNE
