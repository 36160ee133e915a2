// Pictures from a 2x archive on the 960x640 screen: the archive the content
// build makes holds the demo's pictures, the belt-pack background,
// profile-list frame and key among them, at double size. Found there, the belt pack's
// background and the profile list's frame have the size they have on the
// phone's screen with the demo's own pictures, doubled once (not stretched
// again by the screen's width), and an item's picture is not stretched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/particle_compiler.h"
#include "engine/particle_def.h"
#include "engine/resource_manager.h"
#include "framework/image.h"
#include "framework/tiles_atlas.h"
#include "framework/widget_manager.h"
#include "game/app/game_entry.h"
#include "game/app/level_board_file.h"
#include "game/app/screen_size.h"
#include "game/app/shared_resources.h"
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

  // An application folder that holds only the 2x archive, and the archive
  // mounted behind it, as the entry mounts it.
  void MountTheArchive() {
    std::filesystem::copy_file(AL_IN_BUILD("content/960x640/AmberLantern2.2x"), app / "AmberLantern2.2x");
    ASSERT_NE(mountApp(), nullptr);
    ASSERT_NE(mountAdd(barMountInit, "AmberLantern2.2x"), nullptr);
  }

  // An application folder whose pictures are in archives (here only the 2x
  // archive, mounted second as the entry mounts it), then the rest of the
  // content; and the 960x640 screen.
  void MountTheArchiveAsTheEntryDoes() {
    ASSERT_NO_FATAL_FAILURE(MountTheArchive());
    ASSERT_NE(mountAdd(fileMountInit, AL_CONTENT_DIR), nullptr);
    SetRetinaScreen();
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

  ASSERT_NO_FATAL_FAILURE(MountTheArchiveAsTheEntryDoes());
  const Sizes doubled = Measure();
  EXPECT_EQ(doubled.background.width, 2 * phone.background.width);
  EXPECT_EQ(doubled.background.height, 2 * phone.background.height);
  EXPECT_EQ(doubled.listFrameWidth, 2 * phone.listFrameWidth);
  EXPECT_EQ(doubled.itemStretch, 1.0f);
  EXPECT_EQ(phone.itemStretch, 1.0f);
}

// Every picture of the atlas the mounts give, by name: its width and height.
std::map<std::string, std::pair<int, int>> PictureSizes() {
  std::map<std::string, std::pair<int, int>> sizes;
  EXPECT_TRUE(Stage::LoadTileAtlas()) << Stage::TileAtlasFault();
  std::istringstream names(testsupport::readKdFile("res/tiles.txt"));
  for (std::string name; std::getline(names, name);) {
    Stage::Image* image = Stage::FindTile(("res/" + name).c_str());
    if (!image) continue;
    sizes[name] = {Stage::Image::GetWidth(image), Stage::Image::GetHeight(image)};
    Stage::Image::Release(image);
  }
  Stage::FreeTileAtlas();
  return sizes;
}

// The point size a font's descriptor draws at.
int PointSize(const std::string& descriptor) {
  const size_t at = descriptor.find("SetDefaultPointSize ");
  return at == std::string::npos ? 0 : std::atoi(descriptor.c_str() + at + 20);
}

// The archive holds every picture of the demo under its name: each one the
// screen draws at double size, each one a location draws on its board (laid
// out in the board's units, which the view scales to the screen) at its own
// size; the dialogs' pictures are the screen's. And every font's descriptor,
// drawing at double the point size.
TEST_F(DoubleSizePicturesTest, TheArchiveHoldsEveryPictureOfTheDemoAtTheSizeItsScreenDrawsIt) {
  ASSERT_NE(mountAdd(fileMountInit, AL_CONTENT_DIR), nullptr);
  const std::map<std::string, std::pair<int, int>> phone = PictureSizes();
  std::map<std::string, int> fonts;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(AL_CONTENT_DIR) / "res/fonts")) {
    const std::string name = "res/fonts/" + entry.path().filename().string();
    fonts[name] = PointSize(testsupport::readKdFile(name.c_str()));
  }
  mountRemoveAll();
  ASSERT_NO_FATAL_FAILURE(MountTheArchive());
  const std::map<std::string, std::pair<int, int>> doubled = PictureSizes();
  ASSERT_GT(phone.size(), 100u);
  EXPECT_EQ(doubled.size(), phone.size());
  for (const auto& [name, size] : phone) {
    if (name.rfind("fonts/", 0) == 0) continue;  // drawn again at double size, below
    SCOPED_TRACE(name);
    const auto found = doubled.find(name);
    ASSERT_NE(found, doubled.end());
    const bool onABoard = name.rfind("locations/", 0) == 0 && name.find("/Dialogs/") == std::string::npos;
    const int factor = onABoard ? 1 : 2;
    EXPECT_EQ(found->second, std::make_pair(size.first * factor, size.second * factor));
  }
  ASSERT_GT(fonts.size(), 5u);
  for (const auto& [name, points] : fonts) {
    SCOPED_TRACE(name);
    EXPECT_GT(points, 0);
    EXPECT_EQ(PointSize(testsupport::readKdFile(name.c_str())), 2 * points);
  }
}

