// The mount list: adding and removing mounts, the default set made at start,
// and the cached locale that picks localised resource folders.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/kd_archive.h"
#include "platform/kd_attrib.h"
#include "platform/kd_file.h"
#include "platform/kd_mount_internal.h"
#include "platform/kd_platform.h"
#include "platform/kd_string.h"
#include "standin/log_text.h"
#include "standin/paths.h"

namespace {

Mount* head = nullptr;
MountDriverInit httpDriverInit = nullptr;
constexpr KDsize kLocaleSize = 6;
char localeCache[kLocaleSize] = {};

Mount* lastMount() {
  Mount* mount = head;
  while (mount && mount->next) mount = mount->next;
  return mount;
}

}  // namespace

const char* mountEnvValue(const char* name) {
  return envGet(name);
}

void mountLog(const char* format, const char* typeName, const char* path) {
  // A mount's path names a folder or an archive of the content or the data.
  kdLogMessagefKHR(format, typeName ? typeName : "", standin::logSafe(path ? path : "").c_str());
}

Mount* mountFirst() {
  return head;
}

Mount* mountAdd(MountDriverInit driverInit, const char* path) {
  if (!driverInit) {
    kdSetError(KD_EINVAL);
    return nullptr;
  }
  auto* mount = static_cast<Mount*>(std::calloc(1, sizeof(Mount)));
  if (!mount) {
    kdSetError(KD_ENOMEM);
    return nullptr;
  }
  // A root that does not fit is refused: an emptied or cut root would serve
  // some other folder.
  if (path && std::strlen(path) >= sizeof mount->path) {
    kdSetError(KD_ENAMETOOLONG);
    std::free(mount);
    return nullptr;
  }
  if (path) std::strcpy(mount->path, path);
  KDint result = driverInit(mount);
  if (result != 0) {
    kdLogMessagefKHR("error: %d, can't mount %s(%s)\n", result, mount->typeName ? mount->typeName : "",
                     standin::logSafe(mount->path).c_str());
    std::free(mount);
    return nullptr;
  }
  Mount* tail = lastMount();
  mount->prev = tail;
  mount->next = nullptr;
  if (tail) {
    tail->next = mount;
  } else {
    head = mount;
  }
  mountLog("mount: %s(%s)\n", mount->typeName, mount->path);
  return mount;
}

void mountRemove(Mount* mount) {
  if (!mount) return;
  mountLog("unmount: %s(%s)\n", mount->typeName, mount->path);
  if (mount->prev) mount->prev->next = mount->next;
  if (mount->next) mount->next->prev = mount->prev;
  if (head == mount) head = mount->next;
  if (mount->ops.release) mount->ops.release(mount);
  std::free(mount);
}

void mountRemoveAll() {
  while (Mount* mount = lastMount()) mountRemove(mount);
}

void mountSetHttpDriver(MountDriverInit driverInit) {
  httpDriverInit = driverInit;
}

void mountDefaults() {
  // Archive names are UTF-16 inside; the archive reader converts them through
  // the character locale, which must be a UTF-8 one.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  const char* appPath = mountEnvValue("KD_APP_PATH");
  const std::string bundle = appPath && *appPath ? platformBundlePath() : std::string();
  // The archives lie in the application folder, listed through its mount;
  // the network driver needs no folder and is mounted either way.
  if (mountAdd(fileMountInit, bundle.c_str())) {
    if (KDDir* dir = kdOpenDir(".")) {
      while (KDDirent* entry = kdReadDir(dir)) {
        if (std::strstr(entry->d_name, ".bar")) mountAdd(barMountInit, entry->d_name);
      }
      kdCloseDir(dir);
    }
  }
  if (httpDriverInit) mountAdd(httpDriverInit, nullptr);
}

void mountShutdown() {
  mountRemoveAll();
}

const char* kdGetLocale() {
  if (localeCache[0]) return localeCache;
  const char* value = mountEnvValue("KD_LOCALE");
  if (value && std::strlen(value) > 1) {
    if (std::strlen(value) < kLocaleSize) std::strcpy(localeCache, value);
  } else {
    // The first preferred language, ASCII only, cut to fit the buffer.
    const std::string language = standin::firstPreferredLanguage();
    KDsize n = 0;
    for (; n < language.size() && n + 1 < kLocaleSize && static_cast<unsigned char>(language[n]) < 128; ++n)
      localeCache[n] = language[n];
    localeCache[n] = 0;
  }
  return localeCache;
}

void localeCacheReset() {
  localeCache[0] = 0;
}
