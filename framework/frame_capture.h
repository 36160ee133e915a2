// Reading a drawn frame back from GL and keeping it as a PNG file: the
// game's screenshot switch and the drawing tests both look at frames this way.
#pragma once

#include <GLES/gl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Stage {

// The width x height pixels at the origin of framebuffer `name`, RGBA8, top
// row first. The framebuffer bound before the call is bound again after it.
std::vector<uint8_t> ReadFramebufferRgba(GLuint name, int width, int height);

// Writes RGBA8 pixels (top row first) as a PNG file; false when the size is
// empty, the pixels are too few or the file cannot be written.
bool WritePngRgba(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels);

}  // namespace Stage
