// A content file's grid of cels checked against the picture it cuts: no cel
// narrower or lower than a pixel, and a grid cut to fit is told.
#include "framework/cel_grid.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/image.h"

namespace {

TEST(CelGrid, AGridFinerThanThePicturesPixelsIsCutToFitAndTold) {
  const struct {
    int columns, rows;
    int fitColumns, fitRows;
    const char* told;  // empty: the grid fits
  } cases[] = {
      {4, 1, 4, 1, ""},
      {256, 64, 256, 64, ""},  // one pixel a cel
      {0, -3, 1, 1, ""},       // no grid: the picture whole
      {257, 1, 256, 1, "asks for 257 x 1 cels of a picture of 256 x 64 pixels; 256 x 1 are used"},
      {4, 1000, 4, 64, "asks for 4 x 1000 cels of a picture of 256 x 64 pixels; 4 x 64 are used"},
      {2147483647, 2147483647, 256, 64,
       "asks for 2147483647 x 2147483647 cels of a picture of 256 x 64 pixels; 256 x 64 are used"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
    Stage::Image image;
    image.width = 256;
    image.height = 64;
    std::string told;
    EXPECT_EQ(Stage::FitCelGrid(image, c.columns, c.rows, &told), *c.told == '\0');
    EXPECT_EQ(image.columns, c.fitColumns);
    EXPECT_EQ(image.rows, c.fitRows);
    EXPECT_EQ(told, c.told);
    // Every cel has a pixel at least.
    EXPECT_GE(Stage::Image::GetCelWidth(&image), 1);
    EXPECT_GE(Stage::Image::GetCelHeight(&image), 1);
  }
  // A picture of no size has no pixels to hold the grid against.
  Stage::Image unsized;
  EXPECT_TRUE(Stage::FitCelGrid(unsized, 3, 2, nullptr));
  EXPECT_EQ(unsized.columns, 3);
  EXPECT_EQ(unsized.rows, 2);
}

}  // namespace
