// The looks game objects give their extra pictures through the sprites' own
// parameters: the colour (and so the alpha) and the scale. A sprite without
// a colour parameter keeps its look; a missing scale parameter is added.
#pragma once

#include "engine/vector.h"
#include "framework/color.h"

namespace Orix {
class SGxImageSprite;
class SGxSpriteColor;
}  // namespace Orix

// The sprite's colour parameter, or null (also for a null sprite).
Orix::SGxSpriteColor* SpriteColorParam(Orix::SGxImageSprite* sprite);
void SetSpriteColor(Orix::SGxImageSprite* sprite, const Color& color);
void SetSpriteAlpha(Orix::SGxImageSprite* sprite, int alpha);
void SetSpriteScale(Orix::SGxImageSprite* sprite, const Vector2& scale);
