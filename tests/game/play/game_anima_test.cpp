// Placed animations: when they start (autoplay, links and their delays,
// activate), what they drop, their saved {kind, value} pairs in and out, and
// a shared ("!ref:") control.
#include "game/play/game_anima.h"

#include <gtest/gtest.h>

#include "framework/xml_parser.h"
#include "game/play/game_object_normal.h"
#include "tests/game/play/puzzle_test_support.h"

namespace {

using Sow::GameAnima;

boost::intrusive_ptr<Orix::AnimaControl> MakeControl(float rate = 1.0f) {
  boost::intrusive_ptr<Orix::AnimaControl> control(new Orix::AnimaControl(0.0f, 4.0f, Orix::AnimaBoundModes{}));
  control->playRate = rate;
  return control;
}

GameAnimaInfo Placement(const char* id, bool autoplay = true, bool activate = false, float rate = 1.0f) {
  XMLElement element;
  GameAnimaInfo info(element);
  info.id = PooledString(id);
  info.autoplay = autoplay ? 1 : 0;
  info.activate = activate ? 1 : 0;
  info.playRate = rate;
  return info;
}

ObjectLink DelayLink(float delay) {
  ObjectLink link;
  link.delay = delay;
  return link;
}

class GameAnimaTest : public puzzletest::PuzzleTest {};

TEST_F(GameAnimaTest, AnAutoplayAnimaWithoutLinksPlaysInTheFirstFrameWithTime) {
  auto control = MakeControl(2.0f);
  GameAnima anima(Placement("Moon", true, false, 0.5f), control.get());
  anima.Update(0.0f);
  EXPECT_FALSE(control->IsPlaying()) << "a delay of 0 is not yet below 0";
  EXPECT_EQ(anima.GetState().kind, GameAnima::kDelay);
  anima.Update(0.01f);
  EXPECT_TRUE(control->IsPlaying());
  EXPECT_FLOAT_EQ(control->playRate, 1.0f);
  EXPECT_EQ(anima.GetState().kind, GameAnima::kPlaying);
}

TEST_F(GameAnimaTest, LinkedAnimasWaitForTheirObjectsAndTheLargestDelay) {
  // The largest delay counts, whichever link brought it.
  const struct {
    const char* dial;
    float first, second;
  } cases[] = {{"Dial", 1.0f, 2.5f}, {"Wheel", 2.5f, 1.0f}};
  for (const auto& c : cases) StateOf(Place(c.dial, PuzzleObjectDesc::kClick, {0, 1}), 1).right = 1;
  Build();
  for (const auto& c : cases) {
    auto control = MakeControl();
    GameAnima anima(Placement("Glow"), control.get());
    anima.AcceptLinkFromPuzzle(DelayLink(c.first), &Object(c.dial));
    anima.AcceptLinkFromPuzzle(DelayLink(c.second), &Object(c.dial));
    for (int frame = 0; frame < 10; ++frame) anima.Update(0.1f);
    EXPECT_EQ(anima.GetState().kind, GameAnima::kWaiting) << c.first << " then " << c.second;
    Object(c.dial).OnEvent("click", level);
    float played = -1.0f;
    for (int frame = 1; frame <= 40 && played < 0.0f; ++frame) {
      anima.Update(0.1f);
      if (control->IsPlaying()) played = 0.1f * static_cast<float>(frame);
    }
    EXPECT_GE(played, 2.5f) << c.first << " then " << c.second;
    EXPECT_LE(played, 2.5f + 0.2f + 0.15f) << c.first << " then " << c.second;
  }
}

TEST_F(GameAnimaTest, WithoutAutoplayAnActivatedAnimaRunsFromTheStart) {
  auto control = MakeControl();
  GameAnima anima(Placement("Moon", false, true), control.get());
  EXPECT_TRUE(control->IsPlaying());
  for (int frame = 0; frame < 5; ++frame) anima.Update(0.5f);
  EXPECT_EQ(anima.GetState().kind, GameAnima::kPlaying);
  auto idle = MakeControl();
  GameAnima waiting(Placement("Idle", false, false), idle.get());
  for (int frame = 0; frame < 5; ++frame) waiting.Update(0.5f);
  EXPECT_FALSE(idle->IsPlaying());
}

// A frame of the level: the anima's update, then its control's on a new clock value.
void Frame(GameAnima& anima, float seconds) {
  static uint32_t clock = 1000;
  clock += static_cast<uint32_t>(seconds * 1000.0f);
  Orix::AbstractAnima::SetClock(clock);
  anima.Update(seconds);
  anima.GetControl()->Update(seconds);
}

// An activated animation (the hall's moon rise) saved at a quit and brought
// back at the next start of its level, whose new control starts marked
// playing: quit before its first frame, it runs from the start; quit
// half-way, it goes on from there; quit after its end, it stands at its end
// and does not run again.
TEST_F(GameAnimaTest, AnActivatedAnimaComesBackWhereTheQuitLeftIt) {
  struct Case {
    int framesBeforeQuit;  // of 0.5 s each; the animation runs 4 s
    int32_t savedKind;
    float timeAfterRestart;  // one frame of 0.5 s into the next start
    bool playingAfterRestart;
  };
  const Case cases[] = {
      {0, GameAnima::kPlaying, 0.5f, true},
      {4, GameAnima::kPlaying, 2.5f, true},
      {12, GameAnima::kStopped, 4.0f, false},
  };
  for (const Case& c : cases) {
    auto before = MakeControl();
    GameAnima played(Placement("Moon", false, true), before.get());
    for (int frame = 0; frame < c.framesBeforeQuit; ++frame) Frame(played, 0.5f);
    const GameAnima::SavedState saved = played.GetState();
    EXPECT_EQ(saved.kind, c.savedKind) << c.framesBeforeQuit << " frames";

    auto after = MakeControl();
    GameAnima restored(Placement("Moon", false, true), after.get());
    restored.SetState(saved);
    Frame(restored, 0.5f);
    Frame(restored, 0.5f);  // a stop asked at the end is done at the next clock value
    const float expected = c.playingAfterRestart ? c.timeAfterRestart + 0.5f : c.timeAfterRestart;
    EXPECT_FLOAT_EQ(after->outTime, expected) << c.framesBeforeQuit << " frames";
    EXPECT_EQ(after->IsPlaying(), c.playingAfterRestart) << c.framesBeforeQuit << " frames";
    EXPECT_EQ(restored.GetState().kind, c.playingAfterRestart ? GameAnima::kPlaying : GameAnima::kStopped)
        << c.framesBeforeQuit << " frames";
  }
}

TEST_F(GameAnimaTest, StartingDropsTheDependants) {
  auto first = MakeControl();
  auto second = MakeControl();
  GameAnima starter(Placement("Start"), first.get());
  GameAnima dependant(Placement("Other", false), second.get());
  starter.LinkTo(ObjectLink(), &dependant);
  starter.Update(0.1f);
  EXPECT_TRUE(dependant.IsDropped());
  EXPECT_EQ(dependant.GetState().kind, GameAnima::kDropped_);
}

// A saved state comes back whatever links the level gave the anima since
// (to a dial not yet right): one saved counting has had its links met.
TEST_F(GameAnimaTest, SavedStatesComeBack) {
  PuzzleObjectDesc& dial = Place("Dial", PuzzleObjectDesc::kClick, {0, 1});
  StateOf(dial, 1).right = 1;
  Build();
  struct Case {
    GameAnima::SavedState saved;
    bool linked;
    int32_t kindAfter;
    bool playing;
  };
  const Case cases[] = {
      {{GameAnima::kDelay, 0.5f}, false, GameAnima::kDelay, false},
      {{GameAnima::kDelay, 0.5f}, true, GameAnima::kDelay, false},
      {{GameAnima::kPlaying, 1.5f}, false, GameAnima::kPlaying, true},
      {{GameAnima::kPlaying, 1.5f}, true, GameAnima::kPlaying, true},
      {{GameAnima::kDropped_, 0.0f}, true, GameAnima::kDropped_, false},
      {{GameAnima::kWaiting, 0.0f}, false, GameAnima::kDelay, false},
      {{GameAnima::kWaiting, 0.0f}, true, GameAnima::kWaiting, false},
      {{77, 3.0f}, false, GameAnima::kDelay, false},
  };
  for (const Case& c : cases) {
    auto control = MakeControl();
    GameAnima anima(Placement("Moon", false), control.get());
    if (c.linked) anima.AcceptLinkFromPuzzle(DelayLink(1.0f), &Object("Dial"));
    anima.SetState(c.saved);
    EXPECT_EQ(anima.GetState().kind, c.kindAfter) << c.saved.kind << (c.linked ? " linked" : "");
    EXPECT_EQ(control->IsPlaying(), c.playing) << c.saved.kind << (c.linked ? " linked" : "");
    if (c.saved.kind == GameAnima::kPlaying) {
      EXPECT_FLOAT_EQ(anima.GetState().value, 1.5f);
    }
  }
  for (const bool linked : {false, true}) {
    auto control = MakeControl();
    GameAnima counting(Placement("Moon"), control.get());
    if (linked) counting.AcceptLinkFromPuzzle(DelayLink(1.0f), &Object("Dial"));
    counting.SetState({GameAnima::kDelay, 0.5f});
    counting.Update(0.4f);
    EXPECT_FALSE(control->IsPlaying()) << (linked ? "linked" : "");
    counting.Update(0.2f);
    EXPECT_TRUE(control->IsPlaying()) << "restored with 0.5 s left, it plays 0.5 s later" << (linked ? ", linked" : "");
  }
}

TEST_F(GameAnimaTest, TwoAnimasOnOneControlStopTogether) {
  auto control = MakeControl();
  GameAnima first(Placement("Glow"), control.get());
  GameAnima shared(Placement("GlowToo"), control.get());
  first.Update(0.1f);
  ASSERT_TRUE(control->IsPlaying());
  shared.Drop();
  EXPECT_FALSE(control->IsPlaying());
  EXPECT_EQ(first.GetState().kind, GameAnima::kStopped);
}

}  // namespace
