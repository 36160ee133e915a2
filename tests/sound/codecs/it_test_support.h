// What the IT tests share: the fixture folder, the song's timing at 125 BPM and 44.1 kHz, and a
// fixture that opens a module of that folder and renders it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sound/codecs/tune_codec_it.h"
#include "tests/sound/codecs/tracker_test_support.h"
#include "tests/sound/core/tune_sound_test_support.h"

namespace ittest {

using trackertest::Render;

inline const std::string kFolder = AL_IN_BUILD("fixtures/sound_it/");
constexpr size_t kTick = 882;  // 125 BPM at 44.1 kHz
constexpr size_t kRow = 6 * kTick;
constexpr double kSineTone = 8363.0 / 32;  // the 32-sample cycle at C-5
// A note's start is ramped in over a few samples before it passes the onset threshold.
constexpr double kOnsetSlack = 8.0;

inline float peak(const Render& r, size_t from, size_t to) {
  return std::max(trackertest::peak(r.left, from, to), trackertest::peak(r.right, from, to));
}

// The loudest sample of the second half of a tick, once any volume ramp has settled.
inline float tickLevel(const Render& r, size_t tick) {
  return peak(r, tick * kTick + kTick / 2, (tick + 1) * kTick);
}

class ItTest : public trackertest::TrackerSongTest {
 protected:
  void open(const std::string& name) {
    if (mSound) mSound->release();
    mSound = nullptr;
    const std::vector<uint8_t> bytes = tunetest::readWholeFile(kFolder + name);
    ASSERT_FALSE(bytes.empty()) << name;
    ASSERT_EQ(openBytes(bytes, &mSound), TUNE_OK) << name;
  }
  TUNE::CodecIT* song() const { return static_cast<TUNE::CodecIT*>(mSound->mCodec); }
  Render play(const std::string& name, size_t frames) {
    open(name);
    return render(frames);
  }
};

}  // namespace ittest
