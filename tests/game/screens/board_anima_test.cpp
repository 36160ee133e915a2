// Board animations: what the description builds (picture, pivot, frame
// animator, drift, scale, tiling, swing), the ".raw" hit mask, bounds,
// children placed on the board or locally, global positions through moved and
// rotated parents, the links grown for track paths and tracks seeked through
// them, and the two scene visitors.
#include "game/screens/board_anima.h"

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>
#include <cmath>
#include <string>

#include "engine/sgx/anima.h"
#include "engine/vfs/file_stream.h"
#include "engine/vfs/loader_xml.h"
#include "game/app/content_errors.h"
#include "game/screens/anima_sprite_params.h"
#include "tests/game/screens/anima_test_support.h"

namespace {

using animatest::MakeInfo;
using animatest::ParamsOf;

// Only values that pass through a sine, a cosine or interpolated keys are compared with this
// tolerance. Sums of whole coordinates are expected to match exactly.
constexpr float kTolerance = 1e-4f;

// A test fills an AnimaInfo first and builds the BoardAnima from it afterwards, then reads the
// node tree hanging below GetPosition(). Container and Track supply keyed animation for the tests
// that bind tracks, and Seek then puts those tracks at a chosen time without running a clock.
class BoardAnimaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expected sizes, bounds and mask offsets in the tests follow from these numbers, so
    // changing one means recomputing them. walk_02 and walk_04 are absent, which gives the frame
    // list test its empty slots.
    animatest::InstallSizedAtlas(
        {{"levels/pic", 40, 20}, {"levels/walk_01", 16, 16}, {"levels/walk_03", 16, 16}});
  }

  // An anima container of one control (range 0..1, held at its ends) with
  // one two-key anima per (slot, type, first key, last key).
  boost::shared_ptr<Orix::AnimaContainer> Container(const std::string& animas) {
    // Every call writes the same path, so a later container replaces the file of an earlier one.
    // The container is loaded before the function returns, so a loop can call this once per case.
    folder.Write("res/tracks.xml",
                 "<Anima.Container><Resources/><Anima.Container>"
                 "<Anima.Control><Clamp>Const , Const</Clamp><Range>0 , 1</Range></Anima.Control>"
                 "<Animas>" +
                     animas + "</Animas></Anima.Container></Anima.Container>");
    VFS::IStreamPtr stream = VFS::OpenFile("res/tracks.xml");
    // EXPECT is used here because the function returns a value, and the ASSERT macros compile only
    // in functions returning void.
    EXPECT_TRUE(stream);
    VFS::LoaderXml archive(stream.get(), "res/tracks.xml");
    boost::shared_ptr<Orix::AnimaContainer> container;
    EXPECT_TRUE(Orix::SGxNodeIO::LoadAnimaContainer(archive, container, "Anima.Container"));
    return container;
  }
  // Each key is a tuple with its time first, so a value of several components is passed as one
  // comma separated text: "3 , 1" as the last value becomes ( 1 , 3 , 1 ). The keys sit at 0 and
  // 1, the ends of the control's range, so time 0.5 lies halfway between the two values.
  static std::string Track(const std::string& slot, const std::string& type, const std::string& first,
                           const std::string& last) {
    return "<Anima TypeId=\"" + type + ".KeyFramed\" slot=\"" + slot +
           "\"><Anima.Control/><Clamp>Const , Const</Clamp><Range>0 , 1</Range><KeyFrames><Keys>( 0 , " +
           first + " ) , ( 1 , " + last + " ) ,</Keys></KeyFrames></Anima>";
  }
  // Puts the control at time t and lets every grown link take its value.
  static void Seek(Orix::AnimaControl& control, BoardAnima& anima, float t) {
    // The time is written directly and the links are animated with zero elapsed time, so the
    // result depends on t alone and a test may seek backwards. A link is null until a track has
    // grown it, hence the checks; the position is there from the start.
    control.time = control.outTime = t;
    if (anima.rotation) anima.rotation->Animate(0.0f);
    if (anima.scale) anima.scale->Animate(0.0f);
    if (anima.diffuse) anima.diffuse->Animate(0.0f);
    if (anima.visibility) anima.visibility->Animate(0.0f);
    anima.GetPosition()->Animate(0.0f);
  }

  // Members are built in this order and destroyed in reverse, so the folder is mounted before the
  // app exists and outlasts it.
  restest::MountedFolder folder;
  restest::TestApp app;
};

