/*
 * Carries the application through a frame: it steps the game, moves a location's opening along,
 * draws the scene groups and passes input, focus and application events to the game board. The
 * frame clock joins the two halves: updates add to it, both drawing hooks use it, and the second
 * one zeroes it. A location opens over several updates, during which the board may not exist yet,
 * so the code that acts on the board tests for it first.
 */
#include "game/app/game_frame.h"

#include <algorithm>
#include <iterator>
#include <list>
#include <string>

#include "engine/ambient_sound.h"
#include "engine/game_events.h"
#include "engine/kbd_binds.h"
#include "engine/resource_manager.h"
#include "engine/sgx/anima.h"
#include "engine/sgx/sgx_node.h"
#include "framework/font.h"
#include "framework/graphics.h"
#include "framework/sound_manager.h"
#include "framework/string_utils.h"
#include "framework/texture.h"
#include "framework/tiles_atlas.h"
#include "framework/widget_manager.h"
#include "game/app/achievement_manager.h"
#include "game/app/game_app.h"
#include "game/app/game_context.h"
#include "game/app/game_trace.h"
#include "game/app/profile_access.h"
#include "game/app/save_notices.h"
#include "game/app/screen_size.h"
#include "game/app/screenshot.h"
#include "game/app/string_pool.h"
#include "platform/kd_attrib.h"
#include "platform/kd_event.h"
#include "platform/kd_string.h"
#include "standin/log_text.h"

namespace {

constexpr int kBoardWidth = 1024;
constexpr int kBoardHeight = 768;
constexpr int kKeyShift = 16;
constexpr int kKeyControl = 17;
constexpr int kKeyAlt = 18;
constexpr int64_t kFrameRatePeriodMs = 1000;

// Sends a fresh event carrying the step in seconds. The event type alone picks the generator, so
// each LoopN number is a channel of its own.
template <class Event>
void Broadcast(float dt) {
  Event event;
  event.step = dt;
  Orix::Generator<Event>::Instance().Send(event);
}

}  // namespace

// Two pauses from 0 give 2 and need two resumes. A resume at 0 gives max(-1, 0) = 0, so an
// unmatched resume cannot cancel a later pause.
int NextPauseCount(int count, bool pause) {
  return std::max(pause ? count + 1 : count - 1, 0);
}

// --- update -----------------------------------------------------------------

void GameApp::UpdateFrames() {
  // Until there is music the base class runs this step; afterwards this override replaces it,
  // counting the update and updating the widgets itself.
  if (!music_) {
    AppBase::UpdateFrames();
    return;
  }
  ++updateCount_;
  GetWidgetManager()->UpdateFrame();
}

// The base class gets the unconverted hundredths, everything else seconds: an elapsed of 2 is a dt
// of 0.02.
void GameApp::UpdateFramesF(float elapsed) {
  const float dt = FrameSeconds(elapsed);
  AchievementManager::UpdateGlobal(dt);
  ContinueLocationReload();
  AppBase::UpdateFramesF(elapsed);
  // Adds up until a draw zeroes it: two updates of 0.02 before one draw give the scene a step of
  // 0.04.
  context_->frameClock += dt;
  // A finished loader goes before the opening step and the test below, so both see it gone in this
  // same update.
  if (locationLoader_ && locationLoader_->IsDone()) locationLoader_.reset();
  UpdateLocationOpening();
  // The game's own step needs loading to be over and a board whose pause count is 0. The LoopN
  // events after it go out regardless, also while the board is paused or absent.
  if (!locationLoader_ && !loadingScreen_ && gameBoard_ && gameBoard_->GetPauseCount() < 1)
    Broadcast<Orix::Game::Update>(dt);
  Broadcast<Orix::Game::LoopN<-1>>(dt);
  Broadcast<Orix::Game::LoopN<0>>(dt);
  Broadcast<Orix::Game::LoopN<1>>(dt);
  Broadcast<Orix::Game::LoopN<2>>(dt);
  Broadcast<Orix::Game::LoopN<666>>(dt);
  if (context_->ambientSounds) context_->ambientSounds->Update(dt);
  if (music_) music_->Update();
  UpdateSaveNotices();
  Stage::WidgetManager* manager = GetWidgetManager();
  // Keeps the front widget last in the list, over widgets added since. It is moved only when it is
  // not last already.
  if (frontWidget_ && (manager->GetChildren().empty() || manager->GetChildren().back() != frontWidget_)) {
    manager->RemoveWidget(frontWidget_);
    manager->AddWidget(frontWidget_);
  }
}

