// The Hall played by taps, headless, by the scripted player of
// game_play_run_main.cpp: after a find, every click of the desktop's mouse
// where nothing is leaves a penalty mark, and a click beside the open
// drawer's frame does nothing; the open drawer's frame keeps its edges
// sharp; the hint names an unfound object, and the button in the screen's
// corner shows its whole face before the hint and after the hint
// character's gesture, in the hall and in each close-up; a key coming into play with the view zoomed in puts
// the whole hall in view, and one coming into play while a hint flies, or a
// key's part coming into play in the open drawer, stops the flight where it
// is; the key found goes to the belt pack; dragged out of it and let go
// where nothing wants it, it goes back to its slot and the buttons work
// again; the key given to the keeper, who wants something else, has him
// answer in person.
// The whole level played to its end: game_walk_run_test.cpp by taps,
// game_mouse_run_test.cpp with the desktop's mouse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/game/app/damaged_content.h"
#include "tests/game/app/frame_shots.h"
#include "tests/game/app/play_run_support.h"

namespace {

using playrun::ExpectInOrder;

// A picture the player took ("play: picture PATH of WHAT at X0,Y0 to X1,Y1")
// and that rectangle of the screen.
struct TakenPicture {
  al_test::Shot shot;
  int left = 0, top = 0, right = 0, bottom = 0;
};

TakenPicture PictureTaken(const std::string& out, const std::string& what) {
  TakenPicture picture;
  const std::string lead = "play: picture ", of = " of " + what + " at ";
  const size_t at = out.find(of);
  const size_t line = at == std::string::npos ? at : out.rfind(lead, at);
  if (line == std::string::npos) {
    ADD_FAILURE() << "no picture of " << what << "\n" << out;
    return picture;
  }
  picture.shot = al_test::ReadShot(out.substr(line + lead.size(), at - line - lead.size()));
  EXPECT_EQ(std::sscanf(out.c_str() + at + of.size(), "%d,%d to %d,%d", &picture.left, &picture.top,
                        &picture.right, &picture.bottom),
            4);
  EXPECT_FALSE(picture.shot.rgb.empty()) << what << "\n" << out;
  return picture;
}

struct PixelColour {
  int r, g, b;
};

bool NearColour(const al_test::Shot& shot, int x, int y, PixelColour want, int tolerance) {
  const unsigned char* p = shot.At(x, y);
  return std::abs(p[0] - want.r) <= tolerance && std::abs(p[1] - want.g) <= tolerance &&
         std::abs(p[2] - want.b) <= tolerance;
}

// What a picture shows of a round button's face (the demo's hint and skip
// buttons: a face of radius 25 centred 29 units into their 60-unit picture),
// inside its rim: how many pixels there are, how many show the face (its
// light colour, or the fill over it as far as the button is filled), and how
// many the hint character (the owl's brown or its ivory eyes).
struct FaceLook {
  int disc = 0, face = 0, character = 0;
};

FaceLook LookAtFace(const TakenPicture& picture) {
  FaceLook look;
  const int cx = picture.left + 29, cy = picture.top + 29, r = 22;
  for (int y = std::max(cy - r, 0); y <= std::min(cy + r, picture.shot.height - 1); ++y) {
    for (int x = std::max(cx - r, 0); x <= std::min(cx + r, picture.shot.width - 1); ++x) {
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r) continue;
      ++look.disc;
      const unsigned char* p = picture.shot.At(x, y);
      const bool face = NearColour(picture.shot, x, y, {214, 190, 150}, 16) ||
                        (p[0] >= 230 && p[1] >= 195 && p[2] <= 140);  // the fill, full or faded
      look.face += face ? 1 : 0;
      look.character +=
          NearColour(picture.shot, x, y, {140, 100, 70}, 16) || NearColour(picture.shot, x, y, {250, 240, 214}, 12)
              ? 1
              : 0;
    }
  }
  return look;
}

// A copy of the content whose drawer has a frame of 240 x 120 round it while
// open (the atlas's second name for the coin's picture is renamed to the
// drawer's frame, and its size made the frame's), and whose frame's top edge
// is drawn from the left edge's picture: four amber columns, then twelve dark
// ones, which the edge stretches across.
constexpr int kFrameWidth = 240, kFrameHeight = 120, kFramePiece = 16;
const PixelColour kFrameAmber{236, 160, 48}, kFrameDark{60, 40, 30};

