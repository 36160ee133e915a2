// libFuzzer target: the files of a cross-promotion site as the library reads
// them from the data folder or the server: the input is the site's
// configuration and, the same bytes, its index.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "crossad/config.h"
#include "crossad/library_state.h"
#include "crossad/site.h"
#include "fuzz/fuzz_temp_folder.h"
#include "platform/kd_file.h"

namespace {

const std::string& Folder() {
  static std::string folder = [] {
    std::string path = fuzztemp::scratchFolder("al_fuzz_crossad_site").string();
    mkdir((path + "/site").c_str(), 0700);
    mountAdd(fileMountInit, path.c_str());
    crossad::SetApplicationId("com.fuzz.app");
    return path;
  }();
  return folder;
}

void Write(const std::string& name, const uint8_t* data, size_t size) {
  FILE* f = std::fopen((Folder() + "/site/" + name).c_str(), "wb");
  if (!f) return;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Write("config.txt", data, size);
  crossad::ConfigMap config;
  crossad::PresetConfig(config);
  crossad::ReadConfig("site/config.txt", config);

  crossad::Site site;
  site.base = "site/";
  Write(crossad::IndexName(), data, size);
  crossad::LoadIndex(site, crossad::SiteLimits());
  crossad::Revision(site);
  return 0;
}
