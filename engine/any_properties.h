// A bag of named values read from XML: float, int, point, rectangle, bool or
// string. Names are unique ignoring letter case; a value read again replaces
// the old one whatever its type.
#pragma once

#include <boost/any.hpp>
#include <string>

#include "engine/dlinked.h"
#include "framework/stage_rect.h"

namespace VFS {
class IOArchive;
}

namespace Orix {

class AnyProperties {
 public:
  AnyProperties() = default;
  AnyProperties(const AnyProperties&) = delete;
  AnyProperties& operator=(const AnyProperties&) = delete;
  ~AnyProperties() { Clear(); }

  // The value of that name, or null.
  boost::any* Find(const std::string& name);
  const boost::any* Find(const std::string& name) const;
  // As Find; an absent name gets an empty value at the front.
  boost::any& FindOrCreate(const std::string& name);
  void Clear();

  // Typed getters: the value when the property exists and holds that type.
  const float* GetFloat(const std::string& name) const { return Get<float>(name); }
  const int* GetInt(const std::string& name) const { return Get<int>(name); }
  const Stage::TPoint<int>* GetPoint(const std::string& name) const { return Get<Stage::TPoint<int>>(name); }
  const Stage::TRect<int>* GetRect(const std::string& name) const { return Get<Stage::TRect<int>>(name); }
  const bool* GetBool(const std::string& name) const { return Get<bool>(name); }
  const std::string* GetString(const std::string& name) const { return Get<std::string>(name); }

  // Reads every child of the archive's current element as one property: its
  // name is the element's, its type that of the first of the attributes
  // "float", "int", "point", "rect", "bool" and "text" it carries, else the
  // element's text as a string.
  void Load(VFS::IOArchive& archive);

 private:
  struct Node : DLinked<Node> {
    std::string name;
    boost::any value;
  };

  template <class T>
  const T* Get(const std::string& name) const {
    return boost::any_cast<T>(Find(name));
  }

  DLinkedBase ring_;
};

}  // namespace Orix
