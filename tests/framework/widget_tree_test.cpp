// The widget tree without drawing: containers, dirty marking, modal state,
// hit testing and the manager's routing of mouse-style input and keys.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/font.h"
#include "framework/graphics.h"
#include "framework/widget_manager.h"
#include "tests/framework/widget_test_support.h"

namespace {

using widgettest::RecordingWidget;
using Log = std::vector<std::string>;

// Direct access to the dirty flags, which only drawing clears.
class Probe : public Stage::Widget {
 public:
  // The member pointer is formed through Probe because a protected member may only be named that
  // way from a derived class. Its type is still a pointer into WidgetContainer, so it applies to
  // the manager and to widgets that are not Probes.
  static void Clean(Stage::WidgetContainer* c) {
    bool Stage::WidgetContainer::*dirty = &Probe::dirty_;
    c->*dirty = false;
  }
};

// Builds a tree under a 480 by 320 manager that has no application behind it. Widgets belong to
// the owned vector and the manager only borrows them, so a test may remove one and still inspect
// it. TearDown has to empty the manager first, or it would be left with pointers to widgets
// already destroyed.
class WidgetTree : public ::testing::Test {
 protected:
  // The position is relative to the parent, which is the manager if none is given. Siblings added
  // later lie above earlier ones. The returned pointer stays valid when the vector grows, since
  // only the unique_ptrs move, so Add may even be called from a hook.
  RecordingWidget* Add(const std::string& name, int x, int y, int w, int h,
                       Stage::WidgetContainer* parent = nullptr) {
    owned.push_back(std::make_unique<RecordingWidget>(name, x, y, w, h, &log));
    (parent ? parent : &manager)->AddWidget(owned.back().get());
    return owned.back().get();
  }
  // The manager is cleaned too, so that a flag found set afterwards comes from the call under test
  // and not from building the tree.
  void CleanAll() {
    Probe::Clean(&manager);
    for (auto& w : owned) Probe::Clean(w.get());
  }
  void SetUp() override { manager.Resize(480, 320); }
  void TearDown() override { manager.RemoveAllWidgets(false, true); }

