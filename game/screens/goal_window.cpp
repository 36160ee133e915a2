#include "game/screens/goal_window.h"

#include "framework/graphics.h"
#include "game/app/screen_size.h"
#include "game/screens/window_frames.h"

namespace {

const Color kBlack{0, 0, 0, 255};
const Color kShade{0, 0, 0, 200};
const Color kInvisible{0, 0, 0, 0};
constexpr int kLineSpacing = -1;

}  // namespace

GoalWnd::GoalWnd(GoalHost* host) : host_(host) {
  const int w = ScreenSize::width;
  const int h = ScreenSize::height;
  close_.reset(CreateMenuButton(kButtonClose, MenuImage("IMAGE_BUTTON_MIDLE"), MenuImage("IMAGE_BUTTON_MIDLE_HOVER"),
                                static_cast<float>(w / 2), static_cast<float>(h * 580 / 768), this, nullptr, true, 0));
  close_->downImage = MenuImage("IMAGE_BUTTON_MIDLE_ON");
  SetMenuButtonLabel(close_.get(), CommonString("BUTTON_OK"), MenuFont("FONT_MENU_BUTTON"), kBlack,
                     kMenuLabelCentred);
  if (std::shared_ptr<WindowFrames> frames = MenuWindowFrames())
    frame_ = frames->CreateFrameWindow(kWindowReview, w * 650 / 1024, h * 200 / 768, std::string());
}

GoalWnd::~GoalWnd() {
  if (close_ && HasWidget(close_.get())) RemoveWidget(close_.get());
}

void GoalWnd::AddedToManager(Stage::WidgetManager* manager) {
  PSOwnerWidget::AddedToManager(manager);
  Resize(0, 0, ScreenSize::width, ScreenSize::height);
  if (close_ && !HasWidget(close_.get())) AddWidget(close_.get());
  goalText_ = host_ != nullptr ? host_->GetGoalText() : std::string();
}

void GoalWnd::RemovedFromManager(Stage::WidgetManager* manager) {
  // The button is owned here: it leaves the tree without being deleted.
  if (close_ && HasWidget(close_.get())) RemoveWidget(close_.get());
  PSOwnerWidget::RemovedFromManager(manager);
}

void GoalWnd::ButtonDepress(int id) {
  ButtonListenerSoundable::ButtonDepress(id);
  if (id == kButtonClose && host_ != nullptr) host_->CloseGoalWindow(this);
}

void GoalWnd::Draw(Stage::Graphics* g) {
  const int w = ScreenSize::width;
  const int h = ScreenSize::height;
  g->SetColor(kShade);
  g->FillRect(0, 0, w, h);
  if (frame_) frame_->Draw(g, static_cast<float>(w / 2), static_cast<float>(h / 2 - h * 50 / 768));
  g->SetFont(MenuFont("FONT_MENU_BUTTON"));
  g->SetColor(kBlack);
  DrawCenteredLine(g, h * 210 / 768, CommonString("GOAL_WND_HEADER"));
  const int boxWidth = w * 780 / 1024;
  const int boxX = (w - boxWidth) / 2;
  // Laid out once unseen for its height, then centred on the frame.
  g->SetColor(kInvisible);
  const int textHeight = DrawWordWrapped(g, Stage::TRect<int>(boxX, h / 2 - h * 210 / 768, boxWidth, h * 280 / 768),
                                         goalText_, kLineSpacing, -1);
  g->SetFont(MenuFont("FONT_BELTPACK"));
  g->SetColor(kBlack);
  DrawWordWrapped(g, Stage::TRect<int>(boxX, h / 2 - h * 50 / 768 - textHeight / 2, boxWidth, h * 210 / 768),
                  goalText_, kLineSpacing, 0);
}
