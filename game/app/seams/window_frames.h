// Stand-in for the frame images of the text windows until the gameplay's
// framed windows are built: an empty set.
#pragma once

class WindowFrames {};