  Stage::WidgetManager manager{nullptr};
  Log log;
  std::vector<std::unique_ptr<RecordingWidget>> owned;
};

TEST_F(WidgetTree, AddingTheSameChildTwiceKeepsOneEntry) {
  RecordingWidget* a = Add("a", 0, 0, 10, 10);
  manager.AddWidget(a);
  EXPECT_EQ(manager.GetChildren().size(), 1u);
  EXPECT_EQ(a->GetManager(), &manager);
  EXPECT_EQ(a->GetParent(), &manager);
}

TEST_F(WidgetTree, ChildRemovingItselfDuringTheUpdateWalkLetsTheWalkGoOn) {
  RecordingWidget* a = Add("a", 0, 0, 10, 10);
  RecordingWidget* b = Add("b", 0, 0, 10, 10);
  RecordingWidget* c = Add("c", 0, 0, 10, 10);
  // The removal happens inside b's own update, while the manager is walking its children. A walk
  // that lost its place here would miss c or update a widget twice. b itself survives, because the
  // fixture owns it.
  b->onUpdate = [&] { manager.RemoveWidget(b); };
  manager.UpdateFrame();
  EXPECT_EQ(a->updates, 1);
  EXPECT_EQ(b->updates, 1);
  EXPECT_EQ(c->updates, 1);
  EXPECT_FALSE(manager.HasWidget(b));
  manager.UpdateFrame();
  EXPECT_EQ(a->updates, 2);
  EXPECT_EQ(b->updates, 1);
  EXPECT_EQ(c->updates, 2);
}

TEST_F(WidgetTree, UpdateRunsOncePerManagerUpdateEvenWhenNested) {
  RecordingWidget* outer = Add("outer", 0, 0, 100, 100);
  RecordingWidget* inner = Add("inner", 5, 5, 10, 10, outer);
  manager.UpdateFrame();
  manager.UpdateFrame();
  // Two frames give exactly two updates at either depth: the nested widget must not be reached
  // once through its parent and once more by another route.
  EXPECT_EQ(outer->updates, 2);
  EXPECT_EQ(inner->updates, 2);
  EXPECT_EQ(manager.GetAbsPos(inner), (Stage::TPoint<int>{5, 5}));
  // A parent counts as lying below its own child.
  EXPECT_TRUE(manager.IsBelow(outer, inner));
  EXPECT_FALSE(manager.IsBelow(inner, outer));
}

TEST_F(WidgetTree, ContainmentIsHalfOpen) {
  RecordingWidget* a = Add("a", 10, 20, 30, 40);
  EXPECT_TRUE(a->Contains(10, 20));
  // The box starts at 10,20 and is 30 by 40, so the last point inside is 39,59; x = 40 and y = 60
  // are already outside. Neighbours that share an edge therefore never both claim a point.
  EXPECT_TRUE(a->Contains(39, 59));
  EXPECT_FALSE(a->Contains(40, 20));
  EXPECT_FALSE(a->Contains(10, 60));
  a->SetInsets(5, 5, 5, 5);
  // Insets of 5 move the inner corner to 15,25, which leaves 12,22 in the border: inside the
  // widget but outside its inset area.
  EXPECT_FALSE(a->ContainsInset(12, 22));
  EXPECT_TRUE(a->ContainsInset(15, 25));
}

TEST_F(WidgetTree, CountDigits) {
  RecordingWidget* a = Add("a", 0, 0, 1, 1);
  // The cases sit on both sides of each change in length. Zero still takes one digit, and the
  // largest int has ten, where counting by multiplying up a power of ten would overflow.
  const std::pair<int, int> cases[] = {{0, 1}, {9, 1}, {10, 2}, {99, 2}, {100, 3}, {2147483647, 10}};
  for (auto [n, digits] : cases) EXPECT_EQ(a->CountDigits(n), digits) << n;
}

TEST_F(WidgetTree, ClickCountsMapToButtonAndCount) {
  RecordingWidget* a = Add("a", 0, 0, 1, 1);
  // The qualified call gets past the recording override to the base translation, which ends in
  // MouseButtonDown. The log shows button, then count: -2 is button 1 pressed twice, 3 is button 2
  // once, and 1 is button 0 once.
  a->Stage::Widget::MouseDown(1, 2, -2);
  a->Stage::Widget::MouseDown(1, 2, 3);
  a->Stage::Widget::MouseDown(1, 2, 1);
  EXPECT_EQ(log, (Log{"a: button down 1,2 1 2", "a: button down 1,2 2 1", "a: button down 1,2 0 1"}));
}

TEST_F(WidgetTree, ColourTableGrowsAndFallsBack) {
  RecordingWidget* a = Add("a", 0, 0, 1, 1);
  // Setting index 2 in an empty table also creates the entries before it, and the untouched index
  // 1 reads as opaque. Indexes outside the table, negative ones included, give the default or the
  // caller's fallback instead of failing.
  a->SetColor(2, Color(1, 2, 3, 4));
  EXPECT_EQ(a->GetColor(2).b, 3);
  EXPECT_EQ(a->GetColor(1).a, 255);
  EXPECT_EQ(a->GetColor(7).r, 0);
  EXPECT_EQ(a->GetColor(7, Color(9, 9, 9, 9)).r, 9);
  EXPECT_EQ(a->GetColor(-1).a, 255);
}

TEST_F(WidgetTree, OpaqueWidgetCoveringAChildStopsMarkDirtyFullGoingFurtherDown) {
  RecordingWidget* bottom = Add("bottom", 0, 0, 100, 100);
  RecordingWidget* cover = Add("cover", 0, 0, 100, 100);
  RecordingWidget* child = Add("child", 10, 10, 20, 20);
  // The child's area, 10 to 30 on both axes, lies wholly within the cover. An opaque cover hides
  // everything beneath that area, so bottom needs no redraw; with transparencies bottom shows
  // through and must be marked as well.
  for (bool transparent : {false, true}) {
    cover->SetHasTransparencies(transparent);
    CleanAll();
    child->MarkDirtyFull();
    EXPECT_TRUE(child->IsDirty());
    EXPECT_TRUE(cover->IsDirty());
    EXPECT_EQ(bottom->IsDirty(), transparent) << "transparent cover: " << transparent;
  }
}

TEST_F(WidgetTree, MarkDirtyMarksOverlappingWidgetsAbove) {
  RecordingWidget* a = Add("a", 0, 0, 50, 50);
  RecordingWidget* over = Add("over", 40, 40, 20, 20);
  RecordingWidget* apart = Add("apart", 50, 0, 10, 10);  // shares only an edge
  CleanAll();
  // The first widget ends at 50 and the second starts at 40, so they share a 10 by 10 corner, and
  // the upper one must be redrawn over the lower.
  a->MarkDirty();
  EXPECT_TRUE(a->IsDirty());
  EXPECT_TRUE(over->IsDirty());
  EXPECT_FALSE(apart->IsDirty());
}

TEST_F(WidgetTree, MoveWithinTheSlopStaysAMoveAndPastItBecomesADrag) {
  Add("box", 0, 0, 200, 200);
  // Hovering before the press gets the enter event out of the way, so that the log holds only what
  // follows the press.
  manager.MouseMove(50, 50);
  manager.MouseDown(50, 50, 1);
  log.clear();
  // This point is about 17 pixels away in a straight line, yet still a move: the slop of 12 is
  // compared on each axis separately. The first move beyond it switches to dragging, which lasts
  // until the release.
  manager.MouseMove(62, 38);  // 12 pixels on both axes
  manager.MouseMove(50, 50);
  EXPECT_EQ(log, (Log{"box: move 62,38", "box: move 50,50"}));
  log.clear();
  manager.MouseMove(63, 50);  // 13 pixels
  manager.MouseMove(51, 50);  // back near the press point: still a drag
  manager.MouseUp(51, 50, 1);
  EXPECT_EQ(log, (Log{"box: drag 63,50", "box: drag 51,50", "box: up 51,50 1"}));
}

TEST_F(WidgetTree, DraggingOffAndBackLeavesAndReentersOnlyTheCapturedWidget) {
  Add("a", 0, 0, 100, 100);
  Add("b", 100, 0, 100, 100);
  manager.MouseDown(50, 50, 1);
  log.clear();
  manager.MouseMove(150, 50);
  manager.MouseMove(160, 50);
  manager.MouseMove(60, 50);
  // The press captures a, so b hears nothing even with the pointer over it. Leave and enter come
  // once per crossing, each after the drag that caused it, and the second drag outside brings no
  // further leave.
  EXPECT_EQ(log, (Log{"a: drag 150,50", "a: leave", "a: drag 160,50", "a: drag 60,50", "a: enter"}));
  EXPECT_EQ(manager.GetOverWidget(), manager.GetLastDownWidget());
}

TEST_F(WidgetTree, SlopIsConfigurable) {
  Add("box", 0, 0, 200, 200);
  Stage::WidgetManager::SetTouchSlop(24);
  manager.MouseDown(50, 50, 1);
  log.clear();
  manager.MouseMove(74, 50);
  manager.MouseMove(75, 50);
  // The slop is static and shared by all managers, so the value of 12 that the other tests count
  // on is put back before this one ends.
  Stage::WidgetManager::SetTouchSlop(12);
  EXPECT_EQ(log, (Log{"box: move 74,50", "box: drag 75,50"}));
}

TEST_F(WidgetTree, ReleaseOverAnotherWidgetGoesToTheCapturedOne) {
  Add("left", 0, 0, 100, 100);
  Add("right", 100, 0, 100, 100);
  manager.MouseDown(50, 50, 1);
  manager.MouseMove(150, 50);
  log.clear();
  manager.MouseUp(150, 50, 1);
  // The captured widget gets the release in its own coordinates, so x may lie beyond its width:
  // 150 in a widget 100 wide.
  EXPECT_EQ(log, (Log{"left: up 150,50 1"}));
  EXPECT_EQ(manager.GetLastDownWidget(), nullptr);
}

// A double click's second press repeats the first: it goes to what took the
// first, or to none. Whatever the first click did to its window (closed,
// hid, disabled it, opened another over it, or gave its press to a window
// above it), what now lies under the pointer hears neither the repeat, nor a
// third press of the series, nor their releases, nor even the pointer they
// bring (no enter, no move: no hover either); a repeat that goes to none is
// no press, counted or not. A new press there it hears.
TEST_F(WidgetTree, ARepeatedPressGoesOnlyToWhatTookThePressItRepeats) {
  const struct {
    // Each case gives what the first release does to the tree, the lines the two repeats should
    // then log, and the widget that should take a fresh press afterwards.
    const char* what;
    std::function<void(RecordingWidget& window)> onFirstRelease;
    Log repeats;  // what the repeats and their releases bring, to any widget
    const char* newPressTo;  // "": none
  } cases[] = {
      {"the window stays", {}, {"window: down 20,20 2", "window: up 20,20 1", "window: down 20,20 2",
                                "window: up 20,20 1"}, "window"},
      {"the window closes", [&](RecordingWidget& window) { manager.RemoveWidget(&window); }, {}, "back"},
      {"the window hides", [](RecordingWidget& window) { window.SetVisible(false); }, {}, "back"},
      // A switched-off widget still covers what lies below it.
      {"the window is switched off", [](RecordingWidget& window) { window.SetDisabled(true); }, {}, ""},
      {"another window opens over it", [&](RecordingWidget&) { Add("cover", 0, 0, 480, 320); }, {}, "cover"},
      {"the window gave its press to one above it", [&](RecordingWidget&) { manager.GiveSeriesAway(); }, {},
       "window"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Add("back", 0, 0, 480, 320);
    RecordingWidget* window = Add("window", 100, 100, 100, 50);
    // The hook runs inside the first MouseUp, so the tree changes while that release is still
    // being delivered. It is cleared right after, or later releases would trigger the change
    // again.
    if (c.onFirstRelease) window->onUp = [&] { c.onFirstRelease(*window); };
    manager.MouseDown(120, 120, 1);
    manager.MouseUp(120, 120, 1);
    window->onUp = nullptr;
    log.clear();
    // Read after the first click, so any rise during the loop comes from the repeats alone.
    const unsigned presses = manager.GetPressCount();
    for (int press = 0; press < 2; ++press) {
      // A hand's repeat lands a pixel or two away.
      manager.MouseDown(121 + press, 120, Stage::WidgetManager::kRepeatClick);
      manager.MouseMove(121 + press, 121);
      manager.MouseUp(121 + press, 121, 1);
    }
    Log repeats;
    for (const std::string& line : log) {
      // Moves are left out of the comparison because a window that takes the repeats also hears
      // the pointer travel. When none takes them, the unfiltered log must be empty, moves
      // included.
      if (line.find(": move ") == std::string::npos) repeats.push_back(line);
    }
    const bool taken = !c.repeats.empty();
    if (!taken) {
      EXPECT_EQ(log, Log{}) << "the pointer of a repeat that goes to none reached a widget";
      EXPECT_EQ(manager.GetPressCount(), presses) << "a repeat that goes to none counted as a press";
    }
    log.clear();
    manager.MouseDown(120, 120, 1);
    manager.MouseUp(120, 120, 1);
    Log expected = c.repeats;
    for (std::string& line : expected) {
      // The hand's pixels, local to the window.
      const size_t at = line.find("20,20");
      if (at == std::string::npos) continue;
      // Each repeat contributes two lines, down then up, so half the index is the number of the
      // repeat. For index 3 that is 1, and "up 20,20" becomes "up 22,21": the pointer at 122,121
      // less the window's corner at 100,100.
      const int n = static_cast<int>(&line - expected.data()) / 2;
      line.replace(at, 5, std::to_string(21 + n) + (line.find(": up ") != std::string::npos ? ",21" : ",20"));
    }
    EXPECT_EQ(repeats, expected);
    Log presses2;
    for (const std::string& line : log) {
      if (line.find(": down ") != std::string::npos || line.find(": up ") != std::string::npos) presses2.push_back(line);
    }
    Log newPress;
    if (*c.newPressTo != '\0') {
      // Only window sits away from the origin, so the press at 120,120 reaches it as 20,20, while
      // back and cover see the coordinates unchanged.
      const bool local = std::string(c.newPressTo) == "window";
      newPress = {std::string(c.newPressTo) + (local ? ": down 20,20 1" : ": down 120,120 1"),
                  std::string(c.newPressTo) + (local ? ": up 20,20 1" : ": up 120,120 1")};
    }
    EXPECT_EQ(presses2, newPress);
    // The manager lets go of the widgets before they are destroyed; the next case then starts from
    // an empty tree.
    manager.RemoveAllWidgets(false, true);
    owned.clear();
  }
}

TEST_F(WidgetTree, PressOutsideAnOpenPopupClosesItFirst) {
  Add("back", 0, 0, 480, 320);
  RecordingWidget* popup = Add("popup", 100, 100, 50, 50);
  manager.SetPopupWidget(popup);
  manager.MouseDown(120, 120, 1);  // inside: stays open
  manager.MouseUp(120, 120, 1);
  EXPECT_TRUE(manager.HasWidget(popup));
  log.clear();
  manager.MouseDown(10, 10, 1);
  EXPECT_FALSE(manager.HasWidget(popup));
  EXPECT_EQ(manager.GetPopupWidget(), nullptr);
  // The order matters: the pointer first moves from the popup to back, then the popup is removed,
  // and only then does back receive the press. The press that closes a popup is thus not
  // swallowed.
  EXPECT_EQ(log,
            (Log{"popup: leave", "back: enter", "back: move 10,10", "popup: removed", "back: down 10,10 1"}));
}

TEST_F(WidgetTree, ModalWidgetBlocksPressesAndFocusBelowItUntilRemoved) {
  RecordingWidget* below = Add("below", 0, 0, 200, 200);
  below->SetWantsFocus(true);
  manager.SetFocus(below);
  RecordingWidget* modal = Add("modal", 300, 0, 100, 100);
  log.clear();
  manager.AddBaseModal(modal);
  // Becoming modal takes the focus from the widget below at once, and the manager remembers it to
  // hand it back when the modal ends.
  EXPECT_EQ(log, (Log{"below: lost focus"}));
  EXPECT_EQ(manager.GetFocusWidget(), nullptr);
  log.clear();
  manager.MouseDown(50, 50, 1);
  manager.MouseUp(50, 50, 1);
  manager.MouseDown(310, 10, 1);
  manager.MouseUp(310, 10, 1);
  // The press at 50,50 left no trace although below lies there; everything logged comes from the
  // second press, whose x of 310 is 10 within the modal.
  EXPECT_EQ(log, (Log{"modal: enter", "modal: move 10,10", "modal: down 10,10 1", "modal: up 10,10 1"}));
  log.clear();
  manager.RemoveWidget(modal);
  manager.RemoveBaseModal(modal);
  EXPECT_EQ(manager.GetBaseModal(), nullptr);
  EXPECT_EQ(manager.GetFocusWidget(), below);
  manager.MouseDown(50, 50, 1);
  EXPECT_EQ(log.back(), "below: down 50,50 1");
}

TEST_F(WidgetTree, WidgetBelowTheModalIsNotHit) {
  Add("below", 0, 0, 100, 100);
  RecordingWidget* modal = Add("modal", 200, 200, 10, 10);
  int lx = 0, ly = 0;
  EXPECT_NE(manager.GetWidgetAt(5, 5, &lx, &ly), nullptr);
  // The modal does not cover 5,5 itself. It blocks the point because the widget found there lies
  // below it in the tree.
  manager.AddBaseModal(modal);
  EXPECT_EQ(manager.GetWidgetAt(5, 5, &lx, &ly), nullptr);
  manager.RemoveBaseModal(modal);
  manager.AddBaseModal(modal, 0, 0);  // a modal that lets the mouse through
  EXPECT_NE(manager.GetWidgetAt(5, 5, &lx, &ly), nullptr);
  manager.RemoveBaseModal(modal);
}

TEST_F(WidgetTree, DisabledAndInvisibleWidgetsAreNotHit) {
  RecordingWidget* back = Add("back", 0, 0, 100, 100);
  RecordingWidget* front = Add("front", 0, 0, 50, 50);
  RecordingWidget* inner = Add("inner", 10, 10, 10, 10, front);
  int lx = 0, ly = 0;
  // The local coordinates are relative to the innermost widget hit: 12,13 less inner's corner at
  // 10,10 gives 2,3.
  EXPECT_EQ(manager.GetWidgetAt(12, 13, &lx, &ly), inner);
  EXPECT_EQ(lx, 2);
  EXPECT_EQ(ly, 3);
  front->SetDisabled(true);
  // A disabled widget is not hit but still shields what is behind it, whereas an invisible one
  // lets the point through, even if it is disabled as well.
  EXPECT_EQ(manager.GetWidgetAt(5, 5, &lx, &ly), nullptr);
  front->SetVisible(false);
  EXPECT_EQ(manager.GetWidgetAt(5, 5, &lx, &ly), back);
}

TEST_F(WidgetTree, KeysReachTheFocusWidgetAndOnlySmallCodesHaveStates) {
  RecordingWidget* a = Add("a", 0, 0, 10, 10);
  manager.SetFocus(a);
  log.clear();
  // A code as large as 300 is still delivered to the focus widget, but no down state is kept for
  // it, so asking gives false instead of reading out of range.
  manager.KeyDown(300);
  manager.KeyDown(65);
  manager.KeyChar(u'\u263A');
  EXPECT_EQ(log, (Log{"a: key down 300", "a: key down 65", "a: char 9786"}));
  EXPECT_FALSE(manager.IsKeyDown(300));
  EXPECT_TRUE(manager.IsKeyDown(65));
  manager.KeyUp(65);
  EXPECT_FALSE(manager.IsKeyDown(65));
}

TEST_F(WidgetTree, TabMovesFocusAndControlTabGoesToTheDefaultTabWidget) {
  RecordingWidget* a = Add("a", 0, 0, 10, 10);
  RecordingWidget* b = Add("b", 0, 0, 10, 10);
  RecordingWidget* c = Add("c", 0, 0, 10, 10);
  // The first argument is the widget reached while key 16 is held, the second the one reached by
  // Tab alone.
  a->SetTabWidgets(c, b);
  manager.SetFocus(a);
  manager.KeyDown(9);
  EXPECT_EQ(manager.GetFocusWidget(), b);
  manager.SetFocus(a);
  manager.KeyDown(16);
  manager.KeyDown(9);
  EXPECT_EQ(manager.GetFocusWidget(), c);
  // Released so that its held state does not affect the next step. With 17 down, character 9 goes
  // to the default tab widget although the focus is still on c.
  manager.KeyUp(16);
  manager.SetDefaultTabWidget(a);
  log.clear();
  manager.KeyDown(17);
  manager.KeyChar(9);
  EXPECT_EQ(log, (Log{"c: key down 17", "a: char 9"}));
}

TEST_F(WidgetTree, RemovingTheFocusWidgetClearsFocusWithOneLostFocus) {
  RecordingWidget* a = Add("a", 0, 0, 10, 10);
  manager.SetFocus(a);
  log.clear();
  manager.RemoveWidget(a);
  EXPECT_EQ(manager.GetFocusWidget(), nullptr);
  // Focus is given up before the removal is reported, and only once, even though both the manager
  // and the removal are involved.
  EXPECT_EQ(log, (Log{"a: lost focus", "a: removed"}));
}

TEST_F(WidgetTree, RemovingThePressedWidgetReleasesItsButtons) {
  RecordingWidget* a = Add("a", 10, 10, 50, 50);
  manager.MouseDown(20, 20, 1);
  manager.MouseDown(20, 20, -1);
  log.clear();
  manager.RemoveWidget(a);
  // Both held buttons are released with the click counts that pressed them, 1 and -1, at the last
  // pointer position in local terms: 20 less 10. This comes after the leave and before the
  // removal, so the widget is never left thinking it is pressed.
  EXPECT_EQ(log, (Log{"a: leave", "a: up 10,10 1", "a: up 10,10 -1", "a: removed"}));
  EXPECT_EQ(manager.GetDownButtons(), 0);
  EXPECT_FALSE(a->IsDown());
}

TEST_F(WidgetTree, PutInFrontReordersAndWheelGoesToFocus) {
  RecordingWidget* a = Add("a", 0, 0, 10, 10);
  RecordingWidget* b = Add("b", 0, 0, 10, 10);
  // The last child is the topmost. With a reference widget the first argument goes just above it;
  // with null it goes above all others.
  manager.PutInFront(a, b);
  EXPECT_EQ(manager.GetChildren().back(), a);
  manager.PutInFront(b, nullptr);
  EXPECT_EQ(manager.GetChildren().back(), b);
  manager.SetFocus(a);
  log.clear();
  // The fraction is cut off towards zero, so -2.7 arrives as -2 and not -3.
  manager.MouseWheel(-2.7f);
  EXPECT_EQ(log, (Log{"a: wheel -2"}));
}

// Ten pixels a character; records what it is asked to draw.
class StubFont : public Stage::Font {
 public:
  // With an ascent of 8, text drawn at y = 20 has its box start at 12, which is the top seen in
  // the expected rectangles.
  StubFont() {
    ascent = 8;
    height = 12;
  }
  int StringWidth(const std::string& text) override { return 10 * static_cast<int>(text.size()); }
  void DrawString(Stage::Graphics*, float x, float y, const std::string& text, const Color& color,
                  const Stage::TRect<int>&) override {
    // Only the red component is recorded, enough to tell shadow from text because the tests give
    // them different reds.
    drawn.push_back(text + " at " + std::to_string(static_cast<int>(x)) + "," +
                    std::to_string(static_cast<int>(y)) + " in " + std::to_string(color.r));
  }
  Font* Duplicate() override { return new StubFont(*this); }
  Log drawn;
};

TEST_F(WidgetTree, CentredLinesUseTheContextFont) {
  RecordingWidget* a = Add("a", 0, 0, 101, 50);
  StubFont font;
  Stage::Graphics g;
  EXPECT_EQ(a->DrawCenteredLine(&g, 20, "abc"), (Stage::TRect<int>{}));  // no font: nothing
  g.SetFont(&font);
  // "abc" is 30 wide, so the left edge is (101 - 30) / 2 = 35 after integer division.
  EXPECT_EQ(a->DrawCenteredLine(&g, 20, "abc"), (Stage::TRect<int>{35, 12, 30, 12}));
  EXPECT_EQ(a->DrawCenteredLineShadowed(&g, 20, "abc", Color(200, 0, 0, 255), Color(1, 0, 0, 255), 2),
            (Stage::TRect<int>{35, 12, 32, 14}));
  // The shadow is drawn before the text so that the text ends up on top. The returned box covers
  // both, hence 30 + 2 by 12 + 2.
  EXPECT_EQ(font.drawn, (Log{"abc at 35,20 in 0", "abc at 37,22 in 1", "abc at 35,20 in 200"}));
  // Offsets of their own along x and y, either way.
  font.drawn.clear();
  EXPECT_EQ(a->DrawCenteredLineShadowed(&g, 20, "abc", Color(200, 0, 0, 255), Color(1, 0, 0, 255),
                                        Stage::TPoint<int>(1, 2)),
            (Stage::TRect<int>{35, 12, 31, 14}));
  // A shadow to the left moves the box's left edge, 35 - 3 = 32, and widens it to 33, while the
  // top stays at 12 because the shadow falls 1 lower.
  EXPECT_EQ(a->DrawCenteredLineShadowed(&g, 20, "abc", Color(200, 0, 0, 255), Color(1, 0, 0, 255),
                                        Stage::TPoint<int>(-3, 1)),
            (Stage::TRect<int>{32, 12, 33, 13}));
  EXPECT_EQ(font.drawn,
            (Log{"abc at 36,22 in 1", "abc at 35,20 in 200", "abc at 32,21 in 1", "abc at 35,20 in 200"}));
}

}  // namespace
