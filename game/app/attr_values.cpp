#include "game/app/attr_values.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "framework/string_utils.h"
#include "framework/xml_parser.h"
#include "platform/kd_attrib.h"

namespace {

const std::string kEmptyText;

// Converting a double outside the float range is undefined; content texts may
// hold anything, so values saturate and a NaN reads as no number (0).
float SaturateToFloat(double value) {
  if (std::isnan(value)) return 0.0f;
  if (value > FLT_MAX) return FLT_MAX;
  if (value < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(value);
}

int ReadIntValue(const char* text) {
  return kdStrtol(text, nullptr, 10);
}

float ReadFloatValue(const char* text) {
  return SaturateToFloat(std::strtod(text, nullptr));
}

template <class T, class Read>
int ParseList(const std::string& text, T* out, int n, Read read) {
  if (text.empty()) return 0;
  int count = 0;
  size_t position = 0;
  while (count < n) {
    out[count++] = read(text.c_str() + position);
    size_t comma = text.find(',', position);
    if (comma == std::string::npos) break;
    position = comma + 1;
  }
  return count;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of a text the framework's integer syntax accepted, saturated at
// the int range instead of wrapping.
int SaturatedIntValue(const std::string& text) {
  const bool negative = !text.empty() && text[0] == '-';
  const bool hex = text.find_first_of("xX") != std::string::npos;
  const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  long long magnitude = 0;
  for (char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) continue;  // the sign and the "x"
    magnitude = magnitude * (hex ? 16 : 10) + digit;
    if (magnitude > limit) {
      magnitude = limit;
      break;
    }
  }
  return static_cast<int>(negative ? -magnitude : magnitude);
}

// An optional "-" and decimal digits, or "0x" (or "0X") and hexadecimal
// digits, the whole text. The framework's parser also takes "0x" alone and a
// "-" before the "x" ("-x5"), which content must not read as numbers.
bool IsIntegerText(const std::string& text) {
  const bool hex = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const size_t first = hex ? 2 : (!text.empty() && text[0] == '-' ? 1 : 0);
  if (first >= text.size()) return false;
  for (size_t i = first; i < text.size(); ++i) {
    const char c = text[i];
    if (hex ? HexDigit(c) < 0 : (c < '0' || c > '9')) return false;
  }
  return true;
}

// The framework's float syntax lets a lone "-" or "." through; a number
// needs at least one digit.
bool HasDigit(const std::string& text) {
  return text.find_first_of("0123456789") != std::string::npos;
}

}  // namespace

const std::string& AttrText(const XMLElement& element, const std::string& name) {
  auto found = element.attributes.find(name);
  return found == element.attributes.end() ? kEmptyText : found->second;
}

bool HasAttr(const XMLElement& element, const std::string& name) {
  return element.attributes.count(name) != 0;
}

int ParseIntList(const std::string& text, int* out, int n) {
  return ParseList(text, out, n, ReadIntValue);
}

int ParseFloatList(const std::string& text, float* out, int n) {
  return ParseList(text, out, n, ReadFloatValue);
}

bool ParseFloat(const std::string& text, float* out) {
  double value = 0.0;
  if (!HasDigit(text) || !Stage::StringToDouble(text, &value)) return false;
  *out = SaturateToFloat(value);
  return true;
}

bool ParseInt(const std::string& text, int* out) {
  if (!IsIntegerText(text)) return false;
  *out = SaturatedIntValue(text);
  return true;
}

int ParseIntOr(const std::string& text, int fallback) {
  int value = fallback;
  ParseInt(text, &value);
  return value;
}

Color ParseColor(const std::string& text) {
  int channels[4] = {0, 0, 0, 0};
  ParseIntList(text, channels, 4);
  return Color(channels[0], channels[1], channels[2], channels[3]);
}
