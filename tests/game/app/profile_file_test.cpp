// The profile file against hand-built files of every version
// (tools/fixtures/profiles.py), and damaged files of every kind.
#include "game/app/profile_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Checks the profile file's decoder and encoder against fixture bytes made outside this code, so a
// mistake shared by both still shows. Fixtures are read whole as binary, from the folder in the
// AL_FIXTURE_DIR environment variable if set, else from the compiled-in one. Decode and Resave
// wrap the two directions. The tests compare decoded players with the hand-built Anna and Ben,
// compare re-encoded bytes with saved fixtures, or overwrite header and count fields through
// PutU32 and look at the status. Anna and Ben must therefore agree with golden_v5.dat field for
// field.
std::string Fixture(const std::string& name) {
  const char* dir = std::getenv("AL_FIXTURE_DIR");
  std::ifstream in(std::filesystem::path(dir ? dir : AL_FIXTURE_DIR) / "profiles" / name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The default of -1 for items means no table size is given, so no inventory entry is dropped for
// lying past the table's end; negative item indexes are dropped even then.
ProfileFileStatus Decode(const std::string& bytes, ProfileFileContents* out, int32_t items = -1) {
  return DecodeProfileFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), items, out);
}

// Saving what was read, as the store does: the review byte stays as it was
// (0 in a fresh store) when the file has none.
std::string Resave(const ProfileFileContents& contents) {
  return EncodeProfileFile(contents.current, contents.profiles, contents.reviewAnswered);
}

// Overwrites four bytes in place, lowest byte first, as the file stores its numbers: 3 becomes 03
// 00 00 00. The string is not grown, so offset + 3 must lie inside it.
void PutU32(std::string& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(value >> (8 * i));
}

// The first player of the fixtures as a version-5 file holds it.
PlayerProfile Anna() {
  // These values mirror the first record of golden_v5.dat, and one changed here without the
  // fixture fails the golden comparisons. Many differ from the defaults on purpose of comparison:
  // hintsUsed 9 and puzzleSkipped 1 read as 0 from a version 1 file.
  PlayerProfile anna("Anna");
  anna.soundVolume = 80;
  anna.musicVolume = 30;
  anna.difficulty = 1;
  anna.resumeLevel = 2;
  anna.flag20 = 0;
  anna.hintFill = 55;
  anna.playTime = 3600;
  anna.hintsUsed = 9;
  anna.puzzleSkipped = 1;
  anna.progress.completedScenes = {"PX_intro", "Demo"};
  anna.progress.introTutorialSeen = 1;
  anna.progress.tutorialAnswer = 0;

  PuzzleObjectSaveState piece;
  piece.name = "piece1";
  piece.enabled = 1;
  piece.state = 2;
  piece.placedLook = 1;
  int32_t colourTarget[4] = {10, 20, 30, 40};
  std::memcpy(piece.colourTarget, colourTarget, sizeof colourTarget);
  piece.colouring = 1;
  piece.rotTarget = 90.0f;
  piece.rotStart = 45.0f;
  piece.rotSpan = 45.0f;
  piece.rotDirection = -1;
  piece.rotDuration = 1.5f;
  piece.rotEase = 2;
  piece.rotClock = 0.25f;
  // The runs do not overlap: moveDelta gets 1 to 3, moveTarget 4 to 6, moveStart 7 to 9 and words
  // 11 to 13. Arrays read in the wrong order or shifted by one element therefore compare unequal.
  for (int i = 0; i < 3; ++i) {
    piece.moveDelta[i] = 1.0f + i;
    piece.moveTarget[i] = 4.0f + i;
    piece.moveStart[i] = 7.0f + i;
    piece.words[i] = 11 + i;
  }
  piece.moveDuration = 2.5f;
  piece.moveEase = 1;
  piece.moving = 1;
  piece.animTag = 7;
  piece.flag = 1;
  piece.collected = {"a", "b"};
  piece.mountedOn = "place1";
  piece.position[0] = 100.5f;
  piece.position[1] = 200.25f;
  piece.position[2] = -3.0f;
  piece.scale = 1.25f;
  piece.angle = 0.5f;
  piece.locked = 1;
  const float colour[4] = {255.0f, 128.0f, 64.0f, 32.0f};
  for (int i = 0; i < 4; ++i) {
    piece.colourRate[i] = 1.0f + i;
    piece.colour[i] = colour[i];
  }
  piece.waitFor = {"piece2"};

  LocationSaveState demo;
  demo.name = "Demo";
  // The members are filled by position, and the neighbouring string lists look alike to the
  // compiler, so a reordering of them in the struct would still build and only show as a failed
  // comparison.
  demo.levels.push_back(LevelSaveState{"Hall", {"key"}, {"vase", "clock"}, {"cup"}, {{2, 5}, {3, -1}}, 1, 0});
  demo.levels.push_back(LevelSaveState{"Box", {}, {}, {}, {}, 0, 1});
  // 12.5 is skipElapsed and the last 1 is puzzleStarted; the old-version test below reads both
  // back.
  demo.popups.push_back(PopupSaveState{"Box", {piece}, 12.5f, 1});
  demo.seconds = 75.5f;
  demo.popupIndex = 0;
  anna.progress.locations.push_back(demo);
  anna.tasks.push_back(LocationTasks{"Demo", {{"TASK_FIND_KEY", 4}, {"TASK_OPEN_BOX", 2}}});
  anna.events.push_back(LocationEvents{"Demo", {"Dialogs/dialog_begin.xml", "found_key"}});
  anna.upgrade = UpgradeState{2, 1, 1, {{3, 1}, {-1, 0}}};
  // Items 0 and 2 leave a gap, so a table of two items keeps the first entry and drops the second.
  anna.inventory = {{0, 1}, {2, 14}};
  return anna;
}

