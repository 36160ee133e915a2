// The pointer's pictures on the demo content: cursors 0 to 3 get the
// content's four cursor pictures, and the desktop's pointer shows the
// picture of the current cursor (its pixels where the picture draws them,
// its hot spot on the drawing); a cursor without a picture gives the
// system's arrow back.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "framework/image.h"
#include "standin/sdl_host.h"
#include "tests/game/screens/menu_test_support.h"

namespace game_cursors_test {
namespace {

class GameCursorsTest : public menutest::ContentTestBase {
 protected:
  void TearDown() override {
    standin::sdlHostSetPointerPicture(nullptr);
    ContentTestBase::TearDown();
  }
};

TEST_F(GameCursorsTest, TheDesktopPointerShowsThePictureOfTheCurrentCursor) {
  app->SetCursorImages();
  std::vector<std::vector<uint8_t>> shown;
  for (int cursor = 0; cursor < GameApp::kCursorPictureCount; ++cursor) {
    SCOPED_TRACE(cursor);
    app->SetCursor(cursor);
    const standin::PointerPicture* picture = standin::sdlHostPointerPicture();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, 24);
    EXPECT_EQ(picture->height, 24);
    EXPECT_TRUE(picture->hotX >= 0 && picture->hotX < picture->width && picture->hotY >= 0 &&
                picture->hotY < picture->height);
    // Drawn: some pixels opaque, some clear.
    int opaque = 0;
    for (size_t at = 3; at < picture->rgba.size(); at += 4) opaque += picture->rgba[at] == 255;
    EXPECT_GT(opaque, 10);
    EXPECT_LT(opaque, 24 * 24);
    // Each picture's hot spot (the arrow's tip, the finger's end, the middles)
    // is on its drawing: the pixels stand where the picture draws them.
    const size_t hot = static_cast<size_t>(picture->hotY * picture->width + picture->hotX) * 4;
    EXPECT_EQ(picture->rgba[hot + 3], 255) << "hot spot " << picture->hotX << "," << picture->hotY;
    shown.push_back(picture->rgba);
  }
  for (size_t a = 0; a < shown.size(); ++a)
    for (size_t b = a + 1; b < shown.size(); ++b) EXPECT_NE(shown[a], shown[b]) << a << " " << b;
  app->SetCursor(11);  // the loading cursor has no picture
  EXPECT_EQ(standin::sdlHostPointerPicture(), nullptr);
  app->SetCursor(1);
  ASSERT_NE(standin::sdlHostPointerPicture(), nullptr);
  EXPECT_EQ(standin::sdlHostPointerPicture()->rgba, shown[1]);
}

}  // namespace
}  // namespace game_cursors_test
