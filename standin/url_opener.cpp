#include "standin/url_opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace standin {
namespace {

URLOpener gOpener = nullptr;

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
  // Without a session opener xdg-open runs as long as the browser it starts:
  // a thread of its own collects it whenever it ends.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return 0;
}

}  // namespace

bool desktopOpenerAvailable() {
  if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) return false;
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  return !driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0);
}

int openURL(const char* url) {
  if (!url || !*url || url[0] == '-') return -1;
  if (gOpener) return gOpener(url);
  return desktopOpenerAvailable() ? spawnOpener(url) : -1;
}

void setURLOpener(URLOpener opener) {
  gOpener = opener;
}

}  // namespace standin
