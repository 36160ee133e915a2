// Frames per second of a 300-quad scene (blended, linearly filtered 64x64
// textured quads) through the framework's display and renderer, beside a
// minimal SDL2 + GL ES 1.1 program that draws the same quads with nothing in
// between. The ratio of the two is the framework's cost.
#include <GLES/gl.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "framework/display.h"
#include "framework/gl_renderer.h"
#include "framework/image.h"
#include "platform/kd_platform.h"
#include "platform/kd_window.h"

// Weak, so a strong kdMain elsewhere in the link takes its place. The benchmarks start from main
// at the end, not from here.
__attribute__((weak)) KDint kdMain(KDint, char**) {
  return 0;
}

namespace {

constexpr int kQuads = 300;
// Shared by both scenes. Each screen side must be larger than this, because QuadPosition takes a
// remainder by side minus 64. Above 64, the x * 4 in TexturePixels would also wrap past 255.
constexpr int kTextureSize = 64;

// RGBA rows with a gradient in red and green. Alpha runs from 128 to 191, so each texel is partly
// transparent and blending has real work to do: x = 63, y = 0 gives 252, 0, 160, 191.
std::vector<uint8_t> TexturePixels() {
  std::vector<uint8_t> pixels;
  for (int y = 0; y < kTextureSize; ++y) {
    for (int x = 0; x < kTextureSize; ++x) {
      pixels.insert(pixels.end(), {uint8_t(x * 4), uint8_t(y * 4), 160, uint8_t(128 + (x ^ y))});
    }
  }
  return pixels;
}

// Needs a current GL context. The caller owns the returned name, and texture 0 is left bound, so a
// caller must bind the name before drawing with it.
GLuint UploadTexture() {
  const std::vector<uint8_t> pixels = TexturePixels();
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // GL's default minifying filter expects mipmaps. Only level 0 is uploaded, so without this line
  // the texture would be incomplete and not applied.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // GL copies the pixels during the call, so the local vector may go afterwards. Rows are 256
  // bytes, a multiple of every unpack alignment.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTextureSize, kTextureSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return name;
}

// Quad k of the scene, spread over the logical screen.
void QuadPosition(int k, int width, int height, float* x, float* y) {
  *x = static_cast<float>((k * 37) % (width - kTextureSize));
  *y = static_cast<float>((k * 53) % (height - kTextureSize));
}

class BenchOwner : public Stage::DisplayOwner {
 public:
  BenchOwner(int lw, int lh, int ww, int wh) : lw_(lw), lh_(lh), ww_(ww), wh_(wh), screen_(true) {
    // One scale serves both axes and comes from the widths alone: 480 logical to 960 window gives
    // 2. The benchmark's sizes must therefore keep the same aspect ratio.
    const float s = static_cast<float>(ww) / static_cast<float>(lw);
    screen_.m00 = screen_.m11 = s;
  }
  int GetLogicalWidth() const override { return lw_; }
  int GetLogicalHeight() const override { return lh_; }
  int GetWindowWidth() const override { return ww_; }
  int GetWindowHeight() const override { return wh_; }
  const Stage::Matrix3& GetScreenMatrix() const override { return screen_; }

