// Text helpers of the game's windows and boards: colour codes, splitting,
// word wrap with justification, the "\n" escape, a rotating list of remarks
// and colour channels as floats. The number and list readers of content
// texts are in attr_values.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/color.h"
#include "game/app/attr_values.h"
#include "game/app/string_pool.h"

namespace Stage {
class Font;
}

// A colour code is "^" and 7 more characters and has no width; "^^" stands
// for one "^". A "^" too near the end of the text to start a code is a
// plain character.
constexpr size_t kColorCodeLength = 8;

// The font's height minus twice its ascent; 0 without a font.
int FontInnerHeight(Stage::Font* font);
// The text as drawn: colour codes removed, "^^" as "^".
std::string StripColorCodes(const std::string& text);
// The font's width of the text without its colour codes; 0 without a font.
int StringWidthNoColorCodes(Stage::Font* font, const std::string& text);

// Splits at every occurrence of the separator; empty pieces (a separator at
// the end gives one) are dropped when asked. An empty separator gives the
// whole text as one piece.
std::vector<std::string> SplitString(const std::string& text, const std::string& separator, bool dropEmpty);
std::vector<std::vector<std::string>> SplitStrings(const std::vector<std::string>& texts,
                                                   const std::string& separator, bool dropEmpty);

// Lays paragraphs of words out in lines of at most width pixels (a separating
// space counts as 1); too wide words are broken between characters. With
// justify, every line but the last (and but one followed by an empty line) is
// widened by doubling spaces from the left up to the widest line. Lines are
// joined by line feeds.
std::string WrapText(const std::vector<std::vector<std::string>>& paragraphs, Stage::Font* font, int width,
                     bool justify);

// Every backslash followed by "n" becomes one line feed.
void ExpandNewlines(std::string& text);

// Texts handed out in turn; an entry without repeat is handed out once.
struct RotatingTextList {
  struct Entry {
    PooledString text;
    bool repeat = false;
  };

  // The next text, "" for an empty list.
  PooledString Next();

  int32_t index = 0;
  std::vector<Entry> entries;
};

// Red, green, blue and alpha as floats 0..255.
void ColorToFloats(const Color& color, float out[4]);
