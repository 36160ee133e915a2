// The Hall played by taps, headless, by the scripted player of
// game_play_run_main.cpp: after a find, every click of the desktop's mouse
// where nothing is leaves a penalty mark, and a click beside the open
// drawer's frame does nothing; the hint names an unfound object; a key
// coming into play with the view zoomed in puts the whole hall in view, and
// one coming into play while a hint flies, or a key's part coming into play
// in the open drawer, stops the flight where it is; the
// key found goes to the belt pack; dragged out of it and let go where
// nothing wants it, it goes back to its slot and the buttons work again;
// the key given to the keeper, who wants something else, has him answer in
// person.
// The whole level played to its end: game_walk_run_test.cpp by taps,
// game_mouse_run_test.cpp with the desktop's mouse.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/game/app/damaged_content.h"
#include "tests/game/app/play_run_support.h"

namespace {

al_test::WatchedRun PlayHall(const al_test::TempFolder& data, const std::string& mode) {
  gamerun::CopySavedPlayer(data.path());
  return playrun::Play(data, "AL_PLAY_HALL=" + mode, "play: hall done\n", 180);
}

using playrun::ExpectInOrder;

// Clicks of the desktop's mouse, each followed by whether it left a mark:
// the feather is found and shows no mark, but arms it, so the first click
// where nothing is shows one, and so does the next; the drawer opens; a
// click beside its frame is taken and does nothing (it stays open, no
// mark, however often); its close zone shuts it at the press, whose
// release is no tap, so the click where nothing is after that only arms the
// mark and the next one shows it.
TEST(GameHallRun, AfterAFindEveryUselessClickLeavesAMarkAndOneBesideTheOpenDrawerNone) {
  al_test::TempFolder data("al_game_hall_miss");
  const al_test::WatchedRun run = PlayHall(data, "miss");
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  const struct {
    const char* click;
    const char* after;
  } cases[] = {
      {"Feather", "no mark, drawer closed"},
      {"nothing", "a mark, drawer closed"},
      {"nothing", "a mark, drawer closed"},
      {"Drawer", "no mark, drawer open"},
      {"beside the drawer's frame", "no mark, drawer open"},
      {"beside the drawer's frame", "no mark, drawer open"},
      {"the drawer's close zone", "no mark, drawer closed"},
      {"nothing", "no mark, drawer closed"},
      {"nothing", "a mark, drawer closed"},
  };
  std::vector<std::string> lines;
  for (const auto& c : cases) {
    lines.push_back(std::string("play: click ") + c.click);
    lines.push_back(std::string("play: ") + c.after);
  }
  lines.push_back("play: misses done");
  ExpectInOrder(run.out, lines);
}

// A copy of the content whose feather, once found, brings a second key into
// play: the lamp (a bare lantern frame up by the window), whose wick lies in
// the drawer. The coin, once found, brings a third key, the goblet, into
// play, and a while later the lamp's glass into the drawer.
std::filesystem::path LampHallCopy(const std::filesystem::path& data) {
  const std::filesystem::path hall = std::filesystem::path(AL_CONTENT_DIR) / "res/locations/Demo/Hall/";
  std::string objects = damaged::ReadText(hall / "gameobjects.xml");
  std::string board = damaged::ReadText(hall / "board.xml");
  const std::string objectsEnd = "</GameObjects>", linkEnd = "</Link>", boardEnd = "</Board>",
                    inDrawer = R"(<Item name="Coin"/>)";
  EXPECT_NE(objects.find(linkEnd), std::string::npos);
  EXPECT_NE(objects.find(inDrawer), std::string::npos);
  EXPECT_NE(board.find(boardEnd), std::string::npos);
  objects.insert(objects.find(linkEnd),
                 R"(<Feather link="Lamp"/><Coin link="Goblet"/><Coin link="LampGlass" delay="0.8"/>)");
  objects.insert(objects.find(inDrawer) + inDrawer.size(), R"(<Item name="LampWick"/><Item name="LampGlass"/>)");
  objects.insert(objects.find(objectsEnd),
                 R"(<KeyObj path="Lamp" angle="20" rad="90" AccessibleObjCnt="2">)"
                 R"(<Simple path="LampWick"/><Simple path="LampGlass"/></KeyObj><KeyObj path="Goblet"/>)");
  board.insert(board.find(boardEnd), R"(<Anima path="lantern_frame" name="Lamp" pos="640,220,30"/>)"
                                     R"(<Anima path="lantern_handle" name="LampWick" pos="296,650,30"/>)"
                                     R"(<Anima path="lantern_glass" name="LampGlass" pos="214,624,30"/>)"
                                     R"(<Anima path="cup" name="Goblet" pos="780,320,30"/>)");
  const std::filesystem::path copy = gamerun::ContentCopy(data, "res/locations/Demo/Hall/", [](const auto&) {});
  gamerun::Rewritten(&objects)(copy / "res/locations/Demo/Hall/gameobjects.xml");
  gamerun::Rewritten(&board)(copy / "res/locations/Demo/Hall/board.xml");
  return copy;
}

// On a copy whose feather brings the lamp, a second key, into play: the
// feather clicked with the view zoomed in, the lamp's coming puts the whole
// hall in view. With the drawer open and the coin taken, a hint can only
// lead to the lamp's wick in the drawer: its flight from the lamp stops
// where it is as the goblet, a key, comes into play, and the next one as
// the lamp's glass comes into play in the open drawer, which shuts with the
// glass on the pointer.
TEST(GameHallRun, TheHintNamesAnUnfoundObjectAndTheKeyGoesToTheBeltPackAndBackFromADrag) {
  al_test::TempFolder data("al_game_hall_hint");
  gamerun::CopySavedPlayer(data.path());
  const std::filesystem::path content = LampHallCopy(data.path());
  const al_test::WatchedRun run =
      playrun::Play(data, "AL_PLAY_HALL=hint", "play: hall done\n", 180, "KD_APP_PATH=" + content.string());
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  // The hint zooms in on its object; the wheel rolled back shows the whole
  // board. Once the feather is found one tap on the key finds the key.
  ExpectInOrder(run.out, {"play: tap hint", "play: wheel back to the whole board", "play: wheel in over the Feather",
                          "play: click Feather with the view zoomed in", "object: Hall.Feather found",
                          "play: Lamp came into play with the whole board in view", "play: tap Key",
                          "play: belt pack shows OBJ_key on screen",
                          "play: drag OBJ_key out of the belt pack", "play: OBJ_key back in its slot",
                          "play: hint button on", "play: tap Drawer", "play: tap Coin", "play: tap hint",
                          "play: hint flies from Lamp to LampWick",
                          "play: Goblet came into play: the hint's flight stopped short of LampWick", "play: tap hint",
                          "play: hint flies from Lamp to LampWick",
                          "play: LampGlass came into play out of the shut drawer onto the pointer: "
                          "the hint's flight stopped short of LampWick",
                          "play: the stopped flight's trail faded"});
  EXPECT_EQ(run.out.find("play: content error"), std::string::npos) << run.out;
  const size_t keyTap = run.out.find("play: tap Key\n");
  EXPECT_EQ(run.out.find("play: tap Key\n", keyTap + 1), std::string::npos) << run.out;
  const size_t hint = run.out.find("play: hint on ");
  ASSERT_NE(hint, std::string::npos) << run.out;
  const std::string name = run.out.substr(hint + 14, run.out.find(' ', hint + 14) - hint - 14);
  EXPECT_NE(run.out.find("play: hint on " + name + " unfound\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("play: view on " + name + "\n"), std::string::npos) << run.out;
}

// The keeper's answer to a wrong item is a dialog of the shared "Default"
// location, whose scene is named from its own folder, in the Hall's: he is
// drawn beside his words, and no content error is told.
TEST(GameHallRun, TheKeeperGivenTheWrongItemAnswersWithHisPicture) {
  al_test::TempFolder data("al_game_hall_wrong");
  PlayerProfile kim = playrun::HallPlayer(1, {"Feather"});
  kim.inventory.push_back({0, 1});  // the key, the belt pack's first item
  gamerun::SavePlayer(data.path(), kim);
  const al_test::WatchedRun run = playrun::Play(data, "AL_PLAY_HALL=wrong", "play: hall done\n", 180);
  ASSERT_TRUE(run.sawStopText) << run.out;
  ExpectInOrder(run.out, {"play: tap OBJ_key in the belt pack", "play: tap Keeper",
                          "play: dialog shows wrong_item.xml", "play: wrong item answered"});
  EXPECT_NE(run.out.find("play: the keeper's answer shows with his picture, "), std::string::npos) << run.out;
  const size_t changed = run.out.find(" pixels changed where he stands");
  ASSERT_NE(changed, std::string::npos) << run.out;
  const size_t count = run.out.rfind(", ", changed) + 2;
  // His picture covers most of the square round the place he stands on.
  EXPECT_GT(std::stoi(run.out.substr(count, changed - count)), 800) << run.out;
  EXPECT_EQ(run.out.find("play: content error"), std::string::npos) << run.out;
}

}  // namespace
