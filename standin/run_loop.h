// What the host's run loop does on each turn besides input and notifications:
// polled sources (the web engine's event loop, URL connections) and one-shot
// timers. Everything here runs on the host's fiber.
#pragma once

#include <functional>

namespace standin {

// Calls `poll` once a turn until removed; `poll` returns whether it did work.
// `owner` identifies the registration.
void addRunLoopSource(const void* owner, std::function<bool()> poll);
void removeRunLoopSource(const void* owner);

using TimerId = unsigned long;
// Calls `fire` once, on the first turn at least `seconds` from now. Ids are
// never 0.
TimerId scheduleTimer(double seconds, std::function<void()> fire);
void cancelTimer(TimerId id);

// One turn's worth: the due timers, then every source once. True when any of
// them worked. Called by the run loop; tests call it to turn the host by hand.
bool runLoopSources();

}  // namespace standin
