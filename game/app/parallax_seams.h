// Cuts one pixel from each side of the parallax layers that tile across the
// screen, so that texture filtering at their edges shows no seams.
#pragma once

// Trims the layers of the screen size in use (the 2x list or the 1x list,
// and the vertical list for both).
void TrimParallaxSeams(bool retina);
