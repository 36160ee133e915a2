// The hidden-object rules on a fake board: a tap on a findable win-list
// object finds it; a useless tap is punished only after another useless one
// (a find shows none, and the next useless tap is punished); the level completes when its whole win list is
// finished, after the delay and the closing countdown, and only once.
#include "game/play/board_normal_fx.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/loading_progress.h"
#include "game/app/achievement_manager.h"
#include "game/play/game_object_normal.h"
#include "game/screens/review_window.h"
#include "tests/game/app/shown_location.h"
#include "tests/game/play/hidden_object_fixture.h"
#include "tests/game/play/music_test_support.h"

namespace {

TEST_F(BoardNormalFXTest, ATapFindsWhatItHitsByKind) {
  const struct {
    int kind;
    bool found;
  } cases[] = {{kFreeObj, true},        {kAppObj, true},    {kGUIObj, true}, {kSimple, false},
               {kApplicableObj, false}, {kAnimaObj, false}, {kKeyObj, false}};
  float x = 100.0f;
  for (const auto& c : cases) {
    GameObjectNormal& object = Add("Hall.o" + std::to_string(c.kind), c.kind, x);
    Tap(static_cast<int>(x));
    EXPECT_EQ(object.GetState() == GameObjectNormal::kFound, c.found) << c.kind;
    x += 300.0f;
  }
}

TEST_F(BoardNormalFXTest, MissMissMarksAndAFindShowsNoneButArmsIt) {
  Add("Hall.cup", kFreeObj, 100.0f);
  Add("Hall.book", kFreeObj, 400.0f);
  const struct {
    int x;
    size_t marks;  // after the tap
  } taps[] = {
      {900, 0},            // the first miss only arms
      {900, 1},            // the second is punished
      {900, 2}, {100, 2},  // a find shows no mark
      {900, 3},            // and arms it as every release does: the next miss is punished
      {400, 3},            // a find
      {100, 4},            // the found cup is no longer findable: a miss
      {900, 5},
  };
  for (const auto& t : taps) {
    Tap(t.x);
    EXPECT_EQ(host.marks.size(), t.marks) << t.x;
  }
  EXPECT_EQ(host.marks.back().x, 900.0f);
  EXPECT_EQ(host.marks.back().y, 50.0f);
  // A release with another button is never punished; it only arms.
  fx->MouseUp(host, 0, 900, 50, 1);
  EXPECT_EQ(host.marks.size(), 5u);
  Tap(900);
  EXPECT_EQ(host.marks.size(), 6u);
}

TEST_F(BoardNormalFXTest, TheLevelCompletesOnceWhenTheWholeWinListIsFinished) {
  GameObjectNormal& cup = Add("Hall.cup", kFreeObj, 100.0f);
  Add("Hall.book", kFreeObj, 400.0f);
  host.winList = {"Hall.cup", "Hall.book"};
  host.winDelay = 0.5f;
  Tap(100);
  for (int i = 0; i < 40; ++i) fx->Update(host, 0.125f);
  EXPECT_EQ(cup.GetState(), GameObjectNormal::kFinished);
  EXPECT_FALSE(host.complete);  // never on the first finished name
  EXPECT_EQ(host.completions, 0);
  Tap(400);
  for (int i = 0; i < 40 && !host.complete; ++i) fx->Update(host, 0.125f);
  EXPECT_TRUE(host.complete);
  // The delay, then the closing dialog and its countdown of 3 s, then the
  // notices of what the completion unlocked (a location done at once).
  int frames = 0;
  bool waitedForNotices = false;
  while (host.completions == 0 && frames < 200) {
    fx->Update(host, 0.125f);
    AchievementManager::UpdateGlobal(0.125f);
    waitedForNotices = waitedForNotices || AchievementManager::Instance()->IsNotifying();
    ++frames;
  }
  EXPECT_EQ(host.completions, 1);
  EXPECT_TRUE(waitedForNotices);
  EXPECT_TRUE(AchievementManager::Instance()->Get(12)->unlocked);
  EXPECT_GE(frames, static_cast<int>((0.5f + BoardNormalFX::kEndCountdown) / 0.125f));
  EXPECT_EQ(host.dialogs, std::vector<std::string>{"res/locations/Demo/Hall/Dialogs/dialog_end.xml"});
  for (int i = 0; i < 10; ++i) fx->Update(host, 0.125f);
  EXPECT_EQ(host.completions, 1);
}

// The exits still sparkling from a hint hold the end back, its achievements
// included, until they are gone.
TEST_F(BoardNormalFXTest, TheLevelEndWaitsForTheExitHintsToGo) {
  constexpr float kFrame = 0.125f;
  constexpr float kSparkle = 6.0f;
  static_assert(kSparkle > BoardNormalFX::kEndCountdown + 1.0f, "the countdown alone would end it sooner");
  Add("Hall.cup", kFreeObj, 100.0f);
  host.winList = {"Hall.cup"};
  fx->track.exitHints.push_back({nullptr, kSparkle});
  Tap(100);
  float seconds = 0.0f;
  auto run = [&](float until) {
    for (; host.completions == 0 && seconds < until; seconds += kFrame) {
      fx->Update(host, kFrame);
      AchievementManager::UpdateGlobal(kFrame);
    }
  };
  run(kSparkle - 2 * kFrame);
  EXPECT_TRUE(host.complete);
  EXPECT_FALSE(AchievementManager::Instance()->Get(12)->unlocked) << "reported while the exits sparkle";
  EXPECT_EQ(host.completions, 0);
  run(30.0f);
  EXPECT_TRUE(AchievementManager::Instance()->Get(12)->unlocked);
  EXPECT_EQ(host.completions, 1);
}

TEST_F(BoardNormalFXTest, ThePointerOverAnObjectHoversItAndItsHumPlaysOnce) {
  GameObjectNormal& cup = Add("Hall.cup", kFreeObj, 100.0f);
  SoundDesc hum;
  hum.event = kSoundMouseOver;
  hum.path = "hum";
  descriptions.front().sounds = {hum};
  cup.LoadSounds(descriptions.front());
  host.pointerInside = true;
  host.pointer = {100, 50};
  fx->Update(host, 0.125f);
  fx->Update(host, 0.125f);
  EXPECT_EQ(fx->hovered, &cup);
  EXPECT_TRUE(cup.hovered);
  EXPECT_EQ(app->sounds->Played().size(), 1u);
  host.pointer = {700, 50};
  fx->Update(host, 0.125f);
  EXPECT_EQ(fx->hovered, nullptr);
  EXPECT_FALSE(cup.hovered);
}

// A frame moves the hint track before the objects update.
TEST_F(BoardNormalFXTest, TheHintTrackMovesBeforeTheObjectsUpdate) {
  fx->track.hintState = PSCTrack::kFlying;
  fx->track.trackPosition = Vector2(0.0f, 50.0f);
  fx->track.target.x = 1000.0f;
  fx->track.target.y = 50.0f;
  float seen = -1.0f;
  host.beforeObjectUpdates = [&] { seen = fx->track.trackPosition.x; };
  fx->Update(host, 0.5f);
  EXPECT_FLOAT_EQ(seen, 175.0f);  // 350 units a second
}

TEST_F(BoardNormalFXTest, AnEmptyWinListNeverCompletes) {
  for (int i = 0; i < 100; ++i) fx->Update(host, 0.125f);
  EXPECT_FALSE(host.complete);
  EXPECT_EQ(host.completions, 0);
}

// The player is asked for a review as a location from the fifth on ends (the
// end waits while the window shows), or as an object named
// "Cabinet.AC_test" finishes; the demo's own letter asks nothing.
TEST_F(BoardNormalFXTest, TheReviewIsAskedFromTheFifthLocationOnAndByItsTestObject) {
  uint8_t stop = 0;
  Orix::LoadingProgress progress;
  progress.Attach(&stop, 0, 0);
  app->SetGameBoardFactory([](const std::string&, Orix::LoadingProgress&) -> PlayedLocation* {
    return new gametest::ShownLocation;
  });
  app->CreateGameBoard("Demo", progress);
  ASSERT_NE(app->GetGameBoard(), nullptr);
  const struct {
    const char* what;
    int locationIndex;
    const char* object;
    bool winList;  // the object ends the level
    bool asked;
  } cases[] = {
      {"the first location ends", 0, "Hall.cup0", true, false},
      {"the fourth location ends", 3, "Hall.cup3", true, false},
      {"the fifth location ends", 4, "Hall.cup4", true, true},
      {"a later location ends", 9, "Hall.cup9", true, true},
      {"its test object finishes", 0, "Cabinet.AC_test", false, true},
      {"the demo's letter finishes", 0, "Cabinet.Letter", false, false},
      {"a test object of another level finishes", 0, "Hall.AC_test", false, false},
  };
  float x = 50.0f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.locationIndex = c.locationIndex;
    host.complete = false;
    host.completions = 0;
    host.winList.clear();
    if (c.winList) host.winList = {c.object};
    const BoardFXPtr holder(new BoardNormalFX(&host));
    auto* mode = static_cast<BoardNormalFX*>(holder.get());
    GameObjectNormal& object = Add(c.object, kFreeObj, x);
    mode->MouseUp(host, 0, static_cast<int>(x), 50, 0);
    ASSERT_EQ(object.GetState(), GameObjectNormal::kFound);
    for (int frame = 0; frame < 400 && !IsReviewWndShown() && host.completions == 0; ++frame) {
      mode->Update(host, 0.125f);
      AchievementManager::UpdateGlobal(0.125f);
      if (!c.winList && object.GetState() == GameObjectNormal::kFinished && frame > 20) break;
    }
    EXPECT_EQ(object.GetState(), GameObjectNormal::kFinished);
    EXPECT_EQ(IsReviewWndShown(), c.asked);
    if (c.winList) {
      // Asked, the location's end waits for the answer.
      for (int frame = 0; frame < 40; ++frame) mode->Update(host, 0.125f);
      EXPECT_EQ(host.completions, c.asked ? 0 : 1);
      CloseReviewWnd();
      for (int frame = 0; frame < 40 && host.completions == 0; ++frame) mode->Update(host, 0.125f);
      EXPECT_EQ(host.completions, 1);
    }
    CloseReviewWnd();
    x += 60.0f;
  }
  app->CloseGameBoard();
  app->ProcessSafeDeleteList();
}

