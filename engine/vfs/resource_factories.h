// The section resources of images and fonts, with their factories "Image"
// and "Font". Other kinds (GUI properties and widget prototypes) register
// their own factories next to their readers.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/vfs/resource_section.h"
#include "framework/image.h"

namespace VFS {

class ImageRes : public BaseRes {
 public:
  enum ImageFlags : uint8_t {
    kUseAlpha = 1,
    kPalettize = 2,
    kA4R4G4B4 = 4,
    kA8R8G8B8 = 8,
    kDDSurface = 16,
    kNoBits = 32,
    kMinSubdivide = 64,
  };
  // Frame lookups an image stored as frames may make; beyond it the frames
  // stay missing.
  static constexpr uint32_t kMaxFrames = 4096;

  bool Serialize(IOArchive& archive) override;
  // Looks the resolved path up in the tiles atlas; an image not found there
  // is taken to be stored as rows x cols frames named path + "_01", "_02"...
  bool Load(ResContext& context) override;
  boost::any GetAny() override { return image; }

  std::string alphaImage;
  std::string alphaGrid;
  uint32_t alphaColor = 0xFFFFFF;
  bool additive = false;
  uint8_t imageFlags = kUseAlpha | kPalettize;
  uint16_t rows = 1;
  uint16_t cols = 1;
  boost::intrusive_ptr<Stage::Image> image;
  std::vector<boost::intrusive_ptr<Stage::Image>> frames;
};

class FontRes : public BaseRes {
 public:
  bool Serialize(IOArchive& archive) override;
  // The map's font of the same id first; else "!ref:" + id through the map,
  // or an image font read from the resolved path.
  bool Load(ResContext& context) override;
  boost::any GetAny() override { return font; }

  std::string imagePath;
  std::string tags;
  std::shared_ptr<Stage::Font> font;
};

class ImageResFactory : public ResFactory {
 public:
  ImageResFactory() : ResFactory("Image") {}
  BaseResPtr Create() override { return std::make_shared<ImageRes>(); }
};

class FontResFactory : public ResFactory {
 public:
  FontResFactory() : ResFactory("Font") {}
  BaseResPtr Create() override { return std::make_shared<FontRes>(); }
};

}  // namespace VFS
