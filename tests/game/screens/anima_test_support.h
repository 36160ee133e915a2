// The application the board-animation and game-object tests run in: a
// framework application without a window whose atlas holds named records of
// chosen sizes (never drawn, so no pages), over a temporary mounted folder for
// the ".raw" masks and anima containers.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/sgx/sgx_sprite.h"
#include "engine/sgx/sgx_sprite_params.h"
#include "framework/image.h"
#include "framework/tiles_atlas.h"
#include "game/app/anima_info.h"
#include "tests/engine/resource_test_support.h"

namespace animatest {

struct AtlasImage {
  std::string name;  // below "res/"
  int width;
  int height;
};

inline void InstallSizedAtlas(const std::vector<AtlasImage>& images) {
  std::vector<std::string> names;
  for (const AtlasImage& image : images) names.push_back(image.name);
  restest::InstallAtlas(names);
  for (const AtlasImage& image : images) {
    Stage::Image* record = Stage::FindTile(("res/" + image.name).c_str());
    if (record == nullptr) continue;
    record->width = static_cast<int16_t>(image.width);
    record->height = static_cast<int16_t>(image.height);
    Stage::Image::Release(record);
  }
}

// An anima description at a board position with everything else default.
inline boost::intrusive_ptr<AnimaInfo> MakeInfo(const std::string& path, float x = 0.0f, float y = 0.0f) {
  boost::intrusive_ptr<AnimaInfo> info(new AnimaInfo);
  info->path = path;
  info->name = PooledString(path);
  info->pos = Vector3(x, y, 0.0f);
  return info;
}

// The sprite's parameters, one of each kind.
struct SpriteParams {
  boost::intrusive_ptr<Orix::SGxSpriteTiler> tiler;
  boost::intrusive_ptr<Orix::SGxSpriteMover> mover;
  boost::intrusive_ptr<Orix::SGxSpriteFramer> framer;
  boost::intrusive_ptr<Orix::SGxSpriteRotater> rotater;
  boost::intrusive_ptr<Orix::SGxSpriteColor> color;
  boost::intrusive_ptr<Orix::SGxSpriteScale> scale;
};

inline SpriteParams ParamsOf(Orix::SGxSprite& sprite) {
  Orix::SGxSpriteParamAccum accum;
  sprite.VisitParams(accum);
  return {accum.tiler, accum.mover, accum.framer, accum.rotater, accum.color, accum.scale};
}

}  // namespace animatest
