// A picture held by the panel's graphics device (the panel's sprite sheet).
#pragma once

#include <string>

#include "crossad/more_games_ui.h"

namespace crossad {

class CImage {
 public:
  CImage() = default;
  CImage(const CImage&) = delete;
  CImage& operator=(const CImage&) = delete;
  virtual ~CImage() { Release(); }

  // Decodes the image file at the platform path into RGBA pixels and hands
  // them to the device. False when the file cannot be decoded or the device
  // refuses it; the image held before is released either way.
  bool Load(IGraphicsDevice* device, const std::string& path);
  void Release();

  void* handle() const { return image_; }

 private:
  void* image_ = nullptr;
  IGraphicsDevice* device_ = nullptr;
};

}  // namespace crossad