TEST_F(BoardAnimaTest, TheImageTakesTheCelGridAndAMissingImageBecomesAFrameList) {
  auto still = MakeInfo("res/levels/pic");
  // Two columns cut the 40 pixel wide picture into cels of 40 / 2 = 20 pixels.
  still->cols = 2;
  BoardAnima picture(still.get());
  ASSERT_NE(picture.GetSprite()->image, nullptr);
  EXPECT_EQ(picture.GetSprite()->GetWidth(), 20);
  EXPECT_EQ(picture.GetSprite()->frames, nullptr);

  // "walk" is no image: its frames "_01" .. "_04", the missing ones empty.
  auto strip = MakeInfo("res/levels/walk");
  // 2 rows by 2 columns ask for 4 frames. The list keeps a null for each missing one, so an index
  // still matches its number: list[2] is "_03".
  strip->rows = 2;
  strip->cols = 2;
  BoardAnima frames(strip.get());
  ASSERT_NE(frames.GetSprite()->frames, nullptr);
  const std::vector<Stage::Image*>& list = *frames.GetSprite()->frames;
  ASSERT_EQ(list.size(), 4u);
  EXPECT_NE(list[0], nullptr);
  EXPECT_EQ(list[1], nullptr);
  EXPECT_NE(list[2], nullptr);
  EXPECT_EQ(list[3], nullptr);
  EXPECT_EQ(frames.GetSprite()->image, list[0]);

  // A broken description asking for ten billion frames gets a bounded list,
  // and leaves the image's own grid.
  auto huge = MakeInfo("res/levels/walk");
  // 100000 x 100000 is 10,000,000,000, which does not fit in 32 bits. The limit must therefore
  // hold for the true product, not for one that has wrapped round to a small number.
  huge->rows = huge->cols = 100000;
  BoardAnima bounded(huge.get());
  ASSERT_NE(bounded.GetSprite()->frames, nullptr);
  EXPECT_EQ(bounded.GetSprite()->frames->size(), static_cast<size_t>(kMaxAnimaFrames));
  // The same description now points at a real picture. The expected message still names
  // res/levels/walk, the name the description was made with, and not the new path.
  huge->path = "res/levels/pic";
  huge->file = "res/levels/board.xml";
  BoardAnima kept(huge.get());
  // The 20 comes from the first block, which cut this picture into two columns: the grid belongs
  // to the picture the animas share. Moving or removing that block would change this number.
  EXPECT_EQ(kept.GetSprite()->GetWidth(), 20);
  EXPECT_EQ(LastContentError(),
            "res/levels/board.xml: Anima res/levels/walk asks for 100000 x 100000 cels, more than the 4096 frames an anima may "
            "have; its picture keeps the grid it had");

  // A grid finer than the 40 x 20 picture's pixels: a pixel a cel, told.
  auto fine = MakeInfo("res/levels/pic");
  // 50 columns do not fit in 40 pixels, so 40 are used and a cel is 1 pixel wide. 3 rows do fit in
  // 20 pixels, and 20 / 3 gives a height of 6 with the remainder dropped.
  fine->cols = 50;
  fine->rows = 3;
  fine->file = "res/levels/board.xml";
  BoardAnima cut(fine.get());
  EXPECT_EQ(cut.GetSprite()->GetWidth(), 1);
  EXPECT_EQ(cut.GetSprite()->GetHeight(), 6);
  EXPECT_EQ(LastContentError(),
            "res/levels/board.xml: Anima res/levels/pic asks for 50 x 3 cels of a picture of 40 x 20 pixels; 40 x 3 are used");

  // Both dummy components set: no picture is looked for, only a size.
  auto dummy = MakeInfo("res/levels/pic");
  dummy->imageDummy[0] = 30;
  dummy->imageDummy[1] = 10;
  BoardAnima empty(dummy.get());
  EXPECT_EQ(empty.GetSprite()->image, nullptr);
  EXPECT_EQ(empty.GetSprite()->GetWidth(), 30);
  EXPECT_EQ(empty.GetSprite()->GetHeight(), 10);
}

