// The host application: the main function whose run loop runs on the calling
// fiber, the delegate it reports the life cycle to, the input queue (fed by
// SDL and by test scripts) and a few application-wide services.
#pragma once

#include "standin/host_input.h"

namespace standin {

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual void applicationDidFinishLaunching() {}
  virtual void applicationDidBecomeActive() {}
  virtual void applicationWillResignActive() {}
  virtual void applicationDidEnterBackground() {}
  virtual void applicationWillEnterForeground() {}
  virtual void applicationWillTerminate() {}
};

// Where input comes from besides scripts. kAuto uses SDL when a display is
// there or SDL_VIDEODRIVER is set; the environment setting AL_STANDIN_INPUT
// ("script" or "sdl") decides first.
enum class InputSource { kAuto, kScript, kSdl };
void setInputSource(InputSource source);

// Makes the delegate, launches the application (finished launching, then
// active) and runs the run loop for good: each turn delivers the queued input
// to the delegate and the key window's views, and when there was none posts
// the notifications queued for idle time. After termination it only posts.
[[noreturn]] void applicationMain(int argc, char** argv, ApplicationDelegate* (*createDelegate)());

// The delegate of the running application, or null before applicationMain.
ApplicationDelegate* sharedDelegate();

// Queues input for the run loop (tests script the whole session this way).
void queueInput(const HostInput& input);
// Cancels every touch under way, as a view that comes over the screen
// modally does: the view each began in hears that it is cancelled, and
// nothing more of it (its moves, its end) reaches any view.
void cancelTouchesUnderWay();
bool inputPending();
bool applicationIsActive();
bool applicationInBackground();
bool applicationTerminated();

// The idle timer (screen dimming); disabling it keeps the screen on.
bool idleTimerDisabled();
void setIdleTimerDisabled(bool disabled);

// Seconds of the monotonic clock, the time base of touches and motions.
double uptimeSeconds();

}  // namespace standin
