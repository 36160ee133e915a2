#include "framework/cel_grid.h"

#include <algorithm>

#include "framework/image.h"

namespace Stage {

bool FitCelGrid(Image& image, int columns, int rows, std::string* told) {
  // A picture of no size (one the program draws itself) has no pixels to check the grid against.
  const int width = image.width > 0 ? image.width : std::max(columns, 1);
  const int height = image.height > 0 ? image.height : std::max(rows, 1);
  image.columns = std::clamp(columns, 1, width);
  image.rows = std::clamp(rows, 1, height);
  if (image.columns >= columns && image.rows >= rows) return true;
  if (told != nullptr) {
    *told = "asks for " + std::to_string(columns) + " x " + std::to_string(rows) + " cels of a picture of " +
            std::to_string(image.width) + " x " + std::to_string(image.height) + " pixels; " +
            std::to_string(image.columns) + " x " + std::to_string(image.rows) + " are used";
  }
  return false;
}

}  // namespace Stage
