// Buttons and dialogs driven through the widget manager: listener calls,
// looks, fades, label placement, dialog layout, results and dragging.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/button_widget.h"
#include "framework/dialog.h"
#include "framework/font.h"
#include "framework/graphics.h"
#include "framework/widget_manager.h"
#include "tests/framework/font_test_support.h"

namespace {

// Logs every call as text in one list, so a test can check the order across different kinds of
// call as well as their arguments.
class RecordingListener : public Stage::ButtonListener {
 public:
  void ButtonPress(int id, int clickCount) override {
    calls.push_back("press " + std::to_string(id) + " x" + std::to_string(clickCount));
    // The base version passes the press on to the overload without a click count, which is why one
    // press logs "press 7 x1" and then "press 7".
    Stage::ButtonListener::ButtonPress(id, clickCount);
  }
  void ButtonPress(int id) override { calls.push_back("press " + std::to_string(id)); }
  void ButtonDepress(int id) override { calls.push_back("depress " + std::to_string(id)); }
  void ButtonDownTick(int id) override { calls.push_back("tick " + std::to_string(id)); }
  void ButtonMouseEnter(int id) override { calls.push_back("enter " + std::to_string(id)); }
  void ButtonMouseLeave(int id) override { calls.push_back("leave " + std::to_string(id)); }
  void ButtonMouseMove(int id, int x, int y) override {
    calls.push_back("move " + std::to_string(id) + " " + std::to_string(x) + "," + std::to_string(y));
  }
  std::vector<std::string> calls;
};

// Every character 8 wide; remembers where it was drawn.
class FixedFont : public Stage::Font {
 public:
  // The ascent decides the baseline the label test expects: 15 in a button 20 high, which is (20 -
  // 10) / 2 + 10.
  FixedFont() { ascent = 10; }
  int StringWidth(const std::string& text) override { return 8 * static_cast<int>(text.size()); }
  void DrawString(Stage::Graphics*, float x, float y, const std::string&, const Color& color,
                  const Stage::TRect<int>&) override {
    drawn->push_back({x, y});
    colors->push_back(color);
  }
  Font* Duplicate() override { return new FixedFont(*this); }
  // Held by shared pointer so that a copy made by Duplicate writes into the same lists; the test
  // can then read them from its own font, whichever copy did the drawing.
  std::shared_ptr<std::vector<std::pair<float, float>>> drawn =
      std::make_shared<std::vector<std::pair<float, float>>>();
  std::shared_ptr<std::vector<Color>> colors = std::make_shared<std::vector<Color>>();
};

// Records the application's button notifications and can answer a dialog's
// wait with a scripted click.
class DialogApp : public fonttest::TestApp {
 public:
  void ButtonPress(int id) override { pressed.push_back(id); }
  void ButtonDepress(int id) override { depressed.push_back(id); }
  // The step is counted before onStep runs, so the callback sees 1 during the first step. False is
  // returned once the count reaches maxSteps: with 2, the first call returns true and the second
  // false. This also bounds a wait that no click ever ends.
  bool UpdateAppStep(bool* updated) override {
    ++steps;
    if (onStep) onStep();
    if (updated) *updated = true;
    return steps < maxSteps;
  }
  std::vector<int> pressed, depressed;
  int steps = 0;
  int maxSteps = 100;
  std::function<void()> onStep;
};

// Members are built in the order declared and destroyed in reverse, so the folder is mounted
// before the application is constructed and stays until after it is gone. The manager is obtained
// from the application, not created by the fixture.
class WidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager = app.GetWidgetManager();
    // The drag test's limits are worked out from this 480x320 size.
    manager->Resize(480, 320);
  }
  // Moves the pointer there first, then presses and releases at the same point, so the release
  // counts as a click. No frame is updated in between.
  void Click(int x, int y) {
    manager->MouseMove(x, y);
    manager->MouseDown(x, y, 1);
    manager->MouseUp(x, y, 1);
  }

  fonttest::MountedFolder folder;  // no atlas: images are not needed here
  DialogApp app;
  Stage::WidgetManager* manager = nullptr;
  RecordingListener listener;
};

