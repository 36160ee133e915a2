// The base of the level's objects: sound cues (loading, pan, delays, one
// delayed cue a frame, stopping and releasing), the hit test against bounds,
// slop, dummy sizes, mask and clock, the home test of puzzle pieces, the
// position operations and the nodes the level board builds.
#include "game/play/game_object.h"

#include <gtest/gtest.h>

#include "engine/resource_manager.h"
#include "engine/sgx/sgx_context.h"
#include "framework/widget_manager.h"
#include "game/app/game_objects_desc.h"
#include "game/app/settings.h"
#include "game/screens/text_node.h"
#include "tests/engine/recording_render.h"
#include "tests/game/play/object_test_support.h"

namespace {

using animatest::MakeInfo;
using objecttest::CueSounds;

// Update passes dt to the sound cues and does nothing else, so a test steps cue delays and
// releases by hand, one call for each frame.
class TestObject : public GameObject {
 public:
  void Update(ObjectBoard* /*board*/, float dt) override { UpdateSoundCues(dt); }
};

class GameObjectTest : public objecttest::ObjectTest {
 protected:
  // An object of the 40 x 20 picture at (x, y).
  std::unique_ptr<TestObject> Make(float x = 100.0f, float y = 50.0f) {
    // BoardAnima is given a raw pointer, so the fixture keeps the reference. Another call to Make
    // replaces it, so the former object should be done with by then.
    info = MakeInfo("res/levels/pic", x, y);
    auto object = std::make_unique<TestObject>();
    object->Init(new BoardAnima(info.get()), &board);
    return object;
  }
  // The looped flag and the pan are left alone here, because LoadSounds works both out and writes
  // them into the descriptor.
  static SoundDesc Sound(uint32_t event, const char* path, float delay = 0.0f, float panCoeff = 1.0f) {
    SoundDesc sound;
    sound.event = event;
    sound.path = path;
    sound.delay = delay;
    sound.panCoeff = panCoeff;
    return sound;
  }
  CueSounds& sounds() { return *app->sounds; }

