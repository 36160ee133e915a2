/*
 * Uploads pixels to OpenGL ES textures and gives the memory back, keeping a running total of the
 * bytes. A page first gets its pixel source and size; Load then reads the pixels, checks them
 * against that size, uploads them and drops the copy in memory, while the source stays for a later
 * Load. Unload deletes the GL name, and Release calls it when the last reference goes. Each upload
 * binds the texture through D3DInterface and then binds the previous one again.
 */
#include "framework/texture.h"

#include <GLES/glext.h>

#include <cstring>
#include <string>

#include "framework/gl_renderer.h"
#include "framework/image_io.h"
#include "framework/log.h"
#include "standin/log_text.h"

namespace Stage {

namespace {
// Grows in Load and shrinks in Unload by the same uploadedBytes; a blank texture from the sized
// constructor is not counted.
uint32_t gTextureMemory = 0;

struct UploadFormat {
  GLenum format;
  GLenum type;
  bool compressed;
};

// The alpha flag matters only for -4 and -2, where it picks the RGBA or RGB variant; their type is
// 0 because glCompressedTexImage2D takes none. On false the output is left unset and must not be
// read.
bool UploadFormatOf(int32_t code, bool alpha, UploadFormat* out) {
  switch (code) {
    case 8:
      *out = {GL_ALPHA, GL_UNSIGNED_BYTE, false};
      return true;
    case 565:
      *out = {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false};
      return true;
    case 4444:
      *out = {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, false};
      return true;
    case 5551:
      *out = {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, false};
      return true;
    case 8888:
      *out = {GL_RGBA, GL_UNSIGNED_BYTE, false};
      return true;
    case -8:
      *out = {GL_LUMINANCE, GL_UNSIGNED_BYTE, false};
      return true;
    case -4:
      *out = {
          alpha ? GLenum(GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG) : GLenum(GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG), 0,
          true};
      return true;
    case -2:
      *out = {
          alpha ? GLenum(GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG) : GLenum(GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG), 0,
          true};
      return true;
    default:
      return false;
  }
}
}  // namespace

uint32_t GetTextureMemoryTotal() {
  return gTextureMemory;
}

// The compressed codes round up to whole bytes: 3 x 3 in format -4 is 36 bits, (36 + 7) / 8 = 5
// bytes. The 64-bit sides keep the product from wrapping for any positive int32_t width and
// height.
uint64_t UploadSize(int32_t format, uint64_t w, uint64_t h) {
  switch (format) {
    case 8:
    case -8:
      return w * h;
    case 565:
    case 4444:
    case 5551:
      return w * h * 2;
    case 8888:
      return w * h * 4;
    case -4:
      return (w * h * 4 + 7) / 8;
    case -2:
      return (w * h * 2 + 7) / 8;
    default:
      return 0;
  }
}

bool IsCompressedFormat(int32_t format) {
  UploadFormat upload;
  return UploadFormatOf(format, false, &upload) && upload.compressed;
}

void LogTextureError() {
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) Log("[texture]* error: 0x%04x\n", error);
}

