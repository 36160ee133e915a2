/*
 * Stores a recorded GL frame in a file, loads it back and replays it in a window of its own.
 * SaveFrame and LoadFrame must handle the same fields in the same order, because the format has no
 * tags. For replay, BareProgram's constructor makes the window and context, Prepare uploads the
 * textures and sets the fixed state, and DrawFrame then issues the draws, with Apply sending state
 * changes between them. Recorded texture names are mapped to newly generated ones, so Prepare must
 * run before DrawFrame.
 */
#include "bench/gl_frame_replay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>

namespace glreplay {

namespace {

// The file is written and read by programs of one build: its records are the
// structures' own bytes.
constexpr char kMagic[8] = {'A', 'L', 'G', 'L', 'F', 'R', 'M', '1'};

// Raw bytes are a valid copy only for trivially copyable types. A std::string added to either
// structure would stop the build here.
static_assert(std::is_trivially_copyable_v<DrawState> && std::is_trivially_copyable_v<Vertex>);

// unique_ptr does not call its deleter on null, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

template <typename T>
bool Put(FILE* file, const T& value) {
  return std::fwrite(&value, sizeof value, 1, file) == 1;
}

bool PutBytes(FILE* file, const void* bytes, size_t size) {
  // fwrite returns 0 for a zero size, so an empty block has to be counted as written without
  // asking it.
  return size == 0 || std::fwrite(bytes, size, 1, file) == 1;
}

// Tracks how many bytes the file still holds, so that a truncated or damaged file makes a read
// fail before a wrong count can cause a huge allocation.
class Reader {
 public:
  explicit Reader(FILE* file) : file_(file) {
    std::fseek(file, 0, SEEK_END);
    // ftell gives -1 on failure, which becomes 0 here, and each later read of a field is then
    // refused.
    left_ = static_cast<size_t>(std::max(0L, std::ftell(file)));
    std::fseek(file, 0, SEEK_SET);
  }
  template <typename T>
  bool Get(T* value) {
    return Bytes(value, sizeof *value);
  }
  bool Bytes(void* bytes, size_t size) {
    if (size > left_) return false;
    left_ -= size;
    return size == 0 || std::fread(bytes, size, 1, file_) == 1;
  }
  // A count of records of the given size that the rest of the file can hold.
  bool Count(uint64_t* count, size_t recordSize) {
    // Dividing avoids the overflow that multiplying a wild count could cause. With 100 bytes left
    // after the count and records of 40, a count of 2 passes and 3 is refused.
    return Get(count) && *count <= left_ / (recordSize ? recordSize : 1);
  }

