// The profile store over a real "data/" folder: creating, selecting and
// deleting players, saving only when dirty, play time on a fake clock, and
// files that are missing, damaged or cannot be written.
#include "game/app/profile_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "game/app/developer_mode.h"
#include "game/app/profile_access.h"
#include "game/app/save_notices.h"
#include "tests/platform/file_test_support.h"
#include "tests/support/failing_writes.h"

namespace {

namespace fs = std::filesystem;

std::string Fixture(const std::string& name) {
  const char* dir = std::getenv("AL_FIXTURE_DIR");
  return testsupport::readHostFile(fs::path(dir ? dir : AL_FIXTURE_DIR) / "profiles" / name);
}

class ProfileStoreTest : public testsupport::MountedFolders {
 protected:
  void SetUp() override {
    MountedFolders::SetUp();
    mountApp();
  }
  void TearDown() override {
    ProfileStore::Destroy();
    SetDeveloperMode(false);
    MountedFolders::TearDown();
  }

  ProfileStore& Make(int32_t beltPackItems = -1) {
    ProfileStoreOptions options;
    options.clock = [this] { return now; };
    options.applySettings = [this] { ++applied; };
    options.beltPackItemCount = [beltPackItems] { return beltPackItems; };
    return *ProfileStore::Create("profiles.dat", options);
  }
  ProfileStore& MakeWith(const std::vector<std::string>& names) {
    ProfileStore& store = Make();
    for (const std::string& name : names) store.CreateProfile(name, true);
    return store;
  }
  fs::path File(const char* suffix = "") const { return data() / (std::string("profiles.dat") + suffix); }
  std::string FileBytes() const { return testsupport::readHostFile(File()); }

  int64_t now = 1000;
  int applied = 0;
};

TEST_F(ProfileStoreTest, WithoutProfilesTheDefaultRecordServes) {
  ProfileStore& store = Make();
  EXPECT_EQ(CurrentProfile().name, "\\KESTREL");
  EXPECT_TRUE(GetProfileNames().empty());
  store.CreateProfile("\\KESTREL", true);
  EXPECT_TRUE(store.Profiles().empty());
  // The developer profile is a back door unless developer mode is on.
  EXPECT_FALSE(IsDeveloperProfile());
  SetDeveloperMode(true);
  EXPECT_TRUE(IsDeveloperProfile());
  // The default record is never written: the file holds no profile.
  ASSERT_TRUE(SaveProfilesIfDirty());
  EXPECT_EQ(FileBytes(), std::string("\5\0\0\0\0\0\0\0\0\0\0\0\0", 13));
}

TEST_F(ProfileStoreTest, CreatingSelectsAndAppliesOnlyAChange) {
  ProfileStore& store = Make();
  EditCurrentProfile().musicVolume = 20;
  store.CreateProfile("Anna", true);
  EXPECT_EQ(store.CurrentIndex(), 0u);
  EXPECT_EQ(applied, 0);  // index 0 was current already
  EXPECT_EQ(CurrentProfile().musicVolume, 20);
  store.CreateProfile("Ben", true);
  EXPECT_EQ(CurrentProfileName(), "Ben");
  EXPECT_EQ(applied, 1);
  store.SelectOrCreate("Anna");
  store.SelectOrCreate("Anna");
  EXPECT_EQ(CurrentProfileName(), "Anna");
  EXPECT_EQ(applied, 2);
  EXPECT_EQ(GetProfileNames(), (std::vector<std::string>{"Anna", "Ben"}));
}

TEST_F(ProfileStoreTest, DeletingKeepsTheCurrentPlayerCurrent) {
  const struct {
    const char* current;
    const char* deleted;
    const char* currentAfter;
    int applied;  // settings applied because the player changed
  } cases[] = {{"Cara", "Cara", "Ben", 1},
               {"Ben", "Anna", "Ben", 0},
               {"Anna", "Anna", "Ben", 1},
               {"Anna", "Cara", "Anna", 0},
               {"Ben", "Nobody", "Ben", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.deleted) + " while " + c.current + " is current");
    ProfileStore& store = MakeWith({"Anna", "Ben", "Cara"});
    store.SelectOrCreate(c.current);
    applied = 0;
    store.DeleteProfile(c.deleted);
    EXPECT_EQ(CurrentProfileName(), c.currentAfter);
    EXPECT_EQ(applied, c.applied);
    EXPECT_LT(store.CurrentIndex(), store.Profiles().size());
  }
  ProfileStore& store = MakeWith({"Anna"});
  store.DeleteProfile("Anna");
  EXPECT_EQ(store.CurrentIndex(), 0u);
  store.CreateProfile("Ben", false);
  EXPECT_EQ(CurrentProfileName(), "Ben");
}

