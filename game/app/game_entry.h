// The game's start-up switch: "-2x" as the first argument, exactly, asks for
// the 960x640 screen.
#pragma once

bool IsRetinaSwitch(int argc, const char* const* argv);

// Reads the switch and, when it asks for the 960x640 screen and the content
// holds the archive of double-size pictures, mounts it and selects that
// screen (its touch slop doubled). Without the archive, or where the
// application folder holds files of it loose (its tiles atlas among them),
// which are searched first, the screen stays 480x320 and no archive stays
// mounted; the log tells why. Run once by the program's entry, before the
// application exists.
void SelectScreen(int argc, char** argv);
