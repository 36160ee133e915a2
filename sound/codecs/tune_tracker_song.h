// The tracker player base: what the module players (MOD, S3M) share. A song is the codec instance;
// it owns the orders, patterns and samples, a pool of voices that each play through a channel
// object over the song's own real software channels, one soundcard-kind target unit that mixes
// them, and the timing that turns rendered samples into ticks. Reading the sound renders the song.
// The players add their loader, their row and tick code and their volume and frequency formulas.
#pragma once

#include <cstdint>

#include "sound/codecs/tune_codec.h"
#include "sound/codecs/tune_song_real_channel.h"
#include "sound/core/tune_channelgroupi.h"
#include "sound/core/tune_channeli.h"

namespace TUNE {

class ChannelPool;
class ChannelReal;
class DSPI;
class DSPSoundCard;
class SoundI;
class SystemI;
class TrackerSong;

// One pattern cell. Note 0 = none; 255 is the S3M note cut.
struct TrackerNote {
  uint8_t note;
  uint8_t sample;  // 1-based, 0 = none
  uint8_t volume;  // volume column, 0 = none
  uint8_t effect;
  uint8_t parameter;
};

struct TrackerPattern {
  int rows;
  TrackerNote* cells;  // rows x tracks, row-major
};

struct TrackerSample {
  SoundI* sound;           // null for an empty sample
  uint32_t baseFrequency;  // Hz at the reference note
  uint8_t defaultVolume;   // 0..64
  uint32_t loopStart;      // samples
  uint32_t loopLength;     // samples
};

// Mixes `frames` stereo frames of a song's soundcard unit into `out` (nothing for null) under the
// system's DSP and graph locks; frames a failed mix leaves are silent.
void mixSoundCard(SystemI* system, DSPSoundCard* card, uint8_t* out, uint32_t frames, uint32_t frameBytes,
                  uint32_t* mixCounter);

// Stops the real channel a voice played through and detaches it from its sound, unit and parent.
void stopVoiceChannel(ChannelReal* real);

class TrackerVoice {
 public:
  enum UpdateFlags : uint16_t {
    kFrequency = 0x1,
    kVolume = 0x2,
    kPan = 0x4,
    kStart = 0x8,
    kStop = 0x20,
  };

  // Unlinks a voice whose channel has ended and frees its pool slot.
  static void release(TrackerVoice* voice);
  void linkSelf() { mNext = mPrev = this; }
  void unlink();

  TrackerVoice* mNext = nullptr;
  TrackerVoice* mPrev = nullptr;
  int mIndex = 0;
  uint8_t mInUse = 0;
  uint8_t mAlternate = 0;
  ChannelI mChannel;
  TrackerSample* mSample = nullptr;
  TrackerSong* mSong = nullptr;
  uint16_t mUpdateFlags = 0;
  int mPeriod = 0;
  int mVolume = 0;
  int mPan = 128;
  int mVolumeDelta = 0;
  int mPeriodDelta = 0;
  uint32_t mStartOffset = 0;
  int mVolumeEnvelope = 64 << 16;
  int mPanEnvelope = 128 << 16;
  int mFadeVolume = 1024;
};

// One pattern track: the head of its voice list, and the player's per-track state.
struct TrackerTrack {
  TrackerVoice mHead;  // first voice after the head = the track's current voice
  uint16_t mSampleIndex = 0;
  uint16_t mNote = 0;
  int mTargetPeriod = 0;
  uint8_t mDefaultPan = 128;
  uint8_t mDefaultVolume = 0;
  float mVolumeScale = 1.0f;
  // Effect memories.
  int mPortaTarget = 0;
  uint8_t mPortaSpeed = 0;
  int8_t mVibratoPosition = 0;
  uint8_t mVibratoSpeed = 0;
  uint8_t mVibratoDepth = 0;
  int8_t mTremoloPosition = 0;
  uint8_t mTremoloSpeed = 0;
  uint8_t mTremoloDepth = 0;
  uint8_t mWaveControl = 0;  // low nibble vibrato, high nibble tremolo
  uint8_t mOffsetMemory = 0;
  int mLoopRow = 0;
  int mLoopCount = 0;
  uint8_t mLastEffect = 0;
  // S3M memories.
  uint8_t mSlideMemory = 0;
  uint8_t mVolumeSlideMemory = 0;
  uint8_t mArpeggioMemory = 0;
  uint8_t mRetrigVolume = 0;
  uint8_t mRetrigInterval = 0;
  uint8_t mTremorCounter = 0;
  uint8_t mTremorOn = 0;
  uint8_t mTremorOff = 0;

