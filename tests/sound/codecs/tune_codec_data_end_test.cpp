// Reads of a sound's data stop where its data ends, in every container whose data a chunk may
// follow: a WAV or AIFF file with a chunk after its sound data, a DLS wave with its pad byte and an
// INFO list after it, a DLS wave whose data chunk claims more than its wave list holds, a bank's
// sample with the next sample after it, or with data longer than its samples take.
// TUNE_Sound_ReadData asked for more answers the data and end of file, from the start and after a
// seek, and nothing after. What follows a DLS wave's data after its pad byte (its name) is read too.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "sound/core/tune.h"
#include "sound/core/tune_sound_types.h"
#include "sound/core/tune_soundi.h"
#include "tests/sound/core/tune_sound_test_support.h"

namespace tunetest {
namespace {

using Bytes = std::vector<uint8_t>;

void append(Bytes* to, const Bytes& bytes) {
  to->insert(to->end(), bytes.begin(), bytes.end());
}

Bytes text(const char* s) {
  return Bytes(s, s + std::char_traits<char>::length(s));
}

void putLe(Bytes* to, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) to->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void putBe(Bytes* to, uint32_t value, int size) {
  for (int i = size - 1; i >= 0; --i) to->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A chunk with its size in the byte order of its container, and its pad byte when the size is odd.
Bytes chunk(const char* id, const Bytes& body, bool bigEndian = false) {
  Bytes out = text(id);
  if (bigEndian) {
    putBe(&out, static_cast<uint32_t>(body.size()), 4);
  } else {
    putLe(&out, static_cast<uint32_t>(body.size()), 4);
  }
  append(&out, body);
  if (body.size() & 1) out.push_back(0);
  return out;
}

Bytes list(const char* type, const std::vector<Bytes>& chunks) {
  Bytes body = text(type);
  for (const Bytes& c : chunks) append(&body, c);
  return chunk("LIST", body);
}

Bytes info(const char* name) {
  Bytes inam = text(name);
  inam.push_back(0);
  return list("INFO", {chunk("INAM", inam)});
}

// Five unsigned 8-bit samples: an odd count, so that a pad byte follows them.
const Bytes kUnsigned8 = {0x10, 0x90, 0xF0, 0x70, 0x00};
constexpr uint32_t kRate = 8000;

Bytes pcm8Format() {
  Bytes fmt;
  putLe(&fmt, 1, 2);      // PCM
  putLe(&fmt, 1, 2);      // mono
  putLe(&fmt, kRate, 4);  // rate
  putLe(&fmt, kRate, 4);  // bytes a second
  putLe(&fmt, 1, 2);      // block
  putLe(&fmt, 8, 2);      // bits
  return fmt;
}

Bytes wavWithInfoAfterItsData() {
  Bytes body = text("WAVE");
  append(&body, chunk("fmt ", pcm8Format()));
  append(&body, chunk("data", kUnsigned8));
  append(&body, info("after the data"));
  return chunk("RIFF", body);
}

// A collection of one instrument playing the first of the waves (each a "wave" list).
Bytes dlsOf(const std::vector<Bytes>& waves) {
  Bytes insh, rgnh, wlnk, ptbl, colh;
  putLe(&insh, 1, 4);  // regions
  putLe(&insh, 0, 4);  // bank
  putLe(&insh, 0, 4);  // program
  for (const uint32_t v : {0u, 127u, 0u, 127u, 0u, 0u}) putLe(&rgnh, v, 2);
  for (const uint32_t v : {0u, 0u}) putLe(&wlnk, v, 2);
  putLe(&wlnk, 1, 4);  // channel
  putLe(&wlnk, 0, 4);  // wave
  putLe(&ptbl, 8, 4);
  putLe(&ptbl, static_cast<uint32_t>(waves.size()), 4);
  for (size_t i = 0; i < waves.size(); ++i) putLe(&ptbl, 0, 4);
  putLe(&colh, 1, 4);
  const Bytes region = list("rgn ", {chunk("rgnh", rgnh), chunk("wlnk", wlnk)});
  const Bytes instrument = list("ins ", {chunk("insh", insh), list("lrgn", {region}), info("one")});
  Bytes body = text("DLS ");
  append(&body, chunk("colh", colh));
  append(&body, list("lins", {instrument}));
  append(&body, chunk("ptbl", ptbl));
  append(&body, list("wvpl", waves));
  append(&body, info("collection"));
  return chunk("RIFF", body);
}

// One wave: its data, its pad byte, then its INFO list.
Bytes dlsWithInfoAfterAWave() {
  return dlsOf({list("wave", {chunk("fmt ", pcm8Format()), chunk("data", kUnsigned8), info("five")})});
}

// Two waves, the first one's data chunk claiming 200 bytes more than the 4 its wave list holds:
// the second wave's list follows them.
const Bytes kFour = {0x10, 0x90, 0xF0, 0x70};

Bytes dlsWithDataClaimingMoreThanItsList() {
  Bytes claiming = text("data");
  putLe(&claiming, static_cast<uint32_t>(kFour.size()) + 200, 4);
  append(&claiming, kFour);
  return dlsOf({list("wave", {chunk("fmt ", pcm8Format()), claiming}),
                list("wave", {chunk("fmt ", pcm8Format()), chunk("data", kUnsigned8), info("second")})});
}

// Signed 8-bit samples as AIFF holds them, then a comment chunk.
Bytes aiffWithACommentAfterItsData() {
  Bytes comm;
  putBe(&comm, 1, 2);  // channels
  putBe(&comm, static_cast<uint32_t>(kUnsigned8.size()), 4);
  putBe(&comm, 8, 2);                                                    // bits
  for (const uint8_t b : {0x40, 0x0B, 0xFA, 0, 0, 0, 0, 0, 0, 0}) comm.push_back(b);  // 8000 Hz
  Bytes ssnd;
  putBe(&ssnd, 0, 4);  // offset
  putBe(&ssnd, 0, 4);  // block size
  for (const uint8_t b : kUnsigned8) ssnd.push_back(static_cast<uint8_t>(b ^ 0x80));
  Bytes body = text("AIFF");
  append(&body, chunk("COMM", comm, true));
  append(&body, chunk("SSND", ssnd, true));
  append(&body, chunk("ANNO", text("after the data"), true));
  return chunk("FORM", body, true);
}

struct DataEndCase {
  const char* name;
  Bytes file;
  int subsound;     // -1: the sound itself
  size_t dataBytes;  // of the sound read
  size_t frameBytes;
  Bytes data;  // what the reads give, when the case knows it
  // The name of the sound read, found after its data (a DLS wave's INFO list after its pad byte).
  const char* soundName = nullptr;
};

// The bank with its first sample's data 64 bytes longer than its samples take, the bytes there
// (its second sample's data follows them).
Bytes bankWithDataLongerThanItsSamples(Bytes bank) {
  const auto word = [&bank](size_t at) {
    return static_cast<uint32_t>(bank[at] | bank[at + 1] << 8 | bank[at + 2] << 16 | bank[at + 3] << 24);
  };
  const size_t dataStart = 48 + word(8);
  const uint32_t length = word(48 + 36);
  for (int i = 0; i < 4; ++i)
    bank[48 + 36 + static_cast<size_t>(i)] = static_cast<uint8_t>((length + 64) >> (8 * i));
  bank.insert(bank.begin() + static_cast<std::ptrdiff_t>(dataStart + length), 64, 0x5A);
  return bank;
}

std::vector<DataEndCase> dataEndCases() {
  Bytes signed8;
  for (const uint8_t b : kUnsigned8) signed8.push_back(static_cast<uint8_t>(b ^ 0x80));
  const Bytes bank = readWholeFile(AL_IN_BUILD("fixtures/sound_banks/pcm16.tsb"));
  return {
      {"Wav", wavWithInfoAfterItsData(), -1, 5, 1, signed8},
      {"Aiff", aiffWithACommentAfterItsData(), -1, 5, 1, signed8},
      {"Dls", dlsWithInfoAfterAWave(), 0, 5, 1, signed8, "five"},
      {"DlsDataClaimingMoreThanItsList", dlsWithDataClaimingMoreThanItsList(), 0, 4, 1,
       Bytes(signed8.begin(), signed8.begin() + 4)},
      // The bank's first sample (1500 stereo 16-bit frames) lies before its second.
      {"Bank", bank, 0, 1500 * 4, 4, {}},
      {"BankDataLongerThanItsSamples", bankWithDataLongerThanItsSamples(bank), 0, 1500 * 4, 4, {}},
  };
}

void PrintTo(const DataEndCase& c, std::ostream* os) {
  *os << c.name;
}

class DataEndTest : public SoundSystemTest, public ::testing::WithParamInterface<DataEndCase> {};

TEST_P(DataEndTest, AReadStopsAtTheEndOfTheData) {
  start();
  const DataEndCase& c = GetParam();
  ASSERT_FALSE(c.file.empty());
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  info.length = static_cast<unsigned>(c.file.size());
  TUNE::Sound* parent = nullptr;
  ASSERT_EQ(TUNE_System_CreateSound(mHandle, reinterpret_cast<const char*>(c.file.data()),
                                    TUNE_OPENFROMMEMORY | TUNE_OPENONLY, &info, &parent),
            TUNE_OK);
  TUNE::Sound* sound = parent;
  if (c.subsound >= 0) {
    ASSERT_EQ(TUNE_Sound_GetSubSound(parent, c.subsound, &sound), TUNE_OK);
    ASSERT_NE(sound, nullptr);
  }
  if (c.soundName) {
    char name[32] = {};
    TUNE::SoundI* named = nullptr;
    ASSERT_EQ(TUNE::SoundI::validate(sound, &named), TUNE_OK);
    ASSERT_EQ(named->getName(name, sizeof(name)), TUNE_OK);
    EXPECT_STREQ(name, c.soundName);
  }
  // From the start, and from the second frame on.
  for (const unsigned from : {0u, 1u}) {
    SCOPED_TRACE("from frame " + std::to_string(from));
    const size_t skipped = from * c.frameBytes;
    ASSERT_EQ(TUNE_Sound_SeekData(sound, from), TUNE_OK);
    Bytes read(c.dataBytes + 64, 0xEE);
    unsigned got = 0;
    EXPECT_EQ(TUNE_Sound_ReadData(sound, read.data(), static_cast<unsigned>(read.size()), &got), TUNE_ERR_FILE_EOF);
    ASSERT_EQ(got, c.dataBytes - skipped);
    if (!c.data.empty()) EXPECT_EQ(Bytes(read.begin(), read.begin() + got), Bytes(c.data.begin() + skipped, c.data.end()));
    EXPECT_EQ(TUNE_Sound_ReadData(sound, read.data(), static_cast<unsigned>(read.size()), &got), TUNE_ERR_FILE_EOF);
    EXPECT_EQ(got, 0u);
  }
  EXPECT_EQ(TUNE_Sound_Release(parent), TUNE_OK);
}

INSTANTIATE_TEST_SUITE_P(Containers, DataEndTest, ::testing::ValuesIn(dataEndCases()),
                         [](const ::testing::TestParamInfo<DataEndCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tunetest
