// The game as a whole process on damaged copies of the demo content.
// Damages of the files read at start-up end the program with one fatal line
// naming the file and where the content was looked for (status 255). The
// scripted player (game_play_run_main.cpp) takes the others from the menu
// into the location: three damages of the Hall's board that once hung the
// program or took gigabytes reach the Hall with their counts bounded, or are
// refused; a Hall whose objects file is gone or damaged is refused with a
// content error, and the menu comes back, while one without its root
// (emptied, or under another root) is an empty level, told; particles, an intro and a
// string table that ask too much or do not read whole are bounded or told,
// and files far larger than any content (a gigabyte and more) are told unread.
// (Every level, board and object file is swept in-process too:
// damaged_level_content_test.cpp; every content file on the way to the Hall,
// on the release program, by tools/damage-sweep.)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/game/app/damaged_content.h"
#include "tests/game/app/game_environment.h"
#include "tests/game/app/hold_taps.h"
#include "tests/game/app/written_temporaries.h"
#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;

constexpr char kHallBoard[] = "res/locations/Demo/Hall/board.xml";
constexpr char kHallObjects[] = "res/locations/Demo/Hall/gameobjects.xml";
constexpr char kLocation[] = "res/locations/Demo/Location.xml";
constexpr char kDialogStrings[] = "res/strings/Dialogs/Location_Demo.str.xml";
constexpr char kFireflies[] = "res/particles/fireflies.xml";
constexpr char kIntro[] = "res/pxs/PX_intro/board.xml";
constexpr char kBeltPackItems[] = "res/locations/BeltPackItems.xml";

// The sanitized program holds 500 to 600 MB on the intact content (shadow
// memory, and freed blocks held back); a count left unbounded took gigabytes.
constexpr long kPeakResidentLimitKb = 1024 * 1024;

// The little-endian 32-bit word at that byte of the text.
uint32_t ReadWord(const std::string& bytes, size_t at) {
  uint32_t word = 0;
  for (int i = 3; i >= 0; --i) word = word << 8 | static_cast<uint8_t>(bytes[at + i]);
  return word;
}

std::string Intact(const std::string& name) {
  return damaged::ReadText(fs::path(AL_CONTENT_DIR) / name);
}

using Damage = gamerun::ContentDamage;
using gamerun::Rewritten;

constexpr uintmax_t kGiB = uintmax_t{1} << 30;

// The damage that writes the file whole with the text, then makes it that
// large by nothing after its text (a sparse file: it takes no room on the
// disk).
Damage Grown(const std::string* text, uintmax_t size) {
  return [text, size](const fs::path& file) {
    Rewritten(text)(file);
    fs::resize_file(file, size);
  };
}

const std::string kRefused = "scene: location not opened\n";
// The Hall opened and played on: its keeper's first words come a second of
// frames after it opens, which a hang in its drawing would never reach.
const std::string kInTheHall = "play: location Demo level Hall\n";
const std::string kHallPlays = "play: dialog says ";

// The scripted player on the damaged copy: Play, a difficulty, the location;
// stopped once `until` is printed. `reported` is the content error it saw last.
// The bounds are the sanitized build's (the release program stays near 120 MB).
// With asOrdinaryUser the program runs as one (gamerun::AsOrdinaryUser).
// Answers what the program printed.
std::string PlayOnDamaged(const std::string& name, const Damage& damage, const std::string& until,
                          const std::string& reported, bool asOrdinaryUser = false) {
  al_test::TempFolder data("al_game_damaged");
  gamerun::CopySavedPlayer(data.path());
  const fs::path content = gamerun::ContentCopy(data.path(), name, damage);
  const std::vector<std::string> program = {AMBERLANTERN_PLAY_RUN};
  const al_test::WatchedRun run = al_test::RunChildUntil(
      asOrdinaryUser ? gamerun::AsOrdinaryUser(program) : program,
      gamerun::GameEnvironment(data.path(), {"KD_APP_PATH=" + content.string()}), until, 60);
  EXPECT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  EXPECT_NE(run.out.find("play: content error: " + reported + "\n"), std::string::npos) << run.out;
  if (until == kHallPlays) EXPECT_NE(run.out.find(kInTheHall), std::string::npos) << run.out;
  EXPECT_LT(run.peakResidentKb, kPeakResidentLimitKb);
  return run.out;
}

void PlayOnDamagedCopy(const std::string& name, const std::string* text, const std::string& until,
                       const std::string& reported, uintmax_t grownTo = 0) {
  PlayOnDamaged(name, grownTo != 0 ? Grown(text, grownTo) : Rewritten(text), until, reported);
}

// How often the program told the text as a content error.
size_t TimesTold(const std::string& out, const std::string& text) {
  return gamerun::CountOf(out, "play: content error: " + text + "\n");
}

TEST(GameDamagedContentRun, TwoBillionFishInTheHallsTankSwimAsTheMostATankHolds) {
  std::string board = Intact(kHallBoard);
  const size_t count = board.find("number=\"3,5\"");
  ASSERT_NE(count, std::string::npos);
  board.replace(count, 12, "number=\"2000000000,2000000000\"");
  PlayOnDamagedCopy(kHallBoard, &board, kHallPlays,
                    "res/locations/Demo/Hall/board.xml: the aquarium asks for more than 256 fish; 256 swim");
}

TEST(GameDamagedContentRun, AHallBoardOfHugeNumbersIsPlayedWithItsCountsBounded) {
  const std::string board = damaged::EveryNumber(Intact(kHallBoard), "2147483647");
  PlayOnDamagedCopy(kHallBoard, &board, kHallPlays,
                    "res/locations/Demo/Hall/board.xml: the aquarium asks for more than 256 fish; 256 swim");
}