  boost::intrusive_ptr<AnimaInfo> info;
  // Cues point into desc.sounds, so the vector must not be reassigned or grown while an object
  // still uses its cues. As a fixture member it outlives the objects local to a test.
  GameObjectDesc desc;
};

TEST_F(GameObjectTest, InitGivesThePictureAHiddenWhiteTint) {
  auto object = Make();
  animatest::SpriteParams params = animatest::ParamsOf(*object->GetAnima()->GetSprite());
  ASSERT_NE(params.color, nullptr);
  // The tint exists from Init on, with alpha 0: a new object is invisible until something raises
  // the alpha.
  EXPECT_EQ(params.color->color, Color(255, 255, 255, 0));
  EXPECT_EQ(object->owner, &board);
}

TEST_F(GameObjectTest, WithoutSoundsThereAreNoCuesAndNothingPlays) {
  auto object = Make();
  desc.sounds.push_back(Sound(kSoundTaken, ""));  // no path: no cue
  object->LoadSounds(desc);
  EXPECT_TRUE(object->GetSoundCues().empty());
  // Asking for a kind that has no cue does nothing, now or at the next update.
  object->PlaySoundKind(kSoundTaken);
  object->Update(&board, 1.0f);
  EXPECT_TRUE(sounds().instances.empty());
  EXPECT_EQ(object->musicTrack, nullptr);
}

TEST_F(GameObjectTest, CuesLoadInOrderWithTheirPanAndUntilSolvedLoops) {
  struct Case {
    float x;
    float panCoeff;
    float pan;
  };
  // The coefficient is read from the settings so that the expected values follow it. It must be at
  // least 0.01 for the fourth row to reach the limit, and at most 0.5 for the rows of two
  // coefficients to stay within it.
  const float coefficient = Settings.PanaramaCoefficient;
  // The expected pans follow (x - 512) / 512 * panCoeff * coefficient, held at -1. At x = 768 with
  // 4 that is 0.5 * 4, or two coefficients; at x = 0 with 100 it would be minus a hundred
  // coefficients, and stops at -1.
  const Case cases[] = {{512.0f, 2.0f, 0.0f},
                        {0.0f, 2.0f, -2.0f * coefficient},
                        {1024.0f, 2.0f, 2.0f * coefficient},
                        {0.0f, 100.0f, -1.0f},
                        {768.0f, 4.0f, 2.0f * coefficient}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    // New descriptors for every pass, since LoadSounds writes into them. The former pass's object
    // has gone by now, so no cue points at the entries replaced here.
    desc.sounds = {Sound(kSoundSolved, "solved", 0.0f, c.panCoeff), Sound(kSoundUntilSolved, "loop")};
    auto object = Make(c.x);
    object->LoadSounds(desc);
    ASSERT_EQ(object->GetSoundCues().size(), 2u);
    const SoundCue& cue = object->GetSoundCues()[0];
    EXPECT_EQ(cue.kind, static_cast<int>(kSoundSolved));
    // The addresses are compared: the cue refers to the descriptor itself, not to a copy of it.
    EXPECT_EQ(cue.record, &desc.sounds[0]);
    EXPECT_NEAR(desc.sounds[0].pan, c.pan, 1e-6f);
    EXPECT_FALSE(desc.sounds[0].looped);
    EXPECT_TRUE(desc.sounds[1].looped);
  }
  // Sounds load in list order, with the sounds folder put before the descriptor's path.
  EXPECT_EQ(sounds().names[0], "sounds/solved");
  EXPECT_EQ(sounds().names[1], "sounds/loop");
}

TEST_F(GameObjectTest, ACueWithoutDelayStartsAtOnceAndADelayedOneOnlyFromTheUpdate) {
  desc.sounds = {Sound(kSoundTaken, "now"), Sound(kSoundSolved, "later", 0.5f),
                 Sound(kSoundUntilSolved, "loop")};
  auto object = Make();
  object->LoadSounds(desc);
  object->PlaySoundKind(kSoundTaken);
  // Ids follow the order of loading while instances are listed in the order they start, so the id
  // tells which sound an instance plays.
  ASSERT_EQ(sounds().Played(), std::vector<int>{CueSounds::kFirstId});
  EXPECT_EQ(object->GetSoundCues()[0].instance, sounds().instances[0].get());

  object->PlaySoundKind(kSoundSolved);
  // A delayed cue is only marked as pending; no instance is made until an update starts it.
  EXPECT_TRUE(object->GetSoundCues()[1].pending);
  EXPECT_EQ(sounds().instances.size(), 1u);
  object->Update(&board, 0.3f);
  object->Update(&board, 0.3f);  // the delay has run out; it starts next frame
  EXPECT_EQ(sounds().instances.size(), 1u);
  // Two steps of 0.3 use up the delay of 0.5. The cue starts on the next update, however short,
  // because an update that runs a delay out does not also start the cue.
  object->Update(&board, 0.01f);
  ASSERT_EQ(sounds().instances.size(), 2u);
  EXPECT_EQ(sounds().instances[1]->id, CueSounds::kFirstId + 1);
  EXPECT_FALSE(object->GetSoundCues()[1].pending);

  // A looped cue plays looped; playing a cue again replaces its instance.
  object->PlaySoundKind(kSoundUntilSolved);
  EXPECT_TRUE(sounds().instances[2]->looped);
  object->PlaySoundKind(kSoundUntilSolved);
  // The former instance is let go before the cue takes the new one, so a loop asked for twice does
  // not play twice over.
  EXPECT_TRUE(sounds().instances[2]->detached);
  EXPECT_EQ(object->GetSoundCues()[2].instance, sounds().instances[3].get());
}

TEST_F(GameObjectTest, TwoCuesDueInTheSameFrameStartOnSuccessiveFramesInListOrder) {
  desc.sounds = {Sound(kSoundTaken, "first", 0.2f), Sound(kSoundDropped, "second", 0.2f)};
  auto object = Make();
  object->LoadSounds(desc);
  // Asked for in the reverse of list order, so that the result tells the two orders apart.
  object->PlaySoundKind(kSoundDropped);
  object->PlaySoundKind(kSoundTaken);
  // 0.25 runs out both delays of 0.2 at once, yet neither cue starts in this update.
  object->Update(&board, 0.25f);
  EXPECT_TRUE(sounds().instances.empty());
  object->Update(&board, 0.01f);
  EXPECT_EQ(sounds().Played(), std::vector<int>{CueSounds::kFirstId});
  // The second cue was due as well but had to wait, as one update starts one delayed cue at most.
  object->Update(&board, 0.01f);
  EXPECT_EQ(sounds().Played(), (std::vector<int>{CueSounds::kFirstId, CueSounds::kFirstId + 1}));
}

TEST_F(GameObjectTest, StoppedInstancesAreReleasedAndCuesStopAndRelease) {
  desc.sounds = {Sound(kSoundTaken, "a"), Sound(kSoundTaken, "b"), Sound(kSoundSolved, "c")};
  auto object = Make();
  object->LoadSounds(desc);
  // Started by index, because the first two cues share a kind.
  object->StartSoundCue(0);
  object->StartSoundCue(1);
  object->StartSoundCue(2);
  object->StartSoundCue(7);  // no such cue
  ASSERT_EQ(sounds().instances.size(), 3u);

  sounds().instances[2]->playing = false;  // the sound ended by itself
  object->Update(&board, 0.1f);
  EXPECT_TRUE(sounds().instances[2]->detached);
  // The cue's pointer is cleared along with the release, so it is not left pointing at an instance
  // that has been let go.
  EXPECT_EQ(object->GetSoundCues()[2].instance, nullptr);

  object->StopSoundKind(kSoundTaken);  // the first cue of the kind with an instance
  EXPECT_TRUE(sounds().instances[0]->detached);
  // The second cue of the same kind plays on: one call stops one cue.
  EXPECT_FALSE(sounds().instances[1]->detached);
  object->ReleaseSounds();
  EXPECT_TRUE(sounds().instances[1]->detached);
  // All three loaded sounds are released, including those whose instances had already ended or
  // been stopped.
  EXPECT_EQ(sounds().released,
            (std::vector<int>{CueSounds::kFirstId, CueSounds::kFirstId + 1, CueSounds::kFirstId + 2}));
}

TEST_F(GameObjectTest, TheObjectsSoundsStopWhenItGoes) {
  desc.sounds = {Sound(kSoundUntilSolved, "loop")};
  auto object = Make();
  object->LoadSounds(desc);
  object->PlaySoundKind(kSoundUntilSolved);
  // ReleaseSounds is not called: destroying the object has to stop the loop, which would not end
  // by itself.
  object.reset();
  EXPECT_TRUE(sounds().instances[0]->detached);
}

TEST_F(GameObjectTest, HitTestTakesBoundsSlopDummySizesMaskAndClock) {
  // The picture is 40 x 20 at (100, 50): bounds (80, 40, 40, 20). The mask
  // marks only the pixel (20, 10), under the point (100, 50).
  std::string mask(40 * 20, '\0');
  // One byte for each pixel, row by row: row 10 * 40 + column 20 is byte 420. The point (101, 50)
  // falls on byte 421, which stays clear.
  mask[10 * 40 + 20] = 1;
  folder.Write("res/levels/masked.raw", mask);
  struct Case {
    const char* what;
    int slop;
    bool withMask;
    bool dummyRect;
    float clock;
    Stage::TPoint<int> point;
    bool hit;
  };
  // The left edge is at 80, so x = 68 lies 12 outside it: a slop of 12 does not reach that point,
  // one of 24 does. With a mask the slop gives nothing beside the picture, as no pixel lies there.
  // A dummy rectangle overrules both a clear pixel and a negative clock.
  const Case cases[] = {
      {"centre", 12, false, false, 0.0f, {100, 50}, true},
      {"within the slop", 12, false, false, 0.0f, {75, 50}, true},
      {"just past the slop", 12, false, false, 0.0f, {68, 50}, false},
      {"doubled slop", 24, false, false, 0.0f, {68, 50}, true},
      {"negative clock", 12, false, false, -0.01f, {100, 50}, false},
      {"mask bit set", 12, true, false, 0.0f, {100, 50}, true},
      {"mask bit clear", 12, true, false, 0.0f, {101, 50}, false},
      {"mask, point beside the image", 12, true, false, 0.0f, {75, 50}, false},
      {"mask bit set, negative clock", 12, true, false, -1.0f, {100, 50}, false},
      {"dummy rectangle decides alone", 12, true, true, -1.0f, {101, 50}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    info = MakeInfo(c.withMask ? "res/levels/masked" : "res/levels/pic", 100.0f, 50.0f);
    if (c.dummyRect) {
      // Elements 2 and 3 are the dummy's width and height; giving them a size is what brings the
      // rectangle into use.
      info->rectDummy[2] = 40;
      info->rectDummy[3] = 20;
    }
    TestObject object;
    object.Init(new BoardAnima(info.get()), &board);
    object.clock = c.clock;
    // The slop is static and shared by all widgets, so it outlasts this object and this test.
    Stage::WidgetManager::SetTouchSlop(c.slop);
    EXPECT_EQ(object.HitTest(c.point), c.hit);
  }
  // Puts the shared slop back for later tests. The loop uses only non-fatal checks, so a failing
  // row cannot skip this line.
  Stage::WidgetManager::SetTouchSlop(12);
}

TEST_F(GameObjectTest, APieceIsHomeWhenTheSquareAroundItsPointMeetsTheCelCentredOnTheOrigin) {
  Stage::Image* image = Stage::FindTile("res/levels/pic");  // 40 x 20
  ASSERT_NE(image, nullptr);
  // The cel reaches 20 either side of the origin in x and 10 in y. A point 2 beyond an edge still
  // counts as home (22, -22, 12); 3 beyond does not (-23, 13), nor does 4 (24).
  struct Case {
    Vector2 point;
    bool home;
  } cases[] = {{{22.0f, 0.0f}, true}, {{24.0f, 0.0f}, false}, {{-22.0f, 0.0f}, true}, {{-23.0f, 0.0f}, false},
               {{0.0f, 12.0f}, true}, {{0.0f, 13.0f}, false}, {{0.0f, 0.0f}, true}};
  for (const Case& c : cases)
    EXPECT_EQ(GameObject::IsPieceAtHome(image, c.point), c.home) << c.point.x << "," << c.point.y;
  // Without a picture no point is home, not even the origin.
  EXPECT_FALSE(GameObject::IsPieceAtHome(nullptr, {0.0f, 0.0f}));
  Stage::Image::Release(image);
}

TEST_F(GameObjectTest, PositionsGoThroughTheAnima) {
  auto object = Make(100.0f, 50.0f);
  EXPECT_EQ(object->GetPos(), Vector2(100.0f, 50.0f));
  // The position is the picture's centre: 100 - 40 / 2 is 80 and 50 - 20 / 2 is 40.
  EXPECT_EQ(object->GetBounds(), (Stage::TRect<int>{80, 40, 40, 20}));
  object->SetPos(200.0f, 10.0f);
  // SetPos changes x and y and leaves the depth as it was; SetDepth below does the reverse.
  EXPECT_EQ(object->GetGlobalPos(), Vector3(200.0f, 10.0f, GameObject::kDefaultDepth));
  object->SetDepth(-30.0f);
  EXPECT_EQ(object->GetGlobalPos(), Vector3(200.0f, 10.0f, -30.0f));
  object->SetPos3(1.0f, 2.0f, 3.0f);
  EXPECT_EQ(object->GetDepth(), 3.0f);
}

TEST_F(GameObjectTest, BuiltNodesJoinTheListAndTheGroupWithTheirColours) {
  auto object = Make();
  Stage::Image* image = Stage::FindTile("res/levels/key");
  TextDesc text;
  text.text = "A lamp";
  // The first argument is the number FindNode looks for. Numbers may repeat, as the two sprites
  // show.
  object->AddTextNode(0, text, 1.0f, 2.0f, 3.0f);
  object->AddSprite(1, image, 4.0f, 5.0f, 6.0f, 128, 1.05f, 1.05f);  // about 1: no scale
  object->AddSprite(1, image, 0.0f, 0.0f, 0.0f, 255, 2.0f, 1.0f);
  Stage::Image::Release(image);

  ASSERT_NE(object->GetGroup(), nullptr);
  EXPECT_EQ(object->GetGroup()->children.size(), 3u);
  auto* label = dynamic_cast<GameDialog::CTextNode*>(object->FindNode(0));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->GetText().text, "A lamp");
  EXPECT_EQ(label->pos, Vector3(1.0f, 2.0f, 3.0f));
  // Text nodes start at alpha 0 as the object's own picture does, while a sprite takes the alpha
  // it is given.
  EXPECT_EQ(animatest::ParamsOf(*label).color->color, Color(255, 255, 255, 0));

  Orix::SGxSprite* first = object->FindNode(1);  // the first of that number
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->pos, Vector3(4.0f, 5.0f, 6.0f));
  EXPECT_EQ(animatest::ParamsOf(*first).color->color, Color(255, 255, 255, 128));
  EXPECT_EQ(animatest::ParamsOf(*first).scale, nullptr);
  // Reached through the list, because FindNode(1) stops at the first sprite of that number.
  ASSERT_NE(animatest::ParamsOf(*object->nodes[2].node).scale, nullptr);
  EXPECT_EQ(animatest::ParamsOf(*object->nodes[2].node).scale->scale, Vector2(2.0f, 1.0f));
  EXPECT_EQ(object->FindNode(5), nullptr);
}

