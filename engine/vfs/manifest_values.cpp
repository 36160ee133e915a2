/*
 * Looks up attribute texts and turns them into numbers with the C library's strto functions. Each
 * parser tells "no number" by the end pointer not having moved and then gives the caller's
 * default; otherwise trailing text is ignored. ParseDecimalList splits at commas and runs every
 * piece through ParseDecimal.
 */
#include "engine/vfs/manifest_values.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace VFS {

const std::string* FindAttribute(const AttributeMap& attributes, const char* name) {
  auto found = attributes.find(name);
  return found == attributes.end() ? nullptr : &found->second;
}

bool HasAttribute(const AttributeMap& attributes, const char* name) {
  return attributes.count(name) != 0;
}

int32_t ParseDecimal(const std::string& text, int32_t defaultValue) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  long long value = std::strtoll(begin, &end, 10);
  if (end == begin) return defaultValue;
  // strtoll itself stops at the limits of long long, so even longer digit strings end up clamped
  // here: "99999999999" gives 2147483647.
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

uint32_t ParseHex(const std::string& text, uint32_t defaultValue) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  unsigned long long value = std::strtoull(begin, &end, 16);
  if (end == begin) return defaultValue;
  if (errno == ERANGE || value > std::numeric_limits<uint32_t>::max())
    return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(value);
}

double ParseDouble(const std::string& text, double defaultValue) {
  const char* begin = text.c_str();
  char* end = nullptr;
  double value = std::strtod(begin, &end);
  // "inf", "nan" and an overflow such as "1e999" give the default.
  if (end == begin || !std::isfinite(value)) return defaultValue;
  return value;
}

std::vector<int32_t> ParseDecimalList(const std::string& text) {
  std::vector<int32_t> values;
  size_t start = 0;
  // The <= keeps the piece after a last comma: "5," gives 5 and 0, and an empty text gives a
  // single 0.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    values.push_back(ParseDecimal(text.substr(start, comma - start), 0));
    start = comma + 1;
  }
  return values;
}

}  // namespace VFS