// The Hall's board cutting its pictures into more cels than they have pixels
// (the moon's glow into 300 columns, a fish into 3000 rows): cut to one
// pixel a cel and told, naming the board, never drawn as nothing in silence.
TEST(GameDamagedContentRun, AHallBoardCuttingPicturesFinerThanTheirPixelsIsToldAndCutToFit) {
  std::string board = Intact(kHallBoard);
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"rows=\"1\" cols=\"4\" fps=\"6\"",
                                                                     "rows=\"1\" cols=\"300\" fps=\"6\""},
                                 {"cols=\"4\" rows=\"1\" colsturn", "cols=\"4\" rows=\"3000\" colsturn"}}) {
    const size_t at = board.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    board.replace(at, from.size(), to);
  }
  const std::string moon = std::string(kHallBoard) +
                           ": Anima MoonGlow asks for 300 x 1 cels of a picture of 192 x 48 pixels; 192 x 1 are used";
  const std::string fish = std::string(kHallBoard) +
                           ": the fish picture res/locations/Demo/Hall/fish asks for 4 x 3000 cels of a picture of "
                           "128 x 20 pixels; 4 x 20 are used";
  const std::string out = PlayOnDamaged(kHallBoard, Rewritten(&board), kHallPlays, moon);
  EXPECT_EQ(TimesTold(out, moon), 1u) << out;
  EXPECT_EQ(TimesTold(out, fish), 1u) << out;
}

TEST(GameDamagedContentRun, AHallBoardNestedAHundredThousandDeepIsRefused) {
  const std::string board = damaged::Nested(100000);
  PlayOnDamagedCopy(kHallBoard, &board, kRefused,
                    "location Demo: level Hall cannot be played (res/locations/Demo/Hall/board.xml: Elements "
                    "Nested Too Deeply on line 1); the location is not opened");
}

TEST(GameDamagedContentRun, AHallWithoutItsObjectsFileIsRefused) {
  PlayOnDamagedCopy(
      kHallObjects, nullptr, kRefused,
      "location Demo: level Hall cannot be played (res/locations/Demo/Hall/gameobjects.xml: cannot "
      "be opened); the location is not opened");
}

