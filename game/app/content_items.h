// The walk every content reader of the game makes over an XML file: start
// tags and text items only, each with its section (the enclosing element
// names joined by "/") and its name (tag name or text).
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "framework/float_to_int.h"
#include "framework/xml_parser.h"

// The next start tag or text item; false at the end of the input or on a
// parse error (the file then ends with what was read).
inline bool NextContentItem(XMLParser& parser, XMLElement& item) {
  while (parser.NextElement(item)) {
    if (item.kind == XMLElement::kStart || item.kind == XMLElement::kText) return true;
  }
  return false;
}

// Why the reading of a file stopped short ("" when it was read to its end):
// the parser's error, or the end of the input with elements still open (a
// file cut at the end of a tag), and its line. Asked once every item was read.
inline std::string ParseFault(const XMLParser& parser) {
  if (parser.HasFailed()) return parser.GetErrorText() + " on line " + std::to_string(parser.GetLineNumber());
  if (parser.EndedInsideElement())
    return std::string(XMLParser::kUnexpectedEndOfFile) + " on line " +
           std::to_string(parser.GetLineNumber());
  return {};
}
