// Sound creation of what is more than one sample of audio, through the public calls: playlists
// (a sound without audio whose tags are the entries), tags found ahead of the data, raw data of the
// whole file, and the platform decoder across an audio interruption of the device output.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "sound/codecs/tune_codec.h"
#include "sound/codecs/tune_codec_audioqueue.h"
#include "sound/core/tune.h"
#include "sound/core/tune_metadata.h"
#include "sound/core/tune_os_time.h"
#include "sound/core/tune_pluginfactory.h"
#include "sound/core/tune_sample.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_system.h"
#include "standin/audio_session.h"
#include "standin/audio_unit.h"
#include "tests/sound/core/tune_sound_test_support.h"

namespace {

using Strings = std::vector<std::string>;
using Tags = std::vector<std::pair<std::string, std::string>>;

const std::string kFolder = AL_IN_BUILD("fixtures/sound_formats/");

// Every tag as (name, value): integers as decimal text, texts without their terminator.
Tags tagsOf(TUNE::Sound* sound) {
  Tags tags;
  int count = 0;
  EXPECT_EQ(TUNE_Sound_GetNumTags(sound, &count, nullptr), TUNE_OK);
  for (int i = 0; i < count; ++i) {
    TUNE_TAG tag{};
    EXPECT_EQ(TUNE_Sound_GetTag(sound, nullptr, i, &tag), TUNE_OK);
    std::string value;
    if (tag.datatype == TUNE_TAGDATATYPE_INT && tag.datalen == 4) {
      int32_t number = 0;
      std::memcpy(&number, tag.data, 4);
      value = std::to_string(number);
    } else if (tag.data) {
      value.assign(static_cast<const char*>(tag.data), tag.datalen);
      while (!value.empty() && value.back() == 0) value.pop_back();
    }
    tags.emplace_back(tag.name, value);
  }
  return tags;
}

std::string tagText(TUNE::Sound* sound, const char* name) {
  TUNE_TAG tag{};
  if (TUNE_Sound_GetTag(sound, name, 0, &tag) != TUNE_OK || !tag.data) return "(none)";
  std::string value(static_cast<const char*>(tag.data), tag.datalen);
  while (!value.empty() && value.back() == 0) value.pop_back();
  return value;
}

class CreateFormatsTest : public tunetest::SoundSystemTest {
 protected:
  void SetUp() override {
    tunetest::SoundSystemTest::SetUp();
    start();
  }
  // A list opens with no audio: its length is 0 and it cannot play.
  void expectNothingToPlayAndRelease(TUNE::Sound* sound) {
    uint32_t length = 1;
    EXPECT_EQ(TUNE_Sound_GetLength(sound, &length, TUNE_TIMEUNIT_PCM), TUNE_OK);
    EXPECT_EQ(length, 0u);
    TUNE::Channel* channel = nullptr;
    EXPECT_EQ(TUNE_System_PlaySound(mHandle, -1, sound, 0, &channel), TUNE_ERR_FORMAT);
    EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
  }
};

TEST_F(CreateFormatsTest, APlaylistIsASoundWithoutAudioWhoseTagsAreItsEntries) {
  const Tags pls = {{"FILE", "a.mp3"}, {"TITLE", "A"}, {"LENGTH", "-1"}};
  const Tags asx = {{"TITLE", "Mix"},      {"ENTRY", ""},           {"TITLE", "One"},
                    {"FILE", "one.mp3"},   {"DURATION", "00:01:00"}, {"ENTRY", ""},
                    {"FILE", "two.mp3"},   {"MOREINFO", "info.html"}};
  const struct {
    const char* name;
    unsigned mode;
    const Tags* tags;
  } cases[] = {
      {"list.pls", TUNE_SOFTWARE_MIX, &pls},
      {"list.pls", TUNE_SOFTWARE_MIX | TUNE_STREAMED, &pls},
      {"list.pls", TUNE_SOFTWARE_MIX | TUNE_NONBLOCKING, &pls},
      {"list.pls", TUNE_SOFTWARE_MIX | TUNE_NONBLOCKING | TUNE_STREAMED, &pls},
      {"list.pls", TUNE_SOFTWARE_MIX | TUNE_OPENONLY, &pls},
      {"list.asx", TUNE_SOFTWARE_MIX, &asx},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
    const std::string path = kFolder + c.name;
    TUNE::Sound* sound = nullptr;
    ASSERT_EQ(TUNE_System_CreateSound(mHandle, path.c_str(), c.mode, nullptr, &sound), TUNE_OK);
    ASSERT_NE(sound, nullptr);
    int state = TUNE_OPENSTATE_LOADING;
    for (int i = 0; i < 5000 && state != TUNE_OPENSTATE_READY; ++i) {
      ASSERT_EQ(TUNE_Sound_GetOpenState(sound, &state, nullptr, nullptr, nullptr), TUNE_OK);
      if (state != TUNE_OPENSTATE_READY) TUNE_OS_Time_Sleep(2);
    }
    EXPECT_EQ(tagsOf(sound), *c.tags);
    expectNothingToPlayAndRelease(sound);
  }
  // A file that is no playlist by its content or its name is still refused.
  TUNE::Sound* sound = nullptr;
  EXPECT_EQ(TUNE_System_CreateSound(mHandle, (kFolder + "list.txt").c_str(), TUNE_SOFTWARE_MIX, nullptr, &sound),
            TUNE_ERR_FORMAT);
  EXPECT_EQ(sound, nullptr);
}

// A file of a list's name with nothing in it, or only white space, is a playlist without entries;
// under another name it is no sound. An empty file is left to the playlist reader alone: readers
// before it refuse a file too short for their own first bytes.
TEST_F(CreateFormatsTest, AnEmptyFileOfAListsNameIsAPlaylistWithoutEntries) {
  TUNE_CREATESOUNDEXINFO playlistOnly = tunetest::onlyCodec(TUNE::TUNE_SOUND_TYPE_PLAYLIST);
  const struct {
    const char* shape;
    std::string text;
    TUNE_CREATESOUNDEXINFO* info;
  } shapes[] = {{"empty", "", &playlistOnly},
                {"white space", " \r\n\t \n", nullptr},
                {"white space, playlist reader only", "\n\n  \t\r", &playlistOnly}};
  for (const char* name : {"empty.pls", "empty.m3u", "empty.asx", "empty.wax", "empty.txt"}) {
    const bool list = std::string(name) != "empty.txt";
    for (const auto& shape : shapes) {
      SCOPED_TRACE(std::string(name) + ", " + shape.shape);
      const std::string path = tunetest::temporaryPath(name);
      tunetest::writeWholeFile(path, std::vector<uint8_t>(shape.text.begin(), shape.text.end()));
      TUNE::Sound* sound = nullptr;
      const TUNE_RESULT result =
          TUNE_System_CreateSound(mHandle, path.c_str(), TUNE_SOFTWARE_MIX, shape.info, &sound);
      std::remove(path.c_str());
      if (!list) {
        EXPECT_EQ(result, TUNE_ERR_FORMAT);
        EXPECT_EQ(sound, nullptr);
        continue;
      }
      ASSERT_EQ(result, TUNE_OK);
      EXPECT_EQ(tagsOf(sound), Tags{});
      expectNothingToPlayAndRelease(sound);
    }
  }
}

// A tag's length is the one its format gives: a text counts its terminating zero where the reader
// adds it with one (playlist entries, ID3v1 fields, Vorbis and FLAC comments), and a MIDI text
// event is its own bytes; the text reads as terminated either way.
TEST_F(CreateFormatsTest, TagLengthsAreThoseTheirFormatsGive) {
  const std::string midiCollection = AL_IN_BUILD("fixtures/sound_midi/tones.dls");
  const struct {
    const char* path;
    const char* name;
    const char* text;
    unsigned length;
  } cases[] = {
      {"sound_formats/list.pls", "FILE", "a.mp3", 6},
      {"sound_formats/list_ext.m3u", "TITLE", "Artist - Title", 15},
      {"sound_formats/tagged_lame.mp3", "TITLE", "Lantern Song", 13},
      {"sound_ogg_flac/tone_stereo.ogg", "title", "Lantern Tone", 13},
      {"sound_ogg_flac/flac16.flac", "TITLE", "Lantern Flac", 13},
      {"sound_midi/running_after_meta.mid", "Text", "x", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TUNE_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.dlsname = midiCollection.c_str();
    TUNE::Sound* sound = nullptr;
    ASSERT_EQ(TUNE_System_CreateSound(mHandle, (std::string(AL_IN_BUILD("fixtures/")) + c.path).c_str(),
                                      TUNE_SOFTWARE_MIX | TUNE_OPENONLY, &info, &sound),
              TUNE_OK);
    TUNE_TAG tag{};
    ASSERT_EQ(TUNE_Sound_GetTag(sound, c.name, 0, &tag), TUNE_OK);
    EXPECT_EQ(tag.datalen, c.length);
    ASSERT_NE(tag.data, nullptr);
    EXPECT_STREQ(static_cast<const char*>(tag.data), c.text);
    EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
  }
}

TEST_F(CreateFormatsTest, TagsAheadOfTheDataBelongToTheSound) {
  const std::string path = kFolder + "tagged_lame.mp3";
  TUNE::Sound* sound = nullptr;
  ASSERT_EQ(TUNE_System_CreateSound(mHandle, path.c_str(), TUNE_SOFTWARE_MIX, nullptr, &sound), TUNE_OK);
  int type = 0;
  ASSERT_EQ(sound->getFormat(&type, nullptr, nullptr, nullptr), TUNE_OK);
  // The tag reader took the tags, the platform decoder the MP3 after them.
  EXPECT_EQ(type, TUNE::TUNE_SOUND_TYPE_AUDIOQUEUE);
  for (const auto& [name, value] : {std::pair<const char*, const char*>{"TITLE", "Lantern Song"},
                                    {"ARTIST", "The Band"},
                                    {"ALBUM", "Night Album"},
                                    {"TRACK", "7"}}) {
    EXPECT_EQ(tagText(sound, name), value) << name;
  }
  TUNE_TAG tag{};
  EXPECT_EQ(TUNE_Sound_GetTag(sound, "TIT2", 0, &tag), TUNE_OK);
  EXPECT_EQ(TUNE_Sound_GetTag(sound, "NOSUCHTAG", 0, &tag), TUNE_ERR_TAGNOTFOUND);
  // The sound is named after its title.
  TUNE::SoundI* internal = nullptr;
  ASSERT_EQ(TUNE::SoundI::validate(sound, &internal), TUNE_OK);
  char name[64] = {};
  internal->getName(name, sizeof name);
  EXPECT_STREQ(name, "Lantern Song");
  EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);

  // The game's mode reads no tags.
  ASSERT_EQ(TUNE_System_CreateSound(mHandle, path.c_str(), TUNE_SOFTWARE_MIX | TUNE_IGNORETAGS, nullptr, &sound),
            TUNE_OK);
  int count = -1;
  EXPECT_EQ(TUNE_Sound_GetNumTags(sound, &count, nullptr), TUNE_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(TUNE_Sound_GetTag(sound, "TITLE", 0, &tag), TUNE_ERR_TAGNOTFOUND);
  EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);

  // Tags in front of data no codec takes go with the failed creation.
  std::vector<uint8_t> untaken(1000, 0);
  const char id3v1[128] = "TAGNo Audio";
  untaken.insert(untaken.end(), id3v1, id3v1 + sizeof id3v1);
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  info.length = static_cast<unsigned>(untaken.size());
  unsigned before = 0;
  unsigned after = 0;
  TUNE_Memory_GetStats(&before, nullptr, 0);
  sound = nullptr;
  EXPECT_EQ(TUNE_System_CreateSound(mHandle, reinterpret_cast<const char*>(untaken.data()),
                                    TUNE_SOFTWARE_MIX | TUNE_OPENFROMMEMORY, &info, &sound),
            TUNE_ERR_FORMAT);
  EXPECT_EQ(sound, nullptr);
  TUNE_Memory_GetStats(&after, nullptr, 0);
  EXPECT_EQ(after, before);
}

TEST_F(CreateFormatsTest, RawDataIsTheWholeFileUnlessALengthIsGiven) {
  const std::string path = kFolder + "tone.raw";
  const std::vector<uint8_t> bytes = tunetest::readWholeFile(path);
  const auto size = static_cast<uint32_t>(bytes.size());
  ASSERT_GT(size, 8000u);
  const struct {
    uint32_t length;
    uint32_t offset;
    uint32_t samples;
  } cases[] = {{0, 0, size / 4}, {4000, 0, 1000}, {0, 4000, (size - 4000) / 4}, {4000, 400, 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.length) + " offset " + std::to_string(c.offset));
    TUNE_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.format = TUNE::TUNE_SOUND_FORMAT_PCM16;
    info.numchannels = 2;
    info.defaultfrequency = 22050;
    info.length = c.length;
    info.fileoffset = c.offset;
    TUNE::Sound* sound = nullptr;
    ASSERT_EQ(TUNE_System_CreateSound(mHandle, path.c_str(), TUNE_SOFTWARE_MIX | TUNE_OPENRAWDATA, &info, &sound),
              TUNE_OK);
    uint32_t length = 0;
    ASSERT_EQ(TUNE_Sound_GetLength(sound, &length, TUNE_TIMEUNIT_PCM), TUNE_OK);
    ASSERT_EQ(length, c.samples);
    TUNE::SoundI* internal = nullptr;
    ASSERT_EQ(TUNE::SoundI::validate(sound, &internal), TUNE_OK);
    const auto* data = static_cast<TUNE::SampleSoftware*>(internal)->mData;
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(data, data + c.samples * 4),
              std::vector<uint8_t>(bytes.begin() + c.offset, bytes.begin() + c.offset + c.samples * 4));
    // A loaded sample has let its file go: there is nothing to seek in.
    EXPECT_EQ(TUNE_Sound_SeekData(sound, 0), TUNE_ERR_INVALID_PARAM);
    EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
  }
}

