// Every format the system reads, from every place a sound's bytes come from, in every open mode,
// through the public calls: TUNE_Sound_ReadData in odd sizes (a read that answers 56 made again a
// moment later, its bytes kept) and TUNE_Sound_SeekData inside, before and after what the file
// holds give what the same calls give on the same file read from the disk, and a loaded sound
// holds what the disk's does. A sound from a source that cannot seek reads on from where it stands
// and refuses every seek (20); a combination that cannot work says how it is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "sound/codecs/tune_tracker_song.h"
#include "sound/core/tune.h"
#include "sound/core/tune_sample.h"
#include "sound/core/tune_sound_types.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_stream.h"
#include "tests/sound/core/tune_sound_test_support.h"
#include "tests/sound/support/tune_test_http_server.h"

namespace tunetest {
namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const std::string kFixtures = AL_IN_BUILD("fixtures/");

// Kept as the disk gives it: the sound is made, read and sought as from the disk. Otherwise the
// answer its creation gives.
constexpr TUNE_RESULT kAsFromTheDisk = TUNE_OK;

// A held server stops every 16 KB of the file: at the end of each block a stream of the system's
// default buffer setting reads, every few blocks of one of a smaller setting.
constexpr size_t kHeldBlock = 16384;

// How a seek of the format lands: on the frame asked for, bit for bit as a decode from the start
// gives it; there, but with bands an AAC encoder coded as noise filled with other noise (its
// generator runs on through the whole stream), within kNoiseSubstitutedSnrDb of the decode; or
// near it, where the MPEG codec without its frame table estimates the frame's place (from the
// average frame or the table of contents) and decodes from three frames before it in a bank.
enum class Seek { kExact, kNoiseSubstituted, kEstimated };
// Signal to difference, in dB, of a noise-substituted AAC decode after a seek against the decode
// from the start: 37 dB at worst with our files, where a seek one sample off gives about 20.
constexpr double kNoiseSubstitutedSnrDb = 30.0;

struct Format {
  const char* name;
  const char* path;           // under the fixture folder
  int soundType = 0;          // only the codecs of this type, when not 0
  const char* dls = nullptr;  // the instruments of a MIDI file
  bool song = false;          // rendered by a player
  int subsound = -1;          // a subsound of the file's, or the sound itself
  // A stream plays its subsounds through one buffer, made for the first: a subsound of another
  // format has none to play through (25, from every source).
  bool ownFormat = false;
  // From a source that cannot seek: the answer in every mode, and in the modes that make a
  // sample; and the codec that decodes the file there.
  TUNE_RESULT unseekable = kAsFromTheDisk;
  TUNE_RESULT unseekableSample = kAsFromTheDisk;
  int unseekableType = 0;
  Seek seek = Seek::kExact;
  // The answer in the modes that make a sample, from every source.
  TUNE_RESULT notStreamed = TUNE_OK;
};

constexpr TUNE_RESULT kCannotSeek = TUNE_ERR_FILE_COULDNOTSEEK;
// What the module players (and the codecs after them) make of a file that cannot seek: each player
// refuses it (25), and so does every codec after them; the playlist reader, tried last, cannot go
// back to the start of a file whose first block the MPEG codec's search for a frame read past (20).
// A file within one block is refused whole (25).
constexpr TUNE_RESULT kLongerThanABlock = kCannotSeek;
constexpr TUNE_RESULT kWithinABlock = TUNE_ERR_FORMAT;

const Format kFormats[] = {
    {.name = "WavPcm8", .path = "sound_wav/pcm8_mono.wav"},
    {.name = "WavPcm16", .path = "sound_wav/pcm16_stereo.wav"},
    {.name = "WavPcm24", .path = "sound_wav/pcm24_stereo.wav"},
    {.name = "WavPcm32", .path = "sound_wav/pcm32_mono.wav"},
    {.name = "WavFloat", .path = "sound_wav/float_stereo.wav"},
    {.name = "WavIma", .path = "sound_wav/ima_stereo.wav"},
    {.name = "Aiff8", .path = "sound_formats/aiff8_stereo.aiff"},
    {.name = "Aiff16Mono", .path = "sound_formats/aiff16_mono.aiff"},
    {.name = "Aiff16", .path = "sound_formats/aiff16_stereo.aiff"},
    {.name = "Aiff24", .path = "sound_formats/aiff24_stereo.aiff"},
    {.name = "Aiff32", .path = "sound_formats/aiff32_stereo.aiff"},
    {.name = "Aifc16LittleEndian", .path = "sound_formats/aifc16_sowt.aifc"},
    {.name = "Aifc24BigEndian", .path = "sound_formats/aifc24_none.aifc"},
    {.name = "Flac16", .path = "sound_ogg_flac/flac16.flac"},
    {.name = "Flac24", .path = "sound_ogg_flac/flac24.flac"},
    // Without a seek the Vorbis library cannot measure the stream: a sample of no known length
    // cannot be made.
    {.name = "Ogg", .path = "sound_ogg_flac/tone_stereo.ogg", .unseekableSample = TUNE_ERR_MEMORY},
    // MPEG files go to the platform decoder first; its parser reads at places, so from a source
    // that cannot seek the MPEG codec decodes them, as it does when asked for.
    {.name = "Mp3", .path = "mpeg_audio/l3_44100_stereo.mp3", .unseekableType = TUNE::TUNE_SOUND_TYPE_MPEG},
    {.name = "Mp3MpegCodec",
     .path = "mpeg_audio/l3_44100_stereo.mp3",
     .soundType = TUNE::TUNE_SOUND_TYPE_MPEG,
     .seek = Seek::kEstimated},
    // Frames of 576 samples: a read's last piece decodes two of them, the second of which may not
    // have come.
    {.name = "Mp3HalfFrames",
     .path = "sound_sources/half_frames.mp3",
     .unseekableType = TUNE::TUNE_SOUND_TYPE_MPEG},
    // Its second half changes the rate (44.1 to 48 kHz), with no tag that counts its frames: the
    // platform decoder resamples the first half to the rate the file states.
    {.name = "Mp3RateChange",
     .path = "sound_formats/rate_change.mp3",
     .unseekableType = TUNE::TUNE_SOUND_TYPE_MPEG},
    // Its rate changes and changes back (44.1, 48, then 44.1 kHz).
    {.name = "Mp3RateChangeBack",
     .path = "sound_formats/rate_change_back.mp3",
     .unseekableType = TUNE::TUNE_SOUND_TYPE_MPEG},
    {.name = "Mp3RateChangeMpegCodec",
     .path = "sound_formats/rate_change.mp3",
     .soundType = TUNE::TUNE_SOUND_TYPE_MPEG,
     .seek = Seek::kEstimated},
    {.name = "Mp2", .path = "mpeg_audio/l2_22050_mono.mp2", .unseekableType = TUNE::TUNE_SOUND_TYPE_MPEG},
    {.name = "Mp2MpegCodec", .path = "mpeg_audio/l2_22050_mono.mp2", .soundType = TUNE::TUNE_SOUND_TYPE_MPEG},
    {.name = "Aac",
     .path = "sound_formats/tone.m4a",
     .unseekable = kLongerThanABlock,
     .seek = Seek::kNoiseSubstituted},
    {.name = "Mod", .path = "sound_modules/orders.mod", .song = true, .unseekable = kLongerThanABlock},
    {.name = "S3m", .path = "sound_modules/orders.s3m", .song = true, .unseekable = kWithinABlock},
    {.name = "Xm", .path = "sound_xm/orders.xm", .song = true, .unseekable = kWithinABlock},
    {.name = "It", .path = "sound_it/orders.it", .song = true, .unseekable = kWithinABlock},
    {.name = "Midi", .path = "sound_midi/tempo_map.mid", .dls = "sound_midi/tones.dls", .song = true},
    // Frames of three channels, so that the file's blocks end inside frames.
    {.name = "BankPcm8", .path = "sound_sources/bank_pcm8.tsb", .subsound = 0},
    {.name = "BankBigEndian", .path = "sound_sources/bank_bigendian.tsb", .subsound = 0},
    {.name = "BankIma", .path = "sound_sources/bank_ima.tsb", .subsound = 0},
    {.name = "BankMpeg", .path = "sound_banks/mpeg.tsb", .subsound = 0, .seek = Seek::kEstimated},
    // Four channels of MPEG (a stereo stream's frames and two mono ones' taking turns), each read
    // decoding a frame of every stream: a stream only.
    {.name = "BankMpegFourChannels",
     .path = "sound_sources/bank_mpeg4.tsb",
     .subsound = 0,
     .seek = Seek::kEstimated,
     .notStreamed = TUNE_ERR_TOOMANYCHANNELS},
    // The collection's walk skips each wave's data by a seek, past the next block of the file.
    {.name = "DlsWave16", .path = "sound_sources/waves.dls", .subsound = 0, .unseekable = kCannotSeek},
    {.name = "DlsWave8",
     .path = "sound_sources/waves.dls",
     .subsound = 1,
     .ownFormat = true,
     .unseekable = kCannotSeek},
};

// Where the bytes come from: the disk, the game's file callbacks (installed on the system), file
// callbacks of the sound's own whose seek answers 20, a server, a server that sends its reply in
// small pieces and holds the connection a while (after what a stream's opening reads), and a server
// that stops at the end of a stream's first block of the file until a read answers 56: the refill
// of the next block is held there, where reads meet it (streams only: a sound's reads wait on the
// server). The held server again with streams of small buffers: the stream buffer setting at its
// least (2,048 bytes) on file blocks of 1,500 bytes, so that a half of the double buffer is one
// block, shorter than an MPEG frame's read and a 24-bit FLAC frame; and the setting at 10,000
// bytes, which the file rounds down to 8,192, less than that FLAC frame.
enum class Source {
  kFile,
  kGameFiles,
  kUnseekableFiles,
  kHttp,
  kTricklingHttp,
  kHeldHttp,
  kHeldHttpSmallBuffer,
  kHeldHttpRoundedBuffer
};
enum class Mode { kSound, kStream, kOpenOnly, kNonBlockingSound, kNonBlockingStream };

constexpr Source kSources[] = {
    Source::kFile,          Source::kGameFiles, Source::kUnseekableFiles,     Source::kHttp,
    Source::kTricklingHttp, Source::kHeldHttp,  Source::kHeldHttpSmallBuffer, Source::kHeldHttpRoundedBuffer};
constexpr Mode kModes[] = {Mode::kSound, Mode::kStream, Mode::kOpenOnly, Mode::kNonBlockingSound,
                           Mode::kNonBlockingStream};
constexpr const char* kSourceNames[] = {
    "File",          "GameFiles", "UnseekableFiles",     "Http",
    "TricklingHttp", "HeldHttp",  "HeldHttpSmallBuffer", "HeldHttpRoundedBuffer"};
constexpr const char* kModeNames[] = {"Sound", "Stream", "OpenOnly", "NonBlockingSound", "NonBlockingStream"};

bool canSeek(Source source) {
  return source == Source::kFile || source == Source::kGameFiles;
}

// A server that stops at the end of each block of the file a stream reads.
bool isHeld(Source source) {
  return source == Source::kHeldHttp || source == Source::kHeldHttpSmallBuffer ||
         source == Source::kHeldHttpRoundedBuffer;
}

// The system's stream buffer setting (bytes) and its file block, the system's own but for the
// sources of small buffers.
struct Settings {
  int streamBuffer = 16384;
  int fileBlock = 2048;
};

Settings settingsOf(Source source) {
  if (source == Source::kHeldHttpSmallBuffer) return {.streamBuffer = 2048, .fileBlock = 1500};
  if (source == Source::kHeldHttpRoundedBuffer) return {.streamBuffer = 10000};
  return {};
}

bool isStream(Mode mode) {
  return mode == Mode::kStream || mode == Mode::kNonBlockingStream;
}

struct Row {
  Format format;
  Source source;
  Mode mode;

