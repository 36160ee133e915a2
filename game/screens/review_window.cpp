#include "game/screens/review_window.h"

#include <algorithm>

#include "crossad/usage_log.h"
#include "framework/font.h"
#include "framework/graphics.h"
#include "framework/widget_manager.h"
#include "game/app/game_app.h"
#include "game/app/game_trace.h"
#include "game/app/profile_access.h"
#include "game/app/screen_size.h"
#include "game/app/store_links.h"
#include "game/screens/window_frames.h"
#include "platform/kd_uikit.h"

namespace {

const Color kBlack{0, 0, 0, 255};
const Color kShade{0, 0, 0, 100};
constexpr int kLineSpacing = -1;
// The buttons' row, in 768ths of the screen's height, and the step between
// their centres, in 1024ths of its width.
constexpr int kButtonRow = 555;
constexpr int kButtonStep = 280;

ReviewWnd* gShown = nullptr;

std::unique_ptr<PSButtonWidget> MakeButton(int id, int x, int y, const char* labelKey,
                                           Stage::ButtonListener* listener) {
  std::unique_ptr<PSButtonWidget> button(CreateMenuButton(id, MenuImage("IMAGE_BUTTON_MIDLE"),
                                                          MenuImage("IMAGE_BUTTON_MIDLE_HOVER"), static_cast<float>(x),
                                                          static_cast<float>(y), listener, nullptr, true));
  button->downImage = MenuImage("IMAGE_BUTTON_MIDLE_ON");
  button->disabledImage = MenuImage("IMAGE_BUTTON_MIDLE_DIS");
  SetMenuButtonLabel(button.get(), CommonString(labelKey), MenuFont("FONT_MENU_BUTTON"), kBlack, kMenuLabelCentred);
  return button;
}

Stage::WidgetManager* Manager() {
  GameApp* app = GameApp::Get();
  return app ? app->GetWidgetManager() : nullptr;
}

}  // namespace

ReviewWnd::ReviewWnd() {
  const int w = ScreenSize::width;
  const int h = ScreenSize::height;
  // The buttons stand in one row below the frame: one under another, the
  // last would lie over the belt pack's strip at the bottom of the screen.
  const int row = h * kButtonRow / 768;
  ok_ = MakeButton(kButtonOk, w / 2 - w * kButtonStep / 1024, row, "REVIEW_BUTTON_OK", this);
  later_ = MakeButton(kButtonLater, w / 2, row, "REVIEW_BUTTON_LATER", this);
  cancel_ = MakeButton(kButtonCancel, w / 2 + w * kButtonStep / 1024, row, "REVIEW_BUTTON_CANCEL", this);
  if (std::shared_ptr<WindowFrames> frames = MenuWindowFrames())
    frame_ = frames->CreateFrameWindow(kWindowReview, w * 780 / 1024, h * 320 / 768, std::string());
}

ReviewWnd::~ReviewWnd() {
  if (gShown == this) gShown = nullptr;
  for (PSButtonWidget* button : {ok_.get(), later_.get(), cancel_.get()}) {
    if (button && HasWidget(button)) RemoveWidget(button);
  }
}

PSButtonWidget* ReviewWnd::GetButton(int id) const {
  switch (id) {
    case kButtonOk:
      return ok_.get();
    case kButtonLater:
      return later_.get();
    case kButtonCancel:
      return cancel_.get();
    default:
      return nullptr;
  }
}

void ReviewWnd::AddedToManager(Stage::WidgetManager* manager) {
  PSOwnerWidget::AddedToManager(manager);
  Resize(0, 0, ScreenSize::width, ScreenSize::height);
  for (PSButtonWidget* button : {ok_.get(), later_.get(), cancel_.get()}) {
    if (button && !HasWidget(button)) AddWidget(button);
  }
}

void ReviewWnd::RemovedFromManager(Stage::WidgetManager* manager) {
  // The buttons are owned here: they leave the tree without being deleted.
  for (PSButtonWidget* button : {ok_.get(), later_.get(), cancel_.get()}) {
    if (button && HasWidget(button)) RemoveWidget(button);
  }
  PSOwnerWidget::RemovedFromManager(manager);
}

namespace {

// The answer is written at once: it lives in the profiles file, which would
// otherwise wait for the next change of a profile.
void KeepAnswer() {
  SetReviewAnswered();
  EditCurrentProfile();
  SaveProfilesIfDirty();
  GameTrace("review: answered");
}

}  // namespace

void ReviewWnd::ButtonDepress(int id) {
  switch (id) {
    case kButtonOk: {
      const std::string url = StorePageAddress();
      // The usage log tells of pages the player was shown.
      if (systemOpenURL(url.c_str()) == 0) crossad::Report("sys('%s')\n", url.c_str());
      KeepAnswer();
      break;
    }
    case kButtonCancel:
      KeepAnswer();
      break;
    case kButtonLater:
      GameTrace("review: later");
      break;
    default:
      return;
  }
  CloseReviewWnd();
}

// The header, the question and the thanks are written inside the frame's
// border: the header at its top, the thanks at its bottom, the question
// between them, each wrapped to the frame's inside.
void ReviewWnd::Draw(Stage::Graphics* g) {
  const int w = ScreenSize::width;
  const int h = ScreenSize::height;
  g->SetColor(kShade);
  g->FillRect(0, 0, w, h);
  Stage::Font* font = MenuFont("FONT_BELTPACK");
  if (!frame_ || font == nullptr) return;
  const int centreY = h / 2 - h * 125 / 768;
  frame_->Draw(g, static_cast<float>(w / 2), static_cast<float>(centreY));
  const Stage::TRect<int> inner = frame_->GetContentRect();
  const int gap = FramedWindowGap();
  const int left = w / 2 - frame_->GetWidth() / 2 + inner.x + gap;
  const int top = centreY - frame_->GetHeight() / 2 + inner.y + gap;
  const int width = inner.width - 2 * gap;
  const int bottom = top + inner.height - 2 * gap;
  g->SetFont(font);
  g->SetColor(kBlack);
  DrawCenteredLine(g, top + font->GetAscent(), CommonString("REVIEW_HEADER"));
  const std::string question = CommonString("REVIEW_DESC");
  const std::string thanks = CommonString("REVIEW_FOOTER");
  const int thanksHeight = GetWordWrappedHeight(g, width, thanks, kLineSpacing);
  const int questionTop = top + font->GetHeight() + gap;
  DrawWordWrapped(g, Stage::TRect<int>(left, questionTop, width, bottom - thanksHeight - gap - questionTop), question,
                  kLineSpacing, 0);
  DrawWordWrapped(g, Stage::TRect<int>(left, bottom - thanksHeight, width, thanksHeight), thanks, kLineSpacing, 0);
}

void ShowReviewWnd() {
  GameApp* app = GameApp::Get();
  if (!IsReviewAnswered() && app && app->GetGameBoard() && Manager()) {
    gShown = new ReviewWnd;
    Manager()->AddWidget(gShown);
    GameTrace("review: shown");
  }
  SaveProfilesIfDirty();
}

bool IsReviewWndShown() {
  return gShown != nullptr;
}

ReviewWnd* GetShownReviewWnd() {
  return gShown;
}

void CloseReviewWnd() {
  ReviewWnd* window = gShown;
  if (!window) return;
  gShown = nullptr;
  DetachAndSafeDelete(window);
}