 private:
  int lw_, lh_, ww_, wh_;
  Stage::Matrix3 screen_;
};

// One atlas image covering the whole 64x64 page 0.
struct BenchAtlas {
  // Fills the global atlas with pointers into this object and uploads a texture, so it must be
  // built once a GL context is current, here after display.Init.
  BenchAtlas() {
    images[0].trimWidth = images[0].trimHeight = kTextureSize;
    images[0].width = images[0].height = kTextureSize;
    images[1].firstOp = 3;
    Stage::TileAtlas& atlas = Stage::GetTileAtlas();
    atlas.images = images;
    atlas.count = 1;
    atlas.ops = ops;
    Stage::Texture& page = atlas.pages[0];
    page.glName = UploadTexture();
    page.width = page.height = kTextureSize;
    page.invWidth = page.invHeight = 1.0f / kTextureSize;
    page.filter = 1;
  }
  // Runs before the display is destroyed, as the atlas is declared in an inner scope. The global
  // pointers are cleared because images and ops die with this object and would dangle.
  ~BenchAtlas() {
    Stage::TileAtlas& atlas = Stage::GetTileAtlas();
    Stage::D3DInterface::ForgetTexture(&atlas.pages[0]);
    atlas.pages[0].Unload();
    atlas.images = nullptr;
    atlas.count = 0;
    atlas.ops = nullptr;
  }
  Stage::Image images[2];
  int16_t ops[3] = {0, 0, 0};
};

void FrameworkScene(benchmark::State& state) {
  const int lw = static_cast<int>(state.range(0)), lh = static_cast<int>(state.range(1));
  const int ww = static_cast<int>(state.range(2)), wh = static_cast<int>(state.range(3));
  KDWindow* window = kdCreateWindow(nullptr, nullptr, nullptr);
  if (!window) {
    state.SkipWithError("no window");
    return;
  }
  const KDint32 size[2] = {ww, wh};
  kdSetWindowPropertyiv(window, KD_WINDOWPROPERTY_SIZE, size);
  {
    // This block ends before kdDestroyWindow, so the display and its owner are gone before the
    // window they were set up with.
    BenchOwner owner(lw, lh, ww, wh);
    Stage::DDInterface display(&owner);
    if (display.Init(window, true) != 0) {
      state.SkipWithError("no display");
    } else {
      BenchAtlas atlas;
      Stage::D3DInterface* r = display.GetRenderer();
      const Stage::TRect<int> src(0, 0, kTextureSize, kTextureSize);
      const Color white(255, 255, 255, 255);
      for (auto _ : state) {
        // Covers the whole logical screen in opaque black, the counterpart of the glClear in
        // MinimalScene.
        r->FillRect(Stage::TRect<int>(0, 0, lw, lh), Color(0, 0, 0, 255), 0);
        for (int k = 0; k < kQuads; ++k) {
          float x, y;
          // For 480x320, quad 12 lands at x = 444 % 416 = 28 and y = 636 % 256 = 124, so quads
          // overlap but stay wholly on screen.
          QuadPosition(k, lw, lh, &x, &y);
          r->Blt(atlas.images, x, y, src, white, 0, true);
        }
        display.PresentFrame();
        // Waits for the queued GL work, so that each iteration is charged for its own rendering.
        glFinish();
      }
      // kIsRate divides the iteration count by the elapsed time, which UseRealTime makes wall
      // time: 500 frames in 2 seconds report 250.
      state.counters["fps"] =
          benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    }
  }
  kdDestroyWindow(window);
}

// The same scene with SDL and GL ES alone, straight into the window.
void MinimalScene(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no SDL video");
    return;
  }
  // SDL reads these attributes when it creates the window and context, so they have to be set
  // first.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_Window* window = SDL_CreateWindow("bench", 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  if (!context) {
    state.SkipWithError("no GL ES context");
  } else {
    const GLuint texture = UploadTexture();
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom is h and top is 0, so y grows downwards and one unit is one pixel.
    glOrthof(0, static_cast<float>(w), static_cast<float>(h), 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    const GLfloat uv[8] = {0, 0, 0, 1, 1, 0, 1, 1};
    glTexCoordPointer(2, GL_FLOAT, 0, uv);
    GLfloat xy[8];
    // GL keeps only the address and reads the array at each glDrawArrays. The pointer is set once,
    // and xy must stay in place while its contents change.
    glVertexPointer(2, GL_FLOAT, 0, xy);
    for (auto _ : state) {
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      for (int k = 0; k < kQuads; ++k) {
        float x, y;
        QuadPosition(k, w, h, &x, &y);
        // Corners go top left, bottom left, top right, bottom right, the order of uv and the one a
        // triangle strip needs to form the quad.
        const GLfloat quad[8] = {
            x, y, x, y + kTextureSize, x + kTextureSize, y, x + kTextureSize, y + kTextureSize};
        std::copy(quad, quad + 8, xy);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
      }
      SDL_GL_SwapWindow(window);
      glFinish();
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // The texture is deleted while its context is still current. The teardown below also serves
    // the failure path, hence its null checks.
    glDeleteTextures(1, &texture);
  }
  if (context) SDL_GL_DeleteContext(context);
  if (window) SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace

// Logical width and height, then the window's size in pixels.
BENCHMARK(FrameworkScene)
    ->Args({480, 320, 480, 320})
    ->Args({960, 640, 960, 640})
    ->Args({480, 320, 960, 640})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// One size serves as both scene and window here, so the framework's scaled 480x320 to 960x640 run
// has no direct counterpart.
BENCHMARK(MinimalScene)->Args({480, 320})->Args({960, 640})->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  // Headless machines have no display: use SDL's off-screen driver.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
