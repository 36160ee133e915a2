/*
 * Checks how a scene tree turns into a depth-ordered draw list, building small trees and reading
 * back what a recording render was given. The fixture's Frame runs the order the visitor needs:
 * Begin with a step and a viewport, a walk of the tree, Sort, then SendToRender. On the way down
 * the nodes combine position, scale, rotation, colour and clip into a context, and each leaf that
 * gets drawn leaves that context in render.drawn. The tests compare those records with values
 * worked out by hand, or look at the nodes for updates and removals.
 */
#include "engine/sgx/sgx_draw_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/intrusive_ptr.hpp>
#include <cmath>
#include <functional>
#include <random>

#include "engine/sgx/anima_key_framed.h"
#include "engine/sgx/sgx_debug.h"
#include "tests/engine/anima_test_support.h"
#include "tests/engine/sgx_test_support.h"

namespace {

using boost::intrusive_ptr;
using Orix::SGxNode;
using Orix::SGxVecGroup;
using sgxtest::RecordingRender;
using sgxtest::TestPSys;
using sgxtest::TestSprite;
using sgxtest::TestUserNode;

// Matches the clip that the recording render is expected to hold when no clip node applies, so the
// clip test can tell its own clip from a restored one.
const Stage::TRect<int> kViewport{0, 0, 480, 320};

class DrawSortTest : public animatest::AnimaClockTest {
 protected:
  // One frame: walk, sort, draw; answers the names in drawing order.
  std::vector<std::string> Frame(SGxNode* root, float step = 0.05f) {
    // Without this the records of an earlier frame would stay in the list, and DrawnNamed, which
    // takes the first match, would return a stale one.
    render.drawn.clear();
    visitor.Begin(step, kViewport);
    root->Accept(visitor);
    visitor.Sort();
    visitor.SendToRender(render);
    std::vector<std::string> names;
    for (const auto& d : render.drawn) names.push_back(d.name);
    return names;
  }
  // Returns the first record with that name. The reference points into render.drawn, so it must
  // not be used after another call to Frame, which clears that list.
  const sgxtest::Drawn& DrawnNamed(const std::string& name) {
    for (const auto& d : render.drawn) {
      if (d.name == name) return d;
    }
    // Static so that a missing name still yields a valid reference: ADD_FAILURE marks the test
    // failed but does not leave the function.
    static sgxtest::Drawn none;
    ADD_FAILURE() << name << " was not drawn";
    return none;
  }

