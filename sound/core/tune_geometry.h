// Geometry objects: polygons that block sound, each with its direct and reverb occlusion, held in
// a spatial index in the object's own space; the object has a position and a rotation in the world.
// The manager (tune_geometry_mgr.h) rebuilds what changed and answers occlusion queries.
#pragma once

#include <cstdint>

#include "sound/core/tune_geometry_index.h"
#include "sound/core/tune_result.h"

namespace TUNE {

inline void crossProduct(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

struct GeometryPolygon {
  enum Flags : uint32_t { kVertexCountMask = 0xFFFF, kDoubleSided = 0x10000, kDegenerate = 0x20000 };

  IndexNode node;   // box and links in the object's index; owner is the polygon
  IndexNode spare;  // handed to the object's index the first time the polygon is rebuilt
  // Plane: distance, then the unit normal.
  float plane[4] = {};
  float directOcclusion = 0.0f;
  float reverbOcclusion = 0.0f;
  uint32_t flags = 0;
  float* vertices = nullptr;  // 3 floats each
  bool changed = false;

  int vertexCount() const { return static_cast<int>(flags & kVertexCountMask); }
};

class GeometryMgr;

class GeometryI {
 public:
  GeometryI() = default;
  GeometryI(const GeometryI&) = delete;
  GeometryI& operator=(const GeometryI&) = delete;
  ~GeometryI() { release(); }

  // Room for `maxPolygons` polygons and `maxVertices` vertices in all; keys of the object's
  // index cover `worldSize` units around its origin. 44 when memory runs out.
  TUNE_RESULT init(int maxPolygons, int maxVertices, float worldSize);
  void release();
  // 37 for occlusions outside 0..1, a vertex count outside 0..65535 or too many polygons or vertices.
  TUNE_RESULT addPolygon(float direct, float reverb, bool doubleSided, int vertexCount, const float* vertices,
                         int* index);
  TUNE_RESULT setPolygonVertex(int index, int vertex, const float position[3]);
  // 37 for occlusions outside 0..1 or a polygon that does not exist.
  TUNE_RESULT setPolygonAttributes(int index, float direct, float reverb, bool doubleSided);
  void setPosition(const float position[3]);
  // A rotation: world = rotation x scale x local + position.
  void setRotation(const float rows[3][3]);
  // 37 for a scale of 0 on any axis.
  TUNE_RESULT setScale(const float scale[3]);

  // Rebuilds the changed polygons (plane, box, place in the index) and the object's boxes.
  void rebuild();
  bool hasChanges() const { return mChanged; }

  SpatialIndex mPolygonIndex;
  GeometryPolygon* mPolygons = nullptr;
  int mPolygonCount = 0;
  int mMaxPolygons = 0;
  float* mVertices = nullptr;
  int mVertexCount = 0;
  int mMaxVertices = 0;
  float mPosition[3] = {};
  float mRotation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  float mScale[3] = {1, 1, 1};
  // Rotation x scale and its inverse.
  float mMatrix[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  float mInverse[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  // The object's box in its own space and in the world; its place in the manager's index.
  float mBox[6] = {};
  IndexNode mWorldNode;
  IndexNode mWorldSpare;
  bool mChanged = false;
  // The manager that holds the object, once it was added to one.
  GeometryMgr* mManager = nullptr;

 private:
  void updateMatrices();
};

}  // namespace TUNE
