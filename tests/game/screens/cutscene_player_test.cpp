// The cut-scene player: a whole cut-scene run at 0.01 s steps against the
// time its fades and holds give, the batches between waits, clears, pauses,
// skips, the scenes' drifting particle layers, and a missing description.
#include "game/screens/cutscene_player.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/sgx/sgx_psys.h"
#include "game/screens/sprite_anima.h"
#include "tests/game/screens/anima_test_support.h"
#include "tests/game/screens/cutscene_test_support.h"

namespace {

constexpr float kStep = 0.01f;
constexpr float kFade = 255.0f / StaticText::kRate;  // one fade of a text

class PlayerTest : public cuttest::CutSceneTest {
 protected:
  MEPtr Play(const std::string& name) {
    MEPtr player = new ME("res/pxs/" + name, host);
    player->Attach(parent.get(), true);
    return player;
  }
  // Steps until the player reports the end; the time that took, or -1.
  static float RunToEnd(ME& player, float limit = 60.0f) {
    for (int i = 1; i * kStep < limit; ++i) {
      if (player.Update(kStep)) return static_cast<float>(i) * kStep;
    }
    return -1.0f;
  }

  boost::intrusive_ptr<Orix::SGxVecGroup> parent = new Orix::SGxVecGroup;
};

TEST_F(PlayerTest, ACutSceneEndsWhenItsFadesAndHoldsSayWithinOneStep) {
  WriteStrings({{"TEN", "0123456789"}, {"ONE", "A"}, {"FOUR", "ABCD"}});
  WriteCutScene("PX_timed", R"(<Board EffectTime="1.0">
  <Transition out="1"/>
  <Scene id="1"><Texts LetterCoeff="0.1"><String value="TEN"/></Texts></Scene>
  <Wait/>
  <Scene id="2"><Texts LetterCoeff="0.5"><String value="ONE"/><String value="FOUR"/></Texts></Scene>
  <Wait/>
  <Clear/>
</Board>)");
  MEPtr player = Play("PX_timed");
  // First scene: 10 bytes at 0.1 s (the 1 s fade from black runs beside it);
  // second: 1 byte then 4 bytes at 0.5 s. Each text fades in and out.
  const float holds = 1.0f + 0.5f + 2.0f;
  // A fade ends on the first step at or after its time; the last step of a
  // hold already fades out (three texts); a batch, a next text and the end
  // are each seen on the update after what came before was done (six).
  const float fade = std::ceil(kFade / kStep) * kStep;
  const float rules = 6 * fade + holds - 3 * kStep + 6 * kStep;
  EXPECT_NEAR(RunToEnd(*player), rules, kStep * 1.01f);
  EXPECT_TRUE(parent->children.size() == 1 && player->GetSceneGroup()->children.empty());
}

TEST_F(PlayerTest, BatchesRunBetweenWaitsAndStayShownUntilAClear) {
  WriteCutScene("PX_batches", R"(<Board EffectTime="0.5">
  <Wait/>
  <Scene><Texts><String value="A"/></Texts></Scene>
  <Border in="1"/>
  <Wait/>
  <Scene/>
  <Transition in="1"/>
  <Wait/>
  <Clear/>
  <Scene/>
</Board>)");
  MEPtr player = Play("PX_batches");
  Orix::SGxVecGroup* shown = player->GetSceneGroup();
  EXPECT_FALSE(player->Update(kStep));  // the leading Wait is passed
  EXPECT_TRUE(player->GetRunningSteps().empty());
  EXPECT_FALSE(player->Update(kStep));
  EXPECT_EQ(player->GetRunningSteps().size(), 2u);
  EXPECT_EQ(shown->children.size(), 2u);
  while (player->GetRunningSteps().size() == 2u) ASSERT_FALSE(player->Update(kStep));
  // The second batch joins the first, which stays shown.
  EXPECT_EQ(player->GetRunningSteps().size(), 4u);
  EXPECT_EQ(shown->children.size(), 4u);
  while (player->GetRunningSteps().size() == 4u) ASSERT_FALSE(player->Update(kStep));
  // The Clear took everything away, the fade and the bars included.
  EXPECT_EQ(player->GetRunningSteps().size(), 1u);
  EXPECT_EQ(shown->children.size(), 1u);
  EXPECT_TRUE(player->Update(kStep));
}

TEST_F(PlayerTest, TextsComeFromTheCutSceneTable) {
  WriteStrings({{"HELLO", "Hello there"}});
  WriteCutScene("PX_texts", R"(<Board><Music path="theme"/><Scene>
  <Texts><String value="HELLO"/><String value="NOPE"/><String value="#0"/></Texts>
  <StaticTexts><String value=""/></StaticTexts></Scene></Board>)");
  MEPtr player = Play("PX_texts");
  const PartInfo& scene = *player->GetDescription().steps[0];
  EXPECT_EQ(scene.movingTexts, (std::vector<std::string>{"Hello there", "?", "Hello there"}));
  EXPECT_EQ(scene.staticTexts, (std::vector<std::string>{""}));
  EXPECT_EQ(player->GetMusicFile(), "music/theme.tsb");
}

TEST_F(PlayerTest, WithoutADescriptionTheFirstUpdateEndsIt) {
  MEPtr player = Play("PX_missing");
  EXPECT_TRUE(player->GetQueue().empty());
  EXPECT_TRUE(player->Update(kStep));
  MEPtr detached = new ME("res/pxs/PX_missing", host);
  EXPECT_FALSE(detached->Update(kStep));  // nothing runs while it hangs nowhere
}

TEST_F(PlayerTest, AttachHidesTheParentsChildrenAndDetachBringsThemBack) {
  boost::intrusive_ptr<Orix::SGxVecGroup> other = new Orix::SGxVecGroup;
  parent->Add(other.get());
  MEPtr player = Play("PX_missing");
  ASSERT_EQ(parent->children.size(), 1u);
  EXPECT_EQ(parent->children[0].get(), player->GetSceneGroup());
  player->Detach();
  ASSERT_EQ(parent->children.size(), 1u);
  EXPECT_EQ(parent->children[0].get(), other.get());
  EXPECT_FALSE(player->IsAttached());
}

TEST_F(PlayerTest, PauseCountsRequestsAndStopsTheDriftingLayers) {
  WriteCutScene("PX_drift", R"(<Board><Scene>
  <Anima path="sky" pos="512,384,100"/>
  <PSystem id="PS_CLOUDS" rect="0,100,200,50" speed="768,-384"/>
  <PSystem id="UNKNOWN" rect="0,0,10,10"/>
  <Texts><String value="A"/></Texts></Scene></Board>)");
  MEPtr player = Play("PX_drift");
  EXPECT_EQ(host.layers, (std::vector<std::string>{"res/pxs/PX_drift/sky"}));
  ASSERT_EQ(player->GetMovingParts().size(), 1u);  // the unknown id is left out
  Orix::SGxPSys& clouds = *player->GetMovingParts()[0].node;
  player->Update(kStep);
  // The layer drifts at its speed (768 board units per second are the
  // screen's width, 480) as the scene draws.
  const Vector2 start = clouds.position;
  for (int i = 0; i < 50; ++i) cuttest::DrawPass(parent.get(), kStep);
  EXPECT_NEAR(clouds.position.x - start.x, 240.0f, 0.5f);
  EXPECT_NEAR(clouds.position.y - start.y, -120.0f, 0.5f);

  player->Pause(true);
  player->Pause(true);
  player->Pause(false);
  EXPECT_EQ(player->GetPauseCount(), 1);
  EXPECT_EQ(*host.counter, 1);  // the layers read the same counter
  const Vector2 held = clouds.position;
  for (int i = 0; i < 50; ++i) {
    EXPECT_FALSE(player->Update(kStep));
    cuttest::DrawPass(parent.get(), kStep);
  }
  EXPECT_FLOAT_EQ(clouds.position.x, held.x);
  for (int i = 0; i < 3; ++i) player->Pause(false);
  EXPECT_EQ(player->GetPauseCount(), 0);
  for (int i = 0; i < 10; ++i) cuttest::DrawPass(parent.get(), kStep);
  EXPECT_NEAR(clouds.position.x - held.x, 48.0f, 0.5f);
}

TEST_F(PlayerTest, ParallaxLayersScrollAtTheirOwnSpeedsAndHoldWhilePaused) {
  animatest::InstallSizedAtlas({{"pxs/PX_layers/far", 1024, 300}, {"pxs/PX_layers/near", 512, 200}});
  host.realLayers = true;
  WriteCutScene("PX_layers", R"(<Board><Scene>
  <Anima path="far" pos="512,300,90" speed="-64,0" rect="0,0,1024,768" tiledist="1024,0"/>
  <Anima path="near" pos="512,600,40" speed="-256,0" rect="0,400,1024,368" tiledist="512,0"/>
  <Texts><String value="Long enough"/></Texts></Scene></Board>)");
  MEPtr player = Play("PX_layers");
  player->Update(kStep);
  ASSERT_EQ(player->GetRunningSteps().size(), 1u);
  Orix::SGxVecGroup* layers = static_cast<SceneFX&>(*player->GetRunningSteps()[0]).GetAnimas();
  ASSERT_EQ(layers->children.size(), 2u);
  auto& far = static_cast<SpriteAnima&>(*layers->children[0]);
  auto& near = static_cast<SpriteAnima&>(*layers->children[1]);
  // On the 480-wide screen: 30 and 120 pixels a second to the left.
  const struct {
    float seconds;
    float farX, nearX;
  } expected[] = {{0.0f, 240.0f, 240.0f}, {0.5f, 225.0f, 180.0f}, {1.0f, 210.0f, 120.0f}};
  float t = 0.0f;
  for (const auto& at : expected) {
    for (; t < at.seconds - kStep / 2; t += kStep) cuttest::DrawPass(parent.get(), kStep);
    EXPECT_NEAR(far.pos.x, at.farX, 0.05f) << at.seconds;
    EXPECT_NEAR(near.pos.x, at.nearX, 0.05f) << at.seconds;
    EXPECT_FLOAT_EQ(far.pos.y, 125.0f);  // 300 of 768 on the 320-high screen
  }
  player->Pause(true);
  for (int i = 0; i < 30; ++i) cuttest::DrawPass(parent.get(), kStep);
  EXPECT_NEAR(near.pos.x, 120.0f, 0.05f);
  player->Pause(false);
  for (int i = 0; i < 25; ++i) cuttest::DrawPass(parent.get(), kStep);
  EXPECT_NEAR(near.pos.x, 90.0f, 0.05f);
}

TEST_F(PlayerTest, ASkipToTheEndFadesToBlackInASecondOnceUnpaused) {
  WriteCutScene("PX_skip", R"(<Board><Scene><Texts LetterCoeff="9"><String value="Long"/></Texts></Scene>
  <Wait/><Scene/></Board>)");
  MEPtr player = Play("PX_skip");
  for (int i = 0; i < 10; ++i) player->Update(kStep);
  player->Pause(true);
  EXPECT_TRUE(player->Skip(true));
  EXPECT_FALSE(player->Skip(true));
  EXPECT_FALSE(player->Skip(false));
  for (int i = 0; i < 200; ++i) ASSERT_FALSE(player->Update(kStep));
  EXPECT_EQ(player->GetState(), ME::kSkipRequested);
  player->Pause(false);
  EXPECT_NEAR(RunToEnd(*player), ME::kSkipFadeTime + kStep, kStep * 1.01f);
  EXPECT_EQ(player->GetState(), ME::kClosing);
}

TEST_F(PlayerTest, TheLastTextIsKnownOnceTheLastSceneStartedIt) {
  WriteCutScene("PX_last", R"(<Board><Scene><Texts><String value="B"/><String value="C"/></Texts></Scene>
  </Board>)");
  MEPtr player = Play("PX_last");
  EXPECT_FALSE(player->IsLastScene());  // queued, not started
  player->Update(kStep);
  EXPECT_TRUE(player->IsLastScene());
  EXPECT_FALSE(player->IsLastText());
  player->Update(kStep);
  EXPECT_FALSE(player->IsLastText());  // "B" shows, "C" waits
  while (!player->IsLastText()) ASSERT_FALSE(player->Update(kStep));
  EXPECT_GT(static_cast<SceneFX&>(*player->GetRunningSteps()[0]).GetMoveText().GetAlpha(), 0.0f);
}

}  // namespace