// The Hall's objects file read to its end without its root (its own objects
// under a renamed root, a root of its own, no element at all, a declaration
// alone) is an empty level: told, the Hall opens on its board and plays, and
// its win list, empty, is told as one that can never be won. One cut short
// inside its root does not read: damaged, and the location is refused.
TEST(GameDamagedContentRun, AHallObjectsFileWithoutItsRootIsAnEmptyLevelOrRefused) {
  const std::string intact = Intact(kHallObjects);
  const std::string renamed =
      std::regex_replace(intact, std::regex("<(/?)GameObjects([ >])"), "<$1HallObjects$2");
  ASSERT_NE(renamed, intact);
  const std::string otherRoot = R"(<?xml version="1.0" encoding="utf-8"?><Level name="Hall"/>)";
  const std::string empty;
  const std::string declarationOnly = R"(<?xml version="1.0" encoding="utf-8"?>)";
  const size_t root = intact.find("<GameObjects");
  ASSERT_NE(root, std::string::npos);
  const std::string cut = intact.substr(0, intact.find('\n', root) + 1);
  const std::string cutLine = std::to_string(std::count(cut.begin(), cut.end(), '\n') + 1);
  const std::string file = kHallObjects;
  const std::string refused = "location Demo: level Hall cannot be played (" + file + ": ";
  const std::string unwinnable = file + ": level Hall can never be won: its win list is empty";
  struct Case {
    const char* what;
    const std::string* text;
    std::string told;  // the content error the run stops after
  } cases[] = {
      {"its objects under a renamed root", &renamed,
       file + ": holds no GameObjects element; the level is empty"},
      {"a root of its own", &otherRoot, file + ": holds no GameObjects element; the level is empty"},
      {"empty", &empty, file + ": holds no GameObjects element; the level is empty"},
      {"a declaration alone", &declarationOnly, file + ": holds no GameObjects element; the level is empty"},
      {"cut short in its root", &cut,
       refused + "Unexpected End of File on line " + cutLine + "); the location is not opened"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool empties = c.told.rfind(refused, 0) != 0;
    const std::string out =
        PlayOnDamaged(kHallObjects, Rewritten(c.text), empties ? kHallPlays : kRefused, c.told);
    EXPECT_EQ(TimesTold(out, c.told), 1u) << out;
    EXPECT_EQ(TimesTold(out, unwinnable), empties ? 1u : 0u) << out;
  }
}

// A name a flipped bit turned into a control character is written escaped.
TEST(GameDamagedContentRun, ALevelNameWithAControlCharacterIsToldEscaped) {
  std::string location = Intact(kLocation);
  const size_t name = location.find("path=\"Hall\"");
  ASSERT_NE(name, std::string::npos);
  location[name + 6] ^= 0x40;  // 'H' becomes a backspace
  PlayOnDamagedCopy(
      kLocation, &location, kRefused,
      "location Demo: level \\x08all cannot be played (res/locations/Demo/\\x08all/gameobjects.xml: "
      "cannot be opened); the location is not opened");
}

// The location's dialog texts, nested past what a file may hold: told, and
// the location plays with the keeper's lines missing.
TEST(GameDamagedContentRun, ADamagedDialogStringTableIsTold) {
  const std::string strings = damaged::Nested(100000);
  const std::string told =
      "res/strings/Dialogs/Location_Demo.str.xml: Elements Nested Too Deeply on line 1; the "
      "texts after it are missing";
  PlayOnDamagedCopy(kDialogStrings, &strings, "play: content error: " + told + "\n", told);
}

// Fireflies of the main menu asking for two billion particles a second, each
// as wide as thirty screens, living for ever: the menu still answers, and the
// file is told.
TEST(GameDamagedContentRun, ParticlesOfHugeSizeAndCountAreBoundedAndTold) {
  std::string fireflies = Intact(kFireflies);
  for (const char* name : {"Rate", "ParticleLifeTime", " Size"}) {
    const std::regex attribute(std::string(name) + "=\"[^\"]*\"");
    ASSERT_TRUE(std::regex_search(fireflies, attribute)) << name;
    fireflies = std::regex_replace(fireflies, attribute, std::string(name) + "=\"2147483647\"");
  }
  PlayOnDamagedCopy(
      kFireflies, &fireflies, kInTheHall,
      "res/particles/fireflies.xml: asks for particles 3.43597e+10 pixels across, 2.14748e+13 alive "
      "at once; drawn at most 2048 across, 2 alive");
}

// Every number of the intro at 2147483647: the skip is offered within its
// bound and ends the cut-scene; the times past their bounds are told.
TEST(GameDamagedContentRun, AnIntroOfHugeNumbersOffersItsSkipWithinItsBound) {
  const std::string intro = damaged::EveryNumber(Intact(kIntro), "2147483647");
  PlayOnDamagedCopy(kIntro, &intro, "cutscene: PX_intro ended after ",
                    "res/pxs/PX_intro/board.xml: TimeToSkip 2.14748e+09 is past its bound of 15; 15 is used");
}

TEST(GameDamagedContentRun, AHallWhoseObjectsFileHasABitFlippedIsRefused) {
  std::string objects = Intact(kHallObjects);
  const size_t tag = objects.find('<', objects.size() / 2);
  ASSERT_NE(tag, std::string::npos);
  objects[tag] ^= 0x20;  // '<' becomes a control character
  const int line = 1 + static_cast<int>(std::count(objects.begin(), objects.begin() + tag, '\n'));
  PlayOnDamagedCopy(
      kHallObjects, &objects, kRefused,
      "location Demo: level Hall cannot be played (res/locations/Demo/Hall/gameobjects.xml: Illegal "
      "Character on line " +
          std::to_string(line) + "); the location is not opened");
}

// The game program itself on a damaged copy, which must end with status 255
// and one fatal line that begins as given and names the content folder.
// (A leak report at its exit would change the status. A start that goes on
// past the damage would run until stopped: the clock ends it, and the test
// fails on its status instead of waiting.) Answers the run.
al_test::ChildRun EndsWithOneFatalLine(const std::string& name, const Damage& damage, const std::string& begins) {
  al_test::TempFolder data("al_game_fatal_content");
  const fs::path content = gamerun::ContentCopy(data.path(), name, damage);
  const al_test::ChildRun run = al_test::RunChild(
      {"/usr/bin/timeout", "120", AMBERLANTERN_GAME},
      gamerun::GameEnvironment(data.path(), {"KD_APP_PATH=" + content.string()}), data.path());
  EXPECT_TRUE(run.ExitedWith(255)) << run.status << "\n" << run.err;
  const size_t fatal = run.err.find("FATAL ERROR: " + begins);
  EXPECT_NE(fatal, std::string::npos) << run.err;
  if (fatal == std::string::npos) return run;
  const std::string line = run.err.substr(fatal, run.err.find('\n', fatal) - fatal);
  EXPECT_NE(line.find(" (content looked for in folder " + content.string() + "/)"), std::string::npos)
      << line;
  EXPECT_EQ(run.err.find("FATAL ERROR"), run.err.rfind("FATAL ERROR")) << run.err;
  return run;
}

// The Hall's objects file grown to 3 GB and the belt-pack items' to 1 GB
// (the engine's loader took whole files of up to 2 GB) are told, never read
// whole: the Hall is refused; without its items it plays.
TEST(GameDamagedContentRun, ContentFilesFarLargerThanAnyContentAreToldUnread) {
  const std::string objects = Intact(kHallObjects);
  PlayOnDamagedCopy(kHallObjects, &objects, kRefused,
                    "location Demo: level Hall cannot be played (res/locations/Demo/Hall/gameobjects.xml: File "
                    "Larger Than 16 MiB on line 1); the location is not opened",
                    3 * kGiB);
  const std::string items = Intact(kBeltPackItems);
  PlayOnDamagedCopy(kBeltPackItems, &items, kHallPlays,
                    "res/locations/BeltPackItems.xml: File Larger Than 16 MiB; no belt-pack item is known", kGiB);
}

// Files the program reads at start-up, damaged: one fatal line that names
// the file and the content folder, and status 255, before any location.
TEST(GameDamagedContentRun, DamagedStartUpFilesEndWithOneFatalLineNamingTheFileAndTheContentFolder) {
  const std::string structure = "res/locations/GameStructure.xml";
  const std::string manifest = "res/properties/resources.xml";
  const std::string font = "res/fonts/dialog.txt";
  const std::string halfStructure = Intact(structure).substr(0, Intact(structure).size() / 2);
  const int lastLine = 1 + static_cast<int>(std::count(halfStructure.begin(), halfStructure.end(), '\n'));
  // A location listed twice: the reader asks the game to quit before the
  // fatal line, which must still end it with 255.
  std::string twice = Intact(structure);
  const size_t demo = twice.find("<Location path=\"Demo\"/>");
  twice.insert(demo, "<Location path=\"Demo\"/>\n  ");
  const int secondDemo = 2 + static_cast<int>(std::count(twice.begin(), twice.begin() + demo, '\n'));
  const std::string empty;
  const std::string halfFont = Intact(font).substr(0, Intact(font).size() / 2);
  // Cut at the end of a tag near its middle: what is left parses cleanly.
  const std::string wholeManifest = Intact(manifest);
  const std::string cutManifest =
      wholeManifest.substr(0, wholeManifest.find('>', wholeManifest.size() / 2) + 1);
  const int cutLine = 1 + static_cast<int>(std::count(cutManifest.begin(), cutManifest.end(), '\n'));
  const std::string pageList = "res/tiles.images.txt";
  const std::string headers = "res/tiles.images.bin";
  std::string inverted = Intact(headers);
  for (char& byte : inverted) byte = static_cast<char>(~byte);
  const std::string wholeFont = Intact(font);
  const std::string names = "res/tiles.txt";
  const std::string wholeNames = Intact(names);
  // The list of headers with every page's size made 30000x30000, or every
  // byte 0x50: sizes in range whose pixels no page has.
  std::string hugePages = Intact(headers);
  for (size_t page = 0; page + 52 <= hugePages.size(); page += 52) {
    for (size_t word : {4u, 8u}) hugePages.replace(page + word, 4, std::string("\x30\x75\x00\x00", 4));
  }
  const std::string everyByte50(Intact(headers).size(), '\x50');
  // Every page's size made 512x512, a size in range, the pixels announced
  // (and present) still the page's own: each page would show a corner of
  // itself stretched over its pictures.
  std::string shrunkPages = Intact(headers);
  for (size_t page = 0; page + 52 <= shrunkPages.size(); page += 52) {
    for (size_t word : {4u, 8u}) shrunkPages.replace(page + word, 4, std::string("\x00\x02\x00\x00", 4));
  }
  const std::string firstPage = "res/tiles.images.bin: none of the 7 pages can be used (the first: page 0 "
                                "(res/tiles/page000.pvr) has a header of size ";
  // A sound bank cut short, its sample's data running past its end; one
  // whose sample's header, in range, does not describe its data: a length in
  // samples 100 times what its bytes hold; and one whose sample's nearest
  // 3-D distance is less than none.
  const std::string bankName = "sounds/click.tsb";
  const std::string bank = Intact(bankName).substr(0, Intact(bankName).size() / 2);
  std::string longBank = Intact(bankName), nearBank = Intact(bankName);
  const uint32_t length = 100 * ReadWord(longBank, 48 + 32);
  for (int i = 0; i < 4; ++i) longBank[48 + 32 + i] = static_cast<char>(length >> (8 * i));
  nearBank.replace(48 + 64, 4, std::string("\x00\x00\x80\xBF", 4));  // -1.0f
  struct Case {
    std::string name;
    const std::string* text;  // null: deleted
    std::string fatal;        // how the fatal line begins
    uintmax_t grownTo = 0;    // the text, then nothing up to this size
    std::string detail = {};  // told too, when not empty
  } cases[] = {
      {structure, nullptr, "Game structure file not found: res/locations/GameStructure.xml"},
      {structure, &halfStructure,
       "Unexpected End of File on Line " + std::to_string(lastLine) +
           " in File 'res/locations/GameStructure.xml'"},
      {structure, &twice,
       "Scene 'Demo' Listed Twice on Line " + std::to_string(secondDemo) +
           " in File 'res/locations/GameStructure.xml'"},
      {manifest, &empty, "Expecting ResourceManifest tag on Line 1 in File 'res/properties/resources.xml'"},
      {manifest, &cutManifest,
       "Unexpected End of File on Line " + std::to_string(cutLine) +
           " in File 'res/properties/resources.xml'"},
      {pageList, &empty,
       "res/tiles.images.txt: lists no pages, but image 0 ("},
      {font, &halfFont, "Font Descriptor Error in res/fonts/dialog.txt"},
      {headers, &inverted,
       "res/tiles.images.bin: none of the 7 pages can be used (the first: page 0 "
       "(res/tiles/page000.pvr) has a header of size "},
      {headers, &hugePages,
       firstPage + "30000x30000, which needs 3600000000 pixel bytes, " +
           std::to_string(ReadWord(Intact(headers), 20)) + " announced)"},
      {headers, &everyByte50, firstPage + "1347440720x1347440720, which needs "},
      {headers, &shrunkPages,
       firstPage + "512x512, which needs 1048576 pixel bytes, " + std::to_string(ReadWord(Intact(headers), 20)) +
           " announced)"},
      {manifest, &wholeManifest, "File Larger Than 16 MiB on Line 1 in File 'res/properties/resources.xml'",
       3 * kGiB},
      {font, &wholeFont, "Font Descriptor Error in res/fonts/dialog.txt", 3 * kGiB, "File Larger Than 16 MiB"},
      {names, &wholeNames, "res/tiles.txt: File Larger Than 16 MiB", 3 * kGiB},
      {bankName, &bank, "Failed to load sound: sounds/click", 0, "[tune] error loading sounds/click.tsb: 19("},
      {bankName, &longBank, "Failed to load sound: sounds/click", 0, "[tune] error loading sounds/click.tsb: 19("},
      {bankName, &nearBank, "Failed to load sound: sounds/click", 0, "[tune] error loading sounds/click.tsb: 19("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (c.text ? " damaged" : " deleted"));
    const al_test::ChildRun run =
        EndsWithOneFatalLine(c.name, c.grownTo != 0 ? Grown(c.text, c.grownTo) : Rewritten(c.text), c.fatal);
    if (!c.detail.empty()) EXPECT_NE(run.err.find(c.detail), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("scene: main menu"), std::string::npos) << run.out;
  }
}

// The atlas's and a font's sizes, counts and rectangles set in range but
// wrong, each checked as its file loads against what it describes (the
// names' order, a trimmed rectangle against its image, a quad against its
// page, the list of headers against the pages' own, a font's ascent against
// its glyphs): one fatal line naming the file at fault, before a picture or
// a text is drawn from it.
TEST(GameDamagedContentRun, AtlasAndFontSizesInRangeButWrongEndWithOneFatalLineNamingTheirFile) {
  const std::string table = "res/tiles.bin", names = "res/tiles.txt", headers = "res/tiles.images.bin";
  const std::string font = "res/fonts/dialog.txt";
  // res/tiles.bin: an int16 count, seven int16 an image (trim x and y from
  // the image's centre, trim width and height, width, height, the end of its
  // operations), then the operation words; the pages are 1024x1024.
  const std::string bin = Intact(table);
  const auto int16At = [](const std::string& bytes, size_t at) {
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
  };
  const auto setInt16 = [](std::string* bytes, size_t at, int value) {
    (*bytes)[at] = static_cast<char>(value & 0xFF);
    (*bytes)[at + 1] = static_cast<char>((value >> 8) & 0xFF);
  };
  const int count = int16At(bin, 0);
  const size_t opsAt = 2 + 14 * static_cast<size_t>(count);
  std::string quartered = bin, trimsTimesFour = bin, quadsPastThePage = bin;
  int first = 0;
  for (int i = 0; i < count; ++i) {
    const size_t entry = 2 + 14 * static_cast<size_t>(i);
    const int trimWidth = int16At(bin, entry + 4), end = static_cast<uint16_t>(int16At(bin, entry + 12));
    for (int word : {4, 5}) setInt16(&quartered, entry + 2 * word, int16At(bin, entry + 2 * word) / 4);
    for (int word : {2, 3}) setInt16(&trimsTimesFour, entry + 2 * word, int16At(bin, entry + 2 * word) * 4);
    // Every quad starting inside its page and ending past its right edge.
    for (int op = first; op < end; op += 3) {
      ASSERT_EQ(int16At(bin, opsAt + 2 * op) & 0x3F, 0) << "the demo's images are quads alone";
      if (trimWidth >= 2) setInt16(&quadsPastThePage, opsAt + 2 * (op + 1), 1024 - trimWidth / 2);
    }
    first = end;
  }
  std::string reversed;
  {
    const std::string intact = Intact(names);
    std::vector<std::string> lines;
    for (size_t at = 0, next; (next = intact.find('\n', at)) != std::string::npos; at = next + 1)
      lines.push_back(intact.substr(at, next + 1 - at));
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) reversed += *line;
  }
  // Every listed header made 512x512 with the pixel bytes that size takes:
  // each agrees with itself, none with its page's file.
  std::string smallHeaders = Intact(headers);
  for (size_t page = 0; page + 52 <= smallHeaders.size(); page += 52) {
    for (size_t word : {4u, 8u}) smallHeaders.replace(page + word, 4, std::string("\x00\x02\x00\x00", 4));
    smallHeaders.replace(page + 20, 4, std::string("\x00\x00\x10\x00", 4));
  }
  const std::string ascent =
      std::regex_replace(Intact(font), std::regex("LayerSetAscent Main [0-9]+;"), "LayerSetAscent Main 30000;");
  struct Case {
    std::string name;
    const std::string* text;
    std::string fatal;   // how the fatal line begins
    std::string detail;  // and what it says further on
  } cases[] = {
      {names, &reversed, names + ": name 1 (", "): the names are not in ascending order"},
      {table, &quartered, table + ": image ", "): the trimmed rectangle ("},
      {table, &trimsTimesFour, table + ": image ", "): the trimmed rectangle ("},
      {table, &quadsPastThePage, table + ": image ", ": its quad ("},
      {headers, &smallHeaders,
       headers + ": none of the 7 pages can be used (the first: page 0 (res/tiles/page000.pvr) is listed with a "
                 "header other than its file's: size 512x512 in the list, 1024x1024 in the file)",
       ""},
      {font, &ascent, "Font Descriptor Error in " + font, "Layer MAIN: the ascent 30000 is not from 0 to "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.fatal + " " + c.detail);
    ASSERT_NE(*c.text, Intact(c.name));
    const al_test::ChildRun run = EndsWithOneFatalLine(c.name, Rewritten(c.text), c.fatal);
    const size_t fatal = run.err.find("FATAL ERROR: ");
    if (fatal != std::string::npos) {
      EXPECT_NE(run.err.substr(fatal, run.err.find('\n', fatal) - fatal).find(c.detail), std::string::npos)
          << run.err;
    }
    EXPECT_EQ(run.out.find("scene: main menu"), std::string::npos) << run.out;
  }
}

