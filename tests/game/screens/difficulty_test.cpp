// The difficulty choice and its checkbox: exclusive boxes, OK enabled by the
// first choice, OK storing the choice in the profile and Cancel leaving it,
// a box tapped again staying checked, and the checkbox's own drawing rules.
#include "game/screens/difficulty.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "framework/graphics.h"
#include "framework/image.h"
#include "game/app/profile_access.h"
#include "game/screens/main_screen.h"
#include "game/screens/menus.h"
#include "tests/framework/gl_test_support.h"
#include "tests/game/screens/menu_test_support.h"

namespace {

class RecordingOwner : public ChooseDifficultyOwner {
 public:
  void OnChooseDifficultyClosed(bool cancelled) override { closed.push_back(cancelled); }
  void MouseMove(int x, int y) override { moves.push_back({x, y}); }
  std::vector<bool> closed;
  std::vector<Stage::TPoint<int>> moves;
};

class DifficultyTest : public menutest::MenuTestBase {
 protected:
  void SetUp() override {
    MenuTestBase::SetUp();
    menutest::MakeStoreWithPlayer();
  }

  // A tap on a box: the widget's own press.
  static void Tap(CCheckbox* box) { box->MouseDown(1, 1, 1); }

  RecordingOwner owner;
  // Outlives the application, which may still hold a main screen.
  std::optional<menutest::RecordingMainScreenHost> mainHost;
};

TEST_F(DifficultyTest, OpensWithTheDescriptionAndADisabledOk) {
  CChooseDifficulty dialog(&owner);
  EXPECT_EQ(dialog.GetSelected(), -1);
  EXPECT_EQ(dialog.GetShownWindow(), 0);
  EXPECT_TRUE(dialog.GetOkButton()->IsDisabled());
  EXPECT_FALSE(dialog.GetCancelButton()->IsDisabled());
  EXPECT_FALSE(dialog.GetBox(CChooseDifficulty::kEasyBox)->IsChecked());
  EXPECT_FALSE(dialog.GetBox(CChooseDifficulty::kHardBox)->IsChecked());
}

TEST_F(DifficultyTest, HardAfterEasyUnchecksEasyAndOkStoresHard) {
  CChooseDifficulty dialog(&owner);
  CCheckbox* easy = dialog.GetBox(CChooseDifficulty::kEasyBox);
  CCheckbox* hard = dialog.GetBox(CChooseDifficulty::kHardBox);
  Tap(easy);
  EXPECT_EQ(dialog.GetShownWindow(), 1);
  EXPECT_FALSE(dialog.GetOkButton()->IsDisabled());
  Tap(hard);
  EXPECT_FALSE(easy->IsChecked());
  EXPECT_TRUE(hard->IsChecked());
  EXPECT_EQ(dialog.GetShownWindow(), 2);
  // Tapping the checked box again cannot clear the choice.
  Tap(hard);
  EXPECT_TRUE(hard->IsChecked());
  EXPECT_EQ(dialog.GetSelected(), 1);
  EXPECT_EQ(app->sounds->played.size(), 3u);  // a click per tap

  dialog.ButtonDepress(CChooseDifficulty::kOkId);
  EXPECT_EQ(owner.closed, std::vector<bool>{false});
  EXPECT_EQ(CurrentProfile().difficulty, 1);
  EXPECT_EQ(CurrentProfile().dirty, 1);
}

TEST_F(DifficultyTest, CancelLeavesTheProfileAndAChoiceMadeBeforeShowsChecked) {
  EditCurrentProfile().difficulty = 0;
  CChooseDifficulty dialog(&owner);
  EXPECT_TRUE(dialog.GetBox(CChooseDifficulty::kEasyBox)->IsChecked());
  EXPECT_EQ(dialog.GetSelected(), -1);  // nothing chosen in this window yet
  EXPECT_TRUE(dialog.GetOkButton()->IsDisabled());
  Tap(dialog.GetBox(CChooseDifficulty::kHardBox));
  dialog.ButtonDepress(CChooseDifficulty::kCancelId);
  EXPECT_EQ(owner.closed, std::vector<bool>{true});
  EXPECT_EQ(CurrentProfile().difficulty, 0);
}

TEST_F(DifficultyTest, PointerMovesReachTheOwner) {
  CChooseDifficulty dialog(&owner);
  dialog.MouseMove(12, 34);
  ASSERT_EQ(owner.moves.size(), 1u);
  EXPECT_EQ(owner.moves[0].x, 12);
  EXPECT_EQ(owner.moves[0].y, 34);
}

TEST_F(DifficultyTest, DisabledBoxIgnoresTapsAndPicksItsDisabledImages) {
  Stage::Image checked{}, unchecked{}, checkedOff{};
  CCheckbox box("", "", &unchecked, &checked, 7, nullptr);
  EXPECT_EQ(box.GetCurrentImage(), &unchecked);
  Tap(&box);
  EXPECT_EQ(box.GetCurrentImage(), &checked);
  box.SetDisabledImages(nullptr, &checkedOff);
  box.SetDisabled(true);
  EXPECT_EQ(box.GetCurrentImage(), &checkedOff);
  Tap(&box);
  EXPECT_TRUE(box.IsChecked());
  // Only one disabled image: it stands for both states.
  box.SetChecked(false, false);
  EXPECT_EQ(box.GetCurrentImage(), &checkedOff);
  box.SetDisabled(false);
  EXPECT_EQ(box.GetCurrentImage(), &unchecked);
}

TEST_F(DifficultyTest, PlayAsksForTheDifficultyAndHardWithOkFadesOutToTheNextScene) {
  menutest::RecordingMainScreenHost& host = mainHost.emplace(*app);
  auto* screen = new MainScreen(host);
  app->GetWidgetManager()->AddWidget(screen);
  screen->UpdateF(1.0f);    // set-up
  screen->UpdateF(121.0f);  // the 1.2 s fade-in
  ASSERT_EQ(screen->GetState(), MainScreen::kActive);

  screen->ButtonDepress(kMenuIdPlay);
  CChooseDifficulty* dialog = screen->GetDifficultyDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(app->GetWidgetManager()->HasWidget(dialog));
  Tap(dialog->GetBox(CChooseDifficulty::kHardBox));
  dialog->ButtonDepress(CChooseDifficulty::kOkId);
  EXPECT_EQ(screen->GetDifficultyDialog(), nullptr);
  EXPECT_EQ(CurrentProfile().difficulty, 1);
  EXPECT_EQ(screen->GetState(), MainScreen::kFadingOut);

  screen->UpdateF(119.0f);
  EXPECT_EQ(host.nextScenes, 0);
  screen->UpdateF(2.0f);  // past 1.2 s
  EXPECT_EQ(screen->GetState(), MainScreen::kFinished);
  for (int i = 0; i < 3; ++i) screen->UpdateF(10.0f);
  EXPECT_EQ(host.nextScenes, 1);
  // What the application does with the finished screen.
  app->GetWidgetManager()->RemoveWidget(screen);
  delete screen;
  app->ProcessSafeDeleteList();
}

}  // namespace

