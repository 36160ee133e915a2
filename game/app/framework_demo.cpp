// The framework demo that stands in for the game until the game application
// exists: a small widget tree on the application object's main loop. A tap
// box reports presses, moves and releases; a box follows drags; a button
// opens a popup that closes on a press outside it; another opens a modal
// dialog (id 5) whose two buttons report their ids through the application
// (1000 -> 2005, 1001 -> 3005). Closing the window ends the loop.
//
// With "--script" the demo plays a fixed session of touches by itself, then
// closes the window after 120 frames; what the widgets receive is printed.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/app_base.h"
#include "framework/button_widget.h"
#include "framework/dialog.h"
#include "framework/graphics.h"
#include "framework/widget.h"
#include "framework/widget_manager.h"
#include "platform/kd.h"
#include "standin/application.h"

namespace {

using Stage::Graphics;
using Stage::TRect;

constexpr int kLogicalWidth = 480;
constexpr int kLogicalHeight = 320;
constexpr int kDialogId = 5;
constexpr uint32_t kScriptFrames = 120;

void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::putchar('\n');
  std::fflush(stdout);
}

// A filled, outlined rectangle: colour 0 fill, 1 outline, 2 fill while pressed, 3 fill while hovered.
class Box : public Stage::Widget {
 public:
  Box(const char* name, const TRect<int>& rect, const Color& fill, const Color& outline) : name_(name) {
    Resize(rect);
    SetColor(0, fill);
    SetColor(1, outline);
    SetColor(2, Color(fill.r / 2, fill.g / 2, fill.b / 2, 255));
    SetColor(3, Color((fill.r + 255) / 2, (fill.g + 255) / 2, (fill.b + 255) / 2, 255));
  }

  void Draw(Graphics* g) override {
    g->SetColor(GetColor(IsDown() ? 2 : IsOver() ? 3 : 0));
    g->FillRect(0, 0, GetWidth(), GetHeight());
    g->SetColor(GetColor(1));
    g->DrawRect(0, 0, GetWidth() - 1, GetHeight() - 1);
  }
  void MouseEnter() override { MarkDirty(); }
  void MouseLeave() override { MarkDirty(); }

 protected:
  const char* name_;
};

// Fills the screen and asks for a whole redraw every frame.
class Background : public Box {
 public:
  Background()
      : Box("background", {0, 0, kLogicalWidth, kLogicalHeight}, Color(24, 28, 40, 255),
            Color(60, 70, 90, 255)) {}
  void Update() override {
    Box::Update();
    MarkDirty();
  }
  void MouseDown(int x, int y, int) override { Say("%s: down %d,%d", name_, x, y); }
};

// Reports what it receives, in its own coordinates.
class TapBox : public Box {
 public:
  TapBox() : Box("tap box", {20, 20, 120, 80}, Color(200, 120, 40, 255), Color(255, 220, 160, 255)) {}
  void MouseDown(int x, int y, int) override { Say("%s: down %d,%d", name_, x, y); }
  void MouseMove(int x, int y) override {
    if (IsDown()) Say("%s: move %d,%d", name_, x, y);
  }
  void MouseDrag(int x, int y) override { Say("%s: drag %d,%d", name_, x, y); }
  void MouseUp(int x, int y) override { Say("%s: up %d,%d", name_, x, y); }
};

// Follows the pointer once a press has moved past the touch slop.
class DragBox : public Box {
 public:
  DragBox() : Box("drag box", {180, 20, 80, 80}, Color(60, 160, 90, 255), Color(180, 255, 200, 255)) {}
  void MouseDown(int x, int y, int) override {
    pressX_ = x;
    pressY_ = y;
  }
  void MouseDrag(int x, int y) override {
    Say("%s: drag %d,%d", name_, x, y);
    Move(GetX() + x - pressX_, GetY() + y - pressY_);
  }
  void MouseUp(int, int) override { Say("%s: at %d,%d", name_, GetX(), GetY()); }

 private:
  int pressX_ = 0, pressY_ = 0;
};

class PopupBox : public Box {
 public:
  PopupBox() : Box("popup", {300, 70, 150, 80}, Color(150, 80, 170, 255), Color(230, 190, 255, 255)) {}
  void RemovedFromManager(Stage::WidgetManager* manager) override {
    Box::RemovedFromManager(manager);
    Say("popup closed");
  }
};

class PopupButton : public Box {
 public:
  explicit PopupButton(PopupBox* popup)
      : Box("popup button", {300, 20, 150, 40}, Color(110, 60, 130, 255), Color(230, 190, 255, 255)),
        popup_(popup) {}
  void MouseDown(int, int, int) override {
    if (popup_->GetManager()) return;
    GetManager()->AddWidget(popup_);
    GetManager()->SetPopupWidget(popup_);
    Say("popup opened");
  }

 private:
  PopupBox* popup_;
};

