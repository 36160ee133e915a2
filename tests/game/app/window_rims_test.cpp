// The rim check on made-up pictures: a whole framed window passes; one cut
// by the screen's edge, one with a line of text across its border and one
// with a picture over its bottom border fail; sparks that touch a rim from
// outside leave it whole; small amber shapes and lines are no windows.
#include "tests/game/app/window_rims.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// Named around the file-local names, which stay apart when sources are
// compiled together.
namespace window_rims_test {
namespace {

struct Box {
  int left, top, right, bottom;  // inclusive
};

class Picture {
 public:
  Picture() {
    shot_.width = 480;
    shot_.height = 320;
    shot_.rgb.assign(480 * 320 * 3, 40);
  }
  void Fill(const Box& box, unsigned char r, unsigned char g, unsigned char b) {
    for (int y = std::max(box.top, 0); y <= std::min(box.bottom, shot_.height - 1); ++y) {
      for (int x = std::max(box.left, 0); x <= std::min(box.right, shot_.width - 1); ++x) {
        unsigned char* p = &shot_.rgb[(static_cast<size_t>(y) * shot_.width + x) * 3];
        p[0] = r;
        p[1] = g;
        p[2] = b;
      }
    }
  }
  // A frame as the demo draws them: a 4-wide amber rim around a light fill.
  void Window(const Box& box) {
    Fill(box, 236, 160, 48);
    Fill({box.left + 4, box.top + 4, box.right - 4, box.bottom - 4}, 244, 232, 200);
  }
  const al_test::Shot& shot() const { return shot_; }

 private:
  al_test::Shot shot_;
};

TEST(WindowRimsTest, WholeWindowsPassAndSpoiltOnesAreNamed) {
  const Box window{100, 60, 380, 240};
  const struct {
    const char* what;
    void (*spoil)(Picture&);
    bool whole;
  } cases[] = {
      {"a whole window", [](Picture&) {}, true},
      {"a caption on the top border",
       [](Picture& p) {
         p.Fill({200, 52, 280, 68}, 0, 0, 0);
       },
       false},
      {"a picture over the bottom border",
       [](Picture& p) {
         p.Fill({150, 200, 210, 250}, 200, 60, 90);
       },
       false},
      {"a button across the side",
       [](Picture& p) {
         p.Fill({360, 120, 420, 150}, 150, 90, 40);
       },
       false},
      {"text inside the frame",
       [](Picture& p) {
         p.Fill({150, 100, 330, 110}, 0, 0, 0);
       },
       true},
  };
  for (const auto& c : cases) {
    Picture picture;
    picture.Window(window);
    c.spoil(picture);
    const std::vector<al_test::WindowRim> rims = al_test::FindWindowRims(picture.shot());
    ASSERT_EQ(rims.size(), 1u) << c.what;
    EXPECT_EQ(rims[0].Whole(), c.whole) << c.what << ": " << rims[0].Describe();
    EXPECT_EQ(al_test::SpoiltWindowRims(picture.shot()).empty(), c.whole) << c.what;
  }
}

TEST(WindowRimsTest, AWindowCutByTheScreensEdgeIsSpoilt) {
  for (const Box& box : {Box{-30, 60, 200, 240}, Box{300, 60, 520, 240}, Box{100, 200, 380, 360}}) {
    Picture picture;
    picture.Window(box);
    EXPECT_NE(al_test::SpoiltWindowRims(picture.shot()), "") << box.left << ", " << box.top;
  }
  Picture onTheEdge;
  onTheEdge.Window({0, 0, 200, 120});  // touching the edges, cut nowhere
  EXPECT_EQ(al_test::SpoiltWindowRims(onTheEdge.shot()), "");
}

TEST(WindowRimsTest, SparksTouchingARimFromOutsideLeaveItWhole) {
  Picture picture;
  picture.Window({100, 61, 380, 200});
  picture.Fill({150, 55, 156, 60}, 255, 170, 60);  // above the top side
  picture.Fill({160, 58, 163, 60}, 236, 160, 48);
  picture.Fill({93, 120, 99, 126}, 255, 170, 60);    // beside the left side
  picture.Fill({381, 190, 384, 205}, 236, 160, 48);  // at the bottom right corner
  const std::vector<al_test::WindowRim> rims = al_test::FindWindowRims(picture.shot());
  ASSERT_EQ(rims.size(), 1u);
  EXPECT_EQ(rims[0].Describe(), "window rim (100, 61)-(380, 200)");
}

TEST(WindowRimsTest, SmallShapesAndLinesAreNoWindows) {
  Picture picture;
  picture.Fill({10, 10, 30, 40}, 236, 160, 48);    // an amber object
  picture.Fill({3, 276, 402, 277}, 236, 160, 48);  // the line along the belt pack's top
  EXPECT_TRUE(al_test::FindWindowRims(picture.shot()).empty());
}

}  // namespace
}  // namespace window_rims_test
