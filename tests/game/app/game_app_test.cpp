// The application in the test process, without a window: the scene sequence
// over a small game structure (the first request shows the main menu, later
// ones the first scene not completed; steps wrap; requests while a location
// opens are ignored), the location's opening through its loading screen, and
// the location's pause count driven by pause events.
#include "game/app/game_app.h"

#include <gtest/gtest.h>

#include "game/app/seams/game_board.h"
#include "game/screens/parallax_board.h"
#include "game/screens/main_screen.h"
#include "tests/engine/resource_test_support.h"

namespace {

constexpr char kStructure[] = R"xml(<GameStructure>
  <Paralax path="PX_a"/>
  <Location path="Hall"/>
  <Paralax path="PX_b"/>
</GameStructure>)xml";

class GameAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.Write("res/locations/GameStructure.xml", kStructure);
    ASSERT_TRUE(app.LoadGameStructure());
  }

  std::string ShownCutScene() const {
    return app.GetParallaxBoard() && app.GetParallaxBoard()->GetManager() ? app.GetParallaxBoard()->GetName()
                                                                          : std::string();
  }

  void SendPause(bool pause) {
    Orix::GameAppEvent event{Orix::GameAppEvent::kPause, &pause};
    Orix::Generator<Orix::GameAppEvent>::Instance().Send(event);
  }

  restest::MountedFolder folder;
  GameApp app;
};

TEST_F(GameAppTest, TheFirstRequestShowsTheMainMenuThenScenesFollowAndStepsWrap) {
  app.GoToNextScene();
  EXPECT_NE(app.GetMainScreen(), nullptr);  // scenes remain, yet the menu comes first
  EXPECT_FALSE(app.IsFirstRun());
  EXPECT_EQ(ShownCutScene(), "");
  app.CloseMainScreen();

  app.GoToNextScene();
  EXPECT_EQ(ShownCutScene(), "PX_a");
  EXPECT_EQ(app.GetCurrentSceneName(), "PX_a");
  app.StepScene(-1);  // from scene 0 to the last
  EXPECT_EQ(ShownCutScene(), "PX_b");
  app.StepScene(1);  // from the last to scene 0
  EXPECT_EQ(ShownCutScene(), "PX_a");
}

TEST_F(GameAppTest, ALocationOpensBehindItsLoadingScreenAndIgnoresSceneRequestsMeanwhile) {
  app.GoToScene(1, true);
  ASSERT_TRUE(app.IsLocationOpening());
  LocationLoadingScreen* loading = app.GetLoadingScreen();
  ASSERT_NE(loading, nullptr);
  app.GoToScene(0, true);
  app.StepScene(1);
  EXPECT_EQ(app.GetLoadingScreen(), loading);
  EXPECT_EQ(app.GetCurrentSceneName(), "Hall");
  app.ReloadLocation(false);  // no location on screen yet: nothing
  EXPECT_EQ(app.GetLoadingScreen(), loading);

  // The frames: the screen arms, builds the board, and once the backdrop has
  // ended the board is shown and the backdrop closed.
  for (int frame = 0; frame < 40 && app.IsLocationOpening(); ++frame) app.UpdateFramesF(10.0f);
  EXPECT_FALSE(app.IsLocationOpening());
  ASSERT_NE(app.GetGameBoard(), nullptr);
  EXPECT_NE(app.GetGameBoard()->GetManager(), nullptr);
  EXPECT_EQ(app.GetGameBoard()->GetWidth(), 1024);
  EXPECT_EQ(app.GetParallaxBoard(), nullptr);

  LocationBoard* location = app.GetGameBoard()->GetLocationBoard();
  SendPause(false);
  EXPECT_EQ(location->GetPauseCount(), 0);
  SendPause(true);
  SendPause(true);
  EXPECT_EQ(location->GetPauseCount(), 2);
  EXPECT_TRUE(app.GetGameBoard()->IsHudLocked());
  SendPause(false);
  SendPause(false);
  SendPause(false);
  EXPECT_EQ(location->GetPauseCount(), 0);
  EXPECT_FALSE(app.GetGameBoard()->IsHudLocked());
}

TEST_F(GameAppTest, AReloadReadsTheStructureOnlyOnceTheClosedBoardIsGone) {
  app.GoToScene(1, true);
  for (int frame = 0; frame < 40 && app.IsLocationOpening(); ++frame) app.UpdateFramesF(10.0f);
  ASSERT_NE(app.GetGameBoard(), nullptr);
  app.ReloadLocation(false);
  EXPECT_EQ(app.GetGameBoard(), nullptr);
  EXPECT_FALSE(app.IsLocationOpening());  // the old board still waits for deletion
  app.UpdateFramesF(10.0f);
  EXPECT_FALSE(app.IsLocationOpening());
  app.ProcessSafeDeleteList();
  app.UpdateFramesF(10.0f);
  EXPECT_TRUE(app.IsLocationOpening());
  EXPECT_EQ(app.GetCurrentSceneName(), "Hall");
}

TEST_F(GameAppTest, FocusLossPausesOnlyTheCutScenePlayer) {
  app.GoToScene(0, true);
  ASSERT_NE(app.GetParallaxBoard(), nullptr);
  app.LostFocus();
  EXPECT_TRUE(app.GetParallaxBoard()->GetPlayer()->GetPauseCount() > 0);
  app.GotFocus();
  EXPECT_FALSE(app.GetParallaxBoard()->GetPlayer()->GetPauseCount() > 0);
}

}  // namespace
