// What the scripted player does outside the game's class: its report
// lines, touches given through the host, developer commands; and what it
// overhears (the sounds the game played, the addresses it asked to open).
#pragma once

#include <cstddef>
#include <string>

#include "framework/matrix3.h"
#include "framework/widget.h"

namespace playrun {

// A step's line, "play: LINE", on the standard output (the run tests read
// them).
void Say(const std::string& line);

// A point of the game's screen in the points of the device's screen, which
// touches give: the game's screen is drawn over the whole of it (480 points
// wide, whether the game draws 480 or 960 pixels across).
Stage::Point2f ScreenPoints(const Stage::Point2f& at);

// A tap (a touch begun and ended) at a point of the game's screen.
void TapAt(int x, int y);

// The centre of a widget on the screen.
Stage::Point2f ScreenCentre(const Stage::WidgetContainer* widget);

// A tap at a widget's centre.
void Tap(const Stage::WidgetContainer* widget);

// A developer command sent as a key binding would.
void Command(const char* text);

// How often the other parts of the game (the buttons' clicks among them)
// have played the sound through GameApp::PlaySound: the player is linked
// with that call wrapped (tests/game/CMakeLists.txt).
int TimesPlayed(int soundId);

// The more-games panel's openings so far, by the usage log's lines; and
// whether it has gone (neither shown nor on its way out).
size_t PanelOpenings();
bool PanelGone();

// Addresses the game asked to open (AL_PLAY_HALL=wheel, AL_PLAY_DOUBLE and
// AL_PLAY_SOCIAL take them instead of the desktop): how many, and the
// opener that takes them.
unsigned OpenedAddresses();
int RecordOpened(const char* url);

}  // namespace playrun