// Shows one notice at a time: while a message is open no other is taken. Once it closes, the same
// call can go on to the next.
void GameApp::UpdateSaveNotices() {
  if (message_) {
    if (!message_->IsClosed()) return;
    // Forgotten before the screen is dropped, or the end of UpdateFramesF would put a dropped
    // widget back in front.
    if (frontWidget_ == message_->AsWidget()) frontWidget_ = nullptr;
    DropScreen(message_);
    message_ = nullptr;
    GameTrace("window: save notice closed");
  }
  // This test stands before TakeSaveNotice, so a notice that cannot be shown yet is not taken and
  // waits for a later update.
  if (!screens_ || frontWidget_ || titleScreen_ || parallaxBoard_ || IsLocationOpening() || IsShuttingDown())
    return;
  SaveNotice notice;
  if (!TakeSaveNotice(&notice)) return;
  const char* key = SaveNoticeTextKey(notice);
  ResourceManager* resources = GetResourceManager();
  const std::string text = resources ? resources->GetString("STR_COMMON", key) : std::string();
  // A key without a text is logged as the key itself, so the log line is not left blank.
  kdLogMessagefKHR("[save] %s\n", standin::logSafe(text.empty() ? key : text).c_str());
  message_ = screens_->MakeMessage(key);
  if (!message_) return;
  frontWidget_ = message_->AsWidget();
  GetWidgetManager()->AddWidget(frontWidget_);
}

// Waits for the loading screen to be done, then for the parallax board, if there is one, to stop
// running; only then do both go and the location's widget is shown. Without a loading screen, a
// remaining parallax board is told it may end and is closed once it stops.
void GameApp::UpdateLocationOpening() {
  if (!loadingScreen_) {
    if (!parallaxBoard_) return;
    parallaxBoard_->SetReady(true);
    if (!parallaxBoard_->IsRunning()) CloseParallax();
    return;
  }
  if (!loadingScreen_->IsDone()) return;
  if (parallaxBoard_) {
    parallaxBoard_->SetReady(true);
    if (parallaxBoard_->IsRunning()) return;
  }
  DropScreen(loadingScreen_);
  loadingScreen_ = nullptr;
  CloseParallax();
  if (!gameBoard_) {
    // Nothing was built (a location without levels): back to the menu.
    if (!IsShuttingDown()) {
      GameTrace("scene: location not opened");
      ShowMainMenu();
    }
    return;
  }
  Stage::Widget* board = gameBoard_->GetWidget();
  // The board gets this fixed size whatever ScreenSize holds.
  board->Resize(0, 0, kBoardWidth, kBoardHeight);
  ShowSceneWidget(board);
  GameTrace("scene: location %s shown", gameBoard_->GetLocationName().c_str());
}

// --- drawing ----------------------------------------------------------------

void GameApp::DrawSceneGroup(Orix::SGxVecGroup* group, Stage::Graphics*) {
  // Both groups go through the one shared draw list in turn: collect, sort, send to the render
  // adapter, reset. The reset leaves the list ready for its next user.
  if (!group) return;
  Orix::DrawSortVisitor& sort = context_->drawSort;
  sort.Begin(std::min(context_->frameClock, 1.0f), {0, 0, ScreenSize::width, ScreenSize::height});
  group->Accept(sort);
  sort.Sort();
  sort.SendToRender(context_->render);
  sort.Reset();
}

void GameApp::PreDrawScreen(Stage::Graphics* g) {
  ScreenshotBeforeDraw(mainScreen_, parallaxBoard_, GetDisplay());
  // Stepped frames set the anima clock from the frame's own time, so animas advance with the
  // steps. The division turns 40000000 into 40.
  if (FramesStepped()) {
    Orix::AbstractAnima::SetClock(static_cast<uint32_t>(FrameTime() / 1000000u));
  } else {
    Orix::AbstractAnima::UpdateClock();
  }
  context_->render.g = g;
  g->PushState();
  context_->render.Begin();
  // The cap is written back to the record, so whatever reads the clock during this draw also sees
  // at most one second after a long gap: 3.5 becomes 1.
  context_->frameClock = std::min(context_->frameClock, 1.0f);
  DrawSceneGroup(underGroup_.get(), g);
  g->PopState();
}