  // What the creation answers where it cannot work, for a file of `fileBytes`.
  TUNE_RESULT created(size_t fileBytes) const {
    if (canSeek(source)) return kAsFromTheDisk;
    if (format.unseekable == kWithinABlock && fileBytes > static_cast<size_t>(settingsOf(source).fileBlock))
      return kLongerThanABlock;
    if (format.unseekable != kAsFromTheDisk) return format.unseekable;
    // A stream opened without blocking goes to the subsound asked for on the non-blocking thread,
    // from its start, where a stream that cannot seek, its first fill made, cannot go back.
    if (mode == Mode::kNonBlockingStream && format.subsound >= 0) return kCannotSeek;
    return isStream(mode) ? kAsFromTheDisk : format.unseekableSample;
  }
  // The codec that decodes the disk's file as the row's.
  int diskType() const {
    return !canSeek(source) && format.unseekableType ? format.unseekableType : format.soundType;
  }
};

std::string rowName(const Row& row) {
  return std::string(row.format.name) + "From" + kSourceNames[static_cast<int>(row.source)] + "As" +
         kModeNames[static_cast<int>(row.mode)];
}

void PrintTo(const Row& row, std::ostream* os) {
  *os << rowName(row);
}

std::vector<Row> rows() {
  std::vector<Row> all;
  for (const Format& format : kFormats) {
    for (const Source source : kSources) {
      for (const Mode mode : kModes) {
        if (!isHeld(source) || isStream(mode)) all.push_back({format, source, mode});
      }
    }
  }
  return all;
}

// What a run of the calls gave: the creation's answer, a loaded sample's data, every call with its
// answer in order, and what the reads delivered.
struct Outcome {
  TUNE_RESULT created = TUNE_OK;
  Bytes loaded;
  std::vector<std::string> calls;
  Bytes bytes;
  size_t firstStretch = 0;  // what the reads gave before the first seek
  size_t frame = 1;         // bytes of a frame
  uint32_t length = 0;      // the length the sound states, in frames
  int type = 0;             // the codec that decodes it
  // Each seek that answered 0: its position, and the bytes read after it (up to the next seek).
  struct Sought {
    uint32_t position;
    size_t from, to;
  };
  std::vector<Sought> sought;
  size_t startsAt = 0;      // where in the decode they began: after a stream's first fill
  size_t filled = 0;        // what a stream's first fill took at most: its buffer
};

// The calls of a run: reads of these sizes, and seeks to places found from the disk's sound as it
// goes (so that both runs make the same calls).
struct Step {
  enum Kind { kSeek, kRead, kReadToEnd } kind;
  uint32_t value = 0;  // a position in samples, or the bytes of one read
};

constexpr size_t kOddSizes[] = {3, 4095, 1, 777, 16385, 2, 2049};
// Reads that answer 56 are made again this long after the last that gave something.
constexpr milliseconds kNotReadyBound{5000};
constexpr milliseconds kRetry{1};
// What a decoder may give past a sound's length in its last block.
constexpr size_t kLastBlock = 16384;
// The most a run reads: far more than any fixture decodes to, or a block past a song's length (a
// MIDI song renders on past it).
constexpr size_t kMostBytes = 8u << 20;

TUNE_RESULT refuseSeek(void*, unsigned, void*) {
  return TUNE_ERR_FILE_COULDNOTSEEK;
}

class SourcesTest : public SoundSystemTest, public ::testing::WithParamInterface<Row> {
 protected:
  void SetUp() override {
    SoundSystemTest::SetUp();
    const Settings settings = settingsOf(GetParam().source);
    mSystem->mStreamBufferSize = settings.streamBuffer;
    mSystem->mFileBlockAlign = settings.fileBlock;
    start(GetParam().source == Source::kGameFiles);
  }

