// The interface every widget, dialog and text node measures and draws text
// through. The base measures 0 and draws nothing; bitmap fonts derive from it.
#pragma once

#include <cstdint>
#include <string>

#include "framework/color.h"
#include "framework/stage_rect.h"

namespace Stage {

class Graphics;

class Font {
 public:
  Font() = default;
  Font(const Font&) = default;
  Font& operator=(const Font&) = default;
  virtual ~Font() = default;

  virtual int GetAscent() { return ascent; }
  virtual int GetAscentPadding() { return ascentPadding; }
  virtual int GetDescent() { return height - ascent; }
  virtual int GetHeight() { return height; }
  virtual int GetLineSpacingOffset() { return lineSpacingOffset; }
  virtual int GetLineSpacing() { return height + lineSpacingOffset; }
  virtual int StringWidth(const std::string& /*text*/) { return 0; }
  virtual int CharWidth(char c) { return StringWidth(std::string(1, c)); }
  virtual int CharWidthKern(char c, char /*previous*/) { return CharWidth(c); }
  // The clip argument is informational: the context's own clip applies.
  virtual void DrawString(Graphics* /*g*/, float /*x*/, float /*y*/, const std::string& /*text*/,
                          const Color& /*color*/, const TRect<int>& /*clip*/) {}
  virtual Font* Duplicate() = 0;

  int32_t ascent = 0;
  int32_t ascentPadding = 0;
  int32_t height = 0;
  int32_t lineSpacingOffset = 0;
  int32_t spacing = 0;  // added to every advance followed by another character
};

}  // namespace Stage