// Ends the render pass that PreDrawScreen began, so the two must run as a pair.
void GameApp::PostDrawScreen(Stage::Graphics* g) {
  context_->render.g = g;
  DrawSceneGroup(overGroup_.get(), g);
  context_->render.End();
  // Zeroed only after the second group has drawn, so that both groups get the same step.
  context_->frameClock = 0.0f;
  AchievementManager::DrawNoticeGlobal(g);
  DrawFrameRate(g);
}

bool GameApp::Redraw() {
  const bool drawn = AppBase::Redraw();
  // The sweep runs after the redraw, once per request, as the flag is cleared first. It is logged
  // only when it released something.
  if (pageSweepPending_) {
    pageSweepPending_ = false;
    if (const uint32_t released = Stage::FinishPageSweep())
      GameTrace("textures: %u bytes released after the scene, %u in use", released, Stage::GetTextureMemoryTotal());
  }
  return drawn;
}

// Measures over spans of at least a second and shows the last result in between. With 61 frames in
// 1016 ms the text reads 61 * 1000 / 1016 = 60.04.
void GameApp::DrawFrameRate(Stage::Graphics* g) {
  if (!showFrameRate) return;
  const uint64_t now = static_cast<uint64_t>(kdGetTimeUST());
  if (!frameRateStarted_) {
    frameRateStarted_ = true;
    frameRateStart_ = now;
  }
  ++frameRateFrames_;
  const int64_t elapsedMs = static_cast<int64_t>((now - frameRateStart_) / 1000000u);
  if (elapsedMs >= kFrameRatePeriodMs) {
    char rate[10];
    kdSnprintfKHR(rate, sizeof rate, "%.2f\n", static_cast<double>(frameRateFrames_) * 1000.0 / elapsedMs);
    frameRateText_ = std::string(rate) + "fps";
    frameRateStart_ = now;
    frameRateFrames_ = 0;
  }
  ResourceManager* resources = GetResourceManager();
  Stage::Font* font = resources ? resources->GetFont("FONT_MENU_BUTTON") : nullptr;
  if (!font) return;
  g->SetFont(font);
  g->SetColor(Color(0, 0, 0, 255));
  g->DrawString(frameRateText_, 50, 30);
}

// --- input, focus and pause -------------------------------------------------

int GameApp::PreFilterPointer(const KDEventInputPointer& input) {
  // A result of 1 means the event is used up. The base class has the first say, so a press it
  // takes never reaches the notice.
  if (AppBase::PreFilterPointer(input)) return 1;
  if (input.index == KD_INPUT_POINTER_SELECT && input.select != 0 &&
      AchievementManager::OnTouchGlobal(input.x, input.y)) {
    // The notice takes the press: the location gets no release to let go
    // of what the pointer carries, so it lets go now.
    if (gameBoard_ != nullptr) gameBoard_->LetGoOfCarried();
    return 1;
  }
  return 0;
}

int GameApp::PreFilterKey(const KDEventInput& input) {
  // Only the low 32 bits of the value count, and only exactly 1 is a key going down.
  const bool keyDown = static_cast<uint32_t>(static_cast<uint64_t>(input.value.l)) == 1;
  if (keyDown) {
    if (Tarn::KbdBinds* binds = Tarn::KbdBinds::Get()) {
      Stage::WidgetManager* manager = GetWidgetManager();
      uint32_t modifiers = 0;
      if (manager->IsKeyDown(kKeyAlt)) modifiers |= Tarn::KbdBinds::kAlt;
      if (manager->IsKeyDown(kKeyShift)) modifiers |= Tarn::KbdBinds::kShift;
      if (manager->IsKeyDown(kKeyControl)) modifiers |= Tarn::KbdBinds::kControl;
      // The binds get the key code without the platform's base. The event goes on to the base
      // class whether or not a bind acted on it.
      binds->OnKeyDown(static_cast<uint32_t>(input.index - KD_INPUT_KEY_BASE), modifiers);
    }
  }
  return AppBase::PreFilterKey(input);
}

void GameApp::LostFocus() {
  AppBase::LostFocus();
  SetPaused(true, false);
}

void GameApp::GotFocus() {
  AppBase::GotFocus();
  SetPaused(false, false);
}

void GameApp::AppPaused() {
  AppBase::AppPaused();
  SaveLocationProgress();
}

void GameApp::SaveLocationProgress() {
  if (gameBoard_) gameBoard_->SaveProgress();
}

