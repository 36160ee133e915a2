// The part of the sound system object that owns the DSP graph: its three locks, the connection and
// history pools, the per-depth mix buffers, the scratch buffer, the list of units and the queue of
// graph requests with its flush. The system object derives from it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "sound/core/tune_linkedlist.h"
#include "sound/dsp/tune_dsp_connectionpool.h"
#include "sound/dsp/tune_dsp_core.h"
#include "sound/dsp/tune_historybuffer_pool.h"

namespace TUNE {

class DSPConnectionI;
class DSPI;

enum DSPRequestKind : int {
  kDSPRequestAddInput = 0,
  kDSPRequestAddInputChecked = 1,
  kDSPRequestDisconnectFrom = 2,
  kDSPRequestDisconnectInputs = 3,
  kDSPRequestDisconnectOutputs = 4,
  kDSPRequestDisconnectAll = 5,
  kDSPRequestInsertInput = 6,
  kDSPRequestInsertInputKeepChain = 7,
  kDSPRequestUpdate = 8,
  kDSPRequestInsertOutput = 9,
  kDSPRequestRelease = 10,
};

// One queued change of the graph.
struct DSPConnectionRequest {
  LinkedListNode mNode;     // in the free or the pending list; data = the record
  DSPI* mTarget = nullptr;  // the unit the request is about
  DSPI* mUnit = nullptr;    // the second unit (input to add or remove, unit to insert)
  DSPConnectionI* mConnection = nullptr;
  int mKind = 0;
  int mIndex = 0;
  bool mOverflow = false;  // taken from the memory pool while a flush ran with every record pending
};

// Events raised through the system callback by graph edits.
enum DSPGraphEvent : int {
  kDSPEventLoop = 4,     // a connection would close a loop (unit, refused input)
  kDSPEventTooDeep = 5,  // a unit would get a tree level of 128 or more (unit)
};

typedef int (*DSPGraphCallback)(DSPGraph* system, int event, void* first, void* second);

struct DSPGraphSettings {
  int blockLength = 1024;    // frames of one mix block
  int maxInputChannels = 6;  // upper limit of a unit's input channels
  int outputChannels = 2;
  int speakerMode = 2;
  int historyBufferCount = 0;  // history blocks per channel
  int connectionCount = 128;   // connections expected; rounded up to whole blocks of 128
};

class DSPGraph {
 public:
  static constexpr int kNumRequests = 512;
  static constexpr int kMaxTreeLevels = 128;
  static constexpr unsigned kFlagProfiling = 0x20;

  DSPGraph();
  virtual ~DSPGraph();
  DSPGraph(const DSPGraph&) = delete;
  DSPGraph& operator=(const DSPGraph&) = delete;

  int initGraph(const DSPGraphSettings& settings);
  // Frees the pools, the mix buffers and the locks. Units must be released before.
  int closeGraph();

  // Runs the pending requests in queue order. Returns at once when a flush already runs or nothing
  // is pending; with a unit given, only when some pending request concerns that unit.
  int flushDSPConnectionRequests(bool takeGraphLock, DSPI* unit = nullptr);
  // Appends a request under the connection lock, running the queue first when no record is free.
  int queueRequest(int kind, DSPI* target, DSPI* unit, DSPConnectionI* connection, int index,
                   unsigned targetFlags = 0, unsigned unitFlags = 0);
  int pendingRequestCount() const;
  int freeRequestCount() const;

  // The shared mix buffer of a tree level, allocated on first need.
  int getSharedMixBuffer(int level, float** out);
  // Bytes of one mix buffer (own or shared), the 16 alignment bytes included.
  size_t mixBufferBytes() const;
  int largestChannelCount() const {
    return mMaxInputChannels > mOutputChannels ? mMaxInputChannels : mOutputChannels;
  }
  void raiseEvent(int event, DSPI* first, DSPI* second);

  static float* alignBuffer(void* memory);

  TUNE_OS_CRITICALSECTION* mGraphLock = nullptr;
  TUNE_OS_CRITICALSECTION* mDSPLock = nullptr;
  TUNE_OS_CRITICALSECTION* mDSPConnectionLock = nullptr;
  DSPConnectionPool mDSPConnectionPool;
  HistoryBufferPool mHistoryBufferPool;
  int mDSPBlockSize = 0;
  int mMaxInputChannels = 0;
  int mOutputChannels = 0;
  int mSpeakerMode = 2;
  std::atomic<unsigned> mFlags{0};
  DSPGraphCallback mCallback = nullptr;
  // Scratch block used when a unit's callback would read and write the same memory.
  float* mDSPTempBuffer = nullptr;
  LinkedListNode mDSPUnitHead;  // every unit of the system
  DSPI* mDSPSoundCard = nullptr;

  // What the playback units (wavetable, resampler) read of the mixer's settings. The system object
  // answers from its own output rate and sample clock.
  virtual int getOutputRate() const { return mPlaybackOutputRate; }
  virtual uint64_t getSampleClock() const { return 0; }
  int mPlaybackOutputRate = 48000;
  int mResampleMethod = 1;  // 0 point sampling, any other value linear

 private:
  bool requestConcerns(const DSPConnectionRequest& request, DSPI* unit) const;
  void runRequest(DSPConnectionRequest& request);

  void* mDSPTempBufferMemory = nullptr;
  void* mDSPMixBuffMemory[kMaxTreeLevels] = {};
  float* mDSPMixBuff[kMaxTreeLevels] = {};
  DSPConnectionRequest mRequests[kNumRequests];
  LinkedListNode mRequestFreeHead;
  LinkedListNode mRequestPendingHead;
  std::atomic<bool> mFlushing{false};
  bool mInitialised = false;
};

}  // namespace TUNE
