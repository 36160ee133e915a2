/*
 * Plays one cut-scene on a full-screen widget and decides when it may be skipped or left. UpdateF
 * is the driver: it advances the timers, sets the prompt state, updates the player and, once the
 * player has finished, takes the scene group out of the application's group. Taps and drawing work
 * from what it left behind: MouseButtonUp checks ready_ and the skip timer, DrawPrompt reads
 * prompt_. With autoContinue_ set, the end also waits for ready_ before the next scene is
 * requested, and that request is made once.
 */
#include "game/screens/parallax_board.h"

#include <algorithm>
#include <cmath>

#include "engine/app_props.h"
#include "framework/app_base.h"
#include "framework/font.h"
#include "framework/graphics.h"
#include "framework/image.h"
#include "framework/string_utils.h"
#include "game/app/content_errors.h"
#include "game/app/developer_mode.h"
#include "game/app/game_app.h"
#include "game/app/game_trace.h"
#include "game/app/launch_globals.h"
#include "game/app/screen_lock.h"
#include "game/app/screen_size.h"
#include "game/screens/menus_widgets.h"
#include "platform/kd_event.h"

namespace {

constexpr const char* kPromptFont = "FONT_MENU_BUTTON";
constexpr const char* kNextFont = "FONT_PARALLAX_BUTTON";
constexpr const char* kBackImage = "IMAGE_LOADING_PROGRESS_BACK_BORDER";
constexpr const char* kAreaImage = "IMAGE_LOADING_PROGRESS";
constexpr int kPromptX = 513;  // on the 1024 x 768 board
// The skip area sits below the story texts, which are centred at 572 of the
// 768-high board: at 580 its prompt was written across them.
constexpr int kPromptY = 700;
// The vertical middle of the plate, not its top: DrawPrompt takes off half the picture's height.
constexpr int kBackY = 383;
constexpr int kNextMargin = 24;
constexpr float kTimerPlace = 24.0f;
// The alpha the "next" text reaches when its fade-in is complete.
constexpr float kNextAlpha = 250.0f;

// Joins the default cut-scene host, which supplies particles and animation nodes, to the running
// GameApp, which supplies the group and the scene change. Without a GameApp the group is null and
// GoToNextScene does nothing.
class AppParallaxBoardHost : public ParallaxBoardHost {
 public:
  const Orix::particle_system_definition* ParticleSystem(const std::string& id) override {
    return DefaultCutSceneHost().ParticleSystem(id);
  }
  Orix::SGxNode* AnimaNode(const AnimaInfo& anima, int* pauseCounter) override {
    return DefaultCutSceneHost().AnimaNode(anima, pauseCounter);
  }
  Orix::SGxVecGroup* CutSceneGroup() override {
    GameApp* app = GameApp::Get();
    return app != nullptr ? app->GetCutSceneGroup() : nullptr;
  }
  bool IsDebug() override { return IsDeveloperMode(); }
  // A missing property set, a missing property and one set to false all give false.
  bool BoolProperty(const std::string& name) override {
    const bool* value = AppProperties != nullptr ? AppProperties->GetBool(name) : nullptr;
    return value != nullptr && *value;
  }
  void GoToNextScene() override {
    if (GameApp* app = GameApp::Get()) {
      app->MarkCurrentSceneCompleted();
      app->GoToNextScene();
    }
  }
};

}  // namespace

// Built on first use and shared by the boards that are given no host of their own.
ParallaxBoardHost& DefaultParallaxBoardHost() {
  static AppParallaxBoardHost host;
  return host;
}

