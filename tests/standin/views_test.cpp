/*
 * Tests the view tree: which view a point hits, how touches climb to a superview, and how key
 * window, first responder and text field delegate behave. Each view's frame is relative to its
 * superview, so the hit tests and touch positions depend on adding up the offsets along the chain.
 * The views live on the stack and are linked by plain pointers, and the window and focus tests
 * rely on destruction clearing the shared pointers to them.
 */
#include "standin/views.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using standin::Point;
using standin::Rect;

TEST(Views, HitTestTakesTheLatestVisibleSubview) {
  standin::Window window(Rect{0, 0, 480, 320});
  standin::View left(Rect{0, 0, 240, 320});
  standin::View overlay(Rect{100, 100, 100, 100});
  standin::View inner(Rect{10, 10, 20, 20});
  window.addSubview(&left);
  window.addSubview(&overlay);
  overlay.addSubview(&inner);
  EXPECT_EQ(window.hitTest(Point{50, 50}), &left);
  EXPECT_EQ(window.hitTest(Point{150, 150}), &overlay);
  // The inner view starts at 100 + 10 in both directions and is 20 wide, so it covers 110 to 130
  // in the window.
  EXPECT_EQ(window.hitTest(Point{115, 115}), &inner);
  EXPECT_EQ(window.hitTest(Point{400, 50}), &window);
  EXPECT_EQ(window.hitTest(Point{500, 50}), nullptr);
  // Hiding the overlay lets the point through to the older view beneath it.
  overlay.setHidden(true);
  EXPECT_EQ(window.hitTest(Point{150, 150}), &left);
  standin::Touch touch;
  touch.location = Point{125, 130};
  // Both offsets are taken off: 125 - 100 - 10 is 15, and 130 - 100 - 10 is 20. The hidden overlay
  // still counts in the conversion.
  Point local = touch.locationInView(&inner);
  EXPECT_EQ(local.x, 15);
  EXPECT_EQ(local.y, 20);
}

// A view without touch handling of its own (a picture laid over a control)
// passes each touch on up to the first superview that takes it.
TEST(Views, TouchesAViewDoesNotHandleGoToItsSuperview) {
  struct Control : standin::View {
    using View::View;
    void touchesBegan(const standin::TouchSet&, const standin::UIEvent&) override {
      heard.push_back("began");
    }
    void touchesMoved(const standin::TouchSet&, const standin::UIEvent&) override {
      heard.push_back("moved");
    }
    void touchesEnded(const standin::TouchSet& touches, const standin::UIEvent&) override {
      // The position is converted to this view, although the touch's own view is one further down:
      // 20 - 10 and 290 - 280 give 10,10.
      const Point at = touches[0]->locationInView(this);
      heard.push_back("ended at " + std::to_string(int(at.x)) + "," + std::to_string(int(at.y)));
    }
    void touchesCancelled(const standin::TouchSet&, const standin::UIEvent&) override {
      heard.push_back("cancelled");
    }
    std::vector<std::string> heard;
  };
  standin::Window window(Rect{0, 0, 480, 320});
  Control control(Rect{10, 280, 80, 30});
  standin::View picture(Rect{0, 0, 80, 30});
  standin::View inner(Rect{5, 5, 10, 10});
  window.addSubview(&control);
  control.addSubview(&picture);
  picture.addSubview(&inner);
  auto touch = std::make_shared<standin::Touch>();
  touch->location = Point{20, 290};
  touch->view = window.hitTest(touch->location);
  ASSERT_EQ(touch->view, &inner) << "the deepest view is hit";
  const standin::TouchSet touches{touch};
  // Sent to the innermost view, which has no handler, nor has the picture around it, so the call
  // climbs two levels to the control.
  touch->view->touchesBegan(touches, {});
  touch->view->touchesMoved(touches, {});
  touch->view->touchesEnded(touches, {});
  touch->view->touchesCancelled(touches, {});
  EXPECT_EQ(control.heard, (std::vector<std::string>{"began", "moved", "ended at 10,10", "cancelled"}));
  window.touchesBegan(touches, {});  // the top of the chain drops it
}

TEST(Views, KeyWindowAndFirstResponder) {
  {
    standin::Window window(Rect{0, 0, 480, 320});
    window.makeKeyAndVisible();
    EXPECT_EQ(standin::Window::keyWindow(), &window);
    standin::View plain(Rect{0, 0, 1, 1});
    // An ordinary view refuses the focus; a text field takes it.
    EXPECT_FALSE(plain.becomeFirstResponder());
    standin::TextField field(Rect{0, 0, 100, 100});
    EXPECT_TRUE(field.becomeFirstResponder());
    EXPECT_EQ(standin::firstResponder(), &field);
  }
  // The window and the field died with the block, and neither may be left behind as a dangling
  // pointer.
  EXPECT_EQ(standin::Window::keyWindow(), nullptr);
  EXPECT_EQ(standin::firstResponder(), nullptr);
}

class RecordingDelegate : public standin::TextFieldDelegate {
 public:
  bool textFieldShouldReturn(standin::TextField&) override {
    calls.push_back("return");
    return true;
  }
  bool shouldChangeCharacters(standin::TextField&, size_t location, size_t length,
                              const std::u16string& replacement) override {
    // Written as position+removed:inserted, so "2+1:0" means one character removed at position 2
    // and none put in.
    calls.push_back(std::to_string(location) + "+" + std::to_string(length) + ":" +
                    std::to_string(replacement.size()));
    return accept;
  }
  // The answer to the next change; with false the field must leave its text alone.
  bool accept = true;
  std::vector<std::string> calls;
};

TEST(Views, TextFieldAsksItsDelegate) {
  standin::TextField field(Rect{0, 0, 100, 100});
  RecordingDelegate delegate;
  field.setDelegate(&delegate);
  field.setText(u"ab");
  field.insertText(u"c");
  field.deleteBackward();
  delegate.accept = false;
  field.insertText(u"zz");
  field.pressReturn();
  // setText is not put to the delegate, as no entry stands for it. "c" goes in at 2 and is deleted
  // from 2 again, then "zz" is asked about and turned down, which leaves "ab".
  EXPECT_EQ(delegate.calls, (std::vector<std::string>{"2+0:1", "2+1:0", "2+0:2", "return"}));
  EXPECT_EQ(field.text(), u"ab");
}

}  // namespace