// The particle effects of the demo, each with where it is drawn: those of a
// location's board (laid out in its units, which the view scales to the
// screen) and those of the screen. By their id, or a level's own by its file.
struct Effect {
  const char* what;
  const char* id;    // the manifest's, or null for a level's own file
  const char* file;  // a level's own particle file, from its folder
  bool onABoard;
};
const Effect kEffects[] = {
    {"a found object's burst", "PS_FOUND_2", nullptr, true},
    {"the mark where a hint points", "PS_HINT_SIMPLE", nullptr, true},
    {"the mark of a hint's first end", "PS_HINT_KEY", nullptr, true},
    {"the mark of a free object's hint", "PS_HINT_FREE", nullptr, true},
    {"a key object's hint", "PS_KEY_OBJ_HINT", nullptr, true},
    {"a hint's flight", "PS_HINT_TRACK", nullptr, true},
    {"a counted object's flight", "PS_PUZZLE_TRACK", nullptr, true},
    {"the trail of a part flying to its key object", "PS_ADD_SIMPLE", nullptr, true},
    {"an object's glow asking to be found", "PS_UNHOLD_OBJ", nullptr, true},
    {"the candle's and the lantern's flames", "PS_CANDLE_GLOW", nullptr, true},
    {"the hall's dust", nullptr, "res/locations/Demo/Hall/particles/dust", true},
    {"the hint button's highlight", "PS_BUTTON_HIGHLIGHT_1", nullptr, false},
    {"the skip and credits buttons' highlight", "PS_BUTTON_HIGHLIGHT", nullptr, false},
    {"the main menu's cursor", "PS_MOUSE_CURSOR", nullptr, false},
    {"the main menu's fireflies", "PS_MENU_FIREFLIES", nullptr, false},
    {"the intro's twinkle", "PS_INTRO_TWINKLE", nullptr, false},
};

// The size of the picture each effect draws its particles with, through the
// manifest and the tiles atlas of the mounts.
std::vector<std::pair<int, int>> EffectPictures() {
  std::vector<std::pair<int, int>> sizes;
  auto app = std::make_unique<menutest::MenuApp>();  // reads the tiles atlas
  Orix::InstallParticleSystemCompiler();
  ResourceManager manager(app.get());
  RegisterGuiWidgetResource(manager);
  EXPECT_TRUE(manager.LoadManifest("res/properties/resources.xml")) << manager.GetErrorText();
  EXPECT_TRUE(manager.LoadResources("Game")) << manager.GetErrorText();
  for (const Effect& effect : kEffects) {
    std::shared_ptr<const Orix::particle_system_definition> own;
    const Orix::particle_system_definition* definition = nullptr;
    if (effect.id != nullptr) {
      definition = manager.GetParticleSystem(effect.id);
    } else {
      PSystemPlacement placement;
      placement.path = PooledString(effect.file);
      if (PSystemPlacement::LoadDefinition(placement, "", &manager)) own = placement.definition;
      definition = own.get();
    }
    const Stage::Image* image = definition != nullptr ? definition->image.get() : nullptr;
    EXPECT_NE(image, nullptr) << effect.what;
    sizes.emplace_back(image ? Stage::Image::GetWidth(image) : 0, image ? Stage::Image::GetHeight(image) : 0);
  }
  return sizes;
}

// The particles of an effect a board draws keep their size in the archive,
// as the board's own pictures do: the view scales them with the board. Those
// of the screen's effects are doubled with the screen.
TEST_F(DoubleSizePicturesTest, EachParticleEffectDrawsAPictureOfTheSizeItsScreenOrBoardTakes) {
  ASSERT_NE(mountAdd(fileMountInit, AL_CONTENT_DIR), nullptr);
  const std::vector<std::pair<int, int>> phone = EffectPictures();
  mountRemoveAll();
  ASSERT_NO_FATAL_FAILURE(MountTheArchiveAsTheEntryDoes());
  const std::vector<std::pair<int, int>> doubled = EffectPictures();
  ASSERT_EQ(phone.size(), std::size(kEffects));
  ASSERT_EQ(doubled.size(), std::size(kEffects));
  for (size_t i = 0; i < std::size(kEffects); ++i) {
    SCOPED_TRACE(kEffects[i].what);
    EXPECT_GT(phone[i].first, 0);
    const int factor = kEffects[i].onABoard ? 1 : 2;
    EXPECT_EQ(doubled[i], std::make_pair(phone[i].first * factor, phone[i].second * factor));
  }
}

