/*
 * Keeps a mesh of occluding polygons with its placement in the world, and brings the derived data
 * up to date on demand. init allocates fixed arrays and must come before polygons are added. The
 * setters store values and mark changes, and those for rotation and scale also redo the matrices
 * at once. rebuild then redoes the planes and boxes of changed polygons, updates the spatial index
 * and works out the mesh's box in the world; until it runs, these keep their earlier values.
 */
#include "sound/core/tune_geometry.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "sound/core/tune_alloc.h"

namespace TUNE {

namespace {

constexpr unsigned kMemoryKind = 0x100;
constexpr float kBoxGrowth = 0.01f;

// Adds up the cross products of the triangles that fan out from the first vertex, so a few corners
// in one line do not spoil the normal. A sum of zero, as with fewer than three vertices, gives no
// direction and marks the polygon degenerate.
void rebuildPolygon(GeometryPolygon* polygon) {
  const int count = polygon->vertexCount();
  const float* v = polygon->vertices;
  float normal[3] = {};
  for (int i = 0; i + 2 < count; ++i) {
    float e1[3], e2[3], c[3];
    for (int k = 0; k < 3; ++k) {
      e1[k] = v[3 * (i + 1) + k] - v[k];
      e2[k] = v[3 * (i + 2) + k] - v[k];
    }
    crossProduct(e1, e2, c);
    for (int k = 0; k < 3; ++k) normal[k] += c[k];
  }
  const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
  if (length > 0) {
    for (float& n : normal) n /= length;
    polygon->flags &= ~GeometryPolygon::kDegenerate;
  } else {
    polygon->flags |= GeometryPolygon::kDegenerate;
  }
  polygon->plane[1] = normal[0];
  polygon->plane[2] = normal[1];
  polygon->plane[3] = normal[2];
  polygon->plane[0] = count > 0 ? normal[0] * v[0] + normal[1] * v[1] + normal[2] * v[2] : 0.0f;

  float* box = polygon->node.box;
  for (int axis = 0; axis < 3; ++axis) {
    box[2 * axis] = count > 0 ? v[axis] : 0.0f;
    box[2 * axis + 1] = box[2 * axis];
    for (int i = 1; i < count; ++i) {
      box[2 * axis] = std::min(box[2 * axis], v[3 * i + axis]);
      box[2 * axis + 1] = std::max(box[2 * axis + 1], v[3 * i + axis]);
    }
  }
  // A flat polygon may have a side of no thickness, so the growth comes from the longest side: 10
  // by 2 by 0 grows by 0.1 each way, to 10.2 by 2.2 by 0.2.
  const float grow = kBoxGrowth * std::max({box[1] - box[0], box[3] - box[2], box[5] - box[4]});
  for (int axis = 0; axis < 3; ++axis) {
    box[2 * axis] -= grow;
    box[2 * axis + 1] += grow;
  }
}

}  // namespace

TUNE_RESULT GeometryI::init(int maxPolygons, int maxVertices, float worldSize) {
  release();
  if (maxPolygons < 0 || maxVertices < 0 || !(worldSize > 0)) return TUNE_ERR_INVALID_PARAM;
  if (maxPolygons) {
    void* memory = TUNE_MEMORY_CALLOC(sizeof(GeometryPolygon) * static_cast<size_t>(maxPolygons), kMemoryKind);
    if (!memory) return TUNE_ERR_MEMORY;
    mPolygons = static_cast<GeometryPolygon*>(memory);
    for (int i = 0; i < maxPolygons; ++i) new (&mPolygons[i]) GeometryPolygon();
  }
  if (maxVertices) {
    mVertices = static_cast<float*>(TUNE_MEMORY_CALLOC(sizeof(float) * 3 * static_cast<size_t>(maxVertices),
                                                       kMemoryKind));
    if (!mVertices) {
      release();
      return TUNE_ERR_MEMORY;
    }
  }
  // Limits are set only once the blocks asked for exist, so a failed init leaves a mesh that
  // accepts no polygons.
  mMaxPolygons = maxPolygons;
  mMaxVertices = maxVertices;
  // The keys of the whole world fit between 2^29 and 3 x 2^29.
  const float origin[3] = {};
  mPolygonIndex.setFrame(origin, 1.0f / worldSize);
  mWorldNode.owner = this;
  return TUNE_OK;
}

void GeometryI::release() {
  if (mPolygons) TUNE_MEMORY_FREE(mPolygons);
  if (mVertices) TUNE_MEMORY_FREE(mVertices);
  mPolygons = nullptr;
  mVertices = nullptr;
  mPolygonCount = mMaxPolygons = mVertexCount = mMaxVertices = 0;
  mPolygonIndex = SpatialIndex{};
  mWorldNode = IndexNode{};
  mWorldSpare = IndexNode{};
}

TUNE_RESULT GeometryI::addPolygon(float direct, float reverb, bool doubleSided, int vertexCount,
                                  const float* vertices, int* index) {
  // The negated ranges refuse NaN too. Comparing the count with the room left avoids an
  // overflowing sum: of 100 vertices with 96 used, 4 pass and 5 are refused.
  if (!(direct >= 0 && direct <= 1) || !(reverb >= 0 && reverb <= 1) || vertexCount < 0 ||
      vertexCount > static_cast<int>(GeometryPolygon::kVertexCountMask) || (vertexCount && !vertices) ||
      mPolygonCount >= mMaxPolygons || vertexCount > mMaxVertices - mVertexCount) {
    return TUNE_ERR_INVALID_PARAM;
  }
  GeometryPolygon* polygon = &mPolygons[mPolygonCount];
  polygon->node.owner = polygon;
  polygon->directOcclusion = direct;
  polygon->reverbOcclusion = reverb;
  polygon->flags = static_cast<uint32_t>(vertexCount) | (doubleSided ? GeometryPolygon::kDoubleSided : 0u);
  polygon->vertices = mVertices + 3 * mVertexCount;
  std::copy(vertices, vertices + 3 * vertexCount, polygon->vertices);
  polygon->changed = true;
  mVertexCount += vertexCount;
  mChanged = true;
  if (index) *index = mPolygonCount;
  ++mPolygonCount;
  return TUNE_OK;
}

TUNE_RESULT GeometryI::setPolygonVertex(int index, int vertex, const float position[3]) {
  if (index < 0 || index >= mPolygonCount || !position) return TUNE_ERR_INVALID_PARAM;
  GeometryPolygon* polygon = &mPolygons[index];
  if (vertex < 0 || vertex >= polygon->vertexCount()) return TUNE_ERR_INVALID_PARAM;
  std::copy(position, position + 3, polygon->vertices + 3 * vertex);
  polygon->changed = true;
  mChanged = true;
  return TUNE_OK;
}

void GeometryI::setPosition(const float position[3]) {
  std::copy(position, position + 3, mPosition);
  mChanged = true;
}

TUNE_RESULT GeometryI::setPolygonAttributes(int index, float direct, float reverb, bool doubleSided) {
  if (index < 0 || index >= mPolygonCount || !(direct >= 0 && direct <= 1) || !(reverb >= 0 && reverb <= 1)) {
    return TUNE_ERR_INVALID_PARAM;
  }
  GeometryPolygon* polygon = &mPolygons[index];
  polygon->directOcclusion = direct;
  polygon->reverbOcclusion = reverb;
  polygon->flags = (polygon->flags & ~GeometryPolygon::kDoubleSided) | (doubleSided ? GeometryPolygon::kDoubleSided : 0u);
  // The polygon's own changed mark stays as it was, since neither its plane nor its box depends on
  // these values.
  mChanged = true;
  return TUNE_OK;
}

void GeometryI::setRotation(const float rows[3][3]) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) mRotation[r][c] = rows[r][c];
  }
  updateMatrices();
}

