#include "standin/url_opener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace standin {
namespace {

URLOpener gOpener = nullptr;

bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// What the opener and the browser it starts need of the environment: where
// programs are, the user, the language, and the desktop session to show on.
// Nothing else of the game's goes to them (its settings carry secrets).
bool isDesktopVariable(const char* entry) {
  static const char* const kNames[] = {"PATH",
                                       "HOME",
                                       "USER",
                                       "LOGNAME",
                                       "SHELL",
                                       "LANG",
                                       "LANGUAGE",
                                       "DISPLAY",
                                       "WAYLAND_DISPLAY",
                                       "XAUTHORITY",
                                       "DBUS_SESSION_BUS_ADDRESS",
                                       "DESKTOP_SESSION",
                                       "BROWSER"};
  static const char* const kPrefixes[] = {"LC_", "XDG_"};
  const char* equals = std::strchr(entry, '=');
  if (!equals) return false;
  const size_t length = static_cast<size_t>(equals - entry);
  for (const char* name : kNames)
    if (std::strlen(name) == length && std::strncmp(entry, name, length) == 0) return true;
  for (const char* prefix : kPrefixes)
    if (std::strncmp(entry, prefix, std::strlen(prefix)) == 0) return true;
  return false;
}

int spawnOpener(const char* url) {
  // The address goes to the opener as one argument, never through a shell.
  char opener[] = "xdg-open";
  char* argv[] = {opener, const_cast<char*>(url), nullptr};
  std::vector<char*> environment;
  for (char** entry = environ; entry && *entry; ++entry)
    if (isDesktopVariable(*entry)) environment.push_back(*entry);
  environment.push_back(nullptr);
  // None of the game's open files goes with it (its logs, its sound banks):
  // the standard three lead nowhere, every other descriptor is closed.
  posix_spawn_file_actions_t files;
  if (posix_spawn_file_actions_init(&files) != 0) return -1;
  bool ready = true;
  for (int fd = 0; fd < 3; ++fd)
    ready = ready &&
            posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0) == 0;
  ready = ready && posix_spawn_file_actions_addclosefrom_np(&files, 3) == 0;
  pid_t pid = 0;
  const bool started = ready && posix_spawnp(&pid, opener, &files, nullptr, argv, environment.data()) == 0;
  posix_spawn_file_actions_destroy(&files);
  if (!started) return -1;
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
