// Notices of the scene graph's fixed buffers running full. What does not fit
// is dropped; a debug build says so once per buffer.
#pragma once

namespace Orix {

enum class SGxBuffer { kDrawList, kClipArena, kPolygonPoints, kFanTriangles, kCount };

// Prints the notice for that buffer the first time only, in debug builds.
void ReportBufferFull(SGxBuffer buffer);
// Whether the notice for that buffer was given (debug builds; tests).
bool WasBufferFullReported(SGxBuffer buffer);

}  // namespace Orix
