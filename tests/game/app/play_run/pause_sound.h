// What the game's mixer has played, as the scripted player of the pause run
// hears it: SDL's disk audio driver writes the program's sound to a file
// (SDL_DISKAUDIOFILE; 16-bit stereo frames at the sound system's output
// rate), which this reads as it grows, an eighth of a second at a time.
// Each stretch tells whether it was silent (every sample 0), how loud the
// demo's music was in it (its pads' notes) and whether the hall's cricket
// chirped in it (its 4200 Hz tone well above the sound beside it).
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace playrun {

class HeardSound {
 public:
  static constexpr int kRate = 24000;
  static constexpr int kFrameBytes = 4;
  static constexpr int kStretchFrames = kRate / 8;
  static constexpr float kStretchSeconds = 0.125f;
  // What was mixed before a change may still come out after it: the
  // mixer's ring, the device's buffer and the file's own buffering come to
  // less than a third of a second.
  static constexpr float kLatencySeconds = 0.5f;

  struct Stretch {
    bool silent = true;
    float music = 0.0f;  // the loudest of the music's pad notes
    bool chirp = false;
  };

  // The file named by SDL_DISKAUDIOFILE, if any.
  HeardSound();
  bool HasFile() const { return !path_.empty(); }
  // Reads the whole stretches written since the last call.
  void Poll();
  // The stretches heard so far.
  size_t Size() const { return stretches_.size(); }
  const Stretch& At(size_t index) const { return stretches_[index]; }
  // Counted over [from, Size()): stretches that were not silent, stretches
  // with the music, and the cricket's plays (runs of chirping stretches).
  int Sounding(size_t from) const;
  int WithMusic(size_t from) const;
  int CricketPlays(size_t from) const;

  // A loudness above which a note of the music is heard.
  static constexpr float kMusicHeard = 150.0f;

 private:
  std::string path_;
  std::ifstream in_;
  uint64_t read_ = 0;
  std::vector<Stretch> stretches_;
};

}  // namespace playrun
