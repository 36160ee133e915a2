// The names one list of a content file gives (the levels of a location, the
// objects of a level, the keys of a string table...), to find an entry that
// gives a name the list gave before. The game keys saved progress and
// look-ups by these names: a second entry of one would overwrite the first
// one's state, or never be found, in silence. Its reader leaves it out and
// tells it instead.
#pragma once

#include <set>
#include <string>

class ListedNames {
 public:
  // what: how the line calls an entry ("level", "object", "key").
  ListedNames(std::string file, std::string what, bool ignoreCase = false);

  // True for a name the list has not given yet (an empty name names nothing
  // and is never counted). For a name given again, false, told in one line
  // naming the file and the name: "<file>: <what> <name> is listed twice;
  // the second is left out" (or what `outcome` says follows).
  bool First(const std::string& name, const char* outcome = kLeftOut);
  // The same, with how the line calls this entry when it differs from the
  // list's word ("close-up" among the levels of a location).
  bool First(const std::string& name, const std::string& what, const char* outcome);

  static constexpr char kLeftOut[] = "the second is left out";

 private:
  std::string file_;
  std::string what_;
  bool ignoreCase_;
  std::set<std::string> given_;
};
