// The system's geometry manager: how much of a sound the geometry blocks between two points, as a
// direct query or through per-channel requests that "TUNE geometry thread" answers.
#pragma once

#include <atomic>
#include <cstdint>

#include "sound/core/tune_geometry_index.h"
#include "sound/core/tune_linkedlist.h"
#include "sound/core/tune_os_misc.h"
#include "sound/core/tune_result.h"
#include "sound/core/tune_thread.h"
#include "sound/core/tune_timestamp.h"

namespace TUNE {

class ChannelI;
class GeometryI;
class GeometryMgr;

// One channel's request and, once answered, its results.
struct OcclusionSlot {
  enum State : int { kQueued = 0, kAnswered = 1, kTaken = 2 };

  LinkedListNode node;
  std::atomic<int> state{kTaken};
  ChannelI* channel = nullptr;
  // The channel's handle when it asked: an answer for an earlier play of the channel is dropped.
  uint32_t handle = 0;
  float listener[3] = {};
  float position[3] = {};
  float direct = 0.0f;
  float reverb = 0.0f;
  // 1 minus the reverb occlusion between the sound and the 3-D reverb.
  float reverbPath = 1.0f;
  bool queued = false;
};

class GeometryThread : public Thread {
 public:
  TUNE_RESULT threadFunc() override;

  OcclusionSlot* mSlots = nullptr;
  int mSlotCount = 0;
  LinkedListNode mQueue;
  TUNE_OS_CRITICALSECTION* mCrit = nullptr;
  GeometryMgr* mManager = nullptr;
};

class GeometryMgr {
 public:
  static constexpr int kThreadPriority = -1;
  static constexpr unsigned kThreadStackSize = 16384;
  static constexpr unsigned kIdleSleepMs = 10;
  static constexpr float kStopBelow = 0.05f;

  GeometryMgr() = default;
  GeometryMgr(const GeometryMgr&) = delete;
  GeometryMgr& operator=(const GeometryMgr&) = delete;
  ~GeometryMgr() { release(); }

  // `channels` request slots; with `strongestOnly` (init flag 0x4000000) the single strongest
  // polygon on the way counts instead of the product of all. The index of geometry objects covers
  // `worldSize` units around the origin. The thread's work is timed on `meter` when one is given.
  TUNE_RESULT init(int channels, bool strongestOnly, float worldSize, TimeStamp* meter = nullptr);
  TUNE_RESULT release();
  bool initialised() const { return mCrit != nullptr; }

  TUNE_RESULT addGeometry(GeometryI* geometry);
  TUNE_RESULT removeGeometry(GeometryI* geometry);
  int geometryCount() const { return mGeometryCount; }
  GeometryI* geometryAt(int index) const { return mGeometries[index]; }
  // Changes of geometry objects are made under the manager's lock, as queries read them.
  void lock() { TUNE_OS_CriticalSection_Enter(mCrit); }
  void unlock() { TUNE_OS_CriticalSection_Leave(mCrit); }
  // Whether any geometry was added, removed or changed since the flag was last cleared (by the
  // system's update, after its channels saw it).
  bool changed() const { return mChanged.load(std::memory_order_relaxed); }
  void markChanged() { mChanged.store(true, std::memory_order_relaxed); }
  void clearChanged() { mChanged.store(false, std::memory_order_relaxed); }
  // Where the 3-D reverb stands, for the third result of a channel's request; none gives 1.
  void setReverbPosition(const float* position);

  // Direct and reverb occlusion (0 clear, 1 blocked) between two points.
  TUNE_RESULT getOcclusion(const float listener[3], const float source[3], float* direct, float* reverb);
  TUNE_RESULT requestOcclusion(int channelIndex, ChannelI* channel, uint32_t handle, const float listener[3],
                               const float position[3]);
  // The slot's answer when there is one (it is then taken), else none.
  OcclusionSlot* takeOcclusion(int channelIndex);

  // Serves one queued request; false when none was waiting.
  bool serveOneRequest();

 private:
  struct Walk;
  static bool geometryCallback(IndexNode* item, void* data);
  static bool polygonCallback(IndexNode* item, void* data);
  TUNE_RESULT startThread();

  TUNE_OS_CRITICALSECTION* mCrit = nullptr;
  SpatialIndex mGeometryIndex;
  GeometryI** mGeometries = nullptr;
  int mGeometryCount = 0;
  int mGeometryCapacity = 0;
  GeometryThread mThread;
  bool mThreadStarted = false;
  bool mStrongestOnly = false;
  float mWorldScale = 1.0f;
  bool mHasReverbPosition = false;
  float mReverbPosition[3] = {};
  std::atomic<bool> mChanged{false};
  TimeStamp* mMeter = nullptr;
};

}  // namespace TUNE
