// Geometry occlusion: the spatial index (its chains, splits, removals and moves, and line walks that
// must reach every box a segment touches, also along faces and edges) and the occlusion of
// polygons between two points, as direct queries and through the geometry thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "sound/core/tune_geometry.h"
#include "sound/core/tune_geometry_index.h"
#include "sound/core/tune_geometry_mgr.h"

namespace {

using TUNE::GeometryI;
using TUNE::GeometryMgr;
using TUNE::IndexNode;
using TUNE::SpatialIndex;

constexpr float kWorld = 1000.0f;
constexpr float kTolerance = 1e-5f;

void setBox(IndexNode* node, float x0, float x1, float y0, float y1, float z0, float z1) {
  const float box[6] = {x0, x1, y0, y1, z0, z1};
  std::copy(box, box + 6, node->box);
}

// An index of `count` items, each with its own spare node, as the geometry objects give them.
struct TestIndex {
  explicit TestIndex(size_t count) : items(count), spares(count) {
    const float origin[3] = {};
    index.setFrame(origin, 1.0f / kWorld);
    for (size_t i = 0; i < count; ++i) {
      items[i].owner = &items[i];
      index.addSpare(&spares[i]);
    }
  }
  std::vector<IndexNode*> walk(const float start[3], const float end[3], int* result = nullptr) {
    std::vector<IndexNode*> seen;
    const int ran = index.walkLine(
        [](IndexNode* item, void* data) {
          static_cast<std::vector<IndexNode*>*>(data)->push_back(item);
          return true;
        },
        &seen, start, end);
    if (result) *result = ran;
    return seen;
  }
  SpatialIndex index;
  std::vector<IndexNode> items;
  std::vector<IndexNode> spares;
};

bool segmentTouchesBox(const float box[6], const float start[3], const float end[3]) {
  double t0 = 0, t1 = 1;
  for (int axis = 0; axis < 3; ++axis) {
    const double d = static_cast<double>(end[axis]) - start[axis];
    const double lo = box[2 * axis], hi = box[2 * axis + 1];
    if (d == 0) {
      if (start[axis] < lo || start[axis] > hi) return false;
      continue;
    }
    double a = (lo - start[axis]) / d, b = (hi - start[axis]) / d;
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
  }
  return t0 <= t1 + 1e-6;
}

TEST(TuneSpatialIndex, ASecondItemOnTheSameKeysJoinsTheFirstsChainAndTakesOverAtItsRemoval) {
  TestIndex t(2);
  setBox(&t.items[0], 10, 12, 10, 12, 10, 12);
  setBox(&t.items[1], 10, 12, 10, 12, 10, 12);
  t.index.insert(&t.items[0]);
  EXPECT_EQ(t.index.root(), &t.items[0]);
  t.index.insert(&t.items[1]);
  EXPECT_EQ(t.index.root(), &t.items[0]) << "no split for equal keys";
  EXPECT_EQ(t.items[0].next, &t.items[1]);
  EXPECT_EQ(t.items[1].parent, &t.items[0]);
  t.index.remove(&t.items[0]);
  EXPECT_EQ(t.index.root(), &t.items[1]);
  EXPECT_EQ(t.items[1].parent, nullptr);
  EXPECT_FALSE(t.items[0].inIndex());
  t.index.remove(&t.items[1]);
  EXPECT_EQ(t.index.root(), nullptr);
}

TEST(TuneSpatialIndex, ASmallerItemGoesAheadOfALargerOneInTheChain) {
  TestIndex t(2);
  setBox(&t.items[0], 0, 8, 0, 8, 0, 8);
  setBox(&t.items[1], 3, 5, 3, 5, 3, 5);  // same centre, smaller
  t.index.insert(&t.items[0]);
  t.index.insert(&t.items[1]);
  EXPECT_EQ(t.index.root(), &t.items[1]);
  EXPECT_EQ(t.items[1].next, &t.items[0]);
}

TEST(TuneSpatialIndex, LineWalksReachEveryTouchedBoxThroughInsertsRemovalsAndMoves) {
  std::mt19937 random(45);
  std::uniform_real_distribution<float> place(-400.0f, 400.0f);
  std::uniform_real_distribution<float> size(0.01f, 60.0f);
  constexpr size_t kItems = 300;
  TestIndex t(kItems);
  auto randomBox = [&](IndexNode* node) {
    const float x = place(random), y = place(random), z = place(random);
    setBox(node, x, x + size(random), y, y + size(random), z, z + size(random));
  };
  for (IndexNode& item : t.items) {
    randomBox(&item);
    t.index.insert(&item);
  }
  auto check = [&](const char* stage) {
    for (int s = 0; s < 200; ++s) {
      const float start[3] = {place(random), place(random), place(random)};
      const float end[3] = {place(random), place(random), place(random)};
      const std::vector<IndexNode*> seen = t.walk(start, end);
      const std::set<IndexNode*> unique(seen.begin(), seen.end());
      ASSERT_EQ(unique.size(), seen.size()) << stage << ": an item was visited twice";
      for (IndexNode& item : t.items) {
        if (item.inIndex() && segmentTouchesBox(item.box, start, end)) {
          ASSERT_TRUE(unique.count(&item)) << stage << ": segment " << s << " missed an item it crosses";
        }
        if (!item.inIndex()) {
          ASSERT_FALSE(unique.count(&item)) << stage << ": a removed item was visited";
        }
      }
    }
  };
  check("inserted");
  for (size_t i = 0; i < kItems; i += 2) t.index.remove(&t.items[i]);
  check("half removed");
  for (size_t i = 1; i < kItems; i += 4) {
    randomBox(&t.items[i]);
    t.index.update(&t.items[i]);
  }
  for (size_t i = 0; i < kItems; i += 2) t.index.update(&t.items[i]);  // not in the index: inserted
  check("moved and re-inserted");
  for (IndexNode& item : t.items) t.index.remove(&item);
  EXPECT_EQ(t.index.root(), nullptr);
}

TEST(TuneSpatialIndex, SegmentsAlongFacesAndEdgesOfABoxStillReachIt) {
  TestIndex t(3);
  setBox(&t.items[0], 0, 10, 0, 10, 0, 10);
  setBox(&t.items[1], 200, 210, 0, 10, 0, 10);
  setBox(&t.items[2], 0, 10, 300, 310, 0, 10);
  for (IndexNode& item : t.items) t.index.insert(&item);
  const struct {
    float start[3];
    float end[3];
  } kAlong[] = {
      {{0, 0, -50}, {0, 0, 50}},     // along an edge
      {{-50, 10, 5}, {250, 10, 5}},  // along a face of two boxes
      {{10, -20, 10}, {10, 400, 10}},
  };
  for (const auto& s : kAlong) {
    const std::vector<IndexNode*> seen = t.walk(s.start, s.end);
    EXPECT_NE(std::find(seen.begin(), seen.end(), &t.items[0]), seen.end());
  }
}

TEST(TuneSpatialIndex, AWalkOutsideTheRootsBoxOnlyMeetsTheRootsChain) {
  TestIndex t(3);
  setBox(&t.items[0], 0, 1, 0, 1, 0, 1);
  setBox(&t.items[1], 100, 101, 0, 1, 0, 1);
  // Large enough to hang on the internal node made for the two small ones.
  setBox(&t.items[2], -400, 400, -400, 400, -400, 400);
  for (IndexNode& item : t.items) t.index.insert(&item);
  ASSERT_FALSE(t.index.root()->isItem());
  ASSERT_EQ(t.index.root()->next, &t.items[2]);
  const float start[3] = {0, 0, 900};
  const float end[3] = {100, 0, 950};
  int ran = 0;
  const std::vector<IndexNode*> seen = t.walk(start, end, &ran);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(seen, std::vector<IndexNode*>{&t.items[2]});
}

TEST(TuneSpatialIndex, AnEmptyIndexRunsToTheEndAndAStoppedWalkSaysSo) {
  TestIndex t(2);
  const float start[3] = {-10, 0.5f, 0.5f}, end[3] = {10, 0.5f, 0.5f};
  int ran = 0;
  EXPECT_TRUE(t.walk(start, end, &ran).empty());
  EXPECT_EQ(ran, 1);
  setBox(&t.items[0], 0, 1, 0, 1, 0, 1);
  t.index.insert(&t.items[0]);
  EXPECT_EQ(t.index.walkLine([](IndexNode*, void*) { return false; }, nullptr, start, end), 0);
}

// A rectangle in the plane z = `z`, facing +z when `facingPlusZ` (its vertices counter-clockwise
// seen from there), spanning x from `x0` to `x1` and y from -10 to 10.
std::vector<float> square(float z, bool facingPlusZ, float x0 = -10, float x1 = 10) {
  std::vector<float> v = {x0, -10, z, x1, -10, z, x1, 10, z, x0, 10, z};
  if (!facingPlusZ) {
    std::swap(v[3], v[9]);
    std::swap(v[4], v[10]);
  }
  return v;
}

class GeometryTest : public ::testing::Test {
 protected:
  void SetUp() override { start(false); }
  void start(bool strongestOnly) {
    mManager.release();
    ASSERT_EQ(mManager.init(4, strongestOnly, kWorld), TUNE_OK);
    mGeometry.release();
    ASSERT_EQ(mGeometry.init(8, 32, kWorld), TUNE_OK);
    ASSERT_EQ(mManager.addGeometry(&mGeometry), TUNE_OK);
  }
  void add(const std::vector<float>& vertices, float direct, float reverb = 0.0f, bool doubleSided = true) {
    ASSERT_EQ(mGeometry.addPolygon(direct, reverb, doubleSided, static_cast<int>(vertices.size() / 3),
                                   vertices.data(), nullptr),
              TUNE_OK);
  }
  // Direct and reverb occlusion from `from` to `to`.
  std::pair<float, float> occlusion(std::vector<float> from, std::vector<float> to) {
    float direct = -1, reverb = -1;
    EXPECT_EQ(mManager.getOcclusion(from.data(), to.data(), &direct, &reverb), TUNE_OK);
    return {direct, reverb};
  }
  void TearDown() override { mManager.release(); }