TEST_F(ProfileStoreTest, AVolumeSetTwiceSavesOnce) {
  MakeWith({"Anna"});
  ASSERT_TRUE(SaveProfilesIfDirty());
  EXPECT_EQ(CurrentProfile().dirty, 0);
  SetProfileMusicVolume(0.3f);
  EXPECT_EQ(CurrentProfile().dirty, 1);
  ASSERT_TRUE(SaveProfilesIfDirty());
  fs::remove(File());
  SetProfileMusicVolume(0.3f);
  EXPECT_EQ(CurrentProfile().dirty, 0);
  ASSERT_TRUE(SaveProfilesIfDirty());
  EXPECT_FALSE(fs::exists(File()));
  EXPECT_FLOAT_EQ(GetProfileMusicVolume(), 0.3f);
  // Percents are whole and stay within 0..100.
  const std::pair<float, uint16_t> volumes[] = {{0.999f, 99}, {-1.0f, 0}, {2.0f, 100}, {NAN, 0}};
  for (const auto& [volume, percent] : volumes) {
    SetProfileSoundVolume(volume);
    EXPECT_EQ(CurrentProfile().soundVolume, percent) << volume;
  }
}

TEST_F(ProfileStoreTest, PlayTimeCountsFromTheStartOfPlay) {
  MakeWith({"Anna"});
  now += 10;
  ASSERT_TRUE(SaveProfilesIfDirty());
  EXPECT_EQ(CurrentProfile().playTime, 10u);
  now += 30;
  EditCurrentProfile();
  ASSERT_TRUE(SaveProfilesIfDirty());
  EXPECT_EQ(CurrentProfile().playTime, 40u);
  now -= 100;  // a clock set back counts nothing
  EditCurrentProfile();
  ASSERT_TRUE(SaveProfilesIfDirty());
  EXPECT_EQ(CurrentProfile().playTime, 40u);
  // Time played before a switch goes to the player who played it.
  now += 5;
  ProfileStore::Instance()->SelectOrCreate("Ben");
  EXPECT_EQ(ProfileStore::Instance()->Profiles()[0].playTime, 45u);
  EXPECT_EQ(CurrentProfile().playTime, 0u);
}

TEST_F(ProfileStoreTest, SavedStoreReadsBackWithTheCurrentCopyDirty) {
  MakeWith({"Anna", "Ben"});
  MarkSceneCompleted("Demo");
  ASSERT_TRUE(SaveProfilesIfDirty());
  const std::vector<PlayerProfile> saved = ProfileStore::Instance()->Profiles();
  ProfileStore& reloaded = Make();
  EXPECT_EQ(reloaded.CurrentIndex(), 1u);
  ASSERT_EQ(reloaded.Profiles().size(), 2u);
  EXPECT_EQ(reloaded.Profiles()[0], saved[0]);
  EXPECT_EQ(CurrentProfile().dirty, 1);
  EXPECT_TRUE(IsSceneCompleted("Demo"));
}

TEST_F(ProfileStoreTest, AFailedWriteKeepsTheOldFile) {
  MakeWith({"Anna"});
  ASSERT_TRUE(SaveProfilesIfDirty());
  const std::string before = FileBytes();
  const struct {
    const char* what;
    bool sizeLimit;
  } failures[] = {{"temporary cannot be made", false}, {"disk full while writing", true}};
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.what);
    EditCurrentProfile().hintFill = 7;
    bool saved;
    if (failure.sizeLimit) {
      const al_test::NoRoomLeft noRoom(8);
      saved = SaveProfilesIfDirty();
    } else {
      const al_test::NoDescriptorLeft none;
      saved = SaveProfilesIfDirty();
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(FileBytes(), before);
    EXPECT_FALSE(fs::exists(File(".kdtmp")));
    EXPECT_EQ(CurrentProfile().dirty, 1);  // still to be saved
  }
  ASSERT_TRUE(SaveProfilesIfDirty());
  EXPECT_NE(FileBytes(), before);
}