namespace {

TEST(CheckboxDrawGl, WithoutImagesItIsAWhiteFramedGreyBoxWithAYellowCrossWhenChecked) {
  gltest::Frame frame(480, 320, 480, 320);
  ASSERT_TRUE(frame.ok()) << "no GL ES display";
  Stage::Graphics g;
  CCheckbox box("", "", nullptr, nullptr, 0, nullptr);
  box.Resize(0, 0, 20, 20);
  const gltest::Rgba white{255, 255, 255, 255}, grey{80, 80, 80, 255}, yellow{255, 255, 0, 255};
  for (bool checked : {false, true}) {
    box.SetChecked(checked, false);
    box.Draw(&g);
    const std::vector<uint8_t> pixels = frame.ReadWindow();
    SCOPED_TRACE(checked ? "checked" : "unchecked");
    EXPECT_TRUE(gltest::Near(frame.Pixel(pixels, 0, 0), white, 8))
        << gltest::Describe(frame.Pixel(pixels, 0, 0));
    EXPECT_TRUE(gltest::Near(frame.Pixel(pixels, 10, 3), grey, 8))
        << gltest::Describe(frame.Pixel(pixels, 10, 3));
    const gltest::Rgba centre = frame.Pixel(pixels, 10, 10);
    EXPECT_TRUE(gltest::Near(centre, checked ? yellow : grey, 8)) << gltest::Describe(centre);
  }
}

}  // namespace

namespace {

class DifficultyDrawTest : public menutest::ContentTestBase {};

// The disabled OK shows its own disabled picture as drawn; the tint dims only
// its label (a tinted picture came out almost black).
TEST_F(DifficultyDrawTest, TheDisabledOkShowsItsDisabledPictureAndADimmedLabel) {
  gltest::Frame frame(480, 320, 480, 320);
  ASSERT_TRUE(frame.ok()) << "no GL ES display";
  menutest::MakeStoreWithPlayer();
  RecordingOwner owner;
  CChooseDifficulty dialog(&owner);
  PSButtonWidget* ok = dialog.GetOkButton();
  ASSERT_TRUE(ok->IsDisabled());
  ASSERT_NE(ok->disabledImage, nullptr);
  const int width = Stage::Image::GetCelWidth(ok->disabledImage);
  const int height = Stage::Image::GetCelHeight(ok->disabledImage);
  ok->Resize(0, 0, width, height);
  const Color white(255, 255, 255, 255);
  const std::vector<uint8_t> button = frame.DrawWidget(*ok, white, 480, 320);
  Stage::Graphics g;
  g.SetColor(white);
  g.FillRect(0, 0, 480, 320);
  g.DrawImage(ok->disabledImage, 0, 0);
  const std::vector<uint8_t> picture = frame.ReadWindow();
  // Left of the label the face is the picture's.
  for (int x = 4; x < 12; ++x) {
    EXPECT_TRUE(gltest::Near(frame.Pixel(button, x, height / 2), frame.Pixel(picture, x, height / 2), 6))
        << x << ": " << gltest::Describe(frame.Pixel(button, x, height / 2));
  }
  // Inside the frame the label is there, darker than the face, yet not black.
  constexpr int kFrame = 4;
  int darkest = 255;
  for (int y = kFrame; y < height - kFrame; ++y) {
    for (int x = kFrame; x < width - kFrame; ++x) darkest = std::min(darkest, frame.Pixel(button, x, y).g);
  }
  const int face = frame.Pixel(picture, width / 2, height / 2).g;
  EXPECT_LT(darkest, face - 20);
  EXPECT_GT(darkest, face / 3);
  if (HasFailure()) frame.WritePng(button, "/tmp/disabled-ok.png");
}

}  // namespace
