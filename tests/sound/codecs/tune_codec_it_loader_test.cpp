// The IT loader on modules made by tools/module_writer.py: tags, every sample storage read back
// exactly, edits of a good file it takes in its stride, and damaged files refused or played.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sound/codecs/tune_codec_it.h"
#include "sound/core/tune_metadata.h"
#include "sound/core/tune_soundi.h"
#include "tests/sound/codecs/it_test_support.h"

namespace {

using trackertest::kRate;
using trackertest::onsets;
using trackertest::Render;
using TUNE::CodecIT;
using TUNE::SoundI;
using namespace ittest;

TEST_F(ItTest, TagsNameTheChannelsTheSamplesAndTheMessage) {
  open("message.it");
  int type = 0;
  ASSERT_EQ(mSound->getFormat(&type, nullptr, nullptr, nullptr), TUNE_OK);
  EXPECT_EQ(type, TUNE::TUNE_SOUND_TYPE_IT);
  // One tag structure serves all the lookups, so its data has to be checked before the next getTag
  // overwrites it. The channel count is read through an int pointer, the names and the message as
  // C strings.
  TUNE_TAG tag{};
  ASSERT_EQ(mSound->getTag("Number of channels", 0, &tag), TUNE_OK);
  EXPECT_EQ(*static_cast<const int*>(tag.data), 64);
  ASSERT_EQ(mSound->getTag("Sample name 0", 0, &tag), TUNE_OK);
  EXPECT_STREQ(static_cast<const char*>(tag.data), "sample 0");
  ASSERT_EQ(mSound->getTag("Song message", 0, &tag), TUNE_OK);
  EXPECT_STREQ(static_cast<const char*>(tag.data), "first line\nsecond line");
}

// Every storage of the same ramp reads back as the ramp: 8 and 16 bit, signed and unsigned, mono
// and stereo (stored channel after channel), and compressed with both decodings.
TEST_F(ItTest, EverySampleStorageLoadsTheSameValues) {
  open("samples.it");
  CodecIT* it = song();
  // The table below indexes samples 0 to 10, so a different count has to stop the test before
  // mSamples is read.
  ASSERT_EQ(it->mSampleCount, 11);
  // Both ramps climb over 3000 values, from -120 to 120 and from -30000 to 30000. They have to
  // agree with what samples.it stores down to the rounding, because the comparison below allows no
  // difference.
  std::vector<int> r8(3000), r16(3000);
  for (int i = 0; i < 3000; ++i) {
    r8[i] = static_cast<int>(std::lround(-120 + 240.0 * i / 2999));
    r16[i] = static_cast<int>(std::lround(-30000 + 60000.0 * i / 2999));
  }
  struct Expect {
    int sample;
    bool sixteen;
    bool stereo;
  };
  const Expect cases[] = {{0, false, false}, {1, true, false}, {2, false, false}, {3, true, false},
                          {4, false, true},  {5, true, true},  {6, false, false}, {7, false, false},
                          {8, true, false},  {9, true, false}, {10, true, true}};
  for (const Expect& e : cases) {
    SCOPED_TRACE(e.sample);
    SoundI* sound = it->mSamples[e.sample].sound;
    ASSERT_NE(sound, nullptr);
    const uint32_t channels = e.stereo ? 2 : 1;
    // For example, 8-bit mono takes 3000 bytes and 16-bit stereo 3000 * 2 * 2 = 12000.
    const uint32_t bytes = 3000 * channels * (e.sixteen ? 2 : 1);
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    ASSERT_EQ(sound->lock(0, bytes, &p1, &p2, &l1, &l2), TUNE_OK);
    // The loop reads through p1 only, so the first region has to cover the whole sample.
    ASSERT_EQ(l1, bytes);
    const std::vector<int>& ramp = e.sixteen ? r16 : r8;
    for (uint32_t i = 0; i < 3000; ++i) {
      for (uint32_t c = 0; c < channels; ++c) {
        const size_t at = i * channels + c;
        const int value = e.sixteen ? static_cast<int16_t*>(p1)[at] : static_cast<int8_t*>(p1)[at];
        // The second channel holds the ramp backwards. At value 0 of an 8-bit stereo sample the
        // left is -120 and the right 120, so swapped or wrongly interleaved channels show at once.
        const int expected = c == 0 ? ramp[i] : ramp[2999 - i];
        if (value != expected) {
          // FAIL leaves the test function at once, so the unlock after the loops would not be
          // reached from here.
          sound->unlock(p1, p2, l1, l2);
          FAIL() << "value " << i << " channel " << c << ": " << value << " instead of " << expected;
        }
      }
    }
    sound->unlock(p1, p2, l1, l2);
  }
}

// Edits of a good file that the loader takes in its stride.
TEST_F(ItTest, LoaderEdgeCasesGiveTheSongTheyDescribe) {
  const std::vector<uint8_t> timing = tunetest::readWholeFile(kFolder + "timing.it");
  const std::vector<uint8_t> echo = tunetest::readWholeFile(kFolder + "echo.it");
  ASSERT_FALSE(timing.empty() || echo.empty());
  // The order list starts at byte 192 and its length is the 16-bit value at byte 32. The 4 skips
  // the offset of the one sample; with more samples, or with instruments, in timing.it this would
  // no longer point at the pattern offsets.
  const size_t patternTable = 192 + tunetest::le16(timing, 32) + 4;
  auto find = [](const std::vector<uint8_t>& b, const char* text) {
    // A text that is not found gives the size of the vector, which is no valid index, so the edits
    // below rely on echo.it holding the names they look for.
    const auto at = std::search(b.begin(), b.end(), text, text + std::strlen(text));
    return static_cast<size_t>(at - b.begin());
  };
  struct Case {
    const char* what;
    // This is a reference so that the loop can tell by address which file a case started from; a
    // copy would make that comparison fail for every case.
    const std::vector<uint8_t>& base;
    std::function<void(std::vector<uint8_t>&)> edit;
    uint32_t orders;
    uint32_t rows;  // song length in rows
    bool echoes;
  };
  const std::vector<Case> cases = {
      {"pattern offset 0: 64 empty rows", timing,
       [&](auto& b) { std::fill_n(b.begin() + patternTable, 4, 0); }, 1, 64, false},
      {"order naming a pattern past the count: 64 empty rows", timing, [](auto& b) { b[192] = 7; }, 1, 64,
       false},
      {"orders all 255: one order position and nothing to play", timing, [](auto& b) { b[192] = 255; }, 1, 0,
       false},
      // A skip marker counts as an order position, the last one too; it plays nothing.
      {"a 254 after the last order: two order positions", timing, [](auto& b) { b[193] = 254; }, 2, 8, false},
      {"unknown chunk after the echo: the search ends", echo,
       [&](auto& b) { std::memcpy(&b[find(b, "CHFX")], "ABCD", 4); }, 1, 32, false},
      {"a plug-in other than the echo is dropped", echo, [&](auto& b) { b[find(b, "Echo") + 1] = 'k'; }, 1,
       32, false},
      {"the echo itself", echo, [](auto&) {}, 1, 32, true},
      // Routing flags at byte 8 of the plug-in block: bit 1 bypasses it; bit 0 makes it a master
      // effect, which every channel goes through.
      {"a bypassed echo", echo, [&](auto& b) { b[find(b, "FX00") + 8 + 8] = 2; }, 1, 32, false},
      {"a master echo", echo, [&](auto& b) { b[find(b, "FX00") + 8 + 8] = 1; }, 1, 32, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = c.base;
    c.edit(bytes);
    if (mSound) mSound->release();
    // Cleared before the next open, so that a failed open does not leave mSound pointing at the
    // released module.
    mSound = nullptr;
    ASSERT_EQ(openBytes(bytes, &mSound), TUNE_OK);
    uint32_t orders = 0;
    EXPECT_EQ(mSound->mCodec->getLength(&orders, TUNE_TIMEUNIT_MODORDER), TUNE_OK);
    EXPECT_EQ(orders, c.orders);
    // The table counts rows, and kRow turns them into the unit of length().
    EXPECT_EQ(length(), c.rows * kRow);
    if (&c.base == &echo) {
      const Render r = render(kRate / 5);
      const size_t delay = kRate / 10;
      // The echo is looked for a tenth of a second in, from 50 to 1000 samples past that point.
      // The render of a fifth of a second is long enough to hold this window.
      EXPECT_EQ(peak(r, delay + 50, delay + 1000) > 0.02f, c.echoes);
    }
  }
}

// Damaged files are refused or play, never crash or read outside the file.
TEST_F(ItTest, DamagedModulesAreRefusedOrPlay) {
  const std::vector<uint8_t> timing = tunetest::readWholeFile(kFolder + "timing.it");
  const std::vector<uint8_t> samples = tunetest::readWholeFile(kFolder + "samples.it");
  const std::vector<uint8_t> envelope = tunetest::readWholeFile(kFolder + "volume_envelope.it");
  ASSERT_FALSE(timing.empty() || samples.empty() || envelope.empty());
  // Values are stored low byte first: 300 is written as 0x2C, 0x01.
  auto put16 = [](std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  // The low half goes first, so the two 16-bit writes together are one little-endian 32-bit value.
  auto put32 = [&](std::vector<uint8_t>& b, size_t at, uint32_t v) {
    put16(b, at, static_cast<uint16_t>(v));
    put16(b, at + 2, static_cast<uint16_t>(v >> 16));
  };
  const size_t orders = tunetest::le16(timing, 32);
  const size_t sampleTable = 192 + orders;      // timing.it has no instruments
  const size_t patternTable = sampleTable + 4;  // one sample
  // The pattern's own position in the file; the cases below change its packed length at byte 0 and
  // its row count at byte 2.
  const uint32_t patternAt = tunetest::le32(timing, patternTable);
  // In a file with instruments their offsets come directly after the orders, so the first entry
  // there is the first instrument.
  const uint32_t instrumentAt = tunetest::le32(envelope, 192 + tunetest::le16(envelope, 32));
  struct Case {
    const char* what;
    std::vector<uint8_t> base;
    std::function<void(std::vector<uint8_t>&)> damage;
    // When true, the open has to fail and hand out no sound; when false, it has to succeed and the
    // module has to render finite values.
    bool refused;
  };
  // Damage to the counts, the tables or the packed patterns refuses the file, while a bad row
  // count or bad plain sample data still lets it play. A compressed sample of absurd length is
  // refused, unlike the plain one with the same length.
  const std::vector<Case> cases = {
      {"order count above 256", timing, [&](auto& b) { put16(b, 32, 300); }, true},
      {"sample count above 256", timing, [&](auto& b) { put16(b, 36, 257); }, true},
      {"sample header past the end", timing, [&](auto& b) { put32(b, sampleTable, 0xFFFFFF00u); }, true},
      {"pattern past the end", timing,
       [&](auto& b) { put32(b, patternTable, static_cast<uint32_t>(b.size())); }, true},
      {"packed length past the end", timing, [&](auto& b) { put16(b, patternAt, 0xFFFF); }, true},
      {"rows above 256", timing, [&](auto& b) { put16(b, patternAt + 2, 5000); }, false},
      {"sample data past the end", timing,
       [&](auto& b) { put32(b, tunetest::le32(b, sampleTable) + 72, 0xFFFFFFF0u); }, false},
      {"sample longer than the file", timing,
       [&](auto& b) { put32(b, tunetest::le32(b, sampleTable) + 48, 0x7FFFFFFFu); }, false},
      {"compressed sample claiming gigabytes", samples,
       [&](auto& b) { put32(b, tunetest::le32(b, 192 + tunetest::le16(b, 32) + 4 * 6) + 48, 0x7FFFFFFFu); },
       true},
      {"envelope of 200 nodes with loops past them", envelope,
       [&](auto& b) {
         // The node count is set to 200, and the four loop positions after it, 250 to 253, lie
         // beyond even that count.
         b[instrumentAt + 304] = 0x07;
         b[instrumentAt + 305] = 200;
         b[instrumentAt + 306] = 250;
         b[instrumentAt + 307] = 251;
         b[instrumentAt + 308] = 252;
         b[instrumentAt + 309] = 253;
       },
       false},
      {"notes above the keyboard", envelope,
       [&](auto& b) {
         // The keyboard table has 120 entries of two bytes from byte 64 on, and only the first
         // byte of each is changed. The last write is at 64 + 238 = 302, just short of the
         // envelope at 304.
         for (int n = 0; n < 120; ++n) b[instrumentAt + 64 + 2 * n] = 250;
       },
       false},
      {"truncated in the patterns", timing, [&](auto& b) { b.resize(patternAt + 12); }, true},
      {"no header", timing, [&](auto& b) { b.resize(100); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The damage goes into a copy, so the case's own bytes stay as they were read.
    std::vector<uint8_t> bytes = c.base;
    c.damage(bytes);
    SoundI* sound = nullptr;
    const TUNE_RESULT result = openBytes(bytes, &sound);
    if (c.refused) {
      EXPECT_NE(result, TUNE_OK);
      EXPECT_EQ(sound, nullptr);
      continue;
    }
    ASSERT_EQ(result, TUNE_OK);
    mSound = sound;
    const Render r = render(8 * kTick);
    // A bad envelope, note or sample value that reached the mixing as a NaN or an infinity would
    // be caught here.
    for (size_t i = 0; i < r.size(); ++i) ASSERT_TRUE(std::isfinite(r.left[i]) && std::isfinite(r.right[i]));
    mSound->release();
    mSound = nullptr;
  }
  // The fixed seed repeats the same damage on every run with the same C library, so the round
  // number in a failure is enough to find the file again.
  std::srand(160);
  const std::vector<uint8_t>* bases[] = {&timing, &samples, &envelope};
  for (int round = 0; round < 90; ++round) {
    SCOPED_TRACE(round);
    // The round number picks the damage. Round 8 takes the envelope file (8 % 3 = 2), cuts it
    // short (8 % 4 = 0) and overwrites 1 + 8 % 6 = 3 bytes.
    std::vector<uint8_t> bad = *bases[round % 3];
    // The 1 added keeps at least one byte, since the overwriting below takes a remainder by the
    // size.
    if (round % 4 == 0) bad.resize(static_cast<size_t>(std::rand()) % bad.size() + 1);
    for (int h = 0; h < 1 + round % 6; ++h)
      bad[static_cast<size_t>(std::rand()) % bad.size()] = static_cast<uint8_t>(std::rand());
    SoundI* sound = nullptr;
    // A refusal is a good outcome for random damage; only a module that opens has to prove that it
    // renders.
    if (openBytes(bad, &sound) != TUNE_OK) continue;
    mSound = sound;
    const Render r = render(4 * kTick);
    for (size_t i = 0; i < r.size(); ++i) ASSERT_TRUE(std::isfinite(r.left[i]) && std::isfinite(r.right[i]));
    mSound->release();
    mSound = nullptr;
  }
}

}  // namespace
