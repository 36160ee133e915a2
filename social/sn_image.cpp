/*
 * Turns an image name into a picture ready to draw. SNLoadImage tries the doubled file first on a
 * sharp screen and falls back to the plain one; load decodes a file and multiplies its colours by
 * alpha. A failed load leaves the picture as it was, so the second try starts from an empty one.
 */
#include "social/sn_image.h"

#include <vector>

#include "platform/kd_image.h"
#include "standin/device.h"

namespace social {
namespace {

// No image of these views comes near this; a bigger file is not one of them.
constexpr int kMaxSide = 2048;

std::string doubleSizedName(const std::string& name) {
  const size_t dot = name.rfind('.');
  const size_t slash = name.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name + "@2x";
  return name.substr(0, dot) + "@2x" + name.substr(dot);
}

bool load(const std::string& path, float scale, standin::Picture* picture) {
  KDImageATX image = kdGetImageATX(path.c_str(), KD_IMAGE_FORMAT_RGBA8888_ATX, 0);
  if (!image) return false;
  const int width = kdGetImageIntATX(image, KD_IMAGE_WIDTH_ATX);
  const int height = kdGetImageIntATX(image, KD_IMAGE_HEIGHT_ATX);
  std::vector<KDuint8> rgba;
  const bool decoded = width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && imageToRgba8888(image, &rgba);
  kdFreeImageATX(image);
  if (!decoded) return false;
  for (size_t i = 0; i < rgba.size(); i += 4) {
    const unsigned alpha = rgba[i + 3];
    // Adding 127 rounds to nearest: 200 at alpha 128 gives 25727 / 255 = 100.
    for (size_t c = 0; c < 3; ++c) rgba[i + c] = static_cast<KDuint8>((rgba[i + c] * alpha + 127) / 255);
  }
  picture->width = width;
  picture->height = height;
  picture->scale = scale;
  picture->pixels = std::move(rgba);
  return true;
}

}  // namespace

standin::Picture SNLoadImage(const std::string& name) {
  standin::Picture picture;
  if (name.empty()) return picture;
  if (standin::mainScreenScale() >= 2.0f && load(doubleSizedName(name), 2.0f, &picture)) return picture;
  load(name, 1.0f, &picture);
  return picture;
}

}  // namespace social
