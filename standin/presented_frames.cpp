/*
 * Keeps one running count of presented frames for others to compare.
 */
#include "standin/presented_frames.h"

namespace standin {
namespace {
uint64_t presented = 0;
}  // namespace

void countPresentedFrame() {
  ++presented;
}

uint64_t presentedFrames() {
  return presented;
}

}  // namespace standin
