#include "standin/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "standin/owner_file.h"

namespace standin {
namespace {

const char* nonEmptyEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// The folder the program was started in, taken before anything runs: the
// platform enters the content folder at its start, and a relative name given
// to the program means a folder beside where it was started, before and
// after that.
const std::filesystem::path& startFolder() {
  static const std::filesystem::path folder = [] {
    std::error_code error;
    std::filesystem::path current = std::filesystem::current_path(error);
    return error ? std::filesystem::path(".") : current;
  }();
  return folder;
}
[[maybe_unused]] const bool startFolderTaken = !startFolder().empty();

// The name made absolute against the start folder, without a slash at its
// end (so that it names the folder itself, whatever stands there).
std::string fromStartFolder(const std::string& name) {
  std::filesystem::path path = name;
  if (path.is_relative()) path = (startFolder() / path).lexically_normal();
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string homeDirectory() {
  if (const char* home = nonEmptyEnvironment("HOME")) return home;
  if (const passwd* entry = getpwuid(getuid())) return entry->pw_dir;
  return "/tmp";
}

// "C" and "POSIX" (with or without an encoding) say nothing about the user's language.
bool isNeutralLocale(const std::string& locale) {
  const std::string base = locale.substr(0, locale.find_first_of(".@"));
  return base == "C" || base == "POSIX";
}

// The host's locale from LC_ALL, LC_MESSAGES or LANG, the first one set, with
// the encoding and modifier removed; empty for none or a neutral locale.
std::string hostLocale() {
  const char* value = nonEmptyEnvironment("LC_ALL");
  if (!value) value = nonEmptyEnvironment("LC_MESSAGES");
  if (!value) value = nonEmptyEnvironment("LANG");
  const std::string locale = value ? value : "";
  return isNeutralLocale(locale) ? "" : locale.substr(0, locale.find_first_of(".@"));
}

}  // namespace

std::string bundlePath() {
  if (const char* path = nonEmptyEnvironment("KD_APP_PATH")) return fromStartFolder(path);
  return startFolder().string();
}

std::string documentsPath() {
  std::string path;
  if (const char* data = nonEmptyEnvironment("KD_DATA_PATH")) {
    path = data;
  } else if (const char* xdg = nonEmptyEnvironment("XDG_DATA_HOME")) {
    path = std::string(xdg) + "/amberlantern";
  } else {
    path = homeDirectory() + "/.local/share/amberlantern";
  }
  path = fromStartFolder(path);
  makeOwnFolder(path, "the saved-data folder");  // a failure is told, and shows again when files are written
  return path;
}

std::string currentLocaleIdentifier() {
  std::string locale = hostLocale();
  return locale.empty() ? "en_US" : locale;
}

std::string firstPreferredLanguage() {
  std::string language;
  if (const char* list = nonEmptyEnvironment("LANGUAGE"))
    language = std::string(list).substr(0, std::strcspn(list, ":"));
  if (language.empty() || isNeutralLocale(language)) language = hostLocale();
  language = language.substr(0, language.find_first_of(".@"));
  std::replace(language.begin(), language.end(), '_', '-');
  return language.empty() ? "en" : language;
}

}  // namespace standin