// Builds the prompt, then the player, and attaches the player to a scene group that already hangs
// in the application's group. LeaveApplicationGroup undoes that last link.
ParallaxBoard::ParallaxBoard(const std::string& name, bool autoContinue, float timeToSkip,
                             ParallaxBoardHost& host)
    : host_(host),
      sceneGroup_(new Orix::SGxVecGroup),
      name_(name),
      autoContinue_(autoContinue),
      timeToSkip_(timeToSkip) {
  if (Orix::SGxVecGroup* group = host_.CutSceneGroup()) group->Add(sceneGroup_.get());

  prompt_.skipText = CommonString("CLICK_TO_SKIP");
  prompt_.nextText = CommonString("CLICK_TO_GET_NEXT");
  prompt_.font = MenuFont(kPromptFont);
  prompt_.back = MenuImage(kBackImage);
  // The picture serves here only to size the tap area, centred on the prompt point. A picture 200
  // wide puts the left edge 100 left of the scaled kPromptX. Without it the rectangle stays empty.
  if (Stage::Image* area = MenuImage(kAreaImage)) {
    const int w = Stage::Image::GetWidth(area);
    const int h = Stage::Image::GetHeight(area);
    prompt_.rect = {ScreenSize::X(kPromptX) - w / 2, ScreenSize::Y(kPromptY) - h / 2, w, h};
  }

  player_ = new ME(kDirectory + name, host_);
  // A location without a cut-scene gives no name.
  if (!name.empty() && !player_->IsDescribed())
    ReportContentError("%s%s/board.xml: cannot be read; the cut-scene ends at once", kDirectory,
                       name.c_str());
  // The description's value replaces the constructor's argument. Zero or less means the skip time
  // has been reached from the start, because timer_ begins at 0.
  timeToSkip_ = player_->GetDescription().timeToSkip;
  if (host_.IsDebug() && host_.BoolProperty(kSkipTimeProperty)) timeToSkip_ = 0.0f;
  player_->Attach(sceneGroup_.get(), true);
  // The screen stays awake while the scene plays, and is left afterwards as
  // the scene found it.
  screenWasKeptAwake_ = IsScreenKeptAwake();
  KeepScreenAwake(true);
  GameTrace("cutscene: %s, %zu steps", name_.c_str(), player_->GetDescription().steps.size());
}

// The player lets go of the scene group before the group is emptied and unlinked, and is itself
// released last.
ParallaxBoard::~ParallaxBoard() {
  KeepScreenAwake(screenWasKeptAwake_);
  if (player_) player_->Detach();
  sceneGroup_->RemoveAll();
  LeaveApplicationGroup();
  player_.reset();
}

void ParallaxBoard::LeaveApplicationGroup() {
  // Many cut-scenes in one session must not pile up in the application's group.
  if (Orix::SGxVecGroup* group = host_.CutSceneGroup()) group->Remove(sceneGroup_.get());
}

void ParallaxBoard::PausePlayer(bool pause) {
  if (player_) player_->Pause(pause);
}

std::string ParallaxBoard::GetMusicName() const {
  return player_ ? player_->GetMusicFile() : std::string();
}

// Elapsed time comes in hundredths of a second: 2 becomes a dt of 0.02 s. The player gets the
// seconds, the widget base the original value.
void ParallaxBoard::UpdateF(float elapsed) {
  const float dt = elapsed * 0.01f;
  shownTime_ += dt;
  prompt_.progress = std::clamp(prompt_.progress + dt, 0.0f, prompt_.period);
  if (player_) {
    // The state is worked out again on each update, so the earlier value is kept to trace the skip
    // offer only when it first appears.
    const int before = prompt_.state;
    // If neither condition holds, the previous state stays. The line below can then raise it to
    // the skip offer, so the order of the two matters.
    if (SkipTimeReached() || !player_->IsLastText()) prompt_.state = SkipPrompt::kNext;
    if (ready_ && SkipTimeReached()) prompt_.state = SkipPrompt::kNextAndSkip;
    if (prompt_.state == SkipPrompt::kNextAndSkip && before != SkipPrompt::kNextAndSkip)
      GameTrace("cutscene: %s offers the skip", name_.c_str());
  }
  // A negative skip time leaves the timer at 0, which still counts as reached.
  if (timeToSkip_ >= 0.0f) timer_ = std::max(timer_ + dt, 0.0f);

  const bool wasRunning = running_;
  if (player_ && player_->IsAttached()) {
    // The player's Update returns true when the scene is over. Until then the method leaves here,
    // so what follows belongs to an ended or unattached scene.
    running_ = !player_->Update(dt);
    if (running_) {
      SGxWidget::UpdateF(elapsed);
      MarkAllDirty();
      return;
    }
  }
  // True only on the update in which the scene ends, so the trace and the unlinking happen once.
  if (wasRunning) {
    GameTrace("cutscene: %s ended after %.2f s", name_.c_str(), shownTime_);
    LeaveApplicationGroup();
  }
  running_ = false;
  prompt_.state = SkipPrompt::kNone;
  if (ready_ && autoContinue_ && !continued_) {
    // Once: the application takes the board away on the way to the next scene.
    continued_ = true;
    // Nothing of the board is touched after this call, since the board may be on its way out.
    host_.GoToNextScene();
    return;
  }
  SGxWidget::UpdateF(elapsed);
  MarkAllDirty();
}

