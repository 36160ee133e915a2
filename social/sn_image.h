// The images of the social-network views ("SNConnect.bundle/images/..." in
// the application's bundle): on a screen of scale 2 the "@2x" file beside
// the named one when there is one, premultiplied for drawing.
#pragma once

#include <string>

#include "standin/canvas.h"

namespace social {

// An empty picture when the file cannot be read.
standin::Picture SNLoadImage(const std::string& name);

}  // namespace social
