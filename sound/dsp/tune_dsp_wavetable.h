// The wavetable unit: plays a PCM sample that sits whole in memory. Every mix block it runs a
// resampling kernel straight over the sample data at the mix rate, and it carries the playback
// state the owning channel drives: position, direction, frequency, loops, a schedule on the
// system's sample clock, and the finished state.
#pragma once

#include "sound/dsp/tune_resample_kernels.h"

#include <atomic>
#include <cstdint>

#include "sound/dsp/tune_dsp_filter.h"

namespace TUNE {

class SampleSoftware;

// What the wavetable reads (and, for the loop count and the played frames, writes) of its channel's
// playback state.
struct ChannelPlaybackRecord {
  static constexpr uint32_t kLoopNormal = 0x2;
  static constexpr uint32_t kLoopBidirectional = 0x4;

  uint32_t mLoopMode = 0x1;
  int mLoopCount = -1;  // negative: forever
  uint32_t mLoopStart = 0;
  uint32_t mLoopLength = 0;
  int mSentenceIndex = 0;
  // Read by the codec units on the mixer thread: a seek the channel asked for (-1 none) with a
  // count that changes on every request, and a loop count posted by the channel (-2 none) with the
  // number of its change.
  int mPendingPosition = -1;
  int mSeekCount = 0;
  int mPostedLoopCount = -2;
  int mLoopCountChange = 0;
  // A scheduled end and pause on the system's sample clock (0 none), applied by the codec units.
  uint64_t mEndTime = 0;
  uint64_t mPauseTime = 0;
  // How far a forward play has gone, however often its normal loop turned: the frames the loop
  // turned back plus the position. Whoever plays the record (the wavetable on the mixer's thread,
  // an emulated channel in the update) counts the turns and publishes the sum after each block or
  // update, so that a stream's refill on its own thread sees a cursor that never wraps.
  uint64_t mTurnedFrames = 0;
  uint64_t mPlayedFrames = 0;

  void publishPlayed(uint64_t position) {
    std::atomic_ref<uint64_t>(mPlayedFrames).store(mTurnedFrames + position, std::memory_order_release);
  }
  uint64_t playedFrames() { return std::atomic_ref<uint64_t>(mPlayedFrames).load(std::memory_order_acquire); }
  // Back to the start of the sound; only while nothing plays the record.
  void resetPlayed() {
    mTurnedFrames = 0;
    publishPlayed(0);
  }
};

// What a schedule on the system's sample clock leaves of one block.
struct BlockSchedule {
  unsigned lead = 0;    // silent frames before a scheduled start
  unsigned frames = 0;  // frames before a scheduled end or pause
  bool ended = false;
  bool paused = false;
};

// Cuts a block of `frames` frames that begins at sample clock `clock` at a scheduled end or pause
// and holds its start back to a scheduled start (each 0 when none). A pause that is met is taken:
// `*pauseTime` becomes 0. Inline: every voice asks on every block, and a call returns the schedule
// through memory in pieces that the caller then reads back whole, which stalls.
inline BlockSchedule scheduleBlock(uint64_t clock, unsigned frames, uint64_t startTime, uint64_t endTime,
                                   uint64_t* pauseTime) {
  BlockSchedule schedule;
  schedule.frames = frames;
  if (endTime && clock + frames > endTime) {
    schedule.frames = endTime > clock ? static_cast<unsigned>(endTime - clock) : 0;
    schedule.ended = true;
  }
  if (pauseTime && *pauseTime && clock + schedule.frames > *pauseTime) {
    schedule.frames = *pauseTime > clock ? static_cast<unsigned>(*pauseTime - clock) : 0;
    schedule.paused = true;
    *pauseTime = 0;
  }
  if (startTime > clock) {
    const uint64_t ahead = startTime - clock;
    schedule.lead = ahead < schedule.frames ? static_cast<unsigned>(ahead) : schedule.frames;
  }
  return schedule;
}

// Silences what the schedule leaves out of `block` and marks `unit` ended at `tick` (flag 0x08 and
// `*finishTick`) or inactive (flag 0x02 cleared).
void applyBlockSchedule(const BlockSchedule& schedule, DSPI* unit, uint32_t* finishTick, float* block,
                        unsigned frames, int channels, unsigned tick);

class DSPWaveTable : public DSPFilter {
 public:
  static constexpr uint32_t kPlaying = 0xFFFFFFFFu;

  int read(float** out, int* outChannels, unsigned* length, int speakerMode, int numChannels,
           unsigned tick) override;
  int setDescription(const TUNE_DSP_DESCRIPTION_EX* description) override;
  // Requests a position in frames for the next block; 37 without a sound.
  int setPosition(unsigned position, bool recursive) override;
  int reset() override;

  int setFrequency(float frequency);
  int getFinished(bool* finished);
  int setFinished(bool finished, bool lock);

  uint64_t mPosition = 0;  // 32.32 frames from the sound's start
  int mNewPosition = -1;
  uint64_t mStep = 0;
  int mDirection = 0;  // 0 forward, 1 backward
  float mFrequency = 0.0f;
  ChannelPlaybackRecord* mChannel = nullptr;
  SampleSoftware* mSound = nullptr;
  uint64_t mStartTime = 0;
  uint64_t mEndTime = 0;
  uint64_t mPauseTime = 0;
  uint32_t mFinishTick = kPlaying;
  DSPI* mWatchUnit = nullptr;

 private:
  // The system's resampling kernel, or for a block that nothing hears (and no profile measures) the
  // one that only moves the position on.
  TUNE_RESAMPLEFUNC blockKernel() const;
  void endHere(float* block, unsigned from, unsigned frames, int channels, unsigned tick);
  bool loopActive() const;
  // Handles reaching a run's end point; true when the sound has ended.
  bool reachEnd(uint32_t length);
  // The sentence entry that holds `position` (32.32 frames); the last one past the end.
  int sentenceEntryAt(uint64_t position) const;
  // Plays a sentence (subsounds back to back) in the unit's direction from `produced` to `frames`.
  void readSentence(float* block, unsigned produced, unsigned frames, int channels, unsigned tick);
  // Runs the kernel over `run` frames of the sound from the current position.
  void resampleRun(TUNE_RESAMPLEFUNC kernel, float* out, unsigned run, uint64_t step, int channels);
  // Whether the sample's guard frames are what this channel reads after its loop end: it wraps there
  // (loops left) at the loop the guard was made for. Otherwise it reads the frames they stand on.
  bool guardServes() const;
  // The frame an interpolation past the last frame reads: what the guard frames would hold.
  void frameAfterEnd(unsigned char* frame, uint32_t frameBytes) const;

  int mSentenceIndex = 0;  // the current entry when no channel record holds it
};

}  // namespace TUNE
