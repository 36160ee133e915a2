/*
 * Reaches a sprite's colour and scale by letting the sprite fill an accumulator with its
 * parameters, then writes through the pointers found there.
 */
#include "game/play/sprite_look.h"

#include "engine/sgx/sgx_sprite.h"
#include "engine/sgx/sgx_sprite_params.h"

Orix::SGxSpriteColor* SpriteColorParam(Orix::SGxSprite* sprite) {
  if (sprite == nullptr) return nullptr;
  Orix::SGxSpriteParamAccum params;
  sprite->VisitParams(params);
  // The raw pointer outlives the accumulator, so it is good only while the sprite keeps the
  // parameter.
  return params.color.get();
}

void SetSpriteColor(Orix::SGxSprite* sprite, const Color& color) {
  if (Orix::SGxSpriteColor* param = SpriteColorParam(sprite)) param->color = color;
}

void SetSpriteAlpha(Orix::SGxSprite* sprite, int alpha) {
  if (Orix::SGxSpriteColor* param = SpriteColorParam(sprite)) param->color.a = alpha;
}

void SetSpriteScale(Orix::SGxSprite* sprite, const Vector2& scale) {
  if (sprite == nullptr) return;
  Orix::SGxSpriteParamAccum params;
  sprite->VisitParams(params);
  if (params.scale) {
    params.scale->SetScale(scale);
  } else {
    sprite->AddParam(new Orix::SGxSpriteScale(scale));
  }
}
