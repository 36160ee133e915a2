// The playlist reader: each of the five kinds and a plain list give their entries as tags in file
// order; malformed lists, lists without entries and over-long lines.
#include "sound/codecs/tune_codec_playlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sound/codecs/codec_probe_support.h"
#include "tests/sound/core/tune_sound_test_support.h"

namespace {

// The trailing slash matters: the tests append bare file names straight to this string.
const std::string kFolder = AL_IN_BUILD("fixtures/sound_formats/");
using Strings = std::vector<std::string>;

using PlaylistTest = tunetest::SoundSystemTest;

// What one fixture must yield: names is the whole tag sequence, repeats included, while files
// holds the values of the FILE tags alone. Each FILE in names therefore needs one value in files,
// as the three and three of list.m3u.
struct ListCase {
  const char* file;
  Strings names;
  Strings files;
};

TEST_F(PlaylistTest, EveryKindGivesItsEntriesInFileOrder) {
  start();
  const ListCase cases[] = {
      {"list.pls", {"FILE", "TITLE", "LENGTH"}, {"a.mp3"}},
      {"list_ext.m3u", {"LENGTH", "TITLE", "FILE"}, {"song.mp3"}},
      {"list.asx",
       {"TITLE", "ENTRY", "TITLE", "FILE", "DURATION", "ENTRY", "FILE", "MOREINFO"},
       {"one.mp3", "two.mp3"}},
      {"list.wpl", {"FILE", "FILE"}, {"first.mp3", "second.mp3"}},
      {"list.xml", {"FILE", "NAME", "LENGTH", "FILE"}, {"first.ogg", "second.ogg"}},
      {"list.m3u", {"FILE", "FILE", "FILE"}, {"first.wav", "sub/second.wav", "third.wav"}},
  };
  for (const ListCase& c : cases) {
    tunetest::Probe probe;
    tunetest::probe(mSystem, kFolder + c.file, TUNE_SOFTWARE_MIX, nullptr, &probe);
    // Stops the whole test on a mismatch, since the lines below go through probe.codec without a
    // null check.
    ASSERT_EQ(probe.type(), TUNE::TUNE_SOUND_TYPE_PLAYLIST) << c.file;
    TUNE::TagList* tags = probe.codec->mMetadata;
    EXPECT_EQ(tunetest::tagNames(tags), c.names) << c.file;
    EXPECT_EQ(tunetest::tagValues(tags, "FILE"), c.files) << c.file;
    // Index 0 asks for the first FILE tag, so the tag kind is checked on that entry alone.
    TUNE_TAG tag{};
    ASSERT_EQ(tags->get("FILE", 0, &tag), TUNE_OK);
    EXPECT_EQ(tag.type, TUNE::CodecPlaylist::kTagKindPlaylist);
    // No audio: an empty wave format.
    TUNE::CodecWaveFormat wave{};
    // A value set beforehand, so that the 0 expected below shows that getWaveFormat wrote the
    // field; the zeroed struct would pass even if the call left it untouched.
    wave.channels = 7;
    ASSERT_EQ(probe.codec->getWaveFormat(0, &wave), TUNE_OK);
    EXPECT_EQ(wave.channels, 0) << c.file;
  }
}

TEST_F(PlaylistTest, ValuesOfTheFixtures) {
  start();
  struct Value {
    const char* file;
    const char* name;
    // All values of the one tag name, in file order and whatever their level: TITLE in list.asx
    // gives the list's own "Mix" before the entry's "One".
    Strings values;
  };
  const Value values[] = {
      {"list.pls", "TITLE", {"A"}},      {"list.pls", "LENGTH", {"-1"}},
      {"list_ext.m3u", "LENGTH", {"123"}}, {"list_ext.m3u", "TITLE", {"Artist - Title"}},
      {"list.asx", "TITLE", {"Mix", "One"}}, {"list.asx", "DURATION", {"00:01:00"}},
      {"list.asx", "MOREINFO", {"info.html"}}, {"list.xml", "NAME", {"First"}},
      {"list.xml", "LENGTH", {"61"}},
  };
  for (const Value& v : values) {
    tunetest::Probe probe;
    tunetest::probe(mSystem, kFolder + v.file, TUNE_SOFTWARE_MIX, nullptr, &probe);
    ASSERT_NE(probe.codec, nullptr) << v.file;
    EXPECT_EQ(tunetest::tagValues(probe.codec->mMetadata, v.name), v.values) << v.file << " " << v.name;
  }
  // The integer lengths of PLS and M3U.
  tunetest::Probe pls;
  tunetest::probe(mSystem, kFolder + "list.pls", TUNE_SOFTWARE_MIX, nullptr, &pls);
  TUNE_TAG tag{};
  ASSERT_EQ(pls.codec->mMetadata->get("LENGTH", 0, &tag), TUNE_OK);
  // The comparison above sees lengths as text, where "-1" looks the same as a string or an
  // integer, so the datatype needs its own check.
  EXPECT_EQ(tag.datatype, TUNE::CodecPlaylist::kDataInteger);
}

TEST_F(PlaylistTest, TheSameLinesUnderAnotherNameAreNoPlaylist) {
  start();
  tunetest::Probe probe;
  tunetest::probe(mSystem, kFolder + "list.txt", TUNE_SOFTWARE_MIX, nullptr, &probe);
  EXPECT_EQ(probe.result, TUNE_ERR_FORMAT);
}

// Copies exactly the characters of the text, without a terminating zero, so the reader meets the
// end of the data right after the last one.
std::vector<uint8_t> bytesOf(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

TEST_F(PlaylistTest, MalformedListsAreRefused) {
  start();
  // The expected files matter only where a codec results. TUNE_OK with no files means the list is
  // accepted though its broken reference yields no FILE tag, as in the three ASX cases.
  struct Case {
    const char* what;
    std::string text;
    TUNE_RESULT result;
    Strings files;
  };
  // Longer than the reader keeps of a line: "File1=" takes 6 characters and 505 of the name are
  // expected, 511 of the line's 706 in all.
  const std::string longName(700, 'n');
  const Case cases[] = {
      {"a bare path in an extended M3U", "#EXTM3U\n#EXTINF:1,A\na.mp3\nb.mp3\n", TUNE_ERR_FORMAT, {}},
      {"an entry without its comma", "#EXTM3U\n#EXTINF:1 A\na.mp3\n", TUNE_ERR_FORMAT, {}},
      // Lines with a colon and a comma where an entry's information is due, that are not it.
      {"another directive in an extended M3U", "#EXTM3U\n#EXTVLCOPT:rate,1\na.mp3\n", TUNE_ERR_FORMAT, {}},
      {"a path with a colon and a comma",
       "#EXTM3U\n#EXTINF:1,A\na.mp3\nC:\\a,b.mp3\nc.mp3\n",
       TUNE_ERR_FORMAT,
       {}},
      {"XML without entries", "<?xml version=\"1.0\"?>\n<root><a>b</a></root>\n", TUNE_ERR_FORMAT, {}},
      {"WPL without a sequence", "<?wpl version=\"1.0\"?>\n<smil></smil>\n", TUNE_ERR_FORMAT, {}},
      {"ASX reference without quotes",
       "<asx version=\"3\"><entry><ref href=x.mp3/></entry></asx>",
       TUNE_OK,
       {}},
      {"a lone quote", "<asx version=\"3\"><ref href=\"x.mp3/></asx>", TUNE_OK, {}},
      {"an unclosed element", "<asx version=\"3\"><ref href=\"x.mp3\"", TUNE_OK, {}},
      {"a long line is cut", "[playlist]\nFile1=" + longName + "\n", TUNE_OK, {longName.substr(0, 505)}},
      {"only white space", " \r\n\t ", TUNE_ERR_FORMAT, {}},
  };
  for (const Case& c : cases) {
    tunetest::Probe probe;
    // The list is handed over as bytes in memory, so these cases need no fixture files.
    tunetest::probe(mSystem, "", TUNE_SOFTWARE_MIX, nullptr, &probe, bytesOf(c.text));
    EXPECT_EQ(probe.result, c.result) << c.what;
    // A refused list may leave no codec; its result, checked above, is then the whole test of that
    // case.
    if (probe.codec) {
      EXPECT_EQ(tunetest::tagValues(probe.codec->mMetadata, "FILE"), c.files) << c.what;
    }
  }
}

}  // namespace
