// What the tests of the scripted player share: a start of the player
// program on a save folder, headless, and the check that lines came out in
// order.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/game/app/game_environment.h"
#include "tests/support/child_process.h"

namespace playrun {

// The player program with the demo content, saving into data; mode is one
// more "NAME=value" switch of the script (holds: one more, such as
// "AL_PLAY_HOLDS=watch").
inline al_test::WatchedRun Play(const al_test::TempFolder& data, const std::string& mode,
                                const std::string& stopText, int limitSeconds, const std::string& holds = "") {
  std::vector<std::string> env = gamerun::GameEnvironment(data.path(), {"KD_DEVELOPER_MODE=1", mode});
  if (!holds.empty()) env.push_back(holds);
  return al_test::RunChildUntil({AMBERLANTERN_PLAY_RUN}, env, stopText, limitSeconds);
}

// The player back in the Hall they have looked round before (the keeper's
// opening heard), with the named objects found there; a lantern put together
// has had the keeper's word on it too.
inline void PutInTheHall(PlayerProfile& player, const std::vector<std::string>& found) {
  LevelSaveState hall;
  hall.name = "Hall";
  hall.visited = 1;
  hall.finishedObjects = found;
  LocationSaveState demo;
  demo.name = "Demo";
  demo.levels.push_back(hall);
  player.progress.locations.push_back(demo);
  LocationEvents heard{"Demo", {"res/locations/Demo/Hall/Dialogs/dialog_begin.xml"}};
  if (std::find(found.begin(), found.end(), "Lantern") != found.end())
    heard.events.push_back("res/locations/Demo/Hall/Dialogs/dialog_DarkLantern_born.xml");
  player.events.push_back(heard);
}

// "Kim": easy, the intro seen, the tutorials answered (0: wanted, 1: not),
// back in the Hall with the named objects found there.
inline PlayerProfile HallPlayer(int32_t tutorialAnswer, const std::vector<std::string>& found) {
  PlayerProfile kim("Kim");
  kim.difficulty = 0;
  kim.progress.completedScenes = {"PX_intro"};
  kim.progress.tutorialAnswer = tutorialAnswer;
  kim.progress.introTutorialSeen = 1;
  PutInTheHall(kim, found);
  kim.dirty = 0;
  return kim;
}

// Gives the data folder the saved player of a fixture (gamerun::CopySavedPlayer)
// changed by `change`, which the player is handed to (the fixture's current
// player, never in the Demo yet).
inline std::filesystem::path CopySavedPlayerChanged(const std::filesystem::path& data,
                                                    const std::function<void(PlayerProfile&)>& change,
                                                    const std::string& fixture = "golden_v5.dat") {
  const std::filesystem::path saves = gamerun::CopySavedPlayer(data, fixture);
  std::ifstream in(saves / "profiles.dat", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  ProfileFileContents contents;
  const ProfileFileStatus status =
      DecodeProfileFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), -1, &contents);
  EXPECT_EQ(status, ProfileFileStatus::kOk) << fixture;
  if (status != ProfileFileStatus::kOk || contents.current >= contents.profiles.size()) return saves;
  PlayerProfile& player = contents.profiles[contents.current];
  EXPECT_EQ(player.FindLocationState("Demo"), nullptr) << fixture << ": the player has been in the Demo";
  change(player);
  std::ofstream(saves / "profiles.dat", std::ios::binary | std::ios::trunc)
      << EncodeProfileFile(contents.current, contents.profiles, contents.reviewAnswered);
  return saves;
}

// The saved player of a fixture as the game's opening leaves them: Easy
// chosen, no tutorials wanted, the Hall looked round with the keeper's
// opening heard; all else as the fixture has it. For runs whose own steps
// begin in the Hall: the opening's windows and lines are walked by the runs
// that look at them, not before every run.
inline std::filesystem::path CopyPlayerPastTheOpening(const std::filesystem::path& data,
                                                      const std::string& fixture = "golden_v5.dat") {
  return CopySavedPlayerChanged(
      data,
      [](PlayerProfile& player) {
        player.difficulty = 0;
        player.progress.tutorialAnswer = 1;
        PutInTheHall(player, {});
      },
      fixture);
}

// Puts `text` into a file of a content copy (a link to the original is
// replaced by a file of its own): before the last `mark`, or with `afterFirst`
// right after the first.
inline void InsertIntoCopiedFile(const std::filesystem::path& file, const std::string& mark, const std::string& text,
                                 bool afterFirst = false) {
  std::ifstream in(file, std::ios::binary);
  std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  const size_t at = afterFirst ? body.find(mark) : body.rfind(mark);
  ASSERT_NE(at, std::string::npos) << file << ": " << mark;
  body.insert(afterFirst ? at + mark.size() : at, text);
  std::filesystem::remove(file);
  std::ofstream(file, std::ios::binary) << body;
}

// Gives a copy of the content (gamerun::ContentCopy) the object
// "Cabinet.AC_test", whose finishing asks the player for a review: in the
// wall cabinet's close-up, pictureless in a corner no tap reaches, waiting
// for the letter and active from the start, it is found as the letter is.
inline void AddReviewTestObject(const std::filesystem::path& copy) {
  const std::filesystem::path cabinet = copy / "res/locations/Demo/Cabinet";
  InsertIntoCopiedFile(cabinet / "gameobjects.xml", "</GameObjects>",
                       "  <FreeObj path=\"AC_test\" invertlink=\"\"/>\n  <Link><Letter link=\"AC_test\"/></Link>\n");
  InsertIntoCopiedFile(cabinet / "board.xml", "</Board>",
                       "  <Anima path=\"AC_test\" name=\"AC_test\" pos=\"330,250,30\" image_dummy=\"1,1\"/>\n");
}

inline void ExpectInOrder(const std::string& out, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    const size_t found = out.find(line + "\n", at);
    EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << out;
    if (found != std::string::npos) at = found;
  }
}

// Each click (or tap) of the list, in order, sounds the buttons' click once:
// the first click heard after it is heard once, and no other is heard before
// the next click of the list.
inline void ExpectEachClickHeardOnce(const std::string& out, const std::vector<std::string>& clicks) {
  const std::string heard = "play: button click heard ";
  size_t at = 0;
  for (size_t i = 0; i < clicks.size(); ++i) {
    const size_t click = out.find(clicks[i] + "\n", at);
    ASSERT_NE(click, std::string::npos) << "missing or out of order: " << clicks[i] << "\n" << out;
    const size_t first = out.find(heard, click);
    ASSERT_NE(first, std::string::npos) << clicks[i] << " heard no click\n" << out;
    EXPECT_EQ(out.compare(first, heard.size() + 5, heard + "once\n"), 0) << clicks[i] << "\n" << out;
    const size_t second = out.find(heard, first + 1);
    const size_t next = i + 1 < clicks.size() ? out.find(clicks[i + 1] + "\n", click + 1) : std::string::npos;
    if (next != std::string::npos) EXPECT_GT(second, next) << clicks[i] << " heard twice\n" << out;
    at = click + 1;
  }  for (size_t line = out.find(heard); line != std::string::npos; line = out.find(heard, line + 1))
    EXPECT_EQ(out.compare(line, heard.size() + 5, heard + "once\n"), 0) << out.substr(line, 40) << "\n" << out;
}

}  // namespace playrun
