// The tiles atlas: loading a 500-image atlas on 8 pages (tables and page
// headers only; nothing is uploaded), and the cost of each image drawn
// through the drawing context in a 1,000-image frame. The atlas is made by
// tools/fixtures/atlas_media.py.
#include <GLES/gl.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "framework/display.h"
#include "framework/graphics.h"
#include "framework/tiles_atlas.h"
#include "platform/kd_file.h"
#include "platform/kd_platform.h"
#include "platform/kd_window.h"

// Weak, so a kdMain defined elsewhere in the link takes its place without a duplicate symbol
// error.
__attribute__((weak)) KDint kdMain(KDint, char**) {
  return 0;
}

namespace {

// Must agree with the fixture: DrawFrame looks up res/img000.png to res/img499.png.
constexpr int kImages = 500;
constexpr int kDrawsPerFrame = 1000;

// Drops the mounts already present first, so names resolve in the bench folder alone.
bool MountBenchAtlas() {
  mountRemoveAll();
  const std::string folder = std::string(AL_FIXTURE_DIR) + "/atlas_media/bench";
  return mountAdd(fileMountInit, folder.c_str()) != nullptr;
}

void LoadAtlas(benchmark::State& state) {
  if (!MountBenchAtlas()) {
    state.SkipWithError("no bench atlas folder");
    return;
  }
  // Loading and freeing are both timed, and each round starts with no atlas loaded.
  for (auto _ : state) {
    if (!Stage::LoadTileAtlas()) {
      state.SkipWithError("atlas did not load");
      break;
    }
    benchmark::DoNotOptimize(Stage::GetTileAtlas().count);
    Stage::FreeTileAtlas();
  }
  state.counters["images"] = kImages;
  mountRemoveAll();
}

// Logical and window sizes are equal and match the size set on the window and the rectangle filled
// in DrawFrame.
class BenchOwner : public Stage::DisplayOwner {
 public:
  int GetLogicalWidth() const override { return 480; }
  int GetLogicalHeight() const override { return 320; }
  int GetWindowWidth() const override { return 480; }
  int GetWindowHeight() const override { return 320; }
  const Stage::Matrix3& GetScreenMatrix() const override { return screen_; }

 private:
  Stage::Matrix3 screen_{true};
};

void DrawFrame(benchmark::State& state) {
  KDWindow* window = kdCreateWindow(nullptr, nullptr, nullptr);
  if (!window || !MountBenchAtlas()) {
    state.SkipWithError("no window or no bench atlas");
    return;
  }
  const KDint32 size[2] = {480, 320};
  kdSetWindowPropertyiv(window, KD_WINDOWPROPERTY_SIZE, size);
  {
    // The display keeps to this inner scope so that it is destroyed before its window. The owner
    // is declared first because the display is given its address and must go before it.
    BenchOwner owner;
    Stage::DDInterface display(&owner);
    if (display.Init(window, true) != 0 || !Stage::LoadTileAtlas()) {
      state.SkipWithError("no display or no atlas");
    } else {
      // Images are looked up once, before the timed loop, so frames pay for drawing only.
      std::vector<Stage::Image*> images;
      for (int i = 0; i < kImages; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "res/img%03d.png", i);
        images.push_back(Stage::FindTile(name));
      }
      Stage::Graphics g;
      for (auto _ : state) {
        g.SetColor(Color(0, 0, 0, 255));
        g.FillRect(0, 0, 480, 320);
        for (int k = 0; k < kDrawsPerFrame; ++k) {
          // Each image is drawn twice a frame. The steps scatter the positions within x 0 to 416
          // and y 0 to 256: k = 20 lands at 323, 32.
          g.DrawImage(images[k % kImages], (k * 37) % 417, (k * 53) % 257);
        }
        display.PresentFrame();
        // Waits for GL to complete the frame, so rendering counts in its time and does not spill
        // into later ones.
        glFinish();
      }
      // An inverted rate is time per image: 10 frames in 50 ms are 10,000 draws, or 5 microseconds
      // each.
      state.counters["per_image"] =
          benchmark::Counter(static_cast<double>(state.iterations()) * kDrawsPerFrame,
                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
      for (Stage::Image* image : images) {
        if (image) Stage::Image::Release(image);
      }
      Stage::FreeTileAtlas();
    }
  }
  mountRemoveAll();
  kdDestroyWindow(window);
}

}  // namespace

BENCHMARK(LoadAtlas)->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawFrame)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