// The Hall's board naming pictures that do not exist: the Hall plays with
// them blank, and each is told once, naming the board file. A content error
// is kept to 511 characters.
TEST(GameDamagedContentRun, AHallBoardNamingPicturesThatDoNotExistTellsEachOnce) {
  const std::string board = Intact(kHallBoard);
  const std::string hall = "res/locations/Demo/Hall/";
  const auto told = [&](const std::string& anima, const std::string& picture) {
    return (std::string(kHallBoard) + ": Anima " + anima + " names the picture " + hall + picture +
            ", which does not exist; it is drawn blank")
        .substr(0, 511);
  };
  const std::string longPath(10 * 1024 * 1024, 'x');
  const std::regex animaPath("<Anima path=\"([^\"]*)\"");
  struct Case {
    std::string what;
    std::string board;
    std::vector<std::string> told;
  } cases[] = {
      {"the candle's",
       std::regex_replace(board, std::regex("path=\"candle\""), "path=\"candel\""),
       {told("Candle", "candel")}},
      {"the background's, 10 MB long",
       std::regex_replace(board, std::regex("path=\"hall\""), "path=\"" + longPath + "\""),
       {told("background", longPath)}},
      {"every one", std::regex_replace(board, animaPath, "<Anima path=\"gone/$1\""), {}},
  };
  // Every Anima of the board, each told once.
  const std::regex anima("<Anima path=\"([^\"]*)\" name=\"([^\"]*)\"");
  for (std::sregex_iterator it(board.begin(), board.end(), anima), end; it != end; ++it) {
    cases[2].told.push_back(told((*it)[2], "gone/" + std::string((*it)[1])));
  }
  ASSERT_GT(cases[2].told.size(), 10u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what + " picture");
    ASSERT_NE(c.board, board);
    const std::string out = PlayOnDamaged(kHallBoard, Rewritten(&c.board), kHallPlays, c.told.front());
    for (const std::string& line : c.told) EXPECT_EQ(TimesTold(out, line), 1u) << line;
    EXPECT_EQ(gamerun::CountOf(out, "play: content error: "), c.told.size()) << out;
  }
}

