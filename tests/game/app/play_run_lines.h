// How long each dialog line the scripted player meets stays on the screen in
// full (from the end of its fade-in to the start of its fade-out, or to the
// moment it is taken away with its dialog), against what a slow reader needs
// for its length: 2 s and 1 s for every 12 characters. A line that a press
// cut short, or that the game itself stepped on, is not judged.
#pragma once

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "game/screens/dialog_manager.h"
#include "game/screens/dialog_playback.h"

namespace playrun {

class LineWatch {
 public:
  using Sayer = void (*)(const std::string&);

  // Once a frame: the location's dialogs (null without a location), the
  // game's seconds and how many presses there have been.
  void Look(const GameDialog::DialogManager* dialogs, float seconds, unsigned presses, Sayer say) {
    std::vector<const GameDialog::Monolog*> seen;
    if (dialogs != nullptr) {
      std::vector<boost::intrusive_ptr<GameDialog::CDialog>> all = dialogs->GetBackgroundDialogs();
      if (dialogs->GetCurrentDialog()) all.push_back(dialogs->GetCurrentDialog());
      for (const auto& dialog : all) {
        for (const auto& segment : dialog->GetSegments()) seen.push_back(segment.get());
      }
    }
    for (const GameDialog::Monolog* segment : seen) {
      auto [it, added] = lines_.try_emplace(segment);
      Line& line = it->second;
      if (added) {
        const std::vector<GameDialog::TextDesc>& texts = segment->GetSpeaker().texts;
        line.text = texts.empty() ? std::string() : texts.front().text;
        for (const GameDialog::TextDesc& text : texts) line.showEnd += text.time;
        line.presses = presses;
      }
      const int state = segment->GetState();
      if (state == GameDialog::Monolog::kShowing && line.shownAt < 0.0f) line.shownAt = seconds;
      if (state >= GameDialog::Monolog::kDisappearing && line.shownAt >= 0.0f && !line.judged) {
        line.judged = true;
        // Stepped on by the game before its time: not the line's own time.
        if (segment->GetClock() + kFrame >= line.showEnd) Judge(line, seconds, presses, say);
      }
    }
    for (auto it = lines_.begin(); it != lines_.end();) {
      const bool stillShown = std::find(seen.begin(), seen.end(), it->first) != seen.end();
      if (stillShown) {
        ++it;
        continue;
      }
      // Taken away with its dialog while it showed in full.
      Line& line = it->second;
      if (!line.judged && line.shownAt >= 0.0f) Judge(line, seconds, presses, say);
      it = lines_.erase(it);
    }
  }

 private:
  // A frame's time at the most (the game's step is capped at a tenth of a second).
  static constexpr float kFrame = 0.1f;

  struct Line {
    std::string text;
    float showEnd = 0.0f;  // the sum of its texts' times
    float shownAt = -1.0f;
    unsigned presses = 0;
    bool judged = false;
  };

  static void Judge(Line& line, float seconds, unsigned presses, Sayer say) {
    line.judged = true;
    if (presses != line.presses || line.text.empty()) return;
    const float shown = seconds - line.shownAt;
    const float asked = 2.0f + static_cast<float>(line.text.size()) / 12.0f;
    if (shown + kFrame >= asked) {
      say("line read: " + line.text);
      return;
    }
    char times[64];
    std::snprintf(times, sizeof times, " (shown %.1f s, asks %.1f s)", shown, asked);
    say("line cut before it could be read: " + line.text + times);
  }

  std::map<const GameDialog::Monolog*, Line> lines_;
};

}  // namespace playrun
