// Pictures from a 2x archive on the 960x640 screen: the small archive the
// content build makes for the tests holds the demo's belt-pack background,
// profile-list frame and key at double size. Found there, the belt pack's
// background and the profile list's frame have the size they have on the
// phone's screen with the demo's own pictures, doubled once (not stretched
// again by the screen's width), and an item's picture is not stretched.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "framework/image.h"
#include "framework/widget_manager.h"
#include "game/app/game_entry.h"
#include "game/app/screen_size.h"
#include "game/play/belt_pack_widget.h"
#include "game/screens/profile_dialog.h"
#include "platform/kd_archive.h"
#include "platform/kd_file.h"
#include "tests/game/screens/menu_test_support.h"

namespace double_size_pictures_test {
namespace {

struct NoHost : BeltPackHost {
  bool HookTakes(int, int, bool) override { return false; }
  void ReleaseOnActiveBoard(int, int, int, int) override {}
  void SetActiveBoardDragging(bool) override {}
  void SkipActiveBoardRelease() override {}
};

struct Sizes {
  Stage::TRect<int> background;
  int listFrameWidth = 0;
  float itemStretch = 0.0f;
};

class DoubleSizePicturesTest : public testsupport::MountedFolders {
 protected:
  void TearDown() override {
    ResetScreen();  // the tests after it lay out at scale 1
    MountedFolders::TearDown();
  }

  static void ResetScreen() {
    ScreenSize::retina = false;
    ScreenSize::pictureScale = 1;
    ScreenSize::width = 480;
    ScreenSize::height = 320;
    ScreenSize::scale = 1.0f;
    Stage::WidgetManager::SetTouchSlop(12);
  }

  // The sizes with the atlas of the first mount that has one.
  Sizes Measure() {
    Sizes sizes;
    auto app = std::make_unique<menutest::MenuApp>();  // reads the tiles atlas
    Stage::Image* background = app->GetImage("res/images/beltpack_bg");
    Stage::Image* frame = app->GetImage("res/images/frames/profile_big");
    EXPECT_NE(background, nullptr);
    EXPECT_NE(frame, nullptr);
    if (background && frame) {
      NoHost host;
      Orix::BeltPackWidget widget(&host);
      widget.SetBackground(background);
      sizes.background = widget.BackgroundRect();
      sizes.listFrameWidth = Profile::ListFrameWidth(frame);
      sizes.itemStretch = ScreenSize::Stretch();
    }
    if (background) Stage::Image::Release(background);
    if (frame) Stage::Image::Release(frame);
    return sizes;
  }
};

TEST_F(DoubleSizePicturesTest, ThePicturesOfA2xArchiveAreDoubledOnce) {
  ASSERT_NE(mountAdd(fileMountInit, AL_CONTENT_DIR), nullptr);
  const Sizes phone = Measure();
  ASSERT_GT(phone.background.width, 0);
  mountRemoveAll();

  // An application folder whose pictures are in archives (here only the
  // 2x archive, mounted second as the entry mounts it), then the rest of the
  // content; and the 960x640 screen.
  std::filesystem::copy_file(AL_IN_BUILD("content/test-2x/AmberLantern2.2x"), app / "AmberLantern2.2x");
  ASSERT_NE(mountApp(), nullptr);
  ASSERT_NE(mountAdd(barMountInit, "AmberLantern2.2x"), nullptr);
  ASSERT_NE(mountAdd(fileMountInit, AL_CONTENT_DIR), nullptr);
  SetRetinaScreen();
  const Sizes doubled = Measure();
  EXPECT_EQ(doubled.background.width, 2 * phone.background.width);
  EXPECT_EQ(doubled.background.height, 2 * phone.background.height);
  EXPECT_EQ(doubled.listFrameWidth, 2 * phone.listFrameWidth);
  EXPECT_EQ(doubled.itemStretch, 1.0f);
  EXPECT_EQ(phone.itemStretch, 1.0f);
}

// The entry's "-2x" (the 960x640 screen, its touch slop doubled to 24) on
// the two ways content can hold the archive: beside
// pictures of its own in archives of their own (here none in the application
// folder: the content's folder is mounted after it), and in the application
// folder beside the content's own atlas, which is then searched first and
// read. Either way the belt pack's background and the profile list's frame
// come out at twice their size on the phone's screen, as the screen's
// places do: doubled once, or stretched when the pictures are the phone's.
TEST_F(DoubleSizePicturesTest, TheEntryTakesThePicturesAsDoubleSizeOnlyWhenItReadsTheArchivesAtlas) {
  ASSERT_NE(mountAdd(fileMountInit, AL_CONTENT_DIR), nullptr);
  const Sizes phone = Measure();
  ASSERT_GT(phone.background.width, 0);
  const struct {
    bool ownAtlas;  // the application folder holds the content's own pictures
    int pictureScale;
    float itemStretch;
  } cases[] = {{false, 2, 1.0f}, {true, 1, 2.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ownAtlas ? "the content's own atlas in the application folder" : "only the archive there");
    mountRemoveAll();
    std::filesystem::remove_all(app);
    std::filesystem::create_directories(app);
    std::filesystem::copy_file(AL_IN_BUILD("content/test-2x/AmberLantern2.2x"), app / "AmberLantern2.2x");
    if (c.ownAtlas) std::filesystem::create_directory_symlink(std::filesystem::path(AL_CONTENT_DIR) / "res", app / "res");
    ASSERT_NE(mountApp(), nullptr);
    ASSERT_NE(mountAdd(fileMountInit, AL_CONTENT_DIR), nullptr);
    char program[] = "game", retina[] = "-2x";
    char* argv[] = {program, retina, nullptr};
    SelectScreen(2, argv);
    EXPECT_EQ(ScreenSize::width, 960);
    EXPECT_EQ(Stage::WidgetManager::GetTouchSlop(), 24);
    EXPECT_EQ(ScreenSize::pictureScale, c.pictureScale);
    const Sizes shown = Measure();
    EXPECT_EQ(shown.background.width, 2 * phone.background.width);
    EXPECT_EQ(shown.background.height, 2 * phone.background.height);
    EXPECT_EQ(shown.listFrameWidth, 2 * phone.listFrameWidth);
    EXPECT_EQ(shown.itemStretch, c.itemStretch);
    ResetScreen();
  }
}

}  // namespace
}  // namespace double_size_pictures_test
