// How many frames the GL view has presented: input given to the game a step
// a frame waits for the next one.
#pragma once

#include <cstdint>

namespace standin {

void countPresentedFrame();
uint64_t presentedFrames();

}  // namespace standin
