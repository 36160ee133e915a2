// libFuzzer target: a resource manifest read from a mounted temporary folder
// (sections, defaults, includes, every record kind), then its groups loaded
// and unloaded, and the same bytes read as an application property file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/app_props.h"
#include "engine/kbd_binds.h"
#include "engine/resource_manager.h"
#include "fuzz/fuzz_temp_folder.h"
#include "platform/kd_file.h"
#include "platform/kd_platform.h"

namespace {

constexpr char kManifest[] = "res/m.xml";

// The folder is made and mounted once per process.
std::string MountFolder() {
  const std::string folder = fuzztemp::scratchFolder("al_fuzz_manifest").string();
  std::string res = folder + "/res";
  mkdir(res.c_str(), 0700);
  mountAdd(fileMountInit, folder.c_str());
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = MountFolder();
  static Tarn::KbdBinds binds;
  FILE* file = std::fopen((folder + "/" + kManifest).c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  ResourceManager manager(nullptr);
  manager.LoadManifest(kManifest);
  (void)manager.GetNumResources("");
  for (const char* group : {"G", "Init", ""}) {
    manager.LoadResources(group);
    (void)manager.GetString("STR", "#0");
    manager.UnloadGroup(group);
  }

  Tarn::AppProps props;
  props.LoadFile(kManifest);
  for (uint32_t key : {70u, 112u, 65u, 66u}) binds.OnKeyDown(key, 8);
  return 0;
}
