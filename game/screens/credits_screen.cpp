/*
 * Scrolls the credit lines upward through a framed area, starting over when the list has run out.
 * UpdateF moves scrollY_, and Draw shifts the whole list by it and clips it to TextArea. The
 * scroll figures and the text's centre are worked out once in the constructor, while the frame and
 * text area follow the screen size at each call. The Back button is made in the constructor, joins
 * the widget tree in AddedToManager and is deleted by the destructor.
 */
#include "game/screens/credits_screen.h"

#include "engine/resource_manager.h"
#include "framework/app_base.h"
#include "framework/font.h"
#include "framework/graphics.h"
#include "framework/image.h"
#include "game/app/launch_globals.h"
#include "game/app/screen_size.h"
#include "game/screens/menus.h"

namespace {

constexpr Color kBlack{0, 0, 0, 255};
constexpr Color kHeading{128, 0, 0, 255};

const Orix::particle_system_definition* HighlightParticles() {
  Stage::AppBase* app = Stage::AppBase::Get();
  ResourceManager* resources = app != nullptr ? app->GetResourceManager() : nullptr;
  return resources != nullptr ? resources->GetParticleSystem("PS_BUTTON_HIGHLIGHT") : nullptr;
}

}  // namespace

// The whole-number figures multiply before they divide and round down: a height of 320 gives start
// 236, end 64 and a speed of about 20.8.
CreditsScroll CreditsScroll::ForHeight(int height) {
  return {height * 568 / 768, height * 155 / 768, 50.0f * static_cast<float>(height) / 768.0f};
}

CreditsScreen::CreditsScreen(Stage::ButtonListener* listener)
    : listener_(listener),
      backButton_(nullptr),
      frameImage_(MenuImage("IMAGE_FRAME_CREDITS")),
      font_(MenuFont("FONT_MENU_PLAYER_NAME")),
      scroll_(CreditsScroll::ForHeight(ScreenSize::height)),
      textX_(static_cast<float>(ScreenSize::width / 2)),
      scrollY_(static_cast<float>(scroll_.start)) {
  backButton_ = CreateMenuButton(
      kMenuIdCreditsBack, MenuImage("IMAGE_BUTTON_MINI"), MenuImage("IMAGE_BUTTON_MINI_HOVER"),
      static_cast<float>(ScreenSize::width / 2), static_cast<float>(ScreenSize::Y(620) + MenuOffsetY),
      listener_, HighlightParticles(), true);
  backButton_->downImage = MenuImage("IMAGE_BUTTON_MINI_ON");
  SetMenuButtonLabel(backButton_, CommonString("BUTTON_BACK"), MenuFont("FONT_MENU_BUTTON"), kBlack,
                     kMenuLabelCentred);
}

CreditsScreen::~CreditsScreen() {
  DetachAndDelete(backButton_);
}

void CreditsScreen::AddedToManager(Stage::WidgetManager* manager) {
  PSOwnerWidget::AddedToManager(manager);
  Resize(0, 0, ScreenSize::width, ScreenSize::height);
  AddWidget(backButton_);
}

void CreditsScreen::RemovedFromManager(Stage::WidgetManager* manager) {
  // This only takes the button out of the tree; it still exists afterwards, so the screen can be
  // added again.
  RemoveWidget(backButton_);
  PSOwnerWidget::RemovedFromManager(manager);
}

int CreditsScreen::LineHeight() const {
  return font_ != nullptr ? font_->GetHeight() : 0;
}

void CreditsScreen::UpdateF(float elapsed) {
  PSOwnerWidget::UpdateF(elapsed);
  // The factor 0.01 turns hundredths of a second into seconds: on a 768-high screen an elapsed of
  // 2 moves the list up by 1.
  scrollY_ -= elapsed * 0.01f * scroll_.speed;
  // Once the last line has passed the top of the text area the list starts again from below.
  const float listHeight = static_cast<float>(kCreditsLineCount) * static_cast<float>(LineHeight());
  // On a 768-high screen a list 2000 high goes back to 568 once scrollY_ drops below 155 - 2000 =
  // -1845.
  if (scrollY_ + listHeight < static_cast<float>(scroll_.end)) scrollY_ = static_cast<float>(scroll_.start);
  MarkDirty();
}

Stage::TRect<int> CreditsScreen::FrameRect() const {
  const int x = ScreenSize::X(122);
  const int width = ScreenSize::width - 2 * x;
  if (frameImage_ == nullptr) return {x, ScreenSize::Y(220), width, 0};
  const int imageWidth = Stage::Image::GetWidth(frameImage_);
  const int imageHeight = Stage::Image::GetHeight(frameImage_);
  // Height follows width to keep the picture's shape: 390 x 200 drawn 780 wide becomes 400 high.
  // The test keeps a zero width out of the division.
  const int height = imageWidth > 0 ? imageHeight * width / imageWidth : imageHeight;
  return {x, ScreenSize::Y(220), width, height};
}

Stage::TRect<int> CreditsScreen::TextArea() const {
  const int width = ScreenSize::width;
  const int border = ScreenSize::Y(25);
  const Stage::TRect<int> frame = FrameRect();
  // Centred across the screen, not measured from the frame's sides: a width of 1024 gives x 199
  // and width 627.
  return {width / 2 - width * 627 / 2048, frame.y + border, width * 627 / 1024, frame.height - 2 * border};
}

void CreditsScreen::Draw(Stage::Graphics* g) {
  g->PushState();
  g->ClipRect(0, 0, ScreenSize::width, ScreenSize::height);
  const Stage::TRect<int> frame = FrameRect();
  if (frameImage_ != nullptr) g->DrawImageStretched(frameImage_, frame.x, frame.y, frame.width, frame.height);
  const Stage::TRect<int> area = TextArea();
  g->ClipRect(area.x, area.y, area.width, area.height);
  if (font_ != nullptr) {
    g->SetColor(kBlack);
    g->SetFont(font_);
    g->TranslateF(textX_, scrollY_);
    const int lineHeight = LineHeight();
    bool firstLineSeen = false;
    for (size_t i = 0; i < kCreditsLineCount; ++i) {
      const std::string& line = CreditsText[i];
      g->DrawString(line, -font_->StringWidth(line) / 2, static_cast<int>(i) * lineHeight);
      // Headings (after an empty line) and the line after the first text line are dark red.
      const bool firstLine = !line.empty() && !firstLineSeen;
      firstLineSeen = firstLineSeen || firstLine;
      // The colour is set after drawing, so it applies to the next line. For "A", "B", "", "C",
      // "D" the lines B and C come out dark red, A and D black.
      g->SetColor(line.empty() || firstLine ? kHeading : kBlack);
    }
  }
  g->PopState();
}
