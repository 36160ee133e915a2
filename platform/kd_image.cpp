// The image record: loading a file whole, the decoder table, attributes.
#include "platform/kd_image.h"

#include <cstdlib>
#include <cstring>

#include "platform/kd_image_decoder.h"

// Turns a file or a memory buffer into a decoded image and answers questions about it.
// imageDecodeBuffer offers the data to the decoder table, and the decoder that accepts it fills
// the ImageState from which the attribute calls read. The record keeps the file and its bytes for
// as long as it lives, since the pixels may point into them. kdFreeImageATX gives everything back
// in the reverse order.
struct ImageRecord {
  const ImageDecoder* decoder;
  ImageState state;
  // When set, the record owns the file and kdFreeImageATX closes it.
  KDFile* file;    // null when decoded from memory
  void* fileData;  // the whole file
  void* pixels;    // decoded pixels, or for PVR a pointer into fileData
};

namespace {

// Tried in this order; the first whose probe accepts the data wins.
const ImageDecoder* const kDecoders[] = {&pvrImageDecoder, &jpegImageDecoder, &pngImageDecoder,
                                         &tgaImageDecoder};

constexpr KDint kMaxLevelShift = 31;

// Drops the decoder's resources and the record but not the file's bytes, which at this stage still
// belong to the caller.
void freeRecord(ImageRecord* image) {
  if (image->decoder && image->decoder->release) image->decoder->release(&image->state, image->pixels);
  std::free(image);
}

}  // namespace

ImageRecord* imageDecodeBuffer(const void* data, KDsize size) {
  if (!data || size == 0) {
    kdSetError(KD_EIO);
    return nullptr;
  }
  // Zeroed memory matters: a null decoder after the loop means that none accepted the data, and a
  // null file marks the data as the caller's.
  auto* image = static_cast<ImageRecord*>(std::calloc(1, sizeof(ImageRecord)));
  if (!image) {
    kdSetError(KD_ENOMEM);
    return nullptr;
  }
  const auto* bytes = static_cast<const KDuint8*>(data);
  // A decoder that knows the data but cannot take it (an unsupported JPEG
  // kind, memory) says why; otherwise the format is simply unknown.
  KDint refusal = KD_EILSEQ;
  for (const ImageDecoder* decoder : kDecoders) {
    // Each probe starts from a clean state, so nothing a refusing decoder wrote reaches the next
    // one. release is not called after a refusal, so a probe that refuses must not leave anything
    // allocated.
    image->state = ImageState{};
    image->state.data = bytes;
    image->state.size = size;
    KDint result = decoder->probe(&image->state, bytes, size);
    if (result == 0) {
      image->decoder = decoder;
      break;
    }
    // Keeps the first reason that is more telling than KD_EILSEQ. If the JPEG probe reports
    // KD_ENOMEM and the others KD_EILSEQ, the caller sees KD_ENOMEM.
    if (refusal == KD_EILSEQ) refusal = result;
  }
  if (!image->decoder) {
    std::free(image);
    kdSetError(refusal);
    return nullptr;
  }
  KDint result = image->decoder->decode(&image->state, &image->pixels);
  if (result != 0) {
    freeRecord(image);
    kdSetError(result);
    return nullptr;
  }
  image->fileData = const_cast<void*>(data);
  return image;
}

KDint imageDecodeWith(const ImageDecoder& decoder, const void* data, KDsize size) {
  ImageState state{};
  const auto* bytes = static_cast<const KDuint8*>(data);
  state.data = bytes;
  state.size = size;
  KDint result = decoder.probe(&state, bytes, size);
  if (result != 0) return result;
  void* pixels = nullptr;
  result = decoder.decode(&state, &pixels);
  // Runs after a failed decode as well, so release has to cope with a half-finished state and null
  // pixels.
  decoder.release(&state, pixels);
  return result;
}

KDImageATX kdGetImageFromStreamATX(KDFile* file, KDint, KDint) {
  KDsize size = 0;
  void* data = file ? fileLoadWhole(file, &size) : nullptr;
  if (!data) {
    kdSetError(KD_EIO);
    return nullptr;
  }
  ImageRecord* image = imageDecodeBuffer(data, size);
  if (!image) {
    // To the caller of a file, one it cannot make an image of is an input
    // failure, whatever the decoder's own reason.
    fileUnloadWhole(file, data);
    kdSetError(KD_EIO);
    return nullptr;
  }
  // Ownership of the file passes to the image only on success; after a null result the caller
  // still has to close it.
  image->file = file;
  return image;
}

KDImageATX kdGetImageATX(const char* path, KDint format, KDint flags) {
  KDFile* file = kdFopen(path, "rb");
  if (!file) {
    kdSetError(KD_EIO);
    return nullptr;
  }
  KDImageATX image = kdGetImageFromStreamATX(file, format, flags);
  if (!image) {
    // Closing the file may set an error of its own, so the one from loading is saved and put back.
    KDint error = kdGetError();
    kdFclose(file);
    kdSetError(error);
  }
  return image;
}

