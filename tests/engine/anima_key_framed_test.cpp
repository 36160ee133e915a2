/*
 * Checks how key-framed animas turn a control's time into a value, how their keys are read from
 * XML, and how SGxAnimator combines several animas. The control's outTime goes through the anima's
 * own bounds, is scaled from the anima's range to the span of the keys, and then picks the two
 * keys to mix. GetValue returns the control's weight, or 0 when it wrote nothing. The tests set
 * outTime by hand and never move the clock, so the control update inside GetValue leaves that time
 * as it is.
 */
#include "engine/sgx/anima_key_framed.h"

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "engine/sgx/animator.h"
#include "tests/engine/anima_test_support.h"

namespace {

using animatest::AnimaClockTest;
using Orix::AnimaControl;

constexpr Orix::AnimaBoundModes kConst{Orix::kAnimaBoundConst, Orix::kAnimaBoundConst};
constexpr Orix::AnimaBoundModes kNone{Orix::kAnimaBoundNone, Orix::kAnimaBoundNone};

class KeyFramedTest : public AnimaClockTest {
 protected:
  // A playing control whose outTime is t (the bounds of a wide range let it through).
  boost::intrusive_ptr<AnimaControl> ControlAt(float t, Orix::AnimaBoundModes modes = kNone) {
    boost::intrusive_ptr<AnimaControl> control(new AnimaControl(0.0f, 100.0f, modes));
    // Both fields are set because time is the running position and outTime is what the animas
    // read. Play keeps them, and with the clock still at its starting value no update recomputes
    // them.
    control->time = control->outTime = t;
    control->Play();
    return control;
  }
  // Takes over a freshly made anima. The local pointer holds its first reference before SetControl
  // lets the control's ring take another. The range given here belongs to the anima and is
  // separate from the control's.
  template <class A>
  boost::intrusive_ptr<A> Attach(A* anima, AnimaControl* control, float start, float end) {
    boost::intrusive_ptr<A> held(anima);
    held->rangeStart = start;
    held->rangeEnd = end;
    held->SetControl(control);
    return held;
  }
};

TEST_F(KeyFramedTest, LinearAndQubeAtAQuarter) {
  auto control = ControlAt(0.25f);
  for (bool qube : {false, true}) {
    auto anima = Attach(new Orix::FloatAnima(), control.get(), 0.0f, 1.0f);
    anima->SetKeys({{0.0f, 0.0f}, {1.0f, 10.0f}});
    anima->SetQube(qube);
    float value = -1.0f;
    EXPECT_FLOAT_EQ(anima->GetValue(0.0f, value), 1.0f);
    EXPECT_FLOAT_EQ(value, qube ? 1.5625f : 2.5f);
  }
}

TEST_F(KeyFramedTest, ALongerAnimaRangeSlowsTheKeys) {
  auto control = ControlAt(3.0f);
  auto anima = Attach(new Orix::FloatAnima(), control.get(), 0.0f, 4.0f);
  // The keys span 2 while the anima's range is 4 long, so key time runs at half speed: 3 becomes
  // 1.5, and later 0.5 becomes 0.25, a quarter of the way to 10.
  anima->SetKeys({{0.0f, 0.0f}, {1.0f, 10.0f}, {2.0f, 30.0f}});
  float value = 0.0f;
  anima->GetValue(0.0f, value);
  EXPECT_FLOAT_EQ(value, 20.0f);  // key time 1.5, between the second and third keys
  // Going back in time matters because the anima remembers where it last found its keys; a search
  // that only moved forward would stay at the later pair.
  control->time = control->outTime = 0.5f;
  anima->GetValue(0.0f, value);  // the cursor moves back
  EXPECT_FLOAT_EQ(value, 2.5f);
}

// Time 2 lies past the anima's range of 0 to 1. With None it gets through and the last segment is
// carried on to 20; with Const it is held at 1 and gives the last key's 10.
TEST_F(KeyFramedTest, NoneBoundsExtrapolatePastTheLastKey) {
  auto control = ControlAt(2.0f);
  auto anima = Attach(new Orix::FloatAnima(), control.get(), 0.0f, 1.0f);
  anima->modes = kNone;
  anima->SetKeys({{0.0f, 0.0f}, {1.0f, 10.0f}});
  float value = 0.0f;
  anima->GetValue(0.0f, value);
  EXPECT_FLOAT_EQ(value, 20.0f);
  anima->modes = kConst;
  anima->GetValue(0.0f, value);
  EXPECT_FLOAT_EQ(value, 10.0f);
}

// Both cases would divide by zero: the first when scaling by a range of length 0, the second when
// finding the fraction between two keys at the same time. Each must fall back to the first key's
// value.
TEST_F(KeyFramedTest, ZeroRangesAndEqualKeyTimesGiveTheStartValue) {
  auto control = ControlAt(0.5f);
  auto flat = Attach(new Orix::FloatAnima(), control.get(), 0.0f, 0.0f);
  flat->SetKeys({{0.0f, 3.0f}, {1.0f, 10.0f}});
  auto same = Attach(new Orix::FloatAnima(), control.get(), 0.0f, 1.0f);
  same->SetKeys({{0.5f, 4.0f}, {0.5f, 9.0f}});
  float value = 0.0f;
  flat->GetValue(0.0f, value);
  EXPECT_FLOAT_EQ(value, 3.0f);
  same->GetValue(0.0f, value);
  EXPECT_FLOAT_EQ(value, 4.0f);
}

TEST_F(KeyFramedTest, VectorColourAndFrameValues) {
  auto control = ControlAt(0.5f);
  auto vec3 = Attach(new Orix::Vector3Anima(), control.get(), 0.0f, 1.0f);
  vec3->SetKeys({{0.0f, Vector3(0, 0, 0)}, {1.0f, Vector3(2, 4, -8)}});
  Vector3 v3;
  vec3->GetValue(0.0f, v3);
  EXPECT_EQ(v3, Vector3(1, 2, -4));

  auto vec2 = Attach(new Orix::Vector2Anima(), control.get(), 0.0f, 1.0f);
  vec2->SetKeys({{0.0f, Vector2(10, 0)}, {1.0f, Vector2(20, 2)}});
  Vector2 v2;
  vec2->GetValue(0.0f, v2);
  EXPECT_EQ(v2, Vector2(15, 1));

  auto color = Attach(new Orix::ColorAnima(), control.get(), 0.0f, 1.0f);
  color->SetKeys({{0.0f, Color(0, 0, 0, 255)}, {1.0f, Color(255, 255, 255, 255)}});
  Color c;
  color->GetValue(0.0f, c);
  // Halfway between 0 and 255 is 127.5, which is rounded to 128 and not cut to 127; equal alphas
  // stay equal.
  EXPECT_EQ(c, Color(128, 128, 128, 255));

  // Frame numbers are not mixed. The result names the frame on either side and the fraction
  // between them, leaving the mixing to whoever reads the tuple.
  control->time = control->outTime = 0.3f;
  auto frames = Attach(new Orix::FrameAnimaKeyFramed(), control.get(), 0.0f, 1.0f);
  frames->SetKeys({{0.0f, 0}, {1.0f, 10}});
  Orix::FrameTuple tuple;
  frames->GetValue(0.0f, tuple);
  EXPECT_EQ(tuple.get<0>(), 0);
  EXPECT_EQ(tuple.get<1>(), 10);
  EXPECT_FLOAT_EQ(tuple.get<2>(), 0.3f);

  // A single key has no neighbour, so its frame fills both places and the fraction is 0.
  frames->SetKeys({{0.0f, 7}});
  frames->GetValue(0.0f, tuple);
  EXPECT_EQ(tuple, Orix::FrameTuple(7, 7, 0.0f));
}

TEST(TupleTest, HoldsItsElementsAndEmptyPlaces) {
  Orix::FrameTuple tuple(3, 4, 0.25f);
  EXPECT_EQ(tuple.get<0>(), 3);
  EXPECT_EQ(tuple.get<1>(), 4);
  EXPECT_FLOAT_EQ(tuple.get<2>(), 0.25f);
  // The getter returns a reference, so an element can be changed in place.
  tuple.get<1>() = 9;
  EXPECT_EQ(tuple, Orix::FrameTuple(3, 9, 0.25f));
  EXPECT_EQ(Orix::FrameTuple(), Orix::FrameTuple(0, 0, 0.0f));
  // An index beyond the three elements still compiles and yields the type Orix::none, which is
  // checked at compile time.
  static_assert(std::is_same_v<std::remove_cvref_t<decltype(tuple.get<7>())>, Orix::none>);
}

TEST_F(KeyFramedTest, NothingWrittenWithoutKeysOrAPlayingControl) {
  boost::intrusive_ptr<AnimaControl> control(new AnimaControl(0.0f, 1.0f, kConst));
  auto anima = Attach(new Orix::FloatAnima(), control.get(), 0.0f, 1.0f);
  // No call below may touch this value. The return value 0 tells the caller to ignore the output.
  float value = -1.0f;
  EXPECT_EQ(anima->GetValue(0.1f, value), 0.0f);  // no keys
  anima->SetKeys({{0.0f, 1.0f}, {1.0f, 2.0f}});
  EXPECT_EQ(anima->GetValue(0.1f, value), 0.0f);  // control not playing
  anima->SetControl(nullptr);
  EXPECT_EQ(anima->GetValue(0.1f, value), 0.0f);  // no control
  EXPECT_FLOAT_EQ(value, -1.0f);
}

// One XML text with the expected result of Read, the keys the anima holds afterwards and its qube
// flag. The keys are compared even when Read fails, since a failed read can leave some behind.
struct ReadCase {
  const char* name;
  const char* xml;
  bool ok;
  std::vector<std::pair<float, float>> keys;
  bool qube;
};

class ReadKeyFramesTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadKeyFramesTest, ReadsKeys) {
  const ReadCase& c = GetParam();
  animatest::XmlText xml(c.xml);
  ASSERT_TRUE(xml.archive().EnterNode("Anima"));
  boost::intrusive_ptr<Orix::AbstractAnima> anima = Orix::CreateAnima("float.keyframed");
  EXPECT_EQ(anima->Read(xml.archive()), c.ok);
  // The cast relies on the id float.keyframed creating a FloatAnima; a case with another id would
  // need another type here.
  auto* typed = static_cast<Orix::FloatAnima*>(anima.get());
  std::vector<std::pair<float, float>> keys;
  // GetKeys may give null when nothing was loaded, which counts as an empty list here.
  if (typed->GetKeys() != nullptr) keys = *typed->GetKeys();
  EXPECT_EQ(keys, c.keys);
  EXPECT_EQ(typed->IsQube(), c.qube);
}