TEST_F(ProfileStoreTest, ADamagedFileIsKeptAsideAndTheStoreStartsEmpty) {
  const std::string golden = Fixture("golden_v5.dat");
  std::string currentPastTheEnd = golden;
  currentPastTheEnd[4] = 2;  // of two profiles
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {{"truncated", golden.substr(0, golden.size() / 2)},
               {"current profile past the end", currentPastTheEnd}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(File(".bad"));
    testsupport::writeHostFile(File(), c.bytes);
    ProfileStore& store = Make();
    EXPECT_TRUE(store.Profiles().empty());
    EXPECT_FALSE(fs::exists(File()));
    EXPECT_EQ(testsupport::readHostFile(File(".bad")), c.bytes);
    store.CreateProfile("Anna", true);
    ASSERT_TRUE(SaveProfilesIfDirty());
    EXPECT_EQ(testsupport::readHostFile(File(".bad")), c.bytes);
  }
}

// A file that is there but cannot be read (a read error here: a folder in
// its place; no permission in the whole-program run) is kept aside like a
// damaged one, never taken for a missing file and written over; the player
// is told once.
TEST_F(ProfileStoreTest, AnUnreadableFileIsKeptAsideAndThePlayerIsTold) {
  SaveNotice notice;
  while (TakeSaveNotice(&notice)) {
  }
  fs::create_directory(File());
  testsupport::writeHostFile(File() / "inside", "players");
  ProfileStore& store = Make();
  EXPECT_TRUE(store.Profiles().empty());
  EXPECT_EQ(testsupport::readHostFile(File(".bad") / "inside"), "players");
  ASSERT_TRUE(TakeSaveNotice(&notice));
  EXPECT_EQ(notice, SaveNotice::kPlayersUnreadable);
  EXPECT_FALSE(TakeSaveNotice(&notice));
  store.CreateProfile("Anna", true);
  ASSERT_TRUE(SaveProfilesIfDirty());
  EXPECT_EQ(Make().Profiles().size(), 1u);
  EXPECT_EQ(testsupport::readHostFile(File(".bad") / "inside"), "players");
}

// A save that stopped between writing its temporary and putting it in place
// left the newest save in the temporary alone: it is read with the same
// checks as the file and put in its place; a damaged one is kept aside.
// While the file itself is there, the file is the save.
TEST_F(ProfileStoreTest, ASaveLeftOnlyInItsTemporaryIsReadWhenItPassesTheChecks) {
  const std::string golden = Fixture("golden_v5.dat");
  const struct {
    const char* what;
    bool fileThere;
    std::string temporary;
    size_t profiles;
  } cases[] = {{"complete temporary", false, golden, 2},
               {"cut temporary", false, golden.substr(0, golden.size() / 2), 0},
               {"file and temporary", true, golden.substr(0, 20), 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* suffix : {"", ".kdtmp", ".bad"}) fs::remove(File(suffix));
    if (c.fileThere) {
      MakeWith({"Cleo"});
      ASSERT_TRUE(SaveProfilesIfDirty());
    }
    const std::string before = c.fileThere ? FileBytes() : std::string();
    testsupport::writeHostFile(File(".kdtmp"), c.temporary);
    ProfileStore& store = Make();
    EXPECT_EQ(store.Profiles().size(), c.profiles);
    if (c.fileThere) {
      EXPECT_EQ(FileBytes(), before);
      EXPECT_EQ(store.Profiles()[0].name, "Cleo");
    } else if (c.profiles > 0) {
      EXPECT_EQ(FileBytes(), c.temporary);
      EXPECT_FALSE(fs::exists(File(".kdtmp")));
    } else {
      EXPECT_EQ(testsupport::readHostFile(File(".bad")), c.temporary);
      EXPECT_FALSE(fs::exists(File()));
    }
  }
  SaveNotice notice;
  while (TakeSaveNotice(&notice)) {
  }
}

// A failed save tells the player once, however often the saves after it
// fail too; what it did not write stays marked unsaved, and the next save
// point writes it even when no profile changed since.
TEST_F(ProfileStoreTest, AFailedSaveTellsThePlayerOnceAndTheNextSavePointWritesIt) {
  SaveNotice notice;
  while (TakeSaveNotice(&notice)) {
  }
  ProfileStore& store = MakeWith({"Anna"});
  ASSERT_TRUE(SaveProfilesIfDirty());
  store.SetReviewAnswered();  // a change that marks no profile dirty
  {
    const al_test::NoDescriptorLeft none;  // no temporary can be made
    EXPECT_FALSE(store.Save());
    EXPECT_FALSE(SaveProfilesIfDirty());
  }
  EXPECT_TRUE(store.IsUnsaved());
  ASSERT_TRUE(TakeSaveNotice(&notice));
  EXPECT_EQ(notice, SaveNotice::kSaveFailed);
  EXPECT_FALSE(TakeSaveNotice(&notice));
  ASSERT_TRUE(SaveProfilesIfDirty());
  EXPECT_FALSE(store.IsUnsaved());
  EXPECT_TRUE(Make().IsReviewAnswered());
  // Failing again after a good save is news again.
  {
    const al_test::NoDescriptorLeft none;
    EXPECT_FALSE(ProfileStore::Instance()->Save());
  }
  EXPECT_TRUE(TakeSaveNotice(&notice));
}

