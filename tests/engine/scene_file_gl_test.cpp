// A scene file with every kind of node, read through the resource manager
// and drawn with OpenGL ES twice: as loaded, and after its anima control has
// played its range and the particles have run. Both frames are written as
// PNG files beside the fixtures and checked with probes.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/particle_random.h"
#include "engine/resource_manager.h"
#include "engine/sgx/anima.h"
#include "engine/sgx/sgx_draw_sort.h"
#include "engine/sgx/sgx_node_io.h"
#include "engine/sgx/sgx_visitor.h"
#include "engine/sgx/stage_render.h"
#include "engine/vfs/file_stream.h"
#include "engine/vfs/loader_xml.h"
#include "framework/graphics.h"
#include "framework/image.h"
#include "framework/tiles_atlas.h"
#include "tests/engine/resource_test_support.h"
#include "tests/engine/scene_gl_support.h"
#include "tests/framework/gl_test_support.h"

namespace {

using gltest::Rgba;

// Leeway for the rounding of colours on their way through drawing and reading back.
constexpr int kTolerance = 12;
using scenetest::kCel;
using scenetest::kPageWidth;
const Rgba kBlack{0, 0, 0, 255};
const Rgba kRed{255, 0, 0, 255};
const Rgba kGreen{0, 255, 0, 255};
const Rgba kBlue{0, 0, 255, 255};
const Rgba kYellow{255, 255, 0, 255};
const Rgba kWhite{255, 255, 255, 255};

// Page 0: a strip of four 4x4 cels (red, green, blue, yellow) and a white
// cel. Images: the strip, the white cel, and two numbered frames on the blue
// and yellow cels.
void InstallSceneAtlas() {
  // x is the left edge of the first cel on the page, in pixels; the remaining cels follow to its
  // right.
  struct Entry {
    const char* name;
    int x;
    int cels;
  };
  // Listed in name order. There is no plain "images/anim", so the sprite that asks for it has to
  // fall back to the numbered frames.
  const Entry entries[] = {
      {"images/anim_01", 2 * kCel, 1},
      {"images/anim_02", 3 * kCel, 1},
      {"images/strip", 0, 4},
      {"images/white", 4 * kCel, 1},
  };
  Stage::FreeTileAtlas();
  Stage::TileAtlas& atlas = Stage::GetTileAtlas();
  // All names are copied before any pointer into the buffer is taken, because growing the buffer
  // would leave earlier pointers dangling.
  for (const Entry& e : entries)
    atlas.names.insert(atlas.names.end(), e.name, e.name + std::strlen(e.name) + 1);
  size_t nameAt = 0;
  for (const Entry& e : entries) {
    Stage::Image image;
    image.name = atlas.names.data() + nameAt;
    nameAt += std::strlen(e.name) + 1;
    // Each image appends three values to the op table, so firstOp runs 0, 3, 6, 9.
    image.firstOp = static_cast<uint16_t>(atlas.opStorage.size());
    // The strip is four cels wide with four columns, which makes each of its cels kCel pixels
    // wide. Trimmed and full sizes are equal, so nothing is shifted when drawn.
    image.width = image.trimWidth = static_cast<int16_t>(e.cels * kCel);
    image.height = image.trimHeight = kCel;
    image.columns = e.cels;
    atlas.imageStorage.push_back(image);
    atlas.opStorage.insert(atlas.opStorage.end(), {0, static_cast<int16_t>(e.x), 0});
  }
  // The extra record carries the end of the op table, 12, just as each image's successor marks the
  // end of that image's values. It is left out of count.
  Stage::Image sentinel;
  sentinel.firstOp = static_cast<uint16_t>(atlas.opStorage.size());
  atlas.imageStorage.push_back(sentinel);
  // Taken after the last push_back, when the storage no longer moves.
  atlas.images = atlas.imageStorage.data();
  atlas.count = static_cast<int>(std::size(entries));
  atlas.ops = atlas.opStorage.data();
  atlas.pageCount = 1;

  // Uploading the page needs a current GL context, so the frame must exist before this function is
  // called.
  scenetest::UploadStripPage(atlas.pages[0]);
}

// The defaults put "res/images/" before the path, which leads to the atlas record "images/white".
// The id IMAGE_WHITE is how the particle file below names its picture.
const char kManifest[] =
    "<ResourceManifest>\n"
    "  <Resources id=\"Init\">\n"
    "    <SetDefaults path=\"res/images/\" idprefix=\"\"/>\n"
    "    <Image id=\"IMAGE_WHITE\" path=\"white.png\"/>\n"
    "  </Resources>\n"
    "</ResourceManifest>\n";

// Every node kind: a cached group drawn twice, an ellipse, a strip sprite, a
// sprite of numbered frames, a particle band and a box moved by the anima
// control of its group's inner group.
const char kScene[] =
    "<SceneGraph>\n"
    "  <Note text=\"passed over\"/>\n"
    "  <Resources><Image id=\"OWN\" path=\"../images/white\"/></Resources>\n"
    "  <Group name=\"room\">\n"
    "    <Group cash.set=\"0\" pos=\"60 60 0\">\n"
    "      <Primitive rect=\"0 0 40 30\" color=\"255 0 0 255\"/>\n"
    "    </Group>\n"
    "    <Node cash.get=\"0\" pos=\"0 120 0\"/>\n"
    "    <Primitive elli=\"30 30 8\" color=\"255 255 0 255\" pos=\"240 60 0\"/>\n"
    "    <XSprite image_path=\"../images/strip\" pos=\"160 60 0\" scale=\"4 4\">\n"
    "      <Image path=\"../images/strip\" cols=\"4\"/>\n"
    "    </XSprite>\n"
    "    <XSprite image_path=\"../images/anim\" pos=\"160 140 0\" scale=\"4 4\">\n"
    "      <Frames/><Image path=\"../images/anim\" cols=\"2\"/>\n"
    "    </XSprite>\n"
    "    <PSystem path=\"particles/band\" bounds=\"60 20\" pos=\"400 240 0\"/>\n"
    "    <Group name=\"movers\">\n"
    "      <Primitive rect=\"0 0 20 20\" color=\"255 255 255 255\" pos=\"50 260 0\" name=\"box\"/>\n"
    "      <Group><AnimaCtrl path=\"anims/move\" slot=\"../box\"/></Group>\n"
    "    </Group>\n"
    "  </Group>\n"
    "</SceneGraph>\n";

// With speed 0 the particles stay where they are born, and a life of 10 s outlasts the test, so
// their number only grows. The green start colour tints the white cel, which lets the probes tell
// particles from the white box.
const char kBand[] =
    "<ParticleSystem><Params Rate=\"400\" EmitTime=\"-1\" ParticleLifeTime=\"10\" Speed=\"0\" Size=\"1\" "
    "EmitterInnerSize=\"4\" EmitterOuterSize=\"4\" ImageId=\"IMAGE_WHITE\" StartColor=\"(0,255,0,255)\"/>"
    "</ParticleSystem>\n";

// Each key is a time followed by x, y and z: the box goes from (50, 260) at 0 to (250, 260) at 1.
// The Const clamp holds the last key once the range has been passed.
const char kMove[] =
    "<Anima.Container><Anima.Container>\n"
    "  <Anima.Control><Clamp>Const , Const</Clamp><Range>0 , 1</Range></Anima.Control>\n"
    "  <Animas><Anima TypeId=\"Vec3.KeyFramed\" slot=\"Position\"><Anima.Control/>"
    "<Clamp>Const , Const</Clamp><Range>0 , 1</Range>"
    "<KeyFrames><Keys size=\"2\">( 0 , 50 , 260 , 0 ) , ( 1 , 250 , 260 , 0 ) ,</Keys></KeyFrames></Anima>"
    "</Animas>\n"
    "</Anima.Container></Anima.Container>\n";

// Gathers the anima controls of a tree so that a test can start them. The pointers are borrowed
// and stay valid as long as the tree does.
class ControlCollector : public Orix::SGxSimpleVisitor {
 public:
  void VisitAnimaControl(Orix::SGxAnimaControl& link) override {
    controls.push_back(&link);
    // Going on below the link lets controls nested under another one be found too.
    VisitLink(link);
  }
  std::vector<Orix::SGxAnimaControl*> controls;
};

class SceneFileGl : public ::testing::Test {
 protected:
  // The order matters: the GL frame comes before the atlas page is uploaded, and the files are
  // written before the manifest is read.
  void SetUp() override {
    frame_ = std::make_unique<gltest::Frame>(480, 320, 480, 320);
    ASSERT_TRUE(frame_->ok()) << "no GL ES display";
    folder_ = std::make_unique<restest::MountedFolder>();
    folder_->Write("res/properties/resources.xml", kManifest);
    folder_->Write("res/scenes/room.xml", kScene);
    folder_->Write("res/scenes/particles/band.xml", kBand);
    folder_->Write("res/scenes/anims/move.xml", kMove);
    app_ = std::make_unique<restest::TestApp>();
    InstallSceneAtlas();
    manager_ = std::make_unique<ResourceManager>(app_.get());
    ASSERT_TRUE(manager_->LoadManifest("res/properties/resources.xml")) << manager_->GetErrorText();
    render_.g = &g_;
  }
  // Runs in the reverse order of use, with the GL frame last. It also runs after a failed SetUp,
  // when some of these pointers are still empty and reset does nothing.
  void TearDown() override {
    manager_.reset();
    app_.reset();  // frees the atlas while GL still runs
    folder_.reset();
    frame_.reset();
  }

