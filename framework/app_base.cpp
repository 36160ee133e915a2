/*
 * Runs the application: creates the window, display, sound, music and widget manager, then drives
 * them from a main loop. Steps alternate between pumping platform events and processing a frame,
 * which updates, frees queued widgets and draws. Input arrives through EventCallback and goes to
 * the widget manager unless the more-games panel takes it first; pointer positions are mapped from
 * window pixels to logical points with the inverse of the matrix SetScreenSize computes. Init has
 * to run before Start. Shutdown only marks the end and silences the music, while the destructor
 * frees the objects.
 */
#include "framework/app_base.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "crossad/front.h"
#include "framework/content_location.h"
#include "framework/dialog.h"
#include "framework/float_to_int.h"
#include "framework/graphics.h"
#include "framework/image.h"
#include "framework/log.h"
#include "framework/more_games.h"
#include "framework/music_interface.h"
#include "framework/null_sound.h"
#include "framework/path_utils.h"
#include "framework/random.h"
#include "framework/resman.h"
#include "framework/string_utils.h"
#include "framework/tiles_atlas.h"
#include "framework/tune_music_interface.h"
#include "framework/tune_sound_manager.h"
#include "framework/widget.h"
#include "framework/widget_manager.h"
#include "platform/kd_attrib.h"
#include "platform/kd_event.h"
#include "platform/kd_file.h"
#include "platform/kd_uikit.h"
#include "standin/environment_settings.h"
#include "standin/log_text.h"

