// The title screen with a fake application: the logo ramps and taps, the
// progress bar sliding in and out, the close delay, the hand-back, and the
// progress the bar shows.
#include "game/screens/title_screen.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "framework/image.h"
#include "framework/widget_manager.h"
#include "tests/engine/resource_test_support.h"
#include "tests/framework/cancelled_press.h"

namespace {

class FakeHost : public TitleScreenHost {
 public:
  float TitleLoadingProgress() override { return progress; }
  Stage::Image* TakeImage(const std::string& path) override {
    asked.push_back(path);
    if (!logos.count(path)) return nullptr;
    ++held;
    return &image;
  }
  void DropImage(Stage::Image*) override { --held; }
  Stage::Image* ResourceImage(const std::string&) override { return nullptr; }
  void SetScreenCursor(int cursor) override { this->cursor = cursor; }
  void LoadingThreadCompleted() override { ++completed; }

  float progress = 0.0f;
  std::set<std::string> logos;
  std::vector<std::string> asked;
  Stage::Image image;
  int held = 0;
  int cursor = -1;
  int completed = 0;
};

TEST(TitleScreen, LogoAlphaRampsInHoldsAndRampsOut) {
  const struct {
    float time;
    int alpha;
  } cases[] = {{0.0f, 0}, {0.35f, 127}, {0.7f, 255}, {2.69f, 255}, {3.05f, 127}, {3.4f, 0}, {9.0f, 0}};
  for (const auto& c : cases) EXPECT_EQ(LogoAlpha(c.time, 0.7f, 2.7f, 3.4f), c.alpha) << c.time;
}

TEST(TitleScreen, LogosShowOneAfterAnotherAndATapSkips) {
  FakeHost host;
  host.logos = {"res/publisher/logo1", "res/publisher/logo2"};
  TitleScreen screen(&host);
  EXPECT_EQ(host.asked, (std::vector<std::string>{"res/publisher/logo1"}));
  screen.UpdateF(35.0f);  // 0.35 s into the first logo
  EXPECT_EQ(screen.GetLogos().GetAlpha(), 127);
  EXPECT_FALSE(screen.AreLogosDone());
  for (int i = 0; i < 31; ++i) screen.UpdateF(10.0f);  // past 3.4 s: the next logo
  EXPECT_EQ(host.asked.back(), "res/publisher/logo2");
  EXPECT_EQ(screen.GetLogos().GetIndex(), 2);
  screen.MouseUp(5, 5);  // a tap after the last logo loads nothing
  EXPECT_EQ(host.asked.back(), "res/publisher/logo3");
  EXPECT_EQ(host.held, 0);
  screen.UpdateF(1.0f);
  EXPECT_TRUE(screen.AreLogosDone());
}

// A press held on the screen whose touch is cancelled (a view came over the
// game as it was held) is no tap: the logo stays. A tap there moves on.
TEST(TitleScreen, ACancelledPressMovesNoLogoOn) {
  restest::MountedFolder folder;
  restest::TestApp app;
  FakeHost host;
  host.logos = {"res/publisher/logo1", "res/publisher/logo2"};
  TitleScreen screen(&host);
  screen.Resize(0, 0, 480, 320);
  app.GetWidgetManager()->AddWidget(&screen);
  screen.UpdateF(35.0f);
  cancelledpress::ExpectCancelledPressIsNoTap(
      &app, &screen, 100, 100, [&] { return "logo " + std::to_string(screen.GetLogos().GetIndex()); });
  app.GetWidgetManager()->RemoveWidget(&screen);
}

TEST(TitleScreen, WithoutLogosTheBarSlidesInThenOutAndHandsBackOnce) {
  FakeHost host;
  TitleScreen screen(&host);
  screen.UpdateF(10.0f);  // no logo: the logo phase ends at once
  EXPECT_TRUE(screen.AreLogosDone());
  EXPECT_FLOAT_EQ(screen.GetBarSlide(), 0.45f);
  EXPECT_FLOAT_EQ(screen.GetCloseDelay(), 1.0f);
  screen.UpdateF(20.0f);
  EXPECT_FLOAT_EQ(screen.GetBarSlide(), 1.0f);

  screen.SetClosing();
  screen.UpdateF(10.0f);
  EXPECT_FLOAT_EQ(screen.GetBarSlide(), 0.55f);
  EXPECT_FLOAT_EQ(screen.GetCloseDelay(), 1.0f);  // waits for the bar
  screen.UpdateF(20.0f);
  EXPECT_FLOAT_EQ(screen.GetBarSlide(), 0.0f);
  EXPECT_FLOAT_EQ(screen.GetCloseDelay(), 0.2f);
  screen.UpdateF(10.0f);
  EXPECT_FLOAT_EQ(screen.GetCloseDelay(), 0.0f);
  EXPECT_EQ(host.completed, 0);
  screen.UpdateF(1.0f);
  EXPECT_EQ(host.completed, 1);
}

TEST(TitleScreen, TheBarFollowsTheApplicationsProgress) {
  FakeHost host;
  TitleScreen screen(&host);
  const struct {
    float progress;
    int filled;
  } steps[] = {{0.0f, 0}, {0.5f, 100}, {1.0f, 200}, {1.5f, 200}};
  for (const auto& step : steps) {
    host.progress = step.progress;
    EXPECT_EQ(screen.ProgressFill(200), step.filled) << step.progress;
  }
}

TEST(TitleScreen, ProgressAndBarPlacement) {
  const struct {
    float progress;
    int filled;
  } fills[] = {{0.0f, 0}, {0.25f, 50}, {0.999f, 199}, {1.0f, 200}, {3.0f, 200}, {-1.0f, 0}};
  for (const auto& f : fills) EXPECT_EQ(ProgressFillWidth(f.progress, 200), f.filled) << f.progress;
  EXPECT_EQ(TitleBarCentreY(320, 40, 0.0f, false), 340);  // below the screen
  EXPECT_EQ(TitleBarCentreY(320, 40, 1.0f, false), 305);  // 15 above the bottom edge
  EXPECT_EQ(TitleBarCentreY(640, 80, 1.0f, true), 610);
}

}  // namespace
