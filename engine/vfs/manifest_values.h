// Numbers in manifest attributes, read the way a C scanf would read them
// ("%d", "%x", "%lf"): leading blanks skipped, the longest number taken, the
// rest ignored. Text without a number leaves the caller's default.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace VFS {

using AttributeMap = std::map<std::string, std::string>;

// The attribute's text, or null when the element lacks it.
const std::string* FindAttribute(const AttributeMap& attributes, const char* name);
bool HasAttribute(const AttributeMap& attributes, const char* name);
// Out-of-range values are clamped to the type's range.
int32_t ParseDecimal(const std::string& text, int32_t defaultValue);
uint32_t ParseHex(const std::string& text, uint32_t defaultValue);
double ParseDouble(const std::string& text, double defaultValue);
// Comma-separated decimals; entries without a number count as 0.
std::vector<int32_t> ParseDecimalList(const std::string& text);

}  // namespace VFS