namespace Stage {

namespace {
// The instance behind Get. The pause and resume callback is installed without a user pointer and
// reaches the application through this.
AppBase* gApp = nullptr;

constexpr KDint32 kPointerWheel = 0x4004;
// A point of no screen (in logical points): left of and above any.
constexpr KDint32 kOffTheScreen = -0x100000;
constexpr uint32_t kSelectPrimary = 1;
constexpr uint32_t kSelectSecondary = 2;
constexpr int kDialogButtonYes = 1000;
constexpr int kDialogButtonNo = 1001;
constexpr float kMaxElapsedHundredths = 10.0f;
constexpr float kScaleSnapLimit = 1.1f;
const char kScreenModeSetting[] = "ScreenMode";
const char kSettingsFolder[] = "/data/";

// Inverting a matrix with a vanishing scale can give infinities or NaN, which would spoil every
// later pointer position.
bool IsFiniteMatrix(const Matrix3& m) {
  const float values[] = {m.m00, m.m01, m.m02, m.m10, m.m11, m.m12, m.m20, m.m21, m.m22};
  return std::all_of(std::begin(values), std::end(values), [](float v) { return std::isfinite(v); });
}

// Input indexes are offsets from a base; the subtraction wraps instead of overflowing.
int32_t OffsetFrom(KDint32 index, uint32_t base) {
  return static_cast<int32_t>(static_cast<uint32_t>(index) - base);
}

// Whether a finger other than the first is touching (the platform's pointer
// state holds every event posted so far, so fingers that came down together
// are all there when the first one's press is taken).
bool OtherFingerDown() {
  for (KDint32 slot = 1; slot < KD_POINTER_SLOTS; ++slot) {
    // Zeroed first, so a query that writes nothing reads as no finger.
    KDint32 select = 0;
    kdStateGeti(KD_INPUT_POINTER_SELECT + KD_POINTER_SLOT_STRIDE * slot, 1, &select);
    if (select != 0) return true;
  }
  return false;
}
}  // namespace

uint32_t GetTickCountMs() {
  // The clock counts nanoseconds. The 32-bit result wraps after about 49.7 days, but unsigned
  // differences between two readings stay right across one wrap.
  return static_cast<uint32_t>(static_cast<uint64_t>(kdGetTimeUST()) / 1000000u);
}

float FrameElapsedHundredths(uint64_t now, uint64_t last) {
  // The unsigned difference is read as signed, so a clock that steps back gives a small negative
  // time instead of a huge one. 16 ms is 16000000 ns and gives 1.6; a stall of 2 s would give 200
  // and is cut to 10, so the animation does not leap.
  const float elapsed = static_cast<float>(static_cast<int64_t>(now - last)) * 1e-7f;
  return elapsed < kMaxElapsedHundredths ? elapsed : kMaxElapsedHundredths;
}

// Fits the logical screen into the window with one scale for both axes, the smaller one, and
// splits the space left over evenly. A 1000x600 window with an 800x600 logical screen has ratios
// 1.25 and 1, so the scale is 1 and the picture starts at x = 100, y = 0. An empty logical size
// gives the identity.
Matrix3 ComputeScreenMatrix(int windowWidth, int windowHeight, int logicalWidth, int logicalHeight) {
  Matrix3 m(true);
  if (logicalWidth <= 0 || logicalHeight <= 0) return m;
  const float sx = static_cast<float>(windowWidth) / static_cast<float>(logicalWidth);
  const float sy = static_cast<float>(windowHeight) / static_cast<float>(logicalHeight);
  float s = sx > sy ? sy : sx;
  // A slight enlargement is dropped in favour of exact pixels and a border: 840x630 for 800x600
  // would scale by 1.05, but gets 1 with margins of 20 and 15. Scales below 1 have to stay, or the
  // picture would not fit.
  if (s > 1.0f && s < kScaleSnapLimit) s = 1.0f;
  m.m00 = s;
  m.m11 = s;
  m.m02 = (static_cast<float>(windowWidth) - s * static_cast<float>(logicalWidth)) * 0.5f;
  m.m12 = (static_cast<float>(windowHeight) - s * static_cast<float>(logicalHeight)) * 0.5f;
  return m;
}

AppBase* AppBase::Get() {
  return gApp;
}

AppBase::AppBase() {
  resman::SwitchToDefault();
  LoadTileAtlas();
  // Set before the managers below are created, so code that runs while they are built can already
  // call Get.
  gApp = this;
  constructionTime_ = GetTickCountMs();
  if (const std::optional<unsigned long long> step = standin::settingWholeNumber("AL_FRAME_STEP_MS"))
    frameStepNs_ = *step * 1000000u;
  // With a fixed step, time starts at zero and ProcessFrame adds the step once per frame, whatever
  // the real clock does; a setting of 16 adds 16000000 ns. Otherwise the platform's clock is used.
  frameTime_ = frameStepNs_ != 0 ? 0 : kdGetTimeUST();
  widgetManager_ = new WidgetManager(this);
  if (const ResourceManagerHooks& hooks = GetResourceManagerHooks(); hooks.create) resourceManager_ = hooks.create(this);
}

AppBase::~AppBase() {
  // Runs first, so that ShutdownHook and the stopping of the songs still find the managers alive.
  Shutdown();
  for (auto& [id, dialog] : dialogMap_) {
    // The widget manager has to forget each dialog before it is deleted, and is itself needed for
    // that, so it goes after this loop.
    widgetManager_->RemoveWidget(dialog);
    delete dialog;
  }
  dialogMap_.clear();
  dialogList_.clear();
  delete widgetManager_;
  widgetManager_ = nullptr;
  // Goes through the setter so that the destroy hook frees the manager, if one is set.
  SetResourceManager(nullptr);
  // The cross-promotion library goes with the resource manager, before the display, sound and window.
  crossad::Shutdown();
  FreeTileAtlas();
  resman::Shutdown();
  delete display_;
  display_ = nullptr;
  delete musicInterface_;
  musicInterface_ = nullptr;
  delete soundManager_;
  soundManager_ = nullptr;
  if (window_) {
    // The callbacks are removed before the window is destroyed, so no later event is delivered to
    // an object that is going away.
    kdInstallCallback(nullptr, 0, this);
    kdInstallCallback(nullptr, KD_EVENT_PAUSE, nullptr);
    kdInstallCallback(nullptr, KD_EVENT_RESUME, nullptr);
    kdDestroyWindow(window_);
    window_ = nullptr;
    nativeWindow_ = nullptr;
  }
  WaitForLoadingThread();
  // A later instance may have taken the pointer over, and it keeps it.
  if (gApp == this) gApp = nullptr;
}

// --- start-up ---------------------------------------------------------------

void AppBase::Init() {
  // From here on Shutdown can tell a call from another thread and postpone it.
  mainThread_ = kdThreadSelf();
  if (shutdown_) return;
  if (!commandLineParsed_) DoParseCmdLine();
  if (!RandomSeedSetting(&randomSeed_)) randomSeed_ = GetTickCountMs();
  SRand(randomSeed_);
  ReadSettingsHook();
  // Has to precede MakeWindow, which picks the window's size from the windowed_ flag read here.
  ReadScreenMode();
  PreDisplayHook();
  widgetManager_->Resize(logicalWidth_, logicalHeight_);
  MakeWindow();
  if (!soundManager_ && !noSound_) {
    soundManager_ = new TuneSoundManager;
    if (!soundManager_->Initialized()) {
      delete soundManager_;
      soundManager_ = nullptr;
      // Also makes CreateMusicInterface, called below, choose the silent music object.
      noSound_ = true;
    }
  }
  // Without a sound system the silent objects stand in.
  if (!soundManager_) soundManager_ = new NullSoundManager;
  SetSfxVolume(sfxVolume_);
  // Created after the sound manager has been tried, since the choice of music object depends on
  // noSound_, and after MakeWindow, which provides the native window.
  musicInterface_ = CreateMusicInterface(nativeWindow_);
  SetMusicVolume(musicVolume_);
  InitHook();
  initialised_ = true;
}

void AppBase::MakeWindow() {
  // The last argument becomes the user pointer of the window's events, from which EventCallback
  // gets back to this object.
  window_ = kdCreateWindow(nullptr, nullptr, this);
  if (!window_) {
    // Nothing can be shown without it; the host has logged its own reason.
    Popup("Unable to create the window (see the video driver's message above)");
    return;
  }
  kdSetWindowPropertycv(window_, KD_WINDOWPROPERTY_CAPTION, windowCaption_.c_str());
  // Type 0 with this user pointer covers the window's own events. Pause and resume carry no user
  // pointer, so they have a callback of their own.
  kdInstallCallback(EventCallback, 0, this);
  kdInstallCallback(PauseResumeCallback, KD_EVENT_PAUSE, nullptr);
  kdInstallCallback(PauseResumeCallback, KD_EVENT_RESUME, nullptr);
  int width = logicalWidth_, height = logicalHeight_;
  if (!windowed_) {
    KDint32 longSide = 0, shortSide = 0;
    kdQueryAttribi(KD_ATTRIB_SCREEN_LONG_SIDE, &longSide);
    kdQueryAttribi(KD_ATTRIB_SCREEN_SHORT_SIDE, &shortSide);
    // The long side is taken as the width, so the full-screen picture is in landscape.
    width = longSide;
    height = shortSide;
  }
  SetScreenSize(width, height);
  // Follows SetScreenSize because that call creates and initialises the display on first use.
  widgetManager_->SetScreenImage(&GetScreenImage());
  widgetManager_->MarkAllDirty();
}

void AppBase::SetScreenSize(int width, int height) {
  // An unchanged size stops here, so the hooks and the display's Init run only when the size
  // really changes.
  if (width == windowWidth_ && height == windowHeight_) return;
  const KDint32 size[2] = {width, height};
  kdSetWindowPropertyiv(window_, KD_WINDOWPROPERTY_SIZE, size);
  windowWidth_ = width;
  windowHeight_ = height;
  screenMatrix_ = ComputeScreenMatrix(width, height, logicalWidth_, logicalHeight_);
  // A zero-sized window has no inverse: pointers keep the last mapping.
  if (screenMatrix_.m00 != 0.0f) {
    const Matrix3 inverse = screenMatrix_.Inverse();
    if (IsFiniteMatrix(inverse)) inverseScreenMatrix_ = inverse;
  }
  // The window is realised and the display created once, at the first size; later sizes only
  // initialise the same display again.
  if (!display_) {
    kdRealizeWindow(window_, &nativeWindow_);
    display_ = new DDInterface(this);
  }
  ScreenSizeHook();
  PreDisplayInitHook();
  display_->Init(nativeWindow_, IsWindowed());
  PostDisplayInitHook();
}

// Judges by the window's present size, not by the windowed_ flag: a window exactly as large as the
// screen counts as full screen.
bool AppBase::IsWindowed() {
  KDint32 longSide = 0, shortSide = 0;
  kdQueryAttribi(KD_ATTRIB_SCREEN_LONG_SIDE, &longSide);
  kdQueryAttribi(KD_ATTRIB_SCREEN_SHORT_SIDE, &shortSide);
  return windowWidth_ != longSide || windowHeight_ != shortSide;
}

void AppBase::SwitchScreenMode() {
  // Brings the window back to the mode held in windowed_, and does nothing when it is already in
  // it.
  SwitchScreenMode(windowed_, true, true);
}

void AppBase::SwitchScreenMode(bool windowed) {
  SwitchScreenMode(windowed, true, false);
}

void AppBase::SwitchScreenMode(bool windowed, bool, bool) {
  if (IsWindowed() == windowed) return;
  if (windowed) {
    SetScreenSize(logicalWidth_, logicalHeight_);
  } else {
    KDint32 longSide = 0, shortSide = 0;
    kdQueryAttribi(KD_ATTRIB_SCREEN_LONG_SIDE, &longSide);
    kdQueryAttribi(KD_ATTRIB_SCREEN_SHORT_SIDE, &shortSide);
    SetScreenSize(longSide, shortSide);
  }
  // Taken from the size the window now has, not from the request: if the logical size equals the
  // screen's, the mode saved is still full screen.
  windowed_ = IsWindowed();
  WriteScreenMode();
}

MusicInterface* AppBase::CreateMusicInterface(KDWindow*) {
  if (noSound_ || !TuneSystem()) return new MusicInterface;
  return new TuneMusicInterface;
}

void AppBase::DoParseCmdLine() {
  // The framework's own command line is empty: the program's switches are read by kdMain.
  commandLineParsed_ = true;
}

void AppBase::ParseCmdLine(const std::string&) {}

// --- main loop --------------------------------------------------------------

void AppBase::Start() {
  if (shutdown_) return;
  if (loadAtStart_) StartLoadingThread();
  const uint32_t started = GetTickCountMs();
  mainLoopRunning_ = true;
  RunMainLoop();
  // No step is running any more, so updateDepth_ is 0 and everything still queued is freed.
  ProcessSafeDeleteList();
  mainLoopRunning_ = false;
  WaitForLoadingThread();
  Log("Seconds       = %g\r\n", static_cast<double>(GetTickCountMs() - started) / 1000.0);
  Log("Sleep Count   = %u\r\n", sleepCount_);
  Log("Update Count  = %u\r\n", updateCount_);
  Log("Draw Count    = %u\r\n", drawCount_);
  StartEndHook();
}

// Runs the loading on the calling thread and returns once it is done, so Start enters the main
// loop with everything loaded. Between the two flags, UpdateDuringLoad lets the loading code run
// steps that keep the screen alive. A second call does nothing.
void AppBase::StartLoadingThread() {
  if (loadingStarted_) return;
  loadingStarted_ = true;
  LoadingThreadProc();
  Log("Resource Loading Time: %d\r\n", static_cast<int>(GetTickCountMs() - constructionTime_));
  loadingDone_ = true;
}

void AppBase::WaitForLoadingThread() {
  while (loadingStarted_ && !loadingDone_) threadYield();
}

void AppBase::RunMainLoop() {
  while (!shutdown_) {
    // Cleared for each step; only shutdown_ ends this loop, and the result of RunStep is not
    // looked at.
    exitStep_ = false;
    RunStep();
  }
}

bool AppBase::RunStep() {
  // Pumping and frame processing are separate calls of UpdateAppStep, so an ordinary step takes
  // two rounds: events first, then the frame that counts as an update.
  for (;;) {
    bool updated = false;
    if (!UpdateAppStep(&updated)) return false;
    if (updated) return true;
  }
}

void AppBase::UpdateDuringLoad() {
  if (loadingStarted_ && !loadingDone_) RunStep();
}

// Does one half of a step, chosen by stepState_: pump, then frame. A processed frame leaves
// kStepDrawn, which the next call turns back into pump. The result is false when the step must
// stop; `updated` tells whether a frame advanced.
bool AppBase::UpdateAppStep(bool* updated) {
  if (updated) *updated = false;
  if (exitStep_) return false;
  if (stepState_ == kStepDrawn) stepState_ = kStepPump;
  // Counts steps nested in each other, as when loading code or a handler runs a step of its own.
  // ProcessSafeDeleteList goes by this depth, so each way out below has to take it back.
  ++updateDepth_;
  if (stepState_ == kStepPump) {
    // A timeout of 0 does not wait: the loop empties the queue and goes on.
    while (const KDEvent* event = kdWaitEvent(0)) {
      if (event->type == KD_EVENT_QUIT) {
        --updateDepth_;
        return false;
      }
      kdDefaultEvent(event);
      if (shutdown_) break;
    }
    stepState_ = kStepFrame;
  } else {
    const uint32_t before = updateCount_;
    ProcessFrame();
    if (updated) *updated = updateCount_ != before;
  }
  --updateDepth_;
  return true;
}

bool AppBase::ProcessFrame() {
  // Carries out a shutdown that another thread asked for, now that the main thread is here.
  if (deferredShutdown_) Shutdown();
  frameTime_ = frameStepNs_ != 0 ? frameTime_ + frameStepNs_ : kdGetTimeUST();
  const uint64_t now = frameTime_;
  if (!lastFrameTimeSet_) {
    // The first frame has no predecessor and so measures an elapsed time of zero.
    lastFrameTime_ = now;
    lastFrameTimeSet_ = true;
  }
  if (speedFactor_ > 0.0f) {
    const float elapsed = FrameElapsedHundredths(now, lastFrameTime_);
    const float scaled = speedFactor_ * elapsed;
    UpdateApp();
    UpdateFramesF(scaled);
    // Widgets discarded during the update are freed before the drawing starts.
    ProcessSafeDeleteList();
    // Set before drawing, so a step started from inside Redraw begins by pumping events.
    stepState_ = kStepDrawn;
    Redraw();
  }
  // Moves on even when the speed is zero, so time spent stopped is not made up for later.
  lastFrameTime_ = now;
  ProcessSafeDeleteList();
  return true;
}

bool AppBase::UpdateApp() {
  // Runs LoadingCompleted once, on the first update after loading, ahead of that update's widgets.
  if (loadingDone_ && !loadingCompletedHookRun_) {
    loadingCompletedHookRun_ = true;
    LoadingCompleted();
  }
  UpdateFrames();
  return true;
}

void AppBase::UpdateFrames() {
  ++updateCount_;
  widgetManager_->UpdateFrame();
  if (musicInterface_) musicInterface_->Update();
}

// The share of the music volume to aim for: a panel shown to 30 of 100 gives 0.7, and no panel
// gives 1.
float AppBase::MusicFadeTarget() const {
  // The music gives way to the more-games panel as it slides in.
  if (const CMoreGames* panel = CMoreGames::Instance()) return (100 - panel->GetShowProgress()) / 100.0f;
  return 1.0f;
}

void AppBase::UpdateFramesF(float elapsed) {
  // The panel shown whole covers the screen: the present series of presses
  // is its own, whether its grip or its pages (which the application does
  // not see) took the press.
  if (CMoreGames::IsFullyShown()) {
    seriesToPanel_ = true;
    widgetManager_->GiveSeriesAway();
  }
  if (musicInterface_) {
    const float target = MusicFadeTarget();
    if (target != musicFade_) {
      // Steps toward the target and stops on it.
      const float step = elapsed * 0.01f;
      // Elapsed time is in hundredths of a second, so a full fade takes about one second at normal
      // speed; a frame of 1.6 moves it by 0.016. min and max keep it from overshooting.
      musicFade_ =
          target > musicFade_ ? std::min(musicFade_ + step, target) : std::max(musicFade_ - step, target);
      // The fade is applied only to what the music object is given; musicVolume_ keeps the chosen
      // setting.
      musicInterface_->SetVolume(IsMuted() ? 0.0f : musicVolume_ * musicFade_);
    }
  }
  widgetManager_->UpdateFrameF(elapsed);
}

bool AppBase::Redraw() {
  // While this is set Present returns at once, so a call made from a widget's drawing cannot show
  // a half-drawn frame.
  drawing_ = true;
  widgetManager_->DrawScreen();
  drawing_ = false;
  ++drawCount_;
  Present();
  return true;
}

void AppBase::Present() {
  if (drawing_ || shutdown_) return;
  // Drawn last, so the panel lies over the widgets.
  if (CMoreGames* panel = CMoreGames::Instance()) panel->Draw();
  if (display_) display_->PresentFrame();
}

void AppBase::Shutdown() {
  // Another thread only leaves a note, which ProcessFrame acts on. Before Init there is no main
  // thread on record, and the call goes through directly.
  if (mainThread_ && kdThreadSelf() != mainThread_) {
    deferredShutdown_ = true;
    return;
  }
  if (shutdown_) return;
  exitStep_ = true;
  // Set before the hook runs, so a hook that calls Shutdown again returns at once.
  shutdown_ = true;
  ShutdownHook();
  if (musicInterface_) musicInterface_->StopAllSongs();
}

void AppBase::SafeDeleteWidget(Widget* widget) {
  // Remembers the depth at which the widget was discarded, since code further up the stack may
  // still be using it.
  safeDeleteList_.emplace_back(updateDepth_, widget);
}

void AppBase::ProcessSafeDeleteList() {
  for (auto it = safeDeleteList_.begin(); it != safeDeleteList_.end();) {
    // A widget queued at depth 1 survives the passes of a nested step at depth 2 and is freed once
    // control is back at depth 1 or above it.
    if (it->first < updateDepth_) {
      ++it;
      continue;
    }
    Widget* widget = it->second;
    // Taken off the list before its destructor runs, so a pass started from there cannot delete it
    // twice.
    it = safeDeleteList_.erase(it);
    delete widget;
  }
}

// --- events -----------------------------------------------------------------

void AppBase::EventCallback(const KDEvent* event) {
  // Events without a user pointer belong to no instance and are dropped.
  if (!event || !event->userptr) return;
  static_cast<AppBase*>(event->userptr)->HandleEvent(*event);
}

void AppBase::PauseResumeCallback(const KDEvent* event) {
  if (!gApp || !event) return;
  if (event->type == KD_EVENT_PAUSE) {
    gApp->AppPaused();
  } else if (event->type == KD_EVENT_RESUME) {
    gApp->AppResumed();
  }
}

void AppBase::HandleEvent(const KDEvent& event) {
  switch (event.type) {
    case KD_EVENT_WINDOW_CLOSE:
      if (KDEvent* quit = kdCreateEvent()) {
        quit->type = KD_EVENT_QUIT;
        kdPostEvent(quit);
      }
      // Does not depend on the quit event above, which is skipped when no event could be created.
      Shutdown();
      break;
    case KD_EVENT_INPUT: {
      const KDEventInput& input = event.data.input;
      if (PreFilterKey(input)) return;
      // The value tells what happened: 1 is a key going down, 2 a typed character, anything else a
      // key going up. Characters are counted from a base of their own.
      const uint32_t select = static_cast<uint32_t>(static_cast<uint64_t>(input.value.l));
      if (select == 1) {
        widgetManager_->KeyDown(OffsetFrom(input.index, KD_INPUT_KEY_BASE));
      } else if (select == 2) {
        widgetManager_->KeyChar(static_cast<char16_t>(OffsetFrom(input.index, KD_INPUT_CHARACTER_BASE)));
      } else {
        widgetManager_->KeyUp(OffsetFrom(input.index, KD_INPUT_KEY_BASE));
      }
      break;
    }
    case KD_EVENT_INPUT_POINTER:
      HandlePointer(event.data.inputpointer);
      break;
    case KD_EVENT_WINDOW_FOCUS:
      if (event.data.windowfocus.focusstate) {
        GotFocus();
      } else {
        LostFocus();
      }
      break;
    default:
      break;
  }
}

// Decides who gets a pointer event, in a fixed order: cancelled touches, ignored pinches, presses
// that go to nobody, the press the panel holds, the panel's filter, and last the widgets. An early
// return means the widgets never see the event.
void AppBase::HandlePointer(const KDEventInputPointer& pointer) {
  const Point2f at =
      inverseScreenMatrix_.MulPoint({static_cast<float>(pointer.x), static_cast<float>(pointer.y)});
  // Only the position changes; index and select keep the platform's values.
  KDEventInputPointer mapped = pointer;
  mapped.x = Stage::TruncateToInt(at.x);
  mapped.y = Stage::TruncateToInt(at.y);
  const bool firstFinger = pointer.index == KD_INPUT_POINTER_SELECT;
  // Each finger has its own group of indexes, KD_POINTER_SLOT_STRIDE apart, and the first of each
  // group reports that finger's press state.
  const bool selectIndex = pointer.index >= KD_INPUT_POINTER_SELECT &&
                           (pointer.index - KD_INPUT_POINTER_SELECT) % KD_POINTER_SLOT_STRIDE == 0;
  // A cancelled touch moves no pointer and is no release: the first
  // finger's press ends acting on nothing; another finger is simply up (the
  // pointer state says so already).
  if (selectIndex && (pointer.select & KD_POINTER_SELECT_CANCELLED)) {
    if (firstFinger) EndCancelledPress();
    return;
  }
  const uint32_t firstSelect = static_cast<uint32_t>(pointer.select);
  // A press is the primary bit turning on, compared with previousSelect_. If another finger is
  // already down, the widget under the first one decides: it takes the pinch, or the gesture is
  // ignored until the first finger lifts.
  if (firstFinger && (firstSelect & kSelectPrimary) && !(previousSelect_ & kSelectPrimary)) {
    pinch_ = Pinch::kNone;
    if (OtherFingerDown()) {
      int localX = 0, localY = 0;
      const Widget* under = widgetManager_->GetWidgetAt(mapped.x, mapped.y, &localX, &localY);
      pinch_ = under != nullptr && under->TakesPinch() ? Pinch::kTaken : Pinch::kIgnored;
    }
  }
  // Another finger down while the first one's press is held by a widget.
  const bool selectOfAnother = selectIndex && !firstFinger;
  // Counts as joined only while a widget really holds the first finger's press. The routing below
  // tests for kIgnored and kTaken alone, so a joined pinch changes nothing there.
  if (selectOfAnother && (firstSelect & kSelectPrimary) && pinch_ == Pinch::kNone &&
      (previousSelect_ & kSelectPrimary) && widgetManager_->GetDownButtons() != 0)
    pinch_ = Pinch::kJoined;
  // The pinch ends with the first finger's release.
  const bool pinchEnds = firstFinger && !(firstSelect & kSelectPrimary);
  if (pinch_ == Pinch::kIgnored) {
    // Kept up to date even while ignoring, so that the next press is still seen as the bit turning
    // on.
    if (firstFinger) previousSelect_ = firstSelect;
    if (pinchEnds) pinch_ = Pinch::kNone;
    return;
  }
  const bool press = firstFinger && (firstSelect & kSelectPrimary) && !(previousSelect_ & kSelectPrimary);
  // The byte above KD_POINTER_SELECT_TAPS_SHIFT holds the tap count; 2 or more marks a repeat in a
  // series.
  const bool repeat = press && ((firstSelect >> KD_POINTER_SELECT_TAPS_SHIFT) & 0xFF) > 1;
  if (press) pressHeldByPanel_ = false;
  if (press && pinch_ != Pinch::kTaken && PanelPressGoesToNone(repeat)) {
    // Makes the moves and release that follow this press go to nobody as well.
    widgetManager_->HoldPressForNone();
    seriesToPanel_ = true;  // and so do its repeats
    previousSelect_ = firstSelect;
    return;
  }
  // A first tap starts a new series, which is nobody's until the panel takes it.
  if (press && !repeat) seriesToPanel_ = false;
  // The moves and release of a press the panel took are the panel's, whatever
  // it answers them: off its grip, or with the panel gone from under them
  // between two frames, they would reach what lies beneath.
  const bool firstFingerMove = pointer.index == KD_INPUT_POINTER_X || pointer.index == KD_INPUT_POINTER_X + 1;
  if (pressHeldByPanel_ && (firstFinger || firstFingerMove)) {
    if (CMoreGames* panel = CMoreGames::Instance()) panel->OnPointerInput(mapped);
    if (firstFinger && !(firstSelect & kSelectPrimary)) pressHeldByPanel_ = false;
    return;
  }
  // The moves and release of a press that went to none go there too.
  if (pinch_ != Pinch::kTaken && !widgetManager_->PressHeldByNone() && PreFilterPointer(mapped)) return;
  // A press moves the pointer itself, once it is known to be somebody's: a
  // repeat that goes to none moves nothing.
  if (!press) widgetManager_->MouseMove(mapped.x, mapped.y);
  if (pointer.index == kPointerWheel) {
    // The wheel's turn is in the upper 16 bits: 240 there gives 2.0.
    widgetManager_->MouseWheel(static_cast<float>(pointer.select >> 16) / 120.0f);
  } else if (pointer.index == KD_INPUT_POINTER_SELECT) {
    const uint32_t select = static_cast<uint32_t>(pointer.select);
    // Leaves just the bits that differ: from 1 to 3 gives 2, so the secondary button went down
    // while the primary one stayed held.
    const uint32_t changed = select ^ previousSelect_;
    if (changed & kSelectPrimary) {
      if (select & kSelectPrimary) {
        const uint32_t taps = (select >> KD_POINTER_SELECT_TAPS_SHIFT) & 0xFF;
        widgetManager_->MouseDown(mapped.x, mapped.y, taps > 1 ? WidgetManager::kRepeatClick : 1);
      } else {
        widgetManager_->MouseUp(mapped.x, mapped.y, 1);
      }
    } else if (changed & kSelectSecondary) {
      if (select & kSelectSecondary) {
        widgetManager_->MouseDown(mapped.x, mapped.y, -1);
      } else {
        widgetManager_->MouseUp(mapped.x, mapped.y, -1);
      }
    }
    previousSelect_ = select;
  }
  // Cleared last, because the routing of this very release still depends on kTaken.
  if (pinchEnds) pinch_ = Pinch::kNone;
}

void AppBase::EndCancelledPress() {
  const bool held = (previousSelect_ & kSelectPrimary) != 0;
  // Reset even when nothing was held, so the next touch starts as a fresh press.
  previousSelect_ = 0;
  pinch_ = Pinch::kNone;
  // A press a pre-filter took (the game's notice) left nothing held.
  if (!held) return;
  if (pressHeldByPanel_) {
    pressHeldByPanel_ = false;
    // The panel's press ends with a release off the screen, where none of
    // its buttons lies: it clicks nothing.
    KDEventInputPointer release{KD_INPUT_POINTER_SELECT, 0, kOffTheScreen, kOffTheScreen};
    if (CMoreGames* panel = CMoreGames::Instance()) panel->OnPointerInput(release);
    return;
  }
  // Set only for the length of the call, so code reached from CancelPress can tell a cancelled
  // press from a real release.
  pressCancelled_ = true;
  widgetManager_->CancelPress();
  pressCancelled_ = false;
}

// The more-games panel's closing takes every press that lands as the panel
// goes (what was under it is the player's only once it has gone), and a
// repeat of a press the panel took goes to the panel while it shows, or to
// none: a double tap on the panel's Close that the panel's closing outlived
// opens nothing under where the panel was.
bool AppBase::PanelPressGoesToNone(bool repeat) const {
  if (CMoreGames::IsClosing()) return true;
  return repeat && seriesToPanel_ && !CMoreGames::IsShown();
}

int AppBase::PreFilterPointer(const KDEventInputPointer& input) {
  CMoreGames* panel = CMoreGames::Instance();
  if (!panel || !panel->OnPointerInput(input)) return 0;
  // Only a press makes the series the panel's; moves and wheel turns it accepts do not.
  if (input.index == KD_INPUT_POINTER_SELECT && (input.select & kSelectPrimary)) {
    seriesToPanel_ = true;
    pressHeldByPanel_ = true;
  }
  return 1;
}

int AppBase::PreFilterKey(const KDEventInput& input) {
  CMoreGames* panel = CMoreGames::Instance();
  return panel && panel->OnKeyInput(input) ? 1 : 0;
}

void AppBase::GotFocus() {
  crossad::Activate();
  if (pauseSoundOnFocusLoss_ && soundManager_) soundManager_->ResumeAll();
}

void AppBase::LostFocus() {
  crossad::Deactivate();
  if (pauseSoundOnFocusLoss_ && soundManager_) soundManager_->PauseAll();
}

// --- dialogs, popups, URLs --------------------------------------------------

void AppBase::DialogButtonPress(int dialogId, int buttonId) {
  if (buttonId == kDialogButtonYes) {
    ButtonPress(static_cast<int>(static_cast<unsigned>(dialogId) + 2000u));
  } else if (buttonId == kDialogButtonNo) {
    ButtonPress(static_cast<int>(static_cast<unsigned>(dialogId) + 3000u));
  }
}

void AppBase::DialogButtonDepress(int dialogId, int buttonId) {
  if (buttonId == kDialogButtonYes) {
    ButtonDepress(static_cast<int>(static_cast<unsigned>(dialogId) + 2000u));
  } else if (buttonId == kDialogButtonNo) {
    ButtonDepress(static_cast<int>(static_cast<unsigned>(dialogId) + 3000u));
  }
}

Dialog* AppBase::NewDialog(int id, bool modal, const std::string& header, const std::string& body,
                           const std::string& footer, int buttonMode) {
  return new Dialog(nullptr, nullptr, id, modal, header, body, footer, buttonMode);
}

Dialog* AppBase::DoDialog(int id, bool modal, const std::string& header, const std::string& body,
                          const std::string& footer, int buttonMode) {
  KillDialog(id);
  Dialog* dialog = NewDialog(id, modal, header, body, footer, buttonMode);
  AddDialog(id, dialog);
  return dialog;
}

Dialog* AppBase::GetDialog(int id) {
  auto it = dialogMap_.find(id);
  return it == dialogMap_.end() ? nullptr : it->second;
}

// Takes ownership of the dialog, which KillDialog or the destructor deletes later. An older dialog
// with the same id is closed first, so an id stands for one dialog at a time.
void AppBase::AddDialog(int id, Dialog* dialog) {
  KillDialog(id);
  if (dialog->GetWidth() == 0) {
    const int w = logicalWidth_, h = logicalHeight_;
    // A dialog without a size gets half the width, centred, with its top a fifth of the way down:
    // on 800x600 that is 400 wide at x = 200, y = 120.
    dialog->Resize((w - w / 2) / 2, h / 5, w / 2, dialog->GetPreferredHeight(w / 2));
  }
  dialogMap_[id] = dialog;
  dialogList_.push_back(dialog);
  widgetManager_->AddWidget(dialog);
  if (dialog->IsModal()) {
    widgetManager_->AddBaseModal(dialog);
    ModalOpen();
  }
}

void AppBase::AddDialog(Dialog* dialog) {
  AddDialog(dialog->dialogId, dialog);
}

bool AppBase::KillDialog(int id) {
  auto it = dialogMap_.find(id);
  if (it == dialogMap_.end()) return false;
  Dialog* dialog = it->second;
  dialogList_.remove(dialog);
  // Out of both lists before the widget manager and ModalClose are called, so a nested call for
  // the same id finds nothing and returns false.
  dialogMap_.erase(it);
  widgetManager_->RemoveWidget(dialog);
  if (dialog->IsModal()) {
    ModalClose();
    widgetManager_->RemoveBaseModal(dialog);
  }
  // Deletion waits, because the call may come from a button handler of this very dialog.
  SafeDeleteWidget(dialog);
  return true;
}

bool AppBase::KillDialog(Dialog* dialog) {
  return KillDialog(dialog->dialogId);
}

int AppBase::GetDialogCount() {
  return static_cast<int>(dialogMap_.size());
}

// Shows nothing: the message goes to the log and the caller gets 1 at once.
int AppBase::MsgBox(const std::string& text, const std::string& title, int) {
  BeginPopup();
  Log("MsgBox: %s, %s\n", standin::logSafe(title).c_str(), standin::logSafe(text).c_str());
  EndPopup();
  return 1;
}

void AppBase::SetResourceManager(ResourceManager* manager) {
  // Without this check, setting the present manager again would destroy it and keep the dangling
  // pointer.
  if (manager == resourceManager_) return;
  const ResourceManagerHooks& hooks = GetResourceManagerHooks();
  if (resourceManager_ && hooks.destroy) hooks.destroy(resourceManager_);
  resourceManager_ = manager;
}

void AppBase::ShowResourceError(bool exit) {
  const ResourceManagerHooks& hooks = GetResourceManagerHooks();
  std::string text = resourceManager_ && hooks.errorText ? hooks.errorText(resourceManager_) : std::string();
  if (text.empty()) text = "Resources failed to load";
  ShowContentError(text);
  if (exit) std::exit(-1);
}

void AppBase::ShowContentError(const std::string& text) {
  // The location goes at the end of the first line, so "bad file" followed by details keeps the
  // details on their own lines. Without a line break, the search result is cut to the text's size.
  const size_t lineEnd = std::min(text.find_first_of("\r\n"), text.size());
  Popup(text.substr(0, lineEnd) + " (content looked for in " + ContentLocation() + ")" + text.substr(lineEnd));
}

void AppBase::Popup(const std::string& text) {
  BeginPopup();
  // One line, whatever the report holds: a descriptor's error runs over
  // several and shows the content's line at fault, and names from the
  // content or the environment could start lines of their own.
  Log("FATAL ERROR: %s\n", standin::logSafe(text).c_str());
  // Whatever else is under way (a quit asked for just before, say), the
  // program cannot go on past its fatal line, and ends as every fatal stop
  // does: a caller that quit first must not turn it into a clean exit.
  std::exit(-1);
}

bool AppBase::OpenURL(const std::string& url, bool) {
  // The same address asked for again while a request is pending counts as under way and is not
  // opened twice.
  if (urlPending_ && pendingUrl_ == url) return true;
  urlPending_ = true;
  pendingUrl_ = url;
  if (systemOpenURL(url.c_str()) == 0) {
    // Opened: asking again opens again.
    urlPending_ = false;
    pendingUrl_.clear();
    return true;
  }
  URLOpenFailed(url);
  return false;
}

void AppBase::URLOpenFailed(const std::string&) {
  urlPending_ = false;
}

void AppBase::URLOpenSucceeded(const std::string&) {
  urlPending_ = false;
  if (shutdownAfterUrl_) Shutdown();
}

std::string AppBase::GetProductVersion(const std::string&) {
  return "vX.Z";
}

// --- sound ------------------------------------------------------------------

void AppBase::PlaySample(int id) {
  if (!soundManager_) return;
  if (SoundInstance* instance = soundManager_->AcquireInstance(id)) instance->Play(false, true);
}

void AppBase::PlaySample(int id, int pan) {
  if (!soundManager_) return;
  if (SoundInstance* instance = soundManager_->AcquireInstance(id)) {
    instance->SetPanInt(pan);
    instance->Play(false, true);
  }
}

float AppBase::GetMasterVolume() {
  return soundManager_ ? soundManager_->GetMasterVolume() : 0.0f;
}

float AppBase::GetMusicVolume() {
  return musicVolume_;
}

float AppBase::GetSfxVolume() {
  return sfxVolume_;
}

bool AppBase::IsMuted() {
  return muteCount_ > 0;
}

void AppBase::SetMasterVolume(float volume) {
  sfxVolume_ = volume;
  if (soundManager_) soundManager_->SetMasterVolume(volume);
}

void AppBase::SetMusicVolume(float volume) {
  musicVolume_ = volume;
  // The setting is stored even while muted and only the output is zero, so ApplyVolumes can bring
  // it back.
  if (musicInterface_) musicInterface_->SetVolume(IsMuted() ? 0.0f : volume);
}

void AppBase::SetSfxVolume(float volume) {
  sfxVolume_ = volume;
  if (soundManager_) soundManager_->SetVolume(IsMuted() ? 0.0f : volume);
}

void AppBase::ApplyVolumes() {
  SetMusicVolume(musicVolume_);
  SetSfxVolume(sfxVolume_);
}

void AppBase::Mute(bool autoMute) {
  // Mutes are counted: two calls need two Unmute calls before sound returns.
  ++muteCount_;
  if (autoMute) ++autoMuteCount_;
  ApplyVolumes();
}

void AppBase::Unmute(bool autoMute) {
  // An Unmute too many is ignored, so the count cannot go below zero and swallow a later Mute.
  if (muteCount_ > 0) {
    --muteCount_;
    if (autoMute) --autoMuteCount_;
  }
  ApplyVolumes();
}

// Reaches a certain 1 once the completion hook has been started. Before loading begins, or with no
// total known, it is 0, which also avoids dividing by zero; 3 of 4 gives 0.75, and more than the
// total is capped at 1.
float AppBase::GetLoadingThreadProgress() {
  if (loadingCompletedHookRun_) return 1.0f;
  if (!loadingStarted_ || loadingProgressTotal_ == 0) return 0.0f;
  return std::min(static_cast<float>(loadingProgressDone_) / static_cast<float>(loadingProgressTotal_), 1.0f);
}

// --- images and cursors -----------------------------------------------------

Image* AppBase::GetImage(const std::string& name) {
  return FindTile(NormalizePath(name).c_str());
}

Image* AppBase::GetImage(const char* name, bool* flag) {
  Image* image = GetImage(std::string(name ? name : ""));
  if (flag) *flag = false;
  return image;
}

void AppBase::SetCursor(int cursor) {
  cursor_ = cursor;
  EnforceCursor();
}

void AppBase::SetCursorImage(int cursor, Image* image) {
  if (cursor < 0 || cursor >= kCursorImageCount) return;
  cursorImages_[cursor] = image;
  EnforceCursor();
}

void AppBase::EnforceCursor() {
  if (!display_) return;
  Image* custom = cursorImages_[kCursorCustom];
  // The custom image is used only when that cursor is selected and an image is set; otherwise the
  // display is given null.
  display_->SetCursorImage(cursor_ == kCursorCustom && custom ? custom : nullptr);
}

// --- settings ---------------------------------------------------------------

bool AppBase::ReadSettingBytes(const std::string& name, void* buffer, int length) {
  if (length < 0) return false;
  KDFile* file = kdFopen((kSettingsFolder + name).c_str(), "rb");
  if (!file) return false;
  const KDsize got = kdFread(buffer, 1, static_cast<KDsize>(length), file);
  kdFclose(file);
  // A file shorter than asked for is a failure, though the buffer may already be partly filled; a
  // longer one is read up to the length.
  return got == static_cast<KDsize>(length);
}

bool AppBase::ReadSettingBool(const std::string& name, bool* value) {
  uint8_t byte = 0;
  // On failure the caller's value stays untouched, which lets ReadScreenMode keep the default in
  // windowed_ when nothing was saved.
  if (!ReadSettingBytes(name, &byte, 1)) return false;
  *value = byte != 0;
  return true;
}

bool AppBase::WriteSettingBytes(const std::string& name, const void* data, int length) {
  if (length < 0) return false;
  KDFile* file = kdFopen((kSettingsFolder + name).c_str(), "wb");
  if (!file) return false;
  const KDsize written = kdFwrite(data, 1, static_cast<KDsize>(length), file);
  // The file replaces the old one only when it is closed: a failed close is a failed write.
  const bool closed = kdFclose(file) == 0;
  return written == static_cast<KDsize>(length) && closed;
}

bool AppBase::WriteSettingBool(const std::string& name, bool value) {
  const uint8_t byte = value ? 1 : 0;
  return WriteSettingBytes(name, &byte, 1);
}

void AppBase::ReadScreenMode() {
  ReadSettingBool(kScreenModeSetting, &windowed_);
}

void AppBase::WriteScreenMode() {
  WriteSettingBool(kScreenModeSetting, windowed_);
}

}  // namespace Stage
