// Name tables of enumerations as files spell them. Names are compared
// without regard to letter case; an unknown name gives the first value.
#pragma once

#include <cstdint>

namespace VFS {

class EnumInfo {
 public:
  virtual int32_t GetMin() const = 0;
  virtual int32_t GetMax() const = 0;
  virtual int32_t FindValue(const char* name) const = 0;
  // Name of the value GetMin() + index.
  virtual const char* GetName(int32_t index) const = 0;

 protected:
  ~EnumInfo() = default;
};

// A table of max - min + 1 names; the name of value v is names[v - min].
class TheEnumInfo final : public EnumInfo {
 public:
  TheEnumInfo(int32_t min, int32_t max, const char* const* names) : min_(min), max_(max), names_(names) {}

  int32_t GetMin() const override { return min_; }
  int32_t GetMax() const override { return max_; }
  // Searched from the last value down; the first name is never compared,
  // since no match gives it anyway.
  int32_t FindValue(const char* name) const override;
  const char* GetName(int32_t index) const override;

 private:
  int32_t min_;
  int32_t max_;
  const char* const* names_;
};

}  // namespace VFS
