// The damages the tests of damaged content make to a content file's text.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace damaged {

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every number of the text (digits with an optional sign and fraction) replaced by one.
inline std::string EveryNumber(const std::string& text, const char* number) {
  static const std::regex kNumber("-?[0-9]+(\\.[0-9]+)?");
  return std::regex_replace(text, kNumber, number);
}

// A document of one element inside another, `depth` deep.
inline std::string Nested(int depth) {
  std::string text = "<?xml version=\"1.0\"?>";
  for (int i = 0; i < depth; ++i) text += "<a>";
  for (int i = 0; i < depth; ++i) text += "</a>";
  return text;
}

}  // namespace damaged
