// The system's geometry: the objects it made, held by its geometry manager, which the 3-D channels
// ask for their occlusion. The manager starts with the first object, so a system without geometry
// runs no geometry thread.
#include <new>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_geometry.h"
#include "sound/core/tune_globals.h"
#include "sound/core/tune_memory.h"
#include "sound/core/tune_system.h"

namespace TUNE {

namespace {

// Keys of the spatial indexes cover this many units around the origin; geometry further out is
// still found, only less quickly.
constexpr float kGeometryWorldSize = 1000.0f;
// Init flag: the strongest polygon on the way counts instead of the product of all.
constexpr unsigned kGeometryStrongestOnly = 0x4000000;

void destroyGeometry(GeometryI* geometry) {
  geometry->~GeometryI();
  TUNE_MEMORY_FREE(geometry);
}

}  // namespace

TUNE_RESULT SystemI::createGeometry(int maxPolygons, int maxVertices, GeometryI** geometry) {
  if (!geometry) return TUNE_ERR_INVALID_PARAM;
  *geometry = nullptr;
  if (!mInitialised) return TUNE_ERR_UNINITIALIZED;
  if (maxPolygons < 0 || maxVertices < 0) return TUNE_ERR_INVALID_PARAM;
  if (!mGeometryMgr.initialised()) {
    TUNE_RESULT result = mGeometryMgr.init(mNumChannels, (mInitFlags & kGeometryStrongestOnly) != 0, kGeometryWorldSize);
    if (result != TUNE_OK) return result;
  }
  void* memory = TUNE_MEMORY_CALLOC(sizeof(GeometryI), kMemoryKindNormal);
  if (!memory) return TUNE_ERR_MEMORY;
  auto* made = new (memory) GeometryI();
  TUNE_RESULT result = made->init(maxPolygons, maxVertices, kGeometryWorldSize);
  if (result == TUNE_OK) result = mGeometryMgr.addGeometry(made);
  if (result != TUNE_OK) {
    destroyGeometry(made);
    return result;
  }
  *geometry = made;
  return TUNE_OK;
}

TUNE_RESULT SystemI::releaseGeometry(GeometryI* geometry) {
  TUNE_RESULT result = mGeometryMgr.removeGeometry(geometry);
  if (result != TUNE_OK) return result;
  destroyGeometry(geometry);
  return TUNE_OK;
}

void SystemI::releaseAllGeometry() {
  while (mGeometryMgr.initialised() && mGeometryMgr.geometryCount() > 0) {
    releaseGeometry(mGeometryMgr.geometryAt(mGeometryMgr.geometryCount() - 1));
  }
  mGeometryMgr.release();
}

TUNE_RESULT SystemI::getGeometryOcclusion(const float listener[3], const float source[3], float* direct,
                                          float* reverb) {
  if (!listener || !source) return TUNE_ERR_INVALID_PARAM;
  if (!mGeometryMgr.initialised()) {
    if (direct) *direct = 0.0f;
    if (reverb) *reverb = 0.0f;
    return TUNE_OK;
  }
  return mGeometryMgr.getOcclusion(listener, source, direct, reverb);
}

TUNE_RESULT SystemI::findGeometry(const void* handle, SystemI** system, GeometryI** geometry) {
  LinkedListNode* head = gGlobal->mSystemHead;
  for (LinkedListNode* n = head->mNodeNext; n != head; n = n->mNodeNext) {
    auto* candidate = static_cast<SystemI*>(n->mNodeData);
    const GeometryMgr& manager = candidate->mGeometryMgr;
    if (!manager.initialised()) continue;
    for (int i = 0; i < manager.geometryCount(); ++i) {
      if (manager.geometryAt(i) != handle) continue;
      *system = candidate;
      *geometry = manager.geometryAt(i);
      return TUNE_OK;
    }
  }
  return TUNE_ERR_INVALID_HANDLE;
}

}  // namespace TUNE
