// Input lines for the program driven by AL_STANDIN_INPUT=stdin, and taps that
// pass the start's timed holds as a player does: one on each publisher logo
// once it shows, one on the skip prompt each time a cut-scene offers the skip
// (both read from the AL_GAME_TRACE lines).
#pragma once

#include <string>

namespace al_test {

// A touch at a point of the 480x320 screen, as the program reads its input lines.
inline std::string TapLines(int x, int y) {
  return "down " + std::to_string(x) + " " + std::to_string(y) + "\nup " + std::to_string(x) + " " +
         std::to_string(y) + "\n";
}

class HoldTaps {
 public:
  // The taps owed for what the output shows by now; each line is answered once.
  // The last touch's place shows as a hover on what comes next, so the taps
  // land clear of the main menu's buttons (160 points wide, centred): the
  // logo's near the top, the prompt's near the left end of its area (200 x
  // 12 points centred at (513/1024, 700/768) of the screen; a tap beside it
  // only steps the cut-scene's text on, and the intro then plays to its end).
  std::string Next(const std::string& out) {
    return Logos(out) + Answer(out, " offers the skip\n", &skipsSeen_, TapLines(144, 291));
  }
  // The taps on the logos alone: a cut-scene plays on.
  std::string Logos(const std::string& out) { return Answer(out, "title: logo ", &logosSeen_, TapLines(240, 30)); }

 private:
  static std::string Answer(const std::string& out, const std::string& line, size_t* from, const std::string& tap) {
    std::string input;
    for (size_t at; (at = out.find(line, *from)) != std::string::npos; *from = at + line.size()) input += tap;
    return input;
  }

  size_t logosSeen_ = 0;
  size_t skipsSeen_ = 0;
};

}  // namespace al_test
