#include "standin/web_engine_environment.h"

#include <unistd.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "standin/owner_file.h"
#include "standin/paths.h"

namespace standin {
namespace {

// Adds the entries ("NAME=value") to the environment, in place of those of
// the same names. The environment is replaced whole, never changed in
// place: another thread reading it meanwhile (a library looking for its
// proxy, say) reads the old one or the new one, both kept for the program's
// life (its very end included, when libraries still read it).
void addToEnvironment(const std::vector<std::string>& added) {
  static auto* entries = new std::deque<std::string>;
  static auto* environments = new std::deque<std::vector<char*>>;
  std::vector<char*>& next = environments->emplace_back();
  const auto replaced = [&added](const char* entry) {
    for (const std::string& add : added) {
      const size_t name = add.find('=') + 1;
      if (std::strncmp(entry, add.c_str(), name) == 0) return true;
    }
    return false;
  };
  for (char** entry = environ; entry && *entry; ++entry)
    if (!replaced(*entry)) next.push_back(*entry);
  for (const std::string& add : added) next.push_back(entries->emplace_back(add).data());
  next.push_back(nullptr);
  environ = next.data();
}

}  // namespace

void prepareWebEngineEnvironment() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  // Made here, its owner's alone, before a library makes it open to others.
  const std::string folder = documentsPath() + "/" + kWebEngineFolder;
  makeOwnFolder(folder, "the web engine's folder");
  closeFolderTreeToOthers(folder);
  addToEnvironment({"MESA_SHADER_CACHE_DISABLE=true", "GSETTINGS_BACKEND=memory",
                    "GST_REGISTRY=" + folder + "/gstreamer-registry.bin"});
}

}  // namespace standin
