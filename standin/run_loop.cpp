/*
 * Runs timers and polled sources from one shared state, a turn at a time. A turn fires the timers
 * already due, then polls the sources in the order they were added. Callbacks may add, remove or
 * cancel entries while the turn runs.
 */
#include "standin/run_loop.h"

#include <list>
#include <map>

#include "standin/application.h"

namespace standin {
namespace {

struct Source {
  const void* owner;
  std::function<bool()> poll;
  bool removed;
};

struct Timer {
  double due;
  std::function<void()> fire;
};

// Lists keep entries in place while a callback adds or removes others;
// removed sources are erased once no turn is running.
struct RunLoopState {
  std::list<Source> sources;
  std::map<TimerId, Timer> timers;
  TimerId nextTimer = 1;
  int depth = 0;
};

// Made on first use and never freed, so code running at process exit can still reach it.
RunLoopState& state() {
  static RunLoopState* instance = new RunLoopState;
  return *instance;
}

bool fireDueTimers() {
  RunLoopState& s = state();
  const double now = uptimeSeconds();
  bool fired = false;
  // Timers scheduled by a firing timer wait for a later turn: ids only grow.
  const TimerId last = s.nextTimer;
  for (auto it = s.timers.begin(); it != s.timers.end() && it->first < last;) {
    if (it->second.due > now) {
      ++it;
      continue;
    }
    // The callback is moved out and its entry erased before it runs, so it may cancel timers, its
    // own id included. The search then restarts after that id, as the next entry may be gone.
    std::function<void()> fire = std::move(it->second.fire);
    const TimerId id = it->first;
    s.timers.erase(it);
    fire();
    fired = true;
    it = s.timers.upper_bound(id);
  }
  return fired;
}

}  // namespace

void addRunLoopSource(const void* owner, std::function<bool()> poll) {
  state().sources.push_back(Source{owner, std::move(poll), false});
}

void removeRunLoopSource(const void* owner) {
  RunLoopState& s = state();
  for (auto it = s.sources.begin(); it != s.sources.end();) {
    if (it->owner != owner) {
      ++it;
    } else if (s.depth > 0) {
      // Only marked, because a turn may be standing on this entry.
      it->removed = true;
      ++it;
    } else {
      it = s.sources.erase(it);
    }
  }
}

TimerId scheduleTimer(double seconds, std::function<void()> fire) {
  RunLoopState& s = state();
  const TimerId id = s.nextTimer++;
  s.timers[id] = Timer{uptimeSeconds() + (seconds > 0 ? seconds : 0), std::move(fire)};
  return id;
}

void cancelTimer(TimerId id) {
  state().timers.erase(id);
}

bool runLoopSources() {
  RunLoopState& s = state();
  bool worked = fireDueTimers();
  s.depth += 1;
  // A source added by a poll lands at the list's end and is reached in this same turn.
  for (Source& source : s.sources) {
    if (!source.removed && source.poll()) worked = true;
  }
  s.depth -= 1;
  if (s.depth == 0) s.sources.remove_if([](const Source& source) { return source.removed; });
  return worked;
}

}  // namespace standin