  static unsigned modeBits(const Row& row) {
    unsigned mode = TUNE_SOFTWARE_MIX | TUNE_LOOP_OFF;
    switch (row.mode) {
      case Mode::kSound:
        break;
      case Mode::kStream:
        mode |= TUNE_STREAMED;
        break;
      case Mode::kOpenOnly:
        mode |= TUNE_OPENONLY;
        break;
      case Mode::kNonBlockingSound:
        mode |= TUNE_NONBLOCKING;
        break;
      case Mode::kNonBlockingStream:
        mode |= TUNE_STREAMED | TUNE_NONBLOCKING;
        break;
    }
    // Modules are measured, so that their data ends (a MIDI song's length is its tempo map's).
    if (row.format.song) mode |= TUNE::TrackerSong::kModeAccurateLength;
    return mode;
  }

  // Waits until a non-blocking open or subsound switch has finished; its answer. The state is asked
  // over and over: a game may ask it at any moment of the open. A held server goes on meanwhile:
  // what an opening reads is no read of the test's.
  static TUNE_RESULT whenOpen(TUNE::Sound* sound, TestHttpServer* held) {
    const Clock::time_point bound = Clock::now() + kNotReadyBound;
    for (;;) {
      int state = 0;
      unsigned percent = 0;
      int starving = 0, busy = 0;
      const TUNE_RESULT result = TUNE_Sound_GetOpenState(sound, &state, &percent, &starving, &busy);
      if (state == TUNE_OPENSTATE_READY || state == TUNE_OPENSTATE_ERROR) return result;
      if (Clock::now() > bound) return TUNE_ERR_NOTREADY;
      if (held && held->holding()) held->release();
      std::this_thread::yield();
    }
  }

