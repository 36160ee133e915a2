// A whole frame of the demo's main menu as the game presents it (the step of
// the main loop: events, the update, the draw and the present), beside the
// same frame's draws presented by a bare SDL2 + GL ES 1.1 program. The game
// starts on the demo content with a saved player; once its main menu has
// been active for a while, one frame is recorded at the GL calls the game
// makes (the draws with their state, and every texture they draw from),
// which the bare program (bench/gl_frame_replay.h) replays on a window of its
// own. Both sides finish each frame (glFinish) and the rasteriser runs on the
// calling thread (LP_NUM_THREADS=0), so the thread's processor time holds all
// of each side's work. "differing_pixels" counts the pixels in which the two
// pictures differ: 0 says the replay drew what the game drew.
// --frame_file=PATH also writes the recorded frame there, for the bare
// program's start-up and idle runs (bench/startup_idle.py).
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/gl_frame_replay.h"
#include "bench/peer_ratio.h"
#include "framework/gl_renderer.h"
#include "game/app/game_app.h"
#include "game/app/launch_globals.h"
#include "game/app/screen_size.h"
#include "game/play/gameplay_setup.h"
#include "game/screens/main_screen.h"
#include "game/screens/screens_setup.h"
#include "platform/kd.h"
#include "platform/kd_egl.h"

namespace {

using glreplay::DrawState;
using glreplay::Frame;
using glreplay::TextureUpload;

static_assert(sizeof(glreplay::Vertex) == sizeof(Stage::GlVertex) &&
              offsetof(glreplay::Vertex, u) == offsetof(Stage::GlVertex, u) &&
              offsetof(glreplay::Vertex, color) == offsetof(Stage::GlVertex, color) &&
              offsetof(glreplay::Vertex, x) == offsetof(Stage::GlVertex, x));

constexpr int kFramesPerRun = 5;
constexpr int kSettleFrames = 30;
constexpr int kPixelTolerance = 2;

// The GL calls the bench listens to, taken over at link time (--wrap).
bool gListening = true;
bool gRecording = false;

std::map<GLuint, TextureUpload>& Uploads() {
  static std::map<GLuint, TextureUpload> uploads;
  return uploads;
}

GLuint BoundTexture() {
  GLint name = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
  return static_cast<GLuint>(name);
}

Frame& Recorded() {
  static Frame frame;
  return frame;
}

DrawState CurrentState() {
  DrawState s;
  s.texturing = glIsEnabled(GL_TEXTURE_2D);
  s.texture = BoundTexture();
  if (s.texturing && s.texture) glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &s.filter);
  s.blend = glIsEnabled(GL_BLEND);
  glGetIntegerv(GL_BLEND_SRC, &s.source);
  glGetIntegerv(GL_BLEND_DST, &s.destination);
  s.scissor = glIsEnabled(GL_SCISSOR_TEST);
  glGetIntegerv(GL_SCISSOR_BOX, s.box);
  glGetIntegerv(GL_VIEWPORT, s.viewport);
  glGetFloatv(GL_PROJECTION_MATRIX, s.projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview);
  return s;
}

void RecordDraw(GLenum mode, GLint first, GLsizei count) {
  GLint framebuffer = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &framebuffer);
  if (framebuffer != 0) {
    ++Recorded().otherTargets;
    return;
  }
  // The renderer draws every vertex array from its one vertex layout.
  void* positions = nullptr;
  glGetPointerv(GL_VERTEX_ARRAY_POINTER, &positions);
  const auto* vertices = reinterpret_cast<const glreplay::Vertex*>(static_cast<const unsigned char*>(positions) -
                                                                   offsetof(Stage::GlVertex, x));
  glreplay::Draw draw;
  draw.state = CurrentState();
  draw.mode = mode;
  draw.vertices.assign(vertices + first, vertices + first + count);
  Recorded().draws.push_back(std::move(draw));
}

}  // namespace

extern "C" {
void __real_glDrawArrays(GLenum mode, GLint first, GLsizei count);
void __real_glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                         GLint border, GLenum format, GLenum type, const void* pixels);
void __real_glCompressedTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLsizei width,
                                   GLsizei height, GLint border, GLsizei size, const void* data);
