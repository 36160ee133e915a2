// The application the menu and screen tests run in: a GameApp without a
// window, whose sound manager counts the sounds played, with a profile store
// over the test's folder, and a way to lay the screens out on either screen size.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "engine/particle_compiler.h"
#include "engine/resource_manager.h"
#include "engine/sgx/sgx_node.h"
#include "framework/null_sound.h"
#include "framework/widget_manager.h"
#include "game/app/game_app.h"
#include "game/app/profile_access.h"
#include "game/app/profile_store.h"
#include "game/app/screen_size.h"
#include "game/app/settings.h"
#include "game/app/shared_resources.h"
#include "game/screens/confirm_dialog.h"
#include "game/screens/difficulty.h"
#include "game/screens/main_screen.h"
#include "game/screens/profile_dialog.h"
#include "platform/kd_file.h"
#include "tests/engine/resource_test_support.h"
#include "tests/platform/file_test_support.h"

namespace menutest {

class CountingSounds : public Stage::NullSoundManager {
 public:
  Stage::SoundInstance* AcquireInstance(int id) override {
    played.push_back(id);
    return Stage::NullSoundInstance::Shared();
  }
  std::vector<int> played;
};

class MenuApp : public GameApp {
 public:
  MenuApp() {
    delete soundManager_;
    sounds = new CountingSounds;
    soundManager_ = sounds;  // deleted by the application
  }
  CountingSounds* sounds;
};

// Lays the screens out on 480x320 or, with retina, 960x640 while it lives.
class ScreenScope {
 public:
  explicit ScreenScope(bool retina) {
    ScreenSize::width = retina ? 960 : 480;
    ScreenSize::height = retina ? 640 : 320;
    MenuOffsetY = ScreenSize::height * 100 / 768;
  }
  ~ScreenScope() {
    ScreenSize::width = 480;
    ScreenSize::height = 320;
    MenuOffsetY = 320 * 100 / 768;
  }
};

// A test over temporary application and data folders (nothing is written
// outside them), with the application made after the folders are in place.
class MenuTestBase : public testsupport::MountedFolders {
 protected:
  void SetUp() override {
    MountedFolders::SetUp();
    mountApp();
    app = std::make_unique<MenuApp>();
    root = app->GetWidgetManager();
  }
  void TearDown() override {
    app.reset();
    ProfileStore::Destroy();
    MountedFolders::TearDown();
  }

  std::unique_ptr<MenuApp> app;
  Stage::WidgetContainer* root = nullptr;
};

// The same over the demo content: the groups the game loads at start-up are
// loaded, so images, fonts and texts come from the game's own resources.
class ContentTestBase : public MenuTestBase {
 protected:
  void SetUp() override {
    testsupport::MountedFolders::SetUp();
    setenv("KD_APP_PATH", AL_CONTENT_DIR, 1);
    if (overlayContent) ASSERT_NE(mountApp(), nullptr);
    ASSERT_NE(mountAdd(fileMountInit, AL_CONTENT_DIR), nullptr);
    BeforeLoading();
    app = std::make_unique<MenuApp>();  // reads the tiles atlas
    root = app->GetWidgetManager();
    ResourceManager& resources = *app->GetResourceManager();
    Orix::InstallParticleSystemCompiler();  // as the game does at start-up
    RegisterGuiWidgetResource(resources);
    ASSERT_TRUE(resources.LoadManifest("res/properties/resources.xml")) << resources.GetErrorText();
    for (const char* group : {"App.Init", "Init", "Game"}) {
      ASSERT_TRUE(resources.LoadResources(group)) << group << ": " << resources.GetErrorText();
    }
  }
  void TearDown() override {
    MenuTestBase::TearDown();
    Settings = GameSettings();  // the demo's tuning, read with its game structure, goes with the test
  }

  // Set before SetUp: files the test writes into the application folder are
  // found before the content's own.
  bool overlayContent = false;
  // Writes such files before anything is read.
  virtual void BeforeLoading() {}
};

// The owner of the windows the main screen opens, doing nothing.
class QuietWindowOwner : public ChooseDifficultyOwner, public ProfileDialogOwner, public NewGameDialogOwner {
 public:
  void OnChooseDifficultyClosed(bool) override {}
  void MouseMove(int, int) override {}
  void OnProfileClosed() override {}
  void OnNewGameDialogClosed(bool) override {}
};

// A profile store with one saved player "Ann" made current.
inline ProfileStore& MakeStoreWithPlayer() {
  ProfileStore& store = *ProfileStore::Create("profiles.dat");
  store.CreateProfile("Ann", true);
  store.Save();
  store.EditCurrent().dirty = 0;
  return store;
}

// The main screen's application side, recorded: no cursor effect, and the
// end of the fade-out counted (where the game would go on to the next scene).
class RecordingMainScreenHost : public MainScreenHost {
 public:
  explicit RecordingMainScreenHost(GameApp& app) : app_(app), group(new Orix::SGxVecGroup) {}
  Stage::WidgetManager* Manager() override { return app_.GetWidgetManager(); }
  Orix::SGxVecGroup* SceneGroup() override { return group.get(); }
  const Orix::particle_system_definition* ParticleSystem(const std::string& /*id*/) override {
    return nullptr;
  }
  void PlayMenuMusic() override {}
  bool AreAllScenesCompleted() override { return false; }
  void SyncProfileWithGameStructure() override {}
  bool HasProfiles() override { return !GetProfileNames().empty(); }
  void SafeDelete(Stage::Widget* widget) override { app_.SafeDeleteWidget(widget); }
  void LeaveMainScreen() override { ++nextScenes; }
  bool OpenUrl(const std::string& /*url*/) override { return true; }

  GameApp& app_;
  boost::intrusive_ptr<Orix::SGxVecGroup> group;
  int nextScenes = 0;
};

}  // namespace menutest