  // Runs a call that may wait on a held server (a blocking stream's opening) on a thread of its own,
  // letting the server go on while it waits.
  static TUNE_RESULT releasingWhile(TestHttpServer* held, const std::function<TUNE_RESULT()>& call) {
    if (!held) return call();
    std::atomic<bool> done{false};
    TUNE_RESULT result = TUNE_OK;
    std::thread caller([&] {
      result = call();
      done = true;
    });
    while (!done) {
      if (held->holding()) held->release();
      std::this_thread::yield();
    }
    caller.join();
    return result;
  }

  // The sound of the row from `name` (the disk's when `disk`), its parent in *parent.
  TUNE::Sound* open(const Row& row, const std::string& name, bool disk, TUNE::Sound** parent,
                    TUNE_RESULT* created, TestHttpServer* held) {
    const std::string dls = row.format.dls ? kFixtures + row.format.dls : std::string();
    TUNE_CREATESOUNDEXINFO info = onlyCodec(disk ? row.diskType() : row.format.soundType);
    if (row.format.dls) info.dlsname = dls.c_str();
    // A small stream buffer: its first fill takes little of the file.
    info.decodebuffersize = 1024;
    if (disk) info.ignoresetfilesystem = 1;
    if (!disk && row.source == Source::kUnseekableFiles) {
      info.useropen = gameOpen;
      info.userclose = gameClose;
      info.userread = gameRead;
      info.userseek = refuseSeek;
    }
    *parent = nullptr;
    *created = releasingWhile(
        held, [&] { return TUNE_System_CreateSound(mHandle, name.c_str(), modeBits(row), &info, parent); });
    if (*created == TUNE_OK && (modeBits(row) & TUNE_NONBLOCKING)) *created = whenOpen(*parent, held);
    if (*created != TUNE_OK || row.format.subsound < 0) return *created == TUNE_OK ? *parent : nullptr;
    TUNE::Sound* sound = nullptr;
    *created =
        releasingWhile(held, [&] { return TUNE_Sound_GetSubSound(*parent, row.format.subsound, &sound); });
    if (*created == TUNE_OK && (modeBits(row) & TUNE_NONBLOCKING)) *created = whenOpen(sound, held);
    return *created == TUNE_OK ? sound : nullptr;
  }

