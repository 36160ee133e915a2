// A font without glyphs: every metric is 0, strings measure 0 and draw
// nothing. Widgets without a font of their own fall back to it.
#pragma once

#include <string>

#include "framework/font.h"

namespace Stage {

class SysFont : public Font {
 public:
  // The face and size are accepted and not used.
  SysFont() = default;
  SysFont(const std::string& /*face*/, int /*size*/) {}
  Font* Duplicate() override { return new SysFont(); }
};

}  // namespace Stage