  TrackerVoice* currentVoice() { return mHead.mNext == &mHead ? nullptr : mHead.mNext; }
  // Clears the effect state (reset), keeping the volume scale and the list head.
  void clearState();
};

class TrackerSong : public Codec {
 public:
  static constexpr int kMaxTracks = 64;
  static constexpr int kMaxOrders = 256;
  static constexpr int kVisitedRows = 256;
  static constexpr int kTagKindModule = 9;
  static constexpr uint32_t kNoLength = 0xFFFFFFFFu;
  // Open-mode bits that measure the song (and so give it a length): the sample bit, which streams
  // drop, and the accurate-length bit, which they keep.
  static constexpr uint32_t kModeLength = TUNE_DECODED_SAMPLE;
  static constexpr uint32_t kModeAccurateLength = 0x4000;
  static constexpr uint32_t kTimeUnits = TUNE_TIMEUNIT_PCM | TUNE_TIMEUNIT_MODORDER | TUNE_TIMEUNIT_MODROW |
                                         TUNE_TIMEUNIT_MODPATTERN;
  static constexpr int kSpeakerModeStereoLinear = 1000;

  TrackerSong();
  ~TrackerSong() override;

  // One tick of the player: the row on tick 0, the tick effects otherwise.
  virtual void tick(bool audible) = 0;

  // Fills the description fields every tracker player shares: closing, rendering and seeking the
  // song, its length, position and music controls.
  static void describe(CodecDescription* description);
  // Adds the entries through which the song plays on its own real channel.
  static void describeSongChannel(CodecDescription* description);

  // Voices.
  TUNE_RESULT allocVoice(TrackerTrack* track, TrackerVoice** voice);
  // Starts the sample on the voice's other real channel, in `group` (the song's own when null),
  // through the real channel's own unit when the song has them and `useUnit` asks for it.
  TUNE_RESULT playVoice(TrackerSample* sample, TrackerVoice* voice, bool useUnit = false,
                        ChannelGroupI* group = nullptr);
  // The per-voice unit of a real channel index, or null.
  DSPI* voiceUnit(int realIndex) const;
  // The index of the voice's current real channel, or -1.
  int realIndexOf(const TrackerVoice* voice) const;
  // Takes the unit of the voice's current real channel out of the graph.
  void removeVoiceUnit(TrackerVoice* voice);
  // Applies a voice's update flags in their fixed order with the player's output values.
  void applyVoice(TrackerVoice* voice, float volume, float frequency);
  void stopAll();
  void reset(bool fromOpen);
  void setBPM(int bpm);
  // A pattern delay asked for on this tick becomes ticks at the speed the row ends with: a speed
  // set on a later track of the same row counts too.
  void settlePatternDelay();
  static TUNE_RESULT finetuneToFrequency(int finetune, uint32_t* frequency);
  // 64 x sin(2 pi position / 256), rounded: the auto-vibrato and panbrello wave.
  static int sine256(int position);

  // Codec operations built on tick(). A measured song's data ends at the first row it plays
  // again. A seek by order starts the song's time line where the measured length leaves just what
  // the song plays from that order on (and lengthens the song when it plays more from there); a
  // seek in samples lands on the sample of the song's own time line, inside a tick as well.
  TUNE_RESULT render(void* buffer, uint32_t bytes, uint32_t* bytesRead);
  TUNE_RESULT seek(uint32_t position, uint32_t unit);
  // Measures the song by silent ticks up to its first repeated row.
  TUNE_RESULT measure();
  // Runs silent ticks from where the song stands to the first row it plays again; their samples.
  uint64_t lengthToEnd();
  // The song's place on its sound's time line: the samples it has delivered.
  uint32_t renderedPosition() const { return mPositionBase + mPCMPosition - mSamplesLeft; }
  // A measured song has played its last row.
  bool ended() const { return mFinished && mVisited; }

