// The walk every content reader of the game makes over an XML file: start
// tags and text items only, each with its section (the enclosing element
// names joined by "/") and its name (tag name or text).
#pragma once

#include <cstdint>
#include <limits>

#include "framework/xml_parser.h"

// The next start tag or text item; false at the end of the input or on a
// parse error (the file then ends with what was read).
inline bool NextContentItem(XMLParser& parser, XMLElement& item) {
  while (parser.NextElement(item)) {
    if (item.kind == XMLElement::kStart || item.kind == XMLElement::kText) return true;
  }
  return false;
}

// A float read from content as a whole number, truncated toward 0 and held
// in the int range (a plain conversion of a value outside it is undefined).
inline int32_t TruncateToInt(float value) {
  if (!(value == value)) return 0;  // NaN
  if (value >= 2147483520.0f) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}
