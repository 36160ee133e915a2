/*
 * Looks for the first size of a font that does not fit its glyphs and describes it in a sentence,
 * or returns an empty string when there is none. Layers are checked in turn, each up to its first
 * fault, and the default point size is tested once they have passed. The font data must be
 * complete by then, because the glyph heights and widths set the ranges.
 */
#include "framework/font_sizes.h"

#include <algorithm>

#include "framework/font_data.h"

namespace Stage {

namespace {

std::string Range(long low, long high) {
  return "from " + std::to_string(low) + " to " + std::to_string(high);
}

std::string Pair(long x, long y) {
  return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

// Both ends count: an extent of 20 accepts -20 and 20.
bool Within(long value, long extent) {
  return value >= -extent && value <= extent;
}

// Visible ASCII characters are quoted and the others, the space included, are given by number: 65
// becomes 'A' and 32 stays 32.
std::string CharText(int c) {
  return c > 32 && c < 127 ? std::string("'") + static_cast<char>(c) + "'" : std::to_string(c);
}

// What one layer's sizes do not fit, or empty.
std::string LayerFault(const FontLayer& layer) {
  const long height = layer.GetHeight();
  long extent = height;
  // A glyph can be wider than the layer is high. With height 20 and a glyph 32 wide, the spacing
  // may run from -32 to 32 while the ascent still stops at 20.
  for (const CharData& glyph : layer.chars) extent = std::max<long>(extent, glyph.imageRect.width);
  const std::string ofHeight = ", the height of its glyphs";
  const std::string ofExtent = ", the size of its glyphs";
  if (layer.ascent < 0 || layer.ascent > height)
    return "the ascent " + std::to_string(layer.ascent) + " is not " + Range(0, height) + ofHeight +
           " (LayerSetAscent)";
  // The ascent has passed its own check above, so 0 to ascent is a proper range here.
  if (layer.ascentPadding < 0 || layer.ascentPadding > layer.ascent)
    return "the ascent padding " + std::to_string(layer.ascentPadding) + " is not " + Range(0, layer.ascent) +
           ", its ascent (LayerSetAscentPadding)";
  if (!Within(layer.lineSpacingOffset, height))
    return "the line spacing offset " + std::to_string(layer.lineSpacingOffset) + " is not " +
           Range(-height, height) + ofHeight + " (LayerSetLineSpacingOffset)";
  if (!Within(layer.spacing, extent))
    return "the spacing " + std::to_string(layer.spacing) + " is not " + Range(-extent, extent) + ofExtent +
           " (LayerSetSpacing)";
  if (!Within(layer.offset.x, extent) || !Within(layer.offset.y, extent))
    return "the offset " + Pair(layer.offset.x, layer.offset.y) + " is not " + Range(-extent, extent) +
           ofExtent + " (LayerSetOffset)";
  for (int c = 0; c < 256; ++c) {
    const CharData& glyph = layer.chars[c];
    if (glyph.width < 0 || glyph.width > extent)
      return "the width " + std::to_string(glyph.width) + " of character " + CharText(c) + " is not " +
             Range(0, extent) + ofExtent + " (LayerSetCharWidths)";
    if (!Within(glyph.offset.x, extent) || !Within(glyph.offset.y, extent))
      return "the offset " + Pair(glyph.offset.x, glyph.offset.y) + " of character " + CharText(c) +
             " is not " + Range(-extent, extent) + ofExtent + " (LayerSetCharOffsets)";
  }
  // A maximum of -1 means no upper limit, so 12 to -1 is accepted and 12 to 10 is not.
  if (layer.minPointSize < -1 || layer.maxPointSize < -1 ||
      (layer.maxPointSize != -1 && layer.minPointSize > layer.maxPointSize))
    return "the point range " + Range(layer.minPointSize, layer.maxPointSize) +
           " holds no size (LayerPointRange)";
  if (layer.pointSize < 0)
    return "the point size " + std::to_string(layer.pointSize) + " is below 0 (LayerSetPointSize)";
  // Each colour travels with its command name, so one loop can name the right command in the
  // message.
  for (const auto& [colour, command] :
       {std::pair{&layer.colorMult, "LayerSetColorMult"}, std::pair{&layer.colorAdd, "LayerSetColorAdd"}}) {
    for (int channel : {colour->r, colour->g, colour->b, colour->a}) {
      if (channel >= 0 && channel <= 255) continue;
      return "a colour channel of " + std::to_string(channel) + " is not " + Range(0, 255) + " (" + command +
             ")";
    }
  }
  return std::string();
}

// A layer that takes part at that size, its glyphs at their own size (tags
// aside: they are the resources' to add).
bool TakesSize(const FontLayer& layer, int size) {
  const bool inRange = size >= layer.minPointSize && (layer.maxPointSize == -1 || size <= layer.maxPointSize);
  // Point size 0 fits each size in the range. A layer of point size 14 does not take size 12, even
  // when its range holds 12.
  return inRange && (layer.pointSize == 0 || layer.pointSize == size);
}

}  // namespace

std::string FontSizesFault(const FontData& data) {
  for (const auto& layer : data.fontLayers) {
    const std::string fault = LayerFault(*layer);
    if (fault.empty()) continue;
    std::string name;
    // The name is found by the layer's pointer: the last matching key wins, and a layer under no
    // key gets an empty name.
    for (const auto& [key, value] : data.layerMap) {
      if (value == layer.get()) name = key;
    }
    return "Layer " + name + ": " + fault;
  }
  // any_of is false for an empty list, so a font without layers is reported too.
  const bool taken = std::any_of(data.fontLayers.begin(), data.fontLayers.end(),
                                 [&](const auto& layer) { return TakesSize(*layer, data.defaultPointSize); });
  if (!taken)
    return "No layer takes the default point size " + std::to_string(data.defaultPointSize) +
           " (SetDefaultPointSize)";
  return std::string();
}

}  // namespace Stage