// The page the publisher's logos and then the intro are drawn from, missing,
// unreadable or damaged (its own header, or the list's, not describing its
// file's pixels): the game goes on with them blank, the page is told once
// as the atlas loads, and it is not read for any frame that draws from it.
// A damaged header among the list of headers names that list. (The first
// page drawn: each case's start ends as the intro has drawn from it for a
// few seconds, long before a start would reach a level.)
TEST(GameDamagedContentRun, AnAtlasPageThatCannotBeUsedIsToldOnceAndNotLoadedOnEveryDraw) {
  const std::string page = "res/tiles/page005.pvr";
  const std::string headers = "res/tiles.images.bin";
  // The list holds one 52-byte header a page, page 0 first.
  constexpr size_t kHeader = 52, kAt = 5 * kHeader;
  const std::string intro = "cutscene: PX_intro offers the skip\n";
  const std::string whole = Intact(page);
  const std::string half = whole.substr(0, whole.size() / 2);
  const std::string empty;
  std::string badHeader = Intact(headers);
  for (size_t i = kAt; i < kAt + kHeader; ++i) badHeader[i] = static_cast<char>(~badHeader[i]);
  const std::string headerList = Intact(headers);
  // Page 5's size made 512x512 in the list: with the pixel bytes announced
  // still its own (4 MB), or as many as the size takes (1 MB); either way
  // they are laid out for 1024x1024 and would make another picture.
  std::string smallHeader = Intact(headers), smallAndItsBytes = Intact(headers);
  for (std::string* list : {&smallHeader, &smallAndItsBytes}) {
    for (size_t word : {4u, 8u}) list->replace(kAt + word, 4, std::string("\x00\x02\x00\x00", 4));
  }
  smallAndItsBytes.replace(kAt + 20, 4, std::string("\x00\x00\x10\x00", 4));
  const std::string listUnread = ": cannot be read; each page's header is read from its file";
  const std::string blank = "; the pictures on it are blank";
  const std::string page5 = page + ": page 5 (" + page + ") ";
  // Page 5's own header made 512x512 with the pixel bytes that size takes,
  // or RGB 565 with its bytes, over its 4 MB of pixels, and no list of
  // headers to compare it with: it would show stripes of other pictures.
  std::string ownSmall = whole, ownRgb565 = whole;
  for (size_t word : {4u, 8u}) ownSmall.replace(word, 4, std::string("\x00\x02\x00\x00", 4));
  ownSmall.replace(20, 4, std::string("\x00\x00\x10\x00", 4));
  ownRgb565.replace(16, 4, std::string("\x13\x00\x00\x00", 4));
  ownRgb565.replace(20, 4, std::string("\x00\x00\x20\x00", 4));
  const auto withoutTheList = [&](const std::string* text) {
    return [text](const fs::path& file) {
      Rewritten(text)(file);
      fs::remove(file.parent_path().parent_path() / "tiles.images.bin");
    };
  };
  struct Case {
    std::string what;
    std::string name;
    Damage damage;
    std::string told;
    bool asOrdinaryUser = false;
  } cases[] = {
      {"deleted", page, Rewritten(nullptr), page5 + "cannot be opened" + blank},
      {"unreadable", page,
       [&](const fs::path& file) {
         Rewritten(&whole)(file);
         fs::permissions(file, fs::perms::none);
       },
       page5 + "cannot be opened" + blank, true},
      {"cut in half", page, Rewritten(&half),
       page5 + std::to_string(whole.size() - 52) + " pixel bytes announced, " + std::to_string(half.size() - 52) +
           " present" + blank},
      {"emptied", page, Rewritten(&empty), page5 + "is empty" + blank},
      {"a folder in its place", page,
       [](const fs::path& file) {
         fs::remove(file);
         fs::create_directory(file);
       },
       page5 + "cannot be read" + blank},
      {"its own header 512x512 with its bytes, no list", page, withoutTheList(&ownSmall),
       page5 + "1048576 pixel bytes announced, 4194304 present" + blank},
      {"its own header RGB 565 with its bytes, no list", page, withoutTheList(&ownRgb565),
       page5 + "has 32 bits a pixel, pixel type 19 takes 16" + blank},
      {"with its header inverted in the list of headers", headers, Rewritten(&badHeader),
       headers + ": page 5 (" + page + ") has a header of size " +
           std::to_string(~ReadWord(Intact(headers), kAt + 8)) + "x" +
           std::to_string(~ReadWord(Intact(headers), kAt + 4)) + ", out of range" + blank},
      {"with its size made smaller in the list of headers", headers, Rewritten(&smallHeader),
       headers + ": page 5 (" + page + ") has a header of size 512x512, which needs 1048576 pixel bytes, " +
           std::to_string(ReadWord(Intact(headers), kAt + 20)) + " announced" + blank},
      {"with its size and pixel bytes made smaller in the list of headers", headers, Rewritten(&smallAndItsBytes),
       headers + ": page 5 (" + page + ") is listed with a header other than its file's: size 512x512 in the "
                 "list, 1024x1024 in the file" + blank},
      // The list itself not to be read: each page's header comes from its file.
      {"the list of headers unreadable", headers,
       [&](const fs::path& file) {
         Rewritten(&headerList)(file);
         fs::permissions(file, fs::perms::none);
       },
       headers + listUnread, true},
      {"a folder in place of the list of headers", headers,
       [](const fs::path& file) {
         fs::remove(file);
         fs::create_directory(file);
       },
       headers + listUnread},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = PlayOnDamaged(c.name, c.damage, intro, c.told, c.asOrdinaryUser);
    EXPECT_EQ(TimesTold(out, c.told), 1u) << out;
  }
}

