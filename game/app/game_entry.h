// The game's start-up switch: "-2x" as the first argument, exactly.
#pragma once

bool IsRetinaSwitch(int argc, const char* const* argv);
