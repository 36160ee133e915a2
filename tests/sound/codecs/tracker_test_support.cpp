/*
 * Opens tracker songs through the sound system, renders them to stereo float samples and measures
 * pitch, level, note starts and volume per tick. The fixture sets the output rate before it starts
 * the system, so rendered frames and the measurements share kRate. A song is rendered either from
 * the fixture's sound or through the public calls, and the measuring functions then work on the
 * split left and right channels. Reference durations come from openmpt123 where it is installed.
 */
#include "tests/sound/codecs/tracker_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "sound/codecs/tune_codec.h"
#include "sound/codecs/tune_tracker_song.h"
#include "sound/core/tune.h"
#include "sound/core/tune_system.h"

namespace trackertest {

double frequency(const Render& r, size_t from, size_t to) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = from + 1; i < to && i < r.size(); ++i) {
    const float a = r.mono(i - 1), b = r.mono(i);
    if (a < 0 && b >= 0) {
      // Interpolates the crossing between the two samples: a = -0.25 and b = 0.75 give a quarter
      // of a frame after i - 1. The divisor cannot be 0, as a is negative and b is not.
      const double at = static_cast<double>(i - 1) + a / (a - b);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  // n crossings enclose n - 1 periods, hence at least two are needed.
  return (crossings - 1) * kRate / (last - first);
}

float peak(const std::vector<float>& v, size_t from, size_t to) {
  float p = 0;
  for (size_t i = from; i < to && i < v.size(); ++i) p = std::max(p, std::fabs(v[i]));
  return p;
}

std::vector<size_t> onsets(const Render& r, size_t gap) {
  std::vector<size_t> found;
  // Starting at gap lets a sound in the very first frame count as an onset. Later ones need gap
  // quiet frames in a row, so brief dips at zero crossings do not split a note.
  size_t quiet = gap;
  for (size_t i = 0; i < r.size(); ++i) {
    if (std::fabs(r.mono(i)) > 0.01f) {
      if (quiet >= gap) found.push_back(i);
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return found;
}

double tenTickFall(size_t tick) {
  // 16.16 fixed point, with the step truncated to -419430. Tick 1 gives 3774874 >> 16 = 57, so 57
  // / 64 and not 57.6 / 64; tick 5 gives 32, and from tick 10 on the level is 0.
  const int step = (-64 << 16) / 10;
  return std::max(((64 << 16) + step * static_cast<int>(std::min<size_t>(tick, 10))) >> 16, 0) / 64.0;
}

std::vector<double> relativeTickLevels(const Render& r, size_t tickFrames, size_t ticks) {
  std::vector<double> levels;
  for (size_t tick = 0; tick < ticks; ++tick) {
    // Only the second half of a tick is measured, so a level still changing at its start does not
    // count.
    const size_t from = tick * tickFrames + tickFrames / 2, to = (tick + 1) * tickFrames;
    levels.push_back(std::max(peak(r.left, from, to), peak(r.right, from, to)));
  }
  // A silent first tick divides by 1, which leaves the levels absolute.
  const double first = levels.empty() || levels[0] == 0 ? 1 : levels[0];
  for (double& level : levels) level /= first;
  return levels;
}

bool haveReferenceRenderer() {
  return std::system("command -v openmpt123 >/dev/null 2>&1") == 0;
}

double referenceSeconds(const std::string& path) {
  if (!haveReferenceRenderer()) return -1;
  FILE* pipe = popen(("openmpt123 --info '" + path + "' 2>&1").c_str(), "r");
  if (!pipe) return -1;
  char line[256];
  double seconds = -1;
  while (std::fgets(line, sizeof(line), pipe)) {
    int minutes = 0;
    double rest = 0;
    // A line with 3:25.5 gives 205.5 seconds; without a matching line the result stays -1.
    if (std::sscanf(line, "Duration...: %d:%lf", &minutes, &rest) == 2) seconds = minutes * 60 + rest;
  }
  pclose(pipe);
  return seconds;
}

void TrackerSongTest::SetUp() {
  SoundSystemTest::SetUp();
  mSystem->mOutputRate = kRate;
  start();
}

void TrackerSongTest::TearDown() {
  if (mSound) mSound->release();
  mSound = nullptr;
  SoundSystemTest::TearDown();
}

TUNE_RESULT TrackerSongTest::openBytes(const std::vector<uint8_t>& bytes, TUNE::SoundI** sound,
                                       bool measure) {
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  info.length = static_cast<unsigned>(bytes.size());
  const uint32_t mode = TUNE_SOFTWARE_MIX | TUNE_OPENFROMMEMORY | TUNE_OPENONLY |
                        (measure ? TUNE::TrackerSong::kModeLength : 0);
  return mSystem->createSound(bytes.data(), mode, &info, sound);
}

uint32_t TrackerSongTest::length() const {
  uint32_t samples = 0;
  EXPECT_EQ(mSound->mCodec->getLength(&samples, TUNE_TIMEUNIT_PCM), TUNE_OK);
  return samples;
}

Render TrackerSongTest::render(size_t frames, TUNE::SoundI* sound) {
  sound = sound ? sound : mSound;
  // The buffer starts as zeros, so frames the read does not deliver come out as silence and the
  // render still has the requested length.
  std::vector<float> data(frames * 2);
  uint32_t got = 0;
  sound->readData(data.data(), static_cast<uint32_t>(data.size() * sizeof(float)), &got);
  Render r;
  for (size_t i = 0; i < frames; ++i) {
    r.left.push_back(data[2 * i]);
    r.right.push_back(data[2 * i + 1]);
  }
  return r;
}

Render TrackerSongTest::renderThroughPublicCalls(const std::string& path, size_t frames) {
  Render r;
  TUNE::Sound* sound = nullptr;
  const unsigned mode = TUNE_SOFTWARE_MIX | TUNE_OPENONLY | TUNE::TrackerSong::kModeLength;
  EXPECT_EQ(TUNE_System_CreateSound(mHandle, path.c_str(), mode, nullptr, &sound), TUNE_OK) << path;
  if (!sound) return r;
  std::vector<float> data(frames * 2);
  unsigned got = 0;
  const TUNE_RESULT result =
      TUNE_Sound_ReadData(sound, data.data(), static_cast<unsigned>(data.size() * sizeof(float)), &got);
  // A song shorter than the requested frames may end the read with TUNE_ERR_FILE_EOF.
  EXPECT_TRUE(result == TUNE_OK || result == TUNE_ERR_FILE_EOF) << path;
  for (size_t i = 0; i < frames; ++i) {
    r.left.push_back(data[2 * i]);
    r.right.push_back(data[2 * i + 1]);
  }
  EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
  return r;
}

}  // namespace trackertest