// With force the board is left alone and just the parallax player follows.
void GameApp::SetPaused(bool pause, bool force) {
  // Losing the focus opens the in-game menu, which stays open until the
  // player closes it; never over a window the game shows, which keeps its
  // place in front: the location then holds still until the focus is back.
  if (gameBoard_ && !force) {
    if (pause) {
      gameBoard_->FocusLost(IsWindowOverLocation());
    } else {
      gameBoard_->FocusBack();
    }
  }
  if (parallaxBoard_) parallaxBoard_->PausePlayer(pause);
}

// The manager's list runs from back to front, so a visible widget after the board's lies over it.
// Hidden ones do not count, and a board that is not in the list gives false unless there is a
// front widget.
bool GameApp::IsWindowOverLocation() const {
  if (frontWidget_ != nullptr) return true;
  Stage::Widget* board = gameBoard_ != nullptr ? gameBoard_->GetWidget() : nullptr;
  const std::list<Stage::Widget*>& shown = GetWidgetManager()->GetChildren();
  const auto at = std::find(shown.begin(), shown.end(), board);
  return at != shown.end() && std::any_of(std::next(at), shown.end(), [](const Stage::Widget* widget) {
           return widget->IsVisible();
         });
}

// --- application events -----------------------------------------------------

void GameApp::OnEvent(Orix::GameAppEvent& event) {
  OnGameAppEvent(event);
}

// The argument is untyped and the kind alone decides the cast, so a sender must pass the very type
// listed for its kind. An event without a board or with a null argument is dropped.
void GameApp::OnGameAppEvent(const Orix::GameAppEvent& event) {
  switch (event.kind) {
    case Orix::GameAppEvent::kDialogFinished:
      if (gameBoard_ && event.argument) {
        const std::string& path = *static_cast<const std::string*>(event.argument);
        // Recorded in the profile before the board reacts, so that its reaction finds the dialog
        // already noted.
        PlayerProfile::AddLocationEvent(EditCurrentProfile(), gameBoard_->GetLocationName(), path);
        gameBoard_->OnDialogFinished(path);
      }
      break;
    case Orix::GameAppEvent::kPause: {
      if (!gameBoard_ || !event.argument) break;
      const bool pause = *static_cast<const bool*>(event.argument);
      gameBoard_->LockHud(pause);
      // Pauses nest in this count, which UpdateFramesF tests; the HUD lock and the flag follow the
      // latest event.
      gameBoard_->SetPauseCount(NextPauseCount(gameBoard_->GetPauseCount(), pause));
      gameBoard_->SetPausedFlag(pause);
      break;
    }
    case Orix::GameAppEvent::kAnimaFinished:
      if (gameBoard_ && event.argument) gameBoard_->OnAnimaFinished(*static_cast<const std::string*>(event.argument));
      break;
    case Orix::GameAppEvent::kMarkFound:
      if (gameBoard_ && event.argument) gameBoard_->MarkObjectFound(*static_cast<const PooledString*>(event.argument));
      break;
    default:
      break;
  }
}

void GameApp::OnDiamondPicked(float x, float y) {
  if (gameBoard_) gameBoard_->OnDiamondPicked(x, y);
}

// Gives null when there is no sound manager or no instance for the id, so callers must test the
// result. The pan is set before the sound starts.
Stage::SoundInstance* GameApp::PlaySound(int id, float pan, bool loop, bool autoRelease) {
  Stage::SoundManager* sounds = GetSoundManager();
  Stage::SoundInstance* instance = sounds ? sounds->AcquireInstance(id) : nullptr;
  if (!instance) return nullptr;
  instance->SetPan(pan);
  instance->Play(loop, autoRelease);
  return instance;
}

// Both mute branches are needed: the profile used before may have left the sound muted.
void GameApp::ApplyProfileSettings() {
  SetMusicVolume(GetProfileMusicVolume());
  SetSfxVolume(GetProfileSoundVolume());
  if (IsProfileMuted()) {
    Mute(false);
  } else {
    Unmute(false);
  }
}

// --- the way out ------------------------------------------------------------

void GameApp::Shutdown() {
  // A repeated request does nothing. The board shuts down before CmdQuit saves the profiles, so
  // what it changes in them on its way out is still written.
  if (IsShuttingDown()) return;
  if (gameBoard_) gameBoard_->Shutdown();
  CmdQuit();
}

void GameApp::CmdQuit() {
  // The loader is only asked to stop, not waited for here; the base class's shutdown comes last,
  // after the save.
  if (locationLoader_) locationLoader_->RequestStop();
  SaveProfilesIfDirty();
  GameTrace("quit");
  AppBase::Shutdown();
}
