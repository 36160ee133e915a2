#include "standin/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace standin {
namespace {

const char* nonEmptyEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

std::string homeDirectory() {
  if (const char* home = nonEmptyEnvironment("HOME")) return home;
  if (const passwd* entry = getpwuid(getuid())) return entry->pw_dir;
  return "/tmp";
}

}  // namespace

std::string bundlePath() {
  if (const char* path = nonEmptyEnvironment("KD_APP_PATH")) return path;
  std::error_code error;
  std::filesystem::path current = std::filesystem::current_path(error);
  return error ? "." : current.string();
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
  std::error_code error;
  std::filesystem::create_directories(path, error);  // a failure shows when files are written
  return path;
}

std::string currentLocaleIdentifier() {
  const char* value = nonEmptyEnvironment("LC_ALL");
  if (!value) value = nonEmptyEnvironment("LC_MESSAGES");
  if (!value) value = nonEmptyEnvironment("LANG");
  std::string locale = value ? value : "";
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") return "en_US";
  return locale;
}

}  // namespace standin