TEST_F(WidgetTest, ButtonTellsItsListenerWithItsIdFirst) {
  Stage::ButtonWidget button(7, &listener);
  button.Resize(10, 10, 100, 30);
  manager->AddWidget(&button);
  manager->MouseMove(20, 20);
  manager->MouseDown(20, 20, 1);
  manager->UpdateFrame();
  manager->MouseUp(20, 20, 1);
  manager->MouseMove(300, 300);
  // Move coordinates are relative to the button: 20 - 10 gives 10 on both axes. The single tick
  // comes from the one UpdateFrame made while the button was held, and the click is reported on
  // release, before the pointer leaves.
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"enter 7", "move 7 10,10", "press 7 x1", "press 7",
                                                      "tick 7", "depress 7", "leave 7"}));
  // Released outside: no click.
  listener.calls.clear();
  manager->MouseMove(20, 20);
  manager->MouseDown(20, 20, 1);
  manager->MouseMove(300, 300);
  manager->MouseUp(300, 300, 1);
  for (const std::string& call : listener.calls) EXPECT_NE(call, "depress 7");
  // The button lives on the stack, so it must leave the manager before the test returns; otherwise
  // the manager would keep a dangling pointer.
  manager->RemoveWidget(&button);
}

TEST_F(WidgetTest, OverImageFadesOutOverTenUpdates) {
  Stage::ButtonWidget button(1, &listener);
  button.Resize(0, 0, 50, 20);
  button.overRect = Stage::TRect<int>(0, 0, 50, 20);
  button.overAlphaFadeOutSpeed = 0.1f;
  manager->AddWidget(&button);
  manager->MouseMove(5, 5);
  // The over alpha stays 0 while the pointer is on the button; leaving sets it to 1, and each
  // update then takes off 0.1.
  EXPECT_EQ(button.overAlpha, 0.0f);
  manager->MouseMove(300, 300);
  EXPECT_EQ(button.overAlpha, 1.0f);
  for (int i = 0; i < 5; ++i) manager->UpdateFrame();
  EXPECT_NEAR(button.overAlpha, 0.5f, 1e-5f);
  // Eleven updates in all, one more than 1 / 0.1, because repeated subtraction of 0.1f needn't
  // land exactly on 0 at the tenth. The exact comparison below also shows that the value stops at
  // 0 and doesn't go negative.
  for (int i = 0; i < 6; ++i) manager->UpdateFrame();
  EXPECT_EQ(button.overAlpha, 0.0f);
  // With both steps 0 the over look comes and goes at once.
  button.overAlphaFadeOutSpeed = 0.0f;
  manager->MouseMove(5, 5);
  manager->MouseMove(300, 300);
  EXPECT_EQ(button.overAlpha, 0.0f);
  manager->RemoveWidget(&button);
}

// The pressed look is "held with the pointer over it" flipped by inverted. Idle gives false, or
// true when inverted; held gives true, or false when inverted.
TEST_F(WidgetTest, InvertedButtonLooksPressedWhileIdle) {
  Stage::ButtonWidget button(1, &listener);
  button.Resize(0, 0, 50, 20);
  manager->AddWidget(&button);
  EXPECT_FALSE(button.IsPressedLook());
  button.inverted = true;
  EXPECT_TRUE(button.IsPressedLook());
  manager->MouseMove(5, 5);
  manager->MouseDown(5, 5, 1);
  EXPECT_FALSE(button.IsPressedLook());
  // Changed while the mouse is still down, so the same press is seen with both settings.
  // IsHeldOver reports the press itself.
  button.inverted = false;
  EXPECT_TRUE(button.IsPressedLook());
  EXPECT_TRUE(button.IsHeldOver());
  manager->MouseUp(5, 5, 1);
  manager->RemoveWidget(&button);
}

TEST_F(WidgetTest, LabelIsPlacedByJustification) {
  FixedFont font;
  Stage::ButtonWidget button(1, &listener);
  button.Resize(0, 0, 100, 20);
  button.frameNoDraw = true;  // only the label: no drawing into GL
  button.label = "Label";     // 40 wide
  button.SetFonts(&font, nullptr);
  Stage::Graphics g;
  // The label leaves 100 - 40 = 60 pixels free: justification 0 centres it at 30, 1 puts it at the
  // right at 60, and 2 at the left at 0.
  const float wantX[] = {30.0f, 60.0f, 0.0f};
  for (int justify = 0; justify < 3; ++justify) {
    button.labelJustify = justify;
    font.drawn->clear();
    button.Draw(&g);
    ASSERT_EQ(font.drawn->size(), 1u);
    EXPECT_EQ(font.drawn->at(0), std::make_pair(wantX[justify], 15.0f)) << justify;
  }
  button.greyWhenDisabled = true;
  button.SetDisabled(true);
  // The earlier draws left their colours in the list; without clearing it, the first element would
  // be the enabled colour.
  font.colors->clear();
  button.Draw(&g);
  EXPECT_EQ(font.colors->at(0), Color(170, 170, 170, 255));
}

