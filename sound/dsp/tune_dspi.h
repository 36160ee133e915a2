// The DSP unit base: every node of the mixer's pull graph (soundcard, group targets, channel heads,
// wavetable, resampler and codec units, effects). It keeps the unit's description, its input and
// output connection lists, its place in the tree, its defaults, peak meter and flags. Graph changes
// made while the mixer may run are queued in the system and carried out by its flush.
#pragma once

#include <atomic>
#include <cstdint>

#include "sound/core/tune_linkedlist.h"
#include "sound/dsp/tune_dsp_description.h"

namespace TUNE {

class DSPConnectionI;
class DSPGraph;
class MemoryTracker;

enum DSPFlags : uint32_t {
  kDSPFlagActive = 0x02,    // outputs read the unit
  kDSPFlagBypass = 0x04,    // the read callback is skipped
  kDSPFlagFinished = 0x08,  // the unit's sound ended; outputs skip it
  kDSPFlagIdle = 0x10,      // nothing produced yet this tick
  kDSPFlagInserted = 0x20,  // stands between a unit and its input
  kDSPFlagPending = 0x100,  // a queued disconnection concerns it
};

class DSPI {
 public:
  static constexpr int kPeakBytes = 10;
  static constexpr int kMaxPeakChannels = 16;
  static constexpr int kMaxTreeLevel = 128;

  DSPI();
  virtual ~DSPI() = default;
  DSPI(const DSPI&) = delete;
  DSPI& operator=(const DSPI&) = delete;

  // Virtual operations in slot order.
  virtual void destroy();
  virtual int getMemoryUsedImpl(MemoryTracker* tracker);
  virtual int getMemoryUsed(MemoryTracker* tracker);
  // Produces this tick's block: *out points at it, *outChannels gives its channel count and
  // *length (in/out) its frames.
  virtual int read(float** out, int* outChannels, unsigned* length, int speakerMode, int numChannels,
                   unsigned tick);
  virtual int execute(float** out, int* outChannels, unsigned* length, int speakerMode, int numChannels,
                      unsigned tick);
  virtual int setDescription(const TUNE_DSP_DESCRIPTION_EX* description);
  virtual int setPosition(unsigned position, bool recursive);
  // Releases the unit: at once, or queued for the next flush when deferred.
  virtual int release(bool deferred);
  virtual int getSystemObject(DSPGraph** system);
  virtual int addInput(DSPI* input, DSPConnectionI** connection);
  virtual int remove(bool lock = true);
  virtual int reset();
  virtual int setParameter(int index, float value);
  virtual int getParameter(int index, float* value, char* valueText, int valueTextLength);
  virtual int getNumParameters(int* count);
  virtual int getParameterInfo(int index, char* name, char* label, char* descriptionText, int textLength,
                               float* min, float* max);
  virtual int showConfigDialog(void* window, bool show);
  virtual int getInfo(char* name, unsigned* version, int* channels, int* configWidth, int* configHeight);
  virtual int getKind(int* kind);
  virtual int setDefaults(float frequency, float volume, float pan, int priority);
  virtual int getDefaults(float* frequency, float* volume, float* pan, int* priority);
  virtual int stopBuffering();
  virtual int setRate(int rate);
  virtual int getRate(int* rate);

  // Queued graph changes.
  int setUserData(void* data);
  int getUserData(void** data);
  int addInputQueued(DSPI* input, bool checkLoop, DSPConnectionI* levelSource, DSPConnectionI** connection);
  int insertInputBetween(DSPI* unit, int inputIndex, bool keepChain, DSPConnectionI** connection);
  int disconnectAll(bool inputs, bool outputs);
  int disconnectFrom(DSPI* unit, DSPConnectionI* connection);