 private:
  FILE* file_;
  size_t left_ = 0;
};

}  // namespace

size_t BytesPerPixel(GLenum format, GLenum type) {
  if (type != GL_UNSIGNED_BYTE) return 2;  // the packed 16-bit types
  switch (format) {
    case GL_RGBA:
      return 4;
    case GL_RGB:
      return 3;
    case GL_LUMINANCE_ALPHA:
      return 2;
    // Single-channel formats such as GL_ALPHA and GL_LUMINANCE end up here.
    default:
      return 1;
  }
}

bool SaveFrame(const Frame& frame, const std::string& path) {
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  FILE* f = file.get();
  // Once a write fails, ok stays false and the remaining writes are skipped. Sizes are written as
  // 64-bit values, the width that LoadFrame reads.
  bool ok = PutBytes(f, kMagic, sizeof kMagic) && Put(f, frame.width) && Put(f, frame.height) &&
            Put(f, frame.otherTargets) && Put(f, uint64_t{frame.textures.size()});
  for (const auto& [name, t] : frame.textures) {
    ok = ok && Put(f, name) && Put(f, t.width) && Put(f, t.height) && Put(f, t.internalFormat) &&
         Put(f, t.format) && Put(f, t.type) && Put(f, t.compressed) && Put(f, t.unpackAlignment) &&
         Put(f, uint64_t{t.pixels.size()}) && PutBytes(f, t.pixels.data(), t.pixels.size());
  }
  ok = ok && Put(f, uint64_t{frame.draws.size()});
  for (const Draw& d : frame.draws) {
    ok = ok && Put(f, d.state) && Put(f, d.mode) && Put(f, uint64_t{d.vertices.size()}) &&
         PutBytes(f, d.vertices.data(), d.vertices.size() * sizeof(Vertex));
  }
  // Buffered data may fail only when it reaches the disk, and the closer ignores the result of
  // fclose, so the flush is what reports it.
  return ok && std::fflush(f) == 0;
}

// If the file cannot be opened, the frame is left as it was. After a later failure it may be
// partly filled, so callers must use it only when the result is true.
bool LoadFrame(const std::string& path, Frame* frame) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  Reader in(file.get());
  char magic[sizeof kMagic];
  uint64_t textures = 0;
  *frame = Frame();
  // The texture count is refused unless the file has at least 40 bytes left for each.
  if (!in.Bytes(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0 || !in.Get(&frame->width) ||
      !in.Get(&frame->height) || !in.Get(&frame->otherTargets) || !in.Count(&textures, 40))
    return false;
  for (uint64_t i = 0; i < textures; ++i) {
    uint32_t name = 0;
    uint64_t bytes = 0;
    TextureUpload t;
    if (!in.Get(&name) || !in.Get(&t.width) || !in.Get(&t.height) || !in.Get(&t.internalFormat) ||
        !in.Get(&t.format) || !in.Get(&t.type) || !in.Get(&t.compressed) || !in.Get(&t.unpackAlignment) ||
        !in.Count(&bytes, 1))
      return false;
    // Count has already limited this size to what remains in the file.
    t.pixels.resize(bytes);
    if (!in.Bytes(t.pixels.data(), bytes)) return false;
    frame->textures[name] = std::move(t);
  }
  uint64_t draws = 0;
  if (!in.Count(&draws, sizeof(DrawState))) return false;
  frame->draws.resize(draws);
  for (Draw& d : frame->draws) {
    uint64_t vertices = 0;
    if (!in.Get(&d.state) || !in.Get(&d.mode) || !in.Count(&vertices, sizeof(Vertex))) return false;
    d.vertices.resize(vertices);
    if (!in.Bytes(d.vertices.data(), vertices * sizeof(Vertex))) return false;
  }
  return true;
}

// Needs a current context. Rows come bottom first, as GL delivers them, at four bytes a pixel: 480
// by 320 gives 614,400 bytes.
std::vector<unsigned char> ReadWindow(int width, int height) {
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

// SDL reads the attributes when it creates the window and context, so they must be set first. If
// either creation fails, context_ stays null.
BareProgram::BareProgram(int width, int height, bool shown) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  window_ = SDL_CreateWindow("bare", 0, 0, width, height, SDL_WINDOW_OPENGL | (shown ? 0 : SDL_WINDOW_HIDDEN));
  context_ = window_ ? SDL_GL_CreateContext(window_) : nullptr;
}

BareProgram::~BareProgram() {
  if (context_) {
    // Texture deletion acts on whichever context is current, and that may be another one by now.
    SDL_GL_MakeCurrent(window_, context_);
    for (const auto& [recorded, name] : names_) glDeleteTextures(1, &name);
    SDL_GL_DeleteContext(context_);
  }
  if (window_) SDL_DestroyWindow(window_);
}

void BareProgram::MakeCurrent() {
  SDL_GL_MakeCurrent(window_, context_);
}

// The context must be current. The state set here is not repeated by DrawFrame. A texture name
// already uploaded is skipped, so a second frame can be prepared too, but it shares the first
// one's pixels under equal names.
void BareProgram::Prepare(const Frame& frame) {
  glShadeModel(GL_FLAT);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glDisable(GL_DITHER);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  for (const auto& [recorded, u] : frame.textures) {
    if (names_.count(recorded)) continue;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // With a null pointer glTexImage2D still allocates the texture, leaving its contents
    // undefined.
    const void* pixels = u.pixels.empty() ? nullptr : u.pixels.data();
    if (u.compressed) {
      glCompressedTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLenum>(u.internalFormat), u.width, u.height, 0,
                             static_cast<GLsizei>(u.pixels.size()), pixels);
    } else {
      glPixelStorei(GL_UNPACK_ALIGNMENT, u.unpackAlignment);
      glTexImage2D(GL_TEXTURE_2D, 0, u.internalFormat, u.width, u.height, 0, u.format, u.type, pixels);
    }
    names_[recorded] = name;
    // No GL filter has the value -1, so the first textured draw sets both. GL's default minifying
    // filter expects mipmaps, which are not uploaded here.
    filters_[name] = -1;
  }
}

void BareProgram::DrawFrame(const Frame& frame) {
  // Null at the start of each frame, so the first draw compares with nothing and does not rely on
  // what the previous frame left.
  const DrawState* last = nullptr;
  for (const Draw& draw : frame.draws) {
    Apply(draw.state, last);
    last = &draw.state;
    // The pointers lead straight into the frame's own vertices, so the frame must stay alive and
    // unchanged during the call.
    const Vertex* v = draw.vertices.data();
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &v->u);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), &v->color);
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &v->x);
    glDrawArrays(draw.mode, 0, static_cast<GLsizei>(draw.vertices.size()));
  }
  // The off-screen driver's surface has a single buffer, whose swap draws
  // nothing: unflushed, the driver would pile frames up until its store fills.
  glFlush();
  SDL_GL_SwapWindow(window_);
}

void BareProgram::Apply(const DrawState& s, const DrawState* last) {
  if (!last || s.texturing != last->texturing) s.texturing ? glEnable(GL_TEXTURE_2D) : glDisable(GL_TEXTURE_2D);
  if (s.texturing) {
    const auto found = names_.find(s.texture);
    // A texture that was not recorded falls back to name 0, GL's default texture, whose filters
    // are left alone.
    const GLuint name = found == names_.end() ? 0 : found->second;
    if (!last || s.texture != last->texture) glBindTexture(GL_TEXTURE_2D, name);
    // Filters belong to the texture object and outlast the draw, so they are compared with the
    // texture's last setting and not with the previous draw's state.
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
  // Matrices are compared byte by byte; a difference in form only, such as 0 against -0, merely
  // loads the matrix again.
  if (!last || std::memcmp(s.projection, last->projection, sizeof s.projection) != 0) {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(s.projection);
  }
  if (!last || std::memcmp(s.modelview, last->modelview, sizeof s.modelview) != 0) {
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(s.modelview);
  }
}

}  // namespace glreplay