  bool LoadScene(Orix::SGxNodePtr& root) {
    VFS::IStreamPtr stream = VFS::OpenFile("res/scenes/room.xml");
    if (!stream) return false;
    VFS::LoaderXml archive(stream.get(), "res/scenes/room.xml");
    // Passing the manager's implementation lets ids from the manifest be used while the scene is
    // read, as IMAGE_WHITE is by the particle system.
    return Orix::SGxNodeIO::LoadSceneGraph(archive, root, manager_->GetImpl());
  }
  // Advances the scene by frames of 20 ms, then draws it on black.
  void RunAndDraw(Orix::SGxNode& root, int frames) {
    Orix::DrawSortVisitor sort;
    for (int i = 0; i < frames; ++i) {
      // The clock counts milliseconds while Begin takes seconds, so 20 here and 0.02 below must
      // stay in step. Otherwise animas and particles would run at different speeds.
      clock_ += 20;
      Orix::AbstractAnima::SetClock(clock_);
      sort.Begin(0.02f, {0, 0, 480, 320});
      root.Accept(sort);
      sort.Sort();
      // The list of the last frame is kept, because it is the one sent to the renderer after the
      // loop.
      if (i + 1 < frames) sort.Reset();
    }
    // Covers what an earlier call drew; without it the box would still show at its old place in
    // the second picture.
    frame_->renderer->FillRect(Stage::TRect<int>(0, 0, 480, 320), Color(0, 0, 0, 255), 0);
    sort.SendToRender(render_);
    sort.Reset();
    // The window is read back once, and the probes then work on this copy until the next
    // RunAndDraw.
    pixels_ = frame_->ReadWindow();
  }
  void ExpectPixel(int x, int y, const Rgba& want, const char* what) {
    const Rgba got = frame_->Pixel(pixels_, x, y);
    EXPECT_TRUE(gltest::Near(got, want, kTolerance))
        << what << " at (" << x << ", " << y << "): got " << gltest::Describe(got) << ", want "
        << gltest::Describe(want);
  }
  // The right and bottom edges are excluded, so neighbouring areas do not count a pixel twice.
  int CountNear(int x0, int y0, int x1, int y1, const Rgba& want) {
    int count = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) count += gltest::Near(frame_->Pixel(pixels_, x, y), want, kTolerance);
    return count;
  }

