#include "game/screens/achievement_window.h"

#include "framework/graphics.h"
#include "framework/image.h"
#include "game/app/achievement_manager.h"
#include "game/app/game_trace.h"
#include "game/app/launch_globals.h"
#include "game/app/screen_size.h"
#include "game/screens/window_frames.h"
#include "platform/kd_string.h"

namespace Achievements {
namespace {

const Color kBlack{0, 0, 0, 255};
const Color kDetailShade{0, 0, 0, 50};
const Color kInvisible{0, 0, 0, 0};
constexpr int kLineSpacing = -1;
constexpr int kRowLength = 5;

// The cells of the grid on the logical screen: two rows of five and a short
// row of four half a step to the right.
void LayOutGrid(int w, int h) {
  const int cellWidth = w * 137 / 1024;
  const int cellHeight = h * 137 / 768;
  const int x0 = w * 141 / 1024;
  const int step = w * 15 / 1024 + cellWidth;
  const int rowTops[3] = {h * 142 / 768, cellHeight + h * 142 / 768 + h * 19 / 768,
                          (h * 19 / 768 + cellHeight) * 2 + h * 142 / 768};
  for (int index = 0; index < static_cast<int>(kAchievementIconCount); ++index) {
    const int row = index / kRowLength;
    const int column = index % kRowLength;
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

const CAchievement* AchievementAt(int index) {
  const AchievementManager* manager = AchievementManager::Instance();
  return manager ? manager->Get(index) : nullptr;
}

std::string IndexedText(const char* format, int index) {
  char key[32];
  kdSnprintfKHR(key, sizeof key, format, index);
  return CommonString(key);
}

}  // namespace

AchievementWnd::AchievementWnd(AchievementWindowHost* host) : host_(host) {
  const int w = ScreenSize::width;
  const int h = ScreenSize::height;
  LayOutGrid(w, h);
  close_ = MakeButton(kButtonClose, h * 690 / 768, this);
  detailClose_ = MakeButton(kButtonDetailClose, h * 530 / 768, this);
  if (std::shared_ptr<WindowFrames> frames = MenuWindowFrames()) {
    gridFrame_ = frames->CreateFrameWindow(kWindowAchievements, w * 750 / 1024, h * 450 / 768, std::string());
    detailFrame_ = frames->CreateFrameWindow(kWindowAchievements, w * 480 / 1024, h * 220 / 768, std::string());
  }
}

AchievementWnd::~AchievementWnd() {
  for (PSButtonWidget* button : {close_.get(), detailClose_.get()}) {
    if (button && HasWidget(button)) RemoveWidget(button);
  }
}

void AchievementWnd::AddedToManager(Stage::WidgetManager* manager) {
  PSOwnerWidget::AddedToManager(manager);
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
  if (selected_) return;
  for (int index = 0; index < static_cast<int>(kAchievementIconCount); ++index) {
    const Stage::TRect<int>& cell = AchievementIconRects[index];
    if (x < cell.x || x >= cell.x + cell.width || y < cell.y || y >= cell.y + cell.height) continue;
    const CAchievement* achievement = AchievementAt(index);
    if (!achievement) continue;
    selected_ = achievement;
    if (detailClose_ && !HasWidget(detailClose_.get())) AddWidget(detailClose_.get());
    if (close_) close_->SetDisabled(true);
  }
}

void AchievementWnd::ButtonDepress(int id) {
  ButtonListenerSoundable::ButtonDepress(id);
  switch (id) {
    case kButtonClose:
      if (GetParent()) GetParent()->RemoveWidget(this);
      if (host_) host_->ReopenMenu();
      return;
    case kButtonDetailClose:
      selected_ = nullptr;
      if (detailClose_ && HasWidget(detailClose_.get())) RemoveWidget(detailClose_.get());
      if (close_) close_->SetDisabled(false);
      return;
    default:
      return;
  }
}

void AchievementWnd::Draw(Stage::Graphics* g) {
  const int w = ScreenSize::width;
  const int h = ScreenSize::height;
  if (gridFrame_) gridFrame_->Draw(g, static_cast<float>(w / 2), static_cast<float>(h / 2 - h * 50 / 768));
  g->SetFont(MenuFont("FONT_MENU_BUTTON"));
  g->SetColor(kBlack);
  DrawCenteredLine(g, h * 103 / 768, CommonString("ACHIEVEMENT_CAPTION"));
  g->SetColorizeImages(true);
  for (int index = 0; index < static_cast<int>(kAchievementIconCount); ++index) {
    const CAchievement* achievement = AchievementAt(index);
    if (!achievement || !achievement->image) continue;
    g->SetColor(Color(255, 255, 255, achievement->unlocked ? 255 : kLockedAlpha));
    g->DrawImage(achievement->image, AchievementIconRects[index].x, AchievementIconRects[index].y);
  }
  g->SetColorizeImages(false);
  if (selected_) DrawDetail(g);
  PSOwnerWidget::Draw(g);
}

void AchievementWnd::DrawDetail(Stage::Graphics* g) {
  const int w = ScreenSize::width;
  const int h = ScreenSize::height;
  g->SetColor(kDetailShade);
  g->FillRect(0, 0, w, h);
  if (detailFrame_) detailFrame_->Draw(g, static_cast<float>(w / 2), static_cast<float>(h / 2 - h * 100 / 768));
  g->SetColor(kBlack);
  DrawCenteredLine(g, h / 2 - h * 230 / 768, IndexedText("ACHIEVEMENT_NAME_%02d", selected_->index));
  if (selected_->image) g->DrawImage(selected_->image, w / 2 - w * 300 / 1024, h / 2 - h * 180 / 768);
  const std::string description = IndexedText("ACHIEVEMENT_DESC_%02d", selected_->index);
  const int boxX = w / 2 - w * 145 / 1024;
  const int boxWidth = w * 450 / 1024;
  // Laid out once unseen for its height, then centred on the panel.
  g->SetColor(kInvisible);
  const int textHeight = DrawWordWrapped(g, Stage::TRect<int>(boxX, h / 2 - h * 180 / 768, boxWidth, h * 250 / 768),
                                         description, kLineSpacing, 0);
  g->SetFont(MenuFont("FONT_BELTPACK"));
  g->SetColor(kBlack);
  DrawWordWrapped(g, Stage::TRect<int>(boxX, h / 2 - h * 125 / 768 - textHeight / 2, boxWidth, textHeight),
                  description, kLineSpacing, 0);
}

}  // namespace Achievements
