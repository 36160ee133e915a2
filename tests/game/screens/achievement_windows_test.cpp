// The achievements window and the review window over the demo content: the
// grid's cells, the detail panel and its way back, closing to the menu; the
// review's three answers, the answer kept in the profiles file, and the
// window closed through the safe-delete list.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "crossad/usage_log.h"
#include "engine/loading_progress.h"
#include "framework/graphics.h"
#include "framework/widget_manager.h"
#include "engine/resource_manager.h"
#include "game/app/achievement_manager.h"
#include "game/app/content_errors.h"
#include "game/app/data_file.h"
#include "game/app/launch_globals.h"
#include "game/app/profile_access.h"
#include "game/app/profile_file.h"
#include "game/app/store_links.h"
#include "game/screens/achievement_window.h"
#include "game/screens/review_window.h"
#include "tests/framework/cancelled_press.h"
#include "tests/game/app/damaged_content.h"
#include "tests/game/app/shown_location.h"
#include "tests/game/screens/menu_test_support.h"
#include "tests/support/url_recorder.h"

namespace {

class RecordingHost : public Achievements::AchievementWindowHost {
 public:
  void ReopenMenu() override { ++reopened; }
  int reopened = 0;
};

class AchievementWindowTest : public menutest::ContentTestBase {
 protected:
  void SetUp() override {
    ContentTestBase::SetUp();
    AchievementManager::LoadBigImages();
    window = std::make_unique<Achievements::AchievementWnd>(&host);
    root->AddWidget(window.get());
  }
  void TearDown() override {
    if (window->GetParent()) window->GetParent()->RemoveWidget(window.get());
    window.reset();
    ContentTestBase::TearDown();
  }
  void Touch(int x, int y) { window->MouseUp(x, y, 1); }
  bool DetailShown() const { return window->HasWidget(window->GetDetailCloseButton()); }

