// One frame of the demo's main menu, drawn and presented through the game,
// beside the same quads drawn and presented by a bare SDL2 + GL ES 1.1
// program. The game starts on the demo content with a saved player, and once
// its main menu has settled, one frame is recorded at the GL calls (the draws
// with their state, and every texture the game uploaded); the bare program
// replays that frame on a window of its own. Both sides finish each frame
// (glFinish) and the rasteriser runs on the calling thread (LP_NUM_THREADS=0),
// so the thread's processor time holds all of each side's work.
// "differing_pixels" counts the pixels in which the two pictures differ: 0
// says the replay drew what the game drew.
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
#include <vector>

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

constexpr int kFramesPerRun = 5;
constexpr int kSettleFrames = 30;
constexpr int kPixelTolerance = 2;

// The GL calls the bench listens to, taken over at link time (--wrap).
bool gListening = true;
bool gRecording = false;

struct TextureUpload {
  GLsizei width = 0, height = 0;
  GLint internalFormat = 0;
  GLenum format = 0, type = 0;
  bool compressed = false;
  GLint unpackAlignment = 4;
  std::vector<unsigned char> pixels;
};

std::map<GLuint, TextureUpload>& Uploads() {
  static std::map<GLuint, TextureUpload> uploads;
  return uploads;
}

GLuint BoundTexture() {
  GLint name = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
  return static_cast<GLuint>(name);
}

size_t BytesPerPixel(GLenum format, GLenum type) {
  if (type != GL_UNSIGNED_BYTE) return 2;  // the packed 16-bit types
  switch (format) {
    case GL_RGBA:
      return 4;
    case GL_RGB:
      return 3;
    case GL_LUMINANCE_ALPHA:
      return 2;
    default:
      return 1;
  }
}

struct DrawState {
  bool texturing = false;
  GLuint texture = 0;
  GLint filter = GL_NEAREST;
  bool blend = false;
  GLint source = GL_ONE, destination = GL_ZERO;
  bool scissor = false;
  GLint box[4] = {};
  GLint viewport[4] = {};
  GLfloat projection[16] = {};
  GLfloat modelview[16] = {};
};

struct Draw {
  DrawState state;
  GLenum mode = GL_TRIANGLES;
  std::vector<Stage::GlVertex> vertices;
};

struct Frame {
  std::vector<Draw> draws;
  int otherTargets = 0;  // draws into framebuffers other than the screen, not replayed
};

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
  const auto* vertices = reinterpret_cast<const Stage::GlVertex*>(static_cast<const unsigned char*>(positions) -
                                                                  offsetof(Stage::GlVertex, x));
  Draw draw;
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
    upload = TextureUpload{width, height, internalFormat, format, type, false, 4, {}};
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &upload.unpackAlignment);
    if (pixels) {
      const size_t align = static_cast<size_t>(upload.unpackAlignment);
      const size_t row = (static_cast<size_t>(width) * BytesPerPixel(format, type) + align - 1) / align * align;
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
    upload = TextureUpload{width, height, static_cast<GLint>(internalFormat), 0, 0, true, 4, {}};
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

std::vector<unsigned char> ReadWindow(int width, int height) {
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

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

// The bare program: its own window and context, the recorded frame's
// textures uploaded once, and each frame's draws with only the state changes
// between them.
class BareProgram {
 public:
  BareProgram(int width, int height) : width_(width), height_(height) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    window_ = SDL_CreateWindow("bare", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    context_ = window_ ? SDL_GL_CreateContext(window_) : nullptr;
  }
  ~BareProgram() {
    if (context_) {
      SDL_GL_MakeCurrent(window_, context_);
      for (const auto& [recorded, name] : names_) glDeleteTextures(1, &name);
      SDL_GL_DeleteContext(context_);
    }
    if (window_) SDL_DestroyWindow(window_);
  }
  bool ok() const { return context_ != nullptr; }
  void MakeCurrent() { SDL_GL_MakeCurrent(window_, context_); }

  void Prepare(const Frame& frame) {
    glShadeModel(GL_FLAT);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_DITHER);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    for (const Draw& draw : frame.draws) {
      const GLuint recorded = draw.state.texture;
      if (!recorded || names_.count(recorded)) continue;
      const auto upload = Uploads().find(recorded);
      if (upload == Uploads().end()) continue;
      GLuint name = 0;
      glGenTextures(1, &name);
      glBindTexture(GL_TEXTURE_2D, name);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      const TextureUpload& u = upload->second;
      const void* pixels = u.pixels.empty() ? nullptr : u.pixels.data();
      if (u.compressed) {
        glCompressedTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLenum>(u.internalFormat), u.width, u.height, 0,
                               static_cast<GLsizei>(u.pixels.size()), pixels);
      } else {
        glPixelStorei(GL_UNPACK_ALIGNMENT, u.unpackAlignment);
        glTexImage2D(GL_TEXTURE_2D, 0, u.internalFormat, u.width, u.height, 0, u.format, u.type, pixels);
      }
      names_[recorded] = name;
      filters_[name] = -1;
    }
  }

  void DrawFrame(const Frame& frame) {
    const DrawState* last = nullptr;
    for (const Draw& draw : frame.draws) {
      Apply(draw.state, last);
      last = &draw.state;
      const Stage::GlVertex* v = draw.vertices.data();
      glTexCoordPointer(2, GL_FLOAT, sizeof(Stage::GlVertex), &v->u);
      glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Stage::GlVertex), &v->color);
      glVertexPointer(3, GL_FLOAT, sizeof(Stage::GlVertex), &v->x);
      glDrawArrays(draw.mode, 0, static_cast<GLsizei>(draw.vertices.size()));
    }
    SDL_GL_SwapWindow(window_);
  }

 private:
  void Apply(const DrawState& s, const DrawState* last) {
    if (!last || s.texturing != last->texturing) s.texturing ? glEnable(GL_TEXTURE_2D) : glDisable(GL_TEXTURE_2D);
    if (s.texturing) {
      const auto found = names_.find(s.texture);
      const GLuint name = found == names_.end() ? 0 : found->second;
      if (!last || s.texture != last->texture) glBindTexture(GL_TEXTURE_2D, name);
      if (name && filters_[name] != s.filter) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, s.filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, s.filter);
        filters_[name] = s.filter;
      }
    }
    if (!last || s.blend != last->blend) s.blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    if (!last || s.source != last->source || s.destination != last->destination)
      glBlendFunc(static_cast<GLenum>(s.source), static_cast<GLenum>(s.destination));
    if (!last || s.scissor != last->scissor) s.scissor ? glEnable(GL_SCISSOR_TEST) : glDisable(GL_SCISSOR_TEST);
    if (s.scissor && (!last || std::memcmp(s.box, last->box, sizeof s.box) != 0))
      glScissor(s.box[0], s.box[1], s.box[2], s.box[3]);
    if (!last || std::memcmp(s.viewport, last->viewport, sizeof s.viewport) != 0)
      glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
    if (!last || std::memcmp(s.projection, last->projection, sizeof s.projection) != 0) {
      glMatrixMode(GL_PROJECTION);
      glLoadMatrixf(s.projection);
    }
    if (!last || std::memcmp(s.modelview, last->modelview, sizeof s.modelview) != 0) {
      glMatrixMode(GL_MODELVIEW);
      glLoadMatrixf(s.modelview);
    }
  }

  int width_, height_;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  std::map<GLuint, GLuint> names_;  // the game's texture name -> ours
  std::map<GLuint, GLint> filters_;
};

