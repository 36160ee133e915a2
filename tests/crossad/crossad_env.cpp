/*
 * Gives each test a world of its own: a fresh scratch folder, environment variables that point the
 * platform at it, and mounts made from them. The order matters: variables are set before the
 * mounts are made, and dataDir() has an answer only after that. TearDown undoes the shared state,
 * since variables, mounts and HTTP limits outlive a test.
 */
#include "tests/crossad/crossad_env.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "crossad/http_driver.h"
#include "crossad/http_request.h"
#include "crossad/library_state.h"
#include "platform/kd.h"
#include "platform/kd_file.h"


namespace crossad_test {

namespace fs = std::filesystem;

void CrossadTest::SetUp() {
  char pattern[] = "/tmp/crossad-test-XXXXXX";
  // mkdtemp writes the name it chose into the array, which therefore can't be a constant string.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  scratch_ = pattern;
  appDir_ = scratch_ + "/app";
  serverRoot_ = scratch_ + "/server";
  fs::create_directories(appDir_);
  fs::create_directories(scratch_ + "/documents");
  fs::create_directories(serverRoot_ + "/v1");
  setenv("KD_APP_PATH", appDir_.c_str(), 1);
  setenv("KD_DATA_PATH", (scratch_ + "/documents").c_str(), 1);
  setenv("KD_LOCALE", "en_US", 1);
  setenv("KD_UDID", "test-udid", 1);
  unsetenv(crossad::kServerHostAttribute);
  // The loopback server is reached directly, whatever proxy the machine uses.
  for (const char* proxy :
       {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    unsetenv(proxy);
  localeCacheReset();
  crossad::SetApplicationId("com.test.app");
  // As at start-up: the application folder first, the "http" driver last.
  mountSetHttpDriver(httpMountInit);
  mountDefaults();
  ASSERT_NE(mountFirst(), nullptr);
  fs::create_directories(dataDir());
}

void CrossadTest::TearDown() {
  server_.Stop();
  mountRemoveAll();
  mountSetHttpDriver(nullptr);
  crossad::SetHttpLimits(crossad::HttpLimits());
  unsetenv(crossad::kServerHostAttribute);
  localeCacheReset();
  std::error_code ignored;
  // The path is empty if no scratch folder could be made; the error code keeps a failed removal
  // from throwing.
  if (!scratch_.empty()) fs::remove_all(scratch_, ignored);
}

std::string CrossadTest::dataDir() const {
  return mountDataPath();
}

void CrossadTest::StartServer() {
  ASSERT_TRUE(server_.Start(serverRoot_));
  setenv(crossad::kServerHostAttribute, server_.HostAndPort().c_str(), 1);
}

void CrossadTest::ForgetServer() {
  unsetenv(crossad::kServerHostAttribute);
}

void CrossadTest::WriteFile(const std::string& hostPath, const std::string& contents) {
  fs::create_directories(fs::path(hostPath).parent_path());
  std::ofstream(hostPath, std::ios::binary) << contents;
}

std::string CrossadTest::ReadFile(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  std::stringstream text;
  // A file that can't be opened gives the empty string, the same as an empty file.
  text << in.rdbuf();
  return text.str();
}

bool CrossadTest::Exists(const std::string& hostPath) {
  std::error_code ignored;
  // Looks at a link itself, so one whose target is gone still exists.
  return fs::exists(fs::symlink_status(hostPath, ignored));
}

unsigned long long CrossadTest::BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string name;
  unsigned long long value = 0;
  // Reads pairs such as "rchar: 1234", the colon being part of the name. Where the file can't be
  // read the result is 0, and so is every difference.
  while (io >> name >> value) {
    if (name == "rchar:") return value;
  }
  return 0;
}

}  // namespace crossad_test
