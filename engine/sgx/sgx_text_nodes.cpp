/*
 * Draws one or several lines of text, placing each by its own width and by the font's ascent
 * around the context position. Both Render methods set font and colour first, then add the offsets
 * chosen by the alignment flags. Without a font the offsets are 0, but the text still goes to
 * DrawString.
 */
#include "engine/sgx/sgx_text_nodes.h"

#include "engine/sgx/render.h"
#include "engine/sgx/sgx_context.h"
#include "engine/sgx/sgx_primitives.h"
#include "framework/font.h"

namespace Orix {

namespace {

int WidthOf(Stage::Font* font, const std::string& line) {
  return font != nullptr ? font->StringWidth(line) : 0;
}

int HalfAscent(Stage::Font* font) {
  return font != nullptr ? font->GetAscent() / 2 : 0;
}

float OffsetX(uint32_t flags, int width) {
  // Code 1 ends the line at the anchor, code 2 starts it there, and others centre it: a width of
  // 101 gives -50.
  switch (AlignX(flags)) {
    case 1:
      return static_cast<float>(-width);
    case 2:
      return 0.0f;
    default:
      return static_cast<float>(-(width / 2));
  }
}

// The first baseline below the anchor.
float OffsetY(uint32_t flags, int halfAscent) {
  switch (AlignY(flags)) {
    case 1:
      return 0.0f;
    case 2:
      // Built from the halved ascent, so an odd 15 gives 14.
      return static_cast<float>(2 * halfAscent);
    default:
      return static_cast<float>(halfAscent);
  }
}

}  // namespace

void SGxText::Render(Orix::Render& render, const SGxContext& context) {
  render.SetFont(context.font);
  render.SetColor(context.color);
  const float x = OffsetX(flags, WidthOf(context.font, text));
  const float y = OffsetY(flags, HalfAscent(context.font));
  render.DrawString(text, {context.pos.x + x, context.pos.y + y});
}

std::vector<std::string> SGxWrappedText::SplitLines(const std::string& text) {
  // Starts with one line, so empty text still yields one empty line, and a pair at the end adds
  // another.
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      lines.emplace_back();
      ++i;
    } else {
      lines.back() += text[i];
    }
  }
  return lines;
}

void SGxWrappedText::Render(Orix::Render& render, const SGxContext& context) {
  render.SetFont(context.font);
  render.SetColor(context.color);
  const int halfAscent = HalfAscent(context.font);
  const int ascent = context.font != nullptr ? context.font->GetAscent() : 0;
  const std::vector<std::string> lines = SplitLines(text);
  // For an ascent of 20, centred lines sit at 10, 30 and 50; code 1 moves just the first, to 0.
  for (size_t k = 0; k < lines.size(); ++k) {
    const float x = OffsetX(flags, WidthOf(context.font, lines[k]));
    // Every line after the first sits one ascent below the one before, as
    // for centred text, whatever the first line's rule.
    const float y = k == 0
                        ? OffsetY(flags, halfAscent)
                        : static_cast<float>(halfAscent) + static_cast<float>(k) * static_cast<float>(ascent);
    render.DrawString(lines[k], {context.pos.x + x, context.pos.y + y});
  }
}

}  // namespace Orix