// The Hall's dust, a particle file cut short: the Hall plays without it, and
// the file is read and told once for the level, not again for every frame
// that would start the dust.
TEST(GameDamagedContentRun, ADamagedParticleFileIsToldOnceNotReadEveryFrame) {
  const std::string dust = "res/locations/Demo/Hall/particles/dust.xml";
  const std::string cut = Intact(dust).substr(0, 16);
  const std::string out = PlayOnDamaged(dust, Rewritten(&cut), kHallPlays,
                                        dust + ": no particle system in it; its particles are left out");
  EXPECT_EQ(gamerun::CountOf(out, "play: content error: " + dust + ": "), 1u) << out;
}

// A cut-scene's or the main menu's board naming a picture that does not
// exist ends the program as every fatal fault of the content does.
TEST(GameDamagedContentRun, AMissingCutSceneOrMenuPictureEndsWithOneFatalLine) {
  const std::string menu = "res/mainmenu/board.xml";
  std::string intro = Intact(kIntro);
  std::string menuBoard = Intact(menu);
  intro = std::regex_replace(intro, std::regex("path=\"house\""), "path=\"hose\"");
  menuBoard =
      std::regex_replace(menuBoard, std::regex("path=\"res/mainmenu/cloud\""), "path=\"res/mainmenu/clod\"");
  struct Case {
    std::string name;
    const std::string* text;
    std::string picture;
  } cases[] = {
      {kIntro, &intro, "res/pxs/PX_intro/hose"},
      {menu, &menuBoard, "res/mainmenu/clod"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(*c.text, Intact(c.name));
    const al_test::ChildRun run =
        EndsWithOneFatalLine(c.name, Rewritten(c.text), "Unable to load image: " + c.picture + " (");
    EXPECT_EQ(run.err.find("Fatal Error"), std::string::npos) << run.err;
  }
}

// --- names that are no file -------------------------------------------------

// What is put in a file's place: a named pipe no one writes (whose open
// waited for a writer for good), a link to a device that never ends, or a
// link to itself.
Damage NamedPipe() {
  return [](const fs::path& file) {
    fs::remove(file);
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0) << file;
  };
}
Damage LinkTo(const fs::path& target) {
  return [target](const fs::path& file) {
    fs::remove(file);
    fs::create_symlink(target, file);
  };
}
Damage LinkToItself() {
  return [](const fs::path& file) { LinkTo(file.filename())(file); };
}