// The device output (its device pulled by hand) with the platform decoder registered.
class InterruptionTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(mDevice.ok()); }

  tunetest::DeviceOutputSystem mDevice;
  TUNE::System* mHandle = mDevice.mHandle;
};

TEST_F(InterruptionTest, ThePlatformDecoderResumesWhereItStoodWhenTheInterruptionEnds) {
  const std::string path = kFolder + "primed.mp3";
  TUNE::Sound* sound = nullptr;
  ASSERT_EQ(TUNE_System_CreateSound(mHandle, path.c_str(), TUNE_SOFTWARE_MIX | TUNE_OPENONLY, nullptr, &sound),
            TUNE_OK);
  TUNE::SoundI* internal = nullptr;
  ASSERT_EQ(TUNE::SoundI::validate(sound, &internal), TUNE_OK);
  ASSERT_EQ(internal->mType, TUNE::TUNE_SOUND_TYPE_AUDIOQUEUE);
  auto* codec = static_cast<TUNE::CodecAudioQueue*>(internal->mCodec);

  std::vector<uint8_t> played(20000);
  uint32_t got = 0;
  ASSERT_EQ(TUNE_Sound_ReadData(sound, played.data(), static_cast<unsigned>(played.size()), &got), TUNE_OK);
  ASSERT_EQ(got, played.size());

  standin::audioSessionInterrupt(standin::kInterruptionBegan);
  EXPECT_EQ(codec->mQueue, nullptr);
  standin::audioSessionInterrupt(standin::kInterruptionEnded);
  EXPECT_NE(codec->mQueue, nullptr);

  std::vector<uint8_t> rest(1 << 20);
  ASSERT_EQ(TUNE_Sound_ReadData(sound, rest.data(), static_cast<unsigned>(rest.size()), &got), TUNE_ERR_FILE_EOF);
  played.insert(played.end(), rest.begin(), rest.begin() + got);

  const std::vector<uint8_t> reference = tunetest::readWholeFile(path + ".ref");
  ASSERT_EQ(played.size(), reference.size());
  size_t differing = 0;
  for (size_t i = 0; i + 1 < played.size(); i += 2) {
    const int ours = static_cast<int16_t>(played[i] | played[i + 1] << 8);
    const int theirs = static_cast<int16_t>(reference[i] | reference[i + 1] << 8);
    if (std::abs(ours - theirs) > 2) ++differing;
  }
  EXPECT_EQ(differing, 0u);
  EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
}

}  // namespace
