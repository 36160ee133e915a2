// PVR texture files: an image made from the file's 52-byte header alone, its
// pixels kept in a lazily loaded BitsData that prefers a compressed variant
// of the file the GL driver takes (for a.pvr, first a~pvrtc.pvr when PVRTC is
// supported).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/resman.h"

struct KDFile;

namespace ImageIO {

constexpr size_t kPvrHeaderSize = 52;
constexpr uint32_t kPvrTag = 0x21525650;  // "PVR!"

// The version-2 header, thirteen little-endian words.
struct PvrHeader {
  uint32_t headerLength, height, width, mipmapCount, flags, dataLength, bitsPerPixel;
  uint32_t redMask, greenMask, blueMask, alphaMask, tag, surfaceCount;
  uint32_t PixelType() const { return flags & 0xFF; }
};

PvrHeader ParsePvrHeader(const uint8_t* bytes);
uint32_t ReadPvrWord(const uint8_t* bytes);
// Why a header cannot be used for the pixels it announces, or empty: a size
// out of range, more mipmap levels than any image has, pixel bytes that are
// not exactly what its size takes in the format (for a compressed format,
// fewer), a format no texture is made of, or a layout other than plain rows
// of that format (its length, bits a pixel, colour masks, surfaces, mipmap
// count and flags): another picture would be read from the pixels, or none.
std::string PvrHeaderFault(const PvrHeader& header, int32_t format);
// Why a whole file's pixels are not what its header (read from it) says, or
// empty: PvrHeaderFault by the format its tag gives, a ".pvr" file not
// tagged "PVR!", or pixel bytes other than those the file holds past its
// header (fewer, or more: a header for another picture).
std::string PvrFileFault(const char* path, const PvrHeader& header, uint64_t fileBytes);
// The header of a PVR file and the bytes the file holds, read without its
// pixels; empty, or why they cannot be read ("cannot be opened", "is empty",
// "holds no whole PVR header", "cannot be read").
std::string ReadPvrFileHeader(const char* path, uint8_t header[kPvrHeaderSize], uint64_t* fileBytes);
// Format code of a pixel type, by the ".pvr" table or the ".pspvr" table;
// by the table the header's tag ("PVR!" or another) chooses.
int32_t PvrFormat(uint32_t pixelType);
int32_t PspvrFormat(uint32_t pixelType);
int32_t PvrTagFormat(const PvrHeader& header);

class BitsData : public resman::IResource {
 public:
  // Registers itself as type "bits" under the name when the name is not
  // empty. Pixels given without a name live in memory that the caller keeps.
  BitsData(const void* pixels, uint32_t size, int32_t format, const std::string& name);
  ~BitsData() override;
  BitsData(const BitsData&) = delete;
  BitsData& operator=(const BitsData&) = delete;

  bool Load() override;
  bool Unload() override;
  uint32_t GetSize() override { return size_; }

  // Load trying the given compressed variants (null-terminated list) first.
  // A file that cannot be opened or does not hold what its header announces
  // is told once, as a fault of the content, and not tried again.
  bool LoadWithFormats(const char* const* formats);
  // Tells that the file's pixels cannot be used (why), and makes every later
  // load fail at once, without a word.
  void Refuse(const std::string& file, const std::string& why);
  bool HasFailed() const { return failed_; }
  // Loads when named, then the pixel pointer.
  const uint8_t* GetData();
  const uint8_t* GetPixels() const { return pixels_; }
  const std::string& GetName() const { return name_; }
  int32_t GetFormat() const { return format_; }
  bool HasAlpha() const { return hasAlpha_ != 0; }
  void SetHasAlpha(bool on) { hasAlpha_ = on ? 1 : 0; }
  // The file the pixels were last read from (empty for memory), and the
  // size its own header gives.
  const std::string& GetLoadedFrom() const { return loadedFrom_; }
  uint32_t GetLoadedWidth() const { return loadedWidth_; }
  uint32_t GetLoadedHeight() const { return loadedHeight_; }

 private:
  std::string name_;
  uint8_t hasAlpha_ = 0;
  int32_t format_ = 0;
  const uint8_t* pixels_ = nullptr;
  uint32_t size_ = 0;
  // Pixels in memory are kept so that they can be uploaded again after the
  // pointer was dropped (context loss, variant switch).
  const uint8_t* memoryPixels_ = nullptr;
  KDFile* file_ = nullptr;
  void* fileData_ = nullptr;
  std::string loadedFrom_;
  uint32_t loadedWidth_ = 0, loadedHeight_ = 0;
  bool failed_ = false;
};

class Image {
 public:
  Image(uint32_t width, uint32_t height, std::shared_ptr<BitsData> bits)
      : width_(width), height_(height), bits_(std::move(bits)) {}
  virtual ~Image() = default;
  uint32_t GetWidth() const { return width_; }
  uint32_t GetHeight() const { return height_; }
  std::shared_ptr<BitsData> GetBitsData() const { return bits_; }

 private:
  uint32_t width_, height_;
  std::shared_ptr<BitsData> bits_;
};

// An image from a ".pvr" or ".pspvr" path (the text after the path's first
// "."), from the given header or the file's own; none otherwise. Why its
// header cannot be used (PvrHeaderFault) goes to headerFault when asked for.
std::unique_ptr<Image> LoadImage(const char* path, const uint8_t* header, std::string* headerFault = nullptr);
// An image over a whole PVR file in memory of that many bytes, none when its
// header cannot be used; the memory must outlive the image's pixels.
std::unique_ptr<Image> CreateImageFromMemory(const void* file, size_t size);
// res/a.b/c.pvr with "pvrtc" gives res/a.b/c~pvrtc.pvr; no variant: the path.
std::string VariantFileName(const std::string& path, const char* variant);

}  // namespace ImageIO
