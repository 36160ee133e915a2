#include "standin/url_opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace standin {
namespace {

std::vector<std::string>& taken() {
  static std::vector<std::string> urls;
  return urls;
}

bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

int spawnOpener(const char* url) {
  // The address goes to the opener as one argument, never through a shell.
  char opener[] = "xdg-open";
  char* argv[] = {opener, const_cast<char*>(url), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

}  // namespace

bool desktopOpenerAvailable() {
  if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) return false;
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  return !driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0);
}

int openURL(const char* url) {
  if (!url || !*url || url[0] == '-') return -1;
  if (desktopOpenerAvailable() && spawnOpener(url) != 0) return -1;
  taken().emplace_back(url);
  return 0;
}

const std::vector<std::string>& openedURLs() {
  return taken();
}

}  // namespace standin
