// The platform's tests run as the game does: the platform's own entry starts
// the host on its fiber and calls this kdMain on the main stack.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/kd_platform.h"
#include "standin/application.h"

namespace {
// Before main: script input only, and a data folder of the test's own.
const bool kHostPrepared = [] {
  standin::setInputSource(standin::InputSource::kScript);
  char pattern[] = "/tmp/kd_platform_tests_XXXXXX";
  if (const char* folder = mkdtemp(pattern)) setenv("KD_DATA_PATH", folder, 1);
  return true;
}();
}  // namespace

KDint kdMain(KDint argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