// The line of a failed save says the file saved before is kept only when
// there is one.
TEST_F(ProfileStoreTest, AFailedSaveSaysThePreviousFileIsKeptOnlyWhenThereIsOne) {
  ProfileStore& store = MakeWith({"Anna"});
  for (const bool before : {false, true}) {
    SCOPED_TRACE(before ? "a save before" : "the first save");
    if (before) ASSERT_TRUE(store.Save());
    testing::internal::CaptureStderr();
    {
      const al_test::NoDescriptorLeft none;  // no temporary can be made
      EXPECT_FALSE(store.Save());
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("the previous file is kept") != std::string::npos, before) << log;
    EXPECT_EQ(log.find("there is no earlier save") != std::string::npos, !before) << log;
    EXPECT_EQ(fs::exists(File()), before);
  }
}

// Each damaged file is kept: a later one is set aside under the next free
// name, never over the one set aside before.
TEST_F(ProfileStoreTest, ALaterDamagedFileNeverReplacesAnEarlierOne) {
  const std::string golden = Fixture("golden_v5.dat");
  const std::string damaged[] = {golden.substr(0, 20), golden.substr(0, 40), golden.substr(0, 60)};
  for (const std::string& bytes : damaged) {
    testsupport::writeHostFile(File(), bytes);
    Make();
  }
  EXPECT_EQ(testsupport::readHostFile(File(".bad")), damaged[0]);
  EXPECT_EQ(testsupport::readHostFile(File(".bad2")), damaged[1]);
  EXPECT_EQ(testsupport::readHostFile(File(".bad3")), damaged[2]);
  EXPECT_FALSE(fs::exists(File()));
}

// An item the belt-pack table no longer holds costs only that entry: every
// player and the rest of the inventory stay, and the next save leaves the
// entry out.
TEST_F(ProfileStoreTest, AStaleInventoryItemIsDroppedAndEveryPlayerKept) {
  testsupport::writeHostFile(File(), Fixture("golden_v5.dat"));  // Anna holds items 0 and 2
  ProfileStore& store = Make(2);
  ASSERT_EQ(store.Profiles().size(), 2u);
  EXPECT_EQ(store.Profiles()[0].name, "Anna");
  EXPECT_EQ(store.Profiles()[0].inventory, (std::vector<InventoryEntry>{{0, 1}}));
  EXPECT_FALSE(fs::exists(File(".bad")));
  ASSERT_TRUE(store.Save());
  ProfileStore& again = Make(2);
  EXPECT_EQ(again.Profiles()[0].inventory, (std::vector<InventoryEntry>{{0, 1}}));
}

TEST_F(ProfileStoreTest, Version1FileLoadsAndSavesAsVersion5) {
  testsupport::writeHostFile(File(), Fixture("v1.dat"));
  ProfileStore& store = Make(3);
  ASSERT_EQ(store.Profiles().size(), 2u);
  EXPECT_EQ(CurrentProfileName(), "Ben");
  ASSERT_TRUE(store.Save());
  EXPECT_EQ(FileBytes(), Fixture("v1_saved.dat"));
  // A file without the review byte leaves the store's flag as it was.
  store.SetReviewAnswered();
  testsupport::writeHostFile(File(), Fixture("v1.dat"));
  EXPECT_EQ(store.Load(), ProfileStore::LoadResult::kLoaded);
  EXPECT_TRUE(IsReviewAnswered());
}

TEST_F(ProfileStoreTest, SelectAndReloadKeepsTheChoiceWhenTheWriteFails) {
  Make();
  ASSERT_TRUE(SelectProfileAndReload("Anna"));
  ASSERT_TRUE(SelectProfileAndReload("Ben"));
  EXPECT_EQ(CurrentProfileName(), "Ben");
  {
    const al_test::NoDescriptorLeft none;
    EXPECT_FALSE(SelectProfileAndReload("Anna"));
  }
  EXPECT_EQ(CurrentProfileName(), "Anna");
  ProfileStore& reloaded = Make();
  EXPECT_EQ(reloaded.Profiles()[reloaded.CurrentIndex()].name, "Ben");
}

