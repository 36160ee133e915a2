// Runs a check once at each vector level the processor runs, the dispatched kernels capped at
// that level, for tests that hold every level's output to the baseline's.
#pragma once

#include <gtest/gtest.h>

#include "standin/vector_level.h"

namespace al_test {

template <typename Check>
void forEachVectorLevel(Check&& check) {
  const standin::VectorLevel before = standin::setVectorLevelCap(standin::VectorLevel::kBaseline);
  for (standin::VectorLevel level : standin::kVectorLevels) {
    if (level > standin::processorVectorLevel()) break;
    standin::setVectorLevelCap(level);
    SCOPED_TRACE(standin::vectorLevelName(level));
    check(level);
  }
  standin::setVectorLevelCap(before);
}

}  // namespace al_test