void SetSwapInterval(int interval) {
  eglSwapInterval(eglGetDisplay(EGL_DEFAULT_DISPLAY), interval);
}

void MenuFrameBesideBareGl(benchmark::State& state, GameApp* app) {
  const int width = ScreenSize::width, height = ScreenSize::height;
  SDL_Window* gameWindow = SDL_GL_GetCurrentWindow();
  SDL_GLContext gameContext = SDL_GL_GetCurrentContext();
  SetSwapInterval(0);
  Recorded() = Frame();
  gRecording = true;
  app->Redraw();
  gRecording = false;
  glFinish();
  const std::vector<unsigned char> ours = ReadWindow(width, height);
  const auto drawOurs = [&] {
    for (int i = 0; i < kFramesPerRun; ++i) {
      app->Redraw();
      glFinish();
    }
  };

  gListening = false;
  int differing = -1;
  benchpeer::PairedTimes times;
  {
    BareProgram bare(width, height);
    if (!bare.ok()) {
      state.SkipWithError("no GL ES context for the bare program");
    } else {
      bare.MakeCurrent();
      bare.Prepare(Recorded());
      bare.DrawFrame(Recorded());
      glFinish();
      differing = DifferingPixels(ours, ReadWindow(width, height));
      const auto drawPeer = [&] {
        for (int i = 0; i < kFramesPerRun; ++i) {
          bare.DrawFrame(Recorded());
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
            gListening = true;
            oursSeconds = benchpeer::secondsOf(drawOurs);
            gListening = false;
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
  SetSwapInterval(1);
  size_t vertices = 0;
  for (const Draw& draw : Recorded().draws) vertices += draw.vertices.size();
  state.counters["draws"] = static_cast<double>(Recorded().draws.size());
  state.counters["vertices"] = static_cast<double>(vertices);
  state.counters["other_targets"] = Recorded().otherTargets;
  state.counters["differing_pixels"] = differing;
  times.report(state);
}

// The game, which runs the benchmark in the frame after its main menu has
// settled, then quits.
class BenchGame : public GameApp {
 public:
  void UpdateFramesF(float elapsed) override {
    GameApp::UpdateFramesF(elapsed);
    MainScreen* menu = ShownMainScreen(*this);
    if (done_ || !menu || menu->GetState() != MainScreen::kActive || ++settled_ < kSettleFrames) return;
    done_ = true;
    benchmark::RunSpecifiedBenchmarks();
    Shutdown();
  }

 private:
  int settled_ = 0;
  bool done_ = false;
};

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
  UpdateDialogTopOffset(ScreenSize::height);
  auto* app = new BenchGame;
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