TEST_F(BoardAnimaTest, TheDescriptionChoosesTheSpriteParameters) {
  struct Case {
    const char* what;
    void (*set)(AnimaInfo&);
    // Whether the sprite must carry each parameter. Pairs of rows probe a condition from both
    // sides, such as a swing with and without its period, so a parameter attached too eagerly
    // fails as surely as a missing one.
    bool mover, scale, tiler, rotater;
  };
  const Case cases[] = {
      {"plain", [](AnimaInfo&) {}, false, false, false, false},
      {"drift", [](AnimaInfo& i) { i.speed[0] = 8.0f; }, true, false, false, false},
      {"too slow to drift", [](AnimaInfo& i) { i.speed[0] = i.speed[1] = 0.2f; }, false, false, false, false},
      {"scaled", [](AnimaInfo& i) { i.scale = 2.0f; }, false, true, false, false},
      {"scale within 0.01 of 1", [](AnimaInfo& i) { i.scale = 1.005f; }, false, false, false, false},
      {"negative scale", [](AnimaInfo& i) { i.scale = -2.0f; }, false, false, false, false},
      {"tiled",
       [](AnimaInfo& i) {
         // Tiling takes both a width and a height; the next row gives only the width and must get
         // no tiler. The clip flag is what the scissor check at the end of the loop looks for.
         i.rect[2] = 100;
         i.rect[3] = 50;
         i.clip = true;
       },
       false, false, true, false},
      {"tile without height", [](AnimaInfo& i) { i.rect[2] = 100; }, false, false, false, false},
      {"swing",
       [](AnimaInfo& i) {
         // The type and the sector alone do not make a swing: the last row leaves out the period
         // and expects no rotater.
         i.rotType = AnimaInfo::kRotSine;
         i.rotPeriod = 4.0f;
         i.rotSector = 0.1f;
       },
       false, false, false, true},
      {"swing without period",
       [](AnimaInfo& i) {
         i.rotType = AnimaInfo::kRotSine;
         i.rotSector = 0.1f;
       },
       false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto info = MakeInfo("res/levels/pic");
    c.set(*info);
    BoardAnima anima(info.get());
    animatest::SpriteParams params = ParamsOf(*anima.GetSprite());
    // The frame animator is there even at 0 frames per second.
    EXPECT_NE(params.framer, nullptr);
    // The anima's own framer pointer must be the very object attached to the sprite, or changes
    // made through it would not reach the picture.
    EXPECT_EQ(params.framer.get(), anima.framer.get());
    EXPECT_EQ(params.mover != nullptr, c.mover);
    EXPECT_EQ(params.scale != nullptr, c.scale);
    EXPECT_EQ(params.tiler != nullptr, c.tiler);
    EXPECT_EQ(params.rotater != nullptr, c.rotater);
    // The one tiled row sets clip, so scissor can be expected wherever there is a tiler. A new
    // tiled row without clip would need its own expected value.
    if (params.tiler) {
      EXPECT_TRUE(params.tiler->scissor);
    }
  }
}

TEST_F(BoardAnimaTest, APivotOfLengthBelowOneIsNoPivot) {
  auto small = MakeInfo("res/levels/pic", 100.0f, 50.0f);
  // The length decides, not the separate components: (0.5, 0.5) is about 0.71 long, so the sprite
  // hangs directly below the position.
  small->pivot[0] = small->pivot[1] = 0.5f;
  BoardAnima plain(small.get());
  EXPECT_EQ(plain.GetPosition()->child.get(), plain.GetSprite());
  EXPECT_EQ(plain.GetPosition()->pos, Vector3(100.0f, 50.0f, 0.0f));

  auto pivoted = MakeInfo("res/levels/pic", 100.0f, 50.0f);
  pivoted->pivot[1] = -10.0f;
  BoardAnima swung(pivoted.get());
  // The pivot is added to the outer position and taken off again by an inner one: 50 + (-10) = 40
  // outside and +10 inside. At rest the two cancel, so the global position stays (100, 50), while
  // a link put between them would turn the picture about the pivot.
  EXPECT_EQ(swung.GetPosition()->pos, Vector3(100.0f, 40.0f, 0.0f));
  auto* inner = dynamic_cast<Orix::SGxPosition*>(swung.GetPosition()->child.get());
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->pos, Vector3(0.0f, 10.0f, 0.0f));
  EXPECT_EQ(inner->child.get(), swung.GetSprite());
  EXPECT_EQ(swung.GetGlobalPos(), Vector3(100.0f, 50.0f, 0.0f));
}

