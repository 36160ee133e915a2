// The recharging button on a fake clock: it fills over its fill time while
// active and unpaused, sounds once when full, takes a click only when full
// and empties with each click; the fill image grows from its edge. Its hook,
// and a menu button's, hears each press and release first.
#include "game/screens/filling_button.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <vector>

#include "engine/particle_def.h"
#include "engine/sgx/sgx_psys.h"
#include "framework/image.h"
#include "framework/widget_manager.h"
#include "tests/framework/cancelled_press.h"
#include "tests/game/screens/menu_test_support.h"

namespace {

class Clicks : public Stage::ButtonListener {
 public:
  void ButtonDepress(int id) override { ids.push_back(id); }
  std::vector<int> ids;
};

// Counts its sounds instead of playing them.
class CountedButton : public CFillingButton {
 public:
  CountedButton(Stage::ButtonListener* listener, HookInterface* hook = nullptr)
      : CFillingButton(2, listener, kBottomToTop, nullptr, hook) {}
  int ready = 0;
  int over = 0;

 protected:
  void PlayReadySound() override { ++ready; }
  void PlayOverSound() override { ++over; }
};

class FillingButtonTest : public menutest::MenuTestBase {
 protected:
  // Seconds of frames of a tenth of a second (the widget's hundredths).
  static void Run(CFillingButton& button, float seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 10.0f + 0.5f); ++i) button.UpdateF(10.0f);
  }
  // The pointer comes in over the button, presses, releases and leaves.
  void Click(CFillingButton&) {
    Stage::WidgetManager* manager = app->GetWidgetManager();
    manager->MouseMove(5, 5);
    manager->MouseDown(5, 5, 1);
    manager->MouseUp(5, 5, 1);
    manager->MouseMove(100, 100);
  }
  void Add(CFillingButton* button) {
    face_.width = face_.height = 20;
    button->normalImage = &face_;
    button->Resize(0, 0, 20, 20);
    root->AddWidget(button);
  }

 private:
  Stage::Image face_;
};

TEST_F(FillingButtonTest, FillsInItsTimeSoundsOnceAndAClickEmptiesIt) {
  Clicks clicks;
  CountedButton button(&clicks);
  Add(&button);
  button.SetFillTime(10.0f);
  button.SetElapsed(0.0f);
  Run(button, 9.9f);
  EXPECT_FALSE(button.IsFull());
  EXPECT_FALSE(button.IsHighlightRunning());
  Click(button);  // half full or nearly: nothing raised, progress kept
  EXPECT_TRUE(clicks.ids.empty());
  EXPECT_NEAR(button.GetElapsed(), 9.9f, 1e-3);
  Run(button, 0.1f);
  EXPECT_TRUE(button.IsFull());
  EXPECT_EQ(button.ready, 1);
  Run(button, 5.0f);
  EXPECT_EQ(button.ready, 1);
  EXPECT_TRUE(button.IsHighlightRunning());
  Click(button);
  EXPECT_EQ(clicks.ids, std::vector<int>{2});
  EXPECT_EQ(button.over, 1);  // the pointer over a full button only
  EXPECT_EQ(button.GetElapsed(), 0.0f);
  root->RemoveWidget(&button);
}

// A finger stays where it lifted: the tap that finds the button full gets
// no new enter, and must count all the same.
TEST_F(FillingButtonTest, AFullButtonAnswersATapAfterAnEarlyTapAtTheSamePlace) {
  Clicks clicks;
  CountedButton button(&clicks);
  Add(&button);
  button.SetFillTime(1.0f);
  button.SetElapsed(0.5f);
  Stage::WidgetManager* manager = app->GetWidgetManager();
  const auto tap = [manager] {
    manager->MouseMove(5, 5);
    manager->MouseDown(5, 5, 1);
    manager->MouseUp(5, 5, 1);
  };
  tap();
  EXPECT_TRUE(clicks.ids.empty());
  Run(button, 1.0f);
  ASSERT_TRUE(button.IsFull());
  tap();
  EXPECT_EQ(clicks.ids, std::vector<int>{2});
  button.Fill();
  tap();
  EXPECT_EQ(clicks.ids, (std::vector<int>{2, 2}));
  root->RemoveWidget(&button);
}