  // Open steps shared by the players, after the loader filled the song data.
  TUNE_RESULT allocTracks(int count);
  TUNE_RESULT allocPatterns(int count);
  // An empty 8- or 16-bit PCM software sample of `frames` frames (looping over the sample record's
  // loop), which the loader fills through lock and unlock.
  TUNE_RESULT createSample(TrackerSample* sample, uint32_t frames, int channels, int format, bool loop);
  TUNE_RESULT finishOpen(uint32_t mode, TUNE_CREATESOUNDEXINFO* info, const char* unitName);
  // The steps of finishOpen, for a player that builds its own units in between.
  TUNE_RESULT setOutputFormat(uint32_t mode, TUNE_CREATESOUNDEXINFO* info);
  TUNE_RESULT createVoices(int count);
  // Measures the song when the open mode asks for a length, then resets it for playing.
  TUNE_RESULT measureAndReset(uint32_t mode);
  void closeSong();
  // The sample of a 1-based number or the empty stand-in.
  TrackerSample* sampleFor(int index);
  TrackerNote* cellsAt(int order, int row);

  // Row visiting: true when the (order, row) was already played; marks it otherwise.
  bool visit(int order, int row);
  // The cells of the row to play now, marked visited; null when the song ends here instead (a row
  // played before, or no order to play once the song is measured).
  TrackerNote* startRow();
  void clearVisited(int order, int fromRow, int toRow);

  SystemI* mSongSystem = nullptr;
  CodecWaveFormat mWave{};
  DSPI* mTarget = nullptr;
  // The unit the song's channels mix into, when it is not the target itself.
  DSPI* mChannelHead = nullptr;
  // One unit per real channel (2 x voices), or null.
  DSPI** mVoiceUnits = nullptr;
  int mOrderCount = 0;
  int mPatternCount = 0;
  int mPatternArraySize = 0;
  uint8_t mOrders[kMaxOrders] = {};
  TrackerPattern* mPatterns = nullptr;
  uint8_t* mVisited = nullptr;
  int mTrackCount = 0;
  TrackerTrack* mTracks[kMaxTracks] = {};
  int mVoiceCount = 0;
  TrackerVoice* mVoices = nullptr;
  ChannelPool* mChannelPool = nullptr;
  ChannelReal** mSoftwareChannels = nullptr;
  ChannelGroupI mGroup;
  int mSampleCount = 0;
  TrackerSample* mSamples = nullptr;
  TrackerSample mDummySample{};
  TrackerVoice mScratchVoice;
  int mDefaultSpeed = 6;
  int mDefaultBPM = 125;
  uint8_t mDefaultGlobalVolume = 64;
  uint8_t mDefaultPan[kMaxTracks] = {};
  uint8_t mDefaultVolume[kMaxTracks] = {};
  int mRestartOrder = 0;
  float mPanSeparation = 0.8f;
  float mSpeedScale = 1.0f;
  uint8_t mPlaying = 0;
  uint8_t mFinished = 0;
  uint8_t mKeepGoing = 0;
  int mTick = 0;
  int mSpeed = 6;
  int mBPM = 125;
  int mSamplesPerTick = 0;
  uint32_t mSamplesLeft = 0;
  uint32_t mPCMPosition = 0;
  // The song's length from its start, when it was measured. After a seek by order the wave
  // format's length is what the song plays from there, when that is longer.
  uint32_t mMeasuredLength = 0;
  // Where the song's own count of samples starts on its sound's time line: 0 from the start; after
  // a seek by order, the measured length less what the song plays from there (0 when it plays more).
  uint32_t mPositionBase = 0;
  bool mFromOrder = false;  // playing from a seek by order, off the time line of a play from the start
  uint32_t mMixCounter = 1;
  int mOrder = 0;
  int mRow = 0;
  int mNextOrder = -1;
  int mNextRow = -1;
  int mPatternDelay = 0;
  int mPatternDelayRows = 0;  // asked for by the row being played, not yet in ticks
  int mGlobalVolume = 64;
  uint8_t mFormatFlags = 0;  // S3M: fast volume slides
  SongRealChannel mSongChannel{this};
};

}  // namespace TUNE
