// The parallax board over the demo content's resources: the tap rules before
// and after the skip time, the prompts, the request for the next scene when
// an auto-continuing cut-scene ends, the missing cut-scene, the scene group
// it lends the application and the device's idle timer.
#include "game/screens/parallax_board.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "framework/font.h"
#include "game/app/content_errors.h"
#include "game/app/screen_lock.h"
#include "platform/kd_event.h"
#include "tests/framework/cancelled_press.h"
#include "tests/framework/gl_test_support.h"
#include "tests/game/screens/cutscene_test_support.h"

namespace {

constexpr float kHundredths = 1.0f;  // one update of 0.01 s

class ParallaxBoardTest : public cuttest::ContentCutSceneTest {
 protected:
  void SetUp() override {
    ContentCutSceneTest::SetUp();
    WriteStrings({{"LONG", "A text that holds for a long while"}, {"LAST", "The end"}});
  }
  void TearDown() override {
    board.reset();
    ContentCutSceneTest::TearDown();
  }

  ParallaxBoard& Open(const std::string& name, bool autoContinue = true) {
    board = std::make_unique<ParallaxBoard>(name, autoContinue, 99.0f, host);
    board->Resize(0, 0, 480, 320);
    return *board;
  }
  void Run(int updates) {
    for (int i = 0; i < updates; ++i) board->UpdateF(kHundredths);
  }
  void TapInPrompt() {
    const Stage::TRect<int>& rect = board->GetPrompt().rect;
    board->MouseButtonUp(rect.x + 1, rect.y + 1, 0, 1);
  }
  void TapElsewhere() { board->MouseButtonUp(5, 5, 0, 1); }
  float MovingAlpha() {
    return static_cast<SceneFX&>(*board->GetPlayer()->GetRunningSteps()[0]).GetMoveText().GetAlpha();
  }

  std::unique_ptr<ParallaxBoard> board;
};

constexpr const char* kTwoTexts = R"(<Board TimeToSkip="10"><Music path="intro"/>
  <Scene><Texts LetterCoeff="1"><String value="LONG"/><String value="LAST"/></Texts></Scene></Board>)";

TEST_F(ParallaxBoardTest, BeforeTheSkipTimeATapFadesTheTextAndThePromptDoesNothing) {
  WriteCutScene("PX_taps", kTwoTexts);
  ParallaxBoard& shown = Open("PX_taps");
  EXPECT_FLOAT_EQ(shown.GetTimeToSkip(), 10.0f);
  EXPECT_EQ(shown.GetMusicName(), "music/intro.tsb");
  EXPECT_GT(shown.GetPrompt().rect.width, 0);
  shown.SetReady(true);
  Run(200);
  EXPECT_EQ(shown.GetPrompt().state, SkipPrompt::kNext);
  ASSERT_FLOAT_EQ(MovingAlpha(), 255.0f);
  TapInPrompt();
  Run(1);
  EXPECT_FLOAT_EQ(MovingAlpha(), 255.0f);
  EXPECT_EQ(shown.GetPlayer()->GetState(), ME::kPlaying);
  TapElsewhere();
  Run(1);
  EXPECT_LT(MovingAlpha(), 255.0f);  // fading out early
}

// A press held on a text whose touch is cancelled (a view came over the
// game as it was held) is no tap: the text stays. A tap there fades it.
TEST_F(ParallaxBoardTest, ACancelledPressSkipsNoText) {
  WriteCutScene("PX_cancel", kTwoTexts);
  ParallaxBoard& shown = Open("PX_cancel");
  shown.SetReady(true);
  Run(200);
  root->AddWidget(&shown);
  cancelledpress::ExpectCancelledPressIsNoTap(app.get(), &shown, 5, 5, [&] {
    Run(1);
    return MovingAlpha() < 255.0f ? std::string("the text fading") : std::string("the text shown");
  });
  root->RemoveWidget(&shown);
}

TEST_F(ParallaxBoardTest, AfterTheSkipTimeATapInThePromptFadesToBlackInASecondAndGoesOn) {
  WriteCutScene("PX_skip", kTwoTexts);
  ParallaxBoard& shown = Open("PX_skip");
  Run(1000);
  ASSERT_GE(shown.GetTimer(), 10.0f);
  EXPECT_EQ(shown.GetPrompt().state, SkipPrompt::kNext);  // not ready: no skip prompt
  TapInPrompt();
  EXPECT_EQ(shown.GetPlayer()->GetState(), ME::kPlaying);
  shown.SetReady(true);
  Run(1);
  EXPECT_EQ(shown.GetPrompt().state, SkipPrompt::kNextAndSkip);
  TapInPrompt();
  int updates = 0;
  while (shown.IsRunning() && updates < 1000) {
    Run(1);
    ++updates;
  }
  // The update that takes the skip, the 1 s fade, and the update that ends it.
  EXPECT_NEAR(updates, 1 + 100 + 1, 1);
  EXPECT_EQ(shown.GetPrompt().state, SkipPrompt::kNone);
  EXPECT_EQ(host.nextScenes, 1);
  Run(5);
  EXPECT_EQ(host.nextScenes, 1);
}

