// Scene files and anima containers read into node trees: the element kinds,
// the links the attributes make and their order, the node cache, slots of
// anima controls, and files that must be refused.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/sgx/anima.h"
#include "engine/sgx/sgx_node_io.h"
#include "engine/sgx/sgx_primitives.h"
#include "engine/sgx/sgx_psys.h"
#include "engine/sgx/sgx_sprite.h"
#include "engine/sgx/sgx_visitor.h"
#include "engine/vfs/file_stream.h"
#include "engine/vfs/loader_xml.h"
#include "tests/engine/resource_test_support.h"

namespace {

using Orix::SGxNodeIO;

// The tree as text: links as "Kind>child", groups as "Group[a,b]".
class Describer : public Orix::SGxVisitor {
 public:
  // Uses a new visitor for each tree, so no text is left over from an earlier one. A null root
  // prints as "-", the same mark as an empty link.
  static std::string Of(Orix::SGxNode* node) {
    if (node == nullptr) return "-";
    Describer d;
    node->Accept(d);
    return d.out_.str();
  }

  // No expected tree contains "?", so a node that ends up here makes the comparison fail.
  void Visit(Orix::SGxNode&) override { out_ << "?"; }
  void VisitPlainLink(Orix::SGxLink& l) override { Link("Link", l); }
  void VisitGroup(Orix::SGxGroup& g) override {
    out_ << "Group[";
    // The children are reached through SGxVecGroup; a group of another class would print as
    // "Group[]".
    auto* group = dynamic_cast<Orix::SGxVecGroup*>(&g);
    for (size_t i = 0; group && i < group->children.size(); ++i) {
      if (i > 0) out_ << ",";
      Child(group->children[i].get());
    }
    out_ << "]";
  }
  void VisitVisibility(Orix::SGxVisibility& l) override {
    out_ << "Vis(" << l.value << ")";
    Next(l);
  }
  void VisitDiffuseColor(Orix::SGxDiffuseColor& l) override {
    out_ << "Diffuse(" << l.color.r << " " << l.color.g << " " << l.color.b << " " << l.color.a << ")";
    Next(l);
  }
  void VisitPosition(Orix::SGxPosition& l) override {
    out_ << "Pos(" << l.pos.x << " " << l.pos.y << " " << l.pos.z << ")";
    Next(l);
  }
  void VisitRotation(Orix::SGx2dScreenOri& l) override { Link("Rot", l); }
  void VisitScale(Orix::SGx2dScreenScale& l) override {
    out_ << "Scale(" << l.scale.x << " " << l.scale.y << ")";
    Next(l);
  }
  // The count is the number of polygon points and the rectangle follows the semicolon. One clip
  // node carries both, so a polygon and a rectangle on the same element share a link.
  void VisitClip(Orix::SGxClip& l) override {
    out_ << "Clip(" << l.count << ";" << l.rect.x << " " << l.rect.y << " " << l.rect.width << " "
         << l.rect.height << ")";
    Next(l);
  }
  void VisitName(Orix::SGxName& l) override {
    out_ << "Name(" << l.name << ")";
    Next(l);
  }
  void VisitAnimaControl(Orix::SGxAnimaControl& l) override {
    // Tells apart a link without a control, one that is loaded but idle, and one that is running.
    out_ << (l.control ? (l.control->IsPlaying() ? "Ctrl(playing)" : "Ctrl") : "Ctrl(none)");
    Next(l);
  }
  void VisitProps(Orix::SGxProps& l) override { Link("Props", l); }
  void VisitUserProps(Orix::SGxUserProps& l) override { Link("UserProps", l); }
  void VisitSprite(Orix::SGxSprite&) override { out_ << "Sprite"; }
  void VisitPrimitive(Orix::SGxPrimitive& p) override {
    // Shapes are recognised by their class, because all of them arrive through the same visit
    // method. For a rectangle the z of the second corner is printed too, which shows where the Z
    // attribute went.
    if (auto* e = dynamic_cast<Orix::SGxEllipse*>(&p)) {
      out_ << "Ellipse(" << e->rx << " " << e->ry << " " << e->segments << ")";
    } else if (auto* r = dynamic_cast<Orix::SGxRect*>(&p)) {
      out_ << "Rect(" << r->p1.x << " " << r->p1.y << " " << r->p2.x << " " << r->p2.y << " " << r->p2.z
           << ")";
    } else {
      out_ << "Primitive";
    }
  }
  void VisitPSys(Orix::SGxPSys&) override { out_ << "PSys"; }

