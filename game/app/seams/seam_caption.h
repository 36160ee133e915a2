// The one picture of the stand-in screens: a filled area with a caption in
// its middle (the menu font), until the real screens draw themselves.
#pragma once

#include <string>

#include "framework/color.h"

namespace Stage {
class Graphics;
class Widget;
}  // namespace Stage

void DrawSeamCaption(const Stage::Widget& widget, Stage::Graphics* g, const Color& fill, const Color& ink,
                     const std::string& caption);
