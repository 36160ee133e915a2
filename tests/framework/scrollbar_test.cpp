/*
 * Checks how a scrollbar turns its limit, page and value into a thumb on a track, and how presses,
 * drags and held buttons turn back into values. The fixture sets a limit of 100 and a page of 10,
 * so values run from 0 to 90. Changes of value go to a listener that records them, which lets a
 * test check for silence as well as for calls. Some tests call the bar directly with positions
 * relative to it, others go through the widget manager with window positions. Time is counted in
 * update calls, so the tests step the frames themselves.
 */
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
  // The bar is a fixture member, so it is taken out of the manager while both still exist.
  void TearDown() override { manager.RemoveAllWidgets(false, true); }

  Stage::WidgetManager manager{nullptr};
  Recorder recorder;
  // Declared last and so destroyed first: the listener it points to is still there when the bar
  // goes.
  Stage::ScrollbarWidget bar{7, &recorder};
};

TEST_F(Scrollbar, ValueIsClampedAndAtBottomAllowsOneUnit) {
  bar.SetValue(500);
  // The highest value is limit less page, 100 - 10 = 90, where the last page is in full view.
  EXPECT_DOUBLE_EQ(bar.GetValue(), 90.0);
  bar.SetValue(-3);
  EXPECT_DOUBLE_EQ(bar.GetValue(), 0.0);
  bar.SetValue(89.5);
  // 89.5 is within one unit of 90, while 88.5 below is 1.5 away.
  EXPECT_TRUE(bar.AtBottom());
  bar.SetValue(88.5);
  EXPECT_FALSE(bar.AtBottom());
  bar.GoToBottom();
  EXPECT_DOUBLE_EQ(bar.GetValue(), 90.0);
  ASSERT_FALSE(recorder.calls.empty());
  EXPECT_EQ(recorder.calls.back().id, 7);
  EXPECT_DOUBLE_EQ(recorder.calls.back().position, 90.0);
}

// Sizes and positions are rounded to the nearest pixel.
TEST_F(Scrollbar, ThumbSizeAndPositionFollowValue) {
  EXPECT_EQ(bar.GetTrackSize(), 160);
  // The thumb is track * page / limit, so 160 * 10 / 70 = 22.86 gives 23. Its position is 20 plus
  // value * (track - thumb) / (limit - page), using the rounded thumb: 30 * 137 / 60 = 68.5 gives
  // 69.
  const struct {
    double limit, value;
    int size, position;
  } cases[] = {
      {100, 0, 16, 20},
      {100, 90, 16, 20 + 144},
      {100, 45, 16, 20 + 72},
      {100, 1, 16, 20 + 2},  // 1.6 pixels on
      {70, 0, 23, 20},       // a page of 22.86 pixels
      {70, 30, 23, 20 + 69},  // half of 137 pixels on: 68.5
      {70, 29, 23, 20 + 66},  // 66.22 pixels on
  };
  for (const auto& c : cases) {
    bar.SetMaxValue(c.limit);
    bar.SetValue(c.value);
    EXPECT_EQ(bar.GetThumbSize(), c.size) << c.limit << " " << c.value;
    EXPECT_EQ(bar.GetThumbPosition(), c.position) << c.limit << " " << c.value;
  }
  bar.SetMaxValue(100);
  bar.SetValue(45);
  // At 45 the thumb covers 92 to 107: its first pixel belongs to it, and 108 is already past it.
  EXPECT_EQ(bar.ThumbCompare(0, 91), -1);
  EXPECT_EQ(bar.ThumbCompare(0, 92), 0);
  EXPECT_EQ(bar.ThumbCompare(0, 108), 1);
}

// A limit or a page that moves the value tells the listener where it went;
// one that leaves it tells nothing.
TEST_F(Scrollbar, ARangeThatMovesTheValueTellsTheListener) {
  const struct {
    const char* change;
    double limit, page;
    std::vector<double> told;
  } cases[] = {
      {"the limit shrinks under the value", 50, 10, {40}},
      {"the page grows over it", 100, 30, {70}},
      {"the limit grows", 200, 10, {}},
      {"the page shrinks", 100, 5, {}},
      {"the page covers the limit", 100, 120, {0}},
  };
  for (const auto& c : cases) {
    bar.SetMaxValue(100);
    bar.SetPageSize(10);
    bar.SetValue(90);
    // Drops the calls made while the starting state was being restored.
    recorder.calls.clear();
    // Both setters run in each case although at most one brings a new number, so a setter given
    // its present value must stay silent too.
    bar.SetMaxValue(c.limit);
    bar.SetPageSize(c.page);
    std::vector<double> told;
    for (const Recorder::Call& call : recorder.calls) {
      EXPECT_EQ(call.id, 7) << c.change;
      told.push_back(call.position);
    }
    EXPECT_EQ(told, c.told) << c.change;
  }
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
  // With nothing to scroll, the thumb rests at the start of the track, just after the 20-pixel
  // arrow.
  EXPECT_EQ(bar.GetThumbPosition(), 20);
  EXPECT_TRUE(bar.IsDisabled());
  EXPECT_TRUE(bar.GetUpButton()->IsDisabled());
  EXPECT_TRUE(bar.GetDownButton()->IsDisabled());
  EXPECT_FALSE(bar.IsVisible());
  EXPECT_FALSE(bar.GetDownButton()->IsVisible());
  // Disabling and hiding follow the range both ways, so a page that fits again brings the bar
  // back.
  bar.SetPageSize(10);
  EXPECT_FALSE(bar.IsDisabled());
  EXPECT_TRUE(bar.IsVisible());
}

