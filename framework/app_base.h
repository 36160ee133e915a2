// The framework's application object: exactly one exists. It builds the
// widget manager, opens the window and the display, creates the sound
// manager and the music interface, routes platform events to the widget
// tree and runs the main loop on the game fiber: pump events, one update in
// hundredths of a second, the safe-delete list, one draw, present. Most
// steps are virtual so that the game's application can replace single ones.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>

#include "framework/button_listener.h"
#include "framework/dialog_listener.h"
#include "framework/display.h"
#include "framework/matrix3.h"
#include "framework/resource_manager_hooks.h"
#include "platform/kd_event.h"
#include "platform/kd_thread.h"
#include "platform/kd_window.h"

namespace Stage {

class Dialog;
class Graphics;
class MusicInterface;
class SoundManager;
class Widget;
class WidgetManager;
struct Image;

// The millisecond clock of the framework: the platform clock / 1,000,000.
uint32_t GetTickCountMs();
// Hundredths of a second between two clock readings (ns), capped at 10.0.
float FrameElapsedHundredths(uint64_t now, uint64_t last);
// Logical to window coordinates: the largest scale that keeps the aspect
// (a scale between 1 and 1.1 counts as 1), centred in the window.
Matrix3 ComputeScreenMatrix(int windowWidth, int windowHeight, int logicalWidth, int logicalHeight);

class AppBase : public ButtonListener, public DialogListener, public DisplayOwner {
 public:
  enum Cursor : int {
    kCursorNormal = 0,
    kCursorHand = 1,
    kCursorDrag = 2,
    kCursorText = 3,
    kCursorCustom = 12
  };
  static constexpr int kCursorImageCount = 13;
  // Main-loop step states.
  enum StepState : int { kStepPump = 0, kStepFrame = 1, kStepDrawn = 3 };

  AppBase();
  ~AppBase() override;
  AppBase(const AppBase&) = delete;
  AppBase& operator=(const AppBase&) = delete;

  // The one application, or null.
  static AppBase* Get();