// Whether the archive is mounted, as the entry leaves the mounts.
bool ArchiveMounted() {
  for (Mount* mount = mountFirst(); mount; mount = mount->next) {
    if (std::strcmp(mount->typeName, "bar") == 0 && std::strcmp(mount->path, "AmberLantern2.2x") == 0)
      return true;
  }
  return false;
}

// The entry's "-2x" on the ways content can hold the archive. Beside
// pictures of its own that come after it (here the content's folder,
// mounted after the application folder): the 960x640 screen, its touch slop
// doubled to 24, the belt pack's background and the profile list's frame
// twice their size on the phone's screen. Where the application folder,
// searched before the archive, holds files of it loose (the content's whole
// "res/" as a player copying the archive into the demo's folder has it, or
// one font's descriptor), or without the archive: the 480x320 screen with
// the phone's pictures and slop, no archive left mounted, and one line that
// says why.
TEST_F(DoubleSizePicturesTest, TheEntryShowsThe960x640ScreenOnlyWhereItReadsEveryFileOfTheArchive) {
  ASSERT_NE(mountAdd(fileMountInit, AL_CONTENT_DIR), nullptr);
  const Sizes phone = Measure();
  ASSERT_GT(phone.background.width, 0);
  namespace fs = std::filesystem;
  const fs::path content = AL_CONTENT_DIR;
  const struct {
    const char* what;
    bool archive;
    std::vector<std::pair<fs::path, fs::path>> loose;  // links in the application folder: (name, target)
    int width;
    const char* line;
  } cases[] = {
      {"only the archive there", true, {}, 960, nullptr},
      {"the content's own res/ beside it",
       true,
       {{"res", content / "res"}},
       480,
       "[screen] the pictures of AmberLantern2.2x are not shown: the content folder's own res/tiles.bin "
       "comes first; the 480x320 screen is shown, scaled to the window\n"},
      {"a font's descriptor beside it",
       true,
       {{"res/fonts/dialog.txt", content / "res/fonts/dialog.txt"}},
       480,
       "[screen] the pictures of AmberLantern2.2x are not shown: the content folder's own "
       "res/fonts/dialog.txt comes first; the 480x320 screen is shown, scaled to the window\n"},
      {"no archive",
       false,
       {},
       480,
       "[screen] no AmberLantern2.2x in the content: the 480x320 screen is shown, scaled to the window\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    mountRemoveAll();
    fs::remove_all(app);
    fs::create_directories(app);
    if (c.archive) fs::copy_file(AL_IN_BUILD("content/960x640/AmberLantern2.2x"), app / "AmberLantern2.2x");
    for (const auto& [name, target] : c.loose) {
      fs::create_directories((app / name).parent_path());
      fs::create_symlink(target, app / name);
    }
    ASSERT_NE(mountApp(), nullptr);
    ASSERT_NE(mountAdd(fileMountInit, AL_CONTENT_DIR), nullptr);
    char program[] = "game", retina[] = "-2x";
    char* argv[] = {program, retina, nullptr};
    testing::internal::CaptureStderr();
    SelectScreen(2, argv);
    const std::string log = testing::internal::GetCapturedStderr();
    const bool large = c.width == 960;
    EXPECT_EQ(ScreenSize::width, c.width);
    EXPECT_EQ(Stage::WidgetManager::GetTouchSlop(), large ? 24 : 12);
    EXPECT_EQ(ScreenSize::pictureScale, large ? 2 : 1);
    EXPECT_EQ(ArchiveMounted(), large);
    if (c.line) {
      EXPECT_NE(log.find(c.line), std::string::npos) << log;
      EXPECT_EQ(log.find("[screen]"), log.rfind("[screen]")) << log;
    } else {
      EXPECT_EQ(log.find("[screen]"), std::string::npos) << log;
    }
    const Sizes shown = Measure();
    EXPECT_EQ(shown.background.width, (large ? 2 : 1) * phone.background.width);
    EXPECT_EQ(shown.background.height, (large ? 2 : 1) * phone.background.height);
    EXPECT_EQ(shown.listFrameWidth, (large ? 2 : 1) * phone.listFrameWidth);
    EXPECT_EQ(shown.itemStretch, 1.0f);
    ResetScreen();
  }
}

}  // namespace
}  // namespace double_size_pictures_test
