// A frame of GL ES 1.1 draws as the game made them (each draw's vertices and
// the state it was drawn with, and the textures it drew from), kept in a file,
// and the bare program's way of drawing it: its own window and context, the
// textures uploaded once, each frame's draws with only the state changes
// between them, then the swap. Shared by the menu-frame benchmark, which
// records the frame and replays it in its own process, and the bare program,
// which replays it in a process of its own for the start-up and idle figures.
// Nothing here uses the project's libraries: the bare program is SDL2 and GL
// ES 1.1 alone.
#pragma once

#include <GLES/gl.h>
#include <SDL.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace glreplay {

// The game renderer's one vertex layout (checked against it where the frame
// is recorded).
struct Vertex {
  float u, v;
  uint32_t color;
  float x, y, z;
};

struct TextureUpload {
  int32_t width = 0, height = 0;
  int32_t internalFormat = 0;
  uint32_t format = 0, type = 0;
  int32_t compressed = 0;
  int32_t unpackAlignment = 4;
  std::vector<unsigned char> pixels;
};

struct DrawState {
  int32_t texturing = 0;
  uint32_t texture = 0;  // the recording's name; textures holds its upload
  int32_t filter = GL_NEAREST;
  int32_t blend = 0;
  int32_t source = GL_ONE, destination = GL_ZERO;
  int32_t scissor = 0;
  int32_t box[4] = {};
  int32_t viewport[4] = {};
  float projection[16] = {};
  float modelview[16] = {};
};

struct Draw {
  DrawState state;
  uint32_t mode = GL_TRIANGLES;
  std::vector<Vertex> vertices;
};

struct Frame {
  int32_t width = 0, height = 0;
  std::vector<Draw> draws;
  std::map<uint32_t, TextureUpload> textures;
  int32_t otherTargets = 0;  // draws into framebuffers other than the window, not replayed
};

size_t BytesPerPixel(GLenum format, GLenum type);

bool SaveFrame(const Frame& frame, const std::string& path);
bool LoadFrame(const std::string& path, Frame* frame);

// The window's pixels, RGBA, bottom row first.
std::vector<unsigned char> ReadWindow(int width, int height);

class BareProgram {
 public:
  // The window is hidden unless shown is set.
  BareProgram(int width, int height, bool shown = false);
  ~BareProgram();
  BareProgram(const BareProgram&) = delete;
  BareProgram& operator=(const BareProgram&) = delete;

  bool ok() const { return context_ != nullptr; }
  void MakeCurrent();
  // The fixed state and the frame's textures.
  void Prepare(const Frame& frame);
  // The frame's draws, then the swap.
  void DrawFrame(const Frame& frame);

 private:
  void Apply(const DrawState& s, const DrawState* last);

  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  std::map<uint32_t, GLuint> names_;  // the recording's texture name -> ours
  std::map<GLuint, GLint> filters_;
};

}  // namespace glreplay
