// The game's application with its real menu and scene music over a music
// interface that records the songs it is asked to load, fade in and fade out.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/music_interface.h"
#include "game/screens/screens_setup.h"
#include "tests/game/play/object_test_support.h"

namespace objecttest {

// Songs by number: their files, which still play, and their fades.
class RecordedSongs : public Stage::MusicInterface {
 public:
  struct Fade {
    int id;
    float step;
    bool once;
  };
  struct FadeOut {
    int id;
    bool stop;
    float step;
  };
  bool LoadSong(int id, const std::string& fileName) override {
    names[id] = fileName;
    return true;
  }
  void PlaySongFaded(int id, int, float step, bool once) override {
    playing.insert(id);
    fades.push_back({id, step, once});
  }
  void FadeOutSong(int id, bool stop, float step) override { fadeOuts.push_back({id, stop, step}); }
  bool IsSongPlaying(int id) override { return playing.count(id) != 0; }
  // The number of the song loaded from the file; -1 when none was.
  int IdOf(const std::string& fileName) const {
    for (const auto& [id, name] : names)
      if (name == fileName) return id;
    return -1;
  }

  std::map<int, std::string> names;
  std::set<int> playing;
  std::vector<Fade> fades;
  std::vector<FadeOut> fadeOuts;
};

class MusicObjectsApp : public ObjectsApp {
 public:
  explicit MusicObjectsApp(RecordedSongs* songs) {
    musicInterface_ = songs;  // deleted by the application
    InstallScreens(*this);
    StartMusic();
  }
};

}  // namespace objecttest
