// Shared test entry: a UTF-8 character locale, as the program sets at start,
// so that archive names and text behave the same in tests; and a saved-data
// folder of the run's own when none is named (ctest names one in the build
// tree): a test program run by hand never makes or reads the player's own
// saved data, and leaves nothing behind.
#include <stdlib.h>

#include <clocale>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  std::string ownData;
  const char* named = std::getenv("KD_DATA_PATH");
  if (named == nullptr || *named == '\0') {
    char pattern[] = "/tmp/al_tests_data_XXXXXX";
    if (mkdtemp(pattern) != nullptr) {
      ownData = pattern;
      setenv("KD_DATA_PATH", pattern, 1);
    }
  }
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::error_code ignored;
  if (!ownData.empty()) std::filesystem::remove_all(ownData, ignored);
  return result;
}
