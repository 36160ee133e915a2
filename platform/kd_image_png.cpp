// PNG files: 8- or 16-bit grey, grey-alpha, RGB and RGBA, not interlaced.
// zlib inflates the IDAT stream row by row straight into the unfilter step.
#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "platform/kd_image.h"
#include "platform/kd_image_decoder.h"
#include "platform/kd_string.h"

namespace {

constexpr KDuint8 kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr KDsize kSignatureSize = 8;
constexpr KDuint32 kHeaderLength = 13;
constexpr KDsize kChunkOverhead = 12;  // length, type, CRC
constexpr KDsize kMinimumSize = kSignatureSize + kChunkOverhead + kHeaderLength;
// Deflate cannot expand data by more than about 1032 to 1, which bounds the
// pixel memory a file of a given length can honestly need.
constexpr KDuint64 kMaxInflateRatio = 1032;
constexpr KDuint64 kInflateSlack = 1 << 16;

struct PngInfo {
  KDuint32 bytesPerPixel;
  KDuint32 depth;
};

bool chunkTypeIs(const KDuint8* type, const char* name) {
  return std::memcmp(type, name, 4) == 0;
}

bool crcMatches(const KDuint8* typeAndData, KDuint32 dataLength) {
  uLong crc = crc32(0L, typeAndData, static_cast<uInt>(dataLength + 4));
  return crc == readBigEndian32(typeAndData + 4 + dataLength);
}

KDint probe(ImageState* state, const KDuint8* data, KDsize size) {
  if (size < kMinimumSize || std::memcmp(data, kSignature, kSignatureSize) != 0) return KD_EILSEQ;
  const KDuint8* chunk = data + kSignatureSize;
  if (readBigEndian32(chunk) != kHeaderLength || !chunkTypeIs(chunk + 4, "IHDR") ||
      !crcMatches(chunk + 4, kHeaderLength))
    return KD_EILSEQ;
  const KDuint8* header = chunk + 8;
  KDuint32 width = readBigEndian32(header);
  KDuint32 height = readBigEndian32(header + 4);
  KDuint8 depth = header[8], colourType = header[9], compression = header[10], filter = header[11],
          interlace = header[12];
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX || (depth != 8 && depth != 16) ||
      compression != 0 || filter != 0 || interlace != 0)
    return KD_EILSEQ;
  KDuint32 channels;
  switch (colourType) {
    case 0:
      channels = 1;
      state->format = KD_IMAGE_FORMAT_L8_ATX;
      break;
    case 2:
      channels = 3;
      state->format = KD_IMAGE_FORMAT_RGB888_ATX;
      break;
    case 4:
      channels = 2;
      state->format = KD_IMAGE_FORMAT_LA88_ATX;
      break;
    case 6:
      channels = 4;
      state->format = KD_IMAGE_FORMAT_RGBA8888_ATX;
      break;
    default:
      return KD_EILSEQ;  // palette images among them
  }
  KDuint32 bytesPerPixel = channels * depth / 8;
  KDuint64 stride = KDuint64{width} * bytesPerPixel;
  KDuint64 dataSize = stride * height;  // < 2^31 * 2^31
  if (stride >= INT32_MAX || dataSize > (size * kMaxInflateRatio + kInflateSlack) || dataSize > SIZE_MAX / 2)
    return KD_EILSEQ;
  state->width = static_cast<KDint>(width);
  state->height = static_cast<KDint>(height);
  state->stride = static_cast<KDint>(stride);
  state->bitsPerPixel = static_cast<KDint>(8 * bytesPerPixel);
  state->dataSize = static_cast<KDsize>(dataSize);
  state->levels = 1;
  state->alpha = colourType == 4 || colourType == 6 ? 1 : 0;
  auto* info = static_cast<PngInfo*>(std::malloc(sizeof(PngInfo)));
  if (!info) return KD_ENOMEM;
  info->bytesPerPixel = bytesPerPixel;
  info->depth = depth;
  state->context = info;
  return 0;
}

// Branch-free, so the loop that calls it stays a plain sequence of selects.
inline KDuint8 paeth(int a, int b, int c) {
  int pa = b - c;  // = p - a
  int pb = a - c;  // = p - b
  int pc = pa + pb;
  pa = pa < 0 ? -pa : pa;
  pb = pb < 0 ? -pb : pb;
  pc = pc < 0 ? -pc : pc;
  int nearest = pb < pa ? b : a;
  int nearestDistance = pb < pa ? pb : pa;
  return static_cast<KDuint8>(pc < nearestDistance ? c : nearest);
}

// Undoes one row's filter; prior is the previous unfiltered row (null for the
// first row, which has zero above it). One loop per filter type, with the
// first pixel (nothing to its left) apart, so each loop body is branch-free.
// Returns false for an unknown filter type.
bool unfilterRow(KDuint8 type, const KDuint8* in, KDuint8* out, const KDuint8* prior, KDsize stride,
                 KDsize bpp) {
  const KDsize first = bpp < stride ? bpp : stride;
  switch (type) {
    case 0:
      std::memcpy(out, in, stride);
      return true;
    case 1:
      std::memcpy(out, in, first);
      for (KDsize i = first; i < stride; ++i) out[i] = static_cast<KDuint8>(in[i] + out[i - bpp]);
      return true;
    case 2:
      if (!prior) {
        std::memcpy(out, in, stride);
        return true;
      }
      for (KDsize i = 0; i < stride; ++i) out[i] = static_cast<KDuint8>(in[i] + prior[i]);
      return true;
    case 3:
      if (!prior) {
        std::memcpy(out, in, first);
        for (KDsize i = first; i < stride; ++i) out[i] = static_cast<KDuint8>(in[i] + (out[i - bpp] >> 1));
        return true;
      }
      for (KDsize i = 0; i < first; ++i) out[i] = static_cast<KDuint8>(in[i] + (prior[i] >> 1));
      for (KDsize i = first; i < stride; ++i)
        out[i] = static_cast<KDuint8>(in[i] + ((out[i - bpp] + prior[i]) >> 1));
      return true;
    case 4:
      if (!prior) {  // with zero above, the predictor is the left byte
        std::memcpy(out, in, first);
        for (KDsize i = first; i < stride; ++i) out[i] = static_cast<KDuint8>(in[i] + out[i - bpp]);
        return true;
      }
      for (KDsize i = 0; i < first; ++i) out[i] = static_cast<KDuint8>(in[i] + prior[i]);
      for (KDsize i = first; i < stride; ++i)
        out[i] = static_cast<KDuint8>(in[i] + paeth(out[i - bpp], prior[i], prior[i - bpp]));
      return true;
    default:
      return false;
  }
}

