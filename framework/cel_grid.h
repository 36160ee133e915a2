// The grid of cels (an animation's frames) that a content file cuts a picture
// into, checked against the picture it describes.
#pragma once

#include <string>

namespace Stage {

struct Image;

// Gives the picture the grid of `columns` x `rows` cels, each count at least
// 1 and at most the picture's width or height in pixels: a cel narrower or
// lower than a pixel would draw nothing at all. (A picture of no size, which
// the program draws itself, takes the grid as given.) False when the grid given was
// cut to fit; `told` then says how, to be told with the file that gave it
// ("asks for 4000 x 1 cels of a picture of 256 x 64 pixels; 256 x 1 are used").
bool FitCelGrid(Image& image, int columns, int rows, std::string* told);

}  // namespace Stage
