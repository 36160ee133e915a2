// A particle frame from a fixed seed drawn with OpenGL ES, written to a PNG
// and checked with tolerant probes.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/particle_random.h"
#include "engine/sgx/particle_system.h"
#include "engine/sgx/sgx_context.h"
#include "engine/sgx/sgx_draw_sort.h"
#include "engine/sgx/sgx_psys.h"
#include "engine/sgx/stage_render.h"
#include "framework/graphics.h"
#include "tests/engine/particle_test_support.h"
#include "tests/engine/scene_gl_support.h"

namespace {

using gltest::Rgba;

constexpr int kTolerance = 12;
const Rgba kBlack{0, 0, 0, 255};

class ParticleFrameGl : public scenetest::StripFrameTest {
 protected:
  // Runs the scene for the given frames of 1/50 s and draws the last one.
  void RunAndDraw(Orix::SGxNode& root, int frames) {
    Orix::DrawSortVisitor sort;
    for (int i = 0; i < frames; ++i) {
      sort.Begin(0.02f, {0, 0, 480, 320});
      root.Accept(sort);
      sort.Sort();
    }
    sort.SendToRender(render_);
    sort.Reset();
    pixels_ = frame_->ReadWindow();
  }
  int CountNear(int x0, int y0, int x1, int y1, const Rgba& want) {
    int count = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) count += gltest::Near(frame_->Pixel(pixels_, x, y), want, kTolerance);
    return count;
  }
};

TEST_F(ParticleFrameGl, AFixedSeedFrameDrawsInsideItsEmitterBand) {
  // Plain red quads (4x4 at size 2 = 8x8) from a 200x20 band at (240, 100),
  // and image particles (the white cel tinted green) from a 40x40 square at
  // (240, 240).
  auto quads = ptest::Compile(
      "Rate=\"400\" EmitTime=\"-1\" ParticleLifeTime=\"10\" Speed=\"0\" Size=\"2\" EmitterInnerSize=\"200\" "
      "EmitterOuterSize=\"20\" StartColor=\"(255,0,0,255)\"");
  auto sprites = ptest::Compile(
      "Rate=\"400\" EmitTime=\"-1\" ParticleLifeTime=\"10\" Speed=\"0\" Size=\"1\" EmitterInnerSize=\"40\" "
      "EmitterOuterSize=\"40\" StartColor=\"(0,255,0,255)\"");
  ASSERT_TRUE(quads && sprites);
  sprites->image = atlas_->white();
  Orix::SetParticleSeed(20261212);
  boost::intrusive_ptr<Orix::SGxVecGroup> root = new Orix::SGxVecGroup;
  ASSERT_TRUE(Orix::SGxPSys::Create(*root, quads.get(), {240, 100}, 0.0f, {}));
  ASSERT_TRUE(Orix::SGxPSys::Create(*root, sprites.get(), {240, 240}, 0.0f, {}));
  RunAndDraw(*root, 25);
  frame_->WritePng(pixels_, std::string(AL_FIXTURE_DIR) + "/../particle_frame.png");

  const Rgba red{255, 0, 0, 255};
  const Rgba green{0, 255, 0, 255};
  // About 200 quads of 64 pixels over a 208x28 area: well covered.
  EXPECT_GT(CountNear(136, 86, 344, 114, red), 208 * 28 / 2);
  EXPECT_EQ(CountNear(0, 0, 480, 80, red), 0);
  EXPECT_EQ(CountNear(0, 120, 480, 320, red), 0);
  EXPECT_GT(CountNear(218, 218, 262, 262, green), 44 * 44 / 2);
  EXPECT_EQ(CountNear(0, 160, 210, 320, green), 0);
  EXPECT_EQ(CountNear(270, 160, 480, 320, green), 0);
  EXPECT_TRUE(gltest::Near(frame_->Pixel(pixels_, 20, 300), kBlack, kTolerance));

  // The same seed draws the same frame again.
  std::vector<uint8_t> first = pixels_;
  frame_->renderer->FillRect(Stage::TRect<int>(0, 0, 480, 320), Color(0, 0, 0, 255), 0);
  Orix::SetParticleSeed(20261212);
  boost::intrusive_ptr<Orix::SGxVecGroup> again = new Orix::SGxVecGroup;
  Orix::SGxPSys::Create(*again, quads.get(), {240, 100}, 0.0f, {});
  Orix::SGxPSys::Create(*again, sprites.get(), {240, 240}, 0.0f, {});
  RunAndDraw(*again, 25);
  EXPECT_TRUE(first == pixels_);
}

// The pixels an image particle covers: as on a sprite's transformed path, the
// cel's corner at minus its integer half about the particle, turned and scaled
// there, blitted half a pixel back; the same boxes whether the cel's sides are
// even or odd.
TEST_F(ParticleFrameGl, AnImageParticlePlacesItsCelAsATransformedSpriteDoes) {
  struct Case {
    const char* what;
    int columns;  // of the 16 x 4 strip: 4 gives 4 x 4 cels, 5 gives 3 x 4
    const char* attributes;
    scenetest::CelBox box;  // relative to the emitter
  };
  const Case cases[] = {
      {"even sides", 4, "", {-2, 1, -2, 1}},
      {"an odd width", 5, "", {-1, 1, -2, 1}},
      {"a quarter turn", 4, "Phase=\"90\"", {-1, 2, -2, 1}},
      {"doubled", 4, "Size=\"2\"", {-5, 2, -5, 2}},
  };
  const int columns = atlas_->strip()->columns;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // Every particle stays where it is born, on frame 0 (the red cel).
    auto definition = ptest::Compile(
        std::string("Rate=\"500\" EmitTime=\"-1\" ParticleLifeTime=\"100\" Speed=\"0\" ") + c.attributes);
    ASSERT_TRUE(definition) << c.what;
    definition->image = atlas_->strip();
    atlas_->strip()->columns = c.columns;
    boost::intrusive_ptr<Orix::SGxVecGroup> root = new Orix::SGxVecGroup;
    Orix::SGxPSys::Create(*root, definition.get(), {40.0f + 60.0f * static_cast<float>(i), 40.0f}, 0.0f, {});
    RunAndDraw(*root, 1);
  }
  atlas_->strip()->columns = columns;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const int base = 40 + 60 * static_cast<int>(i);
    const scenetest::CelBox box = scenetest::RedCelAround(base, 40, [&](int x, int y) { return frame_->Pixel(pixels_, x, y); });
    EXPECT_EQ(box, cases[i].box) << cases[i].what << ": " << box;
  }
}

TEST_F(ParticleFrameGl, TheDrawSwitchHidesParticles) {
  auto quads =
      ptest::Compile("Rate=\"400\" EmitTime=\"-1\" Speed=\"0\" Size=\"4\" StartColor=\"(255,0,0,255)\"");
  ASSERT_TRUE(quads);
  boost::intrusive_ptr<Orix::SGxVecGroup> root = new Orix::SGxVecGroup;
  Orix::SGxPSys::Create(*root, quads.get(), {100, 100}, 0.0f, {});
  Orix::particle_system::drawEnabled = false;
  RunAndDraw(*root, 5);
  Orix::particle_system::drawEnabled = true;
  EXPECT_TRUE(gltest::Near(frame_->Pixel(pixels_, 100, 100), kBlack, kTolerance));
}

}  // namespace
