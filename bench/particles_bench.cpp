// Update and draw time of a particle system holding about 2,000 live
// particles on the 480x320 logical screen: the update alone, and update
// plus the draw of every particle as a textured, tinted, rotated quad.
#include <GLES/gl.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/particle_def.h"
#include "engine/particle_random.h"
#include "engine/sgx/particle_system.h"
#include "engine/sgx/sgx_context.h"
#include "engine/sgx/sgx_draw_sort.h"
#include "engine/sgx/sgx_psys.h"
#include "engine/sgx/stage_render.h"
#include "engine/vfs/loader_xml.h"
#include "framework/display.h"
#include "framework/gl_renderer.h"
#include "framework/graphics.h"
#include "framework/image.h"
#include "platform/kd_platform.h"
#include "platform/kd_window.h"

// Two benchmarks share one particle definition, parsed from an in-memory XML string: one times the
// simulation step alone, the other a whole frame through the scene graph, draw sorter and
// renderer. Each iteration advances a fixed sixtieth of a second, so the workload does not depend
// on how fast the machine runs. The drawing case builds its objects in dependency order (window,
// display, atlas, scene) and relies on reverse destruction to release them. The weak kdMain gives
// way to a strong definition if one is linked in.
__attribute__((weak)) KDint kdMain(KDint, char**) {
  return 0;
}

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 320;
constexpr int kSpriteSize = 8;
// At 2,000 births a second one step adds about 33 particles (2000 / 60), and about as many reach
// the end of their 1 s life, so the count stays near 2,000.
constexpr float kStep = 1.0f / 60.0f;

// 2,000 births a second living 1 s, started 2 s early so the first frame
// already holds the steady count; spread over most of the screen.
constexpr char kParticleFile[] =
    "<ParticleSystem><Params Rate=\"2000\" ParticleLifeTime=\"1\" EmitTime=\"-1\" StartTimeShift=\"-2\" "
    "EmitterType=\"ellipse\" EmitterInnerSize=\"400\" EmitterOuterSize=\"240\" Speed=\"20\" "
    "DirectionSpreadAngle=\"180\" Rotation=\"90\" RotationMutation=\"45\" Size=\"1\" GrowScale=\"2\" "
    "StartColor=\"(255,200,80,255)\" EndColor=\"(255,40,0,0)\" BlendMode=\"add\" Gravity=\"10\"/>"
    "</ParticleSystem>";

// Returns null when the parameters do not load. The definition carries no image; a caller that
// draws must set one before creating the node.
std::unique_ptr<Orix::particle_system_definition> Definition() {
  Orix::particle_system_params params;
  VFS::IStreamPtr stream = new VFS::MemoryStream(std::string(kParticleFile));
  VFS::LoaderXml loader(stream.get(), "res/ps/bench.xml");
  if (!params.Load(loader)) return nullptr;
  auto definition = std::make_unique<Orix::particle_system_definition>();
  definition->Compile(params);
  return definition;
}

// Logical and window sizes are equal, so one logical unit is one window pixel.
class BenchOwner : public Stage::DisplayOwner {
 public:
  int GetLogicalWidth() const override { return kWidth; }
  int GetLogicalHeight() const override { return kHeight; }
  int GetWindowWidth() const override { return kWidth; }
  int GetWindowHeight() const override { return kHeight; }
  const Stage::Matrix3& GetScreenMatrix() const override { return screen_; }

 private:
  Stage::Matrix3 screen_{true};
};

