// The vector level the dispatched kernels run at: its names, and the cap that tests and
// AL_VECTOR_LEVEL put on it.
#include "standin/vector_level.h"

#include <gtest/gtest.h>

namespace standin {
namespace {

TEST(VectorLevel, NamesGoBothWays) {
  const struct {
    const char* name;
    std::optional<VectorLevel> level;
  } table[] = {{"avx512", VectorLevel::kAvx512},
               {"avx2", VectorLevel::kAvx2},
               {"sse4", VectorLevel::kSse4},
               {"baseline", VectorLevel::kBaseline},
               {"AVX2", std::nullopt},
               {"avx", std::nullopt},
               {"", std::nullopt},
               {"avx2 ", std::nullopt}};
  for (const auto& row : table) {
    EXPECT_EQ(vectorLevelNamed(row.name), row.level) << row.name;
    if (row.level) EXPECT_STREQ(vectorLevelName(*row.level), row.name);
  }
}

// A cap lowers the level to itself, never raises it past the processor's, and gives back the cap
// it replaced.
TEST(VectorLevel, TheCapLowersTheLevelAndNoFurther) {
  const VectorLevel before = setVectorLevelCap(VectorLevel::kAvx512);
  for (VectorLevel cap : kVectorLevels) {
    const VectorLevel replaced = setVectorLevelCap(cap);
    EXPECT_EQ(vectorLevel(), std::min(cap, processorVectorLevel())) << vectorLevelName(cap);
    EXPECT_EQ(setVectorLevelCap(cap), cap);
    setVectorLevelCap(replaced);
  }
  EXPECT_EQ(vectorLevel(), processorVectorLevel());
  setVectorLevelCap(before);
}

}  // namespace
}  // namespace standin
