// Opening a web address for the player: handed to the desktop's opener
// (xdg-open) when there is a desktop to show it on (DISPLAY or
// WAYLAND_DISPLAY set, and SDL's video driver not the offscreen or dummy
// one). The opener is started and left to run: the game never waits for it,
// however long it takes to hand the address to a browser. It gets only the
// desktop's part of the environment and none of the game's open files.
#pragma once

namespace standin {

// 0 when the opener was started; -1 for an empty address, one that could
// pass for an option, one that nothing can open (no desktop), or an opener
// that could not be started.
int openURL(const char* url);

// Whether openURL hands addresses to the desktop's opener.
bool desktopOpenerAvailable();

// Tests take the addresses through their own opener (its answer is openURL's
// for every address not refused before); null puts the desktop's back.
using URLOpener = int (*)(const char* url);
void setURLOpener(URLOpener opener);

}  // namespace standin
