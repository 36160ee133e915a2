#include "standin/user_defaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "standin/paths.h"

namespace standin {
namespace {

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
  loaded_ = true;
  std::ifstream file(filePath_);
  std::string line;
  while (std::getline(file, line)) {
    std::string key;
    std::string value;
    // Lines that do not parse are skipped; the rest of the file still counts.
    if (!parseUserDefaultsLine(line, key, value)) continue;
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
  load();
  values_[key] = value;
}

void UserDefaults::removeObject(const std::string& key) {
  load();
  values_.erase(key);
}

void UserDefaults::registerDefault(const std::string& key, const std::string& value) {
  registered_[key] = value;
}

bool UserDefaults::synchronize() {
  load();
  std::string text;
  for (const auto& [key, value] : values_) text += escape(key) + '=' + escape(value) + '\n';
  // The file holds the player's session secret: readable by its owner alone,
  // also when an older file or temporary had wider permissions.
  const std::string temporary = filePath_ + ".tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool written = fchmod(fd, 0600) == 0;
  for (size_t done = 0; written && done < text.size();) {
    const ssize_t count = write(fd, text.data() + done, text.size() - done);
    if (count < 0 && errno == EINTR) continue;
    written = count > 0;
    if (written) done += static_cast<size_t>(count);
  }
  written = fsync(fd) == 0 && written;
  if (close(fd) != 0) written = false;
  if (!written) {
    std::remove(temporary.c_str());
    return false;
  }
  return std::rename(temporary.c_str(), filePath_.c_str()) == 0;
}

}  // namespace standin
