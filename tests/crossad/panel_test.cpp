// The panel without its web pages: layout choice, the grip, arrow and badge
// where each layout puts them, the slide at its rate and scale, and touches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crossad/base_ui.h"
#include "crossad/library_state.h"
#include "crossad/more_games_panel.h"
#include "crossad/panel_layout.h"
#include "crossad/update_service.h"
#include "crossad/worker_thread.h"
#include "tests/crossad/crossad_env.h"
#include "tests/crossad/panel_test_support.h"

namespace {

using crossad_test::Draw;
using crossad_test::FakeClock;
using crossad_test::RecordingDevice;

constexpr uint32_t kPressed = 0xFFAAAAAA;

class PanelTest : public crossad_test::CrossadTest {
 protected:
  // FakeClock::now is static, so time added by one test would carry into the next without this
  // reset. The start value equals 1000 ms, as AdvanceMilliseconds adds 1000000 per millisecond.
  void SetUp() override {
    CrossadTest::SetUp();
    FakeClock::now = 1000000000;
  }
  void TearDown() override {
    crossad::CUpdateService::Destroy();
    crossad::CWorkerThread::Destroy();
    CrossadTest::TearDown();
  }
  std::string SiteDir() const { return dataDir() + "/crossad"; }
  // A site with its configuration and sprite sheets for scale 1 and 2.
  void WriteSite(const std::string& extraConfig = "", bool withSheets = true) {
    WriteFile(SiteDir() + "/config-com.test.app.txt", "id=test-site\nui.png=img/ui.png\n" + extraConfig);
    if (!withSheets) return;
    // The sheets differ in size so that a test can tell from the device's imageWidth, 256 or 512,
    // which one was loaded.
    crossad_test::WriteSpriteSheet(SiteDir() + "/img/ui.png", 256, 64);
    crossad_test::WriteSpriteSheet(SiteDir() + "/img/ui@2x.png", 512, 128);
  }
};

// The expected ties fit record widths of 480, 960 and 1024: 720 lies 240 from the first two, and
// 992 lies 32 from the last two.
TEST(PanelLayout, TheNearestWidthChoosesTheRecord) {
  const struct {
    int32_t width;
    int record;
  } cases[] = {{320, 0},  {480, 0}, {640, 0}, {720, 0} /* a tie between two records unlike: the first wins */,
               {960, 1}, {992, 1} /* a tie again */, {1024, 2}, {1136, 2}};
  for (const auto& c : cases) {
    const int32_t screen[4] = {1, 2, c.width, 300};
    const crossad::LayoutRecord chosen = crossad::ChooseLayout(screen);
    // The expected record is the built-in one with its first four numbers replaced by the screen
    // rectangle, so the comparison also shows that the remaining entries come through unchanged.
    // The odd origin 1, 2 and height 300 make a rectangle that was not copied stand out.
    crossad::LayoutRecord want = crossad::BuiltInLayouts()[static_cast<size_t>(c.record)];
    want[0] = 1;
    want[1] = 2;
    want[2] = c.width;
    want[3] = 300;
    EXPECT_EQ(chosen, want) << c.width;
  }
}

// The closed panel draws its grip at the bottom edge, the arrow on the grip's
// right and, with new content waiting, the badge near its top-right corner.
TEST_F(PanelTest, GripArrowAndBadgeSitWhereEachLayoutPutsThem) {
  // Draws are listed in call order: grip, arrow, badge. On a 480 screen the 105 wide grip is
  // centred at (480 - 105) / 2 = 187, and a shift of -20 gives 167. With align=1 it is centred on
  // the right edge, 240 further on at 427. The huge shift is held at 100000, giving 100187. A
  // shift counts in layout units: on 1024 the centred 407 becomes 417, since 5 is doubled at scale
  // 2.
  const struct {
    int32_t width, height;
    std::string config;
    int32_t sheetWidth;
    std::vector<std::string> draws;
  } cases[] = {
      // clang-format off
      {480, 320, "", 256,
       {Draw(187, 285, 0, 24, 105, 40), Draw(270, 301, 106, 32, 15, 9), Draw(269, 276, 123, 30, 25, 27)}},
      {480, 320, "ui.grip.shift=-20\n", 256,
       {Draw(167, 285, 0, 24, 105, 40), Draw(250, 301, 106, 32, 15, 9), Draw(249, 276, 123, 30, 25, 27)}},
      {480, 320, "ui.grip.align=1\n", 256,
       {Draw(427, 285, 0, 24, 105, 40), Draw(510, 301, 106, 32, 15, 9), Draw(509, 276, 123, 30, 25, 27)}},
      // A number beyond any screen is held where the arithmetic stays sound.
      {480, 320, "ui.grip.shift=99999999999999\n", 256,
       {Draw(100187, 285, 0, 24, 105, 40), Draw(100270, 301, 106, 32, 15, 9),
        Draw(100269, 276, 123, 30, 25, 27)}},
      {960, 640, "", 512,
       {Draw(375, 570, 0, 48, 210, 80), Draw(540, 601, 212, 64, 30, 18), Draw(539, 551, 246, 60, 50, 54)}},
      {1024, 768, "ui.grip.shift=5\n", 512,
       {Draw(417, 698, 0, 48, 210, 80), Draw(582, 729, 212, 64, 30, 18), Draw(581, 679, 246, 60, 50, 54)}},
      // clang-format on
  };

  // The marker file has to exist before the panels are updated, as the expected draws include the
  // badge; the pressed-grip test writes no marker and expects none.
  WriteFile(dataDir() + "/crossad.updated", "");
  ASSERT_NE(crossad::CUpdateService::Instance(crossad::kActiveSitePath), nullptr);
  for (const auto& c : cases) {
    WriteSite(c.config);
    RecordingDevice device(c.width, c.height);
    crossad::IMoreGamesUI* panel = crossad::CreateMoreGamesUI(&device);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(device.imageWidth, c.sheetWidth) << "the sheet for the layout's scale";
    EXPECT_EQ(panel->GetLayout()[2], c.width);
    panel->Update();
    EXPECT_EQ(device.draws, c.draws) << c.width << " " << c.config;
    EXPECT_EQ(panel->GetShowProgress(), 0);
    // Zero means the last reference is gone. The device is declared before the panel and outlives
    // it, so its image count can still be read afterwards.
    EXPECT_EQ(panel->Release(), 0);
    EXPECT_EQ(device.liveImages, 0) << "the sheet goes with the panel";
  }
}

TEST_F(PanelTest, APressedGripIsTintedAndTheBadgeWaitsForNewContent) {
  WriteSite();
  RecordingDevice device(480, 320);
  crossad::IMoreGamesUI* panel = crossad::CreateMoreGamesUI(&device);
  // The point lies inside the grip, which spans x 187 to 291 from y 285 down. The release at y 200
  // is above it, so the tint must go without a press being reported.
  EXPECT_TRUE(panel->TouchDown(200, 300));
  panel->Update();
  EXPECT_EQ(device.draws, (std::vector<std::string>{Draw(187, 285, 0, 24, 105, 40, kPressed),
                                                    Draw(270, 301, 106, 32, 15, 9, kPressed)}));
  EXPECT_FALSE(panel->TouchUp(200, 200)) << "released away from the grip";
  // The device appends to draws on every call, so without clearing, the tinted pair would still
  // head the list.
  device.draws.clear();
  panel->Update();
  EXPECT_EQ(device.draws,
            (std::vector<std::string>{Draw(187, 285, 0, 24, 105, 40), Draw(270, 301, 106, 32, 15, 9)}));
  panel->Release();
}

// A finished update that cannot be put in place (here its staging folder is
// still locked) is tried again every ten seconds, not on every frame.
TEST_F(PanelTest, AnUpdateThatCannotBeAppliedIsTriedAgainAtAPace) {
  WriteSite();
  WriteFile(dataDir() + "/crossad.new/.lock", "");
  crossad::CUpdateService* service = crossad::CUpdateService::Instance(crossad::kActiveSitePath);
  service->SetState(crossad::CUpdateService::kReady);
  RecordingDevice device(480, 320);
  // Built directly rather than through CreateMoreGamesUI, because the constructor accepts
  // TestServices and with it the fake clock that paces the retries.
  auto* panel = new crossad::CMoreGamesUI(&device, crossad::kActiveSitePath, crossad_test::TestServices());
  // Runs the given number of 16 ms frames and returns how many attempts failed, counted by the
  // message each failure leaves on stderr.
  auto tries = [&](int frames) {
    testing::internal::CaptureStderr();
    for (int i = 0; i < frames; ++i) {
      FakeClock::AdvanceMilliseconds(16);
      panel->Update();
    }
    const std::string log = testing::internal::GetCapturedStderr();
    int count = 0;
    for (size_t at = log.find("could not be put in place"); at != std::string::npos;
         at = log.find("could not be put in place", at + 1))
      ++count;
    return count;
  };
  // The first frame already tries, at 16 ms, and 600 frames end at 9600 ms, before a second try is
  // due. The next 50 frames reach 10400 ms, past the 10016 ms mark, and so add exactly one.
  EXPECT_EQ(tries(600), 1) << "9.6 seconds of frames";
  EXPECT_EQ(tries(50), 1) << "past ten seconds";
  // A failed attempt leaves the update ready, which is what allows the later retry.
  EXPECT_EQ(service->GetState(), crossad::CUpdateService::kReady);
  panel->Release();
}

TEST_F(PanelTest, WithoutASpriteSheetThePanelTakesNothingAndDrawsNothing) {
  // No site; a site without its sheet; a sheet that is no picture.
  for (const int site : {0, 1, 2}) {
    if (site >= 1) WriteSite("", false);
    // A correct eight-byte PNG signature followed by junk, so the failure comes from decoding and
    // not from a missing file. The length 16 takes in the literal's closing NUL.
    if (site == 2) WriteFile(SiteDir() + "/img/ui.png", std::string("\x89PNG\r\n\x1a\n broken", 16));
    RecordingDevice device(480, 320);
    crossad::IMoreGamesUI* panel = crossad::CreateMoreGamesUI(&device);
    ASSERT_NE(panel, nullptr);
    // With a sheet loaded this point would hit the grip, so false here comes from the missing
    // sheet and not from a miss.
    EXPECT_FALSE(panel->TouchDown(200, 300));
    EXPECT_FALSE(panel->TouchMove(201, 300));
    EXPECT_FALSE(panel->TouchUp(200, 300));
    panel->Show(true);
    panel->Update();
    EXPECT_TRUE(device.draws.empty());
    EXPECT_EQ(panel->GetShowProgress(), 0);
    panel->Release();
  }
  EXPECT_EQ(crossad::CreateMoreGamesUI(nullptr), nullptr);
}

TEST_F(PanelTest, ASpriteSheetNamedOutsideTheSiteIsNotLoaded) {
  WriteSite();
  WriteFile(SiteDir() + "/config-com.test.app.txt", "ui.png=../elsewhere.png\n");
  // The file really exists and is a valid PNG, so an imageWidth still at its initial 0 shows that
  // the path was refused, not that nothing was found.
  crossad_test::WriteSpriteSheet(dataDir() + "/elsewhere.png", 8, 8);
  RecordingDevice device(480, 320);
  crossad::IMoreGamesUI* panel = crossad::CreateMoreGamesUI(&device);
  EXPECT_EQ(device.imageWidth, 0);
  panel->Update();
  EXPECT_TRUE(device.draws.empty());
  panel->Release();
}

// The base alone, with a grip of its own, to watch the slide and the touches.
class SlidingPanel final : public crossad::CBaseUI {
 public:
  explicit SlidingPanel(crossad::IGraphicsDevice* device)
      : CBaseUI(device, crossad::kActiveSitePath, crossad_test::TestServices()) {
    grip.x = 100;
    grip.y = 280;
    grip.width = 50;
    grip.height = 40;
    // The base keeps a pointer to this member, so the grip must stay in place for as long as the
    // panel lives.
    buttons_.push_back(&grip);
    const int32_t height = GetLayout()[3];
    // The closed panel's area starts one full screen height down, just below the visible part; a
    // negative offset brings it up.
    panelArea_ = crossad::PanelButton{0, height, GetLayout()[2], height};
  }
  void Show(bool) override {}
  // Sets the target alone; the offset changes in later Update calls, according to the clock.
  void SlideTo(int32_t y) { targetY_ = y; }
  int32_t offset() const { return offsetY_; }

