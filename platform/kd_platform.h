// Process entry, the platform's start and stop around the game, and the
// shared flags of the hand-over protocol between the game and the host.
#pragma once

#include <string>

#include "platform/kd_base.h"

// The game's entry, run on the main stack between platformInit and
// platformShutdown; its result is the process's exit status.
KDint kdMain(KDint argc, char** argv);

// 1 from the start of platformInit to the end of platformShutdown.
extern KDint platformRunning;
// Set when the host announces that the application will terminate.
extern KDint platformQuitRequested;
// While non-zero the game keeps handing control back to the host.
extern KDint uikitBusyCount;
// Gives back one share of the count. The host resets the count when the
// application ends, with a dialog or view perhaps still up: that share is then
// gone already, and the count stays at 0 (below it the game would hand over
// to the host for good).
void lowerUikitBusyCount();
// Idle turns of the host's run loop per hand-over to the game, and the count
// left until the next one.
extern KDint yieldInterval;
extern KDint yieldCountdown;
// Screen size in pixels, set by platformInit.
extern KDint screenLongSide;
extern KDint screenShortSide;

// The game side's hand-over: gives up the processor and switches to the host
// at least once and for as long as the host is busy; returns
// platformQuitRequested.
KDint uikitPump();
// Presents the game's last frame again with the host's views over it as they
// are now (a dialog, its page, its animations), at most once per refresh of
// the display; nothing without a GL view or while in the background. While
// the host is busy the pump does this itself, so that a modal wait keeps
// showing.
void presentLastFrame();

void platformInit();
void platformShutdown();

// The content folder (KD_APP_PATH, else the current folder) as an absolute
// path. A relative KD_APP_PATH is taken from the folder the program started
// in, not from the content folder the platform enters at its start.
std::string platformBundlePath();

// Copies the process's arguments into `out` (room for argc + 3 pointers) and
// appends "-hd" on a tablet and "-2x" on a screen of scale 2, in that order;
// returns the new count. `out` ends with a null pointer.
KDint platformExtendArguments(KDint argc, char** argv, char** out);

// Runs the process: the host's application on its fiber, then the game.
KDint platformMain(KDint argc, char** argv);
