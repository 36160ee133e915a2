// Shared test entry: a UTF-8 character locale, as the program sets at start,
// so that archive names and text behave the same in tests.
#include <clocale>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
