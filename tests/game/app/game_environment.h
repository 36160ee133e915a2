// The switches of a headless start of the game on the demo content, with its
// saved data in one folder; whole-program tests add their own after them
// (later entries win).
#pragma once

#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "game/app/profile_file.h"

namespace gamerun {

inline std::vector<std::string> GameEnvironment(const std::filesystem::path& data,
                                                const std::vector<std::string>& moreEnv = {}) {
  std::vector<std::string> env = {"AL_GAME_TRACE=1",
                                  "AL_STANDIN_INPUT=sdl",
                                  "AL_STANDIN_DEVICE=phone",
                                  "AL_STANDIN_SCALE=1",
                                  "SDL_VIDEODRIVER=offscreen",
                                  "SDL_AUDIODRIVER=dummy",
                                  std::string("KD_APP_PATH=") + AL_CONTENT_DIR,
                                  "KD_DATA_PATH=" + data.string()};
  env.insert(env.end(), moreEnv.begin(), moreEnv.end());
  return env;
}

// Gives the data folder a saved player (a profile file of the fixtures; by
// default one who has not chosen a difficulty yet and was already asked for a
// review); the folder the game saves into.
inline std::filesystem::path CopySavedPlayer(const std::filesystem::path& data,
                                             const std::string& fixture = "golden_v5.dat") {
  const std::filesystem::path saves = data / "AmberLantern2";
  std::filesystem::create_directories(saves);
  std::filesystem::copy_file(std::filesystem::path(AL_FIXTURE_DIR) / "profiles" / fixture, saves / "profiles.dat");
  return saves;
}

// Puts the promotion pages in the folder the game saves into as the first
// start leaves them (new ones not yet seen), so that the menu's grip is there
// from the menu's first frame, not once the game's copy on its worker thread
// happens to be done.
inline void InstallPromotionPages(const std::filesystem::path& saves) {
  std::filesystem::copy(std::filesystem::path(AL_CONTENT_DIR) / "crossad", saves / "crossad",
                        std::filesystem::copy_options::recursive);
  std::ofstream(saves / "crossad.updated", std::ios::binary);
}

// Gives the data folder one saved player, written as the game writes its
// file; the folder the game saves into.
inline std::filesystem::path SavePlayer(const std::filesystem::path& data, const PlayerProfile& player) {
  const std::filesystem::path saves = data / "AmberLantern2";
  std::filesystem::create_directories(saves);
  std::ofstream(saves / "profiles.dat", std::ios::binary) << EncodeProfileFile(0, {player}, 1);
  return saves;
}

// What is done to the damaged file of a content copy, given its place in
// the copy (a link to the original until then).
using ContentDamage = std::function<void(const std::filesystem::path& file)>;

// A copy of the demo content in the folder: every file a link to the
// original but the named one, which the damage is done to; the copy's folder.
inline std::filesystem::path ContentCopy(const std::filesystem::path& folder, const std::string& name,
                                         const ContentDamage& damage) {
  namespace fs = std::filesystem;
  const fs::path copy = folder / "content";
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(AL_CONTENT_DIR)) {
    const fs::path to = copy / fs::relative(entry.path(), AL_CONTENT_DIR);
    if (entry.is_directory()) {
      fs::create_directories(to);
    } else {
      fs::create_symlink(entry.path(), to);
    }
  }
  damage(copy / name);
  return copy;
}

// A copy of the demo content laid out as the product lays it out for the
// 960x640 screen: the demo's own pictures (the tiles atlas and the fonts) not
// loose but in an archive of their own, "pictures.bar" (mounted at the
// platform's start, so searched after the 2x archive), beside the archive of
// double-size pictures "AmberLantern2.2x", both made by the content build;
// every other file a link to the original. The copy's folder.
inline std::filesystem::path ContentFor960x640(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  const fs::path copy = folder / "content";
  const fs::path archives = fs::path(AL_CONTENT_DIR) / "960x640";
  const auto archived = [](const std::string& relative) {
    for (const char* prefix : {"res/tiles", "res/fonts", "960x640"}) {
      if (relative.rfind(prefix, 0) == 0) return true;
    }
    return false;
  };
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(AL_CONTENT_DIR)) {
    const std::string relative = fs::relative(entry.path(), AL_CONTENT_DIR).generic_string();
    if (archived(relative)) continue;
    if (entry.is_directory()) {
      fs::create_directories(copy / relative);
    } else {
      fs::create_symlink(entry.path(), copy / relative);
    }
  }
  for (const char* archive : {"pictures.bar", "AmberLantern2.2x"})
    fs::create_symlink(archives / archive, copy / archive);
  return copy;
}

// The damage that writes the file whole with the text, or deletes it for none.
inline ContentDamage Rewritten(const std::string* text) {
  return [text](const std::filesystem::path& file) {
    std::filesystem::remove(file);
    if (text != nullptr) std::ofstream(file, std::ios::binary) << *text;
  };
}

inline std::filesystem::path ContentCopy(const std::filesystem::path& folder, const std::string& name,
                                         const std::string* text) {
  return ContentCopy(folder, name, Rewritten(text));
}

// A start whose touches and typing come as lines on its standard input.
inline std::vector<std::string> LineDrivenEnvironment(const std::filesystem::path& data,
                                                      const std::vector<std::string>& moreEnv = {}) {
  std::vector<std::string> more = {"AL_STANDIN_INPUT=stdin"};
  more.insert(more.end(), moreEnv.begin(), moreEnv.end());
  return GameEnvironment(data, more);
}

// The program as an ordinary user runs it, to whom a file without read or
// write permission is closed: root reads and writes any file, so run as root
// the program starts without the two capabilities that let it.
inline std::vector<std::string> AsOrdinaryUser(const std::vector<std::string>& argv) {
  if (geteuid() != 0) return argv;
  std::vector<std::string> dropped = {"/usr/bin/setpriv", "--bounding-set", "-dac_override,-dac_read_search"};
  dropped.insert(dropped.end(), argv.begin(), argv.end());
  return dropped;
}

// The program with its standard error in its output, so that the lines it
// writes there are read with the rest; with noRoom, as on a disk with no room
// left: not a byte more may be written to any file (the write fails, as on a
// full disk, rather than the signal ending the program).
inline std::vector<std::string> WithErrorsInOutput(const std::string& program, bool noRoom = false) {
  const std::string limit = noRoom ? "trap '' XFSZ; ulimit -f 0; " : "";
  return {"/bin/sh", "-c", limit + "exec \"$0\" 2>&1", program};
}

// How often text stands in a start's output.
inline size_t CountOf(const std::string& out, const std::string& text) {
  size_t count = 0;
  for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++count;
  return count;
}

}  // namespace gamerun