TEST_F(FillingButtonTest, APausedOrInactiveButtonNeitherFillsNorReacts) {
  Clicks clicks;
  for (const bool paused : {true, false}) {
    CountedButton button(&clicks);
    Add(&button);
    button.SetFillTime(1.0f);
    button.SetElapsed(0.5f);
    if (paused) {
      button.RaisePause();
    } else {
      button.SetActive(false);
    }
    Run(button, 2.0f);
    EXPECT_EQ(button.GetElapsed(), 0.5f);
    button.Fill();
    Click(button);
    EXPECT_TRUE(clicks.ids.empty());
    EXPECT_TRUE(button.IsFull());
    root->RemoveWidget(&button);
  }
}

TEST_F(FillingButtonTest, FillTimeZeroIsAlwaysFullAndEveryClickCounts) {
  Clicks clicks;
  CountedButton button(&clicks);
  Add(&button);
  Click(button);
  Click(button);
  EXPECT_EQ(clicks.ids, (std::vector<int>{2, 2}));
  root->RemoveWidget(&button);
}

// What a hook heard: the point and whether it was a press.
struct Heard {
  int x, y;
  bool down;
  bool operator==(const Heard&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Heard& heard) {
  return out << (heard.down ? "press at " : "release at ") << heard.x << "," << heard.y;
}

class RecordingHook : public HookInterface {
 public:
  bool IsDialogRunning() override { return false; }
  bool OnMouseHook(int x, int y, bool down) override {
    heard.push_back({x, y, down});
    return down ? takesPress : takesRelease;
  }
  void OnHook(int) override {}
  bool takesPress = false, takesRelease = false;
  std::vector<Heard> heard;
};

// Every press and release of a button of the display is told to its hook
// first, at the event's own point on the screen: a hook that takes the press
// (it let go of what the pointer carried) leaves the button unpressed, so
// that its release clicks nothing; one that takes the release ends it. The
// same for the menu button and the recharging one.
TEST_F(FillingButtonTest, TheHookHearsThePressAndTheReleaseFirst) {
  const struct {
    bool filling, takesPress, takesRelease, clicks;
  } cases[] = {{false, false, false, true}, {false, true, false, false}, {false, false, true, false},
               {true, false, false, true},  {true, true, false, false},  {true, false, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.filling ? "filling" : "plain") << " button, hook takes the press "
                                    << c.takesPress << ", the release " << c.takesRelease);
    Clicks clicks;
    RecordingHook hook;
    hook.takesPress = c.takesPress;
    hook.takesRelease = c.takesRelease;
    std::unique_ptr<PSButtonWidget> button(c.filling ? new CountedButton(&clicks, &hook)
                                                     : new PSButtonWidget(2, &clicks, &hook));
    Stage::Image face;
    face.width = face.height = 20;
    button->normalImage = &face;
    button->Resize(30, 40, 20, 20);
    root->AddWidget(button.get());
    Stage::WidgetManager* manager = app->GetWidgetManager();
    manager->MouseMove(35, 45);
    manager->MouseDown(35, 45, 1);
    manager->MouseUp(35, 45, 1);
    manager->MouseMove(100, 100);
    EXPECT_EQ(hook.heard, (std::vector<Heard>{{35, 45, true}, {35, 45, false}}));
    EXPECT_EQ(clicks.ids, c.clicks ? std::vector<int>{2} : std::vector<int>{});
    root->RemoveWidget(button.get());
  }
}

// A press held on a button whose touch is cancelled (a view came over the
// game as it was held) is no tap, for the hook as for the button: the hook,
// which takes a press on a dialog's words over the button and ends the line
// at its release, hears no release, and nothing is clicked. A tap there
// reaches the hook's release (it took the press, so the button clicks
// nothing), or clicks the button when the hook takes nothing.
TEST_F(FillingButtonTest, ACancelledPressIsNoTapForTheHookOrTheButton) {
  for (const bool hookTakesPress : {true, false}) {
    SCOPED_TRACE(hookTakesPress ? "the hook takes the press" : "the button takes the press");
    Clicks clicks;
    RecordingHook hook;
    hook.takesPress = hookTakesPress;
    PSButtonWidget button(2, &clicks, &hook);
    Stage::Image face;
    face.width = face.height = 20;
    button.normalImage = &face;
    button.Resize(30, 40, 20, 20);
    root->AddWidget(&button);
    cancelledpress::ExpectCancelledPressIsNoTap(app.get(), &button, 35, 45, [&] {
      const auto releases =
          std::count_if(hook.heard.begin(), hook.heard.end(), [](const Heard& h) { return !h.down; });
      return std::to_string(releases) + " releases heard, " + std::to_string(clicks.ids.size()) + " clicks";
    });
    root->RemoveWidget(&button);
  }
}