  RecordingHost host;
  std::unique_ptr<Achievements::AchievementWnd> window;
};

TEST_F(AchievementWindowTest, TheGridHasTwoRowsOfFiveAndAShortRowHalfAStepRight) {
  const Stage::TRect<int> expected[] = {{66, 59, 64, 57}, {137, 59, 64, 57}, {350, 59, 64, 57},
                                        {66, 123, 64, 57}, {101, 187, 64, 57}, {314, 187, 64, 57}};
  const int indexes[] = {0, 1, 4, 5, 10, 13};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(AchievementIconRects[indexes[i]], expected[i]) << indexes[i];
  ASSERT_NE(AchievementManager::Instance(), nullptr);
  for (int index = 0; index < kAchievementCount; ++index)
    EXPECT_NE(AchievementManager::Instance()->Get(index)->image, nullptr) << "the demo's picture " << index;
}

TEST_F(AchievementWindowTest, ATouchInACellOpensItsDetailEvenWhenLockedAndOkGoesBack) {
  Touch(133, 80);  // between cells 0 and 1
  EXPECT_EQ(window->GetSelected(), nullptr);
  ASSERT_FALSE(AchievementManager::Instance()->Get(3)->unlocked);
  Touch(66 + 71 * 3 + 10, 70);
  ASSERT_NE(window->GetSelected(), nullptr);
  EXPECT_EQ(window->GetSelected()->index, 3);
  EXPECT_TRUE(DetailShown());
  EXPECT_TRUE(window->GetCloseButton()->IsDisabled());
  Touch(70, 70);  // cell 0, while the panel is open
  EXPECT_EQ(window->GetSelected()->index, 3);
  window->ButtonDepress(Achievements::AchievementWnd::kButtonDetailClose);
  EXPECT_EQ(window->GetSelected(), nullptr);
  EXPECT_FALSE(DetailShown());
  EXPECT_FALSE(window->GetCloseButton()->IsDisabled());
}

// A press held in a cell whose touch is cancelled (a view came over the
// game as it was held) is no tap: no detail opens. A tap there opens it.
TEST_F(AchievementWindowTest, ACancelledPressInACellOpensNoDetail) {
  const Stage::TPoint<int> at = window->GetAbsPos(window.get());
  cancelledpress::ExpectCancelledPressIsNoTap(
      app.get(), window.get(), at.x + 66 + 71 * 3 + 10, at.y + 70, [&] {
        return window->GetSelected() ? "detail of " + std::to_string(window->GetSelected()->index)
                                     : std::string("grid");
      });
}

TEST_F(AchievementWindowTest, OkClosesTheWindowAndReopensTheMenu) {
  window->ButtonDepress(Achievements::AchievementWnd::kButtonClose);
  EXPECT_EQ(window->GetParent(), nullptr);
  EXPECT_EQ(host.reopened, 1);
  root->AddWidget(window.get());
  EXPECT_TRUE(window->HasWidget(window->GetCloseButton())) << "reused the next time";
}

// The notice is drawn (and can be touched) only while achievement 0 has its
// picture (the big pictures are there) and the achievement shown has its own;
// otherwise it only times out. A touch before its first draw hits nothing.
TEST_F(AchievementWindowTest, TheNoticeIsDrawnOnlyWithAchievementZerosPictureAndItsOwn) {
  const struct {
    bool zeroHasPicture;
    bool shownHasPicture;
    bool drawn;
  } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}, {false, false, false}};
  constexpr int kShown = 5;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "achievement 0 with picture " << c.zeroHasPicture << ", shown with picture "
                                    << c.shownHasPicture);
    AchievementManager::LoadBigImages();
    AchievementManager& manager = *AchievementManager::Instance();
    manager.ResetAll();
    if (!c.zeroHasPicture) manager.Get(0)->SetImage(nullptr);
    if (!c.shownHasPicture) manager.Get(kShown)->SetImage(nullptr);
    manager.Unlock(kShown);
    for (int step = 0; step < 11; ++step) manager.Update(0.1f);
    ASSERT_EQ(manager.CurrentNotice(), kShown);
    const int middleX = ScreenSize::width / 2, middleY = ScreenSize::height / 2;
    EXPECT_FALSE(manager.OnTouch(middleX, middleY)) << "not drawn yet";
    Stage::Graphics g;
    manager.DrawNotice(&g);
    const Stage::TRect<int> banner = manager.Banner();
    EXPECT_EQ(banner.width > 0, c.drawn);
    EXPECT_EQ(manager.OnTouch(middleX, middleY), c.drawn) << "the picture grows out of the screen's middle";
    EXPECT_FALSE(manager.OnTouch(banner.x - 1, banner.y)) << "outside the picture";
    for (int step = 0; step < 47; ++step) manager.Update(0.1f);
    EXPECT_FALSE(manager.IsNotifying()) << "it times out";
  }
}

// The common table read again without one achievement's name and another's
// description: as the achievements' pictures load, each is told once, naming
// the table's file and the key; the window still opens their details, with
// the table's text for a key it lacks in their place.
class AchievementTextsTest : public menutest::ContentTestBase {
 protected:
  void SetUp() override {
    overlayContent = true;
    ContentTestBase::SetUp();
  }
  void BeforeLoading() override {
    std::string table = damaged::ReadText(std::filesystem::path(AL_CONTENT_DIR) / kFile);
    for (const char* key : {"ACHIEVEMENT_NAME_03", "ACHIEVEMENT_DESC_11"}) {
      const std::string without =
          std::regex_replace(table, std::regex(std::string(" *<String id=\"") + key + "\"[^\n]*\n"), "");
      ASSERT_NE(without, table) << key;
      table = without;
    }
    const std::filesystem::path copy = testsupport::MountedFolders::app / kFile;
    std::filesystem::create_directories(copy.parent_path());
    testsupport::writeHostFile(copy, table);
  }
  static constexpr char kFile[] = "res/strings/common.xml";
};

TEST_F(AchievementTextsTest, ANameOrDescriptionTheTableLacksIsToldOnceAtLoad) {
  const std::string file = kFile;
  const int errors = ContentErrorCount();
  AchievementManager::LoadBigImages();
  const std::vector<std::string> told = RecentContentErrors(ContentErrorCount() - errors);
  EXPECT_EQ(told, (std::vector<std::string>{
                      file + ": achievement 3's name ACHIEVEMENT_NAME_03 names no text of the table; the "
                             "achievements window shows \"???\" in its place",
                      file + ": achievement 11's description ACHIEVEMENT_DESC_11 names no text of the table; the "
                             "achievements window shows \"???\" in its place"}));

  RecordingHost host;
  Achievements::AchievementWnd window(&host);
  root->AddWidget(&window);
  for (const int index : {3, 11}) {
    const Stage::TRect<int>& cell = AchievementIconRects[index];
    window.MouseUp(cell.x + 5, cell.y + 5, 1);
    ASSERT_NE(window.GetSelected(), nullptr) << index;
    EXPECT_EQ(window.GetSelected()->index, index);
    window.ButtonDepress(Achievements::AchievementWnd::kButtonDetailClose);
  }
  root->RemoveWidget(&window);
}