// The first two children are the bounds and the range, whatever their names. Without a size, keys
// are read until the text ends, and a trailing comma is accepted. With a size, just that many are
// expected: size 0 succeeds with no keys despite the text, and size 3 over two keys fails but
// leaves three entries, the last still zero. A huge or negative size fails with no keys at all, as
// does a missing KeyFrames or Keys element.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadKeyFramesTest,
    ::testing::Values(
        ReadCase{"sized",
                 "<Anima><Clamp>Looped , Looped</Clamp><Range>0 , 2</Range>"
                 "<KeyFrames qube='1'><Keys size='3'>( 0 , 1.5 ) , ( 1 , 2 ) , ( 2 , -3 ) , "
                 "</Keys></KeyFrames></Anima>",
                 true,
                 {{0, 1.5f}, {1, 2}, {2, -3}},
                 true},
        ReadCase{"unsized",
                 "<Anima><A>Const , Const</A><B>0 , 1</B>"
                 "<KeyFrames><Keys>( 0 , 4 ) , ( 1 , 5 ) , </Keys></KeyFrames></Anima>",
                 true,
                 {{0, 4}, {1, 5}},
                 false},
        ReadCase{"size_zero",
                 "<Anima><A>Const , Const</A><B>0 , 1</B><KeyFrames><Keys size='0'>( 0 , 4 "
                 ")</Keys></KeyFrames></Anima>",
                 true,
                 {},
                 false},
        ReadCase{"size_beyond_text",
                 "<Anima><A>Const , Const</A><B>0 , 1</B>"
                 "<KeyFrames><Keys size='3'>( 0 , 4 ) , ( 1 , 5 ) , </Keys></KeyFrames></Anima>",
                 false,
                 {{0, 4}, {1, 5}, {0, 0}},
                 false},
        ReadCase{"huge_size",
                 "<Anima><A/><B/><KeyFrames><Keys size='2000000000'>( 0 , 4 )</Keys></KeyFrames></Anima>",
                 false,
                 {},
                 false},
        ReadCase{"negative_size",
                 "<Anima><A/><B/><KeyFrames><Keys size='-5'>( 0 , 4 )</Keys></KeyFrames></Anima>",
                 false,
                 {},
                 false},
        ReadCase{"no_keyframes", "<Anima><A/><B/><Other/></Anima>", false, {}, false},
        ReadCase{"no_keys", "<Anima><A/><B/><KeyFrames/></Anima>", false, {}, false}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(ReadKeyFramesModesTest, AnimaReadsItsOwnBounds) {
  // Each key of a two-component anima is three numbers, the time and then x and y, so the second
  // key is time 1 with the vector (1, 2).
  animatest::XmlText xml(
      "<Anima><Clamp>pingpong , none</Clamp><Range>1 , 3</Range>"
      "<KeyFrames><Keys>( 0 , 0 , 0 ) , ( 1 , 1 , 2 )</Keys></KeyFrames></Anima>");
  ASSERT_TRUE(xml.archive().EnterNode("Anima"));
  auto anima = Orix::CreateAnima("Vec2.KeyFramed");
  ASSERT_TRUE(anima->Read(xml.archive()));
  EXPECT_EQ(anima->modes.before, Orix::kAnimaBoundPingPong);
  EXPECT_EQ(anima->modes.after, Orix::kAnimaBoundNone);
  EXPECT_FLOAT_EQ(anima->rangeStart, 1.0f);
  EXPECT_FLOAT_EQ(anima->rangeEnd, 3.0f);
  auto* typed = static_cast<Orix::Vector2Anima*>(anima.get());
  // Stops the test here if the count is wrong, since the next line indexes the second key.
  ASSERT_EQ(typed->GetKeys()->size(), 2u);
  EXPECT_EQ((*typed->GetKeys())[1].second, Vector2(1, 2));
}

class AnimatorTest : public KeyFramedTest {
 protected:
  boost::intrusive_ptr<Orix::FloatAnima> Constant(AnimaControl* control, float value) {
    auto anima = Attach(new Orix::FloatAnima(), control, 0.0f, 1.0f);
    // With one key the anima yields the same value at any time, so the animator tests can tell by
    // the value which anima wrote it.
    anima->SetKeys({{0.0f, value}});
    return anima;
  }
};

TEST_F(AnimatorTest, EmptyAnimatorLeavesTheValue) {
  boost::intrusive_ptr<Orix::SGxAnimator<float>> animator(new Orix::SGxAnimator<float>());
  // Preset so that the later check shows Evaluate clearing the flag when nothing contributes.
  animator->active = 1;
  float value = 7.0f;
  EXPECT_EQ(animator->Evaluate(0.1f, value), 0.0f);
  EXPECT_FALSE(animator->IsActive());
  EXPECT_FLOAT_EQ(value, 7.0f);
}

// Values are not blended: the anima added last overwrites the earlier one, giving 2, while the
// weights 1 and 0.5 add up to 1.5.
TEST_F(AnimatorTest, TheLastPlayingAnimaWinsAndWeightsAdd) {
  auto heavy = ControlAt(0.0f);
  auto light = ControlAt(0.0f);
  light->weight = 0.5f;
  boost::intrusive_ptr<AnimaControl> stopped(new AnimaControl(0.0f, 1.0f, kConst));
  boost::intrusive_ptr<Orix::SGxAnimator<float>> animator(new Orix::SGxAnimator<float>());
  // The pointer returned by Constant ends with this statement; the anima lives on through the
  // references of the control's ring and the animator's entry.
  animator->AddAnima(Constant(heavy.get(), 1.0f).get());
  animator->AddAnima(Constant(light.get(), 2.0f).get());
  float value = 0.0f;
  EXPECT_FLOAT_EQ(animator->Evaluate(0.0f, value), 1.5f);
  EXPECT_FLOAT_EQ(value, 2.0f);
  EXPECT_TRUE(animator->IsActive());

  // A stopped anima leaves the playing one's value, before or after it.
  for (bool stoppedFirst : {true, false}) {
    boost::intrusive_ptr<Orix::SGxAnimator<float>> mixed(new Orix::SGxAnimator<float>());
    auto idle = Constant(stopped.get(), 9.0f);
    auto playing = Constant(heavy.get(), 3.0f);
    mixed->AddAnima(stoppedFirst ? idle.get() : playing.get());
    mixed->AddAnima(stoppedFirst ? playing.get() : idle.get());
    // Cleared on each pass, or the 3 left by the first order could hide a missing write in the
    // second.
    value = 0.0f;
    EXPECT_FLOAT_EQ(mixed->Evaluate(0.0f, value), 1.0f);
    EXPECT_FLOAT_EQ(value, 3.0f);
  }
}

TEST_F(AnimatorTest, DestroyingTheAnimatorReleasesItsAnimas) {
  auto control = ControlAt(0.0f);
  auto anima = Constant(control.get(), 1.0f);
  {
    boost::intrusive_ptr<Orix::SGxAnimator<float>> animator(new Orix::SGxAnimator<float>());
    animator->AddAnima(anima.get());
    EXPECT_EQ(anima->GetRefCount(), 3);  // ours, the control's ring, the animator's entry
  }
  EXPECT_EQ(anima->GetRefCount(), 2);
}

}  // namespace