std::filesystem::path FramedDrawerCopy(const std::filesystem::path& data) {
  const std::filesystem::path copy = gamerun::ContentCopy(data, "res/tiles.txt", [](const auto&) {});
  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  const std::string names = damaged::ReadText(copy / "res/tiles.txt");
  const std::string coin = "\nlocations/Demo/Hall/coin.png\n";
  const size_t entry =
      static_cast<size_t>(std::count(names.begin(), names.begin() + names.find(coin) + 1, '\n'));
  const std::string renamed = replaced(names, coin, "\nlocations/Demo/Hall/cont_Drawer\n");  // still sorted
  gamerun::Rewritten(&renamed)(copy / "res/tiles.txt");
  // The entry's width and height: little-endian words after its trim.
  std::string table = damaged::ReadText(copy / "res/tiles.bin");
  const size_t size = 2 + entry * 14 + 8;
  EXPECT_LT(size + 4, table.size());
  table.resize(std::max(table.size(), size + 4));
  for (const auto& [offset, value] : {std::pair{0, kFrameWidth}, std::pair{2, kFrameHeight}}) {
    table[size + offset] = static_cast<char>(value & 0xFF);
    table[size + offset + 1] = static_cast<char>(value >> 8);
  }
  gamerun::Rewritten(&table)(copy / "res/tiles.bin");
  const std::string resources = replaced(damaged::ReadText(copy / "res/properties/resources.xml"),
                                         R"(id="GUI_CONTAINER_BORDER_CT" path="frames/container_ct.png")",
                                         R"(id="GUI_CONTAINER_BORDER_CT" path="frames/container_lc.png")");
  gamerun::Rewritten(&resources)(copy / "res/properties/resources.xml");
  return copy;
}

// Clicks of the desktop's mouse, each followed by whether it left a mark:
// the feather is found and shows no mark, but arms it, so the first click
// where nothing is shows one, and so does the next; the drawer opens; a
// click beside its frame is taken and does nothing (it stays open, no
// mark, however often); its close zone shuts it at the press, whose
// release is no tap, so the click where nothing is after that only arms the
// mark and the next one shows it. The wall cabinet opens its close-up; a
// click on the hall beside it only closes it (no mark), and the hall's
// next useless click is marked. The key taken from the belt pack opens the
// padlock: a find, which arms the mark as any does.
// The open drawer's frame stretches its edges unfiltered: along the middle of
// its top edge, between the corners, every pixel is one of its picture's
// columns, amber or dark, none a blend of the two.
TEST(GameHallRun, AfterAFindEveryUselessClickLeavesAMarkAndOneBesideTheOpenDrawerNone) {
  al_test::TempFolder data("al_game_hall_miss");
  PlayerProfile kim = playrun::HallPlayer(1, {});
  kim.inventory.push_back({0, 1});  // the key, the belt pack's first item
  gamerun::SavePlayer(data.path(), kim);
  const std::filesystem::path content = FramedDrawerCopy(data.path());
  const al_test::WatchedRun run =
      playrun::Play(data, "AL_PLAY_HALL=miss", "play: hall done\n", 180, "KD_APP_PATH=" + content.string());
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
      {"Cabinet", "no mark, drawer closed, close-up Cabinet open"},
      {"the hall beside the close-up", "no mark, drawer closed"},
      {"nothing", "a mark, drawer closed"},
      {"OBJ_key in the belt pack", "no mark, drawer closed"},
      {"Padlock", "no mark, drawer closed"},
      {"nothing", "a mark, drawer closed"},
  };
  std::vector<std::string> lines;
  for (const auto& c : cases) {
    lines.push_back(std::string("play: click ") + c.click);
    lines.push_back(std::string("play: ") + c.after);
  }
  lines.push_back("play: misses done");
  ExpectInOrder(run.out, lines);

  const TakenPicture frame = PictureTaken(run.out, "the open Drawer's frame");
  ASSERT_FALSE(frame.shot.rgb.empty());
  const float scaleX = static_cast<float>(frame.right - frame.left) / kFrameWidth;
  const float scaleY = static_cast<float>(frame.bottom - frame.top) / kFrameHeight;
  const int y = frame.top + static_cast<int>(kFramePiece / 2 * scaleY);
  const int corner = static_cast<int>(kFramePiece * scaleX) + 2;  // two pixels clear of each corner
  int amber = 0, dark = 0;
  std::string blends;
  for (int x = frame.left + corner; x < frame.right - corner; ++x) {
    if (NearColour(frame.shot, x, y, kFrameAmber, 12)) {
      ++amber;
    } else if (NearColour(frame.shot, x, y, kFrameDark, 28)) {  // a tenth of the hall shows through
      ++dark;
    } else {
      const unsigned char* p = frame.shot.At(x, y);
      blends += " (" + std::to_string(x) + ": " + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," +
                std::to_string(p[2]) + ")";
    }
  }
  EXPECT_EQ(blends, "") << "blended pixels along the top edge at y " << y;
  EXPECT_GT(amber, 5);
  EXPECT_GT(dark, amber);
}

