#include "framework/slider.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/image.h"

namespace {

struct Recorder : Stage::SliderListener {
  void SliderValue(int id, float value) override { values.push_back({id, value}); }
  void SliderReleased(int id, double value) override { released.push_back({id, static_cast<float>(value)}); }
  struct Call {
    int id;
    float value;
  };
  std::vector<Call> values, released;
};

TEST(Slider, ValueMapsToThumbPositionAndRepeatsAreSilent) {
  Stage::Image thumb;
  thumb.width = 20;
  thumb.height = 20;
  Recorder recorder;
  Stage::Slider slider(nullptr, &thumb, 4, &recorder);
  slider.Resize(0, 0, 200, 30);
  slider.SetValue(0.5f);
  EXPECT_EQ(slider.GetThumbPosition(), 90);
  ASSERT_EQ(recorder.values.size(), 1u);
  EXPECT_EQ(recorder.values[0].id, 4);
  slider.SetValue(0.5f);
  EXPECT_EQ(recorder.values.size(), 1u);
}

TEST(Slider, DragClampsAtBothEndsAndPressBesideTheThumbDoesNothing) {
  Recorder recorder;
  Stage::Slider slider(nullptr, nullptr, 1, &recorder);  // thumb 10 x 25
  slider.Resize(0, 0, 110, 30);                          // usable range 100
  slider.MouseDown(50, 10, 1);
  EXPECT_FALSE(slider.IsDragging());
  EXPECT_EQ(slider.GetThumbPosition(), 0);
  slider.MouseDrag(80, 10);
  EXPECT_EQ(slider.GetThumbPosition(), 0);

  slider.MouseDown(3, 10, 1);  // on the thumb, grabbed 3 pixels in
  EXPECT_TRUE(slider.IsDragging());
  slider.MouseDrag(43, 10);
  EXPECT_EQ(slider.GetThumbPosition(), 40);
  EXPECT_FLOAT_EQ(slider.GetValue(), 0.4f);
  slider.MouseDrag(500, 10);
  EXPECT_FLOAT_EQ(slider.GetValue(), 1.0f);
  slider.MouseDrag(-500, 10);
  EXPECT_FLOAT_EQ(slider.GetValue(), 0.0f);
  slider.MouseUp(-500, 10, 1);
  EXPECT_FALSE(slider.IsDragging());
  ASSERT_EQ(recorder.values.size(), 3u);
  EXPECT_FLOAT_EQ(recorder.values[1].value, 1.0f);
  EXPECT_FLOAT_EQ(recorder.values[2].value, 0.0f);
  EXPECT_TRUE(recorder.released.empty());
}

TEST(Slider, Slider2KeepsTheThumbInsideItsMarginsAndReportsRelease) {
  Recorder recorder;
  Stage::Slider2 slider(nullptr, nullptr, 2, 10, 10, &recorder);
  slider.Resize(0, 0, 130, 30);  // usable range 100
  slider.MouseDown(12, 5, 1);
  slider.MouseDrag(1000, 5);
  EXPECT_EQ(slider.GetThumbPosition() + 10 + 10, 130 - 10);
  slider.MouseDrag(-1000, 5);
  EXPECT_EQ(slider.GetThumbPosition() + 10, 10);
  slider.MouseDrag(62, 5);
  slider.MouseUp(62, 5, 1);
  ASSERT_EQ(recorder.released.size(), 1u);
  EXPECT_EQ(recorder.released[0].id, 2);
  EXPECT_FLOAT_EQ(recorder.released[0].value, 0.5f);
}

TEST(Slider, NoUsableRangeKeepsTheThumbAtTheStart) {
  Recorder recorder;
  Stage::Slider slider(nullptr, nullptr, 1, &recorder);
  slider.Resize(0, 0, 10, 30);  // exactly the thumb: range 0
  slider.SetValue(0.7f);
  EXPECT_EQ(slider.GetThumbPosition(), 0);
  slider.MouseDown(2, 5, 1);
  slider.MouseDrag(9, 5);
  EXPECT_EQ(slider.GetThumbPosition(), 0);
  EXPECT_FLOAT_EQ(slider.GetValue(), 0.7f);
}

}  // namespace