  GeometryMgr mManager;
  GeometryI mGeometry;
};

TEST_F(GeometryTest, PolygonsBetweenTheEndsMultiplyOrTheStrongestCounts) {
  for (bool strongest : {false, true}) {
    start(strongest);
    add(square(5, true), 0.5f, 0.2f);
    add(square(8, true), 0.5f, 0.6f);
    const auto [direct, reverb] = occlusion({0, 0, 0}, {1, 2, 20});
    EXPECT_NEAR(direct, strongest ? 0.5f : 0.75f, kTolerance) << strongest;
    // Equal direct occlusions: the one that lets less reverb through counts.
    EXPECT_NEAR(reverb, strongest ? 0.6f : 1 - 0.8f * 0.4f, kTolerance) << strongest;
    // Beside the squares nothing is in the way.
    EXPECT_EQ(occlusion({30, 0, 0}, {30, 0, 20}).first, 0.0f);
  }
}

TEST_F(GeometryTest, TheCasesThatDoNotOcclude) {
  add(square(5, true), 1.0f, 1.0f, false);  // single-sided, front towards +z
  add({0, 0, 50, 10, 0, 50}, 1.0f, 1.0f);   // two vertices: no plane
  const struct {
    std::vector<float> from, to;
    bool occluded;
  } kCases[] = {
      {{0, 0, 0}, {0, 0, 20}, true},     // from behind through the front
      {{0, 0, 20}, {0, 0, 0}, false},    // starts on the front of a single-sided polygon
      {{0, 0, 0}, {0, 0, 5}, false},     // ends exactly on the plane
      {{0, 0, 5}, {0, 0, 20}, false},    // starts on the plane
      {{11, 0, 0}, {11, 0, 20}, false},  // passes outside an edge
      {{5, 0, 40}, {5, 0, 60}, false},   // through the two-vertex polygon's line
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(occlusion(c.from, c.to).first, c.occluded ? 1.0f : 0.0f)
        << c.from[0] << "," << c.from[2] << " -> " << c.to[0] << "," << c.to[2];
  }
}

TEST_F(GeometryTest, ARayThroughTheSharedEdgeOfTwoPolygonsMeetsBoth) {
  add(square(5, true, -10, 0), 0.5f);
  add(square(5, true, 0, 10), 0.5f);
  EXPECT_NEAR(occlusion({0, 0, 0}, {0, 0, 10}).first, 0.75f, kTolerance);
  EXPECT_NEAR(occlusion({0, 3, 0}, {0, 3, 10}).first, 0.75f, kTolerance);
}

TEST_F(GeometryTest, MovedAndRotatedGeometryOccludesWhereItNowStands) {
  add(square(0, true), 1.0f);
  EXPECT_EQ(occlusion({0, 0, -5}, {0, 0, 5}).first, 1.0f);
  const float position[3] = {100, 0, 0};
  mGeometry.setPosition(position);
  EXPECT_EQ(occlusion({0, 0, -5}, {0, 0, 5}).first, 0.0f);
  EXPECT_EQ(occlusion({100, 0, -5}, {100, 0, 5}).first, 1.0f);
  // A quarter turn about y: the square now stands in the plane x = 100.
  const float turn[3][3] = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
  mGeometry.setRotation(turn);
  EXPECT_EQ(occlusion({100, 0, -5}, {100, 0, 5}).first, 0.0f);
  EXPECT_EQ(occlusion({95, 0, 1}, {105, 0, 1}).first, 1.0f);
  // A vertex moved afterwards moves the polygon's plane with it.
  const float corner[3] = {-10, -10, 50};
  ASSERT_EQ(mGeometry.setPolygonVertex(0, 0, corner), TUNE_OK);
  EXPECT_EQ(occlusion({95, 0, 1}, {105, 0, 1}).first, 0.0f);
}

TEST_F(GeometryTest, TheThreadAnswersEachChannelsRequestOnce) {
  add(square(5, true), 0.5f, 0.25f);
  const float reverbPosition[3] = {0, 0, -20};
  mManager.setReverbPosition(reverbPosition);
  EXPECT_EQ(mManager.takeOcclusion(1), nullptr);
  const float origin[3] = {0, 0, 0};
  const float position[3] = {0, 0, 20};
  ASSERT_EQ(mManager.requestOcclusion(1, nullptr, 0, origin, position), TUNE_OK);
  const auto answer = [&](int index) {
    TUNE::OcclusionSlot* slot = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(slot = mManager.takeOcclusion(index)) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return slot;
  };
  TUNE::OcclusionSlot* slot = answer(1);
  ASSERT_NE(slot, nullptr);
  EXPECT_NEAR(slot->direct, 0.5f, kTolerance);
  EXPECT_NEAR(slot->reverb, 0.25f, kTolerance);
  // Between the sound and the reverb behind the listener the polygon is in the way again.
  EXPECT_NEAR(slot->reverbPath, 0.75f, kTolerance);
  EXPECT_EQ(mManager.takeOcclusion(1), nullptr);
  EXPECT_EQ(mManager.requestOcclusion(9, nullptr, 0, origin, position), TUNE_ERR_INVALID_PARAM);
  // A listener that moved past the polygon hears the sound behind it unblocked.
  const float movedListener[3] = {0, 0, 10};
  ASSERT_EQ(mManager.requestOcclusion(2, nullptr, 0, movedListener, position), TUNE_OK);
  slot = answer(2);
  ASSERT_NE(slot, nullptr);
  EXPECT_NEAR(slot->direct, 0.0f, kTolerance);
}

}  // namespace