void __real_glDeleteTextures(GLsizei count, const GLuint* names);

void __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  if (gRecording) RecordDraw(mode, first, count);
  __real_glDrawArrays(mode, first, count);
}

void __wrap_glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                         GLint border, GLenum format, GLenum type, const void* pixels) {
  if (gListening && target == GL_TEXTURE_2D && level == 0) {
    TextureUpload& upload = Uploads()[BoundTexture()];
    upload = TextureUpload{width, height, internalFormat, format, type, 0, 4, {}};
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &upload.unpackAlignment);
    if (pixels) {
      const size_t align = static_cast<size_t>(upload.unpackAlignment);
      const size_t row =
          (static_cast<size_t>(width) * glreplay::BytesPerPixel(format, type) + align - 1) / align * align;
      const auto* bytes = static_cast<const unsigned char*>(pixels);
      upload.pixels.assign(bytes, bytes + row * static_cast<size_t>(height));
    }
  }
  __real_glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}

void __wrap_glCompressedTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLsizei width,
                                   GLsizei height, GLint border, GLsizei size, const void* data) {
  if (gListening && target == GL_TEXTURE_2D && level == 0) {
    TextureUpload& upload = Uploads()[BoundTexture()];
    upload = TextureUpload{width, height, static_cast<int32_t>(internalFormat), 0, 0, 1, 4, {}};
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (bytes) upload.pixels.assign(bytes, bytes + size);
  }
  __real_glCompressedTexImage2D(target, level, internalFormat, width, height, border, size, data);
}

void __wrap_glDeleteTextures(GLsizei count, const GLuint* names) {
  if (gListening) {
    for (GLsizei i = 0; i < count; ++i) Uploads().erase(names[i]);
  }
  __real_glDeleteTextures(count, names);
}
}  // extern "C"

namespace {

int DifferingPixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  if (a.size() != b.size()) return -1;
  int differing = 0;
  for (size_t i = 0; i + 3 < a.size(); i += 4) {
    for (size_t c = 0; c < 3; ++c) {
      if (std::abs(a[i + c] - b[i + c]) > kPixelTolerance) {
        ++differing;
        break;
      }
    }
  }
  return differing;
}

void SetSwapInterval(int interval) {
  eglSwapInterval(eglGetDisplay(EGL_DEFAULT_DISPLAY), interval);
}

// The game, which lets its main menu settle, records one whole frame of it,
// runs the benchmark and quits.
class BenchGame : public GameApp {
 public:
  explicit BenchGame(std::string frameFile) : frameFile_(std::move(frameFile)) {}

  void RunMainLoop() override {
    for (int settled = 0; !shutdown_ && settled < kSettleFrames;) {
      exitStep_ = false;
      RunStep();
      const MainScreen* menu = ShownMainScreen(*this);
      settled = menu && menu->GetState() == MainScreen::kActive ? settled + 1 : 0;
    }
    if (shutdown_) return;
    SetSwapInterval(0);
    RecordFrame();
    if (!frameFile_.empty() && !glreplay::SaveFrame(Recorded(), frameFile_))
      std::fprintf(stderr, "menu_frame_bench: %s could not be written\n", frameFile_.c_str());
    benchmark::RunSpecifiedBenchmarks();
    SetSwapInterval(1);
    Shutdown();
  }

  // One step of the main loop, as the program runs it.
  void PresentFrame() {
    exitStep_ = false;
    RunStep();
  }

  const std::vector<unsigned char>& picture() const { return picture_; }

 private:
  void RecordFrame() {
    Frame& frame = Recorded();
    frame = Frame();
    frame.width = ScreenSize::width;
    frame.height = ScreenSize::height;
    gRecording = true;
    PresentFrame();
    gRecording = false;
    glFinish();
    picture_ = glreplay::ReadWindow(frame.width, frame.height);
    for (const glreplay::Draw& draw : frame.draws) {
      const auto upload = Uploads().find(draw.state.texture);
      if (draw.state.texture && upload != Uploads().end()) frame.textures[draw.state.texture] = upload->second;
    }
  }

  std::string frameFile_;
  std::vector<unsigned char> picture_;
};