  // One read of `size` bytes: a read that answers 56 is made again for the rest a moment later (a
  // held server lets the rest of its reply go first).
  static TUNE_RESULT readFully(TUNE::Sound* sound, size_t size, Bytes* into, TestHttpServer* held = nullptr) {
    Bytes buffer(size);
    size_t got = 0;
    Clock::time_point bound = Clock::now() + kNotReadyBound;
    for (;;) {
      unsigned count = 0;
      const TUNE_RESULT result =
          TUNE_Sound_ReadData(sound, buffer.data() + got, static_cast<unsigned>(size - got), &count);
      got += std::min<size_t>(count, size - got);
      if (result != TUNE_ERR_NOTREADY || got == size) {
        into->insert(into->end(), buffer.begin(), buffer.begin() + static_cast<long>(got));
        return result;
      }
      if (held) held->release();
      if (count) bound = Clock::now() + kNotReadyBound;
      if (Clock::now() > bound) {
        into->insert(into->end(), buffer.begin(), buffer.begin() + static_cast<long>(got));
        return TUNE_ERR_NOTREADY;
      }
      std::this_thread::sleep_for(kRetry);
    }
  }

  // Runs the script on the sound; the disk's run (`reference`) makes it up as it goes. When the
  // row's source cannot seek, the disk's run writes down the answer such a source gives instead of
  // seeking.
  static void run(TUNE::Sound* sound, std::vector<Step>* script, bool reference, bool sourceSeeks, bool song,
                  TestHttpServer* held, Outcome* out) {
    uint32_t length = 0;
    int channels = 0, bits = 0;
    TUNE_Sound_GetLength(sound, &length, TUNE_TIMEUNIT_PCM);
    sound->getFormat(nullptr, nullptr, &channels, &bits);
    const size_t frame = std::max<size_t>(1, static_cast<size_t>(channels) * static_cast<size_t>(bits) / 8);
    size_t odd = 0;
    const auto nextSize = [&odd] { return kOddSizes[odd++ % std::size(kOddSizes)]; };
    const bool loaded = !loadedData(sound).empty();
    const size_t most = song ? static_cast<size_t>(length) * frame + kLastBlock : kMostBytes;
    TUNE::SoundI* internal = nullptr;
    if (TUNE::SoundI::validate(sound, &internal) == TUNE_OK && internal->isStream()) {
      const TUNE::Stream* owner = static_cast<TUNE::Stream*>(internal)->decoderOwner();
      out->startsAt = owner->mStreamPosition.load() * frame;
      if (!(internal->mMode & TUNE_OPENONLY) && owner->mSample) out->filled = owner->mSample->mLength * frame;
    }
    out->frame = frame;
    out->length = length;
    sound->getFormat(&out->type, nullptr, nullptr, nullptr);
    bool sought = false;
    const auto seek = [&](const Step& step) {
      if (!sought) out->firstStretch = out->bytes.size();
      sought = true;
      if (!out->sought.empty()) out->sought.back().to = out->bytes.size();
      TUNE_RESULT result;
      if (sourceSeeks || !reference || loaded) {
        result = TUNE_Sound_SeekData(sound, step.value);
      } else {
        // What a source that cannot seek answers once the sound has read.
        result = TUNE_ERR_FILE_COULDNOTSEEK;
      }
      out->calls.push_back("seek " + std::to_string(step.value) + ": " + std::to_string(result));
      if (result == TUNE_OK) out->sought.push_back({step.value, out->bytes.size(), 0});
    };
    // A read that never gave what it was asked for ends the run.
    bool stuck = false;
    const auto read = [&](size_t size) {
      const TUNE_RESULT result = readFully(sound, size, &out->bytes, held);
      out->calls.push_back("read " + std::to_string(size) + ": " + std::to_string(result));
      stuck = result == TUNE_ERR_NOTREADY;
      return result;
    };
    const auto readToEnd = [&] {
      if (!out->sought.empty() && !out->sought.back().to) out->sought.back().to = out->bytes.size();
      odd = 0;
      TUNE_RESULT result = TUNE_OK;
      while (result == TUNE_OK && out->bytes.size() < most) result = read(nextSize());
    };
    if (reference) {
      script->clear();
      const auto add = [&](Step step) {
        if (stuck) return;
        script->push_back(step);
        if (step.kind == Step::kSeek) seek(step);
        if (step.kind == Step::kRead) read(step.value);
        if (step.kind == Step::kReadToEnd) readToEnd();
      };
      // From where the sound stands, a third of it, then inside what was just read, before it, at
      // its start and well after it.
      while (out->bytes.size() < length / 3 * frame && out->bytes.size() < most) {
        const size_t before = out->bytes.size();
        add({Step::kRead, static_cast<uint32_t>(nextSize())});
        if (out->bytes.size() == before) break;
      }
      const auto here = static_cast<uint32_t>(out->bytes.size() / frame);
      for (const uint32_t position : {here > 7 ? here - 7 : 0, here / 4, 0u, length / 4 * 3}) {
        add({Step::kSeek, position});
        add({Step::kRead, 2049});
        add({Step::kRead, 5});
      }
      add({Step::kReadToEnd});
      return;
    }
    for (const Step& step : *script) {
      if (stuck) return;
      if (step.kind == Step::kSeek) seek(step);
      if (step.kind == Step::kRead) read(step.value);
      if (step.kind == Step::kReadToEnd) readToEnd();
    }
  }