  RecordingRender render;
  Orix::DrawSortVisitor visitor;
};

// Wraps child in a position node. The result is a raw pointer that nobody holds yet, so the caller
// has to pass it straight to a parent or an intrusive_ptr.
SGxNode* At(SGxNode* child, float x, float y, float z) {
  return new Orix::SGxPosition(child, {x, y, z});
}

// Larger z counts as farther, giving 10, 7, 7, 5. The two nodes at 7 must come out in the order
// they were added, a before b.
TEST_F(DrawSortTest, FartherDepthIsDrawnFirstAndEqualDepthsKeepTheirOrder) {
  intrusive_ptr<SGxVecGroup> root(new SGxVecGroup());
  root->Add(At(new TestUserNode("near"), 0, 0, 5));
  root->Add(At(new TestUserNode("far"), 0, 0, 10));
  root->Add(At(new TestUserNode("a"), 0, 0, 7));
  root->Add(At(new TestUserNode("b"), 0, 0, 7));
  EXPECT_EQ(Frame(root.get()), (std::vector<std::string>{"far", "a", "b", "near"}));
}

// Checks the depth order and that no entry is lost or doubled. The order among equal depths is not
// compared here, since the assertion is >= on z alone.
TEST_F(DrawSortTest, LongListsSortByDepthLargestFirst) {
  // Random depths, all equal, two alternating values, and an ascending run.
  std::mt19937 random(7);
  // There are 81 possible depths for 300 nodes, so the random case is certain to contain ties as
  // well.
  std::uniform_int_distribution<int> spread(-40, 40);
  const std::function<float(int)> depths[] = {
      [&](int) { return static_cast<float>(spread(random)); },
      [](int) { return 0.0f; },
      [](int i) { return i % 2 == 0 ? 1.0f : -1.0f; },
      [](int i) { return static_cast<float>(i); },
  };
  const int count = 300;
  for (const auto& depth : depths) {
    intrusive_ptr<SGxVecGroup> root(new SGxVecGroup());
    for (int i = 0; i < count; ++i) root->Add(At(new TestUserNode(std::to_string(i)), 0, 0, depth(i)));
    Frame(root.get());
    ASSERT_EQ(render.drawn.size(), static_cast<size_t>(count));
    // Starts at 1 because each entry is compared with the one before it.
    for (size_t i = 1; i < render.drawn.size(); ++i) {
      ASSERT_GE(render.drawn[i - 1].ctx.pos.z, render.drawn[i].ctx.pos.z) << i;
    }
    std::vector<std::string> names;
    for (const auto& d : render.drawn) names.push_back(d.name);
    // Sorting puts equal names side by side, so std::unique returns the end just when there are
    // none. Together with the size check above, this proves that each of the 300 nodes was drawn
    // exactly once.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
  }
}

// A leaf whose alpha comes to 0 is left out of the list. Visibility 0.5 gives 255 * 0.5 = 127.5,
// cut to 127, while 0.001 gives 0.255, cut to 0, so "tiny" disappears just like "hidden" and
// "negative".
TEST_F(DrawSortTest, VisibilityAndDiffuseColourScaleTheAlpha) {
  intrusive_ptr<SGxVecGroup> root(new SGxVecGroup());
  root->Add(new Orix::SGxVisibility(new TestUserNode("half"), 0.5f));
  // Kept in a variable so that its update list can be read after the frame.
  intrusive_ptr<TestUserNode> hidden(new TestUserNode("hidden"));
  root->Add(new Orix::SGxVisibility(hidden.get(), 0.0f));
  root->Add(new Orix::SGxVisibility(new TestUserNode("negative"), -1.0f));
  root->Add(new Orix::SGxVisibility(new TestUserNode("tiny"), 0.001f));
  root->Add(new Orix::SGxDiffuseColor(new TestUserNode("tinted"), Color(128, 255, 0, 255)));
  root->Add(new Orix::SGxDiffuseColor(new TestUserNode("clear"), Color(255, 255, 255, 0)));
  // Unlike the diffuse colour, this node leaves the context colour alone: with all channels 0 the
  // leaf is still drawn, in full white.
  root->Add(new Orix::SGxColor(new TestUserNode("plain"), Color(0, 0, 0, 0)));
  EXPECT_EQ(Frame(root.get()), (std::vector<std::string>{"half", "tinted", "plain"}));
  EXPECT_EQ(DrawnNamed("half").ctx.color.a, 127);
  // A full channel comes out one lower, not unchanged: the tint's 255 becomes 254 and its 128
  // becomes 127, which fits c * 255 / 256 rounded down.
  EXPECT_EQ(DrawnNamed("tinted").ctx.color, Color(127, 254, 0, 254));
  EXPECT_EQ(DrawnNamed("plain").ctx.color, Color(255, 255, 255, 255));
  EXPECT_TRUE(hidden->updates.empty());  // a hidden subtree is not visited
}

TEST_F(DrawSortTest, TransformsComposeRotateScaleAndTranslate) {
  // Rotation by 90 degrees, then scale 2, then a position of (10, 0, 3).
  intrusive_ptr<TestUserNode> node(new TestUserNode("node", {1, 0, 1}));
  // The last two arguments of the rotation are cosine and sine, so 0 and 1 make a quarter turn.
  // Read from the outside in: move to (100, 50), turn, scale, then move by (10, 0, 3).
  intrusive_ptr<SGxNode> root(
      At(new Orix::SGx2dScreenOri(new Orix::SGx2dScreenScale(At(node.get(), 10, 0, 3), {2, 2}), 0.0f, 1.0f),
         100, 50, 0));
  Frame(root.get());
  const auto& ctx = DrawnNamed("node").ctx;
  EXPECT_NEAR(ctx.pos.x, 100.0f, 1e-4);  // (20, 0) turned is (0, 20); the offset (1, 0) turns to (0, 1)
  EXPECT_NEAR(ctx.pos.y, 50.0f + 21.0f, 1e-4);  // the offset is not scaled
  // The inner position's 3 plus the leaf's own offset of 1; the two-dimensional scale does not
  // touch z.
  EXPECT_FLOAT_EQ(ctx.pos.z, 4.0f);
  EXPECT_FLOAT_EQ(ctx.scale.x, 2.0f);
  EXPECT_NEAR(ctx.cosine, 0.0f, 1e-6);
  EXPECT_FALSE(ctx.animated);
}

// The vector multiplies the position inherited from above, component by component: (40, 30, 6)
// times (0, 0, 1) leaves (0, 0, 6), so the leaf keeps its depth but loses its place on screen.
TEST_F(DrawSortTest, PropsScaleTheInheritedPosition) {
  intrusive_ptr<SGxNode> root(
      At(new Orix::SGxProps(new TestUserNode("depth only"), 1, {0, 0, 1}), 40, 30, 6));
  Frame(root.get());
  const auto& ctx = DrawnNamed("depth only").ctx;
  EXPECT_EQ(ctx.pos, Vector3(0, 0, 6));
}

TEST_F(DrawSortTest, ClipsReachTheRenderAndAPolygonOnlyClipSwitchesTheRectangleOff) {
  intrusive_ptr<SGxVecGroup> root(new SGxVecGroup());
  intrusive_ptr<Orix::SGxClip> rect(new Orix::SGxClip(new TestUserNode("rect")));
  rect->rect = {10, 20, 30, 40};
  intrusive_ptr<Orix::SGxClip> polygon(new Orix::SGxClip(new TestUserNode("polygon")));
  polygon->SetPolygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  root->Add(rect.get());
  root->Add(At(polygon.get(), 100, 100, 0));
  Frame(root.get());
  EXPECT_EQ(DrawnNamed("rect").clipAtDraw, Stage::TRect<int>(10, 20, 30, 40));
  const auto& poly = DrawnNamed("polygon");
  // A width of -1 stands for "no rectangle", which leaves the polygon as the one clip in force.
  EXPECT_EQ(poly.ctx.clipRect.width, -1);
  ASSERT_EQ(poly.ctx.clipCount, 4);
  // Polygon points reach the context already moved by the inherited position: (10, 10) plus (100,
  // 100). The count is asserted first so that index 2 is known to exist.
  EXPECT_EQ(poly.ctx.clipPoints.get()[2], Vector2(110, 110));
  EXPECT_EQ(poly.clipAtDraw, Stage::TRect<int>(0, 0, 480, 320));  // the render's own clip
  EXPECT_EQ(render.clip, Stage::TRect<int>(0, 0, 480, 320));      // restored
}

// An update takes place during the walk and receives the step given to Begin. A node that is not
// visible gets neither an update nor a draw.
TEST_F(DrawSortTest, LeavesAdvanceByTheStepAndSortZeroesIt) {
  intrusive_ptr<TestSprite> sprite(new TestSprite("sprite", {3, 4, 0}));
  intrusive_ptr<TestUserNode> shy(new TestUserNode("shy"));
  shy->visible = false;
  intrusive_ptr<SGxVecGroup> root(new SGxVecGroup());
  root->Add(At(sprite.get(), 10, 10, 0));
  root->Add(shy.get());
  EXPECT_EQ(Frame(root.get(), 0.25f), (std::vector<std::string>{"sprite"}));
  EXPECT_EQ(sprite->updates, (std::vector<float>{0.25f}));
  EXPECT_TRUE(shy->updates.empty());
  EXPECT_EQ(DrawnNamed("sprite").ctx.pos, Vector3(13, 14, 0));
  EXPECT_EQ(visitor.GetStep(), 0.0f);
  root->Accept(visitor);  // a second walk without Begin
  // Sort has set the step to 0, so walking again still calls the sprite's update but moves no time
  // forward.
  EXPECT_EQ(sprite->updates, (std::vector<float>{0.25f, 0.0f}));
}

TEST_F(DrawSortTest, FinishedParticleSystemsLeaveTheirGroup) {
  // Declared before root so that it outlives the tree, whose particle systems count their
  // destruction through this pointer.
  int destroyed = 0;
  intrusive_ptr<SGxVecGroup> root(new SGxVecGroup());
  root->Add(new TestPSys("short", 1, &destroyed));
  // The raw pointer stays usable because the tree holds the node for the whole test.
  auto* lasting = new TestPSys("lasting", 5, &destroyed);
  lasting->emitter = {2, 3};
  root->Add(At(lasting, 10, 10, 0));
  auto* empty = new TestPSys("empty", 5, &destroyed);
  empty->hasParticles = false;
  root->Add(empty);
  EXPECT_EQ(Frame(root.get()), (std::vector<std::string>{"lasting"}));
  EXPECT_EQ(destroyed, 1);
  // "empty" is skipped when drawing but stays in the group; having no particles is not the same as
  // being finished.
  EXPECT_EQ(root->children.size(), 2u);
  // The emitter offset is added to the inherited position, (10, 10) + (2, 3), for the update as
  // well as for the draw.
  EXPECT_EQ(lasting->updatedAt, Vector3(12, 13, 0));
  EXPECT_EQ(DrawnNamed("lasting").ctx.pos, Vector3(12, 13, 0));
}

TEST_F(DrawSortTest, AnAnimatedPositionMovesItsSubtreeAndMarksItAnimated) {
  intrusive_ptr<TestUserNode> node(new TestUserNode("moving"));
  intrusive_ptr<Orix::SGxPosition> position(new Orix::SGxPosition(node.get(), {0, 0, 0}));
  intrusive_ptr<Orix::AnimaControl> control(new Orix::AnimaControl(0.0f, 1.0f, {}));
  intrusive_ptr<Orix::Vector3Anima> anima(new Orix::Vector3Anima());
  anima->rangeEnd = 1.0f;
  anima->SetKeys({{0.0f, Vector3(0, 0, 0)}, {1.0f, Vector3(100, 0, 0)}});
  anima->SetControl(control.get());
  position->AddAnima(anima.get());
  control->Play();
  Tick();
  Frame(position.get(), 0.5f);
  EXPECT_FLOAT_EQ(DrawnNamed("moving").ctx.pos.x, 50.0f);
  EXPECT_TRUE(DrawnNamed("moving").ctx.animated);
  Tick();
  Frame(position.get(), 0.25f);
  // The steps add up: 0.5 + 0.25 is three quarters of the way from x = 0 to x = 100.
  EXPECT_FLOAT_EQ(DrawnNamed("moving").ctx.pos.x, 75.0f);
}

TEST_F(DrawSortTest, FullBuffersDropWhatDoesNotFit) {
  intrusive_ptr<SGxVecGroup> root(new SGxVecGroup());
  // Goes 88 past the limit; the surplus nodes must be dropped without disturbing the entries
  // already stored.
  for (int i = 0; i < Orix::DrawSortVisitor::kMaxEntries + 88; ++i) root->Add(new TestUserNode("n"));
  Frame(root.get());
  EXPECT_EQ(visitor.GetEntryCount(), Orix::DrawSortVisitor::kMaxEntries);
  EXPECT_EQ(render.drawn.size(), static_cast<size_t>(Orix::DrawSortVisitor::kMaxEntries));

  // Two nested polygons of 200 points each: the inner one keeps what fits.
  std::vector<Vector2> ring(200, Vector2(1, 1));
  intrusive_ptr<Orix::SGxClip> inner(new Orix::SGxClip(new TestUserNode("inner")));
  inner->SetPolygon(ring);
  intrusive_ptr<Orix::SGxClip> outer(new Orix::SGxClip(inner.get()));
  outer->SetPolygon(ring);
  Frame(outer.get());
  // The outer polygon is stored first and takes 200 places in the arena, so the inner one is cut
  // to whatever remains instead of being refused.
  EXPECT_EQ(DrawnNamed("inner").ctx.clipCount, Orix::SGxContextVisitor::kArenaSize - 200);
#ifndef NDEBUG
  EXPECT_TRUE(Orix::WasBufferFullReported(Orix::SGxBuffer::kDrawList));
  EXPECT_TRUE(Orix::WasBufferFullReported(Orix::SGxBuffer::kClipArena));
#endif
}

}  // namespace
