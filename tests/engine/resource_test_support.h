// Shared pieces of the resource tests: a temporary application folder
// mounted through the platform, an application whose sound manager records
// its calls and whose fatal reports are kept, and a tiles atlas made of
// named records only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/app_base.h"
#include "framework/null_sound.h"

namespace restest {

// Mounts a fresh temporary folder as the application directory.
class MountedFolder {
 public:
  MountedFolder();
  ~MountedFolder();
  MountedFolder(const MountedFolder&) = delete;
  MountedFolder& operator=(const MountedFolder&) = delete;
  void Write(const std::string& name, const std::string& bytes) const;

  std::filesystem::path root;

 private:
  std::optional<std::string> savedDataPath_;
};

class RecordingSoundManager : public Stage::NullSoundManager {
 public:
  bool LoadSoundAt(int id, const std::string& name) override {
    loads.emplace_back(id, name);
    return failLoads ? false : true;
  }
  void ReleaseSoundAt(int id) override { releases.push_back(id); }
  bool SetSoundBaseVolume(int id, float volume) override {
    volumes.emplace_back(id, volume);
    return true;
  }
  bool SetSoundBasePan(int id, int pan) override {
    pans.emplace_back(id, pan);
    return true;
  }

  bool failLoads = false;
  std::vector<std::pair<int, std::string>> loads;
  std::vector<int> releases;
  std::vector<std::pair<int, float>> volumes;
  std::vector<std::pair<int, int>> pans;
};

class TestApp : public Stage::AppBase {
 public:
  TestApp() {
    sounds = new RecordingSoundManager;
    soundManager_ = sounds;  // deleted by the application
  }
  void Popup(const std::string& text) override { popups.push_back(text); }

  RecordingSoundManager* sounds;
  std::vector<std::string> popups;
};

// Replaces the atlas tables with records of these names (no pages, no
// operations); the application's destructor frees them.
void InstallAtlas(std::vector<std::string> names);

}  // namespace restest
