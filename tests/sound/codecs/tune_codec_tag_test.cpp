// The tag reader: the tags lame and id3v2 write come out as written and the MPEG codec reads what
// follows them; then hand-made tags at both ends, frame edges and tags that lie about their sizes.
#include "sound/codecs/tune_codec_tag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/sound/codecs/codec_probe_support.h"
#include "tests/sound/core/tune_sound_test_support.h"

namespace {

// These tests put MP3 data through tunetest::probe and check what comes back: the tag list, the
// offset where the audio starts and, for real files, the codec type. The first three read fixtures
// under kFolder; the other two assemble their bytes in memory. There text makes a frame body,
// frame puts a header on it, id3v2 packs frames into a tag of a stated size, id3v1 makes the fixed
// 128-byte tag, and operator+ joins the pieces around kAudio. Each test calls start() before it
// probes.
const std::string kFolder = AL_IN_BUILD("fixtures/sound_formats/");
using Strings = std::vector<std::string>;

using TagTest = tunetest::SoundSystemTest;

TEST_F(TagTest, LameTagsAtBothEndsComeOutAsWritten) {
  start();
  tunetest::Probe probe;
  tunetest::probe(mSystem, kFolder + "tagged_lame.mp3", TUNE_SOFTWARE_MIX, nullptr, &probe);
  // The platform decoder takes the MP3 after the tags.
  EXPECT_EQ(probe.type(), TUNE::TUNE_SOUND_TYPE_AUDIOQUEUE);
  const std::vector<uint8_t> bytes = tunetest::readWholeFile(kFolder + "tagged_lame.mp3");
  // The size in an ID3v2 header is four bytes of 7 bits each and leaves out the 10-byte header
  // itself: 00 00 07 68 is 7 * 128 + 104 = 1000, so the audio starts at 1010.
  const uint32_t v2 = 10 + ((bytes[6] & 0x7F) << 21 | (bytes[7] & 0x7F) << 14 | (bytes[8] & 0x7F) << 7 | (bytes[9] & 0x7F));
  EXPECT_EQ(probe.startOffset, v2);
  // lame writes its ID3v2 texts as UTF-16 with a byte order mark.
  for (const auto& [name, value] : {std::pair<const char*, std::string>{"TIT2", "Lantern Song"},
                                    {"TPE1", "The Band"}, {"TALB", "Night Album"}}) {
    TUNE_TAG tag{};
    ASSERT_EQ(probe.tags->get(name, 0, &tag), TUNE_OK) << name;
    EXPECT_EQ(tag.datatype, TUNE::CodecTag::kTextUTF16) << name;
    // The length is explicit and the byte order mark is little-endian, so each ASCII character
    // below is followed by a zero byte.
    std::string wide("\xFF\xFE", 2);
    for (char c : value) wide += std::string{c, 0};
    const auto* data = static_cast<const char*>(tag.data);
    // Compares no more than the expected bytes, so a terminator after the text passes, and data
    // shorter than expected is not read past its end.
    EXPECT_EQ(std::string(data, data + std::min<size_t>(tag.datalen, wide.size())), wide) << name;
  }
  // The long names come from the ID3v1 tag at the file's end, the four-letter ones from the ID3v2
  // tag, so both sets stand in one list.
  EXPECT_EQ(tunetest::tagValues(probe.tags, "TITLE"), Strings{"Lantern Song"});
  EXPECT_EQ(tunetest::tagValues(probe.tags, "ARTIST"), Strings{"The Band"});
  EXPECT_EQ(tunetest::tagValues(probe.tags, "ALBUM"), Strings{"Night Album"});
  EXPECT_EQ(tunetest::tagValues(probe.tags, "YEAR"), Strings{"2024"});
  EXPECT_EQ(tunetest::tagValues(probe.tags, "COMMENT"), Strings{"short note"});
  EXPECT_EQ(tunetest::tagValues(probe.tags, "TRACK"), Strings{"7"});
  EXPECT_EQ(tunetest::tagValues(probe.tags, "GENRE"), Strings{"8"});
}

TEST_F(TagTest, Id3v2ToolTagsComeOutAsWritten) {
  start();
  tunetest::Probe probe;
  tunetest::probe(mSystem, kFolder + "tagged_id3v2.mp3", TUNE_SOFTWARE_MIX, nullptr, &probe);
  EXPECT_EQ(probe.type(), TUNE::TUNE_SOUND_TYPE_AUDIOQUEUE);
  EXPECT_GT(probe.startOffset, 10u);
  EXPECT_EQ(tunetest::tagValues(probe.tags, "TIT2"), Strings{"Second Song"});
  EXPECT_EQ(tunetest::tagValues(probe.tags, "TPE1"), Strings{"Other Band"});
  EXPECT_EQ(tunetest::tagValues(probe.tags, "TALB"), Strings{"Other Album"});
  EXPECT_EQ(tunetest::tagValues(probe.tags, "TRCK"), Strings{"3"});
  // No ID3v1 name may appear: this file is expected to give ID3v2 tags alone.
  EXPECT_TRUE(tunetest::tagValues(probe.tags, "TITLE").empty());
}

TEST_F(TagTest, IgnoringTagsReadsNothing) {
  start();
  tunetest::Probe probe;
  tunetest::probe(mSystem, kFolder + "tagged_lame.mp3", TUNE_SOFTWARE_MIX | TUNE_IGNORETAGS, nullptr, &probe);
  EXPECT_EQ(probe.tags, nullptr);
  // The file does begin with a tag, but with TUNE_IGNORETAGS it is not skipped either.
  EXPECT_EQ(probe.startOffset, 0u);
}

// Hand-made tags.
void syncSafe(std::vector<uint8_t>& out, uint32_t value) {
  // Highest 7 bits first: 1000 becomes 00 00 07 68. Bits above the 28th are dropped.
  for (int shift = 21; shift >= 0; shift -= 7) out.push_back(static_cast<uint8_t>((value >> shift) & 0x7F));
}

// Version 2.2 has a 3-byte size and no flags; later ones have a 4-byte size and two flag bytes.
// The size is written as plain big-endian for version 4 too, which matches that version's 7-bit
// form only while a body stays under 128 bytes, as the bodies here do.
std::vector<uint8_t> frame(const std::string& id, const std::vector<uint8_t>& body, int major = 3) {
  std::vector<uint8_t> out(id.begin(), id.end());
  const auto size = static_cast<uint32_t>(body.size());
  if (major < 3) {
    out.insert(out.end(), {static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)});
  } else {
    out.insert(out.end(), {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                           static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size), 0, 0});
  }
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The value's bytes go in unconverted and without a terminator; the encoding byte is only a label,
// so it may disagree with them.
std::vector<uint8_t> text(int encoding, const std::string& value) {
  std::vector<uint8_t> out{static_cast<uint8_t>(encoding)};
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

// An ID3v2 tag of `size` body bytes holding `frames` (padded with zeros); with `footer` the footer
// flag is set and "3DI" closes it.
std::vector<uint8_t> id3v2(const std::vector<uint8_t>& frames, uint32_t size, int major = 3, bool footer = false) {
  std::vector<uint8_t> out{'I', 'D', '3', static_cast<uint8_t>(major), 0, static_cast<uint8_t>(footer ? 0x10 : 0)};
  syncSafe(out, size);
  out.insert(out.end(), frames.begin(), frames.end());
  // Pads short frames and also cuts long ones: a frame of 91 bytes in a tag of 40 loses its end
  // while its header still claims 81 body bytes.
  out.resize(10 + size, 0);
  if (footer) {
    // The footer's 10 bytes are not counted in the size, so a tag of 100 takes 120 bytes in the
    // file.
    out.insert(out.end(), {'3', 'D', 'I', static_cast<uint8_t>(major), 0, 0x10});
    syncSafe(out, size);
  }
  return out;
}

// A comment of 29 characters or fewer leaves room for the track (ID3v1.1); one of 30 fills the
// field, its last character where the track would be (ID3v1.0).
std::vector<uint8_t> id3v1(const std::string& title, uint8_t track, uint8_t genre, const std::string& comment = "") {
  std::vector<uint8_t> out{'T', 'A', 'G'};
  out.resize(128, 0);
  std::copy(title.begin(), title.end(), out.begin() + 3);
  // The comment field starts at 97, after "TAG", three texts of 30 bytes and a 4-byte year.
  std::copy(comment.begin(), comment.end(), out.begin() + 3 + 94);
  // Written only when non-zero, so that a track of 0 leaves the 30th character of a full comment
  // in place. With a track, byte 125 must stay zero to mark ID3v1.1, hence the 28-character
  // comment in the cases.
  if (track) out[3 + 94 + 29] = track;
  out[127] = genre;
  return out;
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

// Filler that holds none of the tag signatures, so every tag found comes from the bytes around it.
const std::vector<uint8_t> kAudio(300, 0x55);

struct TagCase {
  const char* what;
  std::vector<uint8_t> bytes;
  uint32_t startOffset;
  Strings names;  // every tag in list order
};

TEST_F(TagTest, HandMadeTagsAreReadWithinTheirSizes) {
  start();
  const std::vector<uint8_t> title = frame("TIT2", text(0, "Hi"));
  // Only tags in front move the start offset. It follows the tag's stated size even when a frame
  // inside is dropped (40 + 10 = 50), but stops at the end of the file: a tag claiming 5000 in 100
  // bytes gives 100. In the last case the footer's size of 20 points back to byte 270, where there
  // is only audio.
  const TagCase cases[] = {
      {"a tag of 1000 bytes", id3v2(title, 1000) + kAudio, 1010, {"TIT2"}},
      {"footer flag", id3v2(title, 100, 4, true) + kAudio, 120, {"TIT2"}},
      {"empty and odd frames skipped",
       id3v2(frame("TXXX", {}) + frame("T\x01XX", text(0, "x")) + frame("PRIV", {1, 2, 3}), 200) + kAudio, 210,
       {"PRIV"}},
      {"version 2.2 frames", id3v2(frame("TT2", text(0, "Old"), 2) + frame("TP1", text(0, "Band"), 2), 60, 2) + kAudio,
       70, {"TT2", "TP1"}},
      {"a frame past its tag", id3v2(frame("TIT2", text(0, std::string(80, 'a'))), 40) + kAudio, 50, {}},
      {"a tag past the file", cut(id3v2(title, 5000), 100), 100, {"TIT2"}},
      {"ID3v1 in front", id3v1("Front", 0, 1) + kAudio, 128, {"TITLE", "GENRE"}},
      {"ID3v1 track", kAudio + id3v1("Song", 7, 255), 0, {"TITLE", "TRACK", "GENRE"}},
      {"ID3v1 track after a comment", kAudio + id3v1("Song", 9, 3, std::string(28, 'c')), 0,
       {"TITLE", "COMMENT", "TRACK", "GENRE"}},
      {"ID3v1.0 comment of 30 characters", kAudio + id3v1("Song", 0, 3, std::string(29, 'c') + "7"), 0,
       {"TITLE", "COMMENT", "GENRE"}},
      {"appended ID3v2 before ID3v1", kAudio + id3v2(frame("TALB", text(0, "End")), 40, 4, true) + id3v1("Last", 0, 2),
       0, {"TITLE", "GENRE", "TALB"}},
      {"a footer closing no tag", kAudio + std::vector<uint8_t>{'3', 'D', 'I', 4, 0, 0x10, 0, 0, 0, 20}, 0, {}},
  };
  for (const TagCase& c : cases) {
    tunetest::Probe probe;
    tunetest::probe(mSystem, "", TUNE_SOFTWARE_MIX, nullptr, &probe, c.bytes);
    EXPECT_EQ(probe.startOffset, c.startOffset) << c.what;
    EXPECT_EQ(tunetest::tagNames(probe.tags), c.names) << c.what;
  }
  // The comment of 30 characters is the comment whole, its last one no track number.
  tunetest::Probe probe;
  // The table compares names alone, so this file is probed again for the comment's value.
  tunetest::probe(mSystem, "", TUNE_SOFTWARE_MIX, nullptr, &probe,
                  kAudio + id3v1("Song", 0, 3, std::string(29, 'c') + "7"));
  EXPECT_EQ(tunetest::tagValues(probe.tags, "COMMENT"), Strings{std::string(29, 'c') + "7"});
}

TEST_F(TagTest, TextFramesKeepTheirEncoding) {
  start();
  const std::vector<uint8_t> frames = frame("TIT2", text(3, "Grüße")) + frame("TPE1", text(1, "ab")) +
                                      frame("TALB", text(7, "odd"));
  tunetest::Probe probe;
  tunetest::probe(mSystem, "", TUNE_SOFTWARE_MIX, nullptr, &probe, id3v2(frames, 100) + kAudio);
  ASSERT_NE(probe.tags, nullptr);
  struct Expect {
    const char* name;
    int kind;
    uint32_t length;
  };
  // The kind follows the encoding byte: 3 is UTF-8, 1 is UTF-16 and 7, which ID3v2 does not
  // define, is opaque. Lengths leave out that byte and are lower bounds; "Grüße" is 7 bytes
  // because ü and ß take two each.
  const Expect expects[] = {{"TIT2", TUNE::CodecTag::kTextUTF8, 7}, {"TPE1", TUNE::CodecTag::kTextUTF16, 2},
                            {"TALB", TUNE::CodecTag::kOpaque, 3}};
  for (const Expect& e : expects) {
    TUNE_TAG tag{};
    ASSERT_EQ(probe.tags->get(e.name, 0, &tag), TUNE_OK) << e.name;
    EXPECT_EQ(tag.datatype, e.kind) << e.name;
    EXPECT_EQ(tag.type, TUNE::CodecTag::kTagKindID3v2) << e.name;
    EXPECT_GE(tag.datalen, e.length) << e.name;
  }
  EXPECT_EQ(tunetest::tagValues(probe.tags, "TIT2"), Strings{"Grüße"});
}

}  // namespace
