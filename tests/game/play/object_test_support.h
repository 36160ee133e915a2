// The application the game-object tests run in: a GameApp without a window
// whose sound manager hands out instances the test can stop and inspect, an
// atlas of sized records (see anima_test_support.h), and a level board that
// only has a scene group and a folder.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/sgx/sgx_node.h"
#include "framework/null_sound.h"
#include "game/app/game_app.h"
#include "game/play/object_board.h"
#include "tests/game/screens/anima_test_support.h"

namespace objecttest {

class CueInstance : public Stage::NullSoundInstance {
 public:
  explicit CueInstance(int soundId) : id(soundId) {}
  void Detach() override {
    playing = false;
    detached = true;
  }
  void SetPan(float value) override { pan = value; }
  bool Play(bool loop, bool /*autoRelease*/) override {
    looped = loop;
    playing = true;
    return true;
  }
  bool IsPlaying() override { return playing; }

  int id;
  float pan = 0.0f;
  bool looped = false;
  bool playing = false;
  bool detached = false;
};

class CueSounds : public Stage::NullSoundManager {
 public:
  static constexpr int kFirstId = 10;

  int LoadSoundByName(const std::string& name) override {
    names.push_back(name);
    return kFirstId + static_cast<int>(names.size()) - 1;
  }
  void ReleaseSoundAt(int id) override { released.push_back(id); }
  Stage::SoundInstance* AcquireInstance(int id) override {
    instances.push_back(std::make_unique<CueInstance>(id));
    return instances.back().get();
  }
  // The ids played, in order.
  std::vector<int> Played() const {
    std::vector<int> ids;
    for (const auto& instance : instances) ids.push_back(instance->id);
    return ids;
  }

  std::vector<std::string> names;
  std::vector<int> released;
  std::vector<std::unique_ptr<CueInstance>> instances;
};

class ObjectsApp : public GameApp {
 public:
  ObjectsApp() {
    delete soundManager_;
    sounds = new CueSounds;
    soundManager_ = sounds;  // deleted by the application
  }
  CueSounds* sounds;
};

class TestBoard : public ObjectBoard {
 public:
  Orix::SGxVecGroup* GetSceneGroup() const override { return scene.get(); }
  const std::string& BoardDirectory() const override { return directory; }
  bool LastPointerX(float* x) const override {
    *x = pointerX;
    return true;
  }
  void TaskListEvent(const std::string& name) override { taskEvents.push_back(name); }
  void StartObjectDialog(const std::string& path) override { dialogs.push_back(path); }
  void WriteLevelState() override {
    ++levelSaves;
    if (onSave) onSave();
  }
  void ResetHintTrack() override { ++hintResets; }
  bool IsLocationsCurrentLevel() const override { return currentLevel; }
  HiddenObjectPlay* PlayState() override { return &play; }
  uint32_t BoardTimeMs() const override { return timeMs; }
  bool ScenePointer(int* x, int* y) const override {
    *x = static_cast<int>(pointerX);
    *y = 50;
    return true;
  }

  HiddenObjectPlay play;
  uint32_t timeMs = 0;

  boost::intrusive_ptr<Orix::SGxVecGroup> scene{new Orix::SGxVecGroup};
  std::string directory = "res/locations/Demo/Hall/";
  float pointerX = 512.0f;
  std::vector<std::string> taskEvents;
  std::vector<std::string> dialogs;
  int levelSaves = 0;
  // Runs as each save is written: what the file then holds.
  std::function<void()> onSave;
  int hintResets = 0;
  bool currentLevel = true;
};

// Folders first, then the application, then the atlas (the application
// loads its own on construction).
class ObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_unique<ObjectsApp>();
    animatest::InstallSizedAtlas({{"levels/pic", 40, 20}, {"levels/masked", 40, 20}, {"levels/key", 64, 64}});
  }
  void TearDown() override { app.reset(); }

  restest::MountedFolder folder;
  std::unique_ptr<ObjectsApp> app;
  TestBoard board;
};

}  // namespace objecttest