TEST_F(BoardAnimaTest, TheHitMaskHasOneBitPerImagePixelAndAShortFileLeavesMisses) {
  // 40 x 20 pixels; the file stops after one and a half rows.
  std::string bytes(60, '\0');
  // The file has one byte per pixel, row after row, so byte 41 is x 1 of row 1 (41 = 1 * 40 + 1)
  // and byte 59 is (19, 1). Byte 39 holds 7 to show that a value other than 1 is a hit too.
  bytes[0] = 1;
  bytes[39] = 7;
  bytes[41] = 1;
  bytes[59] = 1;
  folder.Write("res/levels/pic.raw", bytes);
  auto info = MakeInfo("res/levels/pic");
  BoardAnima anima(info.get());
  ASSERT_TRUE(anima.HasHitMask());
  // (20, 1) would be byte 60, the first one past the end of the file, and must miss like the rest
  // of the picture. The last three points lie outside the 40 x 20 pixels.
  struct Case {
    int x, y;
    bool hit;
  } cases[] = {{0, 0, true},   {1, 0, false},   {39, 0, true},  {1, 1, true},   {19, 1, true},
               {20, 1, false}, {39, 19, false}, {-1, 0, false}, {40, 0, false}, {0, 20, false}};
  for (const Case& c : cases) EXPECT_EQ(anima.IsMaskHit(c.x, c.y), c.hit) << c.x << "," << c.y;

  // No .raw file is written for this path, so there is no mask, and asking it for a pixel must
  // answer a miss.
  auto strip = MakeInfo("res/levels/walk");
  BoardAnima withoutMask(strip.get());
  EXPECT_FALSE(withoutMask.HasHitMask());
  EXPECT_FALSE(withoutMask.IsMaskHit(0, 0));
}

