// A GL texture drawn by the renderer: its GL name, size, texel-to-coordinate
// factors and the filter currently set on it. An atlas page uploads its pixels
// from an ImageIO::BitsData when first needed and gives the GL memory back
// when no image that uses it is referenced any more. Also the display's blank
// off-screen frame.
#pragma once

#include <GLES/gl.h>

#include <cstdint>
#include <memory>
#include <string>

#include "framework/resman.h"

namespace ImageIO {
class BitsData;
}

namespace Stage {

class Texture : public resman::IResource {
 public:
  Texture() = default;
  // A blank GL_RGB texture of that size, nearest filtered, clamped.
  Texture(int width, int height);
  ~Texture() override;

  // Uploads the pixels when there is no GL name yet; true when it has one
  // afterwards (a texture with nothing to upload answers false).
  bool Load() override;
  // Deletes the GL texture; true when there was one.
  bool Unload() override;
  // The pixel source's size in bytes.
  uint32_t GetSize() override;

  void AddRef() { ++refCount; }
  // At 0, unloads.
  void Release();

  // Makes this a page of that size drawn from the pixel source. The size is
  // read from the pixel file's own header, or from `headerFile` when given
  // (the atlas's list of headers), which an upload it does not fit names.
  void SetPixelSource(std::shared_ptr<ImageIO::BitsData> bits, int width, int height,
                      const std::string& headerFile = std::string());
  const std::shared_ptr<ImageIO::BitsData>& GetPixelSource() const { return bits; }
  // Back to an empty texture: unbound, unloaded, no pixel source.
  void Reset();

  GLuint glName = 0;
  int32_t width = 0;
  int32_t height = 0;
  float invWidth = 0.0f;
  float invHeight = 0.0f;
  uint8_t filter = 0;  // 1 when GL_LINEAR is set on the GL texture
  std::shared_ptr<ImageIO::BitsData> bits;
  std::string headerFile;  // where the size came from, when not from the pixel file
  int32_t refCount = 0;
  uint32_t uploadedBytes = 0;  // counted in the memory total while uploaded
  bool drawnSinceSweep = false;  // set by every draw from it (see BeginPageSweep)

  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

 private:
  // Tells that the pixels are too few for the size (`needed` bytes).
  void RefuseSize(uint64_t needed);
  // False, told, when the pixel file's own header gives another size than
  // the one the texture was set up with.
  bool SizeMatchesFile();
};

// Bytes of pixel data uploaded and not yet deleted, over all textures.
uint32_t GetTextureMemoryTotal();

// Logs a pending GL error after an upload.
void LogTextureError();

// The compressed texture formats the GL driver takes ("pvrtc", "s3tc",
// "atc"), ending in a null entry; built once, from the current context.
const char* const* GetCompressedFormats();
// True when the name is a whole space-separated word of the extension list.
bool HasGlExtension(const char* extensions, const char* name);

// Bytes the upload of a w x h image of that format code reads; 0 for a code
// that uploads nothing.
uint64_t UploadSize(int32_t format, uint64_t width, uint64_t height);
// True for a format code uploaded compressed (its smallest levels take more
// than their pixels' worth: whole blocks).
bool IsCompressedFormat(int32_t format);

}  // namespace Stage
