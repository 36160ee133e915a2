// The device's automatic screen lock, switched through the platform's idle
// timer (output KD_STATE_IDLE_TIMER: 0 switches the timer off, which keeps
// the screen awake; 1 lets it run). The game keeps the screen awake from the
// end of loading on; a cut-scene keeps it awake while it shows and then
// leaves it as it found it.
#pragma once

void KeepScreenAwake(bool awake);
bool IsScreenKeptAwake();