// Apart from the name and dirty, this is a freshly constructed profile, so the golden file's
// second record also checks the defaults.
PlayerProfile Ben() {
  PlayerProfile ben("Ben");
  ben.dirty = 0;
  return ben;
}

TEST(ProfileFile, GoldenFileHoldsEveryField) {
  ProfileFileContents contents;
  ASSERT_EQ(Decode(Fixture("golden_v5.dat"), &contents), ProfileFileStatus::kOk);
  EXPECT_EQ(contents.version, 5u);
  EXPECT_EQ(contents.current, 1u);
  ASSERT_EQ(contents.profiles.size(), 2u);
  // The size was asserted just before, because indexing a shorter list would be undefined
  // behaviour rather than a test failure.
  EXPECT_EQ(contents.profiles[0], Anna());
  EXPECT_EQ(contents.profiles[1], Ben());
  EXPECT_TRUE(contents.hasReviewAnswered);
  EXPECT_EQ(contents.reviewAnswered, 1);
  // The reverse direction is compared byte for byte, so the encoder's field order, widths and
  // padding are checked too.
  EXPECT_EQ(EncodeProfileFile(1, {Anna(), Ben()}, 1), Fixture("golden_v5.dat"));
}

// Every version reads, and saving it again writes version 5 with what the
// old version lacks at its defaults; padding read as anything is written as
// zeros.
TEST(ProfileFile, EveryVersionSavesAsTheVersion5File) {
  const struct {
    const char* input;
    const char* saved;
    uint32_t version;
    bool hasReviewByte;
  } cases[] = {{"v1.dat", "v1_saved.dat", 1, false},
               {"v2.dat", "v2_saved.dat", 2, false},
               {"v4.dat", "v4_saved.dat", 4, false},
               {"v5.dat", "golden_v5.dat", 5, true},
               {"golden_v5.dat", "golden_v5.dat", 5, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    ProfileFileContents contents;
    ASSERT_EQ(Decode(Fixture(c.input), &contents), ProfileFileStatus::kOk);
    EXPECT_EQ(contents.version, c.version);
    EXPECT_EQ(contents.hasReviewAnswered, c.hasReviewByte);
    EXPECT_EQ(Resave(contents), Fixture(c.saved));
  }
}

TEST(ProfileFile, OldVersionsLeaveLaterFieldsAtTheirDefaults) {
  ProfileFileContents v1;
  ASSERT_EQ(Decode(Fixture("v1.dat"), &v1), ProfileFileStatus::kOk);
  const PlayerProfile& anna = v1.profiles[0];
  // The fixtures' later versions hold 9 and 1 here, so these zeros can only be the defaults.
  EXPECT_EQ(anna.hintsUsed, 0u);
  EXPECT_EQ(anna.puzzleSkipped, 0);
  EXPECT_EQ(anna.progress.locations[0].popups[0].puzzleStarted, 0);
  // Unlike puzzleStarted, this field is already in version 1 and must arrive with its saved value.
  EXPECT_EQ(anna.progress.locations[0].popups[0].skipElapsed, 12.5f);
  EXPECT_EQ(anna.muted, 0);
  EXPECT_EQ(anna.option, 1);

  ProfileFileContents v4;
  ASSERT_EQ(Decode(Fixture("v4.dat"), &v4), ProfileFileStatus::kOk);
  EXPECT_EQ(v4.profiles[0].hintsUsed, 9u);
  EXPECT_EQ(v4.profiles[0].puzzleSkipped, 1);
  EXPECT_EQ(v4.profiles[0].progress.locations[0].popups[0].puzzleStarted, 1);
}

TEST(ProfileFile, EmptyStoreIs13Bytes) {
  // Version, current index and profile count take four bytes each and the review byte one: 4 + 4 +
  // 4 + 1 = 13. The explicit length is needed because the literal would otherwise end at its first
  // zero.
  const std::string bytes = EncodeProfileFile(0, {}, 1);
  EXPECT_EQ(bytes, std::string("\5\0\0\0\0\0\0\0\0\0\0\0\1", 13));
  ProfileFileContents contents;
  ASSERT_EQ(Decode(bytes, &contents), ProfileFileStatus::kOk);
  EXPECT_TRUE(contents.profiles.empty());
  EXPECT_EQ(contents.reviewAnswered, 1);
}

TEST(ProfileFile, StringIsCutAtItsFirstZeroByte) {
  ProfileFileContents contents;
  ASSERT_EQ(Decode(Fixture("embedded_zero.dat"), &contents), ProfileFileStatus::kOk);
  EXPECT_EQ(contents.profiles[0].name, "Zoe");
}

TEST(ProfileFile, EveryTruncationIsRefused) {
  const std::string golden = Fixture("golden_v5.dat");
  // Runs from the empty file to one byte short of the whole, where just the review byte is
  // missing; version 5 must refuse that as well.
  for (size_t length = 0; length < golden.size(); ++length) {
    ProfileFileContents contents;
    const ProfileFileStatus status = Decode(golden.substr(0, length), &contents);
    EXPECT_TRUE(status == ProfileFileStatus::kEndsEarly || status == ProfileFileStatus::kCountTooLarge)
        << "length " << length << ": " << ProfileFileStatusText(status);
  }
}

TEST(ProfileFile, DamagedHeadersAndCountsAreRefused) {
  const std::string golden = Fixture("golden_v5.dat");
  const struct {
    const char* what;
    size_t offset;
    uint32_t value;
    ProfileFileStatus status;
  } cases[] = {
      {"current index 2 of 2", 4, 2, ProfileFileStatus::kCurrentOutOfRange},
      {"profile count 0xFFFFFFFF", 8, 0xFFFFFFFFu, ProfileFileStatus::kCountTooLarge},
      {"profile count 3", 8, 3, ProfileFileStatus::kEndsEarly},
      {"name length past the end", 12, 0x7FFFFFF0u, ProfileFileStatus::kEndsEarly},
      // Anna's completed-scene count follows her 26 fixed bytes after the name.
      {"list count past the end", 12 + 8 + 26, 0x10000000u, ProfileFileStatus::kCountTooLarge},
  };
  for (const auto& c : cases) {
    // Each case starts from an undamaged copy, so the status belongs to that one field.
    std::string bytes = golden;
    PutU32(bytes, c.offset, c.value);
    ProfileFileContents contents;
    EXPECT_EQ(Decode(bytes, &contents), c.status) << c.what;
  }
}

TEST(ProfileFile, NoProfilesMeansCurrentIndexZero) {
  std::string bytes = EncodeProfileFile(0, {}, 0);
  // Index 7 would be out of range with players present; with none it is accepted and read as 0.
  PutU32(bytes, 4, 7);
  ProfileFileContents contents;
  ASSERT_EQ(Decode(bytes, &contents), ProfileFileStatus::kOk);
  EXPECT_EQ(contents.current, 0u);
}

// Version 0 reads as version 1 and versions past 5 as version 5.
TEST(ProfileFile, UnlistedVersionsReadAsTheNearestKnownOne) {
  const struct {
    const char* input;
    uint32_t version;
    const char* saved;
  } cases[] = {{"v1.dat", 0, "v1_saved.dat"}, {"golden_v5.dat", 6, "golden_v5.dat"},
               {"golden_v5.dat", 0xFFFFFFFFu, "golden_v5.dat"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    std::string bytes = Fixture(c.input);
    PutU32(bytes, 0, c.version);
    ProfileFileContents contents;
    ASSERT_EQ(Decode(bytes, &contents), ProfileFileStatus::kOk);
    // The decoder reports the number found in the file, not the version it was read as; the number
    // becomes 5 only on saving.
    EXPECT_EQ(contents.version, c.version);
    EXPECT_EQ(Resave(contents), Fixture(c.saved));
  }
}

// Entries of items outside the belt-pack table (it shrank, or the index was
// never one) are dropped one by one; the rest of the file is kept.
TEST(ProfileFile, StaleInventoryItemsAreDroppedAndTheRestKept) {
  // Anna holds items 0 and 2.
  const std::string golden = Fixture("golden_v5.dat");
  const struct {
    int32_t tableSize;
    // A size of 3 covers items 0 to 2, 2 loses item 2, and 0 loses both; -1 sets no upper limit.
    std::vector<InventoryEntry> kept;
  } cases[] = {{3, {{0, 1}, {2, 14}}}, {2, {{0, 1}}}, {0, {}}, {-1, {{0, 1}, {2, 14}}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tableSize);
    ProfileFileContents contents;
    ASSERT_EQ(Decode(golden, &contents, c.tableSize), ProfileFileStatus::kOk);
    ASSERT_EQ(contents.profiles.size(), 2u);
    PlayerProfile expected = Anna();
    expected.inventory = c.kept;
    EXPECT_EQ(contents.profiles[0], expected);
    // Ben's record comes after Anna's, so a dropped entry whose bytes were not consumed would
    // garble him.
    EXPECT_EQ(contents.profiles[1], Ben());
    EXPECT_EQ(contents.droppedItems, 2u - c.kept.size());
  }
  PlayerProfile negative("Neg");
  // With no table size given, -1 is still dropped while item 1 stays.
  negative.inventory = {{-1, 1}, {1, 2}};
  ProfileFileContents contents;
  ASSERT_EQ(Decode(EncodeProfileFile(0, {negative}, 0), &contents), ProfileFileStatus::kOk);
  EXPECT_EQ(contents.profiles[0].inventory, (std::vector<InventoryEntry>{{1, 2}}));
}

}  // namespace