TEST_F(WidgetTest, TwoButtonDialogSplitsItsInnerWidth) {
  Stage::Dialog dialog(nullptr, nullptr, 5, true, "Head", "Body", "Foot", Stage::Dialog::kModeYesNo);
  dialog.Resize(40, 50, 300, 200);
  ASSERT_NE(dialog.yesButton, nullptr);
  ASSERT_NE(dialog.noButton, nullptr);
  EXPECT_EQ(dialog.yesButton->label, "YES");
  EXPECT_EQ(dialog.noButton->label, "NO");
  // The dialog keeps 24 pixels free at each side, leaving 300 - 48 = 252, and 8 between the
  // buttons, so each is (252 - 8) / 2 = 122 wide. Yes starts at 40 + 24 = 64 and no at 64 + 122 +
  // 8 = 194. The top is 50 + 200 - 24 - 24 = 202: the bottom margin and the button height are
  // taken off the lower edge.
  EXPECT_EQ(dialog.yesButton->GetRect(), Stage::TRect<int>(64, 202, 122, 24));
  EXPECT_EQ(dialog.noButton->GetRect(), Stage::TRect<int>(194, 202, 122, 24));
  EXPECT_TRUE(dialog.IsModal());
  EXPECT_EQ(dialog.result, Stage::Dialog::kNoResult);

  Stage::Dialog ok(nullptr, nullptr, 6, false, "", "", "", Stage::Dialog::kModeOkCancel);
  EXPECT_EQ(ok.yesButton->label, "OK");
  EXPECT_EQ(ok.noButton->label, "CANCEL");
  Stage::Dialog single(nullptr, nullptr, 7, false, "", "", "Continue", Stage::Dialog::kModeFooterButton);
  single.Resize(0, 0, 300, 100);
  EXPECT_EQ(single.noButton, nullptr);
  EXPECT_EQ(single.yesButton->label, "Continue");
  // A lone button takes the whole inner width of 252, and the footer text becomes its label. Its
  // top is 100 - 24 - 24 = 52.
  EXPECT_EQ(single.yesButton->GetRect(), Stage::TRect<int>(24, 52, 252, 24));
  Stage::Dialog none(nullptr, nullptr, 8, false, "", "", "", 0);
  EXPECT_EQ(none.yesButton, nullptr);
}

// The dialog's own result and the id the application hears are different numbers: the result is
// 1000 for yes and 1001 for no, while the application gets 2000 or 3000 plus the dialog's id, here
// 2005 and 3005.
TEST_F(WidgetTest, ReleasedButtonSetsTheResultAndTellsTheApplication) {
  auto* dialog = new Stage::Dialog(nullptr, nullptr, 5, true, "Head", "Body", "", Stage::Dialog::kModeYesNo);
  dialog->Resize(40, 50, 300, 200);
  manager->AddWidget(dialog);
  // Adding the dialog also adds its buttons, and removing it takes them out again. The button
  // objects outlive the removal, so the pointer can still be used until the dialog is deleted.
  EXPECT_TRUE(manager->HasWidget(dialog->yesButton));
  EXPECT_TRUE(manager->HasWidget(dialog->noButton));
  Click(100, 210);  // the yes button
  EXPECT_EQ(dialog->result, 1000);
  EXPECT_EQ(app.pressed, std::vector<int>{2005});
  EXPECT_EQ(app.depressed, std::vector<int>{2005});
  // A click doesn't close the dialog by itself: it stays in the manager, and a second click
  // overwrites the result.
  Click(250, 210);  // the no button
  EXPECT_EQ(dialog->result, 1001);
  EXPECT_EQ(app.depressed, (std::vector<int>{2005, 3005}));
  // Ids other than the two dialog buttons reach nobody and change nothing.
  dialog->ButtonPress(5);
  dialog->ButtonDepress(5);
  EXPECT_EQ(dialog->result, 1001);
  EXPECT_EQ(app.depressed.size(), 2u);
  manager->RemoveWidget(dialog);
  EXPECT_FALSE(manager->HasWidget(dialog->yesButton));
  delete dialog;
}

