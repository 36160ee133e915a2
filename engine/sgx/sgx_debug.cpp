/*
 * Turns a buffer-full report into one line on stderr and remembers it per buffer, so a buffer that
 * overflows frame after frame is reported once per run. With NDEBUG defined nothing is printed and
 * the flags stay false.
 */
#include "engine/sgx/sgx_debug.h"

#include <cstdio>

namespace Orix {

namespace {

bool g_reported[static_cast<int>(SGxBuffer::kCount)] = {};

// The sizes in these texts are literals: 512 entries repeats DrawSortVisitor::kMaxEntries and 256
// points repeats SGxContextVisitor::kArenaSize, so change them together.
const char* Describe(SGxBuffer buffer) {
  switch (buffer) {
    case SGxBuffer::kDrawList:
      return "draw list full (512 entries): further nodes are not drawn this frame";
    case SGxBuffer::kClipArena:
      return "clip polygon arena full (256 points): further points are dropped";
    case SGxBuffer::kPolygonPoints:
      return "polygon fill holds 512 points: further points are dropped";
    case SGxBuffer::kFanTriangles:
      return "geometry fan holds 128 triangles: further triangles are dropped";
    default:
      return "buffer full";
  }
}

}  // namespace

void ReportBufferFull(SGxBuffer buffer) {
#ifndef NDEBUG
  const int index = static_cast<int>(buffer);
  if (index < 0 || index >= static_cast<int>(SGxBuffer::kCount) || g_reported[index]) return;
  g_reported[index] = true;
  std::fprintf(stderr, "[sgx] %s\n", Describe(buffer));
#else
  (void)buffer;
  (void)&Describe;
#endif
}

bool WasBufferFullReported(SGxBuffer buffer) {
  const int index = static_cast<int>(buffer);
  return index >= 0 && index < static_cast<int>(SGxBuffer::kCount) && g_reported[index];
}

}  // namespace Orix
