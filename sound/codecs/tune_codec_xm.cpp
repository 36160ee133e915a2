/*
 * Loads an Extended Module song and plays it tick by tick. loadXm reads the header, the patterns
 * and then the instruments with their samples, in that order, because the place of each part
 * follows from the sizes before it. While playing, tick calls row on the first tick of a row and
 * tickEffects on the others; both finish a track in xmOutput, which combines volume, envelopes,
 * fade and pan into what the voice gets. Effect memory lives per track in mTrackState, envelopes
 * and fades per voice in mVoiceState. A track without a voice of its own works on the shared
 * mScratchVoice, so the effect code needs no null checks.
 */
#include "sound/codecs/tune_codec_xm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_byte_order.h"
#include "sound/core/tune_file.h"
#include "sound/core/tune_metadata.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_system.h"

namespace TUNE {

namespace {

constexpr char kSignature[] = "Extended Module: ";
// Length without the terminating zero, which the file does not hold.
constexpr uint32_t kSignatureBytes = 17;
// The header's own size field stands here, and that size is counted from this offset to find the
// first pattern.
constexpr uint32_t kHeaderStart = 60;
constexpr uint32_t kPatternHeaderBytes = 9;
constexpr int kMaxInstruments = 128;
constexpr int kMaxRows = 256;
// Lowest period the upward pitch slide may reach; a smaller period means a higher pitch.
constexpr int kMinPeriod = 56;
// Divided by a period this gives the playing rate in the non-linear mode: period 1712 gives about
// 8363 Hz, the base frequency set on the samples.
constexpr double kAmigaClock = 14317056.0;

CodecXm* xmOf(CodecState* state) {
  return static_cast<CodecXm*>(state->codec);
}

Codec* construct(void* memory) {
  return new (memory) CodecXm();
}

// Reads exactly `bytes`; a short read is 22.
TUNE_RESULT readExact(File* file, void* buffer, uint32_t bytes) {
  uint32_t got = 0;
  TUNE_RESULT result = file->read(buffer, 1, bytes, &got);
  if (result == TUNE_OK && got != bytes) result = TUNE_ERR_FILE_EOF;
  return result;
}

// Rounds toward minus infinity, as an arithmetic shift would.
int halfDown(int value) {
  // For -3 this gives -((3 + 1) / 2) = -2, where plain division would give -1.
  return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

// Unpacks the stored patterns into cells. position moves on by the sizes in the headers, not by
// what was read, and ends at the first instrument.
TUNE_RESULT readPatterns(CodecXm* song, File* file, int headerPatterns, uint32_t* position) {
  unsigned char* packed = nullptr;
  TUNE_RESULT result = TUNE_OK;
  for (int p = 0; p < headerPatterns && result == TUNE_OK; ++p) {
    unsigned char header[kPatternHeaderBytes];
    // Seeking for each pattern keeps a short or partly used block of packed data from shifting the
    // patterns after it.
    result = file->seek(*position, 0);
    if (result == TUNE_OK) result = readExact(file, header, sizeof(header));
    if (result != TUNE_OK) break;
    const int rows = std::clamp<int>(le16(header + 5), 1, kMaxRows);
    const uint32_t packedSize = le16(header + 7);
    *position += kPatternHeaderBytes + packedSize;
    TrackerPattern& pattern = song->mPatterns[p];
    // The cells are replaced only when the stored row count differs from the allocated one. rows
    // and cells have to change together, because rows is the bound for reading the cells.
    if (rows != pattern.rows) {
      TUNE_MEMORY_FREE(pattern.cells);
      pattern.cells = static_cast<TrackerNote*>(
          TUNE_MEMORY_CALLOC(sizeof(TrackerNote) * static_cast<size_t>(rows) * song->mTrackCount, Codec::kMemoryKind));
      if (!pattern.cells) {
        result = TUNE_ERR_MEMORY;
        break;
      }
      pattern.rows = rows;
    }
    // A pattern without packed data is an empty one and keeps its cells as allocated.
    if (packedSize == 0) continue;
    // One buffer serves all patterns. The result goes to a separate variable so that the old block
    // can still be freed if growing fails.
    void* grown = TUNE_MEMORY_REALLOC(packed, packedSize);
    if (!grown) {
      result = TUNE_ERR_MEMORY;
      break;
    }
    packed = static_cast<unsigned char*>(grown);
    uint32_t got = 0;
    result = file->read(packed, 1, packedSize, &got);
    // A file cut short inside a pattern is accepted, and the cells that got no data stay as
    // allocated.
    if (result == TUNE_ERR_FILE_EOF) result = TUNE_OK;
    const uint32_t cells = static_cast<uint32_t>(rows) * static_cast<uint32_t>(song->mTrackCount);
    uint32_t at = 0;
    for (uint32_t c = 0; c < cells && at < got; ++c) {
      uint8_t fields[5] = {};
      const uint8_t first = packed[at++];
      uint8_t mask = 0x1F;
      // A first byte with its top bit set is a mask telling which of the five fields follow;
      // otherwise it is the note and the other four follow. Bytes 83 31 02 mean mask bits 0 and 1,
      // so note 0x31 = 49, instrument 2 and the rest zero.
      if (first & 0x80) {
        mask = first;
      } else {
        fields[0] = first;
        mask = 0x1E;
      }
      for (int f = 0; f < 5; ++f) {
        if (!(mask & (1 << f))) continue;
        // Data ending inside a cell leaves its remaining fields at zero.
        if (at >= got) break;
        fields[f] = packed[at++];
      }
      TrackerNote& note = pattern.cells[c];
      // Notes 1 to 96 pass as they are, 97 becomes kKeyOff and anything above counts as no note.
      note.note = fields[0] == 97 ? CodecXm::kKeyOff : (fields[0] > 97 ? 0 : fields[0]);
      note.sample = fields[1] > 128 ? 0 : fields[1];
      note.volume = fields[2];
      note.effect = fields[3];
      note.parameter = fields[4];
    }
  }
  if (packed) TUNE_MEMORY_FREE(packed);
  return result;
}

// Points are pairs of 16-bit tick and value. In flags, bit 1 turns the envelope on, bit 2 the
// sustain point and bit 4 the loop; bits are dropped when the numbers they rely on do not fit.
void readEnvelope(const unsigned char* points, uint8_t count, uint8_t sustain, uint8_t loopStart, uint8_t loopEnd,
                  uint8_t type, CodecXm::Envelope* envelope) {
  envelope->count = std::min<uint8_t>(count, CodecXm::kEnvelopePoints);
  for (int i = 0; i < CodecXm::kEnvelopePoints; ++i) {
    envelope->tick[i] = le16(points + 4 * i);
    // Capped at 64, the full level that xmOutput scales by.
    envelope->value[i] = std::min<uint16_t>(le16(points + 4 * i + 2), 64);
  }
  envelope->flags = type & 7;
  envelope->sustain = sustain;
  envelope->loopStart = loopStart;
  envelope->loopEnd = loopEnd;
  // stepEnvelope draws lines between points, so fewer than two cannot make an envelope.
  if (envelope->count < 2) envelope->flags &= ~1;
  // Points outside the envelope would be read past its table.
  if (sustain >= envelope->count) envelope->flags &= ~2;
  if (loopStart >= envelope->count || loopEnd >= envelope->count || loopStart > loopEnd) envelope->flags &= ~4;
}

// Gives one sample its sound from the raw bytes. data is changed in place by the delta decoding,
// and a sample with no usable data is left without a sound while the result is still success.
TUNE_RESULT fillSample(CodecXm* song, TrackerSample* sample, const CodecXm::SampleInfo& info, bool sixteen, int channels,
                       bool loop, bool pingPong, unsigned char* data, uint32_t got) {
  const uint32_t loopMode = !loop ? TUNE_LOOP_OFF : pingPong ? TUNE_LOOP_BIDI : TUNE_LOOP_NORMAL;
  // The length test keeps the comparison of bytes 4 to 7 inside what was read.
  const bool ogg = got >= 8 && std::memcmp(data + 4, "OggS", 4) == 0;
  if (ogg) {
    // An Ogg Vorbis stream after four bytes: the Ogg reader decodes it into a sample of its own.
    const uint32_t soundMode = TUNE_SOFTWARE_MIX | TUNE_2D | TUNE_OPENFROMMEMORY | loopMode;
    TUNE_CREATESOUNDEXINFO extra{};
    extra.cbsize = sizeof(extra);
    extra.length = got - 4;
    extra.suggestedsoundtype = TUNE_SOUND_TYPE_OGGVORBIS;
    SoundI* sound = nullptr;
    // An Ogg stream that cannot be opened costs only this sample; the song still loads.
    if (song->mSongSystem->createSound(data + 4, soundMode, &extra, &sound) != TUNE_OK) return TUNE_OK;
    sample->sound = sound;
    if (loop) {
      // The end point is inclusive, hence the - 1: start 100 and length 50 loop over 100 to 149.
      sound->setLoopPoints(sample->loopStart, TUNE_TIMEUNIT_PCM, sample->loopStart + sample->loopLength - 1,
                           TUNE_TIMEUNIT_PCM);
    }
    return TUNE_OK;
  }
  const int bytesPerSample = sixteen ? 2 : 1;
  const uint32_t frames = info.byteLength / static_cast<uint32_t>(bytesPerSample * channels);
  if (frames == 0) return TUNE_OK;
  TUNE_RESULT result =
      song->createSample(sample, frames, 1, sixteen ? TUNE_SOUND_FORMAT_PCM16 : TUNE_SOUND_FORMAT_PCM8, loop);
  if (result != TUNE_OK) return result;
  // createSample is told only whether there is a loop, so the back-and-forth mode is set
  // afterwards.
  if (pingPong) sample->sound->setMode(loopMode);
  // Undo the delta coding of the first channel (a stereo sample plays its first half).
  const uint32_t bytes = frames * static_cast<uint32_t>(bytesPerSample);
  // Must come before the decoding: zeros are deltas of nothing, so missing data holds the last
  // level instead of dropping abruptly.
  if (got < bytes) std::memset(data + got, 0, bytes - got);
  if (sixteen) {
    int16_t last = 0;
    for (uint32_t i = 0; i < frames; ++i) {
      // Sums are meant to wrap at the sample's width. In the 8-bit case below, 200 plus a delta of
      // 100 gives 300 - 256 = 44.
      last = static_cast<int16_t>(last + static_cast<int16_t>(le16(data + 2 * i)));
      data[2 * i] = static_cast<unsigned char>(last & 0xFF);
      data[2 * i + 1] = static_cast<unsigned char>((last >> 8) & 0xFF);
    }
  } else {
    uint8_t last = 0;
    for (uint32_t i = 0; i < frames; ++i) data[i] = last = static_cast<uint8_t>(last + data[i]);
  }
  uint32_t offset = 0;
  // A lock may cover less than was asked for, so copying goes on from where the last piece ended.
  // A lock of zero length ends the loop, which could not advance any more.
  while (offset < bytes) {
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    result = sample->sound->lock(offset, bytes - offset, &p1, &p2, &l1, &l2);
    if (result != TUNE_OK) return result;
    l1 = std::min(l1, bytes - offset);
    std::memcpy(p1, data + offset, l1);
    sample->sound->unlock(p1, p2, l1, l2);
    if (l1 == 0) break;
    offset += l1;
  }
  return TUNE_OK;
}

// Grows two arrays that share one index: slot n of mSampleInfo describes slot n of mSamples, and
// infoOf relies on that. Growing may move them, so pointers taken earlier become invalid. Each new
// pointer is stored at once, which leaves the song owning valid memory if the second step fails.
TUNE_RESULT growSamples(CodecXm* song, int count) {
  void* samples = TUNE_MEMORY_REALLOC(song->mSamples, sizeof(TrackerSample) * static_cast<size_t>(count));
  if (!samples) return TUNE_ERR_MEMORY;
  song->mSamples = static_cast<TrackerSample*>(samples);
  void* info = TUNE_MEMORY_REALLOC(song->mSampleInfo, sizeof(CodecXm::SampleInfo) * static_cast<size_t>(count));
  if (!info) return TUNE_ERR_MEMORY;
  song->mSampleInfo = static_cast<CodecXm::SampleInfo*>(info);
  return TUNE_OK;
}

// Reads one instrument: its header, then the headers of its samples, then their data. stop tells
// loadXm that the file ended here and that what was read so far should be kept; a returned error
// fails the whole load.
TUNE_RESULT readInstrument(CodecXm* song, File* file, int index, uint32_t fileSize, bool* stop) {
  CodecXm::Instrument& instrument = song->mInstruments[index];
  uint32_t start = 0;
  TUNE_RESULT result = file->tell(&start);
  if (result != TUNE_OK) return result;
  unsigned char header[29];
  if (readExact(file, header, 4) != TUNE_OK) {
    *stop = true;  // the file ends among the instruments: keep what was read
    return TUNE_OK;
  }
  const uint32_t headerSize = le32(header);
  result = readExact(file, header + 4, 25);
  if (result != TUNE_OK) return result;
  std::memcpy(instrument.name, header + 4, 22);
  instrument.name[22] = 0;
  const int count = le16(header + 27);
  // This bound also protects the fixed layout array below.
  if (count > CodecXm::kMaxSamplesPerInstrument) return TUNE_ERR_FORMAT;
  instrument.sampleCount = count;
  instrument.firstSample = song->mSampleCount;
  // Added in 64 bits so that a huge header size cannot wrap round to a small offset and pass the
  // check.
  const uint64_t next = static_cast<uint64_t>(start) + headerSize;
  if (next > fileSize) {
    *stop = true;
    instrument.sampleCount = 0;
    return TUNE_OK;
  }
  // An instrument without samples has nothing after its header, so the next one starts right
  // there.
  if (count == 0) return file->seek(static_cast<int64_t>(next), 0);

  unsigned char rest[212];
  result = readExact(file, rest, sizeof(rest));
  if (result != TUNE_OK) return result;
  // Maps each note to a sample number within this instrument; row compares that number with
  // sampleCount before using it.
  std::memcpy(instrument.keyMap, rest + 4, CodecXm::kNotes);
  const unsigned char* tail = rest + 196;
  readEnvelope(rest + 100, tail[0], tail[2], tail[3], tail[4], tail[8], &instrument.volume);
  readEnvelope(rest + 148, tail[1], tail[5], tail[6], tail[7], tail[9], &instrument.pan);
  instrument.vibratoType = tail[10];
  instrument.vibratoSweep = tail[11];
  instrument.vibratoDepth = tail[12];
  instrument.vibratoRate = tail[13];
  // Taken from fadeVolume on each tick after key off. A stored 1024 becomes 2048, so a note fades
  // from 65536 to silence in 32 ticks.
  instrument.fadeOut = 2 * le16(tail + 14);
  // The stored header may be longer than the part read here, so the sample headers are found by
  // its size.
  result = file->seek(static_cast<int64_t>(next), 0);
  if (result != TUNE_OK) return result;

  result = growSamples(song, song->mSampleCount + count);
  if (result != TUNE_OK) return result;
  // What the data loop needs from each sample header. It has to be remembered because the file
  // holds all headers of an instrument first and the data after them.
  struct Layout {
    bool sixteen;
    int channels;
    bool loop;
    bool pingPong;
  } layout[CodecXm::kMaxSamplesPerInstrument] = {};
  for (int s = 0; s < count; ++s) {
    // Counted before the header is read, so mSampleCount covers the slot that is reset just below
    // and not the grown, still unset ones.
    const int slot = song->mSampleCount++;
    TrackerSample& sample = song->mSamples[slot];
    CodecXm::SampleInfo& info = song->mSampleInfo[slot];
    sample = TrackerSample{};
    info = CodecXm::SampleInfo{};
    unsigned char h[CodecXm::kSampleHeaderBytes];
    result = readExact(file, h, sizeof(h));
    if (result != TUNE_OK) return result;
    // Data can never be longer than the file holds.
    info.byteLength = std::min(le32(h), fileSize);
    uint32_t loopStart = le32(h + 4);
    uint32_t loopLength = le32(h + 8);
    sample.defaultVolume = std::min<uint8_t>(h[12], 64);
    info.finetune = static_cast<int8_t>(h[13]);
    const uint8_t type = h[14];
    info.pan = h[15];
    info.relativeNote = static_cast<int8_t>(h[16]);
    layout[s].sixteen = (type & 0x10) != 0;
    layout[s].channels = (type & 0x20) ? 2 : 1;
    bool loop = (type & 3) != 0;
    // Without a loop the region spans the whole sample, so loopStart + loopLength also serves as
    // the sample's end in the sample offset effect.
    if (!loop || loopLength == 0) {
      loop = false;
      loopStart = 0;
      loopLength = info.byteLength;
    }
    // Bytes per frame. A 16-bit mono sample of 2000 bytes with a loop at 1600 of 800 bytes becomes
    // 1000 frames with a loop at 800 of 400, which the limits below cut to 200.
    const uint32_t unit = (layout[s].sixteen ? 2u : 1u) * static_cast<uint32_t>(layout[s].channels);
    loopStart /= unit;
    loopLength /= unit;
    // A loop reaching past the data is cut at its end.
    const uint32_t frames = info.byteLength / unit;
    loopStart = std::min(loopStart, frames);
    loopLength = std::min(loopLength, frames - loopStart);
    if (loopLength == 0) loop = false;
    sample.loopStart = loopStart;
    sample.loopLength = loopLength;
    sample.baseFrequency = 8363;
    layout[s].loop = loop;
    layout[s].pingPong = loop && (type & 2) != 0;  // type 3 loops ping-pong too
    char tag[32];
    // Numbered by instrument, so several samples of one instrument are reported under the same
    // tag.
    std::snprintf(tag, sizeof(tag), "Sample name %d", index);
    // One byte longer than the stored name and zeroed, so the text is always terminated.
    char name[23] = {};
    std::memcpy(name, h + 18, 22);
    song->metaData(TrackerSong::kTagKindModule, tag, name, static_cast<uint32_t>(std::strlen(name) + 1),
                   TUNE_TAGDATATYPE_STRING, false);
  }

  unsigned char* scratch = nullptr;
  for (int s = 0; s < count && result == TUNE_OK; ++s) {
    const int slot = instrument.firstSample + s;
    const CodecXm::SampleInfo& info = song->mSampleInfo[slot];
    // An empty sample takes up no room in the file, so skipping it keeps the reads in step.
    if (info.byteLength == 0) continue;
    void* grown = TUNE_MEMORY_REALLOC(scratch, info.byteLength + 72);
    if (!grown) {
      result = TUNE_ERR_MEMORY;
      break;
    }
    scratch = static_cast<unsigned char*>(grown);
    uint32_t got = 0;
    // Samples lie back to back, so reading the full length of one leaves the file at the next.
    result = file->read(scratch, 1, info.byteLength, &got);
    if (result == TUNE_ERR_FILE_EOF) result = TUNE_OK;
    if (result != TUNE_OK) break;
    result = fillSample(song, &song->mSamples[slot], info, layout[s].sixteen, layout[s].channels, layout[s].loop,
                        layout[s].pingPong, scratch, got);
  }
  if (scratch) TUNE_MEMORY_FREE(scratch);
  return result;
}

// Fills the song from the file. Checks that can reject the file come before anything is allocated,
// and finishOpen comes last because it needs the finished song.
TUNE_RESULT loadXm(CodecXm* song, uint32_t mode, TUNE_CREATESOUNDEXINFO* info) {
  File* file = song->mFile;
  // The load jumps to offsets computed from sizes in the file, which a stream that cannot seek
  // would not allow.
  if (!file || !file->hasFlag(File::kSeekable)) return TUNE_ERR_FORMAT;
  const uint32_t fileSize = song->mState.filesize;
  unsigned char head[kHeaderStart + 276];
  TUNE_RESULT result = file->seek(0, 0);
  if (result != TUNE_OK) return result;
  uint32_t got = 0;
  result = file->read(head, 1, sizeof(head), &got);
  // A short file goes on to the size check below, so it is reported as another format and not as a
  // read error.
  if (result != TUNE_OK && result != TUNE_ERR_FILE_EOF) return result;
  if (got < sizeof(head) || std::memcmp(head, kSignature, kSignatureBytes) != 0 || head[37] != 26)
    return TUNE_ERR_FORMAT;

  song->mSongSystem = song->mSystem;
  song->mType = TUNE_SOUND_TYPE_XM;
  std::memcpy(song->mWave.name, head + 17, 20);
  song->mWave.name[20] = 0;
  const unsigned char* h = head + kHeaderStart;
  const uint32_t headerSize = le32(h);
  // Held to the size of the order table, which also bounds the scan for the largest pattern below.
  const int songLength = std::min<int>(le16(h + 4), TrackerSong::kMaxOrders);
  const int restart = le16(h + 6);
  const int channels = le16(h + 8);
  const int headerPatterns = le16(h + 10);
  const int instruments = le16(h + 12);
  // The track table holds 64 tracks.
  if (channels < 1 || channels > TrackerSong::kMaxTracks || instruments > kMaxInstruments) return TUNE_ERR_FORMAT;
  song->mLinear = (le16(h + 14) & 1) != 0;
  song->mDefaultSpeed = song->mSpeed = le16(h + 16);
  song->mDefaultBPM = song->mBPM = le16(h + 18);
  song->mDefaultGlobalVolume = 64;
  // The pan formula divides by 127; the base divides by 128.
  song->mPanSeparation = 128.0f / 127.0f;
  song->mKeepGoing = 0;
  song->mOrderCount = songLength;
  // A restart point outside the song falls back to its beginning.
  song->mRestartOrder = restart < songLength ? restart : 0;
  int largest = 0;
  for (int i = 0; i < TrackerSong::kMaxOrders; ++i) {
    song->mOrders[i] = h[20 + i];
    // Only orders inside the song count towards the largest pattern number; the rest of the table
    // may hold leftovers.
    if (i < songLength) largest = std::max<int>(largest, h[20 + i]);
  }
  song->mPatternCount = largest + 1;
  for (int t = 0; t < TrackerSong::kMaxTracks; ++t) song->mDefaultPan[t] = 128;
  song->metaData(TrackerSong::kTagKindModule, "Number of channels", &channels, sizeof(channels),
                 TUNE_TAGDATATYPE_INT, false);

  // Tracks come first because the number of cells in a pattern row is mTrackCount.
  result = song->allocTracks(channels);
  if (result != TUNE_OK) return result;
  // Covers both the stored patterns and those the order list names. With 3 stored and order 7 in
  // use, 8 are allocated, so the order finds an empty pattern.
  result = song->allocPatterns(std::max(headerPatterns, song->mPatternCount));
  if (result != TUNE_OK) return result;
  uint32_t position = kHeaderStart + headerSize;
  result = readPatterns(song, file, headerPatterns, &position);
  if (result != TUNE_OK) return result;

  if (instruments > 0) {
    song->mInstruments = static_cast<CodecXm::Instrument*>(
        TUNE_MEMORY_CALLOC(sizeof(CodecXm::Instrument) * static_cast<size_t>(instruments), Codec::kMemoryKind));
    if (!song->mInstruments) return TUNE_ERR_MEMORY;
  }
  result = file->seek(position, 0);
  // If the instruments cannot be reached, the song still opens, just without any.
  bool stop = result != TUNE_OK;
  result = TUNE_OK;
  for (int i = 0; i < instruments && !stop; ++i) {
    result = readInstrument(song, file, i, fileSize, &stop);
    if (result != TUNE_OK) return result;
    // Raised only after an instrument has been read, as instrumentOf uses it as its bound.
    song->mInstrumentCount = i + 1;
  }
  return song->finishOpen(mode, info, "TUNE XM Target Unit");
}

TUNE_RESULT xmOpen(CodecState* state, uint32_t mode, TUNE_CREATESOUNDEXINFO* info) {
  return loadXm(xmOf(state), mode, info);
}

// Frees the instrument table and sample details that this class adds to the song; closeSong deals
// with the common part.
TUNE_RESULT xmClose(CodecState* state) {
  CodecXm* song = xmOf(state);
  song->closeSong();
  if (song->mInstruments) TUNE_MEMORY_FREE(song->mInstruments);
  song->mInstruments = nullptr;
  song->mInstrumentCount = 0;
  if (song->mSampleInfo) TUNE_MEMORY_FREE(song->mSampleInfo);
  song->mSampleInfo = nullptr;
  return TUNE_OK;
}

}  // namespace

const CodecDescription* CodecXm::getDescription() {
  static CodecDescription description;
  description = CodecDescription{};
  // The general song entries are filled in first, so the assignments after them win where both set
  // the same field.
  describe(&description);
  describeSongChannel(&description);
  description.name = "TUNE XM Codec";
  description.open = xmOpen;
  description.close = xmClose;
  description.priority = kPriority;
  description.mType = TUNE_SOUND_TYPE_XM;
  description.mSize = sizeof(CodecXm);
  description.mConstruct = construct;
  return &description;
}

// A semitone is 64 units and an octave 768. Real note 48 without finetune gives 7680 - 3072 =
// 4608, which frequencyOf turns into 8363 Hz; a finetune of 64 lowers the period by 32, half a
// semitone.
int CodecXm::linearPeriod(int realNote, int finetune) {
  return 7680 - realNote * 64 - finetune / 2;
}

// Interpolates between neighbouring table entries in steps of 1/128: finetune 64 lands halfway to
// the next note and -64 halfway to the previous one.
int CodecXm::amigaPeriod(int realNote, int finetune) {
  // Real notes outside the table are held at its ends.
  const int n = std::clamp(realNote, 0, kPeriods - 1);
  const int here = periodEntry(n);
  // Note 0 has no lower neighbour, so a negative finetune there extends the line towards note 1
  // backwards.
  if (finetune >= 0 || n == 0) return here + finetune * (periodEntry(n + 1) - here) / 128;
  return here - (-finetune) * (here - periodEntry(n - 1)) / 128;
}

float CodecXm::frequencyOf(int period) const {
  // Slides and vibrato can push the sum below 1; this avoids dividing by zero or a negative rate.
  period = std::max(period, 1);
  // 768 units less double the rate: period 4608 gives 8363 Hz and 3840 gives 16726.
  if (mLinear) return std::trunc(8363.0f * std::pow(2.0f, static_cast<float>(4608 - period) / 768.0f));
  return static_cast<float>(kAmigaClock / period);
}

// The scratch voice and voices without a valid index share the extra slot at kMaxTracks, so their
// changes cannot reach a real voice's envelopes.
CodecXm::VoiceState& CodecXm::stateOf(TrackerVoice* voice) {
  if (voice == &mScratchVoice || voice->mIndex < 0 || voice->mIndex >= kMaxTracks) return mVoiceState[kMaxTracks];
  return mVoiceState[voice->mIndex];
}

// Finds the details by the sample's place in mSamples. Samples from elsewhere, such as
// mDummySample, get a record that is reset on each call, because callers may write to the result.
CodecXm::SampleInfo& CodecXm::infoOf(const TrackerVoice* voice) {
  const TrackerSample* sample = voice->mSample;
  if (!sample || !mSamples || sample < mSamples || sample >= mSamples + mSampleCount) {
    mNoSampleInfo = SampleInfo{};
    return mNoSampleInfo;
  }
  return mSampleInfo[sample - mSamples];
}

// Falls back to mDummyInstrument when the track has no valid instrument; row compares addresses to
// recognise it.
CodecXm::Instrument& CodecXm::instrumentOf(int t) {
  const int index = mTrackState[t].instrument;
  if (index < 0 || index >= mInstrumentCount) return mDummyInstrument;
  return mInstruments[index];
}

// Advances the song by one tick. Tick 0 settles where the song stands and plays a row, later ticks
// run the continuing effects. With audible false those later ticks still count time but skip the
// effects and output, while the rows keep following jumps and speed changes.
void CodecXm::tick(bool audible) {
  if (mPCMPosition == 0 && mTick == 0) {
    // The song (re)starts, after open or a seek's reset: no memory of an earlier pass.
    std::memset(mVoiceState, 0, sizeof(mVoiceState));
    std::memset(mTrackState, 0, sizeof(mTrackState));
    mGlobalSlideMemory = 0;
    mEndAtNextRow = false;
  }
  if (mTick == 0) {
    // A jump past the last order lets its own row play out, and the measured length with it.
    if (mEndAtNextRow) mFinished = 1;
    mEndAtNextRow = false;
    if (mFinished && !mKeepGoing) {
      stopAll();
    } else {
      // -1 in mNextOrder or mNextRow means no move is pending. They are taken over before row runs
      // and cleared so that effects on this row can set new ones.
      if (mNextOrder >= 0) mOrder = mNextOrder;
      if (mNextRow >= 0) mRow = mNextRow;
      mNextOrder = mNextRow = -1;
      row(audible);
      settlePatternDelay();
      // No jump or break was asked for, so the next row follows. After row 63 of a 64-row pattern
      // mNextRow becomes 0 and the order moves on, or goes to mRestartOrder after the last one.
      if (mNextRow == -1) {
        mNextRow = mRow + 1;
        const int pattern = mOrder < mOrderCount ? mOrders[mOrder] : 0;
        // A pattern number outside the array counts as 64 rows, so the song still moves on.
        const int rows = pattern < mPatternArraySize ? mPatterns[pattern].rows : 64;
        if (mNextRow >= rows) {
          mNextRow = 0;
          mNextOrder = mOrder + 1;
          if (mNextOrder >= mOrderCount) mNextOrder = mRestartOrder;
        }
      }
    }
  } else if (audible) {
    tickEffects();
  }
  // With a speed of zero no row would ever be completed, so the song is marked as finished.
  if (mSpeed == 0) {
    // The other branch ends a row after mSpeed plus mPatternDelay ticks: speed 6 without a delay
    // runs ticks 0 to 5.
    mFinished = 1;
  } else if (mTick + 1 >= mSpeed + mPatternDelay) {
    mTick = 0;
    mPatternDelay = 0;
  } else {
    ++mTick;
  }
  mPCMPosition += static_cast<uint32_t>(mSamplesPerTick);
}

// Prepares a note's pitch and marks the voice to start. The voice is passed by pointer because a
// track on the scratch voice is given a real one here, and the caller must go on with that.
void CodecXm::startNote(int t, TrackerVoice** voice, const TrackerNote& note, bool portaLive) {
  TrackerTrack* track = mTracks[t];
  if (!portaLive && *voice == &mScratchVoice) {
    // row has already put the chosen sample on the old voice, so it is carried over to the new
    // one.
    TrackerSample* sample = (*voice)->mSample;
    if (allocVoice(track, voice) != TUNE_OK) *voice = &mScratchVoice;
    (*voice)->mSample = sample;
  }
  const SampleInfo& info = infoOf(*voice);
  // Pattern notes count from 1, real notes from 0: note 49 with a relative note of 0 is real note
  // 48, which is 8363 Hz in linear mode.
  mTrackState[t].realNote = note.note - 1 + info.relativeNote;
  track->mTargetPeriod = mLinear ? linearPeriod(mTrackState[t].realNote, info.finetune)
                                 : amigaPeriod(mTrackState[t].realNote, info.finetune);
  // A tone portamento without a playing note starts the note where it is going.
  if ((note.effect != 3 && note.effect != 5) || !portaLive) (*voice)->mPeriod = track->mTargetPeriod;
  (*voice)->mUpdateFlags = TrackerVoice::kStart;
}

// Plays the first tick of a row, track by track. The order matters: the sample is chosen before
// the note starts, trigger sets default volume and pan before rowEffect can override them, and
// output comes last.
void CodecXm::row(bool audible) {
  TrackerNote* cells = startRow();
  if (!cells) return;
  // Shared by the tracks of this row, so a pattern break further right knows that a position jump
  // came before it.
  bool jumped = false;
  for (int t = 0; t < mTrackCount; ++t) {
    const TrackerNote& note = cells[t];
    TrackerTrack* track = mTracks[t];
    TrackerVoice* voice = voiceOf(track);
    // True when a tone portamento slides a voice that is already playing. Such a cell keeps the
    // voice's sample, the track's note and its instrument, and the note only sets a new target.
    const bool portaLive = (note.effect == 3 || note.effect == 5) && voice != &mScratchVoice;
    if (!portaLive) {
      if (note.sample) mTrackState[t].instrument = note.sample - 1;
      if (note.note >= 1 && note.note <= 254) track->mNote = static_cast<uint16_t>(note.note - 1);
    }
    const Instrument& instrument = instrumentOf(t);
    // A note outside the key map gives a number no instrument can hold, since sampleCount never
    // exceeds this maximum, and so selects the dummy sample.
    const int number = track->mNote < kNotes ? instrument.keyMap[track->mNote] : kMaxSamplesPerInstrument;
    TrackerSample* sample = number < instrument.sampleCount && &instrument != &mDummyInstrument
                                ? &mSamples[instrument.firstSample + number]
                                : &mDummySample;
    if (!portaLive) voice->mSample = sample;
    // Kept for a delayed note, which has to leave the old sound alone until its tick comes.
    const int savedVolume = voice->mVolume;
    const int savedPeriod = voice->mPeriod;
    const int savedPan = voice->mPan;
    // When tremolo ends, its last offset becomes part of the volume; otherwise the level would
    // jump as the delta is cleared.
    if (track->mLastEffect == 7 && note.effect != 7) voice->mVolume += voice->mVolumeDelta;
    track->mLastEffect = note.effect;
    voice->mVolumeDelta = 0;
    voice->mUpdateFlags = 0;
    if (note.note >= 1 && note.note <= kNotes) startNote(t, &voice, note, portaLive);
    voice->mPeriodDelta = 0;
    // Added to the flags, as startNote may just have set kStart.
    voice->mUpdateFlags |= TrackerVoice::kFrequency | TrackerVoice::kVolume;
    trigger(t, voice, note);
    rowEffect(t, voice, note, portaLive, &jumped, savedVolume, savedPeriod, savedPan);
    autoVibrato(t, voice);
    if (audible) xmOutput(t, voice);
  }
}

// Applies what a row's instrument number, volume column and key off do to the voice. An instrument
// number without a note still resets volume, pan, envelopes and fade.
void CodecXm::trigger(int t, TrackerVoice* voice, const TrackerNote& note) {
  TrackerTrack* track = mTracks[t];
  VoiceState& state = stateOf(voice);
  if (note.sample) {
    voice->mVolume = voice->mSample ? voice->mSample->defaultVolume : 0;
    voice->mPan = infoOf(voice).pan;
    // Envelope values carry 16 fraction bits. Volume starts at 64, full level, and pan at 32, the
    // middle, so an instrument without envelopes is heard unchanged.
    state.volume = EnvelopeState{0, 0, 64 << 16, 64, 0, false};
    state.pan = EnvelopeState{0, 0, 32 << 16, 32, 0, false};
    // 65536 means no fade yet.
    state.fadeVolume = 65536;
    state.keyOff = false;
    state.vibratoPosition = state.sweepPosition = 0;
    track->mTremorCounter = 0;
    // A waveform setting of 4 or more lets the vibrato run on across notes; the line below does
    // the same for tremolo in the upper half of the byte.
    if ((track->mWaveControl & 0x0F) < 4) track->mVibratoPosition = 0;
    if ((track->mWaveControl >> 4) < 4) track->mTremoloPosition = 0;
    voice->mUpdateFlags |= TrackerVoice::kVolume | TrackerVoice::kPan;
  }
  // Placed after the sample's defaults so that the volume column overrides them.
  if (note.volume) volumeColumn(t, voice, note, true);
  if (note.note == kKeyOff || note.effect == 20) state.keyOff = true;
  envelopesAndFade(t, voice);
}

void CodecXm::envelopesAndFade(int t, TrackerVoice* voice) {
  const Instrument& instrument = instrumentOf(t);
  VoiceState& state = stateOf(voice);
  if (instrument.volume.flags & 1) {
    if (!state.volume.finished) stepEnvelope(instrument.volume, state.volume, state.keyOff);
    // Without a volume envelope to release, key off silences the note at once.
    voice->mUpdateFlags |= TrackerVoice::kVolume;
  } else if (state.keyOff) {
    state.volume.output = 0;
    voice->mUpdateFlags |= TrackerVoice::kVolume;
  }
  if ((instrument.pan.flags & 1) && !state.pan.finished) {
    stepEnvelope(instrument.pan, state.pan, state.keyOff);
    voice->mUpdateFlags |= TrackerVoice::kPan;
  }
  // The fade runs only after key off and stops at zero.
  if (state.keyOff) {
    state.fadeVolume = std::max(state.fadeVolume - instrument.fadeOut, 0);
    voice->mUpdateFlags |= TrackerVoice::kVolume;
  }
}

// Moves an envelope one tick on. index names the point being approached; on reaching it the slope
// to the next is set up, and in between step is added. For points (0, 0) and (4, 64) the outputs
// are 0, 16, 32 and 48, then 64 with finished set.
void CodecXm::stepEnvelope(const Envelope& envelope, EnvelopeState& state, bool keyOff) {
  if (state.index < envelope.count) {
    if (state.tick == 0 || state.tick == envelope.tick[state.index]) {
      // Bounded: a loop of points that all share one tick must not spin forever.
      for (int guard = 0; guard <= 2 * kEnvelopePoints; ++guard) {
        // The tick goes back along with the index, so the loop is replayed with its own timing.
        if ((envelope.flags & 4) && state.index == envelope.loopEnd) {
          state.index = envelope.loopStart;
          state.tick = envelope.tick[state.index];
        }
        const int p = state.index;
        if (p >= envelope.count - 1) {
          state.output = envelope.value[envelope.count - 1];
          state.value = state.output << 16;
          state.finished = true;
          return;
        }
        // Returns without advancing the tick, so the envelope stays on this point until key off.
        if ((envelope.flags & 2) && p == envelope.sustain && !keyOff) {
          state.output = envelope.value[p];
          state.value = state.output << 16;
          return;
        }
        state.value = envelope.value[p] << 16;
        const int ticks = envelope.tick[p + 1] - envelope.tick[p];
        // Points on the same tick would divide by zero; they get a step of 0.
        state.step = ticks ? ((envelope.value[p + 1] - envelope.value[p]) << 16) / ticks : 0;
        state.index = p + 1;
        // The loop repeats only if the next point lies on this very tick, so that it is handled
        // now instead of being missed.
        if (!(state.index < envelope.count && state.tick == envelope.tick[state.index])) break;
      }
    } else {
      state.value += state.step;
    }
  }
  state.output = std::clamp(state.value >> 16, 0, 64);
  ++state.tick;
}

// Adds the instrument's own vibrato to the period offset, on top of what the effects left there,
// so it has to run after them.
void CodecXm::autoVibrato(int t, TrackerVoice* voice) {
  const Instrument& instrument = instrumentOf(t);
  VoiceState& state = stateOf(voice);
  const int position = state.vibratoPosition;
  int value = 0;
  switch (instrument.vibratoType) {
    case 0:
      value = instrument.vibratoDepth * sine256(position);
      break;
    case 1:
      // A square wave: depth 8 gives 8 * 64 = 512, which the final shift turns into 8 period
      // units, an eighth of a semitone in linear mode.
      value = instrument.vibratoDepth * (position > 127 ? -64 : 64);
      break;
    case 2:
      // A falling ramp that starts at 0, reaches -64 at position 127, jumps to 64 at 128 and falls
      // back to 0. The next case is its rising counterpart.
      value = instrument.vibratoDepth * halfDown(128 - ((position + 128) & 255));
      break;
    case 3:
      value = instrument.vibratoDepth * halfDown(128 - ((384 - position) & 255));
      break;
    default:
      break;
  }
  if (instrument.vibratoSweep) {
    // Fades the vibrato in: with a sweep of 4 the first ticks get 0, 1/4, 2/4 and 3/4 of it, then
    // the full value.
    value = state.sweepPosition * value / instrument.vibratoSweep;
    if (state.sweepPosition < instrument.vibratoSweep) ++state.sweepPosition;
  }
  voice->mPeriodDelta += value >> 6;
  state.vibratoPosition = (position + instrument.vibratoRate) & 255;
  voice->mUpdateFlags |= TrackerVoice::kFrequency;
}

// Handles the volume column both on the row (onRow, from trigger) and on later ticks (from
// tickEffects); the upper half of the byte picks the command and the lower half is its amount.
void CodecXm::volumeColumn(int t, TrackerVoice* voice, const TrackerNote& note, bool onRow) {
  TrackerTrack* track = mTracks[t];
  const int value = note.volume;
  const int x = value & 0x0F;
  // 0x10 to 0x50 set the volume directly: 0x10 is 0 and 0x50 is 80 - 16 = 64.
  if (onRow && value >= 0x10 && value <= 0x50) {
    voice->mVolume = value - 16;
    voice->mUpdateFlags |= TrackerVoice::kVolume;
    return;
  }
  switch (value >> 4) {
    // Commands 6 and 7 slide on the row and on each later tick, while 8 and 9 change the volume
    // once, on the row.
    case 0x6:
      voice->mVolume = std::max(voice->mVolume - x, 0);
      voice->mUpdateFlags |= TrackerVoice::kVolume;
      break;
    case 0x7:
      voice->mVolume = std::min(voice->mVolume + x, 64);
      voice->mUpdateFlags |= TrackerVoice::kVolume;
      break;
    case 0x8:
      if (onRow) voice->mVolume = std::max(voice->mVolume - x, 0);
      voice->mUpdateFlags |= TrackerVoice::kVolume;
      break;
    case 0x9:
      if (onRow) voice->mVolume = std::min(voice->mVolume + x, 64);
      voice->mUpdateFlags |= TrackerVoice::kVolume;
      break;
    case 0xA:
      if (onRow) track->mVibratoSpeed = static_cast<uint8_t>(x);
      break;
    case 0xB:
      // Stores the depth at once, but the vibrato moves only on later ticks, so the row itself
      // does not use up a step.
      track->mVibratoDepth = static_cast<uint8_t>(x);
      if (!onRow) xmVibratoStep(track, voice, true);
      break;
    case 0xC:
      if (onRow) {
        voice->mPan = x * 16;
        voice->mUpdateFlags |= TrackerVoice::kPan;
      }
      break;
    case 0xD:
      voice->mPan -= x;
      voice->mUpdateFlags |= TrackerVoice::kPan;
      break;
    case 0xE:
      voice->mPan += x;
      voice->mUpdateFlags |= TrackerVoice::kPan;
      break;
    case 0xF:
      if (onRow) {
        if (x) track->mPortaSpeed = static_cast<uint8_t>(std::min(x * 16, 255));
        track->mPortaTarget = track->mTargetPeriod;
        // Drops the start flag so that a playing note slides to the new pitch instead of starting
        // afresh.
        if (voice != &mScratchVoice) voice->mUpdateFlags &= ~TrackerVoice::kStart;
      } else {
        portamentoStep(track, voice);
      }
      break;
    default:
      break;
  }
}

// Sets the period offset from the track's vibrato position, which runs from -32 to 31; its sign
// chooses the half of the wave. advance is false on a row, where the offset is applied but the
// position stays.
void CodecXm::xmVibratoStep(TrackerTrack* track, TrackerVoice* voice, bool advance) {
  const int position = track->mVibratoPosition;
  const int value = waveValue(track->mWaveControl & 3, position, true);
  // Clearing the low two bits makes the offset a multiple of 4: a wave value of 100 at depth 8
  // gives 800 >> 5 = 25, used as 24.
  const int delta = ((value * track->mVibratoDepth) >> 5) & ~3;
  voice->mPeriodDelta = position >= 0 ? -delta : delta;
  if (advance) {
    int next = position + track->mVibratoSpeed;
    // Wraps to the negative half: position 30 with speed 8 gives 38, stored as -26.
    if (next > 31) next -= 64;
    track->mVibratoPosition = static_cast<int8_t>(next);
  }
  voice->mUpdateFlags |= TrackerVoice::kFrequency;
}

// Slides by the remembered parameter. The upper half wins if both are set: 0x24 raises the volume
// by 2 and ignores the 4. A memory of zero changes nothing.
void CodecXm::volumeSlide(int t, TrackerVoice* voice) {
  const int memory = mTrackState[t].volumeSlide;
  const int x = memory >> 4;
  const int y = memory & 0x0F;
  if (memory) voice->mVolume = x ? std::min(voice->mVolume + x, 64) : std::max(voice->mVolume - y, 0);
  voice->mUpdateFlags |= TrackerVoice::kVolume;
}

// Does the first-tick part of a cell's effect. For slides that mostly means storing the parameter,
// where zero keeps the remembered one; tickEffect then makes the movement on later ticks. The
// saved values are those the voice had before this row touched it.
void CodecXm::rowEffect(int t, TrackerVoice* voice, const TrackerNote& note, bool portaLive, bool* jumped,
                        int savedVolume, int savedPeriod, int savedPan) {
  TrackerTrack* track = mTracks[t];
  TrackState& state = mTrackState[t];
  const int parameter = note.parameter;
  const int x = parameter >> 4;
  const int y = parameter & 0x0F;
  switch (note.effect) {
    case 0x1:
      if (parameter) state.slideUp = static_cast<uint8_t>(parameter);
      break;
    case 0x2:
      if (parameter) state.slideDown = static_cast<uint8_t>(parameter);
      break;
    case 0x3:
    case 0x5:
      if (note.effect == 3 && parameter) track->mPortaSpeed = static_cast<uint8_t>(parameter);
      if (note.effect == 5 && parameter) state.volumeSlide = static_cast<uint8_t>(parameter);
      // startNote has already set mTargetPeriod if the cell holds a note, so the slide aims at the
      // new pitch.
      track->mPortaTarget = track->mTargetPeriod;
      if (portaLive) voice->mUpdateFlags &= ~TrackerVoice::kStart;
      voice->mUpdateFlags &= ~TrackerVoice::kFrequency;
      break;
    case 0x4:
      if (x) track->mVibratoSpeed = static_cast<uint8_t>(x);
      if (y) track->mVibratoDepth = static_cast<uint8_t>(y);
      xmVibratoStep(track, voice, false);
      break;
    case 0x6:
      if (parameter) state.volumeSlide = static_cast<uint8_t>(parameter);
      xmVibratoStep(track, voice, false);
      break;
    case 0x7:
      if (x) track->mTremoloSpeed = static_cast<uint8_t>(x);
      if (y) track->mTremoloDepth = static_cast<uint8_t>(y);
      break;
    case 0x8:
      voice->mPan = parameter;
      voice->mUpdateFlags |= TrackerVoice::kPan;
      break;
    case 0x9: {
      if (parameter) track->mOffsetMemory = static_cast<uint8_t>(parameter);
      const TrackerSample* sample = voice->mSample;
      // The parameter counts in steps of 256 samples: 0x10 starts at 4096. An offset at or past
      // the sample's end stops the voice instead.
      const uint32_t offset = track->mOffsetMemory * 256u;
      if (offset >= sample->loopStart + sample->loopLength) {
        voice->mUpdateFlags = (voice->mUpdateFlags & ~TrackerVoice::kStart) | TrackerVoice::kStop;
      } else {
        voice->mStartOffset = offset;
      }
      break;
    }
    case 0xA:
      if (parameter) state.volumeSlide = static_cast<uint8_t>(parameter);
      break;
    case 0xB:
      // A jump beyond the order list goes back to the start but ends the song there, through
      // mEndAtNextRow.
      if (parameter >= mOrderCount) {
        mNextOrder = 0;
        mEndAtNextRow = true;
      } else {
        mNextOrder = parameter;
      }
      mNextRow = 0;
      *jumped = true;
      break;
    case 0xC:
      voice->mVolume = parameter;
      voice->mUpdateFlags |= TrackerVoice::kVolume;
      break;
    case 0xD:
      patternBreak(parameter, *jumped);
      break;
    case 0xE:
      switch (x) {
        case 0x1:
          if (y) state.fineUp = static_cast<uint8_t>(y);
          // Four period units per step, applied once on the row; effect 33 uses single units for
          // finer moves.
          voice->mPeriod -= state.fineUp * 4;
          break;
        case 0x2:
          if (y) state.fineDown = static_cast<uint8_t>(y);
          voice->mPeriod += state.fineDown * 4;
          break;
        case 0x4:
          track->mWaveControl = static_cast<uint8_t>((track->mWaveControl & 0xF0) | y);
          break;
        case 0x5:
          // Written to the sample's own record, so it affects later notes of that sample on any
          // track.
          infoOf(voice).finetune = y;
          break;
        case 0x6:
          patternLoop(track, y);
          break;
        case 0x7:
          track->mWaveControl = static_cast<uint8_t>((track->mWaveControl & 0x0F) | (y << 4));
          break;
        case 0x8:
          voice->mPan = y * 16;
          voice->mUpdateFlags |= TrackerVoice::kPan;
          break;
        case 0xA:
        case 0xB:
          if (y) state.fineVolume = static_cast<uint8_t>(y);
          voice->mVolume = std::clamp(voice->mVolume + (x == 0xA ? 1 : -1) * state.fineVolume, 0, 64);
          voice->mUpdateFlags |= TrackerVoice::kVolume;
          break;
        case 0xD:
          // Takes back what the row did to the voice, so the old sound goes on. tickEffect starts
          // the delayed note when its tick comes.
          voice->mVolume = savedVolume;
          voice->mPeriod = savedPeriod;
          voice->mPan = savedPan;
          voice->mUpdateFlags = 0;
          break;
        case 0xE:
          mPatternDelayRows = y;
          break;
        default:
          break;
      }
      break;
    // Values up to 31 set the ticks per row and larger ones the tempo: 0x1F means speed 31, 0x20
    // means 32 BPM.
    case 0xF:
      // F00 changes nothing (a speed of 0 from the header still ends the song).
      if (parameter > 31) {
        setBPM(parameter);
      } else if (parameter > 0) {
        mSpeed = parameter;
      }
      break;
    case 16:
      mGlobalVolume = std::min(parameter, 64);
      voice->mUpdateFlags |= TrackerVoice::kVolume;
      break;
    case 17:
      if (parameter) mGlobalSlideMemory = static_cast<uint8_t>(parameter);
      break;
    // Moves the volume envelope to a given tick by finding its segment and interpolating. For
    // points (0, 64) and (10, 0), parameter 5 gives an output of 32, and stepEnvelope carries on
    // towards point 1.
    case 21: {
      const Instrument& instrument = instrumentOf(t);
      const Envelope& envelope = instrument.volume;
      if (!(envelope.flags & 1)) break;
      EnvelopeState& env = stateOf(voice).volume;
      int index = 0;
      while (index + 1 < envelope.count && parameter > envelope.tick[index + 1]) ++index;
      if (index < envelope.count - 1) {
        env.finished = false;
        env.tick = parameter;
        const int ticks = envelope.tick[index + 1] - envelope.tick[index];
        env.step = ticks ? ((envelope.value[index + 1] - envelope.value[index]) << 16) / ticks : 0;
        env.value = (envelope.value[index] << 16) + env.step * (parameter - envelope.tick[index]);
        env.output = std::clamp(env.value >> 16, 0, 64);
        env.index = index + 1;
      } else {
        // A position past the last point holds that point's value.
        env.output = envelope.value[envelope.count - 1];
        env.finished = true;
      }
      voice->mUpdateFlags |= TrackerVoice::kVolume;
      break;
    }
    case 25:
      if (parameter) state.panSlide = static_cast<uint8_t>(parameter);
      voice->mUpdateFlags |= TrackerVoice::kPan;
      break;
    case 27:
      if (parameter) {
        track->mRetrigVolume = static_cast<uint8_t>(x);
        track->mRetrigInterval = static_cast<uint8_t>(y);
      }
      break;
    case 29:
      if (parameter) {
        // Stored one higher than given: 0x21 means 3 ticks on and 2 off.
        track->mTremorOn = static_cast<uint8_t>(x + 1);
        track->mTremorOff = static_cast<uint8_t>(y + 1);
      }
      // Tremor counts the row's first tick too, so its step is run from here as well.
      tickEffect(t, voice, note);
      break;
    case 33:
      if (x == 1) {
        if (y) state.extraFineUp = static_cast<uint8_t>(y);
        voice->mPeriod -= state.extraFineUp;
      } else if (x == 2) {
        if (y) state.extraFineDown = static_cast<uint8_t>(y);
        voice->mPeriod += state.extraFineDown;
      }
      break;
    default:
      break;
  }
}

// Restarts the note each time the tick is a multiple of the interval, changing the volume on the
// way. Changes 1 to 5 subtract 1, 2, 4, 8 or 16 and 9 to 13 add the same amounts; 6, 7, 14 and 15
// scale, so 14 turns 30 into 45. 0 and 8 leave the volume alone.
void CodecXm::multiRetrigger(TrackerTrack* track, TrackerVoice* voice) {
  const int interval = track->mRetrigInterval;
  if (!interval || mTick % interval != 0) return;
  int volume = voice->mVolume;
  const int change = track->mRetrigVolume;
  if (change >= 1 && change <= 5) volume -= 1 << (change - 1);
  if (change == 6) volume = volume * 2 / 3;
  if (change == 7) volume /= 2;
  if (change >= 9 && change <= 13) volume += 1 << (change - 9);
  if (change == 14) volume = volume * 3 / 2;
  if (change == 15) volume *= 2;
  voice->mVolume = std::clamp(volume, 0, 64);
  voice->mUpdateFlags |= TrackerVoice::kStart | TrackerVoice::kVolume;
}

// Runs the part of an effect that continues after the first tick. tickEffects clears the volume
// and period offsets beforehand, so offsets set here last for one tick.
void CodecXm::tickEffect(int t, TrackerVoice* voice, const TrackerNote& note) {
  TrackerTrack* track = mTracks[t];
  TrackState& state = mTrackState[t];
  const int parameter = note.parameter;
  const int x = parameter >> 4;
  const int y = parameter & 0x0F;
  switch (note.effect) {
    case 0x0: {
      if (!parameter) break;
      // Arpeggio cycles through the base note, x and y semitones up. 0x37 in linear mode gives
      // period offsets 0, -192 and -448; the other mode takes the distance from the period table.
      const int step = mTick % 3;
      if (step == 0) break;
      const int offset = step == 1 ? x : y;
      const int finetune = infoOf(voice).finetune;
      voice->mPeriodDelta = mLinear ? -64 * offset
                                    : amigaPeriod(state.realNote + offset, finetune) -
                                          amigaPeriod(state.realNote, finetune);
      voice->mUpdateFlags |= TrackerVoice::kFrequency;
      break;
    }
    case 0x1:
      voice->mPeriodDelta = 0;
      // Stops at kMinPeriod, so a long slide cannot bring the period to zero or below.
      voice->mPeriod = std::max(voice->mPeriod - state.slideUp * 4, kMinPeriod);
      voice->mUpdateFlags |= TrackerVoice::kFrequency;
      break;
    case 0x2:
      voice->mPeriodDelta = 0;
      voice->mPeriod = std::min(voice->mPeriod + state.slideDown * 4, 1 << 20);
      voice->mUpdateFlags |= TrackerVoice::kFrequency;
      break;
    case 0x3:
      voice->mPeriodDelta = 0;
      portamentoStep(track, voice);
      break;
    case 0x4:
      xmVibratoStep(track, voice, true);
      break;
    case 0x5:
      voice->mPeriodDelta = 0;
      portamentoStep(track, voice);
      volumeSlide(t, voice);
      break;
    case 0x6:
      xmVibratoStep(track, voice, true);
      volumeSlide(t, voice);
      break;
    case 0x7:
      // Tremolo works through a volume offset, which row adds to the volume once the effect ends.
      tremoloStep(track, voice, false);
      break;
    case 0xA:
      volumeSlide(t, voice);
      break;
    case 0xE:
      // Starts the note again on ticks that are multiples of y; testing y first avoids a remainder
      // by zero.
      if (x == 0x9 && y && mTick % y == 0) {
        voice->mUpdateFlags |= TrackerVoice::kStart | TrackerVoice::kVolume | TrackerVoice::kFrequency;
      } else if (x == 0xC && mTick == y) {
        // The cut only silences the voice, which keeps running, so a later volume change can make
        // it heard again.
        voice->mVolume = 0;
        voice->mUpdateFlags |= TrackerVoice::kVolume;
      } else if (x == 0xD && mTick == y && note.note != kKeyOff) {
        if (note.note >= 1 && note.note <= kNotes) {
          // Passes false for portaLive, so a track without a voice gets one and the pitch is set
          // directly.
          startNote(t, &voice, note, false);
        } else {
          // Without a note of its own the delayed row starts the track's note again.
          if (voice == &mScratchVoice) {
            TrackerSample* sample = voice->mSample;
            if (allocVoice(track, &voice) != TUNE_OK) voice = &mScratchVoice;
            voice->mSample = sample;
          }
          voice->mUpdateFlags = TrackerVoice::kStart;
        }
        voice->mPeriod = track->mTargetPeriod;
        voice->mUpdateFlags |= TrackerVoice::kFrequency | TrackerVoice::kVolume;
        // The row's own trigger already ran, but its volume, pan and pitch were taken back there,
        // so it is repeated now that the note really starts.
        trigger(t, voice, note);
      }
      break;
    case 17:
      // The upper half of the parameter slides up and takes precedence over the lower half, as in
      // volumeSlide; pan slides below follow the same pattern.
      if (mGlobalSlideMemory >> 4) {
        mGlobalVolume = std::min(mGlobalVolume + (mGlobalSlideMemory >> 4), 64);
      } else {
        mGlobalVolume = std::max(mGlobalVolume - (mGlobalSlideMemory & 0x0F), 0);
      }
      voice->mUpdateFlags |= TrackerVoice::kVolume;
      break;
    case 25:
      if (state.panSlide >> 4) {
        voice->mPan = std::min(voice->mPan + (state.panSlide >> 4), 255);
      } else {
        voice->mPan = std::max(voice->mPan - (state.panSlide & 0x0F), 0);
      }
      voice->mUpdateFlags |= TrackerVoice::kPan;
      break;
    case 27:
      multiRetrigger(track, voice);
      break;
    case 29: {
      const int period = track->mTremorOn + track->mTremorOff;
      // Mutes through the offset and leaves mVolume intact for the next on phase. With 3 ticks on
      // and 2 off, counters 0 to 2 are heard, 3 and 4 are silent, then it starts again at 0.
      if (track->mTremorCounter >= track->mTremorOn) voice->mVolumeDelta = -voice->mVolume;
      track->mTremorCounter = static_cast<uint8_t>(track->mTremorCounter + 1 >= period ? 0 : track->mTremorCounter + 1);
      voice->mUpdateFlags |= TrackerVoice::kVolume;
      break;
    }
    default:
      break;
  }
}

// Runs ticks other than the first of a row, on the same cells row has played. Envelopes, vibrato
// and output follow the effects so that they see this tick's values.
void CodecXm::tickEffects() {
  TrackerNote* cells = cellsAt(mOrder, mRow);
  if (!cells) return;
  for (int t = 0; t < mTrackCount; ++t) {
    const TrackerNote& note = cells[t];
    TrackerVoice* voice = voiceOf(mTracks[t]);
    // Without this reset an arpeggio step or a tremor mute would last into ticks that do not set
    // it.
    voice->mVolumeDelta = voice->mPeriodDelta = 0;
    voice->mUpdateFlags = 0;
    if (note.volume) volumeColumn(t, voice, note, false);
    tickEffect(t, voice, note);
    envelopesAndFade(t, voice);
    autoVibrato(t, voice);
    xmOutput(t, voice);
  }
}

// Combines what was worked out for this tick and passes it to applyVoice.
void CodecXm::xmOutput(int t, TrackerVoice* voice) {
  TrackerTrack* track = mTracks[t];
  const VoiceState& state = stateOf(voice);
  // The full ranges multiply to 64 * 64 * 65536 * 64 = 2^34 and the divisor is 2^35, so the
  // loudest level is 0.5 before the track's scale. The cast comes first so that the product is not
  // formed in int, where it would overflow.
  const double level = static_cast<double>(state.volume.output) * (voice->mVolume + voice->mVolumeDelta) *
                       state.fadeVolume * mGlobalVolume / 34359738368.0 * track->mVolumeScale;
  // The pan envelope swings the note around its pan, as far as the nearer edge allows.
  const int pan = voice->mPan;
  // Room to the nearer edge: 128 in the centre, 56 at pan 200. There an envelope output of 48
  // gives 200 + 16 * 56 / 32 = 228.
  const int swing = 128 - std::abs(pan - 128);
  const int heard = pan + (state.pan.output - 32) * swing / 32;
  // applyVoice takes the pan from the voice, so the swung value is put there for the call and the
  // note's own pan restored after it; otherwise the swing would add up tick by tick.
  voice->mPan = heard;
  applyVoice(voice, static_cast<float>(level), frequencyOf(voice->mPeriod + voice->mPeriodDelta));
  voice->mPan = pan;
}

}  // namespace TUNE
