/*
 * Works out how much sound gets through between two points. A query first rebuilds the changed
 * objects and updates their boxes in the world index, then walks the segment through that index,
 * and for each object reached through its polygon index in local space, gathering the result in
 * one Walk. Channels do not wait for this: they leave requests in slots, a thread started on the
 * first request answers them, and the channel collects the answer later. One lock guards the
 * objects and the index, another the queue and its slots.
 */
#include "sound/core/tune_geometry_mgr.h"

#include <new>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_geometry.h"
#include "sound/core/tune_os_time.h"

namespace TUNE {

namespace {

constexpr unsigned kMemoryKind = 0x100;
constexpr char kThreadName[] = "TUNE geometry thread";

float dot(const float a[3], const float b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The point in the object's space: the position taken off, then the inverse rotation.
void toObjectSpace(const GeometryI& geometry, const float world[3], float out[3]) {
  float moved[3];
  // The position is added last on the way to the world, so it has to come off first here.
  for (int i = 0; i < 3; ++i) moved[i] = world[i] - geometry.mPosition[i];
  for (int r = 0; r < 3; ++r) out[r] = dot(geometry.mInverse[r], moved);
}

}  // namespace

// One query's state: the segment (in world space, then in the object's space while its polygons
// are walked) and what got through so far.
struct GeometryMgr::Walk {
  float start[3];
  float end[3];
  // The shares that pass, not the occlusion: 1 means nothing is in the way. getOcclusion() turns
  // them round at the end.
  float direct = 1.0f;
  float reverb = 1.0f;
  bool strongestOnly = false;
};

TUNE_RESULT GeometryMgr::init(int channels, bool strongestOnly, float worldSize, TimeStamp* meter) {
  // Written as a negated test so that NaN is refused too.
  if (channels < 0 || !(worldSize > 0)) return TUNE_ERR_INVALID_PARAM;
  TUNE_RESULT result = TUNE_OS_CriticalSection_Create(&mCrit, false);
  if (result != TUNE_OK) {
    mCrit = nullptr;
    return result;
  }
  mStrongestOnly = strongestOnly;
  mMeter = meter;
  const float origin[3] = {};
  // Kept as a member because removeGeometry() sets up a fresh index with the same frame.
  mWorldScale = 1.0f / worldSize;
  mGeometryIndex.setFrame(origin, mWorldScale);
  mThread.mSlotCount = channels;
  mThread.mManager = this;
  return TUNE_OK;
}

TUNE_RESULT GeometryMgr::startThread() {
  GeometryThread& thread = mThread;
  TUNE_RESULT result = TUNE_OS_CriticalSection_Create(&thread.mCrit, false);
  if (result != TUNE_OK) {
    thread.mCrit = nullptr;
    return result;
  }
  if (thread.mSlotCount > 0) {
    void* memory = TUNE_MEMORY_CALLOC(sizeof(OcclusionSlot) * static_cast<size_t>(thread.mSlotCount), kMemoryKind);
    if (!memory) return TUNE_ERR_MEMORY;
    thread.mSlots = static_cast<OcclusionSlot*>(memory);
    for (int i = 0; i < thread.mSlotCount; ++i) {
      // The memory is only zeroed, so each slot is constructed in place; the pointer back lets
      // serveOneRequest() get from a queue node to its slot.
      new (&thread.mSlots[i]) OcclusionSlot();
      thread.mSlots[i].node.mNodeData = &thread.mSlots[i];
    }
  }
  // Set before the thread is created, so that release() also frees the slots and the lock when
  // initThread() fails.
  mThreadStarted = true;
  return thread.initThread(kThreadName, nullptr, nullptr, kThreadPriority, nullptr, kThreadStackSize, false, 0,
                           nullptr);
}

TUNE_RESULT GeometryMgr::release() {
  if (mThreadStarted) {
    // The thread goes first, since it uses the slots, both locks and the objects released below.
    mThread.closeThread();
    if (mThread.mSlots) {
      for (int i = 0; i < mThread.mSlotCount; ++i) mThread.mSlots[i].~OcclusionSlot();
      TUNE_MEMORY_FREE(mThread.mSlots);
    }
    mThread.mSlots = nullptr;
    // The queue's nodes lived inside the freed slots, so its head must stop pointing at them.
    mThread.mQueue.initNode();
    if (mThread.mCrit) TUNE_OS_CriticalSection_Free(mThread.mCrit, false);
    mThread.mCrit = nullptr;
    mThreadStarted = false;
  }
  // Frees only the array of pointers; the objects themselves are not deleted here.
  if (mGeometries) TUNE_MEMORY_FREE(mGeometries);
  mGeometries = nullptr;
  mGeometryCount = mGeometryCapacity = 0;
  mGeometryIndex = SpatialIndex{};
  if (mCrit) TUNE_OS_CriticalSection_Free(mCrit, false);
  mCrit = nullptr;
  return TUNE_OK;
}

TUNE_RESULT GeometryMgr::addGeometry(GeometryI* geometry) {
  if (!geometry || !mCrit) return TUNE_ERR_INVALID_PARAM;
  TUNE_OS_CriticalSection_Enter(mCrit);
  TUNE_RESULT result = TUNE_OK;
  if (mGeometryCount == mGeometryCapacity) {
    const int capacity = mGeometryCapacity ? mGeometryCapacity * 2 : 8;
    void* grown = mGeometries ? TUNE_MEMORY_REALLOC(mGeometries, sizeof(GeometryI*) * static_cast<size_t>(capacity))
                              : TUNE_MEMORY_CALLOC(sizeof(GeometryI*) * static_cast<size_t>(capacity), kMemoryKind);
    // Array and capacity change only on success, so a failed growth leaves the list as it was. The
    // capacity runs 8, 16, 32 and so on.
    if (grown) {
      mGeometries = static_cast<GeometryI**>(grown);
      mGeometryCapacity = capacity;
    } else {
      result = TUNE_ERR_MEMORY;
    }
  }
  if (result == TUNE_OK) {
    mGeometries[mGeometryCount++] = geometry;
    geometry->mManager = this;
    markChanged();
    mGeometryIndex.addSpare(&geometry->mWorldSpare);
    geometry->mWorldNode = IndexNode{};
    geometry->mWorldNode.owner = geometry;
    // The object is not in the index yet: this mark makes the next query rebuild it, and update()
    // then inserts it with a valid box.
    geometry->mChanged = true;
  }
  TUNE_OS_CriticalSection_Leave(mCrit);
  return result;
}

TUNE_RESULT GeometryMgr::removeGeometry(GeometryI* geometry) {
  if (!geometry || !mCrit) return TUNE_ERR_INVALID_PARAM;
  TUNE_OS_CriticalSection_Enter(mCrit);
  TUNE_RESULT result = TUNE_ERR_INVALID_PARAM;
  for (int i = 0; i < mGeometryCount; ++i) {
    if (mGeometries[i] != geometry) continue;
    mGeometryIndex.remove(&geometry->mWorldNode);
    // The last object fills the gap, so the order of the list is not kept.
    mGeometries[i] = mGeometries[--mGeometryCount];
    geometry->mManager = nullptr;
    markChanged();
    result = TUNE_OK;
    break;
  }
  // The spare the object brought may be in use as an internal node: the index is rebuilt from the
  // objects that stay, each with its own spare back.
  if (result == TUNE_OK) {
    mGeometryIndex = SpatialIndex{};
    const float origin[3] = {};
    mGeometryIndex.setFrame(origin, mWorldScale);
    for (int i = 0; i < mGeometryCount; ++i) {
      // With its flags cleared, the node counts as outside the index, so the next update() inserts
      // it afresh instead of following links into the discarded tree.
      mGeometries[i]->mWorldNode.flags = 0;
      mGeometryIndex.addSpare(&mGeometries[i]->mWorldSpare);
      mGeometries[i]->mChanged = true;
    }
  }
  TUNE_OS_CriticalSection_Leave(mCrit);
  return result;
}

// Null switches the reverb path off, and serveOneRequest() then reports it as fully open.
void GeometryMgr::setReverbPosition(const float* position) {
  mHasReverbPosition = position != nullptr;
  if (position) {
    for (int i = 0; i < 3; ++i) mReverbPosition[i] = position[i];
  }
}

bool GeometryMgr::polygonCallback(IndexNode* item, void* data) {
  auto* walk = static_cast<Walk*>(data);
  const auto* polygon = static_cast<const GeometryPolygon*>(item->owner);
  const float* normal = polygon->plane + 1;
  const float d0 = dot(normal, walk->start) - polygon->plane[0];
  const float d1 = dot(normal, walk->end) - polygon->plane[0];
  // A segment that ends on the plane or lies in it does not cross it. Past this test the distances
  // have opposite signs, so the division below cannot be by zero.
  if ((d0 >= 0 && d1 >= 0) || (d0 <= 0 && d1 <= 0)) return true;
  // A single-sided polygon blocks only segments that start behind it, on the side the normal
  // points away from.
  if (d0 > 0 && !(polygon->flags & GeometryPolygon::kDoubleSided)) return true;
  float point[3];
  // Example: distances of -2 and 6 give t = 0.25, a quarter of the way along the segment.
  const float t = d0 / (d0 - d1);
  for (int i = 0; i < 3; ++i) point[i] = walk->start[i] + (walk->end[i] - walk->start[i]) * t;
  const int count = polygon->vertexCount();
  for (int i = 0; i < count; ++i) {
    const float* a = polygon->vertices + 3 * i;
    // The remainder joins the last vertex to the first, closing the outline.
    const float* b = polygon->vertices + 3 * ((i + 1) % count);
    const float edge[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float toPoint[3] = {point[0] - a[0], point[1] - a[1], point[2] - a[2]};
    // The normal follows the vertex order, so normal x edge points into the polygon.
    float inward[3];
    crossProduct(normal, edge, inward);
    // The point has to be on the inner side of each edge, which describes the inside of a convex
    // polygon. A point exactly on an edge counts as a hit.
    if (dot(inward, toPoint) < 0) return true;
  }
  const float direct = 1.0f - polygon->directOcclusion;
  const float reverb = 1.0f - polygon->reverbOcclusion;
  if (walk->strongestOnly) {
    // Both shares are taken from the same polygon, the one that lets the least direct sound
    // through; reverb only breaks ties.
    if (direct < walk->direct || (direct == walk->direct && reverb < walk->reverb)) {
      walk->direct = direct;
      walk->reverb = reverb;
    }
  } else {
    // Two polygons with a direct occlusion of 0.5 leave 0.5 x 0.5 = 0.25, which is reported as an
    // occlusion of 0.75.
    walk->direct *= direct;
    walk->reverb *= reverb;
  }
  // The walk ends early only when both shares are negligible, as reverb may still get through
  // where direct sound does not.
  return !(walk->direct < kStopBelow && walk->reverb < kStopBelow);
}

bool GeometryMgr::geometryCallback(IndexNode* item, void* data) {
  auto* walk = static_cast<Walk*>(data);
  const auto* geometry = static_cast<const GeometryI*>(item->owner);
  float worldStart[3], worldEnd[3];
  // The walk holds one segment for both levels, so the world points are saved here and put back
  // below for the next object.
  for (int i = 0; i < 3; ++i) {
    worldStart[i] = walk->start[i];
    worldEnd[i] = walk->end[i];
  }
  toObjectSpace(*geometry, worldStart, walk->start);
  toObjectSpace(*geometry, worldEnd, walk->end);
  // walkLine() clips copies, so polygonCallback() still tests the whole segment. The shares carry
  // over from object to object.
  const int ranToEnd = geometry->mPolygonIndex.walkLine(&GeometryMgr::polygonCallback, walk, walk->start, walk->end);
  for (int i = 0; i < 3; ++i) {
    walk->start[i] = worldStart[i];
    walk->end[i] = worldEnd[i];
  }
  // Passing the stop on ends the world walk as well.
  return ranToEnd != 0;
}

TUNE_RESULT GeometryMgr::getOcclusion(const float listener[3], const float source[3], float* direct,
                                      float* reverb) {
  if (!listener || !source || !mCrit) return TUNE_ERR_INVALID_PARAM;
  TUNE_OS_CriticalSection_Enter(mCrit);
  // Changes are gathered until a query needs them, so several edits to an object cost one rebuild.
  // The lock is held until the walk ends, so no edit made under it can come in between.
  for (int i = 0; i < mGeometryCount; ++i) {
    GeometryI* geometry = mGeometries[i];
    if (!geometry->hasChanges()) continue;
    geometry->rebuild();
    mGeometryIndex.update(&geometry->mWorldNode);
  }
  Walk walk;
  walk.strongestOnly = mStrongestOnly;
  for (int i = 0; i < 3; ++i) {
    walk.start[i] = listener[i];
    walk.end[i] = source[i];
  }
  mGeometryIndex.walkLine(&GeometryMgr::geometryCallback, &walk, walk.start, walk.end);
  TUNE_OS_CriticalSection_Leave(mCrit);
  if (direct) *direct = 1.0f - walk.direct;
  if (reverb) *reverb = 1.0f - walk.reverb;
  return TUNE_OK;
}

TUNE_RESULT GeometryMgr::requestOcclusion(int channelIndex, ChannelI* channel, uint32_t handle,
                                          const float listener[3], const float position[3]) {
  if (!listener || !position || !mCrit) return TUNE_ERR_INVALID_PARAM;
  if (!mThreadStarted) {
    TUNE_RESULT result = startThread();
    if (result != TUNE_OK) return result;
  }
  if (channelIndex < 0 || channelIndex >= mThread.mSlotCount) return TUNE_ERR_INVALID_PARAM;
  TUNE_OS_CriticalSection_Enter(mThread.mCrit);
  OcclusionSlot& slot = mThread.mSlots[channelIndex];
  // An answer not yet collected is left alone and the new request dropped; the channel has to take
  // it before it can ask again.
  if (slot.state.load() != OcclusionSlot::kAnswered) {
    slot.state = OcclusionSlot::kQueued;
    slot.channel = channel;
    slot.handle = handle;
    for (int i = 0; i < 3; ++i) {
      slot.listener[i] = listener[i];
      slot.position[i] = position[i];
    }
    // A slot already waiting keeps its turn and is served with the newest points; linking its node
    // twice would break the list.
    if (!slot.queued) {
      slot.node.addBefore(&mThread.mQueue);
      slot.queued = true;
    }
  }
  TUNE_OS_CriticalSection_Leave(mThread.mCrit);
  return TUNE_OK;
}

OcclusionSlot* GeometryMgr::takeOcclusion(int channelIndex) {
  if (!mThread.mSlots || channelIndex < 0 || channelIndex >= mThread.mSlotCount) return nullptr;
  OcclusionSlot& slot = mThread.mSlots[channelIndex];
  int answered = OcclusionSlot::kAnswered;
  // The exchange succeeds only from the answered state, so an answer is handed out once, without
  // taking the lock.
  return slot.state.compare_exchange_strong(answered, OcclusionSlot::kTaken) ? &slot : nullptr;
}

bool GeometryMgr::serveOneRequest() {
  GeometryThread& thread = mThread;
  if (!thread.mCrit) return false;
  TUNE_OS_CriticalSection_Enter(thread.mCrit);
  OcclusionSlot* slot = nullptr;
  // The list is a ring, so it is empty when the head's next node is the head itself.
  if (thread.mQueue.getNext() != &thread.mQueue) {
    slot = static_cast<OcclusionSlot*>(thread.mQueue.getNext()->mNodeData);
    slot->node.removeNode();
    slot->queued = false;
    // A request whose state changed while it waited is dropped, and the call reports that it did
    // no work.
    if (slot->state.load() != OcclusionSlot::kQueued) slot = nullptr;
  }
  float listener[3] = {};
  float position[3] = {};
  if (slot) {
    for (int i = 0; i < 3; ++i) {
      listener[i] = slot->listener[i];
      position[i] = slot->position[i];
    }
  }
  // The points were copied, so the lock is free during the slow query and channels can go on
  // asking.
  TUNE_OS_CriticalSection_Leave(thread.mCrit);
  if (!slot) return false;

  if (mMeter) mMeter->stampIn();
  float direct = 0, reverb = 0, reverbPath = 1.0f;
  getOcclusion(listener, position, &direct, &reverb);
  if (mHasReverbPosition) {
    float ignored = 0, towardReverb = 0;
    // A second query, from the source to the reverb position; only its reverb part is used, turned
    // back into the share that passes.
    getOcclusion(position, mReverbPosition, &ignored, &towardReverb);
    reverbPath = 1.0f - towardReverb;
  }
  if (mMeter) mMeter->stampOut(TimeStamp::kSmoothing);
  TUNE_OS_CriticalSection_Enter(thread.mCrit);
  slot->direct = direct;
  slot->reverb = reverb;
  slot->reverbPath = reverbPath;
  // A request that came again meanwhile is answered by its own turn.
  if (slot->state.load() == OcclusionSlot::kQueued && !slot->queued) slot->state = OcclusionSlot::kAnswered;
  TUNE_OS_CriticalSection_Leave(thread.mCrit);
  return true;
}

TUNE_RESULT GeometryThread::threadFunc() {
  // Sleeps only when no request was served, so waiting requests are not delayed by a pause between
  // them.
  if (!mManager->serveOneRequest()) TUNE_OS_Time_Sleep(GeometryMgr::kIdleSleepMs);
  return TUNE_OK;
}

}  // namespace TUNE