  std::unique_ptr<gltest::Frame> frame_;
  std::unique_ptr<restest::MountedFolder> folder_;
  std::unique_ptr<restest::TestApp> app_;
  std::unique_ptr<ResourceManager> manager_;
  Stage::Graphics g_;
  Orix::StageRender render_;
  std::vector<uint8_t> pixels_;
  // Kept between calls: the first frame is drawn at 1020, and the 60 that follow end at 2220.
  uint32_t clock_ = 1000;
};

TEST_F(SceneFileGl, EveryNodeKindDrawsAndTheControlMovesTheBox) {
  // A fixed seed puts the particles in the same places on each run, so the counts below can be
  // repeated.
  Orix::SetParticleSeed(20261212);
  Orix::SGxNodePtr root;
  ASSERT_TRUE(LoadScene(root));
  ASSERT_TRUE(root);

  RunAndDraw(*root, 1);
  // The picture is there to be looked at; the test does not compare it with a stored one.
  frame_->WritePng(pixels_, std::string(AL_FIXTURE_DIR) + "/../scene_file_frame1.png");
  // The 40x30 rectangle is drawn centred on its position, covering x 40 to 80 and y 45 to 75. The
  // corner probe at (42, 47) is just inside and the one at x 85 just outside.
  ExpectPixel(60, 60, kRed, "cached group");
  ExpectPixel(42, 47, kRed, "cached group corner");
  ExpectPixel(85, 60, kBlack, "right of the cached group");
  // The second use adds its own offset of 120 to the cached group's position: 60 + 120 = 180.
  ExpectPixel(60, 180, kRed, "the cached group used again");
  ExpectPixel(60, 120, kBlack, "between the two");
  // Only the outline is drawn. With a radius of 30 around x 240 it crosses near x 270, and a small
  // area is searched because the exact pixels of a thin line may vary.
  EXPECT_GT(CountNear(266, 55, 274, 66, kYellow), 0) << "ellipse outline";
  ExpectPixel(240, 60, kBlack, "inside the ellipse");
  // A 4-pixel cel scaled by 4 covers 16 pixels around its position, x 152 to 168, so 156 lies
  // inside and 149 outside.
  ExpectPixel(160, 60, kRed, "strip sprite, cel 0 scaled 4");
  ExpectPixel(156, 56, kRed, "strip sprite, inside its corner");
  ExpectPixel(149, 60, kBlack, "left of the strip sprite");
  ExpectPixel(160, 140, kBlue, "first numbered frame");
  ExpectPixel(50, 260, kWhite, "box before the control plays");
  ExpectPixel(250, 260, kBlack, "where the box goes");
  const int firstParticles = CountNear(360, 220, 440, 260, kGreen);

  ControlCollector collector;
  root->Accept(collector);
  // The scene has a single control, in an inner group and without a child of its own. A tree walk
  // that skipped empty links would miss it.
  ASSERT_EQ(collector.controls.size(), 1u);
  ASSERT_TRUE(collector.controls[0]->control);
  // Loading does not start the control, which is why the first picture still shows the box at its
  // starting place.
  collector.controls[0]->control->Play();
  // 60 frames of 20 ms make 1.2 s, past the end of the control's range of 1.
  RunAndDraw(*root, 60);
  frame_->WritePng(pixels_, std::string(AL_FIXTURE_DIR) + "/../scene_file_frame2.png");
  ExpectPixel(50, 260, kBlack, "where the box was");
  ExpectPixel(250, 260, kWhite, "box at the end of its range");
  ExpectPixel(60, 60, kRed, "cached group");
  ExpectPixel(160, 140, kBlue, "first numbered frame");
  // About 480 particles of 4x4 inside a 60x20 band (64x24 with their size).
  const int particles = CountNear(360, 220, 440, 260, kGreen);
  EXPECT_GT(particles, firstParticles);
  // The particles must cover at least half of the band, 768 of its 1536 pixels. Many of them
  // overlap, so the pixel count says nothing exact about their number.
  EXPECT_GT(particles, 64 * 24 / 2);
  // The band spans x 368 to 432 and y 228 to 252. The three searches cover its left, its right and
  // the area above, each leaving a few pixels of margin.
  EXPECT_EQ(CountNear(300, 160, 364, 320, kGreen), 0);
  EXPECT_EQ(CountNear(436, 160, 480, 320, kGreen), 0);
  EXPECT_EQ(CountNear(360, 160, 440, 226, kGreen), 0);
}

TEST_F(SceneFileGl, SceneWithoutResourcesFails) {
  // Replaces the scene written by SetUp. The primitive in it is valid, so the refusal comes from
  // the absent "Resources" element.
  folder_->Write("res/scenes/room.xml", "<SceneGraph><Primitive rect=\"0 0 1 1\"/></SceneGraph>");
  Orix::SGxNodePtr root;
  EXPECT_FALSE(LoadScene(root));
  EXPECT_FALSE(root);
}

}  // namespace