TEST_F(Scrollbar, DegenerateRangesPutTheThumbAtTheStart) {
  struct Case {
    double limit, page;
    int height;
  };
  // In turn: a page as large as the limit, an empty range, arrows that use up the whole length (2
  // * 20 = 40), and a bar shorter than its two arrows.
  const Case cases[] = {{100, 100, 200}, {0, 0, 200}, {100, 10, 40}, {100, 10, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.limit << " " << c.page << " " << c.height);
    bar.ResizeScrollbar(100, 0, 20, c.height);
    bar.SetMaxValue(c.limit);
    bar.SetPageSize(c.page);
    EXPECT_EQ(bar.GetThumbPosition(), 20);
    const double before = bar.GetValue();
    bar.SetThumbPosition(60);
    // Where the thumb has no room to move, a pixel position cannot be turned into a value, so the
    // value must stay as it was.
    if (bar.GetTrackSize() - bar.GetThumbSize() <= 0) {
      EXPECT_DOUBLE_EQ(bar.GetValue(), before);
    }
  }
}

TEST_F(Scrollbar, TrackPressPagesThenRepeatsAfterTwentyFiveFramesEveryFive) {
  // The thumb is at 20..36; pressing at 150 is after it.
  bar.MouseDown(5, 150, 1);
  EXPECT_EQ(bar.GetPressMode(), 2);
  // The press itself moves one page at once, before an update has run.
  EXPECT_DOUBLE_EQ(bar.GetValue(), 10.0);
  std::vector<int> stepFrames;
  double last = bar.GetValue();
  for (int frame = 1; frame <= 40; ++frame) {
    bar.Update();
    if (bar.GetValue() != last) stepFrames.push_back(frame);
    last = bar.GetValue();
  }
  // Four repeats of 10 after the first page make 50. The thumb is then at 100 to 116, still before
  // the pointer at 150, so the repeat has not stopped by itself.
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
  // The frame limit keeps the test from hanging if the repeat never ends. Paging down from 80, the
  // thumb first reaches y 40 at value 10, where it starts at 20 + 16 = 36.
  for (int frame = 0; frame < 200 && bar.GetPressMode() == 1; ++frame) bar.Update();
  EXPECT_EQ(bar.GetPressMode(), 0);
  // The thumb now covers or passed the pointer.
  EXPECT_NE(bar.ThumbCompare(5, 40), -1);
  EXPECT_GT(bar.GetValue(), 0.0);
}

TEST_F(Scrollbar, HeldArrowStepsOnPressThenEveryTickFromTheTwentyFifth) {
  // Through the manager: a press on the down arrow, then frames.
  manager.MouseMove(110, 190);
  // The bar starts at x 100 and its down arrow takes y 180 to 200, so this window position lands
  // on the arrow.
  manager.MouseDown(110, 190, 1);
  EXPECT_DOUBLE_EQ(bar.GetValue(), 1.0);
  std::vector<int> stepFrames;
  double last = bar.GetValue();
  for (int frame = 1; frame <= 27; ++frame) {
    manager.UpdateFrame();
    if (bar.GetValue() != last) stepFrames.push_back(frame);
    last = bar.GetValue();
  }
  // A held arrow moves one unit on each frame once it repeats, unlike the track, which waits five
  // frames between pages.
  EXPECT_EQ(stepFrames, (std::vector<int>{25, 26, 27}));
  manager.MouseUp(110, 190, 1);
  manager.MouseDown(110, 5, 1);  // the up arrow
  // One unit from the press and three from the repeats made 4; the up arrow takes one off.
  EXPECT_DOUBLE_EQ(bar.GetValue(), 3.0);
  manager.MouseUp(110, 5, 1);
}

TEST_F(Scrollbar, ThumbDragMovesValueAndStillPressLeavesIt) {
  bar.SetValue(45);
  // The thumb covers 92 to 107 here, so the press takes hold 3 pixels into it. A drag keeps that
  // offset, so one to the same spot changes nothing.
  bar.MouseDown(5, 95, 1);
  EXPECT_TRUE(bar.IsDraggingThumb());
  bar.MouseDrag(5, 95);
  bar.MouseUp(5, 95, 1);
  EXPECT_DOUBLE_EQ(bar.GetValue(), 45.0);
  bar.MouseDown(5, 95, 1);
  // 72 pixels are half of the thumb's 144 pixels of travel, worth 45 units, so the value goes from
  // 45 to 90.
  bar.MouseDrag(5, 95 + 72);
  EXPECT_DOUBLE_EQ(bar.GetValue(), 90.0);
  // Far above the track: the value stops at 0 instead of going negative.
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
  // The arrows are squares as wide as the bar is thick, so the track is 200 - 2 * 16 = 168.
  EXPECT_EQ(bar.GetTrackSize(), 168);
}

}  // namespace