TEST_F(GameObjectTest, TheContainerFrameStretchesItsEdgesBetweenItsCorners) {
  // Corners 8 x 8, edges 4 x 4, around a 64 x 64 picture.
  animatest::InstallSizedAtlas({{"levels/key", 64, 64},
                                {"gui/lt", 8, 8},
                                {"gui/ct", 4, 4},
                                {"gui/rt", 8, 8},
                                {"gui/lc", 4, 4},
                                {"gui/rc", 4, 4},
                                {"gui/lb", 8, 8},
                                {"gui/cb", 4, 4},
                                {"gui/rb", 8, 8}});
  std::string lines;
  // The ids take the upper-case piece names, the paths the lower-case ones that match the atlas
  // entries above.
  for (const char* piece : {"LT", "CT", "RT", "LC", "RC", "LB", "CB", "RB"}) {
    std::string lower = piece;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(ch));
    lines += std::string("<Image id=\"IMAGE_GUI_CONTAINER_BORDER_") + piece + "\" path=\"res/gui/" + lower +
             ".png\"/>";
  }
  folder.Write("res/manifest.xml",
               "<ResourceManifest><Resources id=\"G\">" + lines + "</Resources></ResourceManifest>");
  ResourceManager* resources = app->GetResourceManager();
  ASSERT_NE(resources, nullptr);
  // The manifest declares the group, so it has to be read before the group loads, and both come
  // before the frame is built from the pieces.
  ASSERT_TRUE(resources->LoadManifest("res/manifest.xml"));
  ASSERT_TRUE(resources->LoadResources("G"));

  auto object = Make();
  Stage::Image* image = Stage::FindTile("res/levels/key");
  object->AddContainerFrame(2, image, 100.0f, 100.0f, 0.0f);
  Stage::Image::Release(image);
  Orix::SGxSprite* frame = object->FindNode(2);
  ASSERT_NE(frame, nullptr);
  Orix::SGxContext context;
  context.pos = frame->pos;  // where the scene's draw renders a sprite

  scenetest::RecordingRender hidden;
  frame->Render(hidden, context);  // alpha 0: nothing
  EXPECT_TRUE(hidden.calls.empty());

  // The frame is built with alpha 0, so the test raises it by hand to see anything drawn.
  animatest::ParamsOf(*frame).color->color = Color(255, 255, 255, 255);
  scenetest::RecordingRender white;
  frame->Render(white, context);
  // Four edges and four corners: the top edge is call 0, the left-top corner call 4 and the
  // right-bottom corner call 7.
  ASSERT_EQ(white.calls.size(), 8u);
  // Top-left at (68, 68): the top edge stretched unfiltered over 48 pixels
  // between the corners.
  EXPECT_EQ(white.calls[0].op, "stretched");
  EXPECT_EQ(white.calls[0].a, Vector2(68.0f + 8.0f, 68.0f));
  // The picture's 64 less a corner of 8 at each end leaves 48; the edge keeps its own height of 4.
  EXPECT_EQ(white.calls[0].b, Vector2(48.0f, 4.0f));
  EXPECT_EQ(white.calls[4].op, "image");  // the left-top corner at its size
  // Corners are placed by their centre: the frame's corner at 100 - 32 = 68, plus half of 8, is
  // 72.
  EXPECT_EQ(white.calls[4].a, Vector2(72.0f, 72.0f));
  // The far corner's centre lies at 68 + 64 - 4 = 128 in both directions.
  EXPECT_EQ(white.calls[7].a, Vector2(68.0f + 60.0f, 68.0f + 60.0f));
  EXPECT_EQ(white.pushes, white.pops);

  animatest::ParamsOf(*frame).color->color = Color(255, 0, 0, 255);
  scenetest::RecordingRender red;
  frame->Render(red, context);
  ASSERT_EQ(red.calls.size(), 8u);
  // Modulated as sprites are: 255 x 255 >> 8 is 254.
  EXPECT_TRUE(red.calls[0].colorize);
  // Alpha goes through the same step as red, and the zero channels stay at 0.
  EXPECT_EQ(red.calls[0].color, Color(254, 0, 0, 254));
}

}  // namespace