 private:
  // Writes "-" for a missing child, so a link that leads nowhere still shows in the text.
  void Child(Orix::SGxNode* node) {
    if (node == nullptr) {
      out_ << "-";
    } else {
      node->Accept(*this);
    }
  }
  // Must follow the link's own text: it adds the ">" and then descends, which puts the outermost
  // link first in the result.
  void Next(Orix::SGxLink& l) {
    out_ << ">";
    Child(l.child.get());
  }
  void Link(const char* kind, Orix::SGxLink& l) {
    out_ << kind;
    Next(l);
  }

  std::ostringstream out_;
};

// The outer container holds a resource section and an inner container with the real content. The
// control runs at rate 2 over the range 0 to 1 and owns a Float anima, while the two animas of the
// list carry slots: "Position" at the place the path leads to, and "box/Diffuse" one named step
// below it.
const char kContainer[] =
    "<Anima.Container>\n"
    "  <Resources/>\n"
    "  <Anima.Container>\n"
    "    <Anima.Control PlayRate=\"2\" Weight=\"0.5\">\n"
    "      <Clamp>Const , Const</Clamp><Range>0 , 1</Range>\n"
    "      <Animas>\n"
    "        <Anima TypeId=\"Float.KeyFramed\"><Anima.Control/><Clamp>Const , Const</Clamp>"
    "<Range>0 , 1</Range><KeyFrames><Keys>( 0 , 0 ) , ( 1 , 1 ) ,</Keys></KeyFrames></Anima>\n"
    "      </Animas>\n"
    "    </Anima.Control>\n"
    "    <Animas>\n"
    "      <Anima TypeId=\"Vec3.KeyFramed\" slot=\"Position\"><Anima.Control/>"
    "<Clamp>Const , Const</Clamp><Range>0 , 1</Range>"
    "<KeyFrames><Keys size=\"2\">( 0 , 1 , 2 , 3 ) , ( 1 , 11 , 12 , 13 ) ,</Keys></KeyFrames></Anima>\n"
    "      <Anima TypeId=\"RGBA.KeyFramed\" slot=\"box/Diffuse\"><Anima.Control/>"
    "<Clamp>Const , Const</Clamp><Range>0 , 1</Range>"
    "<KeyFrames><Keys>( 0 , 0 , 0 , 0 , 255 ) ,</Keys></KeyFrames></Anima>\n"
    "    </Animas>\n"
    "  </Anima.Container>\n"
    "</Anima.Container>\n";

class SceneFileTest : public ::testing::Test {
 protected:
  // Scenes refer to this file as "anims/move": the path is taken relative to the scene's folder
  // and ".xml" is added.
  SceneFileTest() { folder_.Write("scenes/anims/move.xml", kContainer); }

  // Loads "scenes/test.xml" with the body after an empty "Resources".
  bool LoadBody(const std::string& body, Orix::SGxNodePtr& root) {
    return LoadText("<SceneGraph><Resources/>" + body + "</SceneGraph>", root);
  }
  bool LoadText(const std::string& text, Orix::SGxNodePtr& root) {
    folder_.Write("scenes/test.xml", text);
    VFS::IStreamPtr stream = VFS::OpenFile("scenes/test.xml");
    EXPECT_TRUE(stream);
    VFS::LoaderXml archive(stream.get(), "scenes/test.xml");
    // No resource manager is passed, so these scenes have only their own section to draw on.
    return SGxNodeIO::LoadSceneGraph(archive, root, nullptr);
  }
  // The tree of the body as text, or "FAILED".
  std::string Tree(const std::string& body) {
    // Starts empty for each body. A scene that loads is described from its root, and one that is
    // refused gives "FAILED", a text no tree can produce.
    Orix::SGxNodePtr root;
    if (!LoadBody(body, root)) return "FAILED";
    return Describer::Of(root.get());
  }
  bool LoadContainer(const std::string& text, boost::shared_ptr<Orix::AnimaContainer>& container) {
    folder_.Write("container.xml", text);
    VFS::IStreamPtr stream = VFS::OpenFile("container.xml");
    VFS::LoaderXml archive(stream.get(), "container.xml");
    // The last argument is the name the root element must have; another root is refused, as the
    // "wrong root" case shows.
    return SGxNodeIO::LoadAnimaContainer(archive, container, "Anima.Container");
  }

