#include <gtest/gtest.h>

#include <vector>

#include "framework/scrollbar_widget.h"
#include "framework/widget_manager.h"

namespace {

struct Recorder : Stage::ScrollListener {
  void ScrollPosition(int id, double position) override { calls.push_back({id, position}); }
  struct Call {
    int id;
    double position;
  };
  std::vector<Call> calls;
};

class Scrollbar : public ::testing::Test {
 protected:
  void SetUp() override {
    manager.Resize(480, 320);
    manager.AddWidget(&bar);
    // Along y: 20-pixel arrows, a 160-pixel track from y 20 to 180.
    bar.ResizeScrollbar(100, 0, 20, 200);
    bar.SetMaxValue(100);
    bar.SetPageSize(10);
  }
  void TearDown() override { manager.RemoveAllWidgets(false, true); }

  Stage::WidgetManager manager{nullptr};
  Recorder recorder;
  Stage::ScrollbarWidget bar{7, &recorder};
};

TEST_F(Scrollbar, ValueIsClampedAndAtBottomAllowsOneUnit) {
  bar.SetValue(500);
  EXPECT_DOUBLE_EQ(bar.GetValue(), 90.0);
  bar.SetValue(-3);
  EXPECT_DOUBLE_EQ(bar.GetValue(), 0.0);
  bar.SetValue(89.5);
  EXPECT_TRUE(bar.AtBottom());
  bar.SetValue(88.5);
  EXPECT_FALSE(bar.AtBottom());
  bar.GoToBottom();
  EXPECT_DOUBLE_EQ(bar.GetValue(), 90.0);
  ASSERT_FALSE(recorder.calls.empty());
  EXPECT_EQ(recorder.calls.back().id, 7);
  EXPECT_DOUBLE_EQ(recorder.calls.back().position, 90.0);
}

TEST_F(Scrollbar, ThumbSizeAndPositionFollowValue) {
  EXPECT_EQ(bar.GetTrackSize(), 160);
  EXPECT_EQ(bar.GetThumbSize(), 16);
  EXPECT_EQ(bar.GetThumbPosition(), 20);
  bar.SetValue(90);
  EXPECT_EQ(bar.GetThumbPosition(), 20 + 144);
  bar.SetValue(45);
  EXPECT_EQ(bar.GetThumbPosition(), 20 + 72);
  EXPECT_EQ(bar.ThumbCompare(0, 91), -1);
  EXPECT_EQ(bar.ThumbCompare(0, 92), 0);
  EXPECT_EQ(bar.ThumbCompare(0, 108), 1);
}

TEST_F(Scrollbar, TinyThumbIsDrawnAtLeastEightLong) {
  bar.SetMaxValue(1000);  // 10 * 160 / 1000 = 1.6 pixels
  EXPECT_EQ(bar.GetThumbSize(), Stage::ScrollbarWidget::kMinThumbSize);
  bar.SetMaxValue(300);  // 5.3 pixels
  EXPECT_EQ(bar.GetThumbSize(), 8);
}

TEST_F(Scrollbar, PageLargerThanLimitDisablesAndHides) {
  bar.SetInvisIfNoScroll(true);
  bar.SetPageSize(120);
  EXPECT_EQ(bar.GetThumbSize(), 0);
  EXPECT_EQ(bar.GetThumbPosition(), 20);
  EXPECT_TRUE(bar.IsDisabled());
  EXPECT_TRUE(bar.GetUpButton()->IsDisabled());
  EXPECT_TRUE(bar.GetDownButton()->IsDisabled());
  EXPECT_FALSE(bar.IsVisible());
  EXPECT_FALSE(bar.GetDownButton()->IsVisible());
  bar.SetPageSize(10);
  EXPECT_FALSE(bar.IsDisabled());
  EXPECT_TRUE(bar.IsVisible());
}

TEST_F(Scrollbar, DegenerateRangesPutTheThumbAtTheStart) {
  struct Case {
    double limit, page;
    int height;
  };
  const Case cases[] = {{100, 100, 200}, {0, 0, 200}, {100, 10, 40}, {100, 10, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.limit << " " << c.page << " " << c.height);
    bar.ResizeScrollbar(100, 0, 20, c.height);
    bar.SetMaxValue(c.limit);
    bar.SetPageSize(c.page);
    EXPECT_EQ(bar.GetThumbPosition(), 20);
    const double before = bar.GetValue();
    bar.SetThumbPosition(60);
    if (bar.GetTrackSize() - bar.GetThumbSize() <= 0) {
      EXPECT_DOUBLE_EQ(bar.GetValue(), before);
    }
  }
}

TEST_F(Scrollbar, TrackPressPagesThenRepeatsAfterTwentyFiveFramesEveryFive) {
  // The thumb is at 20..36; pressing at 150 is after it.
  bar.MouseDown(5, 150, 1);
  EXPECT_EQ(bar.GetPressMode(), 2);
  EXPECT_DOUBLE_EQ(bar.GetValue(), 10.0);
  std::vector<int> stepFrames;
  double last = bar.GetValue();
  for (int frame = 1; frame <= 40; ++frame) {
    bar.Update();
    if (bar.GetValue() != last) stepFrames.push_back(frame);
    last = bar.GetValue();
  }
  EXPECT_EQ(stepFrames, (std::vector<int>{25, 30, 35, 40}));
  EXPECT_DOUBLE_EQ(bar.GetValue(), 50.0);
  bar.MouseUp(5, 150, 1);
  EXPECT_EQ(bar.GetPressMode(), 0);
}

TEST_F(Scrollbar, TrackRepeatStopsWhenTheThumbReachesThePointer) {
  bar.SetValue(90);
  bar.MouseDown(5, 40, 1);  // before the thumb
  EXPECT_EQ(bar.GetPressMode(), 1);
  EXPECT_DOUBLE_EQ(bar.GetValue(), 80.0);
  for (int frame = 0; frame < 200 && bar.GetPressMode() == 1; ++frame) bar.Update();
  EXPECT_EQ(bar.GetPressMode(), 0);
  // The thumb now covers or passed the pointer.
  EXPECT_NE(bar.ThumbCompare(5, 40), -1);
  EXPECT_GT(bar.GetValue(), 0.0);
}

TEST_F(Scrollbar, HeldArrowStepsOnPressThenEveryTickFromTheTwentyFifth) {
  // Through the manager: a press on the down arrow, then frames.
  manager.MouseMove(110, 190);
  manager.MouseDown(110, 190, 1);
  EXPECT_DOUBLE_EQ(bar.GetValue(), 1.0);
  std::vector<int> stepFrames;
  double last = bar.GetValue();
  for (int frame = 1; frame <= 27; ++frame) {
    manager.UpdateFrame();
    if (bar.GetValue() != last) stepFrames.push_back(frame);
    last = bar.GetValue();
  }
  EXPECT_EQ(stepFrames, (std::vector<int>{25, 26, 27}));
  manager.MouseUp(110, 190, 1);
  manager.MouseDown(110, 5, 1);  // the up arrow
  EXPECT_DOUBLE_EQ(bar.GetValue(), 3.0);
  manager.MouseUp(110, 5, 1);
}

TEST_F(Scrollbar, ThumbDragMovesValueAndStillPressLeavesIt) {
  bar.SetValue(45);
  bar.MouseDown(5, 95, 1);
  EXPECT_TRUE(bar.IsDraggingThumb());
  bar.MouseDrag(5, 95);
  bar.MouseUp(5, 95, 1);
  EXPECT_DOUBLE_EQ(bar.GetValue(), 45.0);
  bar.MouseDown(5, 95, 1);
  bar.MouseDrag(5, 95 + 72);
  EXPECT_DOUBLE_EQ(bar.GetValue(), 90.0);
  bar.MouseDrag(5, 0);
  EXPECT_DOUBLE_EQ(bar.GetValue(), 0.0);
  bar.MouseUp(5, 0, 1);
  EXPECT_FALSE(bar.IsDraggingThumb());
}

TEST_F(Scrollbar, AlongXLaysButtonsAtTheEnds) {
  bar.SetAlongX(true);
  bar.ResizeScrollbar(0, 0, 200, 16);
  EXPECT_EQ(bar.GetUpButton()->GetRect(), (Stage::TRect<int>{0, 0, 16, 16}));
  EXPECT_EQ(bar.GetDownButton()->GetRect(), (Stage::TRect<int>{184, 0, 16, 16}));
  EXPECT_TRUE(bar.GetDownButton()->arrowAlongX);
  EXPECT_EQ(bar.GetTrackSize(), 168);
}

}  // namespace
