#include "crossad/panel_image.h"

#include <cstdint>
#include <vector>

#include "platform/kd.h"
#include "platform/kd_image.h"

namespace crossad {
namespace {

// Far beyond any sprite sheet: a bigger picture is not one of the panel's.
constexpr int64_t kMaxSide = 8192;

// The decoders pick their own output format: RGBA is taken as it is, RGB gets
// an opaque alpha; other formats are refused.
bool ToRgba(KDImageATX image, int32_t width, int32_t height, std::vector<uint8_t>* rgba) {
  const KDint format = kdGetImageIntATX(image, KD_IMAGE_FORMAT_ATX);
  const KDint stride = kdGetImageIntATX(image, KD_IMAGE_STRIDE_ATX);
  const auto* pixels = static_cast<const uint8_t*>(kdGetImagePointerATX(image, KD_IMAGE_POINTER_PIXELS_ATX));
  int bytesPerPixel = 0;
  if (format == KD_IMAGE_FORMAT_RGBA8888_ATX) bytesPerPixel = 4;
  if (format == KD_IMAGE_FORMAT_RGB888_ATX) bytesPerPixel = 3;
  if (pixels == nullptr || bytesPerPixel == 0 || stride < width * bytesPerPixel) return false;
  rgba->resize(size_t(width) * size_t(height) * 4);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = pixels + size_t(y) * size_t(stride);
    uint8_t* out = rgba->data() + size_t(y) * size_t(width) * 4;
    for (int32_t x = 0; x < width; ++x, in += bytesPerPixel, out += 4) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = bytesPerPixel == 4 ? in[3] : 255;
    }
  }
  return true;
}

}  // namespace

bool CImage::Load(IGraphicsDevice* device, const std::string& path) {
  Release();
  if (device == nullptr) return false;
  KDImageATX image = kdGetImageATX(path.c_str(), KD_IMAGE_FORMAT_RGBA8888_ATX, 0);
  if (image == nullptr) return false;
  const int32_t width = kdGetImageIntATX(image, KD_IMAGE_WIDTH_ATX);
  const int32_t height = kdGetImageIntATX(image, KD_IMAGE_HEIGHT_ATX);
  std::vector<uint8_t> rgba;
  const bool decoded = width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
                       ToRgba(image, width, height, &rgba);
  kdFreeImageATX(image);
  if (!decoded) {
    kdLogMessagefKHR("[crossad] warning: can't load image %s\n", path.c_str());
    return false;
  }
  image_ = device->CreateImageRGBA(width, height, rgba.data());
  if (image_ == nullptr) return false;
  device_ = device;
  kdLogMessagefKHR("[crossad] loaded image: %s\n", path.c_str());
  return true;
}

void CImage::Release() {
  if (image_ != nullptr && device_ != nullptr) device_->ReleaseImage(image_);
  image_ = nullptr;
  device_ = nullptr;
}

}  // namespace crossad