// One white 8x8 image on page 0.
struct BenchAtlas {
  // Needs a current GL context, so it is built only after the display has initialised. The global
  // atlas then points into this object's own arrays.
  BenchAtlas() {
    images[0].trimWidth = images[0].trimHeight = kSpriteSize;
    images[0].width = images[0].height = kSpriteSize;
    // This second entry lies outside atlas.count; its firstOp equals the length of ops.
    images[1].firstOp = 3;
    Stage::TileAtlas& atlas = Stage::GetTileAtlas();
    atlas.images = images;
    atlas.count = 1;
    atlas.ops = ops;
    // 8 x 8 x 4 = 256 bytes of 255, opaque white.
    const std::vector<uint8_t> pixels(kSpriteSize * kSpriteSize * 4, 255);
    Stage::Texture& page = atlas.pages[0];
    glGenTextures(1, &page.glName);
    glBindTexture(GL_TEXTURE_2D, page.glName);
    // GL's default minifying filter expects mipmaps; with only level 0 uploaded, the texture would
    // be incomplete without this.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSpriteSize, kSpriteSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    page.width = page.height = kSpriteSize;
    page.invWidth = page.invHeight = 1.0f / kSpriteSize;
    page.filter = 1;
    page.AddRef();  // the bench's own hold: released images never unload it
  }
  // The global atlas outlives this object, so its pointers into images and ops are cleared here to
  // keep them from dangling. The renderer forgets the page before the page is unloaded.
  ~BenchAtlas() {
    Stage::TileAtlas& atlas = Stage::GetTileAtlas();
    Stage::D3DInterface::ForgetTexture(&atlas.pages[0]);
    atlas.pages[0].Unload();
    atlas.pages[0].refCount = 0;
    atlas.images = nullptr;
    atlas.count = 0;
    atlas.ops = nullptr;
  }
  Stage::Image images[2];
  int16_t ops[3] = {0, 0, 0};
};

void ParticleUpdate(benchmark::State& state) {
  auto definition = Definition();
  if (!definition) {
    state.SkipWithError("particle file did not load");
    return;
  }
  // A fixed seed makes repeated runs of the function start from the same random sequence.
  Orix::SetParticleSeed(1);
  Orix::particle_system system(*definition, {0.0f, 0.0f}, 0.0f, {0.0f, 0.0f});
  Orix::SGxContext placement;
  placement.pos = {kWidth / 2.0f, kHeight / 2.0f, 0.0f};
  // One untimed update first, so the work of the early start stays out of the measurement.
  system.Update(kStep, placement);
  for (auto _ : state) system.Update(kStep, placement);
  state.counters["particles"] = system.CountParticles();
}

void ParticleUpdateAndDraw(benchmark::State& state) {
  KDWindow* window = kdCreateWindow(nullptr, nullptr, nullptr);
  if (!window) {
    state.SkipWithError("no window");
    return;
  }
  const KDint32 size[2] = {kWidth, kHeight};
  kdSetWindowPropertyiv(window, KD_WINDOWPROPERTY_SIZE, size);
  {
    // The display keeps the owner's address, so the owner is declared first and destroyed last.
    BenchOwner owner;
    Stage::DDInterface display(&owner);
    if (display.Init(window, true) != 0) {
      state.SkipWithError("no display");
    } else {
      BenchAtlas atlas;
      auto definition = Definition();
      // Set before the node is created from this definition.
      definition->image = atlas.images;
      Orix::SetParticleSeed(1);
      boost::intrusive_ptr<Orix::SGxVecGroup> root = new Orix::SGxVecGroup;
      Orix::SGxPSys* node =
          Orix::SGxPSys::Create(*root, definition.get(), {kWidth / 2.0f, kHeight / 2.0f}, 0.0f, {});
      Stage::D3DInterface* renderer = display.GetRenderer();
      Stage::Graphics g;
      Orix::StageRender render(&g);
      Orix::DrawSortVisitor sort;
      for (auto _ : state) {
        // Additive blending would otherwise pile each frame's light onto the last.
        renderer->FillRect(Stage::TRect<int>(0, 0, kWidth, kHeight), Color(0, 0, 0, 255), 0);
        // There is no separate update call in this loop: the time step enters here, and the
        // visitor carries it through the tree.
        sort.Begin(kStep, {0, 0, kWidth, kHeight});
        root->Accept(sort);
        sort.Sort();
        sort.SendToRender(render);
        sort.Reset();
        display.PresentFrame();
        // Waits for GL to complete the frame, so its drawing falls within the iteration that
        // issued it.
        glFinish();
      }
      state.counters["particles"] = node->CountParticles();
      // kIsRate divides by elapsed time: 500 iterations in 2 s give 250.
      state.counters["fps"] =
          benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    }
  }
  // The inner block has ended, so the display and GL objects are gone before their window.
  kdDestroyWindow(window);
}

}  // namespace

BENCHMARK(ParticleUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleUpdateAndDraw)->Unit(benchmark::kMicrosecond);

// The driver is chosen before any benchmark creates a window; a zero last argument to setenv keeps
// a value the user already set.
int main(int argc, char** argv) {
  // Headless machines have no display: use SDL's off-screen driver.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
