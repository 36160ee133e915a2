/*
 * Checks how animation time is folded into a range, how an AnimaControl plays, stops and raises
 * events, how controls and animas hold each other, and how animas are created by id and controls
 * read from XML. Playback hangs on one static clock that the fixture resets before each test:
 * Update acts only when the clock has changed since the control last looked, so tests call Play,
 * then Tick, then Update. Events reach a log as plain numbers, where 1 marks a start, 2 a stop and
 * 4 a crossed bound.
 */
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>
#include <cmath>
#include <limits>

#include "engine/sgx/anima.h"
#include "engine/sgx/anima_key_framed.h"
#include "tests/engine/anima_test_support.h"

namespace {

using animatest::AnimaClockTest;
using animatest::EventLog;
using Orix::AbstractAnima;
using Orix::AnimaBoundModes;
using Orix::AnimaControl;

// One call of ApplyBounds and its expected results. The expected side is 0 within the range;
// outside it the sign tells which end was passed, and the wrapping modes put a count of whole
// periods there.
struct BoundCase {
  const char* name;
  AnimaBoundModes modes;
  float t, start, end;
  float expected;
  int side;
};

class ApplyBoundsTest : public ::testing::TestWithParam<BoundCase> {};

TEST_P(ApplyBoundsTest, GivesTimeAndSide) {
  const BoundCase& c = GetParam();
  // Starts at a value that no case expects, so a call that forgets to write the side fails even
  // where 0 is right.
  int32_t side = 99;
  EXPECT_FLOAT_EQ(Orix::ApplyBounds(c.modes, c.t, c.start, c.end, &side), c.expected);
  EXPECT_EQ(side, c.side);
}

constexpr AnimaBoundModes kNone{Orix::kAnimaBoundNone, Orix::kAnimaBoundNone};
constexpr AnimaBoundModes kConst{Orix::kAnimaBoundConst, Orix::kAnimaBoundConst};
constexpr AnimaBoundModes kLooped{Orix::kAnimaBoundLooped, Orix::kAnimaBoundLooped};
constexpr AnimaBoundModes kPingPong{Orix::kAnimaBoundPingPong, Orix::kAnimaBoundPingPong};
constexpr AnimaBoundModes kOnce{Orix::kAnimaBoundOnce, Orix::kAnimaBoundOnce};
// Stands for modes that ApplyBounds does not know. The time 7 passes through as it does with
// kNone, but the side stays 0 where kNone gives 1.
constexpr AnimaBoundModes kBadMode{7, -3};

// Looped divides by the range length and floors: 5.5 over 0 to 2 is two whole turns with 1.5 left,
// and -0.5 is turn -1, also with 1.5 left. PingPong counts there-and-back trips of twice the
// length, here 4: time 3 is still in trip 0 and on its way back, giving 1, while 4.5 is 0.5 into
// trip 1. Const and Once hold the time at the bound, and None leaves it alone but still reports
// the side.
INSTANTIATE_TEST_SUITE_P(
    Modes, ApplyBoundsTest,
    ::testing::Values(BoundCase{"inside", kLooped, 1.0f, 0.0f, 2.0f, 1.0f, 0},
                      BoundCase{"looped_above", kLooped, 5.5f, 0.0f, 2.0f, 1.5f, 2},
                      BoundCase{"looped_below", kLooped, -0.5f, 0.0f, 2.0f, 1.5f, -1},
                      BoundCase{"pingpong_3", kPingPong, 3.0f, 0.0f, 2.0f, 1.0f, 0},
                      BoundCase{"pingpong_4_5", kPingPong, 4.5f, 0.0f, 2.0f, 0.5f, 1},
                      BoundCase{"const_above", kConst, 3.0f, 0.0f, 2.0f, 2.0f, 1},
                      BoundCase{"const_below", kConst, -1.0f, 0.0f, 2.0f, 0.0f, -1},
                      BoundCase{"once_above", kOnce, 2.5f, 0.0f, 2.0f, 2.0f, 1},
                      BoundCase{"none_above", kNone, 7.0f, 0.0f, 2.0f, 7.0f, 1},
                      BoundCase{"none_below", kNone, -7.0f, 0.0f, 2.0f, -7.0f, -1},
                      BoundCase{"unknown_mode", kBadMode, 7.0f, 0.0f, 2.0f, 7.0f, 0},
                      // Zero-length ranges give the range's start instead of dividing by zero.
                      BoundCase{"looped_empty", kLooped, 3.0f, 1.0f, 1.0f, 1.0f, 1},
                      BoundCase{"pingpong_empty", kPingPong, -3.0f, 1.0f, 1.0f, 1.0f, -1}),
    [](const ::testing::TestParamInfo<BoundCase>& info) { return std::string(info.param.name); });

// Converting a float that does not fit, or NaN, to an integer is undefined in C++, so the wrap
// count needs defined answers for both.
TEST(WrapTest, HugeAndNonFiniteTimesStayDefined) {
  int32_t count = 0;
  // The quotient, about 3e68, is beyond the float range, so the count is held at the largest
  // int32_t.
  Orix::WrapLooped(3.0e38f, 0.0f, 1.0e-30f, &count);
  EXPECT_EQ(count, std::numeric_limits<int32_t>::max());
  // The count still holds the maximum from the call before, so reading 0 proves that NaN writes it
  // too.
  Orix::WrapLooped(std::numeric_limits<float>::quiet_NaN(), 0.0f, 2.0f, &count);
  EXPECT_EQ(count, 0);
}

// Gives the tests controls that report to one shared log. The log is a fixture member and so
// outlives the controls, which are locals of the test bodies.
class AnimaControlTest : public AnimaClockTest {
 protected:
  boost::intrusive_ptr<AnimaControl> Make(float start, float end, AnimaBoundModes modes) {
    boost::intrusive_ptr<AnimaControl> control(new AnimaControl(start, end, modes));
    control->Subscribe(&log);
    return control;
  }
  EventLog log;
};

TEST_F(AnimaControlTest, StartsPausedAtTheRangeStart) {
  auto control = Make(1.0f, 3.0f, kConst);
  EXPECT_TRUE(control->IsPaused());
  EXPECT_FALSE(control->IsPlaying());
  EXPECT_FLOAT_EQ(control->time, 1.0f);
  EXPECT_FLOAT_EQ(control->outTime, 1.0f);
  // A new control takes the current clock as its last tick, so an Update before the first Tick
  // counts as no time passed.
  EXPECT_EQ(control->lastTick, 1000u);
  // Moves the clock first, so that only the pause can explain why the time stays put.
  Tick();
  control->Update(0.5f);
  EXPECT_FLOAT_EQ(control->time, 1.0f);  // paused: no advance
}

TEST_F(AnimaControlTest, PlayAndStopRaiseOnlyOnChange) {
  auto control = Make(0.0f, 2.0f, kLooped);
  control->Play();
  control->Play();  // already playing: nothing
  EXPECT_EQ(log.kinds, (std::vector<int>{1}));
  Tick();
  control->Update(0.5f);
  control->Stop();
  control->Stop();  // already idle: nothing
  EXPECT_EQ(log.kinds, (std::vector<int>{1, 2}));
  EXPECT_FLOAT_EQ(control->time, 0.5f);  // Stop keeps the time
  control->Play();                       // resumes where it was
  EXPECT_FLOAT_EQ(control->time, 0.5f);
  EXPECT_EQ(log.kinds, (std::vector<int>{1, 2, 1}));
}

TEST_F(AnimaControlTest, LoopedWrapRaisesBoundEvent) {
  auto control = Make(0.0f, 2.0f, kLooped);
  control->Play();
  Tick();
  // One step of 5.5 passes the end twice, yet a single bound event is expected. The time itself is
  // folded back to 1.5 along with outTime, so the next step goes on from there.
  control->Update(5.5f);
  EXPECT_FLOAT_EQ(control->outTime, 1.5f);
  EXPECT_FLOAT_EQ(control->time, 1.5f);
  EXPECT_TRUE(control->IsPlaying());
  EXPECT_EQ(log.kinds, (std::vector<int>{1, 4}));
}

// ApplyBounds alone gives the end, 2, for this mode; the control goes further and rewinds to the
// start. The stop is only pending after that step and takes effect when Update next sees a new
// clock value.
TEST_F(AnimaControlTest, OnceReturnsToStartThenStopsAtTheNextTick) {
  auto control = Make(0.0f, 2.0f, kOnce);
  control->Play();
  Tick();
  control->Update(2.5f);
  EXPECT_FLOAT_EQ(control->time, 0.0f);
  EXPECT_FLOAT_EQ(control->outTime, 0.0f);
  EXPECT_EQ(log.kinds, (std::vector<int>{1, 4}));
  control->Update(1.0f);  // same clock value: nothing
  EXPECT_EQ(log.kinds, (std::vector<int>{1, 4}));
  Tick();
  control->Update(1.0f);
  EXPECT_EQ(log.kinds, (std::vector<int>{1, 4, 2}));
  EXPECT_FALSE(control->IsPlaying());
  EXPECT_FLOAT_EQ(control->time, 0.0f);
}

// Crossing the bound raises event 4 at once, and the stop, event 2, follows at the next tick as
// with Once, but here the output stays at the end.
TEST_F(AnimaControlTest, ConstStaysAtTheBound) {
  auto control = Make(0.0f, 2.0f, kConst);
  control->Play();
  Tick();
  control->Update(3.0f);
  EXPECT_FLOAT_EQ(control->outTime, 2.0f);
  Tick();
  control->Update(1.0f);
  EXPECT_FLOAT_EQ(control->outTime, 2.0f);
  EXPECT_EQ(log.kinds, (std::vector<int>{1, 4, 2}));
}

TEST_F(AnimaControlTest, RequestStopActsAtTheNextNewClockValue) {
  auto control = Make(0.0f, 10.0f, kConst);
  control->Play();
  control->RequestStop();
  control->Update(1.0f);  // the clock has not moved since Play
  EXPECT_TRUE(control->IsPlaying());
  // With the clock moved, the pending stop is carried out before the step is added, which is why
  // the time is still 0 afterwards.
  Tick();
  control->Update(1.0f);
  EXPECT_FALSE(control->IsPlaying());
  EXPECT_FLOAT_EQ(control->time, 0.0f);
}

TEST_F(AnimaControlTest, AbsTimeAdvancesByTheClockButNotWithAZeroStep) {
  auto control = Make(0.0f, 100.0f, kConst);
  control->SetAbsTime(true);
  control->Play();
  // The zero step adds nothing but still uses up these 250 ms. The next update therefore counts
  // 500 ms and reaches 0.5, not 0.75.
  Tick(250);
  control->Update(0.0f);
  EXPECT_FLOAT_EQ(control->time, 0.0f);
  Tick(500);
  control->Update(0.01f);  // the passed step is ignored
  EXPECT_FLOAT_EQ(control->time, 0.5f);
}

TEST_F(AnimaControlTest, ClockDifferencesWrapAround) {
  // Set before the control is made, because the constructor records the clock. In unsigned 32-bit
  // arithmetic 0x100 minus 0xFFFFFF00 is 0x200, that is 512 ms or 0.512 s.
  Orix::AbstractAnima::SetClock(0xFFFFFF00u);
  auto control = Make(0.0f, 100.0f, kConst);
  control->SetAbsTime(true);
  control->Play();
  Orix::AbstractAnima::SetClock(0x00000100u);
  control->Update(1.0f);
  EXPECT_FLOAT_EQ(control->time, 0.512f);
}

TEST_F(AnimaControlTest, TwoAnimasAdvanceTheirSharedControlOnce) {
  auto control = Make(0.0f, 10.0f, kConst);
  boost::intrusive_ptr<Orix::FloatAnima> a(new Orix::FloatAnima());
  boost::intrusive_ptr<Orix::FloatAnima> b(new Orix::FloatAnima());
  for (auto* anima : {a.get(), b.get()}) {
    anima->rangeEnd = 10.0f;
    // Value equals time over the whole range, so what GetValue writes is the control's time.
    anima->SetKeys({{0.0f, 0.0f}, {10.0f, 10.0f}});
    anima->SetControl(control.get());
  }
  control->Play();
  Tick();
  float va = 0.0f, vb = 0.0f;
  // GetValue passes its step on to the control's Update. The second call finds the same clock
  // value, so its step of 3 is dropped and both animas see time 1.
  a->GetValue(1.0f, va);
  b->GetValue(3.0f, vb);
  EXPECT_FLOAT_EQ(va, 1.0f);
  EXPECT_FLOAT_EQ(vb, 1.0f);  // the first caller's step counted
}

TEST_F(AnimaControlTest, RingHoldsAnimasAndDestroyingTheControlDetachesThem) {
  boost::intrusive_ptr<AnimaControl> control(new AnimaControl(0, 1, kConst));
  boost::intrusive_ptr<AbstractAnima> anima = Orix::CreateAnima("Float.KeyFramed");
  anima->SetControl(control.get());
  // One reference is the local pointer, the other belongs to the control's ring.
  EXPECT_EQ(anima->GetRefCount(), 2);
  EXPECT_EQ(anima->GetControl(), control.get());
  boost::intrusive_ptr<AnimaControl> other(new AnimaControl(0, 1, kConst));
  // Moving to another control leaves the old ring and joins the new one, so the count stays at 2.
  anima->SetControl(other.get());
  EXPECT_TRUE(control->GetAnimas().IsEmpty());
  EXPECT_EQ(anima->GetRefCount(), 2);
  // The anima does not own its control, so this drops the last reference. The dying control clears
  // the anima's pointer and gives back the ring's reference.
  other.reset();
  EXPECT_EQ(anima->GetControl(), nullptr);
  EXPECT_EQ(anima->GetRefCount(), 1);
}

// Owns a control and lets go of it from inside the stop event, which destroys the control while
// its own Update is still running.
class DroppingSubscriber : public Orix::Subscriber<Orix::AnimaEvent> {
 public:
  void OnEvent(Orix::AnimaEvent& event) override {
    if (event.kind == Orix::kAnimaStopped) held.reset();
  }
  boost::intrusive_ptr<AnimaControl> held;
};

TEST_F(AnimaControlTest, ASubscriberMayDropTheLastReferenceWhileEvaluating) {
  DroppingSubscriber dropper;
  AnimaControl* control = new AnimaControl(0.0f, 1.0f, kConst);
  // The subscriber takes the only owning reference; the raw pointer is valid just until the stop
  // event.
  dropper.held = control;
  control->Subscribe(&dropper);
  boost::intrusive_ptr<Orix::FloatAnima> anima(new Orix::FloatAnima());
  anima->rangeEnd = 1.0f;
  anima->SetKeys({{0.0f, 0.0f}, {1.0f, 5.0f}});
  anima->SetControl(control);
  control->Play();
  // Makes the update inside GetValue raise the stop event. GetValue must then notice that its
  // control is gone, return weight 0 and leave the value unwritten.
  control->RequestStop();
  Tick();
  float value = -1.0f;
  EXPECT_EQ(anima->GetValue(0.1f, value), 0.0f);  // the control went away during its update
  EXPECT_EQ(anima->GetControl(), nullptr);
  EXPECT_FLOAT_EQ(value, -1.0f);
}

TEST(CreateAnimaTest, TypeIdsIgnoreLetterCase) {
  struct Case {
    const char* id;
    const std::type_info* type;
  };
  // The ids vary in letter case on purpose, and the type is that of the values an anima yields,
  // not the class of the anima.
  const Case cases[] = {{"Float.KeyFramed", &typeid(float)},
                        {"vec2.keyframed", &typeid(Vector2)},
                        {"VEC3.KEYFRAMED", &typeid(Vector3)},
                        {"Rgba.KeyFramed", &typeid(Color)},
                        {"IntIntFloat.KeyFramed", &typeid(Orix::FrameTuple)}};
  for (const Case& c : cases) {
    auto anima = Orix::CreateAnima(c.id);
    ASSERT_TRUE(anima) << c.id;
    EXPECT_TRUE(anima->IsOfType(*c.type)) << c.id;
    EXPECT_FALSE(anima->IsOfType(typeid(double))) << c.id;
    EXPECT_EQ(anima->modes.before, Orix::kAnimaBoundConst);
  }
  // An unknown, empty or null id yields a null pointer, so callers have to test the result.
  EXPECT_FALSE(Orix::CreateAnima("Float.Curve"));
  EXPECT_FALSE(Orix::CreateAnima(""));
  EXPECT_FALSE(Orix::CreateAnima(nullptr));
}

TEST_F(AnimaControlTest, ReadsAttributesAndBoundsInDocumentOrder) {
  // Read goes by position, not by element name: the first child holds the before and after modes,
  // the second the start and end of the range. Mode names match in any letter case.
  animatest::XmlText xml(
      "<Anima.Control PlayRate='2' Weight='0.5' Time='1.5' AbsTime='1'>"
      "<Clamp>looped , PINGPONG</Clamp><Range>0 , 4</Range></Anima.Control>");
  ASSERT_TRUE(xml.archive().EnterNode("Anima.Control"));
  AnimaControl control(0.0f, 0.0f, kConst);
  ASSERT_TRUE(control.Read(xml.archive()));
  EXPECT_FLOAT_EQ(control.playRate, 2.0f);
  EXPECT_FLOAT_EQ(control.weight, 0.5f);
  EXPECT_FLOAT_EQ(control.time, 1.5f);
  EXPECT_TRUE(control.IsAbsTime());
  EXPECT_EQ(control.modes.before, Orix::kAnimaBoundLooped);
  EXPECT_EQ(control.modes.after, Orix::kAnimaBoundPingPong);
  EXPECT_FLOAT_EQ(control.rangeStart, 0.0f);
  EXPECT_FLOAT_EQ(control.rangeEnd, 4.0f);
}

TEST_F(AnimaControlTest, ReadingTakesDefaultsAndUnknownModesAsNone) {
  animatest::XmlText xml("<C><A>Bouncy , once</A><B>1 , 2</B></C>");
  ASSERT_TRUE(xml.archive().EnterNode("C"));
  AnimaControl control(0.0f, 0.0f, kConst);
  // Set to an odd value so the test can tell that a missing attribute restores the default 1 and
  // does not keep what was there.
  control.playRate = 9.0f;
  ASSERT_TRUE(control.Read(xml.archive()));
  EXPECT_FLOAT_EQ(control.playRate, 1.0f);
  EXPECT_FLOAT_EQ(control.weight, 1.0f);
  EXPECT_FALSE(control.IsAbsTime());
  EXPECT_EQ(control.modes.before, Orix::kAnimaBoundNone);
  EXPECT_EQ(control.modes.after, Orix::kAnimaBoundOnce);
  EXPECT_FLOAT_EQ(control.rangeEnd, 2.0f);
}

TEST_F(AnimaControlTest, ReadingFailsOnlyWithoutAnElement) {
  animatest::XmlText xml("<C>Const , Const</C>");
  ASSERT_TRUE(xml.archive().EnterNode("C"));
  AnimaControl control(0.0f, 0.0f, kConst);
  EXPECT_TRUE(control.Read(xml.archive()));  // the element's own text stands in
  // The inner element is never closed, so the text is not well-formed and there is no element to
  // enter.
  animatest::XmlText broken("<C><unclosed></C>");
  EXPECT_FALSE(broken.archive().EnterNode("C"));
  EXPECT_FALSE(control.Read(broken.archive()));
}

}  // namespace