// The prompt's plate shows from the start; its words come once a tap on it
// skips. Drawn just before and just after the skip is offered, the plate
// fills the prompt's place both times, and only its words change it.
TEST_F(ParallaxBoardTest, ThePromptsPlateShowsBeforeItsWords) {
  gltest::Frame frame(480, 320, 480, 320);
  ASSERT_TRUE(frame.ok()) << "no GL ES display";
  WriteCutScene("PX_plate", kTwoTexts);
  ParallaxBoard& shown = Open("PX_plate");
  Run(1000);  // the skip time has passed, the cut-scene is not ready to end
  ASSERT_EQ(shown.GetPrompt().state, SkipPrompt::kNext);
  ASSERT_NE(shown.GetPrompt().back, nullptr);
  const Color black(0, 0, 0, 255);
  const std::vector<uint8_t> waiting = frame.DrawWidget(shown, black, 480, 320);
  shown.SetReady(true);
  Run(1);
  ASSERT_EQ(shown.GetPrompt().state, SkipPrompt::kNextAndSkip);
  const std::vector<uint8_t> offered = frame.DrawWidget(shown, black, 480, 320);
  const Stage::TRect<int>& place = shown.GetPrompt().rect;
  ASSERT_GT(place.width * place.height, 0);
  const gltest::Rgba clear{0, 0, 0, 255};
  int plate = 0, changed = 0;
  for (int y = std::max(place.y, 0); y < std::min(place.y + place.height, 320); ++y) {
    for (int x = std::max(place.x, 0); x < std::min(place.x + place.width, 480); ++x) {
      if (!gltest::Near(frame.Pixel(waiting, x, y), clear, 24)) ++plate;
      if (!gltest::Near(frame.Pixel(waiting, x, y), frame.Pixel(offered, x, y), 24)) ++changed;
    }
  }
  const int area = place.width * place.height;
  EXPECT_GT(plate, area / 2) << plate << " of " << area;
  EXPECT_GT(changed, 0) << "no words";
  EXPECT_LT(changed, area / 3) << changed << " of " << area;
}

TEST_F(ParallaxBoardTest, OnceTheLastTextStartedTapsWaitForTheSkipTime) {
  WriteCutScene("PX_last", R"(<Board TimeToSkip="10"><Scene><Texts LetterCoeff="1"><String value="LAST"/>
  </Texts></Scene></Board>)");
  ParallaxBoard& shown = Open("PX_last");
  Run(200);
  ASSERT_TRUE(shown.GetPlayer()->IsLastText());
  TapElsewhere();
  Run(1);
  EXPECT_FLOAT_EQ(MovingAlpha(), 255.0f);
}

TEST_F(ParallaxBoardTest, ANegativeSkipTimeCountsAsReachedAndKeepsTheTimerStill) {
  WriteCutScene("PX_now", R"(<Board TimeToSkip="-1"><Scene><Texts><String value="LONG"/></Texts></Scene></Board>)");
  ParallaxBoard& shown = Open("PX_now");
  shown.SetReady(true);
  Run(50);
  EXPECT_FLOAT_EQ(shown.GetTimer(), 0.0f);
  EXPECT_EQ(shown.GetPrompt().state, SkipPrompt::kNextAndSkip);
  TapInPrompt();
  EXPECT_EQ(shown.GetPlayer()->GetState(), ME::kSkipRequested);
}

TEST_F(ParallaxBoardTest, TheDeveloperPropertyDropsTheSkipTime) {
  WriteCutScene("PX_dev", kTwoTexts);
  host.noSkipTimeProperty = ParallaxBoard::kSkipTimeProperty;
  EXPECT_FLOAT_EQ(Open("PX_dev").GetTimeToSkip(), 10.0f);  // only with the debug flag
  host.debug = true;
  EXPECT_FLOAT_EQ(Open("PX_dev").GetTimeToSkip(), 0.0f);
}

TEST_F(ParallaxBoardTest, AMissingCutSceneEndsAtOnceAndTheSequenceGoesOn) {
  ParallaxBoard& shown = Open("PX_nowhere");
  EXPECT_EQ(LastContentError(), "res/pxs/PX_nowhere/board.xml: cannot be read; the cut-scene ends at once");
  Run(1);
  EXPECT_FALSE(shown.IsRunning());
  EXPECT_EQ(host.nextScenes, 0);  // not ready yet
  shown.SetReady(true);
  Run(1);
  EXPECT_EQ(host.nextScenes, 1);

  ParallaxBoard& closing = Open("PX_nowhere", false);
  closing.SetReady(true);
  Run(3);
  EXPECT_FALSE(closing.IsRunning());
  EXPECT_EQ(host.nextScenes, 1);  // the application closes it
}

