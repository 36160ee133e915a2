// The dialogs of the screens over the demo content, drawn headless at both
// screen sizes into a frame with a margin around the screen: nothing they
// draw may land in the margin, every label fits its button or box, and the
// typed player name stays inside the frame drawn around the name field.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/font.h"
#include "framework/graphics.h"
#include "framework/image.h"
#include "game/screens/confirm_dialog.h"
#include "game/screens/difficulty.h"
#include "game/screens/profile_dialog.h"
#include "tests/framework/gl_test_support.h"
#include "tests/game/screens/margin_canvas_test.h"
#include "tests/game/screens/menu_test_support.h"

namespace {

// The frame is the next whole multiple of the phone's 480x320 beyond the
// screen (the stand-in's windows come in such sizes), the screen in its middle.
using margintest::kMarginX;
using margintest::kMarginY;
using margintest::kTolerance;
// A colour that no dialog draws: the screen behind the dialog.
const Color kScreen{0, 160, 160, 255};

gltest::Rgba ToRgba(const Color& c) {
  return {c.r, c.g, c.b, c.a};
}

class DialogLayoutTest : public margintest::MarginCanvasTest {
 protected:
  void TearDown() override {
    root->RemoveAllWidgets(false, false);
    MarginCanvasTest::TearDown();
  }

  // The dialog's own drawing unclipped (so that anything beyond the screen
  // reaches the margin), then its children as the widget manager draws them.
  std::vector<uint8_t> Draw(Stage::Widget* dialog) {
    Stage::Graphics g;
    canvas->Clear(g, kScreen);
    margintest::MarginCanvas::DrawWindow(g, dialog);
    return frame->ReadWindow();
  }

  // Every margin pixel keeps the margin's colour.
  void ExpectNothingOutsideTheScreen(const std::vector<uint8_t>& pixels, const char* what) {
    const int stray = canvas->Stray(pixels);
    EXPECT_EQ(stray, 0) << what << ": pixels drawn outside the screen";
    if (stray != 0 && std::getenv("AL_KEEP_FRAMES"))
      frame->WritePng(pixels, std::string("/tmp/") + what + ".png");
  }

  // Children lie on the screen and their labels fit them.
  void ExpectChildrenWhole(Stage::Widget* dialog, const char* what) {
    for (Stage::Widget* child : dialog->GetChildren()) {
      const Stage::TRect<int> r = child->GetRect();
      EXPECT_GE(r.x, 0) << what;
      EXPECT_GE(r.y, 0) << what;
      EXPECT_LE(r.x + r.width, width) << what;
      EXPECT_LE(r.y + r.height, height) << what;
      if (auto* button = dynamic_cast<PSButtonWidget*>(child); button && button->labelFont) {
        EXPECT_LE(button->labelFont->StringWidth(button->label), r.width) << what << ": " << button->label;
      }
      if (auto* box = dynamic_cast<CCheckbox*>(child); box && box->GetFont()) {
        EXPECT_LE(box->GetFont()->StringWidth(box->GetLabel()), r.width) << what << ": " << box->GetLabel();
      }
    }
  }

  // Drawn with nothing outside the screen and with whole children; the pixels.
  std::vector<uint8_t> CheckDrawn(Stage::Widget* dialog, const char* what) {
    std::vector<uint8_t> pixels = Draw(dialog);
    ExpectNothingOutsideTheScreen(pixels, what);
    ExpectChildrenWhole(dialog, what);
    return pixels;
  }

  void ExpectCaptionOnScreen(const InfoWindowRenderer* caption, const char* what) {
    ASSERT_NE(caption, nullptr) << what;
    EXPECT_LE(caption->GetWidth(), width) << what;
  }