  virtual int PreFilterPointer(const KDEventInputPointer& input);
  virtual int PreFilterKey(const KDEventInput& input);
  // True while the first finger's press is a pinch: it came down with
  // another finger already down (the desktop's wheel puts two down at once).
  // Such a press is never a tap: it reaches only a widget that takes
  // pinches, past the pointer pre-filters, and nothing else sees it.
  bool PressIsPinch() const { return pinch_ == Pinch::kTaken; }
  // True while the first finger's press, taken alone, has been joined by
  // another finger (one that came down a moment later): the two are a
  // pinch too, and whatever holds the press takes its release as no tap.
  bool PressJoinedByAFinger() const { return pinch_ == Pinch::kJoined; }
  // True while the first finger's press is being ended without its release:
  // its touch was cancelled (a view came over the game as it was held). The
  // widget that holds it gets its release where the pointer last was, after
  // the pointer has left it (WidgetManager::CancelPress); a widget that acts
  // on a release wherever it comes takes this one as no tap.
  bool PressCancelled() const { return pressCancelled_; }
  virtual bool ProcessFrame();
  // The time (ns) the frame being made stands for: the platform's clock as
  // the frame began, or, with AL_FRAME_STEP_MS=<n> in the environment, a
  // clock that moves exactly n ms a frame however long frames take (so that
  // a picture made again shows the same moment).
  uint64_t FrameTime() const { return frameTime_; }
  bool FramesStepped() const { return frameStepNs_ != 0; }
  virtual void UpdateFrames();
  virtual bool UpdateApp();
  virtual void UpdateFramesF(float elapsed);
  virtual bool IsWindowed();
  virtual void SetScreenSize(int width, int height);
  virtual void MakeWindow();
  virtual void EnforceCursor();
  virtual void PostDisplayInitHook() {}
  virtual void PreDisplayInitHook() {}
  virtual void DisplayHook() {}
  virtual void LoadingCompleted() {}
  virtual void UpdateDuringLoad();
  virtual MusicInterface* CreateMusicInterface(KDWindow* nativeWindow);
  virtual void InitHook() {}
  virtual void ShutdownHook() {}
  virtual void StartEndHook() {}
  // The game's resource-loading procedure, run by Start before the main loop.
  virtual void LoadingThreadProc() {}
  virtual void PreDisplayHook() {}
  virtual void BeginPopup() {}
  virtual void EndPopup() {}
  virtual int MsgBox(const std::string& text, const std::string& title, int flags);
  // The fatal-error report: logs and ends the process with status -1, even
  // while the application is already shutting down.
  virtual void Popup(const std::string& text);
  virtual void SafeDeleteWidget(Widget* widget);
  virtual void URLOpenFailed(const std::string& url);
  virtual void URLOpenSucceeded(const std::string& url);
  virtual bool OpenURL(const std::string& url, bool shutdownAfter);
  virtual std::string GetProductVersion(const std::string& path);
  virtual void Shutdown();
  virtual void DoParseCmdLine();
  virtual void ParseCmdLine(const std::string& line);
  virtual void HandleCmdLineParam(const std::string& /*name*/, const std::string& /*value*/) {}
  virtual void Start();
  virtual void Init();
  virtual void ScreenSizeHook() {}
  virtual bool QueryHook() { return false; }
  virtual void PlaySample(int id);
  virtual void PlaySample(int id, int pan);
  virtual void PreDrawScreen(Graphics* /*g*/) {}
  virtual void PostDrawScreen(Graphics* /*g*/) {}
  virtual float GetMasterVolume();
  virtual float GetMusicVolume();
  virtual float GetSfxVolume();
  virtual bool IsMuted();
  virtual void SetMasterVolume(float volume);
  virtual void SetMusicVolume(float volume);
  virtual void SetSfxVolume(float volume);
  virtual void Mute(bool autoMute);
  virtual void Unmute(bool autoMute);
  virtual float GetLoadingThreadProgress();
  // An atlas image by path, with a reference taken; null when unknown.
  virtual Image* GetImage(const std::string& name);
  // The same; clears the optional flag.
  virtual Image* GetImage(const char* name, bool* flag);
  virtual void SwitchScreenMode();
  virtual void SwitchScreenMode(bool windowed);
  virtual void SwitchScreenMode(bool windowed, bool is32Bit, bool force);
  // A dialog with no frame or button image.
  virtual Dialog* NewDialog(int id, bool modal, const std::string& header, const std::string& body,
                            const std::string& footer, int buttonMode);
  // Replaces any dialog of the id with a new one and shows it.
  virtual Dialog* DoDialog(int id, bool modal, const std::string& header, const std::string& body,
                           const std::string& footer, int buttonMode);
  virtual Dialog* GetDialog(int id);
  // Shows the dialog (a modal one becomes the base modal widget), replacing
  // any dialog of the id; a dialog without a width gets a default place.
  virtual void AddDialog(int id, Dialog* dialog);
  virtual void AddDialog(Dialog* dialog);
  // Takes the dialog out of the tree and queues it for deletion; false when none is open.
  virtual bool KillDialog(int id);
  virtual bool KillDialog(Dialog* dialog);
  virtual int GetDialogCount();
  virtual void ModalOpen() {}
  virtual void ModalClose() {}
  void DialogButtonPress(int dialogId, int buttonId) override;
  void DialogButtonDepress(int dialogId, int buttonId) override;
  virtual void GotFocus();
  virtual void LostFocus();
  virtual void AppPaused() {}
  virtual void AppResumed() {}
  virtual bool SecondQueryHook() { return false; }
  virtual bool Redraw();
  virtual void Present();
  virtual void ReadSettingsHook() {}
  virtual void ReadScreenMode();
  virtual void WriteScreenMode();
  virtual void RunMainLoop();
  // One step: pump events (state 0) or process a frame; false when the step
  // ended on a quit event or the exit-step flag.
  virtual bool UpdateAppStep(bool* updated);
  // Steps until a frame was processed (true) or a step ended (false).
  virtual bool RunStep();