TEST_F(BoardAnimaTest, BoundsAreCentredOnTheGlobalPosition) {
  struct Case {
    const char* what;
    void (*set)(AnimaInfo&);
    Stage::TRect<int> bounds;
  };
  // The corner is the position less half the size: (100 - 40 / 2, 50 - 20 / 2) = (80, 40). A dummy
  // rectangle also shifts the centre, by (5, 6) here, so its corner is (105, 56 - 20 / 2 = 46),
  // and its zero width is kept. In the last row 100.75 counts as 100; rounding it would give 81.
  const Case cases[] = {
      {"image cel", [](AnimaInfo&) {}, {80, 40, 40, 20}},
      {"dummy rectangle 0 x 20",
       [](AnimaInfo& i) {
         i.rectDummy[0] = 5;
         i.rectDummy[1] = 6;
         i.rectDummy[3] = 20;
       },
       {105, 46, 0, 20}},
      {"dummy image",
       [](AnimaInfo& i) {
         i.imageDummy[0] = 30;
         i.imageDummy[1] = 10;
       },
       {85, 45, 30, 10}},
      {"fraction of the position dropped", [](AnimaInfo& i) { i.pos.x = 100.75f; }, {80, 40, 40, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto info = MakeInfo("res/levels/pic", 100.0f, 50.0f);
    c.set(*info);
    BoardAnima anima(info.get());
    EXPECT_EQ(anima.GetBounds(), c.bounds);
  }
}

TEST_F(BoardAnimaTest, AChildPlacedOnTheBoardStaysWhereItWasAndALocalOneMovesWithItsParent) {
  auto parentInfo = MakeInfo("res/levels/pic", 40.0f, 40.0f);
  auto boardChild = MakeInfo("res/levels/pic", 100.0f, 100.0f);
  auto localChild = MakeInfo("res/levels/pic", 100.0f, 100.0f);
  localChild->localPos = true;
  BoardAnimaPtr parent(new BoardAnima(parentInfo.get()));
  BoardAnimaPtr onBoard(new BoardAnima(boardChild.get()));
  BoardAnimaPtr local(new BoardAnima(localChild.get()));
  parent->AddChild(onBoard.get());
  parent->AddChild(local.get());

  // A board placement is turned into one relative to the parent, 100 - 40 = 60, so that the global
  // position remains 100. The local child keeps its 100 as written and ends up at 40 + 100 = 140.
  EXPECT_EQ(onBoard->GetPosition()->pos, Vector3(60.0f, 60.0f, 0.0f));
  EXPECT_EQ(onBoard->GetGlobalPos(), Vector3(100.0f, 100.0f, 0.0f));
  EXPECT_EQ(local->GetPosition()->pos, Vector3(100.0f, 100.0f, 0.0f));
  EXPECT_EQ(local->GetGlobalPos(), Vector3(140.0f, 140.0f, 0.0f));
  EXPECT_EQ(onBoard->GetParent(), parent.get());

  // The parent's group holds its sprite first, then the children's roots.
  ASSERT_NE(parent->children, nullptr);
  // The first child makes the position's single child a group, so code that expects the sprite
  // directly below the position holds only for an anima without children.
  EXPECT_EQ(parent->GetPosition()->child.get(), parent->children.get());
  ASSERT_EQ(parent->children->children.size(), 3u);
  EXPECT_EQ(parent->children->children[0].get(), parent->GetSprite());
  EXPECT_EQ(parent->GetGlobalPos(), Vector3(40.0f, 40.0f, 0.0f));

  // Moving the parent moves both; a grandchild placed on the board under a
  // local child counts the placements of both ancestors.
  parent->SetGlobalPos(Vector3(50.0f, 40.0f, 0.0f));
  EXPECT_EQ(onBoard->GetGlobalPos(), Vector3(110.0f, 100.0f, 0.0f));
  auto grandInfo = MakeInfo("res/levels/pic", 150.0f, 150.0f);
  BoardAnimaPtr grandchild(new BoardAnima(grandInfo.get()));
  local->AddChild(grandchild.get());
  // The subtraction uses where the ancestors were first placed, 40 + 100 = 140, and not the
  // parent's moved x of 50, which would leave 0. Hence 150 - 140 = 10 on both axes.
  EXPECT_EQ(grandchild->GetPosition()->pos, Vector3(10.0f, 10.0f, 0.0f));

  // Removal does not convert the placement back: the child keeps its relative (60, 60), which
  // becomes its global position once no parent is above it.
  parent->RemoveChild(onBoard.get());
  EXPECT_EQ(onBoard->GetParent(), nullptr);
  EXPECT_EQ(parent->children->children.size(), 2u);
  EXPECT_EQ(onBoard->GetGlobalPos(), Vector3(60.0f, 60.0f, 0.0f));
}

TEST_F(BoardAnimaTest, SetGlobalPosMovesThePlacementByTheDifference) {
  auto parentInfo = MakeInfo("res/levels/pic", 40.0f, 40.0f);
  auto childInfo = MakeInfo("res/levels/pic", 100.0f, 100.0f);
  BoardAnimaPtr parent(new BoardAnima(parentInfo.get()));
  BoardAnimaPtr child(new BoardAnima(childInfo.get()));
  parent->AddChild(child.get());
  child->GetSprite()->pos = Vector3(3.0f, 4.0f, 0.0f);  // drifted
  // The drift of the sprite is part of the global position, so the child stands at 40 + 60 + 3 =
  // 103 before the call. Its placement has to move by 200 - 103 = 97 to x 157; setting it to 200 -
  // 40 = 160 would overshoot by the drift. The parent must not move.
  child->SetGlobalPos(Vector3(200.0f, 20.0f, -5.0f));
  EXPECT_EQ(child->GetGlobalPos(), Vector3(200.0f, 20.0f, -5.0f));
  EXPECT_EQ(parent->GetGlobalPos(), Vector3(40.0f, 40.0f, 0.0f));
}

TEST_F(BoardAnimaTest, ScaleIsTheSmallerFactorAndIsOnlyAddedWhenItDiffersFromOne) {
  auto info = MakeInfo("res/levels/pic");
  BoardAnima anima(info.get());
  EXPECT_EQ(anima.GetScale(), 1.0f);
  // 1.005 is too close to 1 to be worth a parameter, so none is attached and the sprite is left as
  // it was.
  anima.SetScale(1.005f);
  EXPECT_EQ(ParamsOf(*anima.GetSprite()).scale, nullptr);
  anima.SetScale(2.0f);
  EXPECT_EQ(anima.GetScale(), 2.0f);
  anima.SetScale(1.0f);  // an existing parameter is set whatever the value
  EXPECT_EQ(anima.GetScale(), 1.0f);
  ASSERT_NE(ParamsOf(*anima.GetSprite()).scale, nullptr);
  // This writes into the live parameter, since ParamsOf hands out the sprite's own objects. With
  // unequal factors GetScale reports the smaller one, 0.5 of (3, 0.5).
  ParamsOf(*anima.GetSprite()).scale->SetScale(Vector2(3.0f, 0.5f));
  EXPECT_EQ(anima.GetScale(), 0.5f);
}

TEST_F(BoardAnimaTest, TrackPathsGrowTheirLinksBelowThePosition) {
  struct Case {
    const char* path;
    const char* type;
    const char* link;  // the link grown, or "" for none
  };
  // A leading "./" or ".\" and the letter case make no difference to a path. Position grows
  // nothing because that link already exists, and an unknown name or a path through another node
  // grows nothing either.
  const Case cases[] = {
      {"Rotation", "Float", "rotation"},    {"./Rotation", "Float", "rotation"},
      {".\\rotation", "Float", "rotation"}, {"Scale", "Vec2", "scale"},
      {"./Diffuse", "RGBA", "diffuse"},     {"Visibility", "Float", "visibility"},
      {"./Position", "Vec3", ""},           {"Framer", "Float", ""},
      {"Group/Rotation", "Float", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto info = MakeInfo("res/levels/pic", 10.0f, 10.0f);
    BoardAnima anima(info.get());
    const std::string type = c.type;
    // The number of components has to suit the track type. Both keys get the same value, as only
    // the shape of the tree matters here.
    const char* first = type == "RGBA"   ? "0 , 0 , 0 , 0"
                        : type == "Vec3" ? "0 , 0 , 0"
                        : type == "Vec2" ? "1 , 1"
                                         : "0";
    auto container = Container(Track(c.path, c.type, first, first));
    boost::intrusive_ptr<Orix::AnimaControl> control = anima.BindTracks(*container);
    // The control is handed back even when no track found a link, so a returned control does not
    // prove that something was bound.
    EXPECT_EQ(control.get(), container->control.get());
    const std::string link = c.link;
    EXPECT_EQ(anima.rotation != nullptr, link == "rotation");
    EXPECT_EQ(anima.scale != nullptr, link == "scale");
    EXPECT_EQ(anima.diffuse != nullptr, link == "diffuse");
    EXPECT_EQ(anima.visibility != nullptr, link == "visibility");
    Orix::SGxLink* grown = link == "rotation"     ? static_cast<Orix::SGxLink*>(anima.rotation.get())
                           : link == "scale"      ? static_cast<Orix::SGxLink*>(anima.scale.get())
                           : link == "diffuse"    ? static_cast<Orix::SGxLink*>(anima.diffuse.get())
                           : link == "visibility" ? static_cast<Orix::SGxLink*>(anima.visibility.get())
                                                  : nullptr;
    if (grown != nullptr) {
      // The new link goes between the position and what hung below it, giving position, link,
      // sprite.
      EXPECT_EQ(anima.GetPosition()->child.get(), grown);
      EXPECT_EQ(grown->child.get(), anima.GetSprite());
    } else {
      EXPECT_EQ(anima.GetPosition()->child.get(), anima.GetSprite());
    }
  }
}

TEST_F(BoardAnimaTest, SeekedTracksMoveTurnScaleAndTintTheAnima) {
  auto parentInfo = MakeInfo("res/levels/pic", 100.0f, 100.0f);
  auto childInfo = MakeInfo("res/levels/pic", 10.0f, 0.0f);
  childInfo->localPos = true;
  BoardAnimaPtr parent(new BoardAnima(parentInfo.get()));
  BoardAnimaPtr child(new BoardAnima(childInfo.get()));
  parent->AddChild(child.get());
  auto container = Container(
      Track("./Rotation", "Float", "0", "1.5707964") + Track("Scale", "Vec2", "1 , 1", "3 , 1") +
      Track("Diffuse", "RGBA", "255 , 255 , 255 , 255", "255 , 255 , 255 , 55") +
      Track("Visibility", "Float", "1", "0") + Track("./Position", "Vec3", "100 , 100 , 0", "200 , 100 , 0"));
  // The child is already attached, so the grown links end up above the group and turn the child
  // along with the parent's picture.
  boost::intrusive_ptr<Orix::AnimaControl> control = parent->BindTracks(*container);
  ASSERT_NE(control, nullptr);
  control->Play();

  struct Case {
    float t;
    Vector3 parentPos;  // the parent's global position
    Vector3 childPos;   // the child's, through the turned parent
    float scaleX;
    int alpha;
    float visibility;
  };
  // At t = 1 the child's offset (10, 0) is turned a quarter to (0, 10), giving (200, 110). The x
  // scale of 3 does not stretch that offset, or the distance would be 30. Alpha at the middle is
  // (255 + 55) / 2 = 155. The times run 0, 1, 0.5, so the last seek goes backwards.
  const Case cases[] = {
      {0.0f, {100.0f, 100.0f, 0.0f}, {110.0f, 100.0f, 0.0f}, 1.0f, 255, 1.0f},
      {1.0f, {200.0f, 100.0f, 0.0f}, {200.0f, 110.0f, 0.0f}, 3.0f, 55, 0.0f},
      {0.5f,
       {150.0f, 100.0f, 0.0f},
       {150.0f + 10.0f * std::cos(0.7853982f), 100.0f + 10.0f * std::sin(0.7853982f), 0.0f},
       2.0f,
       155,
       0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    Seek(*control, *parent, c.t);
    const Vector3 parentPos = parent->GetGlobalPos();
    const Vector3 childPos = child->GetGlobalPos();
    EXPECT_NEAR(parentPos.x, c.parentPos.x, kTolerance);
    EXPECT_NEAR(parentPos.y, c.parentPos.y, kTolerance);
    EXPECT_NEAR(childPos.x, c.childPos.x, kTolerance);
    EXPECT_NEAR(childPos.y, c.childPos.y, kTolerance);
    EXPECT_NEAR(parent->scale->scale.x, c.scaleX, kTolerance);
    EXPECT_EQ(parent->diffuse->color.a, c.alpha);
    EXPECT_NEAR(parent->visibility->value, c.visibility, kTolerance);
  }
}

TEST_F(BoardAnimaTest, GlobalPositionsFollowPositionsAndRotationsAboveTheTarget) {
  // Pos(50,0) > Rot(90 degrees) > Pos(10,0) > Group[other, Pos(0,5) > sprite(+2,0)]
  auto info = MakeInfo("res/levels/pic");
  BoardAnima anima(info.get());
  Orix::SGxSprite* sprite = anima.GetSprite();
  sprite->pos = Vector3(2.0f, 0.0f, 1.0f);
  boost::intrusive_ptr<Orix::SGxVecGroup> group(new Orix::SGxVecGroup);
  // This branch is visited before the one that holds the sprite. Its (99, 99) must be dropped
  // again when the walk leaves it, or it would show up in the result.
  group->Add(new Orix::SGxPosition(new Orix::SGxVecGroup, Vector3(99.0f, 99.0f, 0.0f)));
  group->Add(new Orix::SGxPosition(sprite, Vector3(0.0f, 5.0f, 0.0f)));
  // The two numbers of the rotation are the cosine and the sine, so 0 and 1 make a quarter turn
  // that takes (x, y) to (-y, x).
  Orix::SGxNodePtr root(new Orix::SGxPosition(
      new Orix::SGx2dScreenOri(new Orix::SGxPosition(group.get(), Vector3(10.0f, 0.0f, 2.0f)), 0.0f, 1.0f),
      Vector3(50.0f, 0.0f, 0.0f)));
  Vector3 out(-1.0f, -1.0f, -1.0f);
  GetPosVisitor visitor(sprite, &out);
  root->Accept(visitor);
  ASSERT_TRUE(visitor.IsFound());
  // (10, 0) + (0, 5) + (2, 0) = (12, 5) turned a quarter: (-5, 12); plus (50, 0).
  EXPECT_NEAR(out.x, 45.0f, kTolerance);
  EXPECT_NEAR(out.y, 12.0f, kTolerance);
  // Depth is not turned, only added up: 2 from the inner position and 1 from the sprite.
  EXPECT_EQ(out.z, 3.0f);

  // From the group only the links below it count.
  Vector3 fromGroup;
  GetPosVisitor inner(sprite, &fromGroup);
  group->Accept(inner);
  EXPECT_EQ(fromGroup, Vector3(2.0f, 5.0f, 1.0f));
  Vector3 untouched(-1.0f, -1.0f, -1.0f);
  // A null target matches no node, so the walk ends without a find and the output keeps what the
  // caller put there.
  GetPosVisitor absent(nullptr, &untouched);
  root->Accept(absent);
  EXPECT_FALSE(absent.IsFound());
  EXPECT_EQ(untouched, Vector3(-1.0f, -1.0f, -1.0f));
}

TEST_F(BoardAnimaTest, SwapNodeReplacesEveryOccurrenceButNotBelowTheNewNode) {
  // The test keeps its own reference to the old node, so the node outlives its removal from the
  // tree and can still be compared.
  Orix::SGxNodePtr old(new Orix::SGxVecGroup);
  boost::intrusive_ptr<Orix::SGxVecGroup> replacement(new Orix::SGxVecGroup);
  replacement->Add(old.get());  // must stay: the walk does not enter the new node
  boost::intrusive_ptr<Orix::SGxVecGroup> group(new Orix::SGxVecGroup);
  group->Add(old.get());
  group->Add(new Orix::SGxPosition(old.get(), Vector3()));
  group->Add(new Orix::SGxPosition(replacement.get(), Vector3()));
  Orix::SGxNodePtr root(new Orix::SGxPosition(group.get(), Vector3()));
  SwapNodeVisitor swap(old.get(), replacement.get());
  root->Accept(swap);
  // The two hits are the group's direct child and the one below the first position; the second
  // position already holds the new node. Were the new node entered, its own child would be
  // replaced by itself, and the tree would contain a loop.
  EXPECT_EQ(swap.GetCount(), 2);
  EXPECT_EQ(group->children[0].get(), replacement.get());
  EXPECT_EQ(static_cast<Orix::SGxLink*>(group->children[1].get())->child.get(), replacement.get());
  EXPECT_EQ(replacement->children[0].get(), old.get());
}

}  // namespace
