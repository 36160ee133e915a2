// Shared pieces of the stock widget tests: a font with fixed advances and
// listeners that record what they are told.
#pragma once

#include <string>
#include <vector>

#include "framework/font.h"
#include "framework/graphics.h"

namespace stocktest {

// Every character except NUL is `advance` pixels wide; nothing is drawn.
class FixedFont : public Stage::Font {
 public:
  explicit FixedFont(int advanceWidth = 6, int fontHeight = 12) : advance(advanceWidth) {
    height = fontHeight;
    ascent = fontHeight - 2;
  }
  int StringWidth(const std::string& text) override {
    int w = 0;
    for (char c : text) w += c == 0 ? 0 : advance;
    return w;
  }
  Stage::Font* Duplicate() override { return new FixedFont(*this); }
  int advance;
};

}  // namespace stocktest
