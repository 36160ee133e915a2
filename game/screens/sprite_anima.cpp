/*
 * Builds an animated sprite from an AnimaInfo and runs it under its screen's pause. The
 * constructor settles the picture or the list of frames first, then adds a sprite parameter for
 * each behaviour the description turns on. UpdateParams steps those parameters, and reads the
 * shared counter through its pointer on every call, so a pause takes effect at the next step.
 * DrawAt draws the sprite by itself, outside a scene.
 */
#include "game/screens/sprite_anima.h"

#include <cmath>

#include "engine/random.h"
#include "engine/sgx/sgx_context.h"
#include "engine/sgx/stage_render.h"
#include "framework/app_base.h"
#include "framework/image.h"
#include "game/screens/anima_sprite_params.h"
#include "platform/kd_string.h"
#include "standin/log_text.h"

namespace {

// Below this squared speed a sprite does not drift.
constexpr float kMinSquaredSpeed = 1.1920929e-7f;

}  // namespace

SpriteAnima::SpriteAnima(const AnimaInfo& info, int* pauseCounter)
    : Orix::SGxSprite(nullptr, true, info.add), info_(info), pauseCounter_(pauseCounter) {
  const std::string& base = info_.path;
  const int frameCount = AnimaFrameCount(info_);
  Stage::AppBase* app = Stage::AppBase::Get();
  Stage::Image* picture = app != nullptr ? app->GetImage(base) : nullptr;
  std::vector<Stage::Image*>* frameList = nullptr;
  if (picture != nullptr) {
    ApplyCelGrid(*picture, info_);
  } else {
    frameList = LoadAnimaFrames(base, frameCount);
    if (frameList->empty() || frameList->front() == nullptr) {
      // Fatal, as every picture the content lacks at start-up: one line
      // naming it and where the content was looked for, and the program ends.
      if (app != nullptr) {
        app->ShowContentError("Unable to load image: " + base);
      } else {
        kdLogMessagefKHR("Fatal Error: Unable to load image: %s\n", standin::logSafe(base).c_str());
      }
    }
  }
  pos = info_.pos;
  angle = info_.angle;
  // A list of frames counts by its real length, a single picture by the frame count worked out
  // from the description.
  const bool severalFrames = frameList != nullptr ? frameList->size() > 1 : frameCount > 1;
  if (info_.fps != 0.0f && severalFrames) {
    auto* framer = new Orix::SGxSpriteSimpleFramer(info_.fps, info_.animation);
    // A random start time keeps sprites with the same strip from playing in step.
    framer->SetTime(Orix::RandF(0.0f, static_cast<float>(frameCount)));
    AddParam(framer);
  }
  SetImage(picture, true, info_.add);
  if (frameList != nullptr) SetFrames(frameList);
  // Compares squares, so no root is needed: a speed of (0.0003, 0) gives 0.00000009, which is
  // below the limit, and adds no mover.
  if (info_.speed[0] * info_.speed[0] + info_.speed[1] * info_.speed[1] > kMinSquaredSpeed) {
    AddParam(new AnimaSpeedMover(info_.speed[0], info_.speed[1]));
  }
  if (info_.scale != 1.0f) SetSpriteScale(*this, info_.scale);
  if (info_.rect[2] > 0 && info_.rect[3] >= 1) {
    AddParam(new Orix::SGxSpriteTiler({info_.rect[0], info_.rect[1], info_.rect[2], info_.rect[3]},
                                      info_.tiledist[0], info_.tiledist[1], false));
  }
  AddAnimaSwing(*this, info_);
}

SpriteAnima::~SpriteAnima() = default;

void SpriteAnima::UpdateParams(float step) {
  // Without a counter the sprite is never held.
  if (pauseCounter_ != nullptr && *pauseCounter_ > 0) return;
  SGxSprite::UpdateParams(step);
}

void SpriteAnima::DrawAt(Stage::Graphics* g, const Vector3& position) {
  if (!HasImage()) return;
  Orix::StageRender render(g);
  Orix::SGxContext context;
  context.pos = position;
  Render(render, context);
}
