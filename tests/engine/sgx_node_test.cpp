/*
 * Tests the node tree apart from drawing: how groups edit their children, how a path leads to a
 * property node, and how animations are attached to the nodes so found. Visitors receive each
 * child of a group through a temporary link, and clearing that link removes the child. Path
 * searches shorten the caller's path and limit as they go, and binding uses such paths to hand
 * each animation to a property that accepts its type. Ownership is checked through reference
 * counts, where each intrusive_ptr held by a test counts as one.
 */
#include "engine/sgx/sgx_node.h"

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>
#include <cmath>

#include "engine/sgx/anima_key_framed.h"
#include "engine/sgx/sgx_node_find.h"
#include "engine/sgx/sgx_node_io.h"
#include "engine/sgx/sgx_visitor.h"
#include "tests/engine/anima_test_support.h"
#include "tests/engine/sgx_test_support.h"

namespace {

using boost::intrusive_ptr;
using Orix::SGxNode;
using Orix::SGxVecGroup;
using sgxtest::TestSprite;
using sgxtest::TestUserNode;

// Drops the children it is told to through the group's temporary link.
class DroppingVisitor : public Orix::SGxVisitor {
 public:
  // Resetting the link is how a visitor asks for removal; the group's own list is not touched from
  // here, so the walk in progress is not upset.
  void VisitPlainLink(Orix::SGxLink& link) override {
    ++visited;
    for (SGxNode* node : drop) {
      if (link.child.get() == node) link.child.reset();
    }
  }
  // Plain pointers that are compared but not owned; the test keeps the nodes alive itself.
  std::vector<SGxNode*> drop;
  int visited = 0;
};

// Removes the second and fourth of five children in a single walk. All five must still be visited,
// so a removal may not make the walk skip the neighbour that follows.
TEST(SGxGroupTest, AVisitorClearingChildrenRemovesThemAndKeepsTheOrder) {
  intrusive_ptr<SGxVecGroup> group(new SGxVecGroup());
  std::vector<intrusive_ptr<TestUserNode>> nodes;
  for (const char* name : {"a", "b", "c", "d", "e"}) {
    nodes.emplace_back(new TestUserNode(name));
    group->Add(nodes.back().get());
  }
  DroppingVisitor visitor;
  visitor.drop = {nodes[1].get(), nodes[3].get()};
  group->Accept(visitor);  // the generic group visit does not walk the children
  EXPECT_EQ(visitor.visited, 0);
  group->VisitChildren(visitor);
  EXPECT_EQ(visitor.visited, 5);
  ASSERT_EQ(group->children.size(), 3u);
  EXPECT_EQ(group->children[0].get(), nodes[0].get());
  EXPECT_EQ(group->children[1].get(), nodes[2].get());
  EXPECT_EQ(group->children[2].get(), nodes[4].get());
  EXPECT_EQ(nodes[1]->GetRefCount(), 1);  // only ours is left
}

// A group accepts the same node twice. Remove takes out all its occurrences and returns how many
// there were, so the first call gives 2 and a repeated one gives 0.
TEST(SGxGroupTest, AddRemoveAndRemoveAll) {
  intrusive_ptr<SGxVecGroup> group(new SGxVecGroup());
  intrusive_ptr<TestUserNode> a(new TestUserNode("a"));
  intrusive_ptr<TestUserNode> b(new TestUserNode("b"));
  group->Add(a.get());
  group->Add(b.get());
  group->Add(a.get());
  EXPECT_EQ(group->Remove(a.get()), 2);
  EXPECT_EQ(group->Remove(a.get()), 0);
  ASSERT_EQ(group->children.size(), 1u);
  group->RemoveAll();
  EXPECT_TRUE(group->children.empty());
  // The group has let go of its reference, leaving the one held by this test.
  EXPECT_EQ(b->GetRefCount(), 1);
}

// Group [ Name "Hero" -> Position -> Scale -> user node, Name "Coin" -> sprite ].
struct Scene {
  // Built from the leaves upwards, because each wrapper takes its child in the constructor. The
  // members keep their own references so that tests can compare results with exact nodes, while
  // the two name nodes belong to the root alone.
  Scene() {
    hero = new TestUserNode("hero");
    scale = new Orix::SGx2dScreenScale(hero.get(), {1, 1});
    position = new Orix::SGxPosition(scale.get(), {0, 0, 0});
    coin = new TestSprite("coin");
    root = new SGxVecGroup();
    root->Add(new Orix::SGxName(position.get(), "Hero"));
    root->Add(new Orix::SGxName(coin.get(), "Coin"));
  }
  intrusive_ptr<SGxVecGroup> root;
  intrusive_ptr<Orix::SGxPosition> position;
  intrusive_ptr<Orix::SGx2dScreenScale> scale;
  intrusive_ptr<TestUserNode> hero;
  intrusive_ptr<TestSprite> coin;
};

// Find changes its path argument: on success it holds the key of the property reached, on failure
// it is empty. A leading "Group" is optional, an empty path means the root itself, and a name has
// to match as a whole, so "Heroine" does not find "Hero".
TEST(SGxFindTest, PathsReachPropertiesIgnoringCase) {
  Scene scene;
  struct Case {
    const char* path;
    SGxNode* expected;
    const char* key;
  };
  const Case cases[] = {
      {"Hero/Position", scene.position.get(), "Position"},
      {"group/hero/position", scene.position.get(), "Position"},
      {"Group/Hero/Scale", scene.scale.get(), "Scale"},
      {"Hero", scene.position.get(), "Position"},  // the first property link below
      {"Coin/Framer.Crossfade.Simple", scene.coin.get(), "Framer.Crossfade.Simple"},
      {"Group", scene.root.get(), "Group"},
      {"", scene.root.get(), "Group"},
      {"Heroine/Position", nullptr, ""},
      {"Nobody/Position", nullptr, ""},
  };
  for (const Case& c : cases) {
    // Find writes to both the path and the limit, so each case needs fresh copies.
    std::string path = c.path;
    int limit = Orix::SGxNodeFindHelper::kDefaultLimit;
    EXPECT_EQ(Orix::SGxNodeFindHelper::Find(scene.root.get(), path, limit), c.expected) << c.path;
    EXPECT_EQ(path, c.key) << c.path;
    EXPECT_LE(limit, Orix::SGxNodeFindHelper::kDefaultLimit);
  }
}

// The "Group" part matches the starting node and costs nothing; stepping into its child uses up
// one of the 15 allowed links, leaving 14.
TEST(SGxFindTest, GroupMarkerThenFirstChildPosition) {
  intrusive_ptr<TestUserNode> leaf(new TestUserNode("leaf"));
  intrusive_ptr<Orix::SGxPosition> position(new Orix::SGxPosition(leaf.get(), {1, 2, 3}));
  intrusive_ptr<SGxVecGroup> group(new SGxVecGroup());
  group->Add(position.get());
  std::string path = "Group/Position";
  int limit = 15;
  EXPECT_EQ(Orix::SGxNodeFindHelper::Find(group.get(), path, limit), position.get());
  EXPECT_EQ(path, "Position");
  EXPECT_EQ(limit, 14);  // one link entered
}

// Counts the temporary child links and then passes each one on to the base class, which does the
// actual searching.
class CountingFind : public Orix::SGxFindVisitor<Orix::SGxPosition> {
 public:
  CountingFind() : SGxFindVisitor(15) {}
  void VisitPlainLink(Orix::SGxLink& link) override {
    ++links;
    SGxFindVisitor::VisitPlainLink(link);
  }
  int links = 0;
};

// The outer position is reported although another one lies beneath it and a third follows in the
// next child: the first match wins. The group still offers its second child, which must not
// replace the result.
TEST(SGxFindTest, FindVisitorStopsDescendingButWalksTheGroup) {
  intrusive_ptr<TestUserNode> leaf(new TestUserNode("leaf"));
  intrusive_ptr<Orix::SGxPosition> inner(new Orix::SGxPosition(leaf.get(), {}));
  intrusive_ptr<Orix::SGxPosition> outer(new Orix::SGxPosition(inner.get(), {}));
  intrusive_ptr<Orix::SGxPosition> later(new Orix::SGxPosition(leaf.get(), {}));
  intrusive_ptr<SGxVecGroup> group(new SGxVecGroup());
  group->Add(outer.get());
  group->Add(new Orix::SGxName(later.get(), "later"));
  CountingFind find;
  group->Accept(find);
  EXPECT_EQ(find.found, outer.get());
  EXPECT_EQ(find.links, 2);  // both children's temporary links were visited
}

class BindTest : public animatest::AnimaClockTest {};

TEST_F(BindTest, AnimasBindToTheFirstFittingProperty) {
  Scene scene;
  Orix::AnimaContainer container;
  container.control = new Orix::AnimaControl(0.0f, 1.0f, {});
  // Creates an animation, ties it to the shared control and files it under a path. The control
  // must be set in the container first. Each result starts with three references: the container's,
  // the control's and the returned one.
  auto add = [&](const char* path, const char* type) {
    auto anima = Orix::CreateAnima(type);
    anima->SetControl(container.control.get());
    container.animas.emplace_back(path, anima);
    return anima;
  };
  auto position = add("Hero/Position", "Vec3.KeyFramed");
  // A leading "./" is accepted, and so is the backslash form used for the coin below.
  auto scale = add("./Hero/Scale", "Vec2.KeyFramed");
  // The path is good but the type is not: the scale takes two-component values, so a float
  // animation must stay unbound.
  auto misfit = add("Hero/Scale", "Float.KeyFramed");
  auto framer = add(".\\Coin/Framer.Crossfade.Simple", "Float.KeyFramed");
  auto lost = add("Nobody/Position", "Vec3.KeyFramed");

  // With no root there is nothing to search, yet the control is still returned and the container
  // remains usable for the real call that follows.
  EXPECT_EQ(Orix::SGxNodeIO::BindAnimas(container, nullptr), container.control);
  EXPECT_FALSE(scene.position->animator);
  EXPECT_EQ(position->GetRefCount(), 3);  // ours, the container and the control: nothing bound

  EXPECT_EQ(Orix::SGxNodeIO::BindAnimas(container, scene.root.get()), container.control);
  ASSERT_TRUE(scene.position->animator);
  ASSERT_TRUE(scene.scale->animator);
  // A fourth reference shows that the property now holds the animation; the misfit and the lost
  // one stay at three.
  EXPECT_EQ(position->GetRefCount(), 4);
  EXPECT_EQ(scale->GetRefCount(), 4);
  EXPECT_EQ(misfit->GetRefCount(), 3);
  EXPECT_EQ(lost->GetRefCount(), 3);
  // The sprite receives the animation together with the key left over from the path, which tells
  // it which of its properties is meant.
  ASSERT_EQ(scene.coin->framerKeys.size(), 1u);
  EXPECT_EQ(scene.coin->framerKeys[0], "Framer.Crossfade.Simple");
  EXPECT_EQ(scene.coin->framerAnimas[0], framer);
}

// The rotation starts from cosine 0 and sine 1. Animating while the control is paused must leave
// these as they are, not reset them or blend towards an angle of zero.
TEST_F(BindTest, RotationKeepsItsLastValueWhileNoAnimaPlays) {
  intrusive_ptr<TestUserNode> leaf(new TestUserNode("leaf"));
  intrusive_ptr<Orix::SGx2dScreenOri> rotation(new Orix::SGx2dScreenOri(leaf.get(), 0.0f, 1.0f));
  intrusive_ptr<Orix::AnimaControl> control(new Orix::AnimaControl(0.0f, 1.0f, {}));
  intrusive_ptr<Orix::FloatAnima> angle(new Orix::FloatAnima());
  // With a single key the angle is the same at any time, so the result depends on the control
  // playing and not on the step.
  angle->SetKeys({{0.0f, 3.14159265f}});
  angle->SetControl(control.get());
  rotation->AddAnima(angle.get());
  rotation->Animate(0.1f);  // control paused: weight 0
  EXPECT_FLOAT_EQ(rotation->cosine, 0.0f);
  EXPECT_FLOAT_EQ(rotation->sine, 1.0f);
  EXPECT_FALSE(rotation->animator->IsActive());
  control->Play();
  rotation->Animate(0.1f);
  // Half a turn gives cosine -1 and sine 0; a float cannot hold pi exactly, hence the small
  // tolerance.
  EXPECT_NEAR(rotation->cosine, -1.0f, 1e-6);
  EXPECT_NEAR(rotation->sine, 0.0f, 1e-6);
  EXPECT_TRUE(rotation->animator->IsActive());
}

}  // namespace
