// Shared body of the image decoder fuzz targets: one decoder alone over the
// input, then the whole decoder table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kd_image.h"
#include "platform/kd_image_decoder.h"
#include "platform/kd_platform.h"

inline void fuzzImageDecoder(const ImageDecoder& decoder, const uint8_t* data, size_t size) {
  imageDecodeWith(decoder, data, size);
  if (KDImageATX image = imageDecodeBuffer(data, size)) {
    // Touch the first and last pixel byte so a short buffer is noticed.
    auto* pixels = static_cast<volatile uint8_t*>(kdGetImagePointerATX(image, KD_IMAGE_POINTER_PIXELS_ATX));
    KDint dataSize = kdGetImageIntATX(image, KD_IMAGE_DATASIZE_ATX);
    if (pixels && dataSize > 0) (void)(pixels[0] + pixels[dataSize - 1]);
    kdGetImageLevelIntATX(image, KD_IMAGE_LEVEL_OFFSET_ATX, 40);
    kdFreeImageATX(image);
  }
}
