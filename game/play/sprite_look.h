// The looks game objects give their extra pictures through the sprites' own
// parameters: the colour (and so the alpha) and the scale. A sprite without
// a colour parameter keeps its look; a missing scale parameter is added.
#pragma once

#include "engine/vector.h"
#include "framework/color.h"

namespace Orix {
class SGxSprite;
class SGxSpriteColor;
}  // namespace Orix

// The sprite's colour parameter, or null (also for a null sprite).
Orix::SGxSpriteColor* SpriteColorParam(Orix::SGxSprite* sprite);
void SetSpriteColor(Orix::SGxSprite* sprite, const Color& color);
void SetSpriteAlpha(Orix::SGxSprite* sprite, int alpha);
void SetSpriteScale(Orix::SGxSprite* sprite, const Vector2& scale);
