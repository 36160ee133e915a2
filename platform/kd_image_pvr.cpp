// PVR version 2 texture files: the header is read, the texture data (any
// pixel type, compressed ones included) is handed out in place.
#include <cstring>

#include "platform/kd_image.h"
#include "platform/kd_image_decoder.h"

namespace {

constexpr KDsize kHeaderSize = 52;
constexpr KDuint32 kMipmapFlag = 0x100;
constexpr KDuint32 kMaxLevels = 32;
constexpr KDuint32 kMaxBitsPerPixel = 128;

struct PixelTypeFormat {
  KDuint8 pixelType;
  KDint pvrFormat;
  KDint pspFormat;
};

constexpr PixelTypeFormat kFormats[] = {
    {7, 133, 133},  {16, 131, 206}, {17, 130, 205}, {20, 130, 205}, {18, 121, 203}, {19, 129, 204},
    {21, 128, 128}, {22, 134, 207}, {23, 135, 135}, {24, 126, 126}, {25, 127, 127}, {26, 132, 132},
    {32, 123, 200}, {34, 124, 201}, {36, 125, 202}, {57, 208, 208}, {58, 209, 209}, {59, 210, 210},
};

KDint formatFor(KDuint8 pixelType, bool psp) {
  for (const PixelTypeFormat& entry : kFormats) {
    if (entry.pixelType == pixelType) return psp ? entry.pspFormat : entry.pvrFormat;
  }
  return 0;
}

KDint probe(ImageState* state, const KDuint8* data, KDsize size) {
  if (size < kHeaderSize || readLittleEndian32(data) != kHeaderSize) return KD_EILSEQ;
  const KDuint8* tag = data + 44;
  bool pvr = std::memcmp(tag, "PVR!", 4) == 0;
  bool psp = std::memcmp(tag, "PSP!", 4) == 0;
  if (!pvr && !psp) return KD_EILSEQ;
  KDuint32 height = readLittleEndian32(data + 4);
  KDuint32 width = readLittleEndian32(data + 8);
  KDuint32 mipmaps = readLittleEndian32(data + 12);
  KDuint32 flags = readLittleEndian32(data + 16);
  KDuint32 dataSize = readLittleEndian32(data + 20);
  KDuint32 bitsPerPixel = readLittleEndian32(data + 24);
  KDuint32 alphaMask = readLittleEndian32(data + 40);
  KDuint32 levels = (flags & kMipmapFlag) ? mipmaps + 1 : 1;
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX || bitsPerPixel == 0 ||
      bitsPerPixel > kMaxBitsPerPixel || levels == 0 || levels > kMaxLevels)
    return KD_EILSEQ;
  KDuint64 stride = KDuint64{width} * bitsPerPixel / 8;
  KDuint64 pixels = KDuint64{width} * height, bits;
  if (stride > INT32_MAX || __builtin_mul_overflow(pixels, KDuint64{bitsPerPixel}, &bits)) return KD_EILSEQ;
  state->width = static_cast<KDint>(width);
  state->height = static_cast<KDint>(height);
  state->bitsPerPixel = static_cast<KDint>(bitsPerPixel);
  state->stride = static_cast<KDint>(stride);
  state->dataSize = dataSize;
  state->levels = static_cast<KDint>(levels);
  state->alpha = alphaMask != 0 ? 1 : 0;
  state->format = formatFor(static_cast<KDuint8>(flags & 0xFF), psp);
  return 0;
}

// Formats of plain rows of pixels: every level of theirs takes exactly its
// pixels' bits, down to 1x1 (compressed ones take whole blocks).
bool isPlain(KDint format) {
  switch (format) {
    case KD_IMAGE_FORMAT_RGBA8888_ATX:
    case KD_IMAGE_FORMAT_RGB888_ATX:
    case KD_IMAGE_FORMAT_RGB565_ATX:
    case KD_IMAGE_FORMAT_RGBA5551_ATX:
    case KD_IMAGE_FORMAT_RGBA4444_ATX:
    case KD_IMAGE_FORMAT_L8_ATX:
    case KD_IMAGE_FORMAT_LA88_ATX:
      return true;
    default:
      return false;
  }
}

// The texture data must really be in the file and hold every level that the
// header announces, since the caller uploads it straight from here; plain
// pixels must be exactly what the header's size takes, or they are laid out
// for another size.
KDint decode(ImageState* state, void** pixels) {
  if (state->dataSize > state->size - kHeaderSize) return KD_EIO;
  KDuint64 needed = 0, plainBytes = 0;
  for (KDint level = 0; level < state->levels; ++level) {
    const KDuint32 width = KDuint32(state->width) >> level, height = KDuint32(state->height) >> level;
    KDuint64 bits = KDuint64(width) * height * KDuint32(state->bitsPerPixel);
    needed += (bits + 7) / 8;
    if (needed > state->dataSize) return KD_EIO;
    bits = KDuint64(width > 0 ? width : 1) * (height > 0 ? height : 1) * KDuint32(state->bitsPerPixel);
    plainBytes += (bits + 7) / 8;
  }
  if (isPlain(state->format) && plainBytes != state->dataSize) return KD_EILSEQ;
  *pixels = const_cast<KDuint8*>(state->data + kHeaderSize);
  return 0;
}

void release(ImageState*, void*) {}

}  // namespace

const ImageDecoder pvrImageDecoder = {"pvr", probe, release, decode};
