// The demo frame: a label in the DejaVu fixture font, the four looks of an
// image button and a yes/no dialog, drawn through the widget manager from
// the fixture atlas and written to "fonts_demo.png" in the build folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/button_widget.h"
#include "framework/dialog.h"
#include "framework/graphics.h"
#include "framework/image_font.h"
#include "framework/tiles_atlas.h"
#include "framework/widget_manager.h"
#include "platform/kd_file.h"
#include "tests/framework/font_test_support.h"
#include "tests/framework/gl_test_support.h"

namespace {

using gltest::Rgba;

// A backdrop with one line of text.
class LabelScreen : public Stage::Widget {
 public:
  explicit LabelScreen(Stage::Font* font) : font_(font) {}
  void Draw(Stage::Graphics* g) override {
    g->SetColor(Color(24, 28, 48, 255));
    g->FillRect(0, 0, width_, height_);
    g->SetFont(font_);
    g->SetColor(Color(255, 230, 140, 255));
    g->DrawString("Fonts, buttons and dialogs", 20, 34);
  }

 private:
  // Borrowed, not owned: the test declares its font before the screen, so the font outlives it.
  Stage::Font* font_;
};

// Holds a look without pointer input: over and held as asked.
class DemoButton : public Stage::ButtonWidget {
 public:
  using ButtonWidget::ButtonWidget;
  // Writes the base class's state flags directly, so a look can be drawn without pointer events.
  // The pressed look is asked for with both flags set, as when a pointer is held down over the
  // button.
  void Force(bool over, bool down) {
    isOver_ = over;
    isDown_ = down;
  }
};

TEST(FontDemo, DrawsLabelButtonLooksAndDialog) {
  mountRemoveAll();
  // Mounted before the app is made, because TestApp reads its atlas from the mounted folder on
  // construction.
  ASSERT_NE(mountAdd(fileMountInit, (fonttest::FixtureDir() / "app").c_str()), nullptr);
  gltest::Frame frame(480, 320, 480, 320);
  ASSERT_TRUE(frame.ok()) << "no GL ES display";
  {
    // The inner block ends the life of the app, the fonts and the widgets while the frame still
    // exists and the folder is still mounted.
    fonttest::TestApp app;
    Stage::WidgetManager* manager = app.GetWidgetManager();
    manager->Resize(480, 320);
    Stage::ImageFont label(&app, "res/fonts/label.txt");
    Stage::ImageFont body(&app, "res/fonts/body.txt");
    ASSERT_TRUE(label.fontData->initialized && body.fontData->initialized);

    LabelScreen screen(&label);
    screen.Resize(0, 0, 480, 320);
    manager->AddWidget(&screen);

    const char* looks[] = {"normal", "over", "down", "disabled"};
    std::vector<std::unique_ptr<DemoButton>> buttons;
    for (int i = 0; i < 4; ++i) {
      auto button = std::make_unique<DemoButton>(i, nullptr);
      button->normalImage = app.GetImage("res/ui/button_normal.png");
      button->overImage = app.GetImage("res/ui/button_over.png");
      button->downImage = app.GetImage("res/ui/button_down.png");
      button->disabledImage = app.GetImage("res/ui/button_disabled.png");
      ASSERT_NE(button->disabledImage, nullptr);
      button->label = looks[i];
      button->SetFonts(&body, nullptr);
      button->SetColor(Stage::ButtonWidget::kColorLabel, Color(255, 255, 255, 255));
      button->SetColor(Stage::ButtonWidget::kColorLabelOver, Color(255, 255, 160, 255));
      // Buttons 80 wide stand 110 apart, at x 20, 130, 240 and 350, so the last one ends at 430,
      // inside the 480 of the frame.
      button->Resize(20 + 110 * i, 56, 80, 24);
      manager->AddWidget(button.get());
      // The manager already holds the raw pointer. Neither moving the unique_ptr nor growing the
      // vector moves the button itself, so that pointer stays valid.
      buttons.push_back(std::move(button));
    }
    buttons[1]->Force(true, false);
    buttons[2]->Force(true, true);
    buttons[3]->SetDisabled(true);

    auto* dialog = new Stage::Dialog(app.GetImage("res/ui/dialog_frame.png"),
                                     app.GetImage("res/ui/button_frame.png"), 5, true, "Save the game?",
                                     "Your progress is kept in the profile.", "", Stage::Dialog::kModeYesNo);
    dialog->SetHeaderFont(&label);
    dialog->SetLinesFont(&body);
    dialog->SetButtonFont(&body);
    // The height is asked for at the same width the dialog then gets, and after the fonts are set,
    // since the space the text takes depends on them.
    dialog->Resize(90, 110, 300, dialog->GetPreferredHeight(300));
    manager->AddWidget(dialog);
    EXPECT_EQ(dialog->yesButton->GetWidth(), 122);

    manager->MarkAllDirty();
    manager->DrawScreen();
    const std::vector<uint8_t> pixels = frame.ReadWindow();
    // FixtureDir ends in "fonts", so two steps up also leave the fixture folder: /b/fixtures/fonts
    // gives /b/fonts_demo.png.
    const std::filesystem::path png = fonttest::FixtureDir().parent_path().parent_path() / "fonts_demo.png";
    frame.WritePng(pixels, png.string());

    const Rgba want[] = {{40, 90, 200, 255}, {60, 170, 230, 255}, {20, 50, 120, 255}, {120, 120, 120, 255}};
    for (int i = 0; i < 4; ++i) {
      // Probes three pixels in from the top-left corner, where the look's own colour is expected;
      // for "down", i = 2, that is (243, 59).
      const Rgba got = frame.Pixel(pixels, 20 + 110 * i + 3, 56 + 3);
      EXPECT_TRUE(gltest::Near(got, want[i], 9)) << looks[i] << ": " << gltest::Describe(got);
    }
    // The dialog starts at x 90, so this is its leftmost column, halfway down: the left border of
    // the frame image.
    const Rgba frameEdge = frame.Pixel(pixels, 90, 110 + dialog->GetHeight() / 2);
    EXPECT_TRUE(gltest::Near(frameEdge, {230, 200, 60, 255}, 9)) << gltest::Describe(frameEdge);
    const Rgba buttonFace = frame.Pixel(pixels, dialog->yesButton->GetX() + 4, dialog->yesButton->GetY() + 4);
    EXPECT_TRUE(gltest::Near(buttonFace, {30, 110, 60, 255}, 9)) << gltest::Describe(buttonFace);

    // The manager holds plain pointers, so the widgets are taken out before they are destroyed:
    // the dialog is deleted by hand, the buttons and the screen go at the end of the block.
    manager->RemoveWidget(dialog);
    delete dialog;
    for (auto& button : buttons) manager->RemoveWidget(button.get());
    manager->RemoveWidget(&screen);
  }
  mountRemoveAll();
}

}  // namespace