void ParallaxBoard::MouseButtonUp(int x, int y, int /*button*/, int /*clickCount*/) {
  // A press whose touch was cancelled skips nothing.
  if (Stage::ReleaseEndsACancelledPress()) return;
  if (prompt_.rect.Contains(x, y)) {
    // A tap in the skip area before the skip is allowed is swallowed and does not advance the
    // text.
    if (player_ && ready_ && SkipTimeReached()) player_->Skip(true);
    return;
  }
  if (!player_) return;
  // On the last text a tap elsewhere would end the scene, so it needs the same two conditions as
  // the skip. On earlier texts it passes freely.
  if ((!ready_ || !SkipTimeReached()) && player_->IsLastText()) return;
  player_->Skip(false);
}

void ParallaxBoard::Draw(Stage::Graphics* g) {
  g->FillRect(0, 0, GetWidth(), GetHeight());
  DrawScene(g, sceneGroup_.get());
  DrawPrompt(g);
  if (host_.IsDebug() && prompt_.font) {
    g->SetColor(prompt_.color);
    g->SetFont(prompt_.font);
    // Debug only: the skip timer in whole seconds, so 12.4 shows as "12s.".
    g->DrawString(Stage::StrFormat("%1.0fs.", timer_), static_cast<int>(kTimerPlace),
                  static_cast<int>(kTimerPlace));
  }
}

void ParallaxBoard::DrawPrompt(Stage::Graphics* g) {
  // The skip area's plate shows from the start; its words once a tap on it skips.
  if (prompt_.back)
    g->DrawImage(prompt_.back, 0, ScreenSize::Y(kBackY) - Stage::Image::GetHeight(prompt_.back) / 2);
  if (prompt_.font) {
    // The choice yields a temporary string, which the const reference keeps alive to the end of
    // the block.
    const std::string& skip = prompt_.state == SkipPrompt::kNextAndSkip ? prompt_.skipText : std::string();
    g->SetFont(prompt_.font);
    g->SetColor(Color(0, 0, 0, 255));
    // Centres the text on both axes, with y as the baseline: an ascent of 20 and a height of 24
    // put it 8 below the middle of the area.
    g->DrawString(skip, prompt_.rect.x + prompt_.rect.width / 2 - prompt_.font->StringWidth(skip) / 2,
                  prompt_.rect.y + prompt_.rect.height / 2 + prompt_.font->GetAscent() -
                      prompt_.font->GetHeight() / 2);
  }
  // UpdateF keeps progress between 0 and period, so alpha runs from 0 to 250: 2.5 s into a period
  // of 5 gives 125.
  prompt_.color.a = static_cast<int32_t>(std::trunc(kNextAlpha * prompt_.progress / prompt_.period));
  Stage::Font* font = MenuFont(kNextFont);
  if (font == nullptr) return;
  const std::string& next = prompt_.state != SkipPrompt::kNone ? prompt_.nextText : std::string();
  g->SetColor(prompt_.color);
  g->SetFont(font);
  // Right-aligned, leaving the scaled margin free at the screen edge.
  g->DrawString(next, ScreenSize::width - font->StringWidth(next) - ScreenSize::X(kNextMargin),
                font->GetHeight());
}
