// The pieces of a cut-scene's timeline: the fade and letterbox overlays with
// their values over a run, the moving and static texts' fades and holds,
// and the steps that drive them.
#include "game/screens/cutscene_steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/game/screens/cutscene_test_support.h"

namespace {

// Drives the timeline pieces by hand, one Update at a time, and checks alpha, position and the
// done flag against worked-out times. The overlays run on a clock that StartForward counts up and
// StartBackward counts down, while the texts step through fade-in, hold and fade-out. The steps
// wrap these pieces in a group that hangs under a parent only after Attach. Update returns true
// once a piece is done, and many loops here run on that result, with tolerances of a few steps
// because an end is only seen on a whole step.
constexpr float kStep = 0.01f;

boost::intrusive_ptr<Orix::SGxVecGroup> NewGroup() {
  return new Orix::SGxVecGroup;
}

// --- overlays ---------------------------------------------------------------

TEST(Transition, ForwardAlphasThenDoneKeepingTheLastOne) {
  auto node = NewGroup();
  Transition fade(node.get(), "Black", 1.0f);
  fade.StartForward();
  EXPECT_EQ(fade.GetAlpha(), 0);
  EXPECT_EQ(fade.GetColorLink()->color.r, 0);
  std::vector<int> alphas;
  std::vector<bool> done;
  for (int i = 0; i < 4; ++i) {
    done.push_back(fade.Update(0.25f));
    alphas.push_back(fade.GetAlpha());
  }
  // Alpha is 255 times the elapsed share, rounded: 63.75 gives 64, 127.5 gives 128 and 191.25
  // gives 191. The fourth update reaches the full second and reports done without setting a new
  // alpha, so 255 is not reached.
  EXPECT_EQ(alphas, (std::vector<int>{64, 128, 191, 191}));
  EXPECT_EQ(done, (std::vector<bool>{false, false, false, true}));
}

TEST(Transition, BackwardUncoversAndIsDoneOnlyAtZero) {
  auto node = NewGroup();
  Transition fade(node.get(), "White", 1.0f);
  fade.StartBackward();
  EXPECT_EQ(fade.GetAlpha(), 255);
  EXPECT_EQ(fade.GetColorLink()->color.r, 255);
  EXPECT_FALSE(fade.IsDone());
  EXPECT_FALSE(fade.Update(0.5f));
  EXPECT_EQ(fade.GetAlpha(), 128);
  // 0.99 s have run, so 0.01 s is left and the fade is not done yet.
  EXPECT_FALSE(fade.Update(0.49f));
  EXPECT_TRUE(fade.Update(0.02f));
  // The last update overshoots by 0.01 s; the time is held at 0 instead of going negative.
  EXPECT_FLOAT_EQ(fade.GetTime(), 0.0f);
}

TEST(Transition, OnlyTheExactNameWhiteIsWhite) {
  auto node = NewGroup();
  for (const char* name : {"white", "WHITE", "", "Black"}) {
    Transition fade(node.get(), name, 1.0f);
    EXPECT_EQ(fade.GetColorLink()->color.r, 0) << name;
  }
}

TEST(Transition, AnUnknownDirectionNeverEndsAndABadDurationDoes) {
  auto node = NewGroup();
  Transition fade(node.get(), "Black", 1.0f);
  // With a direction that is neither forward nor backward the fade is not done even after ten
  // times its duration.
  fade.SetDirection(0);
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(fade.Update(1.0f));
  Transition negative(node.get(), "Black", -3.0f);
  // A negative duration counts as already over, so a bad value cannot stall the cut-scene.
  negative.StartForward();
  EXPECT_TRUE(negative.Update(kStep));
}

TEST(Transition, HangsUnderItsNodeUntilDestroyed) {
  auto node = NewGroup();
  {
    Transition fade(node.get(), "Black", 1.0f);
    EXPECT_EQ(node->children.size(), 1u);
  }
  EXPECT_TRUE(node->children.empty());
}

TEST(Borders, BarsSlideInForwardAndOutBackward) {
  auto node = NewGroup();
  Borders bars(node.get(), "Black", 1.0f);
  // One child for each bar; both positions mirror each other around 0 throughout the run.
  EXPECT_EQ(node->children.size(), 2u);
  EXPECT_FLOAT_EQ(bars.GetTopY(), -768.0f);
  EXPECT_FLOAT_EQ(bars.GetBottomY(), 768.0f);
  EXPECT_EQ(bars.GetColorLink()->color.a, 255);
  bars.StartForward();
  EXPECT_FALSE(bars.Update(0.5f));
  // The bars move at 224 units a second here: 112 after 0.5 s gives -656, and 168 after 0.75 s
  // gives -600.
  EXPECT_FLOAT_EQ(bars.GetTopY(), -656.0f);
  EXPECT_FLOAT_EQ(bars.GetBottomY(), 656.0f);
  EXPECT_FALSE(bars.Update(0.25f));
  EXPECT_FLOAT_EQ(bars.GetTopY(), -600.0f);
  EXPECT_TRUE(bars.Update(0.25f));
  EXPECT_FLOAT_EQ(bars.GetTopY(), -600.0f);  // not moved on the update that ends the run
  bars.StartBackward();
  EXPECT_FALSE(bars.Update(0.5f));
  // Half a second is left on the clock running down, so the bars stand where they stood half a
  // second into the forward run.
  EXPECT_FLOAT_EQ(bars.GetTopY(), -656.0f);
  EXPECT_FLOAT_EQ(bars.GetBottomY(), 656.0f);
}

// --- texts ------------------------------------------------------------------

// Updates at the step until the text reports done; the time it took.
float RunToEnd(StaticText& text, float limit = 60.0f) {
  float t = 0.0f;
  while (t < limit) {
    // The step is counted before the update, so the result includes the update that ends the text.
    // It counts from this call, not from the text's start, and the -1 after the limit makes the
    // caller's comparison fail instead of looping on.
    t += kStep;
    if (text.Update(kStep)) return t;
  }
  return -1.0f;
}

class TextsTest : public cuttest::CutSceneTest {};

TEST_F(TextsTest, EachTextFadesInHoldsForItsLengthAndFadesOut) {
  auto node = NewGroup();
  MoveText text(node.get());
  // The hold is the text's length times the coefficient: 1 x 0.5 = 0.5 s for "A" and 4 x 0.5 = 2 s
  // for "ABCD".
  text.SetTexts({"A", "ABCD"}, 0.5f);
  // Tracks when the alpha first reaches 255 and when it leaves it again.
  std::vector<std::pair<float, float>> shown;
  float t = 0.0f;
  float lastAlpha = 0.0f;
  bool done = false;
  while (!done && t < 20.0f) {
    t += kStep;
    done = text.Update(kStep);
    if (text.GetAlpha() == 255.0f && lastAlpha != 255.0f) shown.push_back({t, -1.0f});
    // back() has an entry here, because lastAlpha can only be 255 after the line above has pushed
    // one.
    if (text.GetAlpha() != 255.0f && lastAlpha == 255.0f) shown.back().second = t;
    lastAlpha = text.GetAlpha();
  }
  ASSERT_TRUE(done);
  ASSERT_EQ(shown.size(), 2u);
  const float fade = 255.0f / StaticText::kRate;
  EXPECT_NEAR(shown[0].first, fade, 2 * kStep);
  EXPECT_NEAR(shown[0].second - shown[0].first, 0.5f, 2 * kStep);
  // Between the two holds lie the first text's fade-out and the second's fade-in.
  EXPECT_NEAR(shown[1].first - shown[0].second, 2 * fade, 3 * kStep);
  EXPECT_NEAR(shown[1].second - shown[1].first, 2.0f, 2 * kStep);
  EXPECT_NEAR(t, 2 * (fade + fade) + 0.5f + 2.0f, 4 * kStep);
  EXPECT_TRUE(node->children.empty() == false);  // the last text stays until the scene goes
}

TEST_F(TextsTest, AnEmptyTextIsAPauseOfThePreviousHoldWithoutFade) {
  auto node = NewGroup();
  MoveText text(node.get());
  text.SetTexts({""}, 0.5f);
  EXPECT_FALSE(text.Update(kStep));
  EXPECT_FLOAT_EQ(text.GetAlpha(), 255.0f);
  // No text came before this one, so the hold is the initial one; length times coefficient would
  // give 0. The total leaves no room for a fade at either end.
  EXPECT_NEAR(RunToEnd(text), MoveText::kFirstHoldTime, 2 * kStep);
}

TEST_F(TextsTest, NoTextsAreDoneAtOnce) {
  auto node = NewGroup();
  MoveText text(node.get());
  EXPECT_TRUE(text.Update(kStep));
  EXPECT_TRUE(node->children.empty());
}

TEST_F(TextsTest, SkipFadesTheShownTextAtOnceAndTurnsAFadeInBack) {
  auto node = NewGroup();
  MoveText text(node.get());
  text.SetTexts({"A long enough text to hold for a while"}, 1.0f);
  // Half a second is well short of a full fade-in, so the skip meets the text while its alpha is
  // still rising.
  for (int i = 0; i < 50; ++i) text.Update(kStep);
  const float fadingIn = text.GetAlpha();
  text.Skip();
  text.Update(kStep);
  EXPECT_LT(text.GetAlpha(), fadingIn);  // turned back
  // The way back starts from the alpha reached, so it takes only that alpha's share of a full
  // fade.
  EXPECT_NEAR(RunToEnd(text), fadingIn / StaticText::kRate, 2 * kStep);

  MoveText held(node.get());
  held.SetTexts({"Held"}, 10.0f);
  // Two seconds cover the fade-in and land early in the hold, which would last 4 x 10 = 40 s.
  for (int i = 0; i < 200; ++i) held.Update(kStep);
  ASSERT_FLOAT_EQ(held.GetAlpha(), 255.0f);
  held.Skip();
  held.Update(kStep);
  // The hold does not start again: the fade-out begins on the next update.
  EXPECT_LT(held.GetAlpha(), 255.0f);
  EXPECT_NEAR(RunToEnd(held), 255.0f / StaticText::kRate, 2 * kStep);
}

TEST_F(TextsTest, TheStaticTextFadesInOnceAndStays) {
  auto node = NewGroup();
  StaticText text(node.get());
  text.SetTexts({"Title", "second caption"});
  // A full fade takes more than 127 steps and at most 128, so this pins the fade's rate to within
  // one step.
  for (int i = 0; i < 127; ++i) EXPECT_FALSE(text.Update(kStep));
  EXPECT_LT(text.GetAlpha(), 255.0f);
  EXPECT_FALSE(text.Update(kStep));
  EXPECT_FLOAT_EQ(text.GetAlpha(), 255.0f);
  // Update keeps returning false even when the caption is fully shown, so a static text cannot
  // signal an end by itself.
  for (int i = 0; i < 500; ++i) EXPECT_FALSE(text.Update(kStep));
  ASSERT_EQ(node->children.size(), 1u);  // one caption shows
  EXPECT_EQ(text.GetRecord().text->text, "Title");
  EXPECT_EQ(text.GetRecord().color->color.a, 255);
  EXPECT_FLOAT_EQ(text.GetRecord().position->pos.y, 64.0f);  // 320 x 155 / 768
}

// --- steps ------------------------------------------------------------------

TEST(Steps, AFadeInIsDoneOnTheUpdateItsTimeReachesItsLength) {
  auto parent = NewGroup();
  FXPtr fade = new TransitionInFX(1.0f, parent.get());
  fade->Attach();
  EXPECT_EQ(parent->children.size(), 1u);
  int updates = 0;
  while (!fade->Update(0.1f) && updates < 100) ++updates;
  // The loop counts only the updates that returned false; the one that ended the fade is added
  // here.
  EXPECT_EQ(updates + 1, 10);
  EXPECT_FALSE(fade->HasNoMoreText());
  // Dropping the last reference destroys the step, which takes its group out of the parent.
  fade.reset();
  EXPECT_TRUE(parent->children.empty());
}

TEST(Steps, DestroyingAStepNeverAttachedLeavesTheParentAlone) {
  auto parent = NewGroup();
  auto other = NewGroup();
  // An unrelated child is put in so that a removal by mistake would show in the count.
  parent->Add(other.get());
  { FXPtr wait = new WaitFX(parent.get()); }
  EXPECT_EQ(parent->children.size(), 1u);
}

TEST(Steps, ANewParentTakesTheGroupAwayFromTheOldOne) {
  auto first = NewGroup();
  auto second = NewGroup();
  FXPtr step = new StartFX(1.0f, "Black", first.get());
  step->Attach();
  // SetParent alone empties the old parent; the step is then attached again before the new one is
  // checked.
  step->SetParent(second.get());
  EXPECT_TRUE(first->children.empty());
  step->Attach();
  EXPECT_EQ(second->children.size(), 1u);
}

TEST_F(TextsTest, ASceneEndsWithItsMovingTextAndTellsWhenTheLastOneStarted) {
  auto parent = NewGroup();
  boost::intrusive_ptr<SceneFX> scene = new SceneFX(parent.get());
  EXPECT_TRUE(scene->Update(kStep));  // no texts: done at once
  // Giving texts to a scene that was already done sets it running again.
  scene->GetMoveText().SetTexts({"A", "B"}, 0.1f);
  EXPECT_FALSE(scene->HasNoMoreText());
  scene->Update(kStep);
  // "A" is showing and "B" still waits. The flag turns true when "B" starts, and the loop below
  // requires that to happen before the scene reports its end.
  EXPECT_FALSE(scene->HasNoMoreText());
  while (!scene->HasNoMoreText()) ASSERT_FALSE(scene->Update(kStep));
  EXPECT_GT(scene->GetMoveText().GetAlpha(), 0.0f);  // the last text still shows
}

}  // namespace
