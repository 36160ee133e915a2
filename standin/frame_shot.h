// Pictures of the frame as presented, asked for by the scripted input
// ("shot PATH"), so that a test driving the whole program can check what a
// player would see.
#pragma once

#include <string>

namespace standin {

// The next present writes the frame to `path`.
void requestFrameShot(const std::string& path);

// With a shot pending, reads the bound framebuffer (width x height pixels)
// and writes it as a binary PPM, top row first; prints "[shot] PATH" to
// standard output once written, or a line on standard error when it cannot be.
void takePendingFrameShot(int width, int height);

}  // namespace standin
