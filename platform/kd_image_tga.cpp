// Uncompressed true-colour TGA files (image type 2), 16, 24 or 32 bits,
// turned into top-row-first RGB, RGBA or RGBA 5551 pixels.
#include <cstdlib>
#include <cstring>

#include "platform/kd_image.h"
#include "platform/kd_image_decoder.h"

namespace {

// Checks a TGA header, then unpacks its pixels, both reached through one decoder table. The probe
// fills ImageState with size, format, stride and byte count, and decode relies on those fields, so
// a successful probe must come first. Decode copies the rows top-first into a malloc buffer and
// then reorders the colours in place. That buffer goes to the caller, and release frees it.
constexpr KDsize kHeaderSize = 18;
constexpr KDuint8 kTrueColour = 2;
constexpr KDuint8 kRightToLeft = 0x10;
constexpr KDuint8 kTopToBottom = 0x20;

KDint probe(ImageState* state, const KDuint8* data, KDsize size) {
  if (size < kHeaderSize) return KD_EILSEQ;
  KDuint8 colourMapType = data[1];
  if (colourMapType > 1) return KD_EILSEQ;
  if (colourMapType == 1) {
    // The map's colours are never used, but its length and entry size shift the pixels, so an
    // empty or impossible map is refused here.
    KDuint16 first = readLittleEndian16(data + 3);
    KDuint16 length = readLittleEndian16(data + 5);
    KDuint8 entryBits = data[7];
    if (first >= length || entryBits < 1 || entryBits > 32) return KD_EILSEQ;
  }
  KDuint16 width = readLittleEndian16(data + 12);
  KDuint16 height = readLittleEndian16(data + 14);
  KDuint8 depth = data[16];
  KDuint8 descriptor = data[17];
  if (width == 0 || height == 0 || data[2] != kTrueColour || (depth != 16 && depth != 24 && depth != 32) ||
      (descriptor & kRightToLeft))
    return KD_EILSEQ;
  state->width = width;
  state->height = height;
  state->bitsPerPixel = depth;
  state->format = depth == 24   ? KD_IMAGE_FORMAT_RGB888_ATX
                  : depth == 32 ? KD_IMAGE_FORMAT_RGBA8888_ATX
                                : KD_IMAGE_FORMAT_RGBA5551_ATX;
  state->stride = width * (depth / 8);
  state->dataSize = KDsize{height} * static_cast<KDsize>(state->stride);
  state->levels = 1;
  state->alpha = (descriptor & 0x0F) != 0 || depth == 32 ? 1 : 0;
  return 0;
}

// Where the pixels start: after the header, the image-ID field and the colour
// map, whose entries are whole bytes each.
KDsize pixelOffset(const KDuint8* data) {
  // A 10-byte ID and 256 map entries of 15 bits give 18 + 10 + 256 * 2 = 540.
  KDsize offset = kHeaderSize + data[0];
  if (data[1] == 1) offset += KDsize{readLittleEndian16(data + 5)} * ((data[7] + 7u) / 8u);
  return offset;
}

KDint decode(ImageState* state, void** pixels) {
  const KDuint8* data = state->data;
  KDsize offset = pixelOffset(data);
  // The offset is tested first, as the unsigned subtraction would otherwise wrap and let a short
  // file through.
  if (offset > state->size || state->dataSize > state->size - offset) return KD_EIO;
  auto* out = static_cast<KDuint8*>(std::malloc(state->dataSize));
  if (!out) return KD_ENOMEM;
  const KDuint8* source = data + offset;
  KDsize stride = static_cast<KDsize>(state->stride);
  bool topFirst = (data[17] & kTopToBottom) != 0;
  for (KDint row = 0; row < state->height; ++row) {
    // With height 3 and bottom-first rows, output row 0 takes source row 2.
    KDsize sourceRow = topFirst ? static_cast<KDsize>(row) : static_cast<KDsize>(state->height - 1 - row);
    std::memcpy(out + static_cast<KDsize>(row) * stride, source + sourceRow * stride, stride);
  }
  KDsize pixelCount = KDsize{static_cast<KDuint32>(state->width)} * static_cast<KDuint32>(state->height);
  if (state->bitsPerPixel == 16) {
    for (KDsize i = 0; i < pixelCount; ++i) {
      KDuint16 v = readLittleEndian16(out + i * 2);
      // The three colours move up one bit, the source's top bit drops out and the lowest bit,
      // alpha, is set, so pure red 0x7C00 becomes 0xF801.
      KDuint16 converted =
          static_cast<KDuint16>(((v << 1) & 0xF800) | ((v << 1) & 0x07C0) | ((v & 31) << 1) | 1);
      std::memcpy(out + i * 2, &converted, 2);
    }
  } else {
    KDsize bytes = static_cast<KDsize>(state->bitsPerPixel / 8);
    for (KDsize i = 0; i < pixelCount; ++i) {
      KDuint8* p = out + i * bytes;
      KDuint8 blue = p[0];
      p[0] = p[2];
      p[2] = blue;
    }
  }
  *pixels = out;
  return 0;
}

void release(ImageState*, void* pixels) {
  std::free(pixels);
}

}  // namespace

const ImageDecoder tgaImageDecoder = {"tga", probe, release, decode};
