// The achievements over a real "data/" folder: the file's words round-trip
// byte for byte, a short file keeps what it holds, the trigger table, the
// notice's timing on a hand-driven clock, and the report to the stand-in
// game service (each id sent once, a failed report sent again, a score the
// service could not take kept across an exit and a new start, the
// leaderboard shown and dismissed).
#include "game/app/achievement_manager.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "game/app/achievement_file.h"
#include "game/app/game_service.h"
#include "game/app/profile_access.h"
#include "game/app/profile_file.h"
#include "game/app/profile_store.h"
#include "game/app/save_notices.h"
#include "platform/kd_platform.h"
#include "standin/game_service.h"
#include "standin/run_loop.h"
#include "tests/platform/file_test_support.h"

namespace {

namespace fs = std::filesystem;

std::string Words(const std::vector<uint32_t>& words) {
  std::string bytes;
  for (uint32_t word : words)
    for (int byte = 0; byte < 4; ++byte) bytes.push_back(static_cast<char>(word >> (8 * byte)));
  return bytes;
}

void RunHost() {
  while (standin::runLoopSources()) {
  }
}

class AchievementsTest : public testsupport::MountedFolders {
 protected:
  void SetUp() override {
    MountedFolders::SetUp();
    mountApp();
    fs::create_directories(data());
    service_ = std::make_unique<standin::GameService>((documents / "gameservice").string());
    gameServiceInit(*service_);
    EditCurrentProfile() = PlayerProfile{};
  }
  void TearDown() override {
    gameServiceSave();
    RunHost();
    // The process's own service again: the one made here goes with the fixture.
    gameServiceInit(standin::GameService::shared());
    MountedFolders::TearDown();
  }
  fs::path File() const { return data() / "achievements.dat"; }
  std::vector<int> Queue(const AchievementManager& manager) const {
    return {manager.NoticeQueue().begin(), manager.NoticeQueue().end()};
  }

