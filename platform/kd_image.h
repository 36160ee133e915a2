// The image extension: kdGetImageATX loads an image file whole through the
// mounts and lets a fixed table of decoders (PVR, JPEG, PNG, TGA) try it.
#pragma once

#include <vector>

#include "platform/kd_base.h"
#include "platform/kd_file.h"

struct ImageRecord;
typedef ImageRecord* KDImageATX;

// Attributes.
enum : KDint {
  KD_IMAGE_POINTER_BUFFER_ATX = 111,  // the file's bytes
  KD_IMAGE_POINTER_PIXELS_ATX = 112,
  KD_IMAGE_WIDTH_ATX = 113,
  KD_IMAGE_HEIGHT_ATX = 114,
  KD_IMAGE_FORMAT_ATX = 115,
  KD_IMAGE_STRIDE_ATX = 116,
  KD_IMAGE_BITSPERPIXEL_ATX = 117,
  KD_IMAGE_LEVELS_ATX = 118,
  KD_IMAGE_DATASIZE_ATX = 119,
  KD_IMAGE_LEVEL_OFFSET_ATX = 120,
  KD_IMAGE_ALPHA_ATX = 141,
};

// Pixel formats the decoders produce; PVR files pass further codes through.
enum : KDint {
  KD_IMAGE_FORMAT_RGBA8888_ATX = 121,
  KD_IMAGE_FORMAT_RGB888_ATX = 128,
  KD_IMAGE_FORMAT_RGB565_ATX = 129,
  KD_IMAGE_FORMAT_RGBA5551_ATX = 130,
  KD_IMAGE_FORMAT_RGBA4444_ATX = 131,
  KD_IMAGE_FORMAT_L8_ATX = 134,
  KD_IMAGE_FORMAT_LA88_ATX = 135,
};

// The requested format and flags are not used: each decoder picks its output.
KDImageATX kdGetImageATX(const char* path, KDint format, KDint flags);
KDImageATX kdGetImageFromStreamATX(KDFile* file, KDint format, KDint flags);
KDint kdGetImageIntATX(KDImageATX image, KDint attribute);
KDint kdGetImageLevelIntATX(KDImageATX image, KDint attribute, KDint level);
void* kdGetImagePointerATX(KDImageATX image, KDint attribute);
void kdFreeImageATX(KDImageATX image);

// The decoded image as RGBA 8888 rows, top row first (RGB gets an opaque
// alpha); false for other formats.
bool imageToRgba8888(KDImageATX image, std::vector<KDuint8>* rgba);