// The location's music fades out (and stops) as the level's closing dialog
// starts, at 0.004 a step, once.
TEST_F(BoardNormalFXTest, TheClosingDialogFadesTheScenesMusicOut) {
  auto* songs = new objecttest::RecordedSongs;
  app.reset();
  auto music = std::make_unique<objecttest::MusicObjectsApp>(songs);
  music->StartSceneMusic("music/hall.tsb");
  app = std::move(music);
  animatest::InstallSizedAtlas({{"levels/pic", 40, 20}});
  const int scene = songs->IdOf("music/hall.tsb");
  ASSERT_GE(scene, 0);
  ASSERT_EQ(songs->playing.count(scene), 1u);
  Add("Hall.cup", kFreeObj, 100.0f);
  host.winList = {"Hall.cup"};
  Tap(100);
  int frames = 0;
  for (; host.dialogs.empty() && frames < 200; ++frames) {
    EXPECT_TRUE(songs->fadeOuts.empty()) << "before the closing dialog, frame " << frames;
    fx->Update(host, 0.125f);
  }
  ASSERT_EQ(host.dialogs, std::vector<std::string>{"res/locations/Demo/Hall/Dialogs/dialog_end.xml"});
  ASSERT_EQ(songs->fadeOuts.size(), 1u);
  EXPECT_EQ(songs->fadeOuts[0].id, scene);
  EXPECT_TRUE(songs->fadeOuts[0].stop);
  EXPECT_FLOAT_EQ(songs->fadeOuts[0].step, 0.004f);
  for (int i = 0; i < 200 && host.completions == 0; ++i) {
    fx->Update(host, 0.125f);
    AchievementManager::UpdateGlobal(0.125f);
  }
  EXPECT_EQ(host.completions, 1);
  EXPECT_EQ(songs->fadeOuts.size(), 1u);
}

}  // namespace
