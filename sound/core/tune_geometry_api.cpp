// The flat entry points of geometry. A geometry handle is looked up among the live objects of every
// system before it is touched, so a released handle answers 36; every change is made under the
// manager's lock, as the geometry thread reads the objects, and marks the geometry changed, so that
// the 3-D channels ask again.
#include <cmath>

#include "sound/core/tune.h"
#include "sound/core/tune_geometry.h"
#include "sound/core/tune_system.h"

using TUNE::Geometry;
using TUNE::GeometryI;
using TUNE::System;
using TUNE::SystemI;

namespace {

// Bounds the error of a squared length and of a dot product, not of the length itself: a length of
// 1.0004 squares to about 1.0008 and passes, 1.001 squares to about 1.002 and is refused.
constexpr float kUnitTolerance = 0.001f;

bool finite(const TUNE_VECTOR& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

float dot(const TUNE_VECTOR& a, const TUNE_VECTOR& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Null stands for both a null handle and one that fails validation, so callers need a single test.
SystemI* listedSystem(System* system) {
  SystemI* found = nullptr;
  return system && System::validate(system, &found) == TUNE_OK ? found : nullptr;
}

// Finds the object and runs the change under its manager's lock.
template <typename Change>
TUNE_RESULT changeGeometry(Geometry* handle, Change change) {
  if (!handle) return TUNE_ERR_INVALID_PARAM;
  SystemI* system = nullptr;
  GeometryI* geometry = nullptr;
  // The lookup has to come first, because the lock belongs to the system that holds the object;
  // when it fails, nothing has been locked yet.
  TUNE_RESULT result = SystemI::findGeometry(handle, &system, &geometry);
  if (result != TUNE_OK) return result;
  TUNE::GeometryMgr& manager = system->mGeometryMgr;
  manager.lock();
  // The result is kept instead of returned at once, so that a refused change also reaches
  // unlock().
  result = change(geometry);
  // A refused change leaves the mark alone, so the channels are not made to ask again for nothing.
  if (result == TUNE_OK) manager.markChanged();
  manager.unlock();
  return result;
}

}  // namespace

TUNE_RESULT TUNE_System_CreateGeometry(System* system, int maxPolygons, int maxVertices, Geometry** geometry) {
  SystemI* found = listedSystem(system);
  if (!found || !geometry) return TUNE_ERR_INVALID_PARAM;
  // Starts as null because it is handed to the caller whatever the result; the handle is the
  // object's own address under another type.
  GeometryI* made = nullptr;
  TUNE_RESULT result = found->createGeometry(maxPolygons, maxVertices, &made);
  *geometry = reinterpret_cast<Geometry*>(made);
  return result;
}

TUNE_RESULT TUNE_System_GetGeometryOcclusion(System* system, const TUNE_VECTOR* listener, const TUNE_VECTOR* source,
                                             float* direct, float* reverb) {
  SystemI* found = listedSystem(system);
  if (!found || !listener || !source) return TUNE_ERR_INVALID_PARAM;
  // Comparisons with NaN are false, which would upset the clipping and side tests of the walk, so
  // both points are checked before the query starts.
  if (!finite(*listener) || !finite(*source)) return TUNE_ERR_INVALID_FLOAT;
  const float from[3] = {listener->x, listener->y, listener->z};
  const float to[3] = {source->x, source->y, source->z};
  return found->getGeometryOcclusion(from, to, direct, reverb);
}

TUNE_RESULT TUNE_Geometry_Release(Geometry* handle) {
  if (!handle) return TUNE_ERR_INVALID_PARAM;
  SystemI* system = nullptr;
  GeometryI* geometry = nullptr;
  TUNE_RESULT result = SystemI::findGeometry(handle, &system, &geometry);
  return result == TUNE_OK ? system->releaseGeometry(geometry) : result;
}

TUNE_RESULT TUNE_Geometry_AddPolygon(Geometry* handle, float directOcclusion, float reverbOcclusion, int doubleSided,
                                     int numVertices, const TUNE_VECTOR* vertices, int* polygonIndex) {
  // A count of 0 may come with a null pointer. Negative counts stop here, so the loop below reads
  // exactly the vertices the caller announced.
  if (numVertices < 0 || (numVertices > 0 && !vertices)) return TUNE_ERR_INVALID_PARAM;
  // Only NaN is caught here; an infinite occlusion goes on to the object and fails its 0..1 range
  // there.
  if (std::isnan(directOcclusion) || std::isnan(reverbOcclusion)) return TUNE_ERR_INVALID_FLOAT;
  for (int i = 0; i < numVertices; ++i) {
    if (!finite(vertices[i])) return TUNE_ERR_INVALID_FLOAT;
  }
  return changeGeometry(handle, [&](GeometryI* geometry) {
    // The vertices are handed on as one run of floats, 3 to a vertex, which works only while
    // TUNE_VECTOR has no padding and no further members.
    static_assert(sizeof(TUNE_VECTOR) == 3 * sizeof(float));
    return geometry->addPolygon(directOcclusion, reverbOcclusion, doubleSided != 0, numVertices,
                                reinterpret_cast<const float*>(vertices), polygonIndex);
  });
}

TUNE_RESULT TUNE_Geometry_SetPolygonVertex(Geometry* handle, int polygonIndex, int vertexIndex,
                                           const TUNE_VECTOR* vertex) {
  if (!vertex) return TUNE_ERR_INVALID_PARAM;
  if (!finite(*vertex)) return TUNE_ERR_INVALID_FLOAT;
  const float position[3] = {vertex->x, vertex->y, vertex->z};
  return changeGeometry(handle, [&](GeometryI* geometry) {
    return geometry->setPolygonVertex(polygonIndex, vertexIndex, position);
  });
}

TUNE_RESULT TUNE_Geometry_SetPolygonAttributes(Geometry* handle, int polygonIndex, float directOcclusion,
                                               float reverbOcclusion, int doubleSided) {
  if (std::isnan(directOcclusion) || std::isnan(reverbOcclusion)) return TUNE_ERR_INVALID_FLOAT;
  return changeGeometry(handle, [&](GeometryI* geometry) {
    return geometry->setPolygonAttributes(polygonIndex, directOcclusion, reverbOcclusion, doubleSided != 0);
  });
}

TUNE_RESULT TUNE_Geometry_SetPosition(Geometry* handle, const TUNE_VECTOR* position) {
  if (!position) return TUNE_ERR_INVALID_PARAM;
  if (!finite(*position)) return TUNE_ERR_INVALID_FLOAT;
  const float at[3] = {position->x, position->y, position->z};
  return changeGeometry(handle, [&](GeometryI* geometry) {
    geometry->setPosition(at);
    // setPosition() returns nothing, so success is reported here and the geometry is marked
    // changed even when the position equals the old one.
    return TUNE_OK;
  });
}

TUNE_RESULT TUNE_Geometry_SetRotation(Geometry* handle, const TUNE_VECTOR* forward, const TUNE_VECTOR* up) {
  if (!forward || !up) return TUNE_ERR_INVALID_PARAM;
  if (!finite(*forward) || !finite(*up)) return TUNE_ERR_INVALID_FLOAT;
  // Two unit axes at a right angle give a third of unit length, so the matrix below is a rotation,
  // without scale or skew beyond the tolerance.
  if (std::fabs(dot(*forward, *forward) - 1.0f) > kUnitTolerance ||
      std::fabs(dot(*up, *up) - 1.0f) > kUnitTolerance || std::fabs(dot(*forward, *up)) > kUnitTolerance) {
    return TUNE_ERR_INVALID_VECTOR;
  }
  // The object's x axis is to the right of its forward axis, as the listener's is: up x forward.
  const TUNE_VECTOR right{up->y * forward->z - up->z * forward->y, up->z * forward->x - up->x * forward->z,
                          up->x * forward->y - up->y * forward->x};
  // The object's axes are the columns, so local x lands on right, y on up and z on forward. With
  // up (0,1,0) and forward (0,0,1), right is (1,0,0) and the matrix is the identity.
  const float rows[3][3] = {{right.x, up->x, forward->x}, {right.y, up->y, forward->y}, {right.z, up->z, forward->z}};
  return changeGeometry(handle, [&](GeometryI* geometry) {
    geometry->setRotation(rows);
    return TUNE_OK;
  });
}

TUNE_RESULT TUNE_Geometry_SetScale(Geometry* handle, const TUNE_VECTOR* scale) {
  if (!scale) return TUNE_ERR_INVALID_PARAM;
  if (!finite(*scale)) return TUNE_ERR_INVALID_FLOAT;
  const float factors[3] = {scale->x, scale->y, scale->z};
  // A factor of 0 is finite and passes the test above; setScale() refuses it, and its error leaves
  // the changed mark untouched.
  return changeGeometry(handle, [&](GeometryI* geometry) { return geometry->setScale(factors); });
}
