// The user defaults: string settings kept in a small text file in the
// documents folder ("userdefaults", one "key=value" line each, with '\\',
// '=' and line breaks escaped). Registered defaults answer keys the file lacks.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace standin {

// One line of the file into key and value; false for a line that does not
// parse (no '=', or an unknown or dangling escape).
bool parseUserDefaultsLine(const std::string& line, std::string& key, std::string& value);

class UserDefaults {
 public:
  // The one instance, over "userdefaults" in documentsPath(); its registered
  // defaults hold "KD_LOCALE" = currentLocaleIdentifier().
  static UserDefaults& standard();

  // The most the file may hold: a few settings and session keys need far
  // less; a larger file is kept aside unread (readOwnerFile).
  static constexpr size_t kMaxFileBytes = size_t{1} << 20;

  explicit UserDefaults(std::string filePath);

  std::optional<std::string> stringForKey(const std::string& key);
  void setString(const std::string& key, const std::string& value);
  void removeObject(const std::string& key);
  void registerDefault(const std::string& key, const std::string& value);
  // Writes the file (through a temporary file and a rename); false on failure.
  bool synchronize();

 private:
  void load();

  std::string filePath_;
  bool loaded_ = false;
  std::map<std::string, std::string> values_;
  std::map<std::string, std::string> registered_;
};

}  // namespace standin
