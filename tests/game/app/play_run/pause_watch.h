// What a pause of the location does to the timed things the scripted player
// watches beneath it. A thing the pause holds must not move while the pause
// stands, however long that is, and must take up where it stood once the
// pause has ended; a thing that runs on under a pause by its own rules must
// get on with it meanwhile. The pause is watched for longer than the own
// time still left to any thing it holds, counted in the game's seconds (a
// slow frame is a long step, never a lost one).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace playrun {

// A value as the watched things' lines give it, to the hundredth.
inline std::string Hundredths(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

struct Watched {
  std::string name;
  bool runs = false;  // runs on under the pause; else held still
  // Grows as the thing goes on (in seconds of its own time where it can).
  std::function<float()> progress;
  // What shows of it, for the record.
  std::function<std::string()> look;
  // Held: its own time still to go. Runs: unused.
  std::function<float()> timeLeft;
  // Runs: it has come to its end (a dim at its full, a mark gone).
  std::function<bool()> ended;
  // Held: whether taking up is looked for after the pause (not for a
  // state that only the end of something else changes).
  bool takesUp = true;
  // Whether enough of it has come out to be judged (a stretch of the
  // game's sound written); none: at once.
  std::function<bool()> ready;
};

class PauseWatch {
 public:
  // How far a thing may have gone on in the first frame it moves again
  // after the pause: a few frames' worth (two clocks of a dialog, one
  // fading out as the next comes in, go together).
  static constexpr float kTakeUp = 0.5f;
  // How long after the pause a held thing may take to move again.
  static constexpr float kTakeUpWithin = 8.0f;
  // A little past the longest own time.
  static constexpr float kMargin = 1.0f;

  // The pause holds: the things as they stand now.
  void Begin(const std::string& pause, std::vector<Watched> things, float now) {
    pause_ = pause;
    things_ = std::move(things);
    states_.assign(things_.size(), State{});
    since_ = now;
    longest_ = 0.0f;
    for (size_t i = 0; i < things_.size(); ++i) {
      State& s = states_[i];
      s.progress = things_[i].progress();
      s.look = things_[i].look();
      s.last = s.progress;
      if (!things_[i].runs && things_[i].timeLeft) longest_ = std::max(longest_, things_[i].timeLeft());
    }
  }

  // Once a frame while the pause holds; true once it has held longer than
  // any held thing's own time, every running thing came to its end and
  // every thing can be judged, or far longer.
  bool Watch(float now) {
    bool runsEnded = true;
    bool ready = true;
    for (size_t i = 0; i < things_.size(); ++i) {
      State& s = states_[i];
      const float progress = things_[i].progress();
      const std::string look = things_[i].look();
      if ((progress != s.progress || look != s.look) && s.movedTo.empty()) s.movedTo = look;
      s.last = progress;
      s.lastLook = look;
      if (things_[i].runs && things_[i].ended) {
        if (things_[i].ended()) s.ended = true;
        runsEnded = runsEnded && s.ended;
      }
      if (things_[i].ready && !things_[i].ready()) ready = false;
    }
    const float held = now - since_;
    return (held > longest_ + kMargin && runsEnded && ready) || held > 4.0f * (longest_ + kMargin) + 5.0f;
  }

  // The verdict of each thing on the pause just watched, a line each, and
  // what showed of it on another.
  std::vector<std::string> Verdicts(float now) const {
    std::vector<std::string> lines;
    char held[32];
    std::snprintf(held, sizeof held, "%.1f s", now - since_);
    for (size_t i = 0; i < things_.size(); ++i) {
      const Watched& w = things_[i];
      const State& s = states_[i];
      const std::string head = "under " + pause_ + ": " + w.name;
      if (w.runs) {
        const bool ran = !s.movedTo.empty() && (!w.ended || s.ended);
        lines.push_back(head + (ran ? " ran on" : " did not run on"));
      } else {
        lines.push_back(head + (s.movedTo.empty() ? " held still" : " moved"));
      }
      lines.push_back("(" + w.name + ": " + s.look + " -> " + s.lastLook + ", over " + held + ")");
    }
    return lines;
  }

  // The pause has ended.
  void BeginAfter(float now) {
    since_ = now;
    for (State& s : states_) {
      s.before = s.last;
      s.tookUp = false;
      s.after.clear();
    }
  }

  // Once a frame after the pause; true once every held thing has moved
  // again (or could have for long).
  bool WatchAfter(float now) {
    bool all = true;
    for (size_t i = 0; i < things_.size(); ++i) {
      const Watched& w = things_[i];
      State& s = states_[i];
      if (w.runs || !w.takesUp || !s.after.empty()) continue;
      const float progress = w.progress();
      if (progress == s.before) {
        all = false;
        continue;
      }
      const float step = progress - s.before;
      s.tookUp = step > 0.0f && step <= kTakeUp;
      char moved[64];
      std::snprintf(moved, sizeof moved, "%.2f -> %.2f", s.before, progress);
      s.after = moved;
    }
    return all || now - since_ > kTakeUpWithin;
  }

  std::vector<std::string> AfterVerdicts() const {
    std::vector<std::string> lines;
    for (size_t i = 0; i < things_.size(); ++i) {
      const Watched& w = things_[i];
      const State& s = states_[i];
      if (w.runs || !w.takesUp) continue;
      const std::string head = "after " + pause_ + ": " + w.name;
      if (s.after.empty()) {
        lines.push_back(head + " did not take up");
      } else {
        lines.push_back(head + (s.tookUp ? " took up where it stood" : " jumped"));
        lines.push_back("(" + w.name + ": " + s.after + ")");
      }
    }
    return lines;
  }

 private:
  struct State {
    float progress = 0.0f;  // at the pause's start
    std::string look;
    float last = 0.0f;
    std::string lastLook;
    std::string movedTo;  // what it showed when it first moved under the pause
    bool ended = false;
    float before = 0.0f;  // as the pause ended
    bool tookUp = false;
    std::string after;
  };

  std::string pause_;
  std::vector<Watched> things_;
  std::vector<State> states_;
  float since_ = 0.0f;
  float longest_ = 0.0f;
};

}  // namespace playrun