// A copy of the content whose feather, once found, brings a second key into
// play: the lamp (a bare lantern frame up by the window), whose wick lies in
// the drawer. The coin, once found, brings a third key, the goblet, into
// play, and a while later the lamp's glass into the drawer. The close-ups
// are the demo's own.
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
// hint button in the demo's wall cabinet close-up brings back its begin
// dialog, the keeper's word on the letter on its shelf, and gives no hint; the
// feather clicked with the view zoomed in, the lamp's coming puts the whole
// hall in view. The button in the bottom-right corner (the hint button in
// the hall and in the cabinet's close-up, the skip button in the box's)
// shows its whole face before the hint and once the hint character has
// ended its gesture: nothing of the character is left over it. With the drawer open and the coin taken, a hint can only
// lead to the lamp's wick in the drawer: its flight from the lamp stops
// where it is as the goblet, a key, comes into play, and the next one as
// the lamp's glass comes into play in the open drawer, which shuts with the
// glass on the pointer.
TEST(GameHallRun, TheHintNamesAnUnfoundObjectAndTheKeyGoesToTheBeltPackAndBackFromADrag) {
  al_test::TempFolder data("al_game_hall_hint");
  playrun::CopyPlayerPastTheOpening(data.path());
  const std::filesystem::path content = LampHallCopy(data.path());
  const al_test::WatchedRun run =
      playrun::Play(data, "AL_PLAY_HALL=hint", "play: hall done\n", 180, "KD_APP_PATH=" + content.string());
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  // The hint zooms in on its object; the wheel rolled back shows the whole
  // board. Once the feather is found one tap on the key finds the key.
  // In the wall cabinet's close-up the hint button brings back the
  // close-up's begin dialog, and gives no hint.
  ExpectInOrder(run.out, {"play: tap Cabinet", "play: popup Cabinet open", "play: tap hint in the Cabinet close-up",
                          "hud: hint",
                          "play: the hint button in the Cabinet close-up: "
                          "res/locations/Demo/Cabinet/Dialogs/dialog_begin.xml shows, no hint given",
                          "play: the keeper says A letter lies on the lower shelf: tap it to read it. "
                          "Tap beside the cabinet to go back to the hall.",
                          "play: tap beside the close-up", "play: tap hint"});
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

  // The corner's button shows its face, filled as far as it is, before the
  // hint and once the character has ended its gesture, in the hall and in
  // each close-up: none of the character is drawn over it.
  for (const char* button : {"the Hint button in the hall", "the Hint button in Cabinet", "the Skip button in Box"}) {
    for (const char* when : {" before a hint", " after a hint"}) {
      const std::string what = std::string(button) + when;
      const TakenPicture picture = PictureTaken(run.out, what);
      if (picture.shot.rgb.empty()) continue;
      const FaceLook look = LookAtFace(picture);
      // A few of the highlight's sparkles may come near its colours; the
      // character would cover hundreds.
      EXPECT_LT(look.character, 20) << what << ": the hint character's pixels on the button";
      EXPECT_GT(look.face * 10, look.disc * 6) << what << ": " << look.face << " of " << look.disc
                                               << " pixels of the button's face seen";
    }
  }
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