struct RowInflater {
  z_stream zip{};
  KDuint8* row = nullptr;  // filter byte and one row of filtered bytes
  KDsize rowSize = 0;
  KDsize rowFilled = 0;
  KDint rowsDone = 0;
  bool ended = false;
};

// Feeds one IDAT chunk's data; unfilters every row it completes.
KDint inflateChunk(RowInflater& inflater, ImageState* state, KDuint8* pixels, const KDuint8* data,
                   KDuint32 length) {
  const PngInfo* info = static_cast<const PngInfo*>(state->context);
  KDsize stride = static_cast<KDsize>(state->stride);
  inflater.zip.next_in = const_cast<Bytef*>(data);
  inflater.zip.avail_in = length;
  while (inflater.zip.avail_in > 0) {
    if (inflater.ended) return KD_EIO;  // data after the end of the stream
    inflater.zip.next_out = inflater.row + inflater.rowFilled;
    inflater.zip.avail_out = static_cast<uInt>(inflater.rowSize - inflater.rowFilled);
    int status = inflate(&inflater.zip, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) {
      kdLogMessagefKHR("ZLIB says: %s\n", inflater.zip.msg ? inflater.zip.msg : zError(status));
      return KD_EIO;
    }
    inflater.rowFilled = inflater.rowSize - inflater.zip.avail_out;
    if (status == Z_STREAM_END) inflater.ended = true;
    if (inflater.rowFilled == inflater.rowSize) {
      if (inflater.rowsDone >= state->height) return KD_EIO;  // more rows than the image has
      KDuint8* out = pixels + static_cast<KDsize>(inflater.rowsDone) * stride;
      const KDuint8* prior = inflater.rowsDone > 0 ? out - stride : nullptr;
      if (!unfilterRow(inflater.row[0], inflater.row + 1, out, prior, stride, info->bytesPerPixel))
        return KD_EIO;
      ++inflater.rowsDone;
      inflater.rowFilled = 0;
    } else if (status == Z_OK && inflater.zip.avail_in == 0) {
      break;
    }
  }
  return 0;
}

KDint walkChunks(RowInflater& inflater, ImageState* state, KDuint8* pixels) {
  const KDuint8* data = state->data;
  KDsize size = state->size;
  KDsize position = kSignatureSize;
  while (size - position >= kChunkOverhead) {
    KDuint32 length = readBigEndian32(data + position);
    const KDuint8* type = data + position + 4;
    if (length > size - position - kChunkOverhead) return KD_EIO;
    if (chunkTypeIs(type, "IEND")) break;
    if (chunkTypeIs(type, "IDAT")) {
      if (!crcMatches(type, length)) return KD_EIO;
      KDint result = inflateChunk(inflater, state, pixels, type + 4, length);
      if (result != 0) return result;
    }
    position += kChunkOverhead + length;
  }
  return inflater.rowsDone == state->height ? 0 : KD_EIO;
}

void swapSixteenBitSamples(KDuint8* pixels, KDsize bytes) {
  const KDuint16 probeWord = 1;
  KDuint8 first;
  std::memcpy(&first, &probeWord, 1);
  if (first == 0) return;  // a big-endian host already has the file's order
  for (KDsize i = 0; i + 1 < bytes; i += 2) {
    KDuint8 high = pixels[i];
    pixels[i] = pixels[i + 1];
    pixels[i + 1] = high;
  }
}

KDint decode(ImageState* state, void** pixelsOut) {
  auto* pixels = static_cast<KDuint8*>(std::malloc(state->dataSize));
  if (!pixels) return KD_ENOMEM;
  RowInflater inflater;
  inflater.rowSize = static_cast<KDsize>(state->stride) + 1;
  inflater.row = static_cast<KDuint8*>(std::malloc(inflater.rowSize));
  if (!inflater.row || inflateInit(&inflater.zip) != Z_OK) {
    std::free(inflater.row);
    std::free(pixels);
    return KD_ENOMEM;
  }
  KDint result = walkChunks(inflater, state, pixels);
  inflateEnd(&inflater.zip);
  std::free(inflater.row);
  if (result != 0) {
    std::free(pixels);
    return result;
  }
  // Rows are unfiltered on the file's bytes first; only then may 16-bit
  // samples move to the host's order.
  if (static_cast<const PngInfo*>(state->context)->depth == 16)
    swapSixteenBitSamples(pixels, state->dataSize);
  *pixelsOut = pixels;
  return 0;
}

void release(ImageState* state, void* pixels) {
  std::free(pixels);
  std::free(state->context);
  state->context = nullptr;
}

}  // namespace

const ImageDecoder pngImageDecoder = {"png", probe, release, decode};