  restest::MountedFolder folder_;
};

TEST_F(SceneFileTest, AttributesWrapTheNodeFirstInnermost) {
  // The rectangle is given as x, y, width and height but kept as two corners: 10 + 30 = 40 and 20
  // + 40 = 60, with Z as the 2. The eight polygon numbers make four points. The nesting does not
  // follow the order in which attributes are written: a later test puts pos before color and still
  // gets the position outside the colour. A new kind of link therefore needs a fixed place in this
  // chain.
  EXPECT_EQ(Tree("<Primitive rect=\"10 20 30 40\" Z=\"2\" color=\"255 0 0 128\" scale=\"2 3\" rot=\"0.5\" "
                 "pos=\"1 2 3\" vis=\"0.25\" clip.poly=\"0 0 10 0 10 10 0 10\" clip.rect=\"1 2 3 4\" "
                 "animactrl=\"anims/move\" reject.pos=\"0 0 1\" name=\"box\"/>"),
            "Name(box)>Props>Ctrl>Clip(4;1 2 3 4)>Vis(0.25)>Pos(1 2 3)>Rot>Scale(2 3)>Diffuse(255 0 0 128)>"
            "Rect(10 20 40 60 2)");
}

// One row of the table: a name for reports, the elements placed after the empty "Resources", and
// the text the Describer must give, or "FAILED".
struct TreeCase {
  const char* what;
  const char* body;
  const char* tree;
};

// GoogleTest finds this by its name and prints a failing row by its title instead of as raw bytes.
void PrintTo(const TreeCase& c, std::ostream* out) {
  *out << c.what;
}

// Takes the scratch folder and loaders from the plain fixture and adds the parameter, so each row
// runs as a test of its own with a fresh folder.
class SceneTreeTest : public SceneFileTest, public ::testing::WithParamInterface<TreeCase> {};

// The cache rows rest on two rules. Slots run from 0 to 15, and an index outside them fails the
// scene. A slot whose element is still being read cannot be fetched, since the node would then
// contain itself. If a finished child stores into the same slot again, its node is complete and
// may be used, as the row with the twice stored slot shows.
TEST_P(SceneTreeTest, BuildsTheTree) {
  EXPECT_EQ(Tree(GetParam().body), GetParam().tree);
}

// Segment counts are cut to whole numbers, 7.9 to 7, and held at the largest int for 1e30. A
// global position is turned into one relative to the groups around it: 150 - 100 = 50 and 30 - 10
// = 20, then 45 and 15 inside the further group at 5 5. After that group ends, its share is
// dropped again and the last child is back at 50 20. A shape that cannot be made leaves no node,
// but its other links, such as a name, are kept with an empty child.
const TreeCase kTreeCases[] = {
    {"EllipseWinsOverRect", "<Primitive rect=\"0 0 1 1\" elli=\"5 6 7.9\"/>", "Ellipse(5 6 7)"},
    {"EllipseSegmentsStayInsideInt", "<Primitive elli=\"5 6 1e30\"/>", "Ellipse(5 6 2147483647)"},
    {"PrimitiveWithoutShapeIsNoNode", "<Group><Primitive/><Primitive rect=\"0 0 1 1\"/></Group>", "Group[]"},
    {"PrimitiveWithoutShapeKeepsItsLinks", "<Primitive name=\"empty\"/>", "Name(empty)>-"},
    {"ClipPolygonOfThreePointsMakesNoLink", "<Primitive rect=\"0 0 1 1\" clip.poly=\"0 0 1 0 1 1\"/>",
     "Rect(0 0 1 1 0)"},
    {"ClipRectOfWidthZeroIsIgnored", "<Primitive rect=\"0 0 1 1\" clip.rect=\"0 0 0 5\"/>",
     "Rect(0 0 1 1 0)"},
    {"ClipRectAloneMakesAClip", "<Primitive rect=\"0 0 1 1\" clip.rect=\"1 2 3 1\"/>",
     "Clip(0;1 2 3 1)>Rect(0 0 1 1 0)"},
    {"RejectOfOnesMakesNoLink", "<Primitive rect=\"0 0 1 1\" reject.pos=\"1 1 1\"/>", "Rect(0 0 1 1 0)"},
    {"GroupStopsAtAnUnknownChild",
     "<Group><Primitive rect=\"0 0 1 1\"/><Other/><Primitive rect=\"0 0 2 2\"/></Group>",
     "Group[Rect(0 0 1 1 0)]"},
    {"GlobalPositionIsRelativeToTheEnclosingOnes",
     "<Group pos=\"100 10 0\"><Primitive rect=\"0 0 1 1\" global_pos=\"150 30 1\"/>"
     "<Group screen_pos=\"5 5 0\"><Primitive rect=\"0 0 1 1\" global_pos=\"150 30 1\"/></Group>"
     "<Primitive rect=\"0 0 1 1\" global_pos=\"150 30 1\"/></Group>",
     "Pos(100 10 0)>Group[Pos(50 20 1)>Rect(0 0 1 1 0),Pos(5 5 0)>Group[Pos(45 15 1)>Rect(0 0 1 1 0)],"
     "Pos(50 20 1)>Rect(0 0 1 1 0)]"},
    {"NodeWrapsItsFirstChild",
     "<Node pos=\"1 1 0\" name=\"n\"><XSprite/><Primitive rect=\"0 0 1 1\"/></Node>",
     "Name(n)>Pos(1 1 0)>Sprite"},
    {"NodeWithoutLinksIsItsContent", "<Node><Primitive rect=\"0 0 1 1\"/></Node>", "Rect(0 0 1 1 0)"},
    {"CachedNodeIsUsedAgain",
     "<Group><Primitive rect=\"0 0 1 1\" name=\"a\" cash.set=\"3\"/><Node cash.get=\"3\" pos=\"5 0 "
     "0\"/></Group>",
     "Group[Name(a)>Rect(0 0 1 1 0),Pos(5 0 0)>Name(a)>Rect(0 0 1 1 0)]"},
    {"NodeWithAnEmptyCacheSlotReadsItsChild",
     "<Node cash.get=\"5\" name=\"n\"><Primitive rect=\"0 0 1 1\"/></Node>", "Name(n)>Rect(0 0 1 1 0)"},
    {"UserPropsLink", "<UserProps name=\"u\"><Speed float=\"2\"/></UserProps>", "Name(u)>UserProps>-"},
    {"MissingParticleFileMakesNoNode", "<Group><PSystem path=\"nothing\" name=\"p\"/></Group>", "Group[]"},
    {"AnimaStartsItsControlAnimactrlDoesNot",
     "<Group><Primitive rect=\"0 0 1 1\" anima=\"anims/move\"/><Primitive rect=\"0 0 1 1\" "
     "animactrl=\"anims/move\"/><Primitive rect=\"0 0 1 1\" anima=\"anims/none\"/></Group>",
     "Group[Ctrl(playing)>Rect(0 0 1 1 0),Ctrl>Rect(0 0 1 1 0),Rect(0 0 1 1 0)]"},
    {"SlotWithTooManyUpsMakesNoNode",
     "<Group><Group><AnimaCtrl path=\"anims/move\" slot=\"../../box\"/><Primitive rect=\"0 0 1 1\"/></Group>"
     "</Group>",
     "Group[Group[]]"},
    {"AnimaCtrlWithAMissingFileKeepsOnlyItsLinks",
     "<Group><AnimaCtrl path=\"anims/none\" slot=\"box\" name=\"c\"/></Group>", "Group[Name(c)>-]"},
    {"SceneWithoutRootNodeFails", "<Unknown/>", "FAILED"},
    {"CacheSetOutsideTheCacheFails", "<Primitive rect=\"0 0 1 1\" cash.set=\"16\"/>", "FAILED"},
    {"CacheGetOutsideTheCacheFails", "<Node cash.get=\"16\"><Primitive rect=\"0 0 1 1\"/></Node>", "FAILED"},
    {"NegativeCacheGetFails", "<Node cash.get=\"-1\"><Primitive rect=\"0 0 1 1\"/></Node>", "FAILED"},
    {"CachedAncestorInsideItselfFails", "<Group cash.set=\"0\"><Node cash.get=\"0\" pos=\"1 0 0\"/></Group>",
     "FAILED"},
    {"SlotStoredAgainInsideIsCompleteWhenItsElementEnds",
     "<Group cash.set=\"0\"><Primitive rect=\"0 0 1 1\" cash.set=\"0\"/><Node cash.get=\"0\" pos=\"1 0 0\"/>"
     "</Group>",
     "Group[Rect(0 0 1 1 0),Pos(1 0 0)>Rect(0 0 1 1 0)]"},
    {"CachedLinkInsideItselfFails", "<Node cash.set=\"1\" cash.get=\"1\" pos=\"1 0 0\"/>", "FAILED"},
};

// No name generator is given, so the tests are numbered by their place in the table. Adding a row
// in the middle renumbers the ones after it.
INSTANTIATE_TEST_SUITE_P(Scenes, SceneTreeTest, ::testing::ValuesIn(kTreeCases));

TEST_F(SceneFileTest, ClipPolygonOfTheMostPointsIsKeptAndALongerOneFails) {
  std::string floats;
  // Each round adds one point as a pair of numbers, x = i and y = 0, up to the limit of 129 points
  // that the expected text shows.
  for (int i = 0; i < SGxNodeIO::kMaxClipPoints; ++i) floats += std::to_string(i) + " 0 ";
  EXPECT_EQ(Tree("<Primitive rect=\"0 0 1 1\" clip.poly=\"" + floats + "\"/>"),
            "Clip(129;0 0 -1 -1)>Rect(0 0 1 1 0)");
  // One more pair makes 130 points. The scene is then refused as a whole; the polygon is not
  // shortened to fit.
  EXPECT_EQ(Tree("<Primitive rect=\"0 0 1 1\" clip.poly=\"" + floats + "9 9\"/>"), "FAILED");
}

TEST_F(SceneFileTest, GroupsNestedDeeperThanTheStackFail) {
  std::string deep;
  // Forty levels are more than the loader's group stack holds. The XML itself is well formed, so
  // the failure comes from the depth, and no partial tree is returned.
  for (int i = 0; i < 40; ++i) deep += "<Group>";
  for (int i = 0; i < 40; ++i) deep += "</Group>";
  EXPECT_EQ(Tree(deep), "FAILED");
}

TEST_F(SceneFileTest, ResourcesSectionIsRequiredAndChecked) {
  Orix::SGxNodePtr root;
  // The primitive is fine on its own; what stops the load is the absent "Resources", and the root
  // stays empty.
  EXPECT_FALSE(LoadText("<SceneGraph><Primitive rect=\"0 0 1 1\"/></SceneGraph>", root));
  EXPECT_FALSE(root);
  // "Sound" has no factory, so the section fails to load, and that fails the scene with it.
  EXPECT_FALSE(
      LoadText("<SceneGraph><Resources><Sound id=\"S\"/></Resources><Primitive rect=\"0 0 1 1\"/>"
               "</SceneGraph>",
               root));
  // A root element of another name is refused even though its content is right. The next text is
  // cut off in the middle of an element and must fail as well.
  EXPECT_FALSE(LoadText("<Other><Resources/><Primitive rect=\"0 0 1 1\"/></Other>", root));
  EXPECT_FALSE(LoadText("<SceneGraph><Resources/><Primitive", root));
  // Elements before the section are passed over; its images may be used by nobody.
  ASSERT_TRUE(
      LoadText("<SceneGraph><Note/><Resources><image id=\"I\" path=\"x\"/></Resources>"
               "<Primitive rect=\"0 0 1 1\"/></SceneGraph>",
               root));
  EXPECT_EQ(Describer::Of(root.get()), "Rect(0 0 1 1 0)");
}

// The slot "../box" goes up from the control's own group to "outer" and from there to the child
// named "box". The animas of the container are bound below that node.
TEST_F(SceneFileTest, AnimaControlSlotBindsBelowTheSelectedGroupAfterTheTree) {
  Orix::SGxNodePtr root;
  ASSERT_TRUE(
      LoadBody("<Group name=\"outer\"><Primitive rect=\"0 0 1 1\" pos=\"0 0 0\" color=\"255 255 255 255\" "
               "name=\"box\"/><Group><AnimaCtrl path=\"anims/move\" slot=\"../box\"/></Group></Group>",
               root));
  // The position encloses the colour although the element lists pos and then color. The casts
  // below walk down this same chain, so a change in the nesting breaks them.
  EXPECT_EQ(Describer::Of(root.get()),
            "Name(outer)>Group[Name(box)>Pos(0 0 0)>Diffuse(255 255 255 255)>Rect(0 0 1 1 0),Group[Ctrl>-]]");
  // The root is the name link, so the group is its child. The cast to the link is unchecked and
  // relies on the comparison above having described the tree.
  auto* outer = dynamic_cast<Orix::SGxVecGroup*>(static_cast<Orix::SGxLink*>(root.get())->child.get());
  ASSERT_NE(outer, nullptr);
  auto* box = static_cast<Orix::SGxName*>(outer->children[0].get());
  auto* position = dynamic_cast<Orix::SGxPosition*>(box->child.get());
  ASSERT_NE(position, nullptr);
  auto* colour = dynamic_cast<Orix::SGxDiffuseColor*>(position->child.get());
  ASSERT_NE(colour, nullptr);
  auto* inner = dynamic_cast<Orix::SGxVecGroup*>(outer->children[1].get());
  auto* control = dynamic_cast<Orix::SGxAnimaControl*>(inner->children[0].get());
  ASSERT_NE(control, nullptr);
  ASSERT_TRUE(control->control);
  EXPECT_FALSE(control->control->IsPlaying());
  // The control element holds no content of its own. It acts on nodes elsewhere in the tree, and
  // its link remains only to carry the control.
  EXPECT_EQ(control->child, nullptr);
  // "Position" was bound where the slot led; "box/Diffuse" finds nothing below the box's position.
  EXPECT_TRUE(position->animator);
  EXPECT_FALSE(colour->animator);

  // Played to the end of its range, the box sits at the last key.
  Orix::AbstractAnima::SetClock(1000);
  // The clock is shared by all animas and may hold a value from another test, so it is set before
  // Play and then moved on. Two seconds at rate 2 are well past the range of 1, and the Const
  // clamp holds the key (11, 12, 13).
  control->control->Play();
  Orix::AbstractAnima::SetClock(3000);
  // The node takes its value from the anima here; moving the clock alone does not change pos.
  position->Animate(2.0f);
  EXPECT_FLOAT_EQ(position->pos.x, 11.0f);
  EXPECT_FLOAT_EQ(position->pos.z, 13.0f);
}

TEST_F(SceneFileTest, Vec3ContainerReadsItsControlAndSlots) {
  boost::shared_ptr<Orix::AnimaContainer> container;
  ASSERT_TRUE(LoadContainer(kContainer, container));
  ASSERT_TRUE(container && container->control);
  // These come from the inner Anima.Control: PlayRate, Weight and the second number of Range.
  EXPECT_FLOAT_EQ(container->control->playRate, 2.0f);
  EXPECT_FLOAT_EQ(container->control->weight, 0.5f);
  EXPECT_FLOAT_EQ(container->control->rangeEnd, 1.0f);
  // Only the animas listed under the inner container count here. The Float anima inside the
  // control has no slot and shows up in the ring below.
  ASSERT_EQ(container->animas.size(), 2u);
  // The slot is kept as written, path included; it is resolved when a scene binds the container.
  EXPECT_EQ(container->animas[0].first, "Position");
  // The TypeId decides the value type: "Vec3.KeyFramed" gives Vector3 and "RGBA.KeyFramed" gives
  // Color.
  EXPECT_TRUE(container->animas[0].second->IsOfType(typeid(Vector3)));
  EXPECT_EQ(container->animas[1].first, "box/Diffuse");
  EXPECT_TRUE(container->animas[1].second->IsOfType(typeid(Color)));
  // The control's own anima and the two slot animas are all attached to it.
  int attached = 0;
  const Orix::DLinkedBase& ring = container->control->GetAnimas();
  // The list is circular and the control's own node is its head, so the walk ends on returning
  // there. An empty list would have the head pointing at itself and give 0.
  for (const Orix::DLinkedBase* n = ring.next; n != &ring; n = n->next) ++attached;
  EXPECT_EQ(attached, 3);
  // Sharing the container's control is what makes one Play drive all the slots together.
  EXPECT_EQ(container->animas[0].second->GetControl(), container->control.get());
}

TEST_F(SceneFileTest, ContainerFailures) {
  // Complete and valid, so a case that contains it and still fails or loads nothing does so
  // because of what surrounds it.
  const std::string good =
      "<Anima TypeId=\"Vec3.KeyFramed\" slot=\"Position\"><Anima.Control/><Clamp>Const , Const</Clamp>"
      "<Range>0 , 1</Range><KeyFrames><Keys>( 0 , 1 , 2 , 3 ) ,</Keys></KeyFrames></Anima>";
  // Supplies both container levels and an empty control, leaving each case to vary only what comes
  // after the control.
  auto wrap = [](const std::string& inner) {
    return "<Anima.Container><Anima.Container><Anima.Control/>" + inner +
           "</Anima.Container></Anima.Container>";
  };
  struct Case {
    const char* what;
    std::string text;
    bool loads;
    size_t animas;
  };
  // A bad anima, whether of an unknown type or without its control element, fails the whole
  // container. Without a control of its own the container still loads, but its list is passed
  // over: the valid anima is there and the count is 0. Both container levels are required, so an
  // "Animas" directly below the root is refused.
  const Case cases[] = {
      {"good", wrap("<Animas>" + good + "</Animas>"), true, 1},
      {"unknown type",
       wrap("<Animas><Anima TypeId=\"Quat.KeyFramed\" slot=\"x\"><Anima.Control/><Clamp/><Range/>"
            "<KeyFrames><Keys/></KeyFrames></Anima></Animas>"),
       false, 0},
      {"anima without its control element",
       wrap("<Animas><Anima TypeId=\"Vec3.KeyFramed\" slot=\"x\"><Clamp>Const , Const</Clamp><Range>0 , "
            "1</Range>"
            "<KeyFrames><Keys>( 0 , 1 , 2 , 3 ) ,</Keys></KeyFrames></Anima></Animas>"),
       false, 0},
      {"no animas", wrap(""), true, 0},
      {"no control element: no animas",
       "<Anima.Container><Anima.Container><Animas>" + good + "</Animas></Anima.Container></Anima.Container>",
       true, 0},
      {"no inner element", "<Anima.Container><Animas>" + good + "</Animas></Anima.Container>", false, 0},
      {"wrong root", "<Container><Anima.Container/></Container>", false, 0},
      {"not XML", "<Anima.Container><Anima.Container>", false, 0},
  };
  for (const Case& c : cases) {
    // Declared inside the loop, so a container from an earlier case cannot pass for the result of
    // this one.
    boost::shared_ptr<Orix::AnimaContainer> container;
    EXPECT_EQ(LoadContainer(c.text, container), c.loads) << c.what;
    if (c.loads) {
      ASSERT_TRUE(container) << c.what;
      EXPECT_EQ(container->animas.size(), c.animas) << c.what;
    } else {
      // A refused file leaves the caller's pointer empty rather than holding a half-read
      // container.
      EXPECT_FALSE(container) << c.what;
    }
  }
}

// A container's "Framer..." slot reaches the sprite the path names: the
// "Framer.Crossfade" prefix is found whatever its letter case, the kind of
// crossfade after it only as written.
TEST_F(SceneFileTest, FramerSlotsChooseTheSpritesFramer) {
  // The mode is compared as a number and -1 stands for a wrapper that is not a crossfade at all.
  struct Case {
    const char* slot;
    int mode;  // -1: a plain framer wrapper
  };
  // Mode 1 is what a crossfade slot gets when its kind is not matched exactly.
  // "SPR/FRAMER.CROSSFADE.Off" shows that the prefix counts in that match: "Off" is spelled as in
  // the first row, yet the mode is 1 and not 2. The same row shows that the sprite's name is found
  // whatever its case. "framer.cross" is shorter than the crossfade prefix, so it gives a plain
  // wrapper.
  const Case cases[] = {
      {"spr/Framer.Crossfade.Off", 2},
      {"spr/Framer.Crossfade.StaticAdditive", 3},
      {"spr/framer.crossfade.simple", 1},
      {"SPR/FRAMER.CROSSFADE.Off", 1},
      {"spr/Framer", -1},
      {"spr/framer.cross", -1},
  };
  for (const Case& c : cases) {
    // Adds the slot to each failure message, since all rows run inside one test.
    SCOPED_TRACE(c.slot);
    // The file is replaced in each round under the same name, so the test also relies on a scene
    // load reading it anew.
    folder_.Write("scenes/anims/frames.xml",
                  std::string("<Anima.Container><Anima.Container><Anima.Control><Clamp>Const , Const</Clamp>"
                              "<Range>0 , 1</Range></Anima.Control><Animas>"
                              "<Anima TypeId=\"Float.KeyFramed\" slot=\"") +
                      c.slot +
                      "\"><Anima.Control/><Clamp>Const , Const</Clamp><Range>0 , 1</Range>"
                      "<KeyFrames><Keys>( 0 , 0 ) , ( 1 , 3 ) ,</Keys></KeyFrames></Anima>"
                      "</Animas></Anima.Container></Anima.Container>");
    Orix::SGxNodePtr root;
    // The control's slot "Group" selects the group around it, and the container's own slot, such
    // as "spr/Framer", is then followed from there.
    ASSERT_TRUE(
        LoadBody("<Group><XSprite name=\"spr\"/><AnimaCtrl path=\"anims/frames\" slot=\"Group\"/></Group>", root));
    auto* group = dynamic_cast<Orix::SGxVecGroup*>(root.get());
    ASSERT_TRUE(group && group->children.size() == 2u);
    auto* name = dynamic_cast<Orix::SGxName*>(group->children[0].get());
    ASSERT_NE(name, nullptr);
    auto* sprite = dynamic_cast<Orix::SGxSprite*>(name->child.get());
    ASSERT_NE(sprite, nullptr);
    // Binding adds a single framer to the sprite's parameters; the sprite element brings none
    // itself.
    ASSERT_EQ(sprite->params.size(), 1u);
    auto* wrapper = dynamic_cast<Orix::FramerWrapper*>(sprite->params[0].get());
    ASSERT_NE(wrapper, nullptr);
    auto* crossfade = dynamic_cast<Orix::CrossfadeFramerWrapper*>(wrapper);
    // A crossfade wrapper is also a FramerWrapper, so the second cast is what separates the two
    // kinds.
    EXPECT_EQ(crossfade != nullptr ? crossfade->mode : -1, c.mode);
  }
}

}  // namespace
