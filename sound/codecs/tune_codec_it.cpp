/*
 * Opens a tracker module that starts with IMPM by reading the whole file into memory and copying
 * what playback needs onto the song. The loading steps share that buffer and a running position,
 * and their order matters: the header step fills the offset tables, flags and version that later
 * steps read. The chunk step makes echo units and the instrument step decides whether filters are
 * wanted, and both results are used when the mixing units are built at the end. A failing step
 * stops the chain, and what has been made so far hangs on the song, where the close function looks
 * for it.
 */
#include "sound/codecs/tune_codec_it.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "sound/codecs/tune_it_sample_decoder.h"
#include "sound/core/tune_alloc.h"
#include "sound/core/tune_byte_order.h"
#include "sound/core/tune_file.h"
#include "sound/core/tune_metadata.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_system.h"
#include "sound/dsp/tune_dsp_itecho.h"
#include "sound/dsp/tune_dsp_itlowpass.h"
#include "sound/dsp/tune_dspi.h"

namespace TUNE {

namespace {

constexpr uint32_t kHeaderBytes = 192;
constexpr uint32_t kInstrumentBytes = 550;
constexpr uint32_t kSampleHeaderBytes = 80;
constexpr uint32_t kPatternHeaderBytes = 8;
constexpr uint32_t kEnvelopeBytes = 82;
constexpr uint32_t kMidiConfigBytes = 4896;
// The least length that still covers the four-byte kind word at 128, which echoChunk reads without
// a check of its own.
constexpr uint32_t kEchoChunkMinimum = 132;
constexpr uint32_t kEchoParametersAt = 132;
// The parameters take 24 bytes, 132 to 156: one word that is skipped and five floats.
constexpr uint32_t kEchoParametersEnd = 156;
constexpr uint32_t kPluginKindAt = 128;
constexpr uint32_t kEchoKind = 24;
// Compared with "greater than", so 0x215 is the first version that can use the other
// decompression.
constexpr uint32_t kCompressedVersion215 = 0x214;
constexpr uint8_t kConvertSigned = 0x01;
constexpr uint8_t kConvertDelta = 0x04;
constexpr uint32_t kInterleaveValues = 512;
constexpr char kMixdownName[] = "TUNE IT final mixdown unit";
constexpr char kGlobalHeadName[] = "TUNE IT global effect head unit";
constexpr char kChannelHeadName[] = "TUNE IT channel head unit";

// Building the bits with le32 and copying them over gives the same float on any host byte order,
// with no alignment needed at p.
float leFloat(const uint8_t* p) {
  const uint32_t bits = le32(p);
  float value = 0;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

// The cast is unchecked; it holds because the description's construct function builds the codec as
// a CodecIT.
CodecIT* itOf(CodecState* state) {
  return static_cast<CodecIT*>(state->codec);
}

// Builds the codec in memory the caller provides, which must hold the sizeof(CodecIT) bytes that
// the description states.
Codec* construct(void* memory) {
  return new (memory) CodecIT();
}

// The whole file in memory; every field is read through `at`, which checks it is there.
class FileBytes {
 public:
  // Subtracting from the size rather than adding to the offset keeps huge offsets from wrapping
  // around. With 100 bytes in the file, 8 bytes at offset 96 give null because only 4 are left.
  // Zero bytes exactly at the end are still accepted, so an empty table there is no error.
  const uint8_t* at(uint64_t offset, uint64_t bytes) const {
    return offset <= mSize && bytes <= mSize - offset ? mData + offset : nullptr;
  }
  uint32_t size() const { return mSize; }
  // There is no destructor: loadIt frees this buffer, so pointers from `at` must not be kept
  // beyond that.
  uint8_t* mData = nullptr;
  // The bytes really read, which can be fewer than were allocated.
  uint32_t mSize = 0;
};

// A file shorter than the stated size is not an error here: the end-of-file result becomes OK and
// mSize takes the real count, so later reads past it fail in `at`. On a failed seek or read the
// buffer stays in `bytes` for the caller to free.
TUNE_RESULT readFile(File* file, uint32_t size, FileBytes* bytes) {
  bytes->mData = static_cast<uint8_t*>(TUNE_MEMORY_ALLOC(std::max<uint32_t>(size, 1), Codec::kMemoryKind));
  if (!bytes->mData) return TUNE_ERR_MEMORY;
  TUNE_RESULT result = file->seek(0, 0);
  uint32_t got = 0;
  if (result == TUNE_OK) result = file->read(bytes->mData, 1, size, &got);
  if (result == TUNE_ERR_FILE_EOF) result = TUNE_OK;
  bytes->mSize = got;
  return result;
}

// The caller must have checked that the envelope's bytes are there, since they are read without
// `at`. The top flag bit counts only for the pitch envelope, where it turns the envelope into a
// filter envelope.
void readEnvelope(const uint8_t* p, bool pitch, CodecIT::Envelope* envelope) {
  const uint8_t flags = p[0];
  envelope->flags = static_cast<uint8_t>(
      ((flags & 1) ? CodecIT::kEnvelopeOn : 0) | ((flags & 2) ? CodecIT::kEnvelopeLoop : 0) |
      ((flags & 4) ? CodecIT::kEnvelopeSustain : 0) | ((flags & 8) ? CodecIT::kEnvelopeCarry : 0) |
      ((pitch && (flags & 0x80)) ? CodecIT::kEnvelopeFilter : 0));
  envelope->count = std::min<uint8_t>(p[1], CodecIT::kEnvelopeNodes);
  envelope->loopBegin = p[2];
  envelope->loopEnd = p[3];
  envelope->sustainBegin = p[4];
  envelope->sustainEnd = p[5];
  for (int i = 0; i < CodecIT::kEnvelopeNodes; ++i) {
    // A node takes three bytes, a signed value and then a 16-bit tick: node 2 has its value at
    // byte 12 and its tick at 13. The whole table is filled, whatever the count.
    envelope->value[i] = static_cast<int8_t>(p[6 + 3 * i]);
    envelope->tick[i] = le16(p + 7 + 3 * i);
  }
  // With fewer than two nodes there is no line to follow, so the envelope is switched off
  // altogether.
  if (envelope->count < 2) envelope->flags = 0;
  // Loop and sustain nodes outside the envelope would be read past its table.
  if (envelope->loopBegin >= envelope->count || envelope->loopEnd >= envelope->count) {
    envelope->flags &= ~CodecIT::kEnvelopeLoop;
  }
  if (envelope->sustainBegin >= envelope->count || envelope->sustainEnd >= envelope->count) {
    envelope->flags &= ~CodecIT::kEnvelopeSustain;
  }
}

// The open steps, in file order.
struct ItLoader {
  // Not owned; the steps store their results here as they go, so that itClose can find them after
  // a failure.
  CodecIT* song;
  FileBytes file;
  // Set by header() and moved on by chunks(); the later steps use absolute offsets from the tables
  // instead.
  uint32_t position = 0;
  // Counts as the file states them, held to kMaxCount by header() before any table is filled.
  uint16_t orderCount = 0, instrumentCount = 0, sampleCount = 0, patternCount = 0;
  uint32_t messageOffset = 0;
  uint16_t messageLength = 0;

  TUNE_RESULT header();
  bool beforeSongData() const;
  TUNE_RESULT chunks();
  TUNE_RESULT echoChunk(int slot, const uint8_t* chunk, uint32_t length);
  TUNE_RESULT message();
  TUNE_RESULT instruments();
  TUNE_RESULT samples();
  TUNE_RESULT sampleData(int index);
  TUNE_RESULT patterns();
  TUNE_RESULT units(uint32_t mode, TUNE_CREATESOUNDEXINFO* info);
};

// Leaves `position` behind the offset tables and the edit history, where chunks() goes on.
TUNE_RESULT ItLoader::header() {
  const uint8_t* h = file.at(0, kHeaderBytes);
  if (!h || std::memcmp(h, "IMPM", 4) != 0) return TUNE_ERR_FORMAT;
  std::memcpy(song->mWave.name, h + 4, 26);
  // The 26 bytes in the file need not end in a zero, so one is added.
  song->mWave.name[26] = 0;
  orderCount = le16(h + 32);
  instrumentCount = le16(h + 34);
  sampleCount = le16(h + 36);
  patternCount = le16(h + 38);
  // This must come before the copies below, which write as many orders and offsets as these counts
  // say.
  if (orderCount > CodecIT::kMaxCount || instrumentCount > CodecIT::kMaxCount ||
      sampleCount > CodecIT::kMaxCount || patternCount > CodecIT::kMaxCount) {
    return TUNE_ERR_FORMAT;
  }
  song->mCompatibleVersion = le16(h + 42);
  song->mSongFlags = le16(h + 44);
  song->mDefaultGlobalVolume = std::min<uint8_t>(h[48], 128);
  song->mMixVolume = std::min<uint8_t>(h[49], 128);
  // A zero speed or tempo keeps the value the song already has.
  if (h[50]) song->mDefaultSpeed = h[50];
  if (h[51]) song->mDefaultBPM = h[51];
  messageLength = le16(h + 54);
  messageOffset = le32(h + 56);
  std::memcpy(song->mChannelPan, h + 64, CodecIT::kMaxTracks);
  std::memcpy(song->mChannelVolume, h + 128, CodecIT::kMaxTracks);
  for (int t = 0; t < CodecIT::kMaxTracks; ++t) {
    // Pan bytes are taken over unchanged; only the default volume is limited to 64, while
    // mChannelVolume keeps the raw byte.
    song->mDefaultPan[t] = song->mChannelPan[t];
    song->mDefaultVolume[t] = std::min<uint8_t>(song->mChannelVolume[t], 64);
  }
  position = kHeaderBytes;
  const uint8_t* orders = file.at(position, orderCount);
  if (!orders) return TUNE_ERR_FORMAT;
  // Entries behind the file's list read as 255, the value that the count below treats as unused.
  std::memset(song->mOrders, 255, sizeof(song->mOrders));
  std::memcpy(song->mOrders, orders, orderCount);
  // The count runs to the last entry that is not 255, so trailing ones are dropped and inner ones
  // stay: 0, 1, 255, 2, 255, 255 gives 4. It is at least 1, even for an empty list.
  int count = 1;
  for (int i = 1; i < orderCount; ++i) {
    if (orders[i] != 255) count = i + 1;
  }
  song->mOrderCount = count;
  position += orderCount;
  // The three tables follow each other in the file in this order. With 10 orders and 2 instruments
  // they start at 202, 210 and, after the samples' offsets, the patterns'.
  uint32_t* tables[] = {song->mInstrumentOffsets, song->mSampleOffsets, song->mPatternOffsets};
  const uint16_t counts[] = {instrumentCount, sampleCount, patternCount};
  for (int k = 0; k < 3; ++k) {
    const uint8_t* p = file.at(position, 4u * counts[k]);
    if (!p) return TUNE_ERR_FORMAT;
    for (int i = 0; i < counts[k]; ++i) tables[k][i] = le32(p + 4 * i);
    position += 4u * counts[k];
  }
  // The edit history, never used.
  const uint8_t* history = file.at(position, 2);
  // A 16-bit count and 8 bytes per entry: three entries move the position by 26. It may land past
  // the end of the file, in which case beforeSongData() answers false.
  if (history) position += 2 + 8u * le16(history);
  return TUNE_OK;
}

// Tells whether `position` still lies before the message and the first instrument, sample and
// pattern, where optional chunks can stand. A zero message or instrument offset sets no limit, but
// a zero first sample or pattern offset makes the answer false.
bool ItLoader::beforeSongData() const {
  const uint32_t firstInstrument = instrumentCount ? song->mInstrumentOffsets[0] : 0;
  const uint32_t firstSample = sampleCount ? song->mSampleOffsets[0] : 0;
  const uint32_t firstPattern = patternCount ? song->mPatternOffsets[0] : 0;
  return (messageOffset == 0 || messageOffset > position) &&
         (firstInstrument == 0 || firstInstrument > position) && firstSample > position &&
         firstPattern > position && position < file.size();
}

// Needs at least kEchoChunkMinimum bytes in `chunk`, which chunks() checks. A plugin of another
// kind is passed over with OK and gets no slot.
TUNE_RESULT ItLoader::echoChunk(int slot, const uint8_t* chunk, uint32_t length) {
  if (std::memcmp(chunk + 64, "Echo", 4) != 0 || le32(chunk + kPluginKindAt) != kEchoKind) return TUNE_OK;
  SystemI* system = song->mSongSystem;
  CodecIT::PluginSlot*& plugin = song->mPlugins[slot];
  if (!plugin) {
    // The slot is on the song from the moment it exists, and zeroed memory leaves its group and
    // unit null, so itClose can clean up if a later step fails.
    plugin = static_cast<CodecIT::PluginSlot*>(
        TUNE_MEMORY_CALLOC(sizeof(CodecIT::PluginSlot), Codec::kMemoryKind));
    if (!plugin) return TUNE_ERR_MEMORY;
    void* memory = TUNE_MEMORY_CALLOC(sizeof(ChannelGroupI), Codec::kMemoryKind);
    if (!memory) return TUNE_ERR_MEMORY;
    // Built with placement new, so itClose has to call the destructor itself before freeing the
    // memory.
    plugin->group = new (memory) ChannelGroupI();
  }
  std::memcpy(plugin->info, chunk, CodecIT::kPluginInfoBytes);
  // A chunk too short for the parameters leaves a slot without a unit, which units() skips. A
  // second chunk for the same slot renews only the info bytes and keeps the first unit.
  if (length < kEchoParametersEnd || plugin->unit) return TUNE_OK;
  TUNE_RESULT result = system->createDSP(getDSPITEchoDescription(), &plugin->unit);
  if (result != TUNE_OK) return result;
  const uint8_t* words = chunk + kEchoParametersAt;
  // The first word is skipped. The floats are scaled to the unit's ranges: 0.5 becomes 50 in the
  // first two parameters, 0.25 becomes 500 in the next two, and the last goes in as it is.
  plugin->unit->setParameter(0, leFloat(words + 4) * 100.0f);
  plugin->unit->setParameter(1, leFloat(words + 8) * 100.0f);
  plugin->unit->setParameter(2, leFloat(words + 12) * 2000.0f);
  plugin->unit->setParameter(3, leFloat(words + 16) * 2000.0f);
  plugin->unit->setParameter(4, leFloat(words + 20));
  plugin->unit->setRate(song->mWave.frequency);
  ChannelGroupI* group = plugin->group;
  group->mChannelHead.initNode();
  group->mSystem = system;
  // Slot and group point at the same unit; itClose releases it once, through the slot.
  group->mDSPHead = group->mDSPMixTarget = plugin->unit;
  group->mVolume = group->mRealVolume = group->mPitch = group->mRealPitch = 1.0f;
  group->m3DDirectFactor = group->m3DReverbFactor = 1.0f;
  return TUNE_OK;
}

// Optional data is handled leniently: a chunk that is unknown, too short or cut off does not
// refuse the file. Only a failure while making an echo unit is returned.
TUNE_RESULT ItLoader::chunks() {
  if (!beforeSongData()) return TUNE_OK;
  if (song->mSongFlags & CodecIT::kEmbeddedMidi) position += kMidiConfigBytes;
  // Both name chunks are optional and looked for in this order. A length of 64 moves the position
  // by 72, as the id and length word count too.
  for (const char* names : {"PNAM", "CNAM"}) {
    const uint8_t* id = file.at(position, 8);
    if (id && std::memcmp(id, names, 4) == 0) position += 8 + le32(id + 4);
  }
  while (beforeSongData()) {
    const uint8_t* id = file.at(position, 8);
    if (!id) break;
    const uint32_t length = le32(id + 4);
    // From here the position is at the chunk's data, so each branch below has only the length to
    // add.
    position += 8;
    if (std::memcmp(id, "EQFX", 4) == 0) {
      position += length;
    } else if (id[0] == 'F' && id[1] == 'X' && id[2] >= '0' && id[3] >= '0') {
      // Two characters give the slot: FX07 is 7 and FX12 is 12. The tests against '0' keep the
      // number from going negative, and the limit below drops numbers that are too large.
      const int slot = 10 * (id[2] - '0') + (id[3] - '0');
      const uint8_t* chunk = file.at(position, length);
      if (slot < CodecIT::kPluginSlots && length >= kEchoChunkMinimum && chunk) {
        TUNE_RESULT result = echoChunk(slot, chunk, length);
        if (result != TUNE_OK) return result;
      }
      position += length;
    } else if (std::memcmp(id, "CHFX", 4) == 0) {
      // One word per channel, up to the chunk's end or the last track; channels beyond a short
      // chunk keep their present value.
      for (int t = 0; t < CodecIT::kMaxTracks && 4u * t < length; ++t) {
        const uint8_t* p = file.at(static_cast<uint64_t>(position) + 4u * t, 4);
        if (p) song->mChannelPlugin[t] = le32(p);
      }
      position += length;
    } else {
      // An unknown id is taken as the end of the chunks, since nothing says that a length follows
      // it.
      break;
    }
    if (position > file.size()) break;
  }
  return TUNE_OK;
}

TUNE_RESULT ItLoader::message() {
  if (messageLength == 0) return TUNE_OK;
  const uint8_t* text = file.at(messageOffset, messageLength);
  if (!text) return TUNE_OK;  // a message past the file is left out
  char* copy = static_cast<char*>(TUNE_MEMORY_ALLOC(messageLength + 1u, Codec::kMemoryKind));
  if (!copy) return TUNE_ERR_MEMORY;
  // Carriage returns become line feeds.
  for (uint32_t i = 0; i < messageLength; ++i) copy[i] = text[i] == 13 ? 10 : static_cast<char>(text[i]);
  copy[messageLength] = 0;
  const TUNE_RESULT result =
      song->metaData(TrackerSong::kTagKindModule, "Song message", copy,
                     static_cast<uint32_t>(std::strlen(copy) + 1), TUNE_TAGDATATYPE_STRING, false);
  TUNE_MEMORY_FREE(copy);
  return result;
}

TUNE_RESULT ItLoader::instruments() {
  song->mInstrumentCount = instrumentCount;
  if (instrumentCount == 0) return TUNE_OK;
  song->mInstruments = static_cast<CodecIT::Instrument*>(
      TUNE_MEMORY_CALLOC(sizeof(CodecIT::Instrument) * instrumentCount, Codec::kMemoryKind));
  if (!song->mInstruments) return TUNE_ERR_MEMORY;
  for (int i = 0; i < instrumentCount; ++i) {
    const uint8_t* p = file.at(song->mInstrumentOffsets[i], kInstrumentBytes);
    // The check covers the whole record, so the fixed offsets below can be read directly. One bad
    // instrument refuses the file.
    if (!p || std::memcmp(p, "IMPI", 4) != 0) return TUNE_ERR_FORMAT;
    CodecIT::Instrument& instrument = song->mInstruments[i];
    instrument.newNoteAction = p[17] & 3;
    instrument.duplicateCheck = p[18] & 3;
    // The remainder keeps the action in 0 to 2, so a stored 3 becomes 0.
    instrument.duplicateAction = p[19] % 3;
    instrument.fadeOut = le16(p + 20);
    instrument.pitchPanSeparation = static_cast<int8_t>(p[22]);
    instrument.pitchPanCentre = p[23];
    instrument.globalVolume = std::min<uint8_t>(p[24], 128);
    instrument.defaultPan = p[25];
    instrument.randomVolume = p[26];
    instrument.randomPan = p[27];
    instrument.sampleCount = p[30];
    instrument.filterCutoff = p[58];
    instrument.filterResonance = p[59];
    instrument.midiChannel = p[60];
    std::memcpy(instrument.keyboard, p + 64, sizeof(instrument.keyboard));
    // The three envelopes lie one after another at 304, 386 and 468; the last ends at 550, exactly
    // the record's size.
    readEnvelope(p + 304, false, &instrument.volume);
    readEnvelope(p + 304 + kEnvelopeBytes, false, &instrument.pan);
    readEnvelope(p + 304 + 2 * kEnvelopeBytes, true, &instrument.pitch);
    // One instrument with this bit set is enough for units() to make low-pass filters for all
    // voices.
    if (instrument.filterCutoff & 0x80) song->mFiltered = true;
  }
  return TUNE_OK;
}

// Works in two passes: the first reads the headers and creates the sounds, the second fills them
// with data. mSamples and mSampleInfo run in parallel, with the same index for the same sample.
TUNE_RESULT ItLoader::samples() {
  song->mSampleCount = sampleCount;
  if (sampleCount == 0) return TUNE_OK;
  song->mSamples = static_cast<TrackerSample*>(
      TUNE_MEMORY_CALLOC(sizeof(TrackerSample) * sampleCount, Codec::kMemoryKind));
  song->mSampleInfo = static_cast<CodecIT::SampleInfo*>(
      TUNE_MEMORY_CALLOC(sizeof(CodecIT::SampleInfo) * sampleCount, Codec::kMemoryKind));
  if (!song->mSamples || !song->mSampleInfo) return TUNE_ERR_MEMORY;
  for (int i = 0; i < sampleCount; ++i) {
    const uint8_t* p = file.at(song->mSampleOffsets[i], kSampleHeaderBytes);
    if (!p || std::memcmp(p, "IMPS", 4) != 0) return TUNE_ERR_FORMAT;
    TrackerSample& sample = song->mSamples[i];
    CodecIT::SampleInfo& info = song->mSampleInfo[i];
    info.globalVolume = std::min<uint8_t>(p[17], 64);
    info.flags = p[18];
    sample.defaultVolume = std::min<uint8_t>(p[19], 64);
    char name[28] = {};  // the tag carries 28 bytes
    // Only 26 bytes come from the file, so the last two stay zero and end the name.
    std::memcpy(name, p + 20, 26);
    char tag[32];
    std::snprintf(tag, sizeof(tag), "Sample name %d", i);
    TUNE_RESULT result =
        song->metaData(TrackerSong::kTagKindModule, tag, name, 28, TUNE_TAGDATATYPE_STRING, false);
    if (result != TUNE_OK) return result;
    info.convert = p[46];
    info.defaultPan = p[47];
    info.length = le32(p + 48);
    uint32_t loopStart = le32(p + 52);
    const uint32_t loopEnd = le32(p + 56);
    // A stored rate of zero would give no pitch, so 8363 stands in.
    sample.baseFrequency = le32(p + 60) ? le32(p + 60) : 8363;
    info.sustainBegin = le32(p + 64);
    info.sustainEnd = le32(p + 68);
    info.dataOffset = le32(p + 72);
    info.vibratoSpeed = p[76];
    info.vibratoDepth = p[77];
    info.vibratoRate = p[78];
    info.vibratoWaveform = p[79] & 3;
    // Data can never be longer than the file holds.
    const uint32_t channels = (info.flags & CodecIT::kSampleStereo) ? 2 : 1;
    // Bytes per value; lengths and loop points count values per channel. In a 1000-byte file an
    // uncompressed 16-bit stereo sample is therefore held to 1000 / 4 = 250.
    const uint32_t width = (info.flags & CodecIT::kSample16Bit) ? 2 : 1;
    if (!(info.flags & CodecIT::kSampleCompressed))
      info.length = std::min(info.length, file.size() / (width * channels));
    // A compressed block of 32 KB carries at most 65,535 bytes of codes: a file that claims more
    // than a few times its own size is refused, not allocated.
    if (info.length > 8u * file.size() + 65536u) return TUNE_ERR_FORMAT;
    // An end at or before the start gives length zero, which turns the loop off instead of
    // wrapping around.
    uint32_t loopLength = loopEnd > loopStart ? loopEnd - loopStart : 0;
    bool loop = (info.flags & CodecIT::kSampleLoop) && loopLength > 0 && loopStart < info.length;
    // Without a usable loop the range covers the whole sample.
    if (!loop) {
      loopStart = 0;
      loopLength = info.length;
    }
    // Cuts a loop that runs past the data: length 1000 with a loop from 200 to 1500 gives 1300,
    // then 800. The subtraction cannot wrap, because loopStart is below the length or zero.
    loopLength = std::min(loopLength, info.length - loopStart);
    sample.loopStart = loopStart;
    sample.loopLength = loopLength;
    // An empty sample keeps its entry but gets no sound, and the second pass skips it.
    if (info.length == 0) continue;
    const int format = width == 2 ? TUNE_SOUND_FORMAT_PCM16 : TUNE_SOUND_FORMAT_PCM8;
    result = song->createSample(&sample, info.length, static_cast<int>(channels), format, loop);
    if (result != TUNE_OK) return result;
    if (loop && (info.flags & CodecIT::kSamplePingPong)) sample.sound->setMode(TUNE_LOOP_BIDI);
  }
  for (int i = 0; i < sampleCount; ++i) {
    if (!song->mSamples[i].sound) continue;
    TUNE_RESULT result = sampleData(i);
    if (result != TUNE_OK) return result;
  }
  return TUNE_OK;
}

// Writes straight into the sound's memory between lock and unlock, so the sound must have been
// created by samples() before.
TUNE_RESULT ItLoader::sampleData(int index) {
  const CodecIT::SampleInfo& info = song->mSampleInfo[index];
  SoundI* sound = song->mSamples[index].sound;
  const uint32_t channels = (info.flags & CodecIT::kSampleStereo) ? 2 : 1;
  const uint32_t width = (info.flags & CodecIT::kSample16Bit) ? 2 : 1;
  const uint32_t bytes = info.length * channels * width;
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t l1 = 0, l2 = 0;
  TUNE_RESULT result = sound->lock(0, bytes, &p1, &p2, &l1, &l2);
  if (result != TUNE_OK) return result;
  const uint32_t locked = std::min(l1, bytes);
  // Silence goes in first, so whatever the file fails to supply is heard as nothing rather than as
  // old memory.
  std::memset(p1, 0, l1);
  // An offset past the end leaves zero bytes available, and the sample stays silent instead of
  // failing.
  const uint32_t offset = std::min(info.dataOffset, file.size());
  const uint32_t available = file.size() - offset;
  const uint8_t* data = file.mData + offset;
  // Counted from the bytes really locked, not from the stated length, so the writing loops stay
  // inside the first locked part.
  const uint32_t values = locked / width;
  const uint32_t perChannel = values / channels;
  if (info.flags & CodecIT::kSampleCompressed) {
    // Both the newer version and the delta bit are needed; either alone selects the older scheme.
    const bool is215 = song->mCompatibleVersion > kCompressedVersion215 && (info.convert & kConvertDelta);
    ItCompressedCursor cursor{data, available, 0};
    // A channel that fails to decode stays silent; the sample still loads.
    for (uint32_t c = 0; c < channels; ++c) {
      if (width == 2) {
        // Channel c starts at value c and steps by the channel count, which interleaves the output
        // while decoding.
        ItSampleDecoder::decompress16(cursor, static_cast<int16_t*>(p1) + c, perChannel, is215,
                                      static_cast<int>(channels));
      } else {
        ItSampleDecoder::decompress8(cursor, static_cast<int8_t*>(p1) + c, perChannel, is215,
                                     static_cast<int>(channels));
      }
    }
  } else {
    // Channel after channel in the file, interleaved in memory; unsigned data has its sign bit
    // turned over.
    const uint8_t flip = (info.convert & kConvertSigned) ? 0 : 0x80;
    auto* out = static_cast<uint8_t*>(p1);
    for (uint32_t c = 0; c < channels; ++c) {
      for (uint32_t start = 0; start < perChannel; start += kInterleaveValues) {
        const uint32_t chunk = std::min(kInterleaveValues, perChannel - start);
        for (uint32_t v = 0; v < chunk; ++v) {
          // In a 16-bit stereo sample of 1000 values, value 3 of the second channel is read from
          // byte (1000 + 3) * 2 = 2006 and written to byte (3 * 2 + 1) * 2 = 14. The sum is 64-bit
          // so that it cannot wrap before the check.
          const uint64_t from = (static_cast<uint64_t>(c) * perChannel + start + v) * width;
          // This leaves only the inner loop; later blocks meet the same test at their first value
          // and stop at once.
          if (from + width > available) break;
          uint8_t* to = out + (static_cast<size_t>(start + v) * channels + c) * width;
          to[0] = data[from];
          if (width == 2) to[1] = data[from + 1];
          // The sign sits in the last byte, as values are stored low byte first: unsigned 0x80 or
          // 0x8000, the middle, becomes 0.
          to[width - 1] ^= flip;
        }
      }
    }
  }
  return sound->unlock(p1, p2, l1, l2);
}

// Orders may name patterns the file does not hold, and these are added as empty ones. With 3
// stored patterns and an order for number 5, six are made, and 3 to 5 are empty.
TUNE_RESULT ItLoader::patterns() {
  int referenced = 0;
  for (int i = 0; i < song->mOrderCount; ++i) {
    // 254 and 255 are not pattern numbers and must not raise the count.
    if (song->mOrders[i] <= 253) referenced = std::max(referenced, song->mOrders[i] + 1);
  }
  const int count = std::max<int>(patternCount, referenced);
  song->mPatternCount = count;
  song->mPatternArraySize = count;
  song->mPatterns = static_cast<TrackerPattern*>(
      TUNE_MEMORY_CALLOC(sizeof(TrackerPattern) * std::max(count, 1), Codec::kMemoryKind));
  song->mPacked = static_cast<CodecIT::PackedPattern*>(
      TUNE_MEMORY_CALLOC(sizeof(CodecIT::PackedPattern) * std::max(count, 1), Codec::kMemoryKind));
  if (!song->mPatterns || !song->mPacked) return TUNE_ERR_MEMORY;
  for (int p = 0; p < count; ++p) {
    song->mPatterns[p].rows = 64;
    // An offset of zero means an empty pattern, while a nonzero one that points outside the file
    // refuses it.
    const uint32_t offset = p < patternCount ? song->mPatternOffsets[p] : 0;
    const uint8_t* h = offset ? file.at(offset, kPatternHeaderBytes) : nullptr;
    if (offset && !h) return TUNE_ERR_FORMAT;
    uint32_t size = 64;
    const uint8_t* packed = nullptr;
    if (h) {
      size = le16(h);
      // Rows past the visited-row table are cut off; a pattern has at least one.
      song->mPatterns[p].rows = std::clamp<int>(le16(h + 2), 1, CodecIT::kMaxRows);
      packed = file.at(static_cast<uint64_t>(offset) + kPatternHeaderBytes, size);
      if (!packed) return TUNE_ERR_FORMAT;
    }
    // An empty pattern is 64 rows of a row end each.
    uint8_t* copy =
        static_cast<uint8_t*>(TUNE_MEMORY_CALLOC(std::max<uint32_t>(size, 1), Codec::kMemoryKind));
    if (!copy) return TUNE_ERR_MEMORY;
    if (packed) std::memcpy(copy, packed, size);
    // The song owns this copy, which has to outlive the file buffer; itClose frees it.
    song->mPacked[p] = CodecIT::PackedPattern{copy, size};
  }
  return TUNE_OK;
}

// Builds the chain from its output backwards: the channel head feeds the global head, which feeds
// the mixdown unit. The output format must be set first, because the units are described with the
// song's wave format.
TUNE_RESULT ItLoader::units(uint32_t mode, TUNE_CREATESOUNDEXINFO* info) {
  SystemI* system = song->mSongSystem;
  TUNE_RESULT result = song->setOutputFormat(mode, info);
  if (result != TUNE_OK) return result;
  const float rate = static_cast<float>(song->mWave.frequency);
  DSPI* made[3] = {};
  const char* names[3] = {kMixdownName, kGlobalHeadName, kChannelHeadName};
  for (int i = 0; i < 3; ++i) {
    TUNE_DSP_DESCRIPTION_EX description =
        SystemI::unitDescription(names[i], i == 0 ? kDSPCategorySoundCard : kDSPCategoryFilter);
    description.channels = 2;
    description.mFormat = song->mWave.format;
    result = system->createDSP(&description, &made[i]);
    if (result != TUNE_OK) break;
    // Each unit is stored on the song before anything else can fail, so an early return does not
    // lose it.
    if (i == 0) song->mTarget = made[0];
    if (i == 1) song->mGlobalHead = made[1];
    if (i == 2) song->mChannelHead = made[2];
    made[i]->setDefaults(rate, 1.0f, 0.0f, 128);
    made[i]->setFlags(kDSPFlagActive);
    if (i > 0) result = static_cast<TUNE_RESULT>(made[i - 1]->addInput(made[i], nullptr));
    if (result != TUNE_OK) break;
  }
  if (result != TUNE_OK) return result;
  for (CodecIT::PluginSlot* plugin : song->mPlugins) {
    if (!plugin || !plugin->unit) continue;
    // Bit 0 puts the echo in at the mixdown unit's input 0, where the global head was connected
    // above; without it the echo becomes a further input of the global head, beside the channel
    // head. Bit 1 makes it start bypassed.
    const uint32_t routing = le32(plugin->info + 8);
    if (routing & 1) {
      result = static_cast<TUNE_RESULT>(song->mTarget->insertInputBetween(plugin->unit, 0, false, nullptr));
    } else {
      result = static_cast<TUNE_RESULT>(song->mGlobalHead->addInput(plugin->unit, nullptr));
    }
    if (result != TUNE_OK) return result;
    if (routing & 2) plugin->unit->setFlags(kDSPFlagBypass);
    plugin->unit->setFlags(kDSPFlagActive);
  }
  system->flushDSPConnectionRequests(true);
  // A caller's positive polyphony wins; otherwise the default applies.
  const int voices = info && info->maxpolyphony > 0 ? info->maxpolyphony : CodecIT::kDefaultVoices;
  result = song->createVoices(voices);
  if (result != TUNE_OK) return result;
  song->mVoiceState = static_cast<CodecIT::VoiceState*>(TUNE_MEMORY_CALLOC(
      sizeof(CodecIT::VoiceState) * (static_cast<size_t>(voices) + 1), Codec::kMemoryKind));
  if (!song->mVoiceState) return TUNE_ERR_MEMORY;
  if (song->mFiltered) {
    // Two filters per voice in one array, so 32 voices get 64 units.
    song->mVoiceUnits = static_cast<DSPI**>(
        TUNE_MEMORY_CALLOC(sizeof(DSPI*) * 2 * static_cast<size_t>(voices), Codec::kMemoryKind));
    if (!song->mVoiceUnits) return TUNE_ERR_MEMORY;
    for (int i = 0; i < 2 * voices; ++i) {
      result = system->createDSP(getDSPITLowPassDescription(), &song->mVoiceUnits[i]);
      if (result != TUNE_OK) return result;
      song->mVoiceUnits[i]->setRate(song->mWave.frequency);
    }
  }
  return TUNE_OK;
}

// Looks at the first four bytes before reading the whole file, so that a file of another format is
// turned down cheaply. A file shorter than that counts as a wrong format, not as a read error.
TUNE_RESULT loadIt(CodecIT* song, uint32_t mode, TUNE_CREATESOUNDEXINFO* info) {
  File* file = song->mFile;
  if (!file || !file->hasFlag(File::kSeekable)) return TUNE_ERR_FORMAT;
  unsigned char signature[4] = {};
  uint32_t got = 0;
  TUNE_RESULT result = file->seek(0, 0);
  if (result == TUNE_OK) result = file->read(signature, 1, 4, &got);
  if (result != TUNE_OK && result != TUNE_ERR_FILE_EOF) return result;
  if (got < 4 || std::memcmp(signature, "IMPM", 4) != 0) return TUNE_ERR_FORMAT;

  song->mSongSystem = song->mSystem;
  song->mType = TUNE_SOUND_TYPE_IT;
  song->mKeepGoing = 0;
  // Must be set before the steps run, because chunks() already passes this rate to the echo units.
  song->mWave.frequency =
      info && info->defaultfrequency > 0 ? info->defaultfrequency : song->mSystem->mOutputRate;
  ItLoader loader{song, {}};
  result = readFile(file, song->mState.filesize, &loader.file);
  if (result == TUNE_OK) result = loader.header();
  if (result == TUNE_OK) result = loader.chunks();
  if (result == TUNE_OK) result = loader.message();
  if (result == TUNE_OK) result = song->allocTracks(CodecIT::kMaxTracks);
  if (result == TUNE_OK) {
    // The tag gives the fixed track count, not the number of channels the module uses.
    const int channels = CodecIT::kMaxTracks;
    result = song->metaData(TrackerSong::kTagKindModule, "Number of channels", &channels, sizeof(channels),
                            TUNE_TAGDATATYPE_INT, false);
  }
  if (result == TUNE_OK) result = loader.instruments();
  if (result == TUNE_OK) result = loader.samples();
  if (result == TUNE_OK) result = loader.patterns();
  // Freed on success and failure alike; the steps after it work only from what was copied onto the
  // song.
  if (loader.file.mData) TUNE_MEMORY_FREE(loader.file.mData);
  if (result == TUNE_OK) result = loader.units(mode, info);
  // Comes last, when the patterns, voices and units are in place.
  if (result == TUNE_OK) result = song->measureAndReset(mode);
  return result;
}

TUNE_RESULT itOpen(CodecState* state, uint32_t mode, TUNE_CREATESOUNDEXINFO* info) {
  return loadIt(itOf(state), mode, info);
}

// Must cope with a song that was opened only in part, so each pointer is tested before it is
// released.
TUNE_RESULT itClose(CodecState* state) {
  CodecIT* song = itOf(state);
  // Read out before closeSong() runs, so that the release afterwards does not depend on what the
  // member holds by then.
  DSPI* channelHead = song->mChannelHead;
  song->closeSong();
  if (channelHead) channelHead->release(false);
  if (song->mGlobalHead) song->mGlobalHead->release(false);
  song->mGlobalHead = nullptr;
  if (song->mInstruments) TUNE_MEMORY_FREE(song->mInstruments);
  song->mInstruments = nullptr;
  song->mInstrumentCount = 0;
  if (song->mSampleInfo) TUNE_MEMORY_FREE(song->mSampleInfo);
  song->mSampleInfo = nullptr;
  if (song->mVoiceState) TUNE_MEMORY_FREE(song->mVoiceState);
  song->mVoiceState = nullptr;
  // The pattern count is set before the array is allocated, so the array itself has to be tested
  // too. Patterns that were never reached have null data.
  for (int p = 0; song->mPacked && p < song->mPatternCount; ++p) {
    if (song->mPacked[p].data) TUNE_MEMORY_FREE(song->mPacked[p].data);
  }
  if (song->mPacked) TUNE_MEMORY_FREE(song->mPacked);
  song->mPacked = nullptr;
  for (CodecIT::PluginSlot*& plugin : song->mPlugins) {
    if (!plugin) continue;
    if (plugin->unit) plugin->unit->release(false);
    if (plugin->group) {
      // The explicit destructor call matches the placement new in echoChunk, and the memory is
      // freed separately.
      plugin->group->~ChannelGroupI();
      TUNE_MEMORY_FREE(plugin->group);
    }
    TUNE_MEMORY_FREE(plugin);
    plugin = nullptr;
  }
  return TUNE_OK;
}

}  // namespace

// Returns the same static object on each call, filled afresh, so callers share it and must not
// free it. describe() runs first so that the settings after it take precedence.
const CodecDescription* CodecIT::getDescriptionEx() {
  static CodecDescription description;
  description = CodecDescription{};
  describe(&description);
  description.name = "TUNE IT Codec";
  description.open = itOpen;
  description.close = itClose;
  description.priority = kPriority;
  description.mType = TUNE_SOUND_TYPE_IT;
  // Size and construct function belong together: the memory must be large enough for the object
  // that is built in it.
  description.mSize = sizeof(CodecIT);
  description.mConstruct = construct;
  return &description;
}

}  // namespace TUNE