bool HasGlExtension(const char* extensions, const char* name) {
  if (!extensions || !name || name[0] == '\0' || std::strchr(name, ' ')) return false;
  const size_t length = std::strlen(name);
  // strstr also finds the name inside a longer one, so the search goes on from the next character
  // until a hit is bounded on both sides.
  for (const char* at = std::strstr(extensions, name); at; at = std::strstr(at + 1, name)) {
    const bool starts = at == extensions || at[-1] == ' ';
    const bool ends = at[length] == '\0' || at[length] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

// The fourth slot is never filled, so the list ends in null even with all three formats. The first
// call fixes the answer, so a context must be current by then.
const char* const* GetCompressedFormats() {
  static const char* formats[4] = {};
  static bool built = false;
  if (!built) {
    built = true;
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    int n = 0;
    if (HasGlExtension(extensions, "GL_IMG_texture_compression_pvrtc")) formats[n++] = "pvrtc";
    if (HasGlExtension(extensions, "GL_EXT_texture_compression_s3tc")) formats[n++] = "s3tc";
    if (HasGlExtension(extensions, "GL_AMD_compressed_ATC_texture")) formats[n++] = "atc";
  }
  return formats;
}

// Both sides must be above 0, as they are divided by without a test. There is no pixel source, so
// after an Unload this texture cannot be loaded again.
Texture::Texture(int w, int h) {
  width = w;
  height = h;
  invWidth = 1.0f / static_cast<float>(w);
  invHeight = 1.0f / static_cast<float>(h);
  filter = 0;
  glGenTextures(1, &glName);
  Texture* previous = D3DInterface::GetBoundTexture();
  D3DInterface::BindTextureGL(this);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  LogTextureError();
  D3DInterface::BindTextureGL(previous);
}

Texture::~Texture() {
  Reset();
}

void Texture::Reset() {
  // Unload adjusts the total only while bits is set, so dropping the source first would leave its
  // bytes counted for good. The size and refCount stay as they were.
  D3DInterface::ForgetTexture(this);
  Unload();
  bits.reset();
  headerFile.clear();
}

void Texture::SetPixelSource(std::shared_ptr<ImageIO::BitsData> source, int w, int h,
                             const std::string& sizeFrom) {
  // A texture that is already uploaded keeps its old GL pixels, since Load returns early until
  // Unload has run.
  bits = std::move(source);
  headerFile = sizeFrom;
  width = w;
  height = h;
  invWidth = w > 0 ? 1.0f / static_cast<float>(w) : 0.0f;
  invHeight = h > 0 ? 1.0f / static_cast<float>(h) : 0.0f;
}

uint32_t Texture::GetSize() {
  return bits ? bits->GetSize() : 0;
}

bool Texture::Load() {
  if (glName != 0) return true;
  if (!bits || !bits->Load()) return false;
  uploadedBytes = bits->GetSize();
  gTextureMemory += uploadedBytes;
  Log("[texture]+ (%u) %s\n", gTextureMemory, standin::logSafe(bits->GetName()).c_str());
  // Drops an error left by earlier calls, so that LogTextureError below reports one from this
  // upload.
  glGetError();
  glGenTextures(1, &glName);
  Texture* previous = D3DInterface::GetBoundTexture();
  D3DInterface::BindTextureGL(this);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  const GLint glFilter = filter == 1 ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, glFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, glFilter);
  // Rows come without padding: 3 one-byte pixels take 3 bytes, where GL's default alignment of 4
  // would step 4.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  UploadFormat upload;
  const uint64_t needed = UploadSize(bits->GetFormat(), width > 0 ? width : 0, height > 0 ? height : 0);
  if (UploadFormatOf(bits->GetFormat(), bits->HasAlpha(), &upload)) {
    // The header's size is content: never let GL read past the pixels.
    if (width <= 0 || height <= 0 || needed > bits->GetSize()) {
      RefuseSize(needed);
    } else if (!SizeMatchesFile()) {
      // told; nothing is uploaded
    } else if (upload.compressed) {
      glCompressedTexImage2D(GL_TEXTURE_2D, 0, upload.format, width, height, 0, static_cast<GLsizei>(needed),
                             bits->GetPixels());
    } else {
      glTexImage2D(GL_TEXTURE_2D, 0, upload.format, width, height, 0, upload.format, upload.type,
                   bits->GetPixels());
    }
  }
  LogTextureError();
  D3DInterface::BindTextureGL(previous);
  // The pixels are read from the file again for the next upload.
  bits->Unload();
  // A refused size or an unknown format still leaves a GL name, so the answer is true and later
  // calls return at the top without reading the pixels again.
  return glName != 0;
}

void Texture::RefuseSize(uint64_t needed) {
  const std::string& file = bits->GetLoadedFrom();
  const std::string size = std::to_string(width) + "x" + std::to_string(height) + " needs " +
                           std::to_string(needed) + " pixel bytes, ";
  const std::string present = std::to_string(bits->GetSize());
  // The size read elsewhere is what does not fit the pixels: that file is named.
  if (headerFile.empty()) {
    bits->Refuse(file, size + present + " present");
  } else {
    bits->Refuse(headerFile, "the header of " + file + " in it says " + size + file + " holds " + present);
  }
}

bool Texture::SizeMatchesFile() {
  const std::string& file = bits->GetLoadedFrom();
  const uint32_t fileWidth = bits->GetLoadedWidth(), fileHeight = bits->GetLoadedHeight();
  if (file.empty() || (fileWidth == static_cast<uint32_t>(width) && fileHeight == static_cast<uint32_t>(height)))
    return true;
  // The pixels are the file's, laid out for its own size: read at another
  // one they would make another picture.
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string own = std::to_string(fileWidth) + "x" + std::to_string(fileHeight);
  if (headerFile.empty()) {
    bits->Refuse(file, "has a header of size " + own + " now, " + size + " when the pictures were read");
  } else {
    bits->Refuse(headerFile, "the header of " + file + " in it says " + size + ", " + file + "'s own " + own);
  }
  return false;
}

bool Texture::Unload() {
  if (glName == 0) return false;
  // Takes off the size noted at upload rather than asking the source, whose pixels Load has
  // already dropped.
  if (bits) {
    gTextureMemory -= uploadedBytes;
    uploadedBytes = 0;
    Log("[texture]- (%u) %s\n", gTextureMemory, standin::logSafe(bits->GetName()).c_str());
  }
  glDeleteTextures(1, &glName);
  glName = 0;
  return true;
}

void Texture::Release() {
  // The object and its pixel source stay, so a later Load uploads it again.
  if (--refCount == 0) Unload();
}

}  // namespace Stage