TEST_F(WidgetTest, WaitingStepsTheApplicationUntilAButtonCloses) {
  auto* dialog = new Stage::Dialog(nullptr, nullptr, 9, true, "", "Sure?", "", Stage::Dialog::kModeYesNo);
  dialog->Resize(40, 50, 300, 200);
  manager->AddWidget(dialog);
  // The click must come from inside a step, because WaitForResult doesn't return to the test until
  // it has a result or the application stops. The point lies in the no button, x 194 to 315 and y
  // 202 to 225.
  app.onStep = [&] {
    if (app.steps == 3) Click(250, 210);
  };
  EXPECT_EQ(dialog->WaitForResult(false), 1001);
  // The wait ends with the step that brought the click; no fourth step is run.
  EXPECT_EQ(app.steps, 3);
  // An application that stops stepping ends the wait without a result.
  auto* other = new Stage::Dialog(nullptr, nullptr, 10, true, "", "", "", Stage::Dialog::kModeYesNo);
  manager->AddWidget(other);
  app.onStep = nullptr;
  // The count has to start again, since UpdateAppStep compares it with maxSteps: left at 3, it
  // would end the wait after a single step.
  app.steps = 0;
  app.maxSteps = 2;
  EXPECT_EQ(other->WaitForResult(false), Stage::Dialog::kNoResult);
  EXPECT_EQ(app.steps, 2);
  // After a wait given false, both dialogs are still there for the test to remove and delete.
  manager->RemoveWidget(dialog);
  manager->RemoveWidget(other);
  delete dialog;
  delete other;
}

TEST_F(WidgetTest, DraggingStopsEightPixelsOutside) {
  // Mode 0 creates no buttons, so the press lands on the dialog itself and starts a drag.
  auto* dialog = new Stage::Dialog(nullptr, nullptr, 11, false, "", "", "", 0);
  dialog->Resize(100, 100, 200, 100);
  manager->AddWidget(dialog);
  manager->MouseMove(150, 110);
  manager->MouseDown(150, 110, 1);
  EXPECT_EQ(app.GetCursor(), Stage::AppBase::kCursorDrag);
  manager->MouseMove(-400, 120);
  // The dialog is held 50 right of and 10 below its corner. The pointer at -400 asks for x = -450,
  // which is held at -8; y is within limits and follows as 120 - 10 = 110.
  EXPECT_EQ(dialog->GetX(), -8);
  EXPECT_EQ(dialog->GetY(), 110);
  manager->MouseMove(900, 900);
  // At the far side the limits apply to the right and bottom edges, which may pass the 480x320
  // area by 8, giving a corner at (288, 228).
  EXPECT_EQ(dialog->GetX(), 480 + 8 - 200);
  EXPECT_EQ(dialog->GetY(), 320 + 8 - 100);
  manager->MouseUp(900, 900, 1);
  EXPECT_EQ(app.GetCursor(), Stage::AppBase::kCursorNormal);
  EXPECT_FALSE(dialog->dragging);
  manager->RemoveWidget(dialog);
  delete dialog;
}

TEST_F(WidgetTest, PreferredHeightCountsTheParts) {
  Stage::Dialog bare(nullptr, nullptr, 1, false, "", "", "", Stage::Dialog::kModeYesNo);
  EXPECT_EQ(bare.GetPreferredHeight(300), 24 + 24 + 24 + 8);
  Stage::Dialog header(nullptr, nullptr, 2, false, "Head", "", "", Stage::Dialog::kModeYesNo);
  // The header adds its text height, 0 here, and a gap of 8 to the bare dialog's 80, making 88.
  EXPECT_EQ(header.GetPreferredHeight(300), 24 + 24 + 0 + 8 + 24 + 8);  // system fonts measure 0
}

TEST_F(WidgetTest, DialogWithoutButtonImageBlackensTheSharedLabelColours) {
  // Used only for the effect of its construction: having no button image, it blackens label
  // colours that the next dialog also sees, although that one has an image.
  Stage::Dialog plain(nullptr, nullptr, 1, false, "", "", "", Stage::Dialog::kModeYesNo);
  Stage::Image buttonImage;
  buttonImage.height = 30;
  Stage::Dialog later(nullptr, &buttonImage, 2, false, "", "", "", Stage::Dialog::kModeYesNo);
  // The button height is taken from the image, not the 24 used without one.
  EXPECT_EQ(later.buttonHeight, 30);
  EXPECT_EQ(later.GetColor(Stage::Dialog::kColorButtonLabel), Color(0, 0, 0, 255));
  EXPECT_EQ(later.GetColor(Stage::Dialog::kColorBody), Color(255, 255, 0, 255));
  // A label colour set on the dialog is handed on to both buttons under the button's own colour
  // index.
  later.SetColor(Stage::Dialog::kColorButtonLabelOver, Color(1, 2, 3, 255));
  EXPECT_EQ(later.yesButton->GetColor(Stage::ButtonWidget::kColorLabelOver), Color(1, 2, 3, 255));
  EXPECT_EQ(later.noButton->GetColor(Stage::ButtonWidget::kColorLabelOver), Color(1, 2, 3, 255));
}

}  // namespace
