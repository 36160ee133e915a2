/*
 * Keeps string settings in two maps: values_, filled from the file on first use and changed by the
 * setters, and registered_, which is asked only when values_ lacks the key and is never written
 * out. Changes stay in memory until synchronize() rewrites the whole file from values_. Keys and
 * values are escaped on the way out and unescaped on the way in, so a raw '=' can split a line and
 * a line break can end it.
 */
#include "standin/user_defaults.h"

#include <cstdio>
#include <sstream>

#include "standin/owner_file.h"
#include "standin/paths.h"

namespace standin {
namespace {

// Key "a=b" with value "1\2" is written as a\eb=1\\2.
std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '=':
        out += "\\e";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

// Undoes escape(); false for a dangling or unknown escape.
bool unescape(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // Steps onto the character after the backslash; a text ending in a lone backslash has none.
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\':
        out += '\\';
        break;
      case 'e':
        out += '=';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

bool parseUserDefaultsLine(const std::string& line, std::string& key, std::string& value) {
  // The first '=' splits the line, since escape() leaves none in a key; "a=b=c" gives "a" and
  // "b=c".
  size_t equals = line.find('=');
  return equals != std::string::npos && unescape(line.substr(0, equals), key) &&
         unescape(line.substr(equals + 1), value);
}

UserDefaults& UserDefaults::standard() {
  static UserDefaults* defaults = [] {
    auto* d = new UserDefaults(documentsPath() + "/userdefaults");
    d->registerDefault("KD_LOCALE", currentLocaleIdentifier());
    return d;
  }();
  return *defaults;
}

UserDefaults::UserDefaults(std::string filePath) : filePath_(std::move(filePath)) {}

void UserDefaults::load() {
  if (loaded_) return;
  // Set before reading, so a missing file is not tried again.
  loaded_ = true;
  const std::optional<std::string> text = readOwnerFile(filePath_, kMaxFileBytes);
  if (!text) return;
  std::istringstream file(*text);
  std::string line;
  while (std::getline(file, line)) {
    std::string key;
    std::string value;
    // Lines that do not parse are skipped; the rest of the file still counts.
    if (!parseUserDefaultsLine(line, key, value)) continue;
    // For a repeated key the last line wins.
    values_[key] = value;
  }
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) {
  load();
  if (auto it = values_.find(key); it != values_.end()) return it->second;
  if (auto it = registered_.find(key); it != registered_.end()) return it->second;
  return std::nullopt;
}

void UserDefaults::setString(const std::string& key, const std::string& value) {
  // Loading first keeps a later load from overwriting the new value with the file's.
  load();
  values_[key] = value;
}

void UserDefaults::removeObject(const std::string& key) {
  load();
  // A registered default for the key shows through again.
  values_.erase(key);
}

void UserDefaults::registerDefault(const std::string& key, const std::string& value) {
  registered_[key] = value;
}

bool UserDefaults::synchronize() {
  // Without this, an object not yet used would replace the file with an empty one.
  load();
  std::string text;
  for (const auto& [key, value] : values_) text += escape(key) + '=' + escape(value) + '\n';
  // The file holds the player's session secret: readable by its owner alone.
  return replaceOwnerFile(filePath_, text);
}

}  // namespace standin
