/*
 * Turns the fields of an anima description into parts of a sprite: drift, swing, scale, a cel grid
 * or a list of frame images. Both ways of storing frames keep to kMaxAnimaFrames: the count for
 * separate images is clamped, while a sheet's grid above the limit is refused and reported.
 */
#include "game/screens/anima_sprite_params.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "framework/app_base.h"
#include "framework/cel_grid.h"
#include "framework/image.h"
#include "game/app/anima_info.h"
#include "game/app/content_errors.h"

namespace {

constexpr float kScaleTolerance = 0.01f;

}  // namespace

void AnimaSpeedMover::Update(Orix::SGxSprite& sprite, float step) {
  sprite.pos.x += step * speed_[0];
  sprite.pos.y += step * speed_[1];
}

int AnimaFrameCount(const AnimaInfo& info) {
  // Rows or columns below 1 count as 1, and the 64-bit product cannot overflow before the clamp: 0
  // x 8 gives 8 frames, 100 x 100 gives 4096.
  const int64_t count = int64_t{std::max(info.rows, 1)} * std::max(info.cols, 1);
  return static_cast<int>(std::min<int64_t>(count, kMaxAnimaFrames));
}

void ApplyCelGrid(Stage::Image& image, const AnimaInfo& info) {
  if (info.rows < 1 || info.cols < 1) return;
  if (int64_t{info.rows} * info.cols > kMaxAnimaFrames) {
    ReportContentError("%s: Anima %s asks for %d x %d cels, more than the %d frames an anima may have; its picture "
                       "keeps the grid it had",
                       info.file.c_str(), info.name.str().c_str(), info.cols, info.rows, kMaxAnimaFrames);
    return;
  }
  std::string told;
  if (!Stage::FitCelGrid(image, info.cols, info.rows, &told)) {
    ReportContentError("%s: Anima %s %s", info.file.c_str(), info.name.str().c_str(), told.c_str());
  }
}

std::vector<Stage::Image*>* LoadAnimaFrames(const std::string& base, int count) {
  auto* frames = new std::vector<Stage::Image*>;
  Stage::AppBase* app = Stage::AppBase::Get();
  for (int i = 1; i <= count; ++i) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%02d", i);
    // A missing frame still takes its slot, so index i - 1 stays the picture numbered i.
    frames->push_back(app != nullptr ? app->GetImage(base + suffix) : nullptr);
  }
  return frames;
}

void AddAnimaSwing(Orix::SGxSprite& sprite, const AnimaInfo& info) {
  if (info.rotType == AnimaInfo::kRotNone || info.rotPeriod == 0.0f || info.rotSector == 0.0f) return;
  auto* rotater = new Orix::SGxSimpleSpriteRotater(info.rotSector, info.rotPhase);
  rotater->pivot = Vector2(info.pivot[0], info.pivot[1]);
  rotater->period = info.rotPeriod;
  rotater->mode = info.rotType;
  sprite.AddParam(rotater);
}

Orix::SGxSpriteScale* FindSpriteScale(Orix::SGxSprite& sprite) {
  Orix::SGxSpriteParamAccum params;
  sprite.VisitParams(params);
  return params.scale.get();
}

void SetSpriteScale(Orix::SGxSprite& sprite, float s) {
  if (Orix::SGxSpriteScale* scale = FindSpriteScale(sprite)) {
    // An existing parameter takes any s, so a sprite can return to exactly 1. The tolerance
    // matters only without one: 1.005 then adds nothing.
    scale->SetScale(Vector2(s, s));
  } else if (std::fabs(s - 1.0f) > kScaleTolerance) {
    sprite.AddParam(new Orix::SGxSpriteScale(Vector2(s, s)));
  }
}