class DialogOpener : public Box {
 public:
  explicit DialogOpener(class DemoApp* app)
      : Box("dialog opener", {300, 250, 150, 40}, Color(40, 70, 120, 255), Color(200, 220, 255, 255)),
        app_(app) {}
  void MouseDown(int, int, int) override;

 private:
  DemoApp* app_;
};

// The scripted session: touches in window points, by frame.
struct ScriptStep {
  uint32_t frame;
  standin::HostInput::Kind kind;
  float x, y;
};
using Kind = standin::HostInput::Kind;
constexpr ScriptStep kScript[] = {
    {10, Kind::kTouchBegan, 60, 60},         {12, Kind::kTouchEnded, 60, 60},    // a tap
    {20, Kind::kTouchBegan, 60, 60},         {22, Kind::kTouchMoved, 72, 60},    // a 12-pixel move
    {24, Kind::kTouchEnded, 72, 60},                                             //
    {30, Kind::kTouchBegan, 200, 50},        {32, Kind::kTouchMoved, 213, 50},   // a 13-pixel drag
    {34, Kind::kTouchMoved, 230, 60},        {36, Kind::kTouchEnded, 230, 60},   //
    {40, Kind::kTouchBegan, 375, 40},        {42, Kind::kTouchEnded, 375, 40},   // the popup opens
    {46, Kind::kTouchBegan, 100, 250},       {48, Kind::kTouchEnded, 100, 250},  // ... and closes
    {56, Kind::kTouchBegan, 375, 270},       {58, Kind::kTouchEnded, 375, 270},  // the dialog opens
    {64, Kind::kTouchBegan, 60, 60},         {66, Kind::kTouchEnded, 60, 60},    // blocked by it
    {74, Kind::kTouchBegan, -1, -1},         {76, Kind::kTouchEnded, -1, -1},    // its first button
    {84, Kind::kTouchBegan, 60, 60},         {86, Kind::kTouchEnded, 60, 60},    // the tap box again
    {kScriptFrames, Kind::kTerminate, 0, 0},
};

class DemoApp : public Stage::AppBase {
 public:
  explicit DemoApp(bool scripted) : scripted_(scripted) {
    SetLogicalSize(kLogicalWidth, kLogicalHeight);
    windowCaption_ = "Amber Lantern framework demo";
    SetLoadAtStart(false);
  }
  ~DemoApp() override {
    Stage::WidgetManager* manager = GetWidgetManager();
    KillDialog(kDialogId);
    ProcessSafeDeleteList();
    if (popup_ && popup_->GetManager()) manager->RemoveWidget(popup_);
    manager->RemoveAllWidgets(true, true);
    delete popup_;
  }

  void InitHook() override {
    Stage::WidgetManager* manager = GetWidgetManager();
    popup_ = new PopupBox;
    manager->AddWidget(new Background);
    manager->AddWidget(new TapBox);
    manager->AddWidget(new DragBox);
    manager->AddWidget(new PopupButton(popup_));
    manager->AddWidget(new DialogOpener(this));
  }

  void UpdateFrames() override {
    AppBase::UpdateFrames();
    if (!scripted_) return;
    for (const ScriptStep& step : kScript) {
      if (step.frame != GetUpdateCount()) continue;
      standin::HostInput input;
      input.kind = step.kind;
      input.x = step.x;
      input.y = step.y;
      Stage::Dialog* dialog = GetDialog(kDialogId);
      if (step.x < 0 && dialog && dialog->yesButton) {
        const TRect<int> r = dialog->yesButton->GetRect();
        input.x = static_cast<float>(r.x + r.width / 2);
        input.y = static_cast<float>(r.y + r.height / 2);
      }
      standin::queueInput(input);
    }
  }

  void ButtonPress(int id) override { Say("button press %d", id); }
  void ButtonDepress(int id) override {
    Say("button depress %d", id);
    if (id == kDialogId + 2000 || id == kDialogId + 3000) CloseDialog();
  }

  void OpenDialog() {
    if (GetDialog(kDialogId)) return;
    DoDialog(kDialogId, true, "Framework demo", "A modal dialog", "", Stage::Dialog::kModeYesNo);
    Say("dialog %d opened (modal)", kDialogId);
  }

  void CloseDialog() {
    // Its button is still on the call stack: the dialog is only queued for deletion.
    if (KillDialog(kDialogId)) Say("dialog %d closed", kDialogId);
  }

 private:
  bool scripted_;
  PopupBox* popup_ = nullptr;
};

void DialogOpener::MouseDown(int, int, int) {
  app_->OpenDialog();
}

}  // namespace

KDint kdMain(KDint argc, char** argv) {
  const bool scripted = argc > 1 && std::strcmp(argv[1], "--script") == 0;
  auto* app = new DemoApp(scripted);
  app->Init();
  if (!app->GetWindow()) {
    Say("no window");
    delete app;
    return 1;
  }
  app->Start();
  Say("frames %u, draws %u", app->GetUpdateCount(), app->GetDrawCount());
  delete app;
  return 0;
}