TEST_F(ParallaxBoardTest, BoardsLendTheirSceneGroupOnlyWhileTheyLive) {
  WriteCutScene("PX_group", kTwoTexts);
  for (int i = 0; i < 3; ++i) {
    // The last board starts while play keeps the screen awake already.
    const bool awakeBefore = i == 2;
    KeepScreenAwake(awakeBefore);
    Open("PX_group");
    Run(10);
    ASSERT_EQ(host.group->children.size(), 1u);
    EXPECT_EQ(host.group->children[0].get(), board->GetSceneGroup());
    KDint32 idle = 1;
    kdStateGeti(KD_STATE_IDLE_TIMER, 1, &idle);
    EXPECT_EQ(idle, 0);  // the screen does not lock during a cut-scene
    if (i == 0) {
      // Skipped to its end, the cut-scene gives the group back at once.
      board->SetReady(true);
      Run(1000);
      TapInPrompt();
      Run(150);
      ASSERT_FALSE(board->IsRunning());
      EXPECT_TRUE(host.group->children.empty());
    }
    board.reset();
    EXPECT_TRUE(host.group->children.empty());
    // The screen lock is left as the cut-scene found it.
    kdStateGeti(KD_STATE_IDLE_TIMER, 1, &idle);
    EXPECT_EQ(idle, awakeBefore ? 0 : 1);
    EXPECT_EQ(IsScreenKeptAwake(), awakeBefore);
  }
  KeepScreenAwake(false);
}

TEST_F(ParallaxBoardTest, TheDemoIntroPlaysItsLayersTextsAndFadesToItsEnd) {
  host.realLayers = true;
  std::filesystem::remove(MountedFolders::app / "res/strings/Paralaxes.str.xml");  // the demo's texts
  ParallaxBoard& shown = Open("PX_intro");
  ME& player = *shown.GetPlayer();
  EXPECT_EQ(player.GetDescription().steps.size(), 11u);
  EXPECT_EQ(host.layers.size(), 7u);
  EXPECT_EQ(player.GetMovingParts().size(), 1u);  // the stars
  EXPECT_EQ(shown.GetMusicName(), "music/intro.tsb");
  shown.SetReady(true);
  int updates = 0;
  while (shown.IsRunning() && updates < 3000) {
    Run(1);
    ++updates;
  }
  // Two scenes of one text each (62 and 57 bytes at 1/8 s), each ending in a
  // 1 s fade to black; the steps' own updates add a few hundredths.
  const float rules = 2 * (2 * 1.275f) + (62 + 57) * 0.125f + 2 * 1.0f;
  EXPECT_NEAR(updates * 0.01f, rules, 0.1f);
  EXPECT_EQ(host.nextScenes, 1);
}


// The story text and the skip prompt, on the demo's fonts at both screen
// sizes: the prompt's tap area and its text begin below the story's line.
TEST_F(ParallaxBoardTest, TheSkipPromptLiesBelowTheStoryText) {
  WriteCutScene("PX_apart", R"(<Board TimeToSkip="0"><Scene><Texts><String value="LONG"/></Texts></Scene></Board>)");
  for (const bool retina : {false, true}) {
    const menutest::ScreenScope screen(retina);
    ScreenSize::retina = retina;
    const int width = ScreenSize::width, height = ScreenSize::height;
    ParallaxBoard& shown = Open("PX_apart");
    Run(2);
    const TextRecord& story =
        static_cast<SceneFX&>(*shown.GetPlayer()->GetRunningSteps()[0]).GetMoveText().GetMovingRecord();
    ASSERT_TRUE(story.position) << width;
    Stage::Font* storyFont = MenuFont("FONT_PARALLAX_MOVING_TEXT");
    Stage::Font* promptFont = shown.GetPrompt().font;
    ASSERT_TRUE(storyFont && promptFont);
    // One centred line: its baseline half an ascent below the anchor.
    const int storyBottom = static_cast<int>(story.position->pos.y) + storyFont->GetAscent() / 2 +
                            storyFont->GetHeight() - storyFont->GetAscent();
    const Stage::TRect<int>& area = shown.GetPrompt().rect;
    EXPECT_GT(area.y, storyBottom) << width;
    EXPECT_GT(area.y + area.height / 2 - promptFont->GetHeight() / 2, storyBottom) << width;
    EXPECT_LE(area.y + area.height, height) << width;
    board.reset();
    ScreenSize::retina = false;
  }
}

}  // namespace