class ReviewWindowTest : public menutest::ContentTestBase {
 protected:
  void SetUp() override {
    ContentTestBase::SetUp();
    menutest::MakeStoreWithPlayer();
    app->SetGameBoardFactory([](const std::string&, Orix::LoadingProgress&) { return new gametest::ShownLocation; });
    Orix::LoadingProgress progress;
    app->CreateGameBoard("Demo", progress);
  }
  // The review byte, the last of the saved profiles file.
  bool SavedAnswer() const {
    const std::string bytes = testsupport::readHostFile(data() / "profiles.dat");
    return !bytes.empty() && bytes.back() == 1;
  }
  void Answer(int id) {
    ReviewWnd* window = GetShownReviewWnd();
    ASSERT_NE(window, nullptr);
    window->ButtonDepress(id);
    EXPECT_FALSE(IsReviewWndShown());
    EXPECT_EQ(window->GetParent(), nullptr) << "off the screen at once";
    app->ProcessSafeDeleteList();  // deleted by the main loop, not in its handler
  }
};

TEST_F(ReviewWindowTest, LaterKeepsAskingAndReviewOpensTheStoreOnceAnswered) {
  ShowReviewWnd();
  ASSERT_TRUE(IsReviewWndShown());
  EXPECT_TRUE(root->HasWidget(GetShownReviewWnd()));
  Answer(ReviewWnd::kButtonLater);
  EXPECT_FALSE(IsReviewAnswered());
  ShowReviewWnd();
  ASSERT_TRUE(IsReviewWndShown()) << "asked again after a later location";
  al_test::RecordedUrls opened;
  Answer(ReviewWnd::kButtonOk);
  EXPECT_EQ(opened.Get(), std::vector<std::string>{StorePageAddress()});
  EXPECT_TRUE(IsReviewAnswered());
  ShowReviewWnd();
  EXPECT_FALSE(IsReviewWndShown()) << "never again";
  EXPECT_TRUE(SavedAnswer()) << "the answer reached the profiles file";
}

// The usage log tells of the store page only when something could open it
// (headless, nothing can).
TEST_F(ReviewWindowTest, TheStorePageIsLoggedOnlyWhenItOpened) {
  for (const bool opens : {false, true}) {
    SCOPED_TRACE(opens ? "opened" : "nothing opens it");
    kdRemove("data/profiles.dat");
    menutest::MakeStoreWithPlayer();
    crossad::CloseUsageLog();  // this run's log starts anew
    kdRemove(crossad::kUsageLogPath);
    standin::setURLOpener(opens ? +[](const char*) { return 0; } : +[](const char*) { return -1; });
    crossad::OpenUsageLog();
    ShowReviewWnd();
    Answer(ReviewWnd::kButtonOk);
    crossad::CloseUsageLog();
    standin::setURLOpener(nullptr);
    std::string log;
    ReadDataFile(crossad::kUsageLogPath, &log, 1 << 20);
    EXPECT_EQ(log.find("sys('" + StorePageAddress() + "')\n") != std::string::npos, opens) << log;
    EXPECT_TRUE(IsReviewAnswered()) << "the answer stands either way";
  }
}

TEST_F(ReviewWindowTest, NoThanksEndsTheAskingWithoutTheStore) {
  al_test::RecordedUrls opened;
  ShowReviewWnd();
  Answer(ReviewWnd::kButtonCancel);
  EXPECT_TRUE(opened.Get().empty());
  EXPECT_TRUE(IsReviewAnswered());
  ShowReviewWnd();
  EXPECT_FALSE(IsReviewWndShown());
  EXPECT_TRUE(SavedAnswer());
  CloseReviewWnd();  // none shown: nothing
}

}  // namespace
