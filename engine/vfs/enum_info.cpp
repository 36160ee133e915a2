/*
 * Translates between enumeration values and their names by offset into one table, whose entry 0
 * belongs to min_.
 */
#include "engine/vfs/enum_info.h"

#include "engine/ascii.h"

namespace VFS {

int32_t TheEnumInfo::FindValue(const char* name) const {
  if (name == nullptr) return min_;
  // A 64-bit counter keeps v - min_ from overflowing on wide ranges.
  for (int64_t v = max_; v > min_; --v) {
    const char* candidate = names_[v - min_];
    if (candidate != nullptr && Orix::EqualsNoCase(candidate, name)) return static_cast<int32_t>(v);
  }
  return min_;
}

const char* TheEnumInfo::GetName(int32_t index) const {
  if (index < 0 || int64_t{index} > int64_t{max_} - min_) return "";
  return names_[index];
}

}  // namespace VFS
