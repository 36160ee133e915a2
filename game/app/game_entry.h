// The game's start-up switch: "-2x" as the first argument, exactly, asks for
// the 960x640 screen.
#pragma once

bool IsRetinaSwitch(int argc, const char* const* argv);

// Reads the switch and, when it asks for the 960x640 screen and the content
// holds the archive of double-size pictures, mounts it and selects that
// screen (its touch slop doubled); without it the screen stays 480x320, as
// the log tells. The pictures are taken as drawn at double size only when
// the tiles atlas read is the archive's. Run once by the program's entry,
// before the application exists.
void SelectScreen(int argc, char** argv);
