// Opening a web address for the player: handed to the desktop's opener
// (xdg-open) when there is a desktop to show it on, and only recorded when
// the host runs without one (no DISPLAY or WAYLAND_DISPLAY, or SDL's
// offscreen or dummy video driver, as in the headless tests).
#pragma once

#include <string>
#include <vector>

namespace standin {

// 0 when the address was taken (opened, or recorded without a desktop), -1
// for an empty one, one that could pass for an option, or an opener that
// failed.
int openURL(const char* url);

// Whether openURL hands addresses to the opener.
bool desktopOpenerAvailable();

// The addresses openURL took in this process, oldest first.
const std::vector<std::string>& openedURLs();

}  // namespace standin
