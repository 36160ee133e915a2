/*
 * Measures a growing file of raw sound and keeps a verdict for each whole stretch of it. Poll does
 * the reading and the tone sums; the counters go over the stored verdicts alone, so sound written
 * since the last Poll is not in them. A Size() taken earlier serves as the from that limits a
 * count to what came later.
 */
#include "tests/game/app/play_run/pause_sound.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace playrun {

namespace {

// The amplitude (of 32767) of a tone of that frequency in the samples.
float ToneAmplitude(const std::vector<float>& samples, double frequency) {
  // Correlates the samples with a cosine and a sine, so the tone's phase does not matter; samples
  // must not be empty, as the sum is divided by their count.
  const double step = 2.0 * M_PI * frequency / HeardSound::kRate;
  double re = 0.0, im = 0.0;
  for (size_t i = 0; i < samples.size(); ++i) {
    re += samples[i] * std::cos(step * static_cast<double>(i));
    im -= samples[i] * std::sin(step * static_cast<double>(i));
  }
  return static_cast<float>(2.0 * std::hypot(re, im) / static_cast<double>(samples.size()));
}

// The notes of the menu music's pads (C3 to E4), which sound through every
// bar of it; no ambient sound of the hall has them.
constexpr double kPadNotes[] = {130.81, 164.81, 174.61, 196.00, 220.00, 246.94, 261.63, 293.66, 329.63};

}  // namespace

HeardSound::HeardSound() {
  if (const char* file = std::getenv("SDL_DISKAUDIOFILE")) path_ = file;
}

void HeardSound::Poll() {
  if (path_.empty()) return;
  std::error_code error;
  const uint64_t size = std::filesystem::file_size(path_, error);
  if (error) return;
  constexpr uint64_t kStretchBytes = static_cast<uint64_t>(kStretchFrames) * kFrameBytes;
  // A part of a stretch waits for a later call: at 12000 bytes a stretch, 30000 bytes give two and
  // leave 6000.
  if (size < read_ + kStretchBytes) return;
  if (!in_.is_open()) in_.open(path_, std::ios::binary);
  if (!in_) return;
  std::vector<char> bytes(kStretchBytes);
  std::vector<float> mono(kStretchFrames);
  while (size >= read_ + kStretchBytes) {
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(read_));
    if (!in_.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return;
    read_ += kStretchBytes;
    Stretch stretch;
    for (int i = 0; i < kStretchFrames; ++i) {
      const auto* frame = reinterpret_cast<const uint8_t*>(&bytes[static_cast<size_t>(i) * kFrameBytes]);
      const int left = static_cast<int16_t>(frame[0] | frame[1] << 8);
      const int right = static_cast<int16_t>(frame[2] | frame[3] << 8);
      // Tested before the mix, where 100 on the left and -100 on the right would cancel to 0.
      if (left != 0 || right != 0) stretch.silent = false;
      mono[static_cast<size_t>(i)] = 0.5f * static_cast<float>(left + right);
    }
    if (!stretch.silent) {
      for (double note : kPadNotes) stretch.music = std::max(stretch.music, ToneAmplitude(mono, note));
      // The whooshes and the wind have as much at 3300 Hz as at 4200 Hz.
      const float tone = ToneAmplitude(mono, 4200.0);
      // At 300 against 30 it is a chirp (300 > 240); at 300 against 50 it is not (300 < 400).
      stretch.chirp = tone > 200.0f && tone > 8.0f * ToneAmplitude(mono, 3300.0);
    }
    stretches_.push_back(stretch);
  }
}

int HeardSound::Sounding(size_t from) const {
  int count = 0;
  for (size_t i = from; i < stretches_.size(); ++i) count += stretches_[i].silent ? 0 : 1;
  return count;
}

int HeardSound::WithMusic(size_t from) const {
  int count = 0;
  for (size_t i = from; i < stretches_.size(); ++i) count += stretches_[i].music > kMusicHeard ? 1 : 0;
  return count;
}

int HeardSound::CricketPlays(size_t from) const {
  int plays = 0;
  for (size_t i = from; i < stretches_.size(); ++i) {
    // A chirp already under way at from counts as a play, and that test also keeps i - 1 from
    // wrapping at 0.
    if (stretches_[i].chirp && (i == from || !stretches_[i - 1].chirp)) ++plays;
  }
  return plays;
}

}  // namespace playrun
