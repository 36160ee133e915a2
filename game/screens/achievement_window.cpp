/*
 * Shows a grid of achievement pictures and, once one is clicked, a detail panel over it. The
 * constructor fills the shared AchievementIconRects first, since framing, drawing and hit testing
 * all read them. selected_ decides the mode: MouseUp sets it, builds the panel's frame and then
 * places its button, and ButtonDepress clears it again. Drawing works its rectangles out anew from
 * the layout methods, so those must agree with the sizes used when the frame was made.
 */
#include "game/screens/achievement_window.h"

#include <algorithm>

#include "framework/app_base.h"
#include "framework/font.h"
#include "framework/graphics.h"
#include "framework/image.h"
#include "game/app/achievement_manager.h"
#include "game/app/game_trace.h"
#include "game/app/launch_globals.h"
#include "game/app/screen_size.h"
#include "game/screens/window_frames.h"

namespace Achievements {
namespace {

const Color kBlack{0, 0, 0, 255};
const Color kDetailShade{0, 0, 0, 50};
constexpr int kLineSpacing = -1;
constexpr int kJustifyCentred = 0;
constexpr int kRowLength = 5;

Stage::Font* CaptionFont() {
  return MenuFont("FONT_MENU_BUTTON");
}

Stage::Font* TextFont() {
  return MenuFont("FONT_BELTPACK");
}

// A line of the caption font centred across the screen, baseline at y.
Stage::TRect<int> CentredLine(int baseline, const std::string& text) {
  Stage::Font* font = CaptionFont();
  if (font == nullptr) return {ScreenSize::width / 2, baseline, 0, 0};
  const int width = font->StringWidth(text);
  // Turns a baseline into a top edge: on a screen 1024 wide, a text 200 wide with ascent 20 and
  // baseline 103 starts at x 412, y 83.
  return {ScreenSize::width / 2 - width / 2, baseline - font->GetAscent(), width, font->GetHeight()};
}

// The picture shrunk (never grown) to fit the box, keeping its shape, centred in it.
Stage::TRect<int> Fit(const Stage::Image* image, const Stage::TRect<int>& box) {
  if (image == nullptr) return {box.x + box.width / 2, box.y + box.height / 2, 0, 0};
  const int w = Stage::Image::GetWidth(image);
  const int h = Stage::Image::GetHeight(image);
  // Keeps a picture without size from causing a division by zero below.
  if (w <= 0 || h <= 0) return {box.x, box.y, 0, 0};
  // The 1.0 in the minimum is what prevents growing. A 256x128 picture in a 128x128 box gets scale
  // 0.5, becomes 128x64 and sits 32 below the box's top.
  const float scale = std::min({1.0f, static_cast<float>(box.width) / static_cast<float>(w),
                                static_cast<float>(box.height) / static_cast<float>(h)});
  const int fw = static_cast<int>(static_cast<float>(w) * scale);
  const int fh = static_cast<int>(static_cast<float>(h) * scale);
  return {box.x + (box.width - fw) / 2, box.y + (box.height - fh) / 2, fw, fh};
}

// A frame placed so that the area inside its border is the given rectangle.
Stage::TRect<int> FrameAround(const InfoWindowRenderer& frame, const Stage::TRect<int>& inside) {
  // The content rectangle is relative to the frame's corner. With a border 20 wide and 30 high, an
  // inside at 100,100 puts the frame at 80,70.
  const Stage::TRect<int> inner = frame.GetContentRect();
  return {inside.x - inner.x, inside.y - inner.y, frame.GetWidth(), frame.GetHeight()};
}

void DrawFrame(Stage::Graphics* g, const InfoWindowRenderer& frame, const Stage::TRect<int>& at) {
  // Draw is handed the frame's middle, so half the size is added to the corner.
  frame.Draw(g, static_cast<float>(at.x + frame.GetWidth() / 2), static_cast<float>(at.y + frame.GetHeight() / 2));
}

// The grid's frame holds the caption (baseline at H*103/768) and every cell.
Stage::TRect<int> GridInside() {
  const int gap = FramedWindowGap();
  Stage::TRect<int> cells = AchievementIconRects[0];
  // Starts from the first cell and widens to the bounds of the whole grid, which LayOutGrid must
  // have filled by now.
  int right = cells.x + cells.width, bottom = cells.y + cells.height;
  for (const Stage::TRect<int>& cell : AchievementIconRects) {
    cells.x = std::min(cells.x, cell.x);
    cells.y = std::min(cells.y, cell.y);
    right = std::max(right, cell.x + cell.width);
    bottom = std::max(bottom, cell.y + cell.height);
  }
  const Stage::TRect<int> caption = CentredLine(ScreenSize::height * 103 / 768, CommonString("ACHIEVEMENT_CAPTION"));
  const int left = std::min(cells.x, caption.x) - gap;
  const int top = std::min(cells.y, caption.y) - gap;
  right = std::max(right, caption.x + caption.width) + gap;
  // The caption can widen the area to the left, right and top; the bottom comes from the cells
  // alone.
  return {left, top, right - left, bottom + gap - top};
}

// The cells of the grid on the logical screen: two rows of five and a short
// row of four half a step to the right.
void LayOutGrid(int w, int h) {
  // Multiplying before dividing keeps the integer precision. On 1024x768 the cells are 137 square
  // and 152 apart, starting at x 141, with rows at y 142, 298 and 454.
  const int cellWidth = w * 137 / 1024;
  const int cellHeight = h * 137 / 768;
  const int x0 = w * 141 / 1024;
  const int step = w * 15 / 1024 + cellWidth;
  const int rowTops[3] = {h * 142 / 768, cellHeight + h * 142 / 768 + h * 19 / 768,
                          (h * 19 / 768 + cellHeight) * 2 + h * 142 / 768};
  for (int index = 0; index < static_cast<int>(kAchievementIconCount); ++index) {
    const int row = index / kRowLength;
    const int column = index % kRowLength;
    // The short row adds half a step: on 1024x768, index 12 is row 2, column 2, so x = 141 + 152 *
    // 2.5 = 521.
    const int x = row < 2 ? x0 + step * column
                          : static_cast<int>(static_cast<float>(x0) + static_cast<float>(step) * (column + 0.5f));
    AchievementIconRects[index] = Stage::TRect<int>(x, rowTops[row], cellWidth, cellHeight);
  }
}

std::unique_ptr<PSButtonWidget> MakeButton(int id, int y, Stage::ButtonListener* listener) {
  std::unique_ptr<PSButtonWidget> button(CreateMenuButton(id, MenuImage("IMAGE_BUTTON_MINI"),
                                                          MenuImage("IMAGE_BUTTON_MINI_HOVER"),
                                                          static_cast<float>(ScreenSize::width / 2),
                                                          static_cast<float>(y), listener, nullptr, true));
  button->downImage = MenuImage("IMAGE_BUTTON_MINI_ON");
  button->disabledImage = MenuImage("IMAGE_BUTTON_MINI_DIS");
  SetMenuButtonLabel(button.get(), CommonString("BUTTON_OK"), MenuFont("FONT_MENU_BUTTON"), kBlack, kMenuLabelCentred);
  return button;
}

// Null both without a manager and when the manager returns none for the index, so callers test the
// result.
const CAchievement* AchievementAt(int index) {
  const AchievementManager* manager = AchievementManager::Instance();
  return manager ? manager->Get(index) : nullptr;
}

std::string IndexedText(const char* format, int index) {
  return CommonString(AchievementTextKey(format, index));
}

}  // namespace

AchievementWnd::AchievementWnd(AchievementWindowHost* host) : host_(host) {
  const int w = ScreenSize::width;
  const int h = ScreenSize::height;
  // Must come before GridInside below, which measures the cells.
  LayOutGrid(w, h);
  close_ = MakeButton(kButtonClose, h * 690 / 768, this);
  // Moved into the panel's bottom band once an achievement is chosen.
  detailClose_ = MakeButton(kButtonDetailClose, h * 530 / 768, this);
  if (std::shared_ptr<WindowFrames> frames = MenuWindowFrames()) {
    const Stage::TRect<int> inside = GridInside();
    gridFrame_ = frames->CreateFrameWindow(kWindowAchievements, inside.width, inside.height, std::string());
  }
  // Needs detailClose_ to exist already, because ButtonBand adds that button's height to the
  // frame.
  MakeDetailFrame();
}

// The panel's picture is as tall as the room below the name in a panel of
// the usual height (H*220/768 inside), at most its own size; the panel grows
// when the description needs more, and holds its OK button in a band along
// its bottom, so that the button covers none of the grid's pictures.
void AchievementWnd::MakeDetailFrame() {
  std::shared_ptr<WindowFrames> frames = MenuWindowFrames();
  if (!frames) return;
  const int gap = FramedWindowGap();
  const int width = ScreenSize::width * 480 / 1024;
  const int usual = ScreenSize::height * 220 / 768;
  Stage::Font* caption = CaptionFont();
  const int nameHeight = caption ? caption->GetHeight() : 0;
  int needed = usual;
  if (selected_) {
    // Three gaps are taken off: above the name, below it and under the picture. With usual 220, a
    // name 30 high and gap 10, the side is 160.
    const int side = std::max(0, usual - nameHeight - 3 * gap);
    const std::string description = IndexedText(kAchievementDescKey, selected_->index);
    // The wrapping width must equal textWidth in DetailLayout, or the height measured here would
    // not fit the text drawn there. With width 480, gap 10 and side 160 it is 290.
    const int textHeight = WrappedTextHeight(TextFont(), width - 3 * gap - side, description);
    // Continuing those numbers, a text 200 high needs 30 + 30 + 200 = 260, so the panel grows by
    // 40; a text of 160 or less leaves it at 220.
    needed = 3 * gap + nameHeight + std::max(side, textHeight);
  }
  detailFrame_ =
      frames->CreateFrameWindow(kWindowAchievements, width, std::max(usual, needed) + ButtonBand(), std::string());
}

int AchievementWnd::ButtonBand() const {
  // One gap separates the button from the bottom edge; without a button only that gap remains.
  return (detailClose_ ? detailClose_->GetHeight() : 0) + FramedWindowGap();
}

void AchievementWnd::PlaceDetailButton() {
  const Stage::TRect<int> at = DetailLayout().button;
  // Without a frame or a selection the layout is empty, its button width is 0, and the button
  // keeps its present place.
  if (detailClose_ && at.width > 0) detailClose_->Resize(at.x, at.y, at.width, at.height);
}

AchievementWnd::Layout AchievementWnd::GetLayout() const {
  return selected_ ? DetailLayout() : GridLayout();
}

AchievementWnd::Layout AchievementWnd::GridLayout() const {
  Layout layout;
  layout.inside = GridInside();
  if (gridFrame_) layout.frame = FrameAround(*gridFrame_, layout.inside);
  layout.caption = CentredLine(ScreenSize::height * 103 / 768, CommonString("ACHIEVEMENT_CAPTION"));
  return layout;
}

AchievementWnd::Layout AchievementWnd::DetailLayout() const {
  Layout layout;
  if (!detailFrame_ || !selected_) return layout;
  const int w = ScreenSize::width;
  const int h = ScreenSize::height;
  const int gap = FramedWindowGap();
  // The top stays where a panel of the usual height centred on H/2 - H*100/768 has it.
  const Stage::TRect<int> inner = detailFrame_->GetContentRect();
  // Frame height less content height is the border's share. With borders of 40 in total on a
  // height of 768, this is 260 and the top lies at 384 - 100 - 130 = 154; a taller panel grows
  // downwards only.
  const int usualHeight = detailFrame_->GetHeight() - inner.height + h * 220 / 768;
  layout.frame = {w / 2 - detailFrame_->GetWidth() / 2, h / 2 - h * 100 / 768 - usualHeight / 2,
                  detailFrame_->GetWidth(), detailFrame_->GetHeight()};
  layout.inside = {layout.frame.x + inner.x, layout.frame.y + inner.y, inner.width, inner.height};
  Stage::Font* caption = CaptionFont();
  // The ascent added here is taken off again by CentredLine, so the name's top lies exactly one
  // gap below the inside's top.
  layout.caption = CentredLine(layout.inside.y + gap + (caption ? caption->GetAscent() : 0),
                               IndexedText(kAchievementNameKey, selected_->index));
  const int top = layout.caption.y + layout.caption.height + gap;
  const int contentBottom = layout.inside.y + layout.inside.height - ButtonBand();
  // What is left between the name and the button band, less a gap at each end. Picture and text
  // are each centred in this height.
  const int room = contentBottom - gap - top;
  // Same formula as in MakeDetailFrame; change both together.
  const int side = std::max(0, h * 220 / 768 - layout.caption.height - 3 * gap);
  layout.picture = Fit(selected_->image, {layout.inside.x + gap, top + (room - side) / 2, side, side});
  const int textX = layout.inside.x + 2 * gap + side;
  const int textWidth = layout.inside.x + layout.inside.width - gap - textX;
  const std::string description = IndexedText(kAchievementDescKey, selected_->index);
  const int textHeight = WrappedTextHeight(TextFont(), textWidth, description);
  // A text taller than the room starts at the top instead of rising into the name.
  layout.text = {textX, top + std::max(0, room - textHeight) / 2, textWidth, textHeight};
  if (detailClose_) {
    const int buttonWidth = detailClose_->GetWidth(), buttonHeight = detailClose_->GetHeight();
    // The band is the button's height plus one gap, so the button's top edge falls exactly on
    // contentBottom.
    layout.button = {w / 2 - buttonWidth / 2, layout.inside.y + layout.inside.height - gap - buttonHeight, buttonWidth,
                     buttonHeight};
  }
  return layout;
}

Stage::TRect<int> AchievementWnd::PictureRect(int index) const {
  // Guards the array access below; an index outside the grid gives an empty rectangle.
  if (index < 0 || index >= static_cast<int>(kAchievementIconCount)) return {};
  const CAchievement* achievement = AchievementAt(index);
  return Fit(achievement ? achievement->image : nullptr, AchievementIconRects[index]);
}

AchievementWnd::~AchievementWnd() {
  // The buttons leave the widget tree before their owners delete them, or the tree would be left
  // with dangling pointers.
  for (PSButtonWidget* button : {close_.get(), detailClose_.get()}) {
    if (button && HasWidget(button)) RemoveWidget(button);
  }
}

void AchievementWnd::AddedToManager(Stage::WidgetManager* manager) {
  PSOwnerWidget::AddedToManager(manager);
  // With the window's corner at 0,0, click positions and AchievementIconRects share one origin.
  Resize(0, 0, ScreenSize::width, ScreenSize::height);
  if (close_ && !HasWidget(close_.get())) AddWidget(close_.get());
  // Each opening starts where the last one was left: the detail panel stays.
  if (selected_ && detailClose_ && !HasWidget(detailClose_.get())) AddWidget(detailClose_.get());
  GameTrace("window: achievements");
}

void AchievementWnd::RemovedFromManager(Stage::WidgetManager* manager) {
  // The buttons are owned here: they leave the tree without being deleted.
  for (PSButtonWidget* button : {close_.get(), detailClose_.get()}) {
    if (button && HasWidget(button)) RemoveWidget(button);
  }
  PSOwnerWidget::RemovedFromManager(manager);
}

void AchievementWnd::MouseUp(int x, int y, int clickCount) {
  PSOwnerWidget::MouseUp(x, y, clickCount);
  // A press whose touch was cancelled opens no achievement where it was held.
  if (selected_ || Stage::ReleaseEndsACancelledPress()) return;
  for (int index = 0; index < static_cast<int>(kAchievementIconCount); ++index) {
    const Stage::TRect<int>& cell = AchievementIconRects[index];
    // The right and bottom edges are excluded: a cell at x 141 and 137 wide takes 141 to 277.
    if (x < cell.x || x >= cell.x + cell.width || y < cell.y || y >= cell.y + cell.height) continue;
    const CAchievement* achievement = AchievementAt(index);
    if (!achievement) continue;
    // Set before the two calls below: MakeDetailFrame measures this achievement's description, and
    // PlaceDetailButton needs both the selection and the new frame.
    selected_ = achievement;
    MakeDetailFrame();
    PlaceDetailButton();
    GameTrace("window: achievement %d", index);
    if (detailClose_ && !HasWidget(detailClose_.get())) AddWidget(detailClose_.get());
    // The grid's own button stays off until the panel is closed, so the window cannot be left
    // through it with the panel open.
    if (close_) close_->SetDisabled(true);
  }
}

void AchievementWnd::ButtonDepress(int id) {
  switch (id) {
    case kButtonClose:
      // The window leaves its parent before the host is asked to bring the menu back.
      if (GetParent()) GetParent()->RemoveWidget(this);
      if (host_) host_->ReopenMenu();
      return;
    case kButtonDetailClose:
      // This alone stops the panel from being drawn; detailFrame_ stays and is replaced at the
      // next choice.
      selected_ = nullptr;
      if (detailClose_ && HasWidget(detailClose_.get())) RemoveWidget(detailClose_.get());
      if (close_) close_->SetDisabled(false);
      return;
    default:
      return;
  }
}

void AchievementWnd::Draw(Stage::Graphics* g) {
  const Layout grid = GridLayout();
  if (gridFrame_) DrawFrame(g, *gridFrame_, grid.frame);
  g->SetFont(CaptionFont());
  g->SetColor(kBlack);
  DrawCenteredLine(g, ScreenSize::height * 103 / 768, CommonString("ACHIEVEMENT_CAPTION"));
  g->SetColorizeImages(true);
  for (int index = 0; index < static_cast<int>(kAchievementIconCount); ++index) {
    const CAchievement* achievement = AchievementAt(index);
    if (!achievement || !achievement->image) continue;
    // White keeps the picture's own colours, so only the alpha tells locked from unlocked.
    g->SetColor(Color(255, 255, 255, achievement->unlocked ? 255 : kLockedAlpha));
    const Stage::TRect<int> at = PictureRect(index);
    g->DrawImageStretched(achievement->image, at.x, at.y, at.width, at.height);
  }
  // Switched off again so that the drawing that follows is not tinted.
  g->SetColorizeImages(false);
  if (selected_) DrawDetail(g);
  // The base class draws last, so that the buttons lie over the panel and its shade.
  PSOwnerWidget::Draw(g);
}

// Needs selected_ to be set, which Draw checks. The shade goes first and dims the whole grid
// behind the panel.
void AchievementWnd::DrawDetail(Stage::Graphics* g) {
  g->SetColor(kDetailShade);
  g->FillRect(0, 0, ScreenSize::width, ScreenSize::height);
  const Layout layout = DetailLayout();
  if (detailFrame_) DrawFrame(g, *detailFrame_, layout.frame);
  g->SetFont(CaptionFont());
  g->SetColor(kBlack);
  Stage::Font* caption = CaptionFont();
  // Adding the ascent turns the rectangle's top back into the baseline that the call takes.
  DrawCenteredLine(g, layout.caption.y + (caption ? caption->GetAscent() : 0),
                   IndexedText(kAchievementNameKey, selected_->index));
  if (selected_->image) {
    // A locked achievement's picture is as faded here as in the grid.
    g->SetColorizeImages(true);
    g->SetColor(Color(255, 255, 255, selected_->unlocked ? 255 : kLockedAlpha));
    g->DrawImageStretched(selected_->image, layout.picture.x, layout.picture.y, layout.picture.width,
                          layout.picture.height);
    g->SetColorizeImages(false);
  }
  g->SetFont(TextFont());
  g->SetColor(kBlack);
  DrawWordWrapped(g, layout.text, IndexedText(kAchievementDescKey, selected_->index), kLineSpacing,
                  kJustifyCentred);
}

}  // namespace Achievements