  menutest::QuietWindowOwner owner;
};

TEST_P(DialogLayoutTest, TheDifficultyChoiceStaysOnTheScreenWithWholeLabels) {
  ASSERT_TRUE(frame->ok()) << "no GL ES display";
  auto* dialog = new CChooseDifficulty(&owner);
  root->AddWidget(dialog);
  const std::function<void()> choices[] = {
      [] {}, [&] { dialog->GetBox(CChooseDifficulty::kEasyBox)->MouseDown(1, 1, 1); },
      [&] { dialog->GetBox(CChooseDifficulty::kHardBox)->MouseDown(1, 1, 1); }};
  for (int shown = 0; shown < 3; ++shown) {
    choices[shown]();
    ASSERT_EQ(dialog->GetShownWindow(), shown);
    const InfoWindowRenderer* window = dialog->GetWindow(shown);
    ExpectCaptionOnScreen(window, "difficulty text");
    // Between the boxes above and the OK button below.
    const int top = ScreenSize::Y(205) + MenuOffsetY;
    const CCheckbox* box = dialog->GetBox(CChooseDifficulty::kEasyBox);
    EXPECT_GE(top, box->GetY() + box->GetHeight());
    EXPECT_LE(top + window->GetHeight(), dialog->GetOkButton()->GetY());
    CheckDrawn(dialog, "difficulty");
  }
  root->RemoveWidget(dialog);
  delete dialog;
}

TEST_P(DialogLayoutTest, TheProfilePagesStayOnTheScreenAndTheTypedNameInsideItsFrame) {
  ASSERT_TRUE(frame->ok()) << "no GL ES display";
  auto* dialog = new Profile(&owner);
  root->AddWidget(dialog);
  CheckDrawn(dialog, "profile list");
  dialog->BeginDelete();
  ExpectCaptionOnScreen(dialog->GetDeleteCaption(), "delete caption");
  CheckDrawn(dialog, "profile delete");

  dialog->BeginNewPlayer();
  ExpectCaptionOnScreen(dialog->GetNewPlayerCaption(), "new-player caption");
  dialog->GetNameField()->SetText("WMWMWMW");  // the widest name the field takes
  const std::vector<uint8_t> pixels = CheckDrawn(dialog, "profile name entry");
  // Beside the small frame, across the field's rows, only the screen shows.
  Stage::Image* small = MenuImage("IMAGE_PROFILE_FRAME_SMALL");
  ASSERT_NE(small, nullptr);
  const int frameLeft = width / 2 - Stage::Image::GetWidth(small) / 2;
  const int frameRight = frameLeft + Stage::Image::GetWidth(small);
  const Stage::TRect<int> field = dialog->GetNameField()->GetRect();
  int outside = 0;
  for (int y = field.y; y < field.y + field.height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (x >= frameLeft && x < frameRight) continue;
      outside +=
          gltest::Near(frame->Pixel(pixels, kMarginX + x, kMarginY + y), ToRgba(kScreen), kTolerance) ? 0 : 1;
    }
  }
  EXPECT_EQ(outside, 0) << "the typed name reaches past the frame around it";
  root->RemoveWidget(dialog);
  delete dialog;
}

TEST_P(DialogLayoutTest, TheConfirmationsStayOnTheScreenWithWholeLabels) {
  ASSERT_TRUE(frame->ok()) << "no GL ES display";
  class : public Stage::ButtonListener {
  } listener;
  std::vector<std::unique_ptr<ConfirmDialogBase>> dialogs;
  dialogs.push_back(std::make_unique<NewGameDialog>(&owner));
  dialogs.push_back(std::make_unique<ExitMainMenuDialog>(&listener));
  // The darkening windows lay their buttons out below a backdrop image drawn
  // for the screen size; the demo has its images for 480x320 only.
  if (width == 480) {
    dialogs.push_back(std::make_unique<ConfirmSkipPuzzleDlg>(nullptr, false));
    dialogs.push_back(std::make_unique<TutorialCloseDlg>());
  }
  for (auto& dialog : dialogs) {
    root->AddWidget(dialog.get());
    ExpectCaptionOnScreen(dialog->GetCaption(), "confirmation caption");
    CheckDrawn(dialog.get(), "confirmation");
    root->RemoveWidget(dialog.get());
  }
}

INSTANTIATE_TEST_SUITE_P(BothScreens, DialogLayoutTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Retina960x640") : std::string("Screen480x320");
                         });

}  // namespace