  crossad::PanelButton grip;
  int buttonCalls = 0;
  std::vector<std::pair<int32_t, int32_t>> drags;

 private:
  void OnButton(crossad::PanelButton* button) override { buttonCalls += button == &grip; }
  void OnDrag(int32_t dx, int32_t dy) override { drags.emplace_back(dx, dy); }
};

TEST_F(PanelTest, TheSlideMovesAMillisecondAPixelTimesTheScaleAndStopsAtItsTarget) {
  WriteSite();
  for (const int32_t width : {480, 960}) {
    RecordingDevice device(width, width * 2 / 3);
    auto* panel = new SlidingPanel(&device);
    EXPECT_EQ(panel->AddRef(), 2);
    EXPECT_EQ(panel->Release(), 1);
    const int32_t scale = panel->GetLayout()[4];
    // Evaluates to -320 at width 480 and -640 at width 960, the full screen height in both cases.
    panel->SlideTo(-width * 2 / 3);
    panel->Update();
    EXPECT_EQ(panel->offset(), 0) << "the first update only starts the clock";
    FakeClock::AdvanceMilliseconds(50);
    panel->Update();
    EXPECT_EQ(panel->offset(), -50 * scale);
    FakeClock::AdvanceMilliseconds(10000);
    panel->Update();
    EXPECT_EQ(panel->offset(), -width * 2 / 3) << "never past the target";
    panel->SlideTo(0);
    FakeClock::AdvanceMilliseconds(7);
    panel->Update();
    // Time runs on from the previous Update, so a new slide needs no extra call to start the
    // clock: 7 ms leads from -320 to -313 at scale 1, and from -640 to -626 at scale 2.
    EXPECT_EQ(panel->offset(), -width * 2 / 3 + 7 * scale);
    panel->Release();
  }
}

TEST_F(PanelTest, OnlyATouchBeganAndEndedOnAButtonPressesIt) {
  WriteSite();
  RecordingDevice device(480, 320);
  auto* panel = new SlidingPanel(&device);
  EXPECT_TRUE(panel->TouchDown(110, 290));
  EXPECT_TRUE(panel->TouchMove(300, 290)) << "a pressed button keeps the touch";
  EXPECT_FALSE(panel->TouchUp(300, 290)) << "ended outside the grip";
  EXPECT_EQ(panel->buttonCalls, 0);
  EXPECT_TRUE(panel->TouchDown(110, 290));
  // The grip's last pixel: 100 + 50 and 280 + 40 are already outside.
  EXPECT_TRUE(panel->TouchUp(149, 319));
  EXPECT_EQ(panel->buttonCalls, 1);
  EXPECT_FALSE(panel->TouchDown(10, 10)) << "the closed panel lies below the screen";
  EXPECT_FALSE(panel->TouchUp(10, 10));
  EXPECT_FALSE(panel->TouchMove(20, 10)) << "no touch down: a sideways move is no drag";
  EXPECT_FALSE(panel->TouchMove(20, 15));
  // The move under the pressed button counts as a drag of 300 - 110 = 190. The sideways move from
  // 10 to 20 is not reported but still updates the last point, or the final entry would be {10, 5}
  // instead of {0, 5}.
  EXPECT_EQ(panel->drags, (std::vector<std::pair<int32_t, int32_t>>{{190, 0}, {0, 5}}));

  panel->SlideTo(-320);
  // This update starts the clock; the 1000 ms that follow are more than the 320 the slide needs at
  // scale 1.
  panel->Update();
  FakeClock::AdvanceMilliseconds(1000);
  panel->Update();
  EXPECT_TRUE(panel->TouchDown(10, 10)) << "the open panel covers the screen";
  // The panel took the touch, but no button was under it, so the release presses nothing.
  EXPECT_FALSE(panel->TouchUp(10, 10));
  panel->Release();
}

}  // namespace