  // Graph edits and queries carried out at once. `lock` true: the caller holds neither the
  // connection lock nor the graph lock.
  int getNumInputs(int* count, bool lock);
  int getNumOutputs(int* count, bool lock);
  int getInput(int index, DSPI** unit, DSPConnectionI** connection, bool lock);
  int getOutput(int index, DSPI** unit, DSPConnectionI** connection, bool lock);
  int updateTreeLevel(int level);
  int findInputPath(DSPI* unit, bool lock);
  int addInputInternal(DSPI* input, bool checkLoop, DSPConnectionI* connection, DSPConnectionI** out,
                       bool lock);
  int disconnectFromInternal(DSPI* input, DSPConnectionI* connection, bool lock);
  int disconnectAllInternal(bool inputs, bool outputs, bool lock);
  int releaseInternal(bool freeUnit, bool lock);
  int insertOutputInternal(DSPI* unit, int outputIndex, bool lock);
  int insertInputInternal(DSPI* unit, int inputIndex, bool keepChain, DSPConnectionI* connection, bool lock);

  void setTickRecursive(unsigned tick);
  void calculatePeaks(const float* buffer, unsigned length, int channels, DSPI* target = nullptr);
  // The 5-bit peak code of one channel (0 silence, 1..30 attenuation in 2 dB steps, 31 clipping).
  int getPeak(int channel) const;
  static int peakCode(float peak);

  int allocHistoryBuffer(float** buffer, int blocks);
  int freeHistoryBuffer(float* buffer);

  // Turns eight speaker levels into a level matrix of output speakers (rows) by input channels.
  static int calculateSpeakerLevels(float frontLeft, float frontRight, float centre, float lowFrequency,
                                    float backLeft, float backRight, float sideLeft, float sideRight,
                                    int speakerMode, int inputChannels, int layout, float* matrix,
                                    int* columns);

  bool hasFlags(uint32_t flags) const { return (mFlags.load(std::memory_order_relaxed) & flags) == flags; }
  // A locked read-modify-write costs tens of cycles, and the mixer sets and clears flags of every
  // unit on every block: flags already as wanted are left alone.
  void setFlags(uint32_t flags) {
    if ((mFlags.load(std::memory_order_relaxed) & flags) != flags) {
      mFlags.fetch_or(flags, std::memory_order_relaxed);
    }
  }
  void clearFlags(uint32_t flags) {
    if (mFlags.load(std::memory_order_relaxed) & flags) mFlags.fetch_and(~flags, std::memory_order_relaxed);
  }
  int category() const { return mDescription.mCategory; }
  bool writesOwnBuffer() const;

  LinkedListNode mNode;  // in the system's list of units
  int mIndex = -1;
  DSPGraph* mSystem = nullptr;
  void* mMemory = nullptr;
  TUNE_DSP_STATE mState{};
  bool mMemoryTrackerVisited = false;
  LinkedListNode mInputHead;
  LinkedListNode mOutputHead;
  int mNumInputs = 0;
  int mNumOutputs = 0;
  // Set by the one unit that reads this one, for the read it is about to make, when nothing of the
  // block will be heard: a unit that keeps no state from its samples need only move on.
  bool mUnheard = false;
  bool mHasBuffer = false;
  void* mBufferMemory = nullptr;  // the own mix buffer's allocation
  int mRate = 0;
  int16_t mTreeLevel = -1;
  uint16_t mCpuTimeLast = 0;
  uint16_t mCpuTimeRunning = 0;
  uint8_t mPeaks[kPeakBytes] = {};
  uint16_t mNumPeakChannels = 0;
  TUNE_DSP_DESCRIPTION_EX mDescription{};
  float mDefaultVolume = 1.0f;
  float mDefaultFrequency = 44100.0f;
  float mDefaultPan = 0.0f;
  int mDefaultPriority = 128;
  float* mBuffer = nullptr;  // where the unit writes its block: own buffer or its level's shared one
  unsigned mTick = 0;
  std::atomic<uint32_t> mFlags{0};

 protected:
  // Sets instance before handing the state to a description callback.
  TUNE_DSP_STATE* callbackState() {
    mState.instance = this;
    return &mState;
  }

 private:
  int freeOwnBuffer();
  int allocOwnBuffer();
  int takeRequestsFirst(bool lock);
};

}  // namespace TUNE