  // A loaded sample's data; nothing for a stream or a sound only opened.
  static Bytes loadedData(TUNE::Sound* sound) {
    TUNE::SoundI* internal = nullptr;
    if (TUNE::SoundI::validate(sound, &internal) != TUNE_OK || internal->isStream() ||
        (internal->mMode & TUNE_OPENONLY)) {
      return {};
    }
    const auto* sample = static_cast<TUNE::SampleSoftware*>(internal);
    if (!sample->mData) return {};
    return Bytes(sample->mData, sample->mData + sample->mLengthBytes);
  }

  Outcome outcome(const Row& row, const std::string& name, bool disk, std::vector<Step>* script,
                  TestHttpServer* held = nullptr) {
    Outcome out;
    TUNE::Sound* parent = nullptr;
    TUNE::Sound* sound = open(row, name, disk, &parent, &out.created, held);
    if (sound) {
      out.loaded = loadedData(sound);
      run(sound, script, disk, canSeek(row.source), row.format.song, held, &out);
    }
    if (parent) EXPECT_EQ(TUNE_Sound_Release(parent), TUNE_OK);
    return out;
  }

  // The disk's decode: the file only opened, read from its start, to its end or `most` bytes (a
  // MIDI song renders on past its length).
  Bytes decoded(const Row& row, const std::string& path, size_t most) {
    Row opened = row;
    // A file only a stream plays is read through a stream, from its start.
    opened.mode = row.format.notStreamed != TUNE_OK ? Mode::kStream : Mode::kOpenOnly;
    Outcome out;
    TUNE::Sound* parent = nullptr;
    TUNE::Sound* sound = open(opened, path, true, &parent, &out.created, nullptr);
    TUNE_RESULT result = sound ? TUNE_Sound_SeekData(sound, 0) : out.created;
    while (result == TUNE_OK && out.bytes.size() < most) result = readFully(sound, 65536, &out.bytes);
    EXPECT_TRUE(result == TUNE_OK || result == TUNE_ERR_FILE_EOF) << "reading the disk's decode: " << result;
    if (parent) EXPECT_EQ(TUNE_Sound_Release(parent), TUNE_OK);
    return out.bytes;
  }
};

std::string body(const std::string& path) {
  const Bytes bytes = readWholeFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// The place of the first byte that differs, or -1.
long firstDifference(const Bytes& a, const Bytes& b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    if (a[i] != b[i]) return static_cast<long>(i);
  }
  return a.size() == b.size() ? -1 : static_cast<long>(common);
}

// Signal to difference of 16-bit samples against a reference, in dB.
double signalToDifference(const Bytes& reference, const Bytes& samples) {
  double signal = 0, difference = 0;
  for (size_t i = 0; i + 1 < std::min(reference.size(), samples.size()); i += 2) {
    const auto a = static_cast<int16_t>(reference[i] | reference[i + 1] << 8);
    const auto b = static_cast<int16_t>(samples[i] | samples[i + 1] << 8);
    signal += static_cast<double>(a) * a;
    difference += static_cast<double>(a - b) * (a - b);
  }
  return difference > 0 ? 10.0 * std::log10(signal / difference) : 1000.0;
}

TEST_P(SourcesTest, GivesWhatTheDiskGives) {
  const Row& row = GetParam();
  const std::string path = kFixtures + row.format.path;

  // The disk's run, which makes up the calls: with a source that cannot seek, only the reads.
  std::vector<Step> script;
  const Outcome disk = outcome(row, path, true, &script);
  const TUNE_RESULT fromTheDisk = !isStream(row.mode)    ? row.format.notStreamed
                                  : row.format.ownFormat ? TUNE_ERR_FORMAT
                                                         : TUNE_OK;
  ASSERT_EQ(disk.created, fromTheDisk) << "from the disk";
  // The disk's sound gives the disk's decode: a loaded one holds it (a decoder's last block may
  // run on past the sound's length), one only opened reads it from the start, a stream from where
  // its first fill ended.
  if (disk.created == TUNE_OK) {
    const Bytes& from = disk.loaded.empty() ? disk.bytes : disk.loaded;
    const size_t compared = disk.loaded.empty() ? disk.firstStretch : disk.loaded.size();
    EXPECT_GT(from.size(), 0u) << "the disk's sound gave nothing";
    size_t needed = disk.startsAt + compared;
    for (const Outcome::Sought& at : disk.sought)
      needed = std::max(needed, at.position * disk.frame + at.to - at.from);
    // The whole decode of all but a song (a MIDI song renders on past its length).
    const Bytes whole = decoded(row, path, row.format.song ? needed + kLastBlock : kMostBytes);
    // Not the MPEG codec's without a frame table: it estimates the length from the average frame.
    if (!row.format.song && disk.type != TUNE::TUNE_SOUND_TYPE_MPEG) {
      EXPECT_EQ(whole.size(), static_cast<size_t>(disk.length) * disk.frame)
          << "the length the sound states, against what its reads deliver";
    }
    ASSERT_GE(whole.size(), disk.startsAt + compared) << "the disk's sound gave more than its decode";
    if (disk.filled) {
      EXPECT_EQ(disk.startsAt, std::min(disk.filled, whole.size())) << "where the first fill ended";
    }
    EXPECT_EQ(firstDifference(Bytes(from.begin(), from.begin() + static_cast<long>(compared)),
                              Bytes(whole.begin() + static_cast<long>(disk.startsAt),
                                    whole.begin() + static_cast<long>(disk.startsAt + compared))),
              -1)
        << "of the disk's sound against its decode, from " << disk.startsAt;
    // After a seek the reads give what the decode holds from that frame on, nothing past its end (a
    // length only estimated may lie beyond it). A song is run to its place, its notes begun but
    // unheard: not what it plays there. A seek only estimated lands near its place, and exactly at
    // the start: every decoder state starts over there, as at the opening.
    for (const Outcome::Sought& at : disk.sought) {
      if (row.format.song) break;
      if (row.format.seek == Seek::kEstimated && at.position != 0) continue;
      const size_t start = at.position * disk.frame, read = at.to - at.from;
      ASSERT_GE(whole.size(), std::min(start, whole.size()) + read)
          << "read past the decode after the seek to " << at.position;
      const Bytes after(disk.bytes.begin() + static_cast<long>(at.from),
                        disk.bytes.begin() + static_cast<long>(at.to));
      const Bytes there(whole.begin() + static_cast<long>(std::min(start, whole.size())),
                        whole.begin() + static_cast<long>(std::min(start, whole.size()) + read));
      if (row.format.seek == Seek::kNoiseSubstituted) {
        EXPECT_GE(signalToDifference(there, after), kNoiseSubstitutedSnrDb)
            << "after the seek to " << at.position;
      } else {
        EXPECT_EQ(firstDifference(after, there), -1)
            << "of what follows the seek to " << at.position << " against the decode";
      }
    }
    // A song renders on past its length (MIDI).
    if (!disk.loaded.empty() && !row.format.song) {
      EXPECT_LT(whole.size(), compared + kLastBlock) << "the loaded sound is cut short";
    }
  }

  std::unique_ptr<TestHttpServer> server;
  std::string name = path;
  if (row.source == Source::kHttp || row.source == Source::kTricklingHttp || isHeld(row.source)) {
    const std::string data = body(path);
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(data.size()) + "\r\n\r\n";
    TestHttpServer::Reply reply;
    reply.bytes = head + data;
    if (row.source == Source::kTricklingHttp) {
      // Held past what a stream's opening reads (a half of its file's buffer, 16 KB).
      const size_t held = data.size() * 3 / 4;
      reply.bytes = head + data.substr(0, held);
      reply.rest = data.substr(held);
      reply.hold = true;
      reply.heldFor = milliseconds(50);
      reply.piece = 4000;
      reply.pause = milliseconds(1);
    }
    if (isHeld(row.source) && data.size() > kHeldBlock) {
      reply.bytes = head + data.substr(0, kHeldBlock);
      reply.rest = data.substr(kHeldBlock);
      reply.hold = true;
      reply.holdEvery = kHeldBlock;
    }
    server = std::make_unique<TestHttpServer>(std::vector<TestHttpServer::Reply>{reply});
    name = server->url("/sound");
  }
  const Outcome got = outcome(row, name, false, &script, isHeld(row.source) ? server.get() : nullptr);
  server.reset();

  const TUNE_RESULT refused = row.created(readWholeFile(path).size());
  ASSERT_EQ(got.created, refused == kAsFromTheDisk ? disk.created : refused);
  if (got.created != TUNE_OK) return;
  EXPECT_EQ(firstDifference(got.loaded, disk.loaded), -1)
      << "of the loaded data, " << got.loaded.size() << " bytes against " << disk.loaded.size();
  const size_t calls = std::min(got.calls.size(), disk.calls.size());
  for (size_t i = 0; i < calls; ++i) {
    ASSERT_EQ(got.calls[i], disk.calls[i]) << "call " << i << " of " << disk.calls.size();
  }
  EXPECT_EQ(got.calls.size(), disk.calls.size());
  EXPECT_EQ(firstDifference(got.bytes, disk.bytes), -1)
      << "of the bytes read, " << got.bytes.size() << " against " << disk.bytes.size();
}

// A network stream read a few bytes at a time while the server sends its reply a block of the file
// at a time, each after a read answered 56: every read meets the block that has not come at some
// place of its decoding, and one that still delivered the whole size answers 0. The file's frames
// hold half of what a decoding block holds, so a read's last piece decodes two of them and may find
// the second not there. What the reads give is what the same calls give on the file from the disk.
class HeldNetworkReadTest : public SoundSystemTest {};

TEST_F(HeldNetworkReadTest, AReadThatDeliveredTheWholeSizeAnswers0) {
  // Small blocks: many places where the next has not come.
  mSystem->mStreamBufferSize = 4096;
  start();
  const std::string path = kFixtures + "sound_sources/half_frames.mp3";
  const std::string data = body(path);
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(data.size()) + "\r\n\r\n";
  constexpr size_t kOpening = 2 * 4096;  // what the stream reads as it opens
  ASSERT_GT(data.size(), kOpening + 4 * 4096);
  TestHttpServer::Reply reply;
  reply.bytes = head + data.substr(0, kOpening);
  reply.rest = data.substr(kOpening);
  reply.hold = true;
  reply.holdEvery = 4096;
  TestHttpServer server(std::vector<TestHttpServer::Reply>{reply});
  // The MPEG codec decodes the file from the disk too (the platform decoder takes it otherwise).
  TUNE_CREATESOUNDEXINFO info = onlyCodec(TUNE::TUNE_SOUND_TYPE_MPEG);
  info.decodebuffersize = 1024;
  TUNE::Sound* stream = nullptr;
  ASSERT_EQ(TUNE_System_CreateStream(mHandle, server.url("/sound").c_str(), TUNE_SOFTWARE_MIX | TUNE_LOOP_OFF,
                                     &info, &stream),
            TUNE_OK);
  // The file's own decode, read the same way from where the stream's first fill left it.
  TUNE::Sound* disk = nullptr;
  info.ignoresetfilesystem = 1;
  ASSERT_EQ(TUNE_System_CreateStream(mHandle, path.c_str(), TUNE_SOFTWARE_MIX | TUNE_LOOP_OFF, &info, &disk),
            TUNE_OK);
  constexpr unsigned kSize = 3;
  int notReady = 0, fullButNotReady = 0;
  Bytes got, want;
  for (TUNE_RESULT result = TUNE_OK; result == TUNE_OK || result == TUNE_ERR_NOTREADY;) {
    uint8_t bytes[kSize];
    unsigned count = 0;
    result = TUNE_Sound_ReadData(stream, bytes, kSize, &count);
    got.insert(got.end(), bytes, bytes + std::min(count, kSize));
    if (result != TUNE_ERR_NOTREADY) continue;
    ++notReady;
    if (count == kSize) ++fullButNotReady;
    server.release();
    std::this_thread::sleep_for(kRetry);
    ASSERT_LT(notReady, 100000) << "the server's blocks never came";
  }
  for (TUNE_RESULT result = TUNE_OK; result == TUNE_OK;) {
    uint8_t bytes[kSize];
    unsigned count = 0;
    result = TUNE_Sound_ReadData(disk, bytes, kSize, &count);
    want.insert(want.end(), bytes, bytes + std::min(count, kSize));
  }
  EXPECT_GT(notReady, 0) << "no read met a block that had not come";
  EXPECT_EQ(fullButNotReady, 0) << "reads that delivered the whole size and answered 56";
  EXPECT_EQ(firstDifference(got, want), -1) << got.size() << " bytes against " << want.size();
  EXPECT_EQ(TUNE_Sound_Release(stream), TUNE_OK);
  EXPECT_EQ(TUNE_Sound_Release(disk), TUNE_OK);
}

INSTANTIATE_TEST_SUITE_P(Rows, SourcesTest, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return rowName(info.param); });

}  // namespace
}  // namespace tunetest