TEST(FillingButton, TheFilledPartGrowsFromItsEdge) {
  using R = Stage::TRect<int>;
  const struct {
    int direction;
    float r;
    std::optional<R> part;
  } cases[] = {
      {CFillingButton::kBottomToTop, 0.25f, R(0, 60, 40, 20)},
      {CFillingButton::kLeftToRight, 0.25f, R(0, 0, 10, 80)},
      {CFillingButton::kRightToLeft, 0.25f, R(30, 0, 10, 80)},
      {CFillingButton::kTopToBottom, 0.25f, R(0, 0, 40, 20)},
      {CFillingButton::kBottomToTop, 0.0f, std::nullopt},
      {CFillingButton::kLeftToRight, 1.0f, R(0, 0, 40, 80)},
  };
  for (const auto& c : cases) {
    const auto part = CFillingButton::FillPart(c.direction, 40, 80, c.r);
    ASSERT_EQ(part.has_value(), c.part.has_value()) << c.direction;
    if (part) {
      EXPECT_EQ(*part, *c.part) << c.direction << " " << c.r;
    }
  }
}

TEST(FillingButton, TheMenuButtonFactoryMakesOneForTheNonPlainKind) {
  std::unique_ptr<PSButtonWidget> hint(CreateMenuButton(2, nullptr, nullptr, 0, 0, nullptr, nullptr, false));
  std::unique_ptr<PSButtonWidget> other(CreateMenuButton(5, nullptr, nullptr, 0, 0, nullptr, nullptr, false));
  std::unique_ptr<PSButtonWidget> plain(CreateMenuButton(2, nullptr, nullptr, 0, 0, nullptr, nullptr, true));
  ASSERT_NE(dynamic_cast<CFillingButton*>(hint.get()), nullptr);
  EXPECT_EQ(static_cast<CFillingButton&>(*hint).direction, CFillingButton::kBottomToTop);
  EXPECT_EQ(dynamic_cast<CFillingButton&>(*other).direction, CFillingButton::kLeftToRight);
  EXPECT_EQ(dynamic_cast<CFillingButton*>(plain.get()), nullptr);
}

}  // namespace

namespace {

TEST_F(FillingButtonTest, TheHighlightRunsWhileThePointerIsOverAndLivesInTheTree) {
  Orix::particle_system_definition sparkle;
  Clicks clicks;
  CountedButton button(&clicks);
  button.highlight = &sparkle;
  Add(&button);
  ASSERT_NE(button.GetHighlightSystem(), nullptr);
  EXPECT_EQ(button.GetHighlightSystem()->emissionDone, 1);  // made stopped
  Stage::WidgetManager* manager = app->GetWidgetManager();
  manager->MouseMove(5, 5);
  EXPECT_EQ(button.GetHighlightSystem()->emissionDone, 0);
  manager->MouseMove(100, 100);
  EXPECT_EQ(button.GetHighlightSystem()->emissionDone, 1);
  root->RemoveWidget(&button);
  EXPECT_EQ(button.GetHighlightSystem(), nullptr);
}

}  // namespace

namespace {

TEST(PSOwnerWidget, MakesParticleSystemsOnlyFromADefinition) {
  Orix::particle_system_definition sparkle;
  PSOwnerWidget owner;
  EXPECT_EQ(owner.CreateParticles(nullptr, 10.0f, 20.0f), nullptr);
  EXPECT_NE(owner.CreateParticles(&sparkle, 10.0f, 20.0f), nullptr);
  owner.UpdateF(5.0f);
}

}  // namespace