  // DisplayOwner
  int GetLogicalWidth() const override { return logicalWidth_; }
  int GetLogicalHeight() const override { return logicalHeight_; }
  int GetWindowWidth() const override { return windowWidth_; }
  int GetWindowHeight() const override { return windowHeight_; }
  const Matrix3& GetScreenMatrix() const override { return screenMatrix_; }

  void ProcessSafeDeleteList();
  std::string GetClipboard() const { return std::string(); }
  void SetClipboard(const std::string& /*text*/) {}
  bool UsesLinearFiltering() const { return true; }
  void SetCursor(int cursor);
  int GetCursor() const { return cursor_; }
  void SetCursorImage(int cursor, Image* image);

  // Settings stored as "/data/" + name.
  bool ReadSettingBytes(const std::string& name, void* buffer, int length);
  bool ReadSettingBool(const std::string& name, bool* value);
  bool WriteSettingBytes(const std::string& name, const void* data, int length);
  bool WriteSettingBool(const std::string& name, bool value);

  void SetLogicalSize(int width, int height) {
    logicalWidth_ = width;
    logicalHeight_ = height;
  }
  const Matrix3& GetInverseScreenMatrix() const { return inverseScreenMatrix_; }
  WidgetManager* GetWidgetManager() const { return widgetManager_; }
  // The engine's resource manager; null when the engine installed no hooks.
  ResourceManager* GetResourceManager() const { return resourceManager_; }
  // Replaces the owned resource manager (the game makes its own).
  void SetResourceManager(ResourceManager* manager);
  // Shows the resource manager's first error through Popup; with exit set,
  // ends the process afterwards (status -1, for a Popup that returned).
  void ShowResourceError(bool exit);
  // The fatal report of content that failed: text (whose first line names
  // what failed) with where the content was looked for added to that line.
  void ShowContentError(const std::string& text);
  SoundManager* GetSoundManager() const { return soundManager_; }
  MusicInterface* GetMusicInterface() const { return musicInterface_; }
  DDInterface* GetDisplay() const { return display_; }
  KDWindow* GetWindow() const { return window_; }
  bool IsShuttingDown() const { return shutdown_; }
  bool IsWindowedFlag() const { return windowed_; }
  void SetNoSound(bool noSound) { noSound_ = noSound; }
  bool GetNoSound() const { return noSound_; }
  bool IsInitialised() const { return initialised_; }
  bool IsMainLoopRunning() const { return mainLoopRunning_; }
  void SetLoadAtStart(bool on) { loadAtStart_ = on; }
  void SetPauseSoundOnFocusLoss(bool on) { pauseSoundOnFocusLoss_ = on; }
  void SetLoadingProgress(int done, int total) {
    loadingProgressDone_ = done;
    loadingProgressTotal_ = total;
  }
  int GetUpdateDepth() const { return updateDepth_; }
  int GetStepState() const { return stepState_; }
  uint32_t GetDrawCount() const { return drawCount_; }
  uint32_t GetUpdateCount() const { return updateCount_; }
  size_t GetSafeDeleteCount() const { return safeDeleteList_.size(); }
  // True while the widget waits in the safe-delete list (it is still alive).
  bool IsAwaitingDelete(const Widget* widget) const {
    for (const auto& entry : safeDeleteList_)
      if (entry.second == widget) return true;
    return false;
  }
  bool IsUrlPending() const { return urlPending_; }

  // Event callbacks installed by MakeWindow.
  static void EventCallback(const KDEvent* event);
  static void PauseResumeCallback(const KDEvent* event);