void MenuFrameBesideBareGl(benchmark::State& state, BenchGame* app) {
  const Frame& frame = Recorded();
  SDL_Window* gameWindow = SDL_GL_GetCurrentWindow();
  SDL_GLContext gameContext = SDL_GL_GetCurrentContext();
  const auto drawOurs = [&] {
    for (int i = 0; i < kFramesPerRun; ++i) {
      app->PresentFrame();
      glFinish();
    }
  };
  gListening = false;
  int differing = -1;
  benchpeer::PairedTimes times;
  {
    glreplay::BareProgram bare(frame.width, frame.height);
    if (!bare.ok()) {
      state.SkipWithError("no GL ES context for the bare program");
    } else {
      bare.MakeCurrent();
      bare.Prepare(frame);
      bare.DrawFrame(frame);
      glFinish();
      differing = DifferingPixels(app->picture(), glreplay::ReadWindow(frame.width, frame.height));
      const auto drawPeer = [&] {
        for (int i = 0; i < kFramesPerRun; ++i) {
          bare.DrawFrame(frame);
          glFinish();
        }
      };
      // Rounds alternate which side goes first; switching contexts is not timed.
      bool oursFirst = true;
      for (auto _ : state) {
        double oursSeconds = 0.0, peerSeconds = 0.0;
        for (int side = 0; side < 2; ++side) {
          if ((side == 0) == oursFirst) {
            SDL_GL_MakeCurrent(gameWindow, gameContext);
            oursSeconds = benchpeer::secondsOf(drawOurs);
          } else {
            bare.MakeCurrent();
            peerSeconds = benchpeer::secondsOf(drawPeer);
          }
        }
        oursFirst = !oursFirst;
        times.add(oursSeconds / kFramesPerRun, peerSeconds / kFramesPerRun);
      }
    }
  }
  gListening = true;
  SDL_GL_MakeCurrent(gameWindow, gameContext);
  size_t vertices = 0;
  for (const glreplay::Draw& draw : frame.draws) vertices += draw.vertices.size();
  state.counters["draws"] = static_cast<double>(frame.draws.size());
  state.counters["vertices"] = static_cast<double>(vertices);
  state.counters["other_targets"] = frame.otherTargets;
  state.counters["differing_pixels"] = differing;
  times.report(state);
}

// The game's content, a saved player (so that the menu opens rather than a
// new player's name entry), the off-screen window and no sound device; set
// before the platform starts.
struct Setting {
  Setting() {
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/menu_frame_bench.XXXXXX";
    std::vector<char> name(folder.begin(), folder.end());
    name.push_back('\0');
    if (mkdtemp(name.data())) data = name.data();
    std::error_code error;
    std::filesystem::create_directories(data / "AmberLantern2", error);
    std::filesystem::copy_file(std::filesystem::path(AL_FIXTURE_DIR) / "profiles" / "golden_v5.dat",
                               data / "AmberLantern2" / "profiles.dat", error);
    setenv("KD_APP_PATH", AL_CONTENT_DIR, 0);
    setenv("KD_DATA_PATH", data.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("LP_NUM_THREADS", "0", 1);
  }
  ~Setting() {
    std::error_code error;
    if (!data.empty()) std::filesystem::remove_all(data, error);
  }
  std::filesystem::path data;
} gSetting;

}  // namespace

KDint kdMain(KDint argc, char** argv) {
  int count = argc;
  benchmark::Initialize(&count, argv);
  std::string frameFile;
  const std::string option = "--frame_file=";
  for (int i = 1; i < count; ++i) {
    if (std::strncmp(argv[i], option.c_str(), option.size()) == 0) frameFile = argv[i] + option.size();
  }
  UpdateDialogTopOffset(ScreenSize::height);
  auto* app = new BenchGame(frameFile);
  benchmark::RegisterBenchmark("BM_MainMenuFrameBesideBareGl", MenuFrameBesideBareGl, app)
      ->Unit(benchmark::kMillisecond);
  InstallScreens(*app);
  InstallGameplay(*app);
  app->Init();
  app->Start();
  delete app;
  benchmark::Shutdown();
  return 0;
}