KDint kdGetImageIntATX(KDImageATX image, KDint attribute) {
  return kdGetImageLevelIntATX(image, attribute, 0);
}

KDint kdGetImageLevelIntATX(KDImageATX image, KDint attribute, KDint level) {
  if (!image || level < 0) {
    kdSetError(KD_EINVAL);
    return 0;
  }
  const ImageState& s = image->state;
  // Shifting a 32-bit value by 32 or more is undefined, so deeper levels use a shift of 31.
  KDint shift = level > kMaxLevelShift ? kMaxLevelShift : level;
  switch (attribute) {
    case KD_IMAGE_WIDTH_ATX:
      return s.width >> shift;
    case KD_IMAGE_HEIGHT_ATX:
      return s.height >> shift;
    case KD_IMAGE_STRIDE_ATX:
      return s.stride >> shift;
    case KD_IMAGE_FORMAT_ATX:
      return s.format;
    case KD_IMAGE_BITSPERPIXEL_ATX:
      return s.bitsPerPixel;
    case KD_IMAGE_LEVELS_ATX:
      return s.levels;
    case KD_IMAGE_DATASIZE_ATX:
      return static_cast<KDint>(s.dataSize);
    // Adds up the sizes of the levels before the one asked for, each rounded up to whole bytes.
    // For a 64 by 64 image at 4 bits per pixel, level 2 starts at 2048 + 512 = 2560.
    case KD_IMAGE_LEVEL_OFFSET_ATX: {
      KDuint64 offset = 0;
      for (KDint l = 0; l < level && l <= kMaxLevelShift; ++l) {
        KDuint64 bits =
            KDuint64(KDuint32(s.width) >> l) * KDuint64(KDuint32(s.height) >> l) * KDuint32(s.bitsPerPixel);
        offset += (bits + 7) / 8;
      }
      return static_cast<KDint>(offset);
    }
    case KD_IMAGE_ALPHA_ATX:
      return s.alpha;
    default:
      // The 0 returned here can also be a real attribute value, so the KD error is what tells the
      // two apart.
      kdSetError(KD_EINVAL);
      return 0;
  }
}

// Both pointers belong to the image and end with kdFreeImageATX.
void* kdGetImagePointerATX(KDImageATX image, KDint attribute) {
  if (image && attribute == KD_IMAGE_POINTER_BUFFER_ATX) return image->fileData;
  if (image && attribute == KD_IMAGE_POINTER_PIXELS_ATX) return image->pixels;
  kdSetError(KD_EINVAL);
  return nullptr;
}

void kdFreeImageATX(KDImageATX image) {
  if (!image) return;
  // The decoder goes first, while the file's bytes that its state and pixels may refer to are
  // still there. The bytes then go before the file, whose mount is needed to unload them.
  if (image->decoder && image->decoder->release) image->decoder->release(&image->state, image->pixels);
  if (image->file) {
    fileUnloadWhole(image->file, image->fileData);
    kdFclose(image->file);
  }
  std::free(image);
}

bool imageToRgba8888(KDImageATX image, std::vector<KDuint8>* rgba) {
  if (!image) return false;
  const KDint width = kdGetImageIntATX(image, KD_IMAGE_WIDTH_ATX);
  const KDint height = kdGetImageIntATX(image, KD_IMAGE_HEIGHT_ATX);
  const KDint format = kdGetImageIntATX(image, KD_IMAGE_FORMAT_ATX);
  const KDint stride = kdGetImageIntATX(image, KD_IMAGE_STRIDE_ATX);
  const auto* pixels = static_cast<const KDuint8*>(kdGetImagePointerATX(image, KD_IMAGE_POINTER_PIXELS_ATX));
  int bytesPerPixel = 0;
  if (format == KD_IMAGE_FORMAT_RGBA8888_ATX) bytesPerPixel = 4;
  if (format == KD_IMAGE_FORMAT_RGB888_ATX) bytesPerPixel = 3;
  // Formats other than the two above leave bytesPerPixel at 0 and end here, before the output
  // vector is touched. A stride shorter than a row would make the loop read into the next one.
  if (pixels == nullptr || bytesPerPixel == 0 || width <= 0 || height <= 0 || stride < width * bytesPerPixel)
    return false;
  rgba->resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  for (KDint y = 0; y < height; ++y) {
    // Input rows are a stride apart while output rows are packed. For RGB three pixels wide with a
    // stride of 16, row 1 is read from byte 16 and written at byte 12.
    const KDuint8* in = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
    KDuint8* out = rgba->data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
    for (KDint x = 0; x < width; ++x, in += bytesPerPixel, out += 4) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = bytesPerPixel == 4 ? in[3] : 255;
    }
  }
  return true;
}