  std::unique_ptr<standin::GameService> service_;
};

TEST_F(AchievementsTest, TheFileRoundTripsByteForByte) {
  const std::string bytes = Words({0x0000'0000, 0x0000'0002, 0x0000'0006, 0x0000'0001, 0x0000'0207, 0x0000'FF02,
                                   0, 0x0000'0104, 0, 2, 0, 0x0000'0300, 6, 1});
  testsupport::writeHostFile(File(), bytes);
  AchievementManager manager;
  ASSERT_TRUE(manager.Load());
  EXPECT_TRUE(manager.Get(3)->blocked);
  EXPECT_EQ(manager.Get(5)->counter, 0xFF);
  EXPECT_TRUE(manager.Get(2)->posted);
  ASSERT_TRUE(manager.Save());
  EXPECT_EQ(testsupport::readHostFile(File()), bytes);
  EXPECT_FALSE(fs::exists(data() / "achievements.dat.kdtmp"));
}

TEST_F(AchievementsTest, AShortFileKeepsWhatItHoldsAndClearsTheRest) {
  // Two whole words and half of a third.
  testsupport::writeHostFile(File(), Words({0x0000'0302, 0x0000'0002}) + std::string("\x02\x00", 2));
  AchievementManager manager;
  ASSERT_TRUE(manager.Load());
  EXPECT_TRUE(manager.Get(0)->unlocked);
  EXPECT_EQ(manager.Get(0)->counter, 3);
  EXPECT_TRUE(manager.Get(1)->unlocked);
  for (int index = 2; index < kAchievementCount; ++index) EXPECT_FALSE(manager.Get(index)->unlocked) << index;
  ASSERT_TRUE(manager.Save());
  EXPECT_EQ(testsupport::readHostFile(File()).size(), kAchievementFileSize);
}

// Words with bits set that mean nothing, or more than fourteen words: not a
// file the game wrote. None of it is taken as progress; it is kept aside
// and the player told, as for a file that cannot be read.
TEST_F(AchievementsTest, AFileWithBitsThatMeanNothingOrMoreWordsIsKeptAsideNotTaken) {
  std::string flipped = Words(std::vector<uint32_t>(kAchievementCount, 0));
  flipped[4 * 6] = static_cast<char>(0xFF);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"every byte 0xFF", std::string(kAchievementFileSize, static_cast<char>(0xFF))},
      {"a flipped byte", flipped},
      {"bit 3", Words({0x0000'0002, 0x0000'000A})},
      {"bit 16", Words({0x0001'0002})},
      {"bit 31 of the last word", Words(std::vector<uint32_t>(kAchievementCount - 1, 2)) + Words({0x8000'0002})},
      {"a fifteenth word", Words(std::vector<uint32_t>(kAchievementCount + 1, 2))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SaveNotice notice;
    while (TakeSaveNotice(&notice)) {
    }
    fs::remove(data() / "achievements.dat.bad");
    testsupport::writeHostFile(File(), c.bytes);
    AchievementManager manager;
    EXPECT_FALSE(manager.Load());
    for (int index = 0; index < kAchievementCount; ++index)
      EXPECT_EQ(manager.Get(index)->Record(), AchievementRecord{}) << index;
    ASSERT_TRUE(TakeSaveNotice(&notice));
    EXPECT_EQ(notice, SaveNotice::kAchievementsUnreadable);
    EXPECT_EQ(testsupport::readHostFile(data() / "achievements.dat.bad"), c.bytes);
    EXPECT_FALSE(fs::exists(File()));
    ASSERT_TRUE(manager.Save());
    EXPECT_EQ(testsupport::readHostFile(File()), std::string(kAchievementFileSize, '\0'));
  }
}

TEST_F(AchievementsTest, AMissingFileLeavesEverythingClear) {
  AchievementManager manager;
  EXPECT_TRUE(manager.Load());
  for (int index = 0; index < kAchievementCount; ++index) EXPECT_EQ(manager.Get(index)->Record(), AchievementRecord{});
}

// A file that is there but cannot be read (here a read error: a folder in
// its place) is never written over: it is kept aside, the player is told,
// and the achievements start clear and are saved anew. A save that exists
// only as the temporary of an interrupted save is read in its place.
TEST_F(AchievementsTest, AnUnreadableFileIsKeptAsideAndALeftTemporaryIsRead) {
  SaveNotice notice;
  while (TakeSaveNotice(&notice)) {
  }
  fs::create_directory(File());
  testsupport::writeHostFile(File() / "inside", "kept");
  {
    AchievementManager manager;
    EXPECT_FALSE(manager.Load());
    EXPECT_FALSE(manager.Get(0)->unlocked);
    ASSERT_TRUE(TakeSaveNotice(&notice));
    EXPECT_EQ(notice, SaveNotice::kAchievementsUnreadable);
    EXPECT_EQ(testsupport::readHostFile(data() / "achievements.dat.bad" / "inside"), "kept");
    manager.Unlock(4);
    EXPECT_TRUE(fs::is_regular_file(File()));
  }
  const std::string words = Words({0x0000'0002, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0000'0002});
  fs::remove(File());
  testsupport::writeHostFile(data() / "achievements.dat.kdtmp", words);
  AchievementManager manager;
  ASSERT_TRUE(manager.Load());
  EXPECT_TRUE(manager.Get(0)->unlocked);
  EXPECT_TRUE(manager.Get(13)->unlocked);
  EXPECT_EQ(testsupport::readHostFile(File()), words);
  EXPECT_FALSE(fs::exists(data() / "achievements.dat.kdtmp"));
  EXPECT_FALSE(TakeSaveNotice(&notice));
}

TEST_F(AchievementsTest, ABlockedAchievementNeverUnlocksAndIsWrittenBackUnchanged) {
  testsupport::writeHostFile(File(), Words({0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}));
  AchievementManager manager;
  manager.Load();
  manager.OnLevelCompleted(2, 5000.0f);
  manager.OnItemCollected(55);
  EXPECT_FALSE(manager.Get(9)->unlocked);
  EXPECT_TRUE(manager.Get(3)->unlocked);
  EXPECT_EQ(testsupport::readHostFile(File()).substr(9 * 4, 4), Words({1}));
}

struct TriggerCase {
  const char* what;
  int difficulty;
  bool puzzleSkipped;
  std::function<void(AchievementManager&)> play;
  std::vector<int> unlocked;  // in unlock order
};

TEST_F(AchievementsTest, TriggersUnlockWhatTheTableLists) {
  const std::vector<TriggerCase> cases = {
      {"location 7, hard, 500 s", 1, false, [](auto& m) { m.OnLevelCompleted(7, 500.0f); }, {2, 13, 11, 12}},
      {"location 7, easy, 2000 s", 0, false, [](auto& m) { m.OnLevelCompleted(7, 2000.0f); }, {2}},
      {"location 2, 1000 s", 0, false, [](auto& m) { m.OnLevelCompleted(2, 1000.0f); }, {9, 11}},
      {"location 3", 0, false, [](auto& m) { m.OnLevelCompleted(3, 1800.0f); }, {1}},
      {"location 4", 1, false, [](auto& m) { m.OnLevelCompleted(4, 600.0f); }, {7, 11}},
      {"location 0, 599 s", 1, false, [](auto& m) { m.OnLevelCompleted(0, 599.0f); }, {11, 12}},
      {"items 55, 52, 53, 54", 0, false,
       [](auto& m) {
         for (int item : {54, 53, 52, 55}) m.OnItemCollected(item);
       },
       {5, 4, 3}},
      {"rings never skipped", 0, false, [](auto& m) { m.OnPuzzleSolved("rings"); }, {6}},
      {"rings after a skip", 0, true, [](auto& m) { m.OnPuzzleSolved("rings"); }, {}},
      {"another puzzle", 0, false, [](auto& m) { m.OnPuzzleSolved("Box"); }, {}},
      {"the cabinet's dialog", 0, false,
       [](auto& m) {
         m.OnDialogRequested("res/locations/Museum/Cabinet/Dialogs/dialog_end.xml");
         m.OnDialogRequested("res/locations/Museum/Cabinet/Dialogs/dialog_begin.xml");
       },
       {8}},
      {"two key objects", 0, false,
       [](auto& m) {
         m.OnKeyObjectFound();
         m.OnKeyObjectFound();
       },
       {}},
      {"three key objects", 0, false,
       [](auto& m) {
         for (int i = 0; i < 3; ++i) m.OnKeyObjectFound();
       },
       {0}},
  };
  for (const TriggerCase& c : cases) {
    EditCurrentProfile().difficulty = c.difficulty;
    EditCurrentProfile().puzzleSkipped = c.puzzleSkipped ? 1 : 0;
    AchievementManager manager;
    c.play(manager);
    EXPECT_EQ(Queue(manager), c.unlocked) << c.what;
  }
}

// A key object found moves its counter; the profile's save point that
// saves the find writes the counter first, and only a counter that moved.
TEST_F(AchievementsTest, ACounterMovedByAFindIsWrittenAtTheProfilesSavePoint) {
  AchievementManager::Startup();
  AchievementManager::Instance()->OnKeyObjectFound();
  EXPECT_FALSE(fs::exists(File())) << "not by the count itself";
  SaveProfilesIfDirty();
  EXPECT_EQ(testsupport::readHostFile(File()), Words({0x0000'0100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  fs::remove(File());
  SaveProfilesIfDirty();
  EXPECT_FALSE(fs::exists(File())) << "nothing moved since";
  AchievementManager::Shutdown();
}

// The program killed between the two writes of that save point: a child
// process whose files may grow no larger than the achievements' file is
// ended by the signal of the first write past it, the profile's. The count
// is in its file, the find not yet in the profile: the object found again
// counts again, and no find is ever saved without its count.
TEST_F(AchievementsTest, AKillBetweenTheTwoWritesOfASaveLeavesTheCountAheadOfTheFinds) {
  ProfileStore& store = *ProfileStore::Create("profiles.dat");
  store.CreateProfile("Ann", true);
  ASSERT_TRUE(store.Save());
  AchievementManager::Startup();
  AchievementManager::Instance()->OnKeyObjectFound();
  EditCurrentProfile().AddLevelState("Demo", "Hall").finishedObjects.push_back("Lantern");
  const pid_t child = fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_DFL);
    const rlimit limit{kAchievementFileSize, kAchievementFileSize};
    setrlimit(RLIMIT_FSIZE, &limit);
    SaveProfilesIfDirty();
    _exit(0);  // not killed: both files fit
  }
  ASSERT_GT(child, 0);
  // A child stuck (on a lock another thread held as it was forked) is ended
  // rather than waited for.
  int status = 0;
  pid_t ended = 0;
  for (int waited = 0; (ended = waitpid(child, &status, WNOHANG)) == 0 && waited < 3000; ++waited) usleep(10000);
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the child did not end";
  }
  ASSERT_EQ(ended, child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  EXPECT_EQ(testsupport::readHostFile(File()), Words({0x0000'0100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}))
      << "the count";
  ProfileFileContents saved;
  const std::string bytes = testsupport::readHostFile(data() / "profiles.dat");
  ASSERT_EQ(DecodeProfileFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), -1, &saved),
            ProfileFileStatus::kOk);
  ASSERT_EQ(saved.profiles.size(), 1u);
  EXPECT_EQ(saved.profiles[0].FindLevelState("Demo", "Hall"), nullptr) << "the find";
  AchievementManager::Shutdown();
  ProfileStore::Destroy();
}

TEST_F(AchievementsTest, UnlockingTwiceQueuesOneNotice) {
  AchievementManager manager;
  manager.Unlock(4);
  manager.Unlock(4);
  EXPECT_EQ(Queue(manager), std::vector<int>{4});
  EXPECT_EQ(testsupport::readHostFile(File()), Words({0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(AchievementsTest, TheNoticeAppearsASecondAfterTheUnlockAndLasts4500Ms) {
  AchievementManager manager;
  manager.Unlock(11);
  EXPECT_TRUE(manager.IsNotifying());
  int elapsed = 0;
  while (manager.CurrentNotice() < 0 && elapsed < 5000) {
    manager.Update(0.1f);
    elapsed += 100;
  }
  EXPECT_EQ(elapsed, 1000) << "queued for the notice delay";
  EXPECT_EQ(manager.CurrentNotice(), 11);
  int shown = 0;
  while (manager.CurrentNotice() == 11 && shown < 10000) {
    manager.Update(0.1f);
    shown += 100;
  }
  EXPECT_EQ(shown, 4600) << "ends once its clock passes 4500 ms";
  EXPECT_FALSE(manager.IsNotifying());
}

TEST_F(AchievementsTest, NoticesFollowOneAnotherInUnlockOrderAndWaitWhileHeld) {
  AchievementManager manager;
  manager.Unlock(3);
  manager.Unlock(5);
  manager.SetNoticeHold(true);
  for (int step = 0; step < 30; ++step) manager.Update(0.1f);
  EXPECT_EQ(manager.CurrentNotice(), -1) << "held while a dialog shows";
  manager.SetNoticeHold(false);
  manager.Update(0.1f);
  EXPECT_EQ(manager.CurrentNotice(), 3);
  for (int step = 0; step < 46; ++step) manager.Update(0.1f);
  EXPECT_EQ(manager.CurrentNotice(), -1);
  manager.Update(0.1f);
  EXPECT_EQ(manager.CurrentNotice(), 5) << "the next queued one follows at once";
}

TEST_F(AchievementsTest, TheMetaAchievementFollowsTheThirteenOthersOnTheNextUpdate) {
  AchievementManager manager;
  for (int index = 0; index < kAchievementCount; ++index)
    if (index != AchievementManager::kMetaAchievement) manager.Unlock(index);
  EXPECT_FALSE(manager.Get(AchievementManager::kMetaAchievement)->unlocked);
  manager.Update(0.01f);
  EXPECT_TRUE(manager.Get(AchievementManager::kMetaAchievement)->unlocked);
  EXPECT_EQ(manager.NoticeQueue().back(), AchievementManager::kMetaAchievement);
}

TEST_F(AchievementsTest, ATouchIsTakenOnlyOnTheDrawnNotice) {
  AchievementManager manager;
  EXPECT_FALSE(manager.OnTouch(240, 160)) << "no notice";
  manager.Unlock(1);
  for (int step = 0; step < 11; ++step) manager.Update(0.1f);
  ASSERT_EQ(manager.CurrentNotice(), 1);
  EXPECT_FALSE(manager.OnTouch(240, 160)) << "not drawn yet: no banner";
}

TEST_F(AchievementsTest, TheGameServiceSeesEachIdOnce) {
  service_->setOutcome(standin::GameServiceOutcome::kSignedIn);
  AchievementManager manager;
  manager.Unlock(0);
  RunHost();
  manager.Unlock(12);
  RunHost();
  manager.ReportAllToGameService();
  RunHost();
  EXPECT_EQ(service_->reportsReceived("GS"), 1);
  EXPECT_EQ(service_->reportsReceived("SFT"), 1);
  EXPECT_EQ(service_->reportsReceived("HD"), 0) << "0 % is never sent";
  const std::map<std::string, double> held = service_->achievements();
  EXPECT_EQ(held, (std::map<std::string, double>{{"GS", 100.0}, {"SFT", 100.0}}));
  EXPECT_EQ(service_->signedInPlayer(), standin::GameService::kPlayerId);
}

TEST_F(AchievementsTest, AReportTheServiceRefusedIsSentAgain) {
  service_->setOutcome(standin::GameServiceOutcome::kSignedIn);
  ASSERT_TRUE(gameServiceAuthenticate());
  RunHost();
  service_->setOutcome(standin::GameServiceOutcome::kOffline);
  gameServiceReportAchievement("MG", 100.0);
  RunHost();
  EXPECT_EQ(gameServiceCachedPercent("MG"), -1.0) << "the failed entry is forgotten";
  service_->setOutcome(standin::GameServiceOutcome::kSignedIn);
  gameServiceReportAchievement("MG", 100.0);
  RunHost();
  EXPECT_EQ(service_->reportsReceived("MG"), 2);
  EXPECT_EQ(service_->achievements().at("MG"), 100.0);
}

// A score the service refuses while the player is signed in stays pending
// when the service could not be reached (code 3) or lost the sign-in (6):
// it survives an exit and is sent after the next sign-in. Any other refusal
// drops it.
TEST_F(AchievementsTest, APendingScoreSurvivesAnExitAndIsSentAfterTheNextSignIn) {
  const struct {
    const char* refusal;
    standin::GameServiceOutcome outcome;
    const char* category;
    bool kept;
  } cases[] = {
      {"unreachable (3)", standin::GameServiceOutcome::kOffline, "hall", true},
      {"signed out (6)", standin::GameServiceOutcome::kRefused, "cellar", true},
      {"cancelled (2)", standin::GameServiceOutcome::kCancelled, "hall", false},
      {"a category the service rejects", standin::GameServiceOutcome::kSignedIn, "no such", false},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal);
    const std::string file = "gameservice" + std::to_string(++run);
    standin::GameService service((documents / file).string());
    service.setOutcome(standin::GameServiceOutcome::kSignedIn);
    gameServiceInit(service);
    ASSERT_TRUE(gameServiceAuthenticate());
    RunHost();
    ASSERT_TRUE(gameServiceIsAuthenticated());
    service.setOutcome(c.outcome);
    ASSERT_TRUE(gameServiceReportScore(c.category, 420));
    RunHost();
    EXPECT_TRUE(service.scores().empty()) << "refused";
    EXPECT_EQ(gameServicePendingScoreCount(), c.kept ? 1u : 0u);
    gameServiceSave();
    ASSERT_TRUE(fs::exists(documents / kGameServiceScoresFile));

    standin::GameService restarted((documents / file).string());
    restarted.setOutcome(standin::GameServiceOutcome::kSignedIn);
    gameServiceInit(restarted);
    EXPECT_EQ(gameServicePendingScoreCount(), c.kept ? 1u : 0u);
    gameServiceAuthenticate();
    RunHost();
    EXPECT_EQ(gameServicePendingScoreCount(), 0u);
    const std::vector<standin::GameServiceScore> scores = restarted.scores();
    ASSERT_EQ(scores.size(), c.kept ? 1u : 0u);
    if (!c.kept) continue;
    EXPECT_EQ(scores[0].category, c.category);
    EXPECT_EQ(scores[0].value, 420);
    gameServiceSave();
  }
  gameServiceInit(*service_);
}

TEST_F(AchievementsTest, ARefusedSignInIsNotRetriedUntilTheGameIsActiveAgain) {
  service_->setOutcome(standin::GameServiceOutcome::kRefused);
  gameServiceAuthenticate();
  RunHost();
  EXPECT_FALSE(gameServiceIsAuthenticated());
  service_->setOutcome(standin::GameServiceOutcome::kSignedIn);
  gameServiceAuthenticate();
  RunHost();
  EXPECT_FALSE(gameServiceIsAuthenticated()) << "the failure holds";
  gameServiceDidBecomeActive();
  RunHost();
  EXPECT_TRUE(gameServiceIsAuthenticated());
}

// The leaderboard keeps the game handing control to the host while it
// shows; the player's "done" reaches the manager, which takes it away.
TEST_F(AchievementsTest, TheLeaderboardHoldsTheGameWhileShownAndGoesWhenThePlayerIsDone) {
  ASSERT_TRUE(gameServiceAuthenticate());
  RunHost();
  GameServiceManager* manager = gameServiceManager();
  ASSERT_NE(manager, nullptr);
  const KDint busyBefore = uikitBusyCount;
  testing::internal::CaptureStderr();
  manager->showLeaderboard("hall");
  manager->showLeaderboard("hall");  // one shows already
  standin::LeaderboardView* view = standin::LeaderboardView::shownView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->category(), "hall");
  EXPECT_EQ(uikitBusyCount, busyBefore + 1);
  view->finish();
  EXPECT_EQ(standin::LeaderboardView::shownView(), nullptr);
  EXPECT_EQ(manager->leaderboard(), nullptr);
  EXPECT_EQ(uikitBusyCount, busyBefore);
  manager->hideLeaderboard();  // none shows
  EXPECT_EQ(uikitBusyCount, busyBefore);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log, "[gameservice] leaderboard show\n[gameservice] leaderboard dismiss\n");
}

// The host clears the count when the application ends; a leaderboard the
// player closes after that leaves it at 0, or the game would hand over for good.
TEST_F(AchievementsTest, ALeaderboardClosedAfterTheHostClearedTheCountLeavesItAtZero) {
  ASSERT_TRUE(gameServiceAuthenticate());
  RunHost();
  const KDint busyBefore = uikitBusyCount;
  gameServiceManager()->showLeaderboard("hall");
  uikitBusyCount = 0;
  standin::LeaderboardView* view = standin::LeaderboardView::shownView();
  ASSERT_NE(view, nullptr);
  view->finish();
  EXPECT_EQ(uikitBusyCount, 0);
  uikitBusyCount = busyBefore;
}

TEST_F(AchievementsTest, ALeaderboardShownAtTheExitIsTakenAwayWithTheManager) {
  ASSERT_TRUE(gameServiceAuthenticate());
  RunHost();
  const KDint busyBefore = uikitBusyCount;
  gameServiceManager()->showLeaderboard("hall");
  gameServiceSave();
  EXPECT_EQ(gameServiceManager(), nullptr);
  EXPECT_EQ(standin::LeaderboardView::shownView(), nullptr);
  EXPECT_EQ(uikitBusyCount, busyBefore);
}

}  // namespace