 protected:
  void StartLoadingThread();
  void WaitForLoadingThread();
  void HandleEvent(const KDEvent& event);
  void HandlePointer(const KDEventInputPointer& pointer);
  bool PanelPressGoesToNone(bool repeat) const;
  // The first finger's touch was cancelled: its press ends acting on nothing.
  void EndCancelledPress();
  void ApplyVolumes();
  // Where the music fade factor heads: 1.0 unless a panel covers the game.
  float MusicFadeTarget() const;

  uint32_t randomSeed_ = 0;
  std::string windowCaption_ = "StageApp";
  int logicalWidth_ = 640, logicalHeight_ = 480;
  int windowWidth_ = 0, windowHeight_ = 0;
  Matrix3 screenMatrix_{true};
  Matrix3 inverseScreenMatrix_{true};
  float musicVolume_ = 0.85f;
  float sfxVolume_ = 0.85f;
  bool noSound_ = false;
  bool commandLineParsed_ = false;
  WidgetManager* widgetManager_ = nullptr;
  ResourceManager* resourceManager_ = nullptr;
  std::map<int, Dialog*> dialogMap_;
  std::list<Dialog*> dialogList_;
  KDThread* mainThread_ = nullptr;
  bool shutdown_ = false;
  bool exitStep_ = false;
  bool windowed_ = true;
  bool initialised_ = false;
  uint32_t constructionTime_ = 0;
  KDWindow* window_ = nullptr;
  KDWindow* nativeWindow_ = nullptr;
  DDInterface* display_ = nullptr;
  MusicInterface* musicInterface_ = nullptr;
  Image* cursorImages_[kCursorImageCount] = {};
  bool urlPending_ = false;
  bool shutdownAfterUrl_ = false;
  std::string pendingUrl_;
  int muteCount_ = 0, autoMuteCount_ = 0;
  bool pauseSoundOnFocusLoss_ = true;
  bool drawing_ = false;
  uint32_t sleepCount_ = 0, drawCount_ = 0, updateCount_ = 0;
  int stepState_ = kStepPump;
  int updateDepth_ = 0;
  float speedFactor_ = 1.0f;
  int cursor_ = kCursorNormal;
  SoundManager* soundManager_ = nullptr;
  std::list<std::pair<int, Widget*>> safeDeleteList_;
  bool mainLoopRunning_ = false;
  bool loadAtStart_ = true;
  bool loadingStarted_ = false, loadingDone_ = false, loadingCompletedHookRun_ = false;
  std::atomic<bool> deferredShutdown_{false};
  int loadingProgressTotal_ = 0, loadingProgressDone_ = 0;
  // The select bits of the last pointer-select event.
  uint32_t previousSelect_ = 0;
  // The last press that was no repeat went to the more-games panel (to its
  // grip, its pages or its closing), or the panel has shown since.
  bool seriesToPanel_ = false;
  // The first finger's press went to the more-games panel and is held.
  bool pressHeldByPanel_ = false;
  // While the first finger's cancelled press is being ended.
  bool pressCancelled_ = false;
  // The pinch of the first finger's press, if it is one: taken by the widget
  // under it, given to nobody, or joined after the press by another finger.
  enum class Pinch { kNone, kTaken, kIgnored, kJoined };
  Pinch pinch_ = Pinch::kNone;
  // Set on the first frame and after every frame; 0 before the first.
  uint64_t lastFrameTime_ = 0;
  bool lastFrameTimeSet_ = false;
  uint64_t frameTime_ = 0;
  uint64_t frameStepNs_ = 0;  // 0: frames take the time they take
  // Scales the music volume; moves toward MusicFadeTarget each frame.
  float musicFade_ = 1.0f;
};

// Whether the release being given ends a cancelled press
// (AppBase::PressCancelled): it comes where the pointer last was, so a widget
// that acts on a release wherever it comes asks this and takes it as no tap.
inline bool ReleaseEndsACancelledPress() {
  const AppBase* app = AppBase::Get();
  return app != nullptr && app->PressCancelled();
}

}  // namespace Stage