// A file the game reads, with something that is no file in its place, in the
// content or in the saved data; the run must end as it does for any other
// damage of that file, never waiting, with a line that names it.
struct NoFileCase {
  enum End { kFatal, kInTheHall, kOnTheMenu };
  std::string what;
  std::string name;  // in the content, or (saved) in the saved-data folder
  Damage damage;
  End end;
  std::string told;
  bool saved = false;
  std::function<void(const fs::path& data)> prepare = {};  // the saved data before the damage
  bool asOrdinaryUser = false;                             // gamerun::AsOrdinaryUser
};

// The game started on the damaged copy up to its main menu, tapped through
// its holds, stopped once the menu shows and the line is told.
void ReachesTheMenuAndTells(const NoFileCase& c) {
  al_test::TempFolder data("al_game_no_file");
  gamerun::CopySavedPlayer(data.path());
  if (c.prepare) c.prepare(data.path());
  fs::path content = AL_CONTENT_DIR;
  if (c.saved) {
    c.damage(data.path() / c.name);
  } else {
    content = gamerun::ContentCopy(data.path(), c.name, c.damage);
  }
  al_test::HoldTaps holds;
  const std::vector<std::string> program = gamerun::WithErrorsInOutput(AMBERLANTERN_RUN);
  const al_test::WatchedRun run = al_test::RunChildConversation(
      c.asOrdinaryUser ? gamerun::AsOrdinaryUser(program) : program,
      gamerun::LineDrivenEnvironment(data.path(), {"KD_APP_PATH=" + content.string()}),
      [&](const std::string& out) {
        return al_test::Reply{holds.Next(out), out.find("scene: main menu\n") != std::string::npos &&
                                                   out.find(c.told) != std::string::npos};
      },
      60);
  EXPECT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  EXPECT_EQ(run.out.find("FATAL ERROR"), std::string::npos) << run.out;
  // A saved file told aside, or a log's name cleared, leaves no such thing at the name.
  if (c.saved && c.prepare == nullptr) {
    const fs::file_status now = fs::symlink_status(data.path() / c.name);
    EXPECT_TRUE(!fs::exists(now) || fs::is_regular_file(now)) << c.name;
  }
}

// Made in the saved data: the promotion site as the first start installs it
// from the content, so that its pages and pictures are read from there.
void InstallSite(const fs::path& data) {
  fs::copy(fs::path(AL_CONTENT_DIR) / "crossad", data / "AmberLantern2/crossad", fs::copy_options::recursive);
}

// The places the game reads from, content and saved data, each with a pipe
// (and a few with a link) where the file was: one table over three ends. The
// files read at start-up end the program with the fatal line; the Hall's
// own files are told as the Hall opens (refused, or played without the
// pictures); the rest are told and the game goes on to its menu, a saved
// file kept aside (or a log's name cleared) so that nothing of it is lost
// and nothing is read through it.
std::vector<NoFileCase> NoFileCases() {
  using C = NoFileCase;
  return {
      {"the manifest", "res/properties/resources.xml", NamedPipe(), C::kFatal,
       "Resource file cannot be read: res/properties/resources.xml"},
      {"the game structure", "res/locations/GameStructure.xml", NamedPipe(), C::kFatal,
       "Game structure file cannot be read: res/locations/GameStructure.xml"},
      {"a font descriptor", "res/fonts/dialog.txt", NamedPipe(), C::kFatal, "Failed to load font: res/fonts/dialog.txt"},
      {"a string table", "res/strings/common.xml", NamedPipe(), C::kFatal,
       "String Table file cannot be read: res/strings/common.xml"},
      {"the atlas's table", "res/tiles.bin", NamedPipe(), C::kFatal, "res/tiles.bin: cannot be read"},
      {"a sound bank", "sounds/click.tsb", NamedPipe(), C::kFatal, "Failed to load sound: sounds/click"},
      {"the Hall's board", kHallBoard, NamedPipe(), C::kInTheHall,
       "location Demo: level Hall cannot be played (res/locations/Demo/Hall/board.xml: cannot be opened); the "
       "location is not opened"},
      {"an atlas page", "res/tiles/page001.pvr", NamedPipe(), C::kInTheHall,
       "res/tiles/page001.pvr: page 1 (res/tiles/page001.pvr) cannot be read; the pictures on it are blank"},
      {"the Hall's particles", "res/locations/Demo/Hall/particles/dust.xml", NamedPipe(), C::kInTheHall,
       "res/locations/Demo/Hall/particles/dust.xml: cannot be read; its particles are left out"},
      {"the bundle's promotion picture", "crossad/img/ui.png", NamedPipe(), C::kOnTheMenu,
       "[crossad] warning: copying crossad/img/ui.png failed"},
      {"an archive", "extra.bar", NamedPipe(), C::kOnTheMenu, "error: 19, can't mount bar(extra.bar)"},
      {"the menu's music", "music/menu.tsb", NamedPipe(), C::kOnTheMenu, "[tune] error loading music/menu.tsb: "},
      {"the players", "AmberLantern2/profiles.dat", NamedPipe(), C::kOnTheMenu,
       "[profiles] can't read data/profiles.dat, kept as data/profiles.dat.bad", true},
      {"the players, a link to itself", "AmberLantern2/profiles.dat", LinkToItself(), C::kOnTheMenu,
       "[profiles] can't read data/profiles.dat, kept as data/profiles.dat.bad", true},
      {"the achievements", "AmberLantern2/achievements.dat", LinkTo("/dev/zero"), C::kOnTheMenu,
       "[achievements] can't read data/achievements.dat, kept as data/achievements.dat.bad", true},
      {"the usage log", "AmberLantern2/crossad.log", NamedPipe(), C::kOnTheMenu,
       "[crossad] data/crossad.log is no regular file: removed unread", true},
      {"the game service's record", "gameservice", NamedPipe(), C::kOnTheMenu,
       "/gameservice cannot be read (it is no regular file), not read: kept as ", true},
      {"an installed site's picture, for the image decoder", "AmberLantern2/crossad/img/ui.png", NamedPipe(),
       C::kOnTheMenu, "[crossad] warning: can't load image data/crossad/img/ui.png", true, InstallSite},
      {"an installed site's configuration", "AmberLantern2/crossad/config-com.vlmr.aml2.txt", NamedPipe(),
       C::kOnTheMenu, "[crossad] warning: can't read data/crossad/config-com.vlmr.aml2.txt", true, InstallSite},
      {"an installed site's index", "AmberLantern2/crossad/site-com.vlmr.aml2.txt", NamedPipe(), C::kOnTheMenu,
       "[crossad] warning: can't read site data/crossad/", true, InstallSite},
  };
}

