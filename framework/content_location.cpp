#include "framework/content_location.h"

#include <cstring>

#include "platform/kd_file.h"

namespace Stage {

std::string ContentLocation() {
  std::string places;
  for (const Mount* mount = mountFirst(); mount; mount = mount->next) {
    // The network driver has no place of its own to name.
    if (mount->path[0] == '\0' && std::strcmp(mount->typeName, "file") != 0) continue;
    if (!places.empty()) places += ", ";
    if (std::strcmp(mount->typeName, "file") == 0) {
      places += "folder ";
      places += mount->path[0] ? mount->path : "./";
    } else {
      places += "archive ";
      places += mount->path;
    }
  }
  return places.empty() ? "nothing mounted" : places;
}

}  // namespace Stage