TUNE_RESULT GeometryI::setScale(const float scale[3]) {
  // Zero is refused above because updateMatrices divides by each scale; a negative one mirrors.
  if (!scale || scale[0] == 0 || scale[1] == 0 || scale[2] == 0) return TUNE_ERR_INVALID_PARAM;
  std::copy(scale, scale + 3, mScale);
  updateMatrices();
  return TUNE_OK;
}

void GeometryI::updateMatrices() {
  // The rotation's inverse is its transpose; the scale's is its reciprocal.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      // A scale of 2 on the first axis doubles column 0 of mMatrix and halves row 0 of mInverse.
      // The two undo each other only if setRotation was given a pure rotation.
      mMatrix[r][c] = mRotation[r][c] * mScale[c];
      mInverse[r][c] = mRotation[c][r] / mScale[r];
    }
  }
  mChanged = true;
}

void GeometryI::rebuild() {
  for (int i = 0; i < mPolygonCount; ++i) {
    GeometryPolygon* polygon = &mPolygons[i];
    if (!polygon->changed) continue;
    polygon->changed = false;
    if (!(polygon->spare.flags & IndexNode::kSpareGiven)) mPolygonIndex.addSpare(&polygon->spare);
    rebuildPolygon(polygon);
    // A polygon without area has no usable plane, so it leaves the index until a later vertex
    // change gives it one.
    if (polygon->flags & GeometryPolygon::kDegenerate) {
      mPolygonIndex.remove(&polygon->node);
    } else {
      mPolygonIndex.update(&polygon->node);
    }
  }
  // Without bounds the local box is all zeros, so the world box below becomes the single point
  // mPosition.
  if (!mPolygonIndex.bounds(mBox)) std::fill(mBox, mBox + 6, 0.0f);
  float* world = mWorldNode.box;
  for (int r = 0; r < 3; ++r) {
    float centre = mPosition[r];
    float half = 0;
    for (int c = 0; c < 3; ++c) {
      centre += mMatrix[r][c] * (mBox[2 * c] + mBox[2 * c + 1]) * 0.5f;
      // Absolute values keep the half size from shrinking under rotation or mirroring. Unrotated,
      // a local side from 0 to 2 with scale 3 and position 10 gives centre 13 and half 3, so 10 to
      // 16.
      half += std::fabs(mMatrix[r][c]) * (mBox[2 * c + 1] - mBox[2 * c]) * 0.5f;
    }
    world[2 * r] = centre - half;
    world[2 * r + 1] = centre + half;
  }
  mChanged = false;
}

}  // namespace TUNE