TEST(GameDamagedContentRun, StartUpFilesThatAreNoFileEndWithTheFatalLineNamingThem) {
  for (const NoFileCase& c : NoFileCases()) {
    if (c.end != NoFileCase::kFatal) continue;
    SCOPED_TRACE(c.what);
    EndsWithOneFatalLine(c.name, c.damage, c.told);
  }
}

TEST(GameDamagedContentRun, HallFilesThatAreNoFileAreToldAsTheHallOpens) {
  for (const NoFileCase& c : NoFileCases()) {
    if (c.end != NoFileCase::kInTheHall) continue;
    SCOPED_TRACE(c.what);
    const bool refused = c.told.find("is not opened") != std::string::npos;
    const std::string out = PlayOnDamaged(c.name, c.damage, refused ? kRefused : kHallPlays, c.told);
    EXPECT_EQ(TimesTold(out, c.told), 1u) << out;
  }
}

TEST(GameDamagedContentRun, OtherContentThatIsNoFileIsToldAndTheGameGoesOn) {
  for (const NoFileCase& c : NoFileCases()) {
    if (c.end != NoFileCase::kOnTheMenu || c.saved) continue;
    SCOPED_TRACE(c.what);
    ReachesTheMenuAndTells(c);
  }
}

TEST(GameDamagedContentRun, SavedFilesThatAreNoFileAreToldAndTheGameGoesOn) {
  for (const NoFileCase& c : NoFileCases()) {
    if (c.end != NoFileCase::kOnTheMenu || !c.saved) continue;
    SCOPED_TRACE(c.what);
    ReachesTheMenuAndTells(c);
  }
}

// --- music the game streams ---------------------------------------------------

// The menu's music bank, streamed, that cannot be opened or whose header does
// not describe its bytes (its mono sample said to be stereo, or its sample's
// data cut short by the end of the file): refused with a line naming
// it, and the menu comes up without its music, never playing it from wrong
// data in silence.
TEST(GameDamagedContentRun, AMusicBankThatCannotBeOpenedOrDoesNotDescribeItsBytesIsTold) {
  const std::string music = "music/menu.tsb";
  const std::string whole = Intact(music);
  std::string stereo = whole;
  stereo.replace(48 + 62, 2, std::string("\x02\x00", 2));
  const std::string cut = whole.substr(0, whole.size() / 2);
  using C = NoFileCase;
  const std::string refused = "[tune] error loading " + music + ": 19(";
  const NoFileCase cases[] = {
      {"unreadable", music,
       [&](const fs::path& file) {
         Rewritten(&whole)(file);
         fs::permissions(file, fs::perms::none);
       },
       C::kOnTheMenu, "[tune] error loading " + music + ": it cannot be opened\n", false, {}, true},
      {"2 channels for its mono sample", music, Rewritten(&stereo), C::kOnTheMenu, refused},
      {"its sample's data cut in half", music, Rewritten(&cut), C::kOnTheMenu, refused},
  };
  for (const NoFileCase& c : cases) {
    SCOPED_TRACE(c.what);
    ReachesTheMenuAndTells(c);
  }
}

// An attribute name of the Hall's opening dialog holding a byte that is no
// UTF-8 ("pos_talk" with its '_' made 0xFF): no reader knows the name, and
// the keeper's portrait would talk from where no position puts it. The
// dialog is refused, told, and the Hall plays on.
TEST(GameDamagedContentRun, ADialogWithANameThatIsNoUtf8IsRefusedAndTold) {
  const std::string dialog = "res/locations/Demo/Hall/Dialogs/dialog_begin.xml";
  std::string text = Intact(dialog);
  const size_t name = text.find("pos_talk");
  ASSERT_NE(name, std::string::npos);
  text[name + 3] = '\xFF';
  const std::string told = "dialog file \"" + dialog + "\" rejected: broken XML (Name Not UTF-8)";
  const std::string out = PlayOnDamaged(dialog, Rewritten(&text), "play: content error: " + told + "\n", told);
  EXPECT_EQ(TimesTold(out, told), 1u) << out;
}

// --- temporaries the game writes ---------------------------------------------

// Something that is no file of the game's at the temporary of each file a
// run to the menu writes (gamerun::WrittenTemporaries): the start, the
// promotion site's update and the quit go on, each file is written and each
// name cleared is told.
TEST(GameDamagedContentRun, WhateverStandsAtATemporaryOfTheGameIsClearedAndTheFileWritten) {
  al_test::TempFolder data("al_game_temporaries");
  gamerun::CopySavedPlayer(data.path());
  const gamerun::TemporariesInTheWay temporaries(data.path(), gamerun::WrittenTemporary::kToTheMenu);
  al_test::HoldTaps holds;
  const al_test::WatchedRun run = al_test::RunChildConversation(
      gamerun::WithErrorsInOutput(AMBERLANTERN_RUN), gamerun::LineDrivenEnvironment(data.path()),
      [&](const std::string& out) {
        return al_test::Reply{holds.Next(out), out.find("menu: active\n") != std::string::npos &&
                                                   out.find("[crossad] update completed\n") != std::string::npos};
      },
      60);
  EXPECT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  temporaries.ExpectClearedAndWritten(run.out);
}

}  // namespace
