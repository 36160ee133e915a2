#include "framework/slider.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/app_base.h"
#include "framework/graphics.h"
#include "framework/image.h"
#include "framework/widget_manager.h"
#include "tests/framework/atlas_test_support.h"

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

// Drawn over the test atlas: the track is the 12 x 12 nine-slice box (thirds
// of 4: red corners, green top edge), its middle third repeated across the
// width; the thumb is the 6 x 6 cyan tile.
struct DrawnSliderCase {
  const char* name;
  int width;
  int leftMargin, rightMargin;  // a Slider2 when either is set
  float value;
  int thumbX;  // where the thumb's left edge shows, in the slider
};

const DrawnSliderCase kDrawnSliders[] = {
    {"a slider 30 wide at the middle", 30, 0, 0, 0.5f, 12},
    {"a slider 31 wide at the end", 31, 0, 0, 1.0f, 25},
    {"a Slider2 41 wide with margins 5 and 7", 41, 5, 7, 0.25f, 10},
};

class DrawnSlider : public atlastest::AtlasFrame {};

TEST_F(DrawnSlider, TheTracksMiddleCoversTheWidthAndTheThumbShowsAtItsPlace) {
  constexpr int kLeft = 20, kTop = 40, kHeight = 20;
  const atlastest::Rgba kMagenta = atlastest::kMagenta, kRed = atlastest::kRed, kGreen = atlastest::kGreen,
                        kCyan = atlastest::kCyan, kBlue = atlastest::kBlue;
  for (const DrawnSliderCase& c : kDrawnSliders) {
    SCOPED_TRACE(c.name);
    Stage::Image* track = Tile("box.png");
    Stage::Image* thumb = Tile("foo.png");
    ASSERT_TRUE(track && thumb);
    std::unique_ptr<Stage::Slider> slider =
        c.leftMargin || c.rightMargin
            ? std::make_unique<Stage::Slider2>(track, thumb, 1, c.leftMargin, c.rightMargin, nullptr)
            : std::make_unique<Stage::Slider>(track, thumb, 1, nullptr);
    slider->Resize(0, 0, c.width, kHeight);
    slider->SetValue(c.value);
    Clear(atlastest::kGrey);
    Stage::Graphics g;
    g.Translate(kLeft, kTop);
    slider->Draw(&g);
    Snap();
    // The track's second row (y 4 + 1): red ends, green in between.
    for (int x = 0; x < c.width; ++x) {
      const bool end = x < 4 || x >= c.width - 4;
      ExpectPixel(kLeft + x, kTop + 5, end ? kRed : kGreen, "track, x " + std::to_string(x));
    }
    // Through the thumb (y 7 to 12): magenta ends, blue middle, the thumb.
    for (int x = 0; x < c.width; ++x) {
      const bool onThumb = x >= c.thumbX && x < c.thumbX + 6;
      const bool end = x < 4 || x >= c.width - 4;
      ExpectPixel(kLeft + x, kTop + 9, onThumb ? kCyan : end ? kMagenta : kBlue, "thumb row, x " + std::to_string(x));
    }
    ExpectPixel(kLeft + c.thumbX, kTop + 6, kGreen, "above the thumb");
    ExpectPixel(kLeft + c.thumbX, kTop + 13, kGreen, "below the thumb");
  }
}

// The application's cursor as the pointer goes over a slider, through the
// widget manager: the drag cursor over the thumb, kept while the thumb is
// dragged out of the slider, normal again once it is let go or the pointer
// leaves without a press.
class CursorApp : public Stage::AppBase {
 public:
  CursorApp() { SetLogicalSize(480, 320); }
};

struct CursorStep {
  enum Kind { kMove, kDown, kUp } kind;
  int x, y;
  int cursor;  // the cursor after the step
};

struct SliderCursorCase {
  const char* name;
  std::vector<CursorStep> steps;
};

TEST(SliderCursor, DragCursorOverTheThumbAndWhileItIsDragged) {
  // The slider at (100, 100), 110 x 30; its 10-pixel thumb at the start.
  constexpr int kNormal = Stage::AppBase::kCursorNormal, kDrag = Stage::AppBase::kCursorDrag;
  const SliderCursorCase cases[] = {
      {"over the thumb, then beside it",
       {{CursorStep::kMove, 105, 110, kDrag}, {CursorStep::kMove, 150, 110, kNormal}}},
      {"out of the slider with no press",
       {{CursorStep::kMove, 105, 110, kDrag}, {CursorStep::kMove, 105, 300, kNormal}}},
      {"the thumb dragged out of the slider, then let go",
       {{CursorStep::kMove, 105, 110, kDrag},
        {CursorStep::kDown, 105, 110, kDrag},
        {CursorStep::kMove, 160, 300, kDrag},
        {CursorStep::kUp, 160, 300, kNormal}}},
  };
  for (const SliderCursorCase& c : cases) {
    SCOPED_TRACE(c.name);
    CursorApp app;
    Stage::WidgetManager* manager = app.GetWidgetManager();
    manager->Resize(480, 320);
    Stage::Slider slider(nullptr, nullptr, 1, nullptr);
    slider.Resize(100, 100, 110, 30);
    manager->AddWidget(&slider);
    manager->MouseMove(5, 5);
    ASSERT_EQ(app.GetCursor(), kNormal);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const CursorStep& step = c.steps[i];
      if (step.kind == CursorStep::kMove) manager->MouseMove(step.x, step.y);
      if (step.kind == CursorStep::kDown) manager->MouseDown(step.x, step.y, 1);
      if (step.kind == CursorStep::kUp) manager->MouseUp(step.x, step.y, 1);
      EXPECT_EQ(app.GetCursor(), step.cursor) << "after step " << i;
    }
    manager->RemoveWidget(&slider);
  }
}

}  // namespace