TEST_F(ProfileStoreTest, DeletingRemovesNoFileNamedAfterThePlayer) {
  testsupport::writeHostFile(data() / "victim.xml", "keep");
  testsupport::writeHostFile(documents / "victim.xml", "keep");
  MakeWith({"victim", "../victim"});
  ASSERT_TRUE(DeleteProfileAndSave("../victim"));
  ASSERT_TRUE(DeleteProfileAndSave("victim"));
  EXPECT_TRUE(fs::exists(data() / "victim.xml"));
  EXPECT_TRUE(fs::exists(documents / "victim.xml"));
  EXPECT_TRUE(ProfileStore::Instance()->Profiles().empty());
}

TEST_F(ProfileStoreTest, LevelAndPopupRecords) {
  MakeWith({"Anna"});
  ASSERT_TRUE(SaveProfilesIfDirty());
  // Reading a missing record changes nothing.
  EXPECT_TRUE(ProfileLevelState("Demo", "Hall").empty());
  EXPECT_FALSE(IsProfileLevelSolved("Demo", "Hall"));
  EXPECT_EQ(GetLocationPopupIndex("Demo"), -1);
  SetProfilePuzzleStates("Demo", "Box", {PuzzleObjectSaveState{}});
  SetProfilePopupSkipElapsed("Demo", "Box", 3.0f);
  SetLocationPopupIndex("Demo", 2);
  EXPECT_EQ(CurrentProfile().dirty, 0);
  EXPECT_TRUE(CurrentProfile().progress.locations.empty());
  // Level setters make the record; popup setters need one.
  SetProfileLevelState("Demo", "Hall", {"vase"});
  MarkProfileLevelSolved("Demo", "Hall");
  EditCurrentProfile().AddPopupRecord("Demo", "Box");
  SetProfilePopupSkipElapsed("Demo", "Box", 3.0f);
  SetProfilePuzzleStarted("Demo", "Box", true);
  SetLocationPopupIndex("Demo", 0);
  EXPECT_EQ(ProfileLevelState("Demo", "Hall"), std::vector<std::string>{"vase"});
  EXPECT_TRUE(IsProfileLevelSolved("Demo", "Hall"));
  EXPECT_FALSE(IsProfileLevelVisited("Demo", "Hall"));
  EXPECT_EQ(GetProfilePopupSkipElapsed("Demo", "Box"), 3.0f);
  EXPECT_TRUE(IsProfilePuzzleStarted("Demo", "Box"));
  EXPECT_EQ(GetLocationPopupIndex("Demo"), 0);
  EXPECT_EQ(CurrentProfile().progress.locations.size(), 1u);
}

TEST_F(ProfileStoreTest, EventsAndLocationReset) {
  MakeWith({"Anna"});
  PlayerProfile::AddLocationEvent(EditCurrentProfile(), "Demo", "found_key");
  PlayerProfile::AddLocationEvent(EditCurrentProfile(), "Demo", "found_key");
  PlayerProfile::AddLocationEvent(EditCurrentProfile(), "Other", "found_key");
  ASSERT_EQ(CurrentProfile().events.size(), 2u);
  EXPECT_EQ(CurrentProfile().events[0].events, std::vector<std::string>{"found_key"});

  PlayerProfile& profile = EditCurrentProfile();
  profile.AddLevelState("Demo", "Hall");
  profile.progress.completedScenes = {"PX_intro", "Demo"};
  profile.tasks.push_back(LocationTasks{"Demo", {{"TASK_FIND_KEY", 4}}});
  profile.inventory = {{0, 1}};
  profile.resumeLevel = 3;
  ResetLocationProgress("Demo");
  EXPECT_TRUE(CurrentProfile().inventory.empty());
  EXPECT_EQ(CurrentProfile().progress.completedScenes, std::vector<std::string>{"PX_intro"});
  EXPECT_EQ(CurrentProfile().FindLocationState("Demo"), nullptr);
  ASSERT_EQ(CurrentProfile().events.size(), 1u);
  EXPECT_EQ(CurrentProfile().events[0].location, "Other");
  const std::vector<SavedTask>* tasks = PlayerProfile::FindSavedTasks(CurrentProfile(), "Demo");
  ASSERT_NE(tasks, nullptr);
  EXPECT_TRUE(tasks->empty());
  EXPECT_EQ(GetResumeLevelIndex(), 0);
}

TEST_F(ProfileStoreTest, CheatNameActsOnlyInDeveloperMode) {
  MakeWith({kCheatProfileName});
  EXPECT_FALSE(IsCheatProfile());
  SetDeveloperMode(true);
  EXPECT_TRUE(IsCheatProfile());
  EXPECT_FALSE(IsDeveloperProfile());
}

}  // namespace
