// What the tracker player tests share: songs opened from memory on a system mixing at 44.1 kHz,
// rendered as stereo float frames, and the measures taken on them (note onsets, peaks, pitch)
// and the song length the reference renderer gives when it is installed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sound/core/tune_soundi.h"
#include "tests/sound/core/tune_sound_test_support.h"

namespace trackertest {

constexpr int kRate = 44100;

// Stereo float frames of a rendered song.
struct Render {
  std::vector<float> left, right;
  float mono(size_t i) const { return left[i] + right[i]; }
  size_t size() const { return left.size(); }
};

// Frequency of the signal in [from, to) from its rising zero crossings (interpolated).
double frequency(const Render& r, size_t from, size_t to);
float peak(const std::vector<float>& v, size_t from, size_t to);
// Where the signal leaves silence after at least `gap` silent samples.
std::vector<size_t> onsets(const Render& r, size_t gap = 300);
// The level of the volume envelope (0, 64) (10, 0) at a tick, of 1: 64 down to 0 in 16.16 steps.
double tenTickFall(size_t tick);
// The level of each of the first `ticks` ticks (the loudest sample of the second half of the tick,
// once a volume ramp has settled), relative to the first tick's.
std::vector<double> relativeTickLevels(const Render& r, size_t tickFrames, size_t ticks);
// The song's length in seconds by the reference renderer; -1 when it is not installed.
double referenceSeconds(const std::string& path);
bool haveReferenceRenderer();

class TrackerSongTest : public tunetest::SoundSystemTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Opens the bytes as a software sound, with its length measured unless `measure` is false.
  TUNE_RESULT openBytes(const std::vector<uint8_t>& bytes, TUNE::SoundI** sound, bool measure = true);
  uint32_t length() const;
  Render render(size_t frames, TUNE::SoundI* sound = nullptr);
  // The song at `path` opened through the public entry points (its length measured) and read
  // through them from its start: `frames` frames, silence past the song's end.
  Render renderThroughPublicCalls(const std::string& path, size_t frames);

  TUNE::SoundI* mSound = nullptr;
};

}  // namespace trackertest
