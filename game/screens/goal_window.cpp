/*
 * Shows a level's goal text in a frame over the darkened screen, with one button that asks the
 * host to take the window away. The constructor makes the button and a frame for a still empty
 * text; joining the widget manager fetches the text from the host and makes the frame again when
 * the text differs. Positions are not stored: each draw works them out from the frame and the
 * text. The button is owned here and only lent to the widget tree.
 */
#include "game/screens/goal_window.h"

#include <algorithm>

#include "framework/font.h"
#include "framework/graphics.h"
#include "game/app/game_trace.h"
#include "game/app/screen_size.h"
#include "game/screens/window_frames.h"

namespace {

const Color kBlack{0, 0, 0, 255};
const Color kShade{0, 0, 0, 200};
constexpr int kLineSpacing = -1;
constexpr int kJustifyCentred = 0;

}  // namespace

GoalWnd::GoalWnd(GoalHost* host) : host_(host) {
  const int w = ScreenSize::width;
  const int h = ScreenSize::height;
  close_.reset(CreateMenuButton(kButtonClose, MenuImage("IMAGE_BUTTON_MIDLE"), MenuImage("IMAGE_BUTTON_MIDLE_HOVER"),
                                static_cast<float>(w / 2), static_cast<float>(h * 580 / 768), this, nullptr, true, 0));
  close_->downImage = MenuImage("IMAGE_BUTTON_MIDLE_ON");
  SetMenuButtonLabel(close_.get(), CommonString("BUTTON_OK"), MenuFont("FONT_MENU_BUTTON"), kBlack,
                     kMenuLabelCentred);
  MakeFrame();
}

GoalWnd::~GoalWnd() {
  // Members are destroyed before the base class, so a button left in the tree would be a dangling
  // pointer there once close_ frees it.
  if (close_ && HasWidget(close_.get())) RemoveWidget(close_.get());
}

// Does nothing without a frame set, so an earlier frame stays. The text is measured at the content
// width less two gaps, as GetLayout does; the two must agree or the height found here won't fit
// the lines drawn.
void GoalWnd::MakeFrame() {
  std::shared_ptr<WindowFrames> frames = MenuWindowFrames();
  if (!frames) return;
  const int w = ScreenSize::width;
  const int h = ScreenSize::height;
  const int contentWidth = w * 650 / 1024;
  Stage::Font* header = MenuFont("FONT_MENU_BUTTON");
  const int gap = FramedWindowGap();
  // Gaps lie above the header, between header and text, and below the text. With a gap of 10, a
  // header of 30 and a text of 180 this is 240, which beats the minimum of 200 on a 768 high
  // screen; a text of 100 needs 160 and gets 200.
  const int needed = gap * 3 + (header ? header->GetHeight() : 0) +
                     WrappedTextHeight(MenuFont("FONT_BELTPACK"), contentWidth - 2 * gap, goalText_);
  frame_ = frames->CreateFrameWindow(kWindowReview, contentWidth, std::max(h * 200 / 768, needed), std::string());
}

GoalWnd::Layout GoalWnd::GetLayout() const {
  Layout layout;
  if (!frame_) return layout;
  const int w = ScreenSize::width;
  const int h = ScreenSize::height;
  const int gap = FramedWindowGap();
  // The frame's top stays where a frame of the usual height centred on
  // H/2 - H*50/768 has it; a taller one reaches further down.
  const Stage::TRect<int> inner = frame_->GetContentRect();
  // The border's height plus the usual content height. On a 768 high screen with 60 of border this
  // is 260 and top is 384 - 50 - 130 = 204, for a taller frame too.
  const int usualHeight = frame_->GetHeight() - inner.height + h * 200 / 768;
  const int top = h / 2 - h * 50 / 768 - usualHeight / 2;
  layout.frame = {w / 2 - frame_->GetWidth() / 2, top, frame_->GetWidth(), frame_->GetHeight()};
  layout.inside = {layout.frame.x + inner.x, top + inner.y, inner.width, inner.height};
  if (Stage::Font* header = MenuFont("FONT_MENU_BUTTON")) {
    const int width = header->StringWidth(CommonString("GOAL_WND_HEADER"));
    layout.header = {w / 2 - width / 2, layout.inside.y + gap, width, header->GetHeight()};
  }
  const int textTop = layout.header.y + layout.header.height + gap;
  const int textWidth = layout.inside.width - 2 * gap;
  const int textHeight = WrappedTextHeight(MenuFont("FONT_BELTPACK"), textWidth, goalText_);
  const int room = layout.inside.y + layout.inside.height - gap - textTop;
  // A short text is centred in the room left under the header: room 150 and text 100 start it 25
  // lower. The max keeps a text taller than the room from moving up into the header.
  layout.text = {layout.inside.x + gap, textTop + std::max(0, room - textHeight) / 2, textWidth, textHeight};
  return layout;
}

void GoalWnd::AddedToManager(Stage::WidgetManager* manager) {
  PSOwnerWidget::AddedToManager(manager);
  Resize(0, 0, ScreenSize::width, ScreenSize::height);
  if (close_ && !HasWidget(close_.get())) AddWidget(close_.get());
  const std::string text = host_ != nullptr ? host_->GetGoalText() : std::string();
  // A window shown again with the same text keeps its frame; a missing frame is tried again even
  // if the text is unchanged.
  if (text != goalText_ || !frame_) {
    goalText_ = text;
    MakeFrame();
  }
  GameTrace("window: goal");
}

void GoalWnd::RemovedFromManager(Stage::WidgetManager* manager) {
  // The button is owned here: it leaves the tree without being deleted.
  if (close_ && HasWidget(close_.get())) RemoveWidget(close_.get());
  PSOwnerWidget::RemovedFromManager(manager);
}

void GoalWnd::ButtonDepress(int id) {
  if (id == kButtonClose && host_ != nullptr) host_->CloseGoalWindow(this);
}

void GoalWnd::Draw(Stage::Graphics* g) {
  g->SetColor(kShade);
  g->FillRect(0, 0, ScreenSize::width, ScreenSize::height);
  const Layout layout = GetLayout();
  if (frame_) {
    // The frame's Draw takes a centre and subtracts the same truncated halves, so odd sizes land
    // exactly on the layout's corner as well.
    frame_->Draw(g, static_cast<float>(layout.frame.x + frame_->GetWidth() / 2),
                 static_cast<float>(layout.frame.y + frame_->GetHeight() / 2));
  }
  g->SetColor(kBlack);
  if (Stage::Font* header = MenuFont("FONT_MENU_BUTTON")) {
    g->SetFont(header);
    DrawCenteredLine(g, layout.header.y + header->GetAscent(), CommonString("GOAL_WND_HEADER"));
  }
  g->SetFont(MenuFont("FONT_BELTPACK"));
  DrawWordWrapped(g, layout.text, goalText_, kLineSpacing, kJustifyCentred);
}
