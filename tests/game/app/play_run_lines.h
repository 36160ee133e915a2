// How long each dialog line and each cut-scene caption the scripted player
// meets stays on the screen in full (from the end of its fade-in to the start
// of its fade-out, or to the moment it is taken away with its dialog or
// cut-scene), against what a slow reader needs for its length: 2 s and 1 s
// for every 12 characters. A text that a press cut short, or a line that the
// game itself stepped on, is not judged.
#pragma once

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/screens/cutscene_player.h"
#include "game/screens/cutscene_steps.h"
#include "game/screens/dialog_manager.h"
#include "game/screens/dialog_playback.h"

namespace playrun {

using Sayer = void (*)(const std::string&);

// A frame's time at the most (the game's step is capped at a tenth of a second).
inline constexpr float kFrame = 0.1f;

// Says whether a text ("line", "caption") shown in full for so long could be read.
inline void SayWhetherRead(const std::string& what, const std::string& text, float shown, Sayer say) {
  const float asked = 2.0f + static_cast<float>(text.size()) / 12.0f;
  if (shown + kFrame >= asked) {
    say(what + " read: " + text);
    return;
  }
  char times[64];
  std::snprintf(times, sizeof times, " (shown %.1f s, asks %.1f s)", shown, asked);
  say(what + " cut before it could be read: " + text + times);
}

class LineWatch {
 public:
  // Once a frame: the location's dialogs (null without a location), the
  // game's seconds and how many presses there have been.
  void Look(const GameDialog::DialogManager* dialogs, float seconds, unsigned presses, Sayer say) {
    std::vector<const GameDialog::Monolog*> seen;
    std::vector<boost::intrusive_ptr<GameDialog::Monolog>> segments;
    if (dialogs != nullptr) {
      std::vector<boost::intrusive_ptr<GameDialog::CDialog>> all = dialogs->GetBackgroundDialogs();
      if (dialogs->GetCurrentDialog()) all.push_back(dialogs->GetCurrentDialog());
      for (const auto& dialog : all) {
        for (const auto& segment : dialog->GetSegments()) {
          seen.push_back(segment.get());
          segments.push_back(segment);
        }
      }
    }
    for (const boost::intrusive_ptr<GameDialog::Monolog>& segment : segments) {
      auto [it, added] = lines_.try_emplace(segment.get());
      Line& line = it->second;
      if (added) {
        line.held = segment;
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
  struct Line {
    // Held while it is watched, so that no line that comes later takes its
    // address and its entry.
    boost::intrusive_ptr<GameDialog::Monolog> held;
    std::string text;
    float showEnd = 0.0f;  // the sum of its texts' times
    float shownAt = -1.0f;
    unsigned presses = 0;
    bool judged = false;
  };

  static void Judge(Line& line, float seconds, unsigned presses, Sayer say) {
    line.judged = true;
    if (presses != line.presses || line.text.empty()) return;
    SayWhetherRead("line", line.text, seconds - line.shownAt, say);
  }

  std::map<const GameDialog::Monolog*, Line> lines_;
};

// The captions of the cut-scene shown: each moving text of its scenes.
class CaptionWatch {
 public:
  // Once a frame: the cut-scene's player (null without one), the game's
  // seconds and how many presses there have been.
  void Look(const ME* player, float seconds, unsigned presses, Sayer say) {
    std::vector<const MoveText*> seen;
    std::vector<FXPtr> scenes;  // each seen text's step
    if (player != nullptr) {
      for (const FXPtr& step : player->GetRunningSteps()) {
        if (auto* scene = dynamic_cast<SceneFX*>(step.get())) {
          seen.push_back(&scene->GetMoveText());
          scenes.push_back(step);
        }
      }
    }
    for (size_t i = 0; i < seen.size(); ++i) {
      const MoveText* text = seen[i];
      const TextRecord& record = text->GetMovingRecord();
      const std::string shownText = record.text ? record.text->text : std::string();
      Caption& caption = captions_[text];
      if (caption.text != shownText || !caption.started) caption = Caption{scenes[i], shownText, presses, true};
      if (text->GetAlpha() >= 255.0f) {
        if (caption.shownAt < 0.0f) caption.shownAt = seconds;
      } else if (caption.shownAt >= 0.0f && !caption.judged) {
        Judge(caption, seconds, presses, say);  // its fade-out began
      }
    }
    for (auto it = captions_.begin(); it != captions_.end();) {
      if (std::find(seen.begin(), seen.end(), it->first) != seen.end()) {
        ++it;
        continue;
      }
      // Taken away with its scene or cut-scene while it showed in full.
      if (!it->second.judged && it->second.shownAt >= 0.0f) Judge(it->second, seconds, presses, say);
      it = captions_.erase(it);
    }
  }

 private:
  struct Caption {
    FXPtr scene;  // held while watched, as a line is
    std::string text;
    unsigned presses = 0;
    bool started = false;
    float shownAt = -1.0f;
    bool judged = false;
  };

  static void Judge(Caption& caption, float seconds, unsigned presses, Sayer say) {
    caption.judged = true;
    if (presses != caption.presses || caption.text.empty()) return;
    SayWhetherRead("caption", caption.text, seconds - caption.shownAt, say);
  }

  std::map<const MoveText*, Caption> captions_;
};

}  // namespace playrun
