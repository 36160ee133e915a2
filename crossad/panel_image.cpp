/*
 * Decodes a picture file to RGBA and hands it to a graphics device, keeping the image together
 * with the device that made it, which must therefore outlive the image or a call to Release.
 */
#include "crossad/panel_image.h"

#include <cstdint>
#include <vector>

#include "platform/kd.h"
#include "platform/kd_image.h"
#include "standin/log_text.h"

namespace crossad {
namespace {

// Far beyond any sprite sheet: a bigger picture is not one of the panel's.
constexpr int64_t kMaxSide = 4096;

}  // namespace

bool CImage::Load(IGraphicsDevice* device, const std::string& path) {
  Release();
  if (device == nullptr) return false;
  KDImageATX image = kdGetImageATX(path.c_str(), KD_IMAGE_FORMAT_RGBA8888_ATX, 0);
  if (image == nullptr) {
    kdLogMessagefKHR("[crossad] warning: can't load image %s\n", standin::logSafe(path).c_str());
    return false;
  }
  const int32_t width = kdGetImageIntATX(image, KD_IMAGE_WIDTH_ATX);
  const int32_t height = kdGetImageIntATX(image, KD_IMAGE_HEIGHT_ATX);
  std::vector<uint8_t> rgba;
  // The decoders pick their own output format: RGBA and RGB serve.
  const bool decoded = width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
                       imageToRgba8888(image, &rgba);
  // Freed before the result is looked at, so that success and failure both let go of the decoder's
  // image; the pixels are in rgba by now.
  kdFreeImageATX(image);
  if (!decoded) {
    kdLogMessagefKHR("[crossad] warning: can't load image %s\n", standin::logSafe(path).c_str());
    return false;
  }
  image_ = device->CreateImageRGBA(width, height, rgba.data());
  if (image_ == nullptr) return false;
  // Set only once the device has accepted the image, so both pointers are null after any failure.
  device_ = device;
  kdLogMessagefKHR("[crossad] loaded image: %s\n", standin::logSafe(path).c_str());
  return true;
}

// Clearing both pointers makes a second call harmless, such as the destructor's after an explicit
// Release.
void CImage::Release() {
  if (image_ != nullptr && device_ != nullptr) device_->ReleaseImage(image_);
  image_ = nullptr;
  device_ = nullptr;
}

}  // namespace crossad
