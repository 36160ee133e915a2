// The confirmation windows in a widget manager without resources: caption
// layout at both screen sizes, answers that act once however often a button
// is tapped, the fade in and out of the darkening windows, and the tutorial
// answer that reaches the profile only once the window has faded out.
#include "game/screens/confirm_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "framework/graphics.h"
#include "framework/widget_manager.h"
#include "game/app/profile_access.h"
#include "game/app/screen_size.h"
#include "game/screens/menus_widgets.h"
#include "tests/framework/gl_test_support.h"
#include "tests/game/screens/menu_test_support.h"

namespace {

void SetScreen(int width, int height) {
  ScreenSize::width = width;
  ScreenSize::height = height;
}

class ConfirmDialogTest : public ::testing::Test {
 protected:
  void TearDown() override {
    manager.RemoveAllWidgets(false, false);
    SetScreen(480, 320);
    EditCurrentProfile().progress.tutorialAnswer = -1;
  }

  Stage::WidgetManager manager{nullptr};
};

class RecordingOwner : public NewGameDialogOwner {
 public:
  void OnNewGameDialogClosed(bool confirmed) override { answers.push_back(confirmed); }
  std::vector<bool> answers;
};

class RecordingListener : public Stage::ButtonListener {
 public:
  void ButtonDepress(int id) override { ids.push_back(id); }
  std::vector<int> ids;
};

TEST_F(ConfirmDialogTest, CaptionsSitWhereTheLayoutPutsThem) {
  const struct {
    int width, height;
    float newGame, exit;
  } cases[] = {{480, 320, 168.75f, 131.75f}, {960, 640, 317.5f, 222.5f}};
  for (const auto& c : cases) {
    SetScreen(c.width, c.height);
    RecordingOwner owner;
    RecordingListener listener;
    NewGameDialog newGame(&owner);
    ExitMainMenuDialog exit(&listener);
    EXPECT_FLOAT_EQ(newGame.GetCaptionY(), c.newGame) << c.width;
    EXPECT_FLOAT_EQ(exit.GetCaptionY(), c.exit) << c.width;
  }
}

TEST_F(ConfirmDialogTest, NewGameAnswersOnceAndCoversTheScreen) {
  for (int id : {NewGameDialog::kButtonOk, NewGameDialog::kButtonCancel}) {
    RecordingOwner owner;
    NewGameDialog dialog(&owner);
    manager.AddWidget(&dialog);
    EXPECT_EQ(dialog.GetWidth(), 480);
    EXPECT_TRUE(dialog.HasWidget(dialog.GetFirstButton()));
    EXPECT_TRUE(dialog.IsPointVisible(3, 300));  // every tap over the screen is taken
    dialog.ButtonDepress(id);
    dialog.ButtonDepress(id);  // a double tap
    dialog.ButtonDepress(NewGameDialog::kButtonOk);
    EXPECT_EQ(owner.answers, std::vector<bool>{id == NewGameDialog::kButtonOk});
    manager.RemoveWidget(&dialog);
    EXPECT_FALSE(dialog.HasWidget(dialog.GetFirstButton()));
  }
}

TEST_F(ConfirmDialogTest, ExitLeavesTheTreeBeforeTheListenerHearsOnce) {
  RecordingListener listener;
  ExitMainMenuDialog dialog(&listener);
  manager.AddWidget(&dialog);
  dialog.ButtonDepress(99);  // any other id goes on without leaving
  EXPECT_TRUE(manager.HasWidget(&dialog));
  dialog.ButtonDepress(ExitMainMenuDialog::kButtonYes);
  EXPECT_FALSE(manager.HasWidget(&dialog));
  dialog.ButtonDepress(ExitMainMenuDialog::kButtonYes);
  dialog.ButtonDepress(ExitMainMenuDialog::kButtonCancel);
  EXPECT_EQ(listener.ids, (std::vector<int>{99, ExitMainMenuDialog::kButtonYes}));
}

TEST_F(ConfirmDialogTest, ExitDialogDeletedInTheTreeTakesItselfOut) {
  RecordingListener listener;
  auto* dialog = new ExitMainMenuDialog(&listener);
  manager.AddWidget(dialog);
  delete dialog;
  EXPECT_TRUE(manager.GetChildren().empty());
}

TEST_F(ConfirmDialogTest, ShadeFollowsTheFade) {
  const struct {
    float fade;
    int alpha;
  } cases[] = {{0.0f, 0}, {0.25f, 95}, {0.5f, 190}, {0.9f, 190}, {-0.1f, 0}};
  for (const auto& c : cases) EXPECT_EQ(FadingConfirmDialog::ShadeAlpha(c.fade), c.alpha) << c.fade;
}

TEST_F(ConfirmDialogTest, SkipActsAtOnceAndOnceThenFadesOut) {
  for (bool yes : {true, false}) {
    std::vector<bool> results;
    ConfirmSkipPuzzleDlg dialog([&](bool keep) { results.push_back(keep); }, false);
    manager.AddWidget(&dialog);
    dialog.UpdateF(25.0f);
    EXPECT_FLOAT_EQ(dialog.GetFade(), 0.25f);
    dialog.UpdateF(100.0f);
    EXPECT_FLOAT_EQ(dialog.GetFade(), 0.5f);

    const int id = yes ? ConfirmSkipPuzzleDlg::kButtonYes : ConfirmSkipPuzzleDlg::kButtonNo;
    dialog.ButtonDepress(id);
    EXPECT_EQ(results, std::vector<bool>{!yes});  // before the fade-out ends
    dialog.ButtonDepress(id);
    dialog.ButtonDepress(ConfirmSkipPuzzleDlg::kButtonNo);
    EXPECT_EQ(results.size(), 1u);
    EXPECT_FALSE(dialog.GetFirstButton()->IsActive());

    dialog.UpdateF(40.0f);
    EXPECT_TRUE(manager.HasWidget(&dialog));
    dialog.UpdateF(20.0f);
    EXPECT_TRUE(dialog.IsRemoved());
    EXPECT_FALSE(manager.HasWidget(&dialog));

    // Asked again: it fades in anew, its buttons live once it has.
    manager.AddWidget(&dialog);
    EXPECT_FALSE(dialog.IsClosing());
    EXPECT_FLOAT_EQ(dialog.GetFade(), 0.0f);
    EXPECT_FALSE(dialog.GetSecondButton()->IsActive());
    dialog.UpdateF(50.0f);
    EXPECT_TRUE(dialog.GetSecondButton()->IsActive());
    manager.RemoveWidget(&dialog);
  }
}

TEST_F(ConfirmDialogTest, SkipClosedByTheBoardLeavesOnTheNextUpdateWithoutAnAnswer) {
  int results = 0;
  ConfirmSkipPuzzleDlg dialog([&](bool) { ++results; }, false);
  manager.AddWidget(&dialog);
  dialog.UpdateF(30.0f);
  dialog.Close();
  dialog.ButtonDepress(ConfirmSkipPuzzleDlg::kButtonYes);
  dialog.UpdateF(1.0f);
  EXPECT_FALSE(manager.HasWidget(&dialog));
  EXPECT_EQ(results, 0);
}

TEST_F(ConfirmDialogTest, SkipBackdropSitsHigherOverTheMainScreen) {
  ConfirmSkipPuzzleDlg overMenu(nullptr, true);
  ConfirmSkipPuzzleDlg overBoard(nullptr, false);
  EXPECT_FLOAT_EQ(overMenu.GetBackdropY(), 77.0f);    // 320 * 186 / 768
  // No images: the backdrop at (320 - 0) / 2 would put "no" at 363.7, so the
  // window moves up by what "no" overshoots the screen.
  EXPECT_NEAR(overBoard.GetBackdropY(), 160.0f - (160.0f + 320.0f * 400 / 768 + 37 - 320), 0.001f);
  EXPECT_LE(overBoard.GetSecondButton()->GetY() + overBoard.GetSecondButton()->GetHeight(), 320);
  EXPECT_FLOAT_EQ(overMenu.GetCaptionY(), 77.0f + 320.0f * 110 / 768);
}

TEST_F(ConfirmDialogTest, TutorialAnswerReachesTheProfileWhenTheFadeEnds) {
  const struct {
    int id;
    int answer;
  } cases[] = {{TutorialCloseDlg::kButtonYes, 0}, {TutorialCloseDlg::kButtonNo, 1}};
  for (const auto& c : cases) {
    EditCurrentProfile().progress.tutorialAnswer = -1;
    TutorialCloseDlg dialog;
    manager.AddWidget(&dialog);
    dialog.UpdateF(50.0f);
    dialog.ButtonDepress(c.id);
    dialog.ButtonDepress(TutorialCloseDlg::kButtonYes + TutorialCloseDlg::kButtonNo - c.id);
    EXPECT_EQ(dialog.GetAnswer(), c.answer);
    dialog.UpdateF(30.0f);
    EXPECT_EQ(CurrentProfile().progress.tutorialAnswer, -1);
    dialog.UpdateF(30.0f);
    EXPECT_FALSE(manager.HasWidget(&dialog));
    EXPECT_EQ(CurrentProfile().progress.tutorialAnswer, c.answer);
  }
}

TEST_F(ConfirmDialogTest, TutorialClosedByItsParentStoresNothing) {
  TutorialCloseDlg dialog;
  manager.AddWidget(&dialog);
  dialog.ButtonDepress(TutorialCloseDlg::kButtonNo);
  manager.RemoveWidget(&dialog);
  EXPECT_EQ(CurrentProfile().progress.tutorialAnswer, -1);
}

// The two darkening questions over the demo content on the doubled screen:
// their pictures keep their size while the offsets double, so they move up
// until "no" is whole on the screen; drawn, both buttons stand out of the shade.
class ConfirmDialogScreenTest : public menutest::ContentTestBase {
 protected:
  void TearDown() override {
    ScreenSize::retina = false;
    ScreenSize::scale = 1.0f;
    ScreenSize::pictureScale = 1;
    SetScreen(480, 320);
    menutest::ContentTestBase::TearDown();
  }
};

TEST_F(ConfirmDialogScreenTest, SkipAndTutorialQuestionsKeepTheirButtonsOnTheDoubledScreen) {
  SetRetinaScreen();
  gltest::Frame frame(960, 640, 960, 640);
  ASSERT_TRUE(frame.ok());
  ConfirmSkipPuzzleDlg skip(nullptr, false);
  TutorialCloseDlg tutorial;
  for (FadingConfirmDialog* dialog : std::initializer_list<FadingConfirmDialog*>{&skip, &tutorial}) {
    root->AddWidget(dialog);
    for (int i = 0; i < 6; ++i) dialog->UpdateF(10.0f);  // faded in
    PSButtonWidget* no = dialog->GetSecondButton();
    PSButtonWidget* yes = dialog->GetFirstButton();
    EXPECT_LE(no->GetY() + no->GetHeight(), 640);
    EXPECT_GE(dialog->GetBackdropY(), 0.0f);
    EXPECT_LT(yes->GetY() + yes->GetHeight(), no->GetY() + 1);  // still one above the other

    const std::vector<uint8_t> pixels = frame.DrawWidget(*dialog, Color(0, 160, 160, 255), 960, 640);
    const gltest::Rgba shade = frame.Pixel(pixels, 5, 5);
    for (PSButtonWidget* button : {yes, no}) {
      const int x = button->GetX() + button->GetWidth() / 2;
      const int y = button->GetY() + button->GetHeight() / 2;
      EXPECT_FALSE(gltest::Near(frame.Pixel(pixels, x, y), shade, 20))
          << button->GetId() << " at " << x << "," << y << ": " << gltest::Describe(frame.Pixel(pixels, x, y));
    }
    root->RemoveWidget(dialog);
  }
}


// On the phone screen in play the two questions are drawn under the heads-up
// display's bottom band (the belt pack): on the demo content both buttons lie
// on the question's backdrop and above that band.
TEST_F(ConfirmDialogScreenTest, SkipAndTutorialButtonsStandOnTheBackdropAboveTheBeltPack) {
  Stage::Image* backdrop = MenuImage("IMAGE_CONFIRM_EXIT_GAME_BACKGR");
  Stage::Image* beltPack = MenuImage("IMAGE_BELTPACK_BACKGROUND");
  ASSERT_TRUE(backdrop && beltPack);
  ConfirmSkipPuzzleDlg skip(nullptr, false);
  TutorialCloseDlg tutorial;
  for (FadingConfirmDialog* dialog : std::initializer_list<FadingConfirmDialog*>{&skip, &tutorial}) {
    root->AddWidget(dialog);
    const int top = static_cast<int>(dialog->GetBackdropY());
    const int bottom = top + Stage::Image::GetHeight(backdrop);
    for (PSButtonWidget* button : {dialog->GetFirstButton(), dialog->GetSecondButton()}) {
      SCOPED_TRACE(button->GetId());
      EXPECT_GE(button->GetY(), top);
      EXPECT_LE(button->GetY() + button->GetHeight(), std::min(bottom, 320 - Stage::Image::GetHeight(beltPack)));
    }
    root->RemoveWidget(dialog);
  }
}

}  // namespace
