/*
 * Loads S3M modules into the tracker player's structures and plays their rows and ticks. Opening
 * checks the signature, reads the whole file into one buffer and turns header, orders,
 * instruments, packed patterns and sample data into song memory, after which the buffer is freed.
 * In playback, row() handles the first tick of a row: it takes notes, sample numbers and volumes
 * from the cells and then applies rowEffect(). tickEffects() continues the same cells on later
 * ticks. The two share the per-track memories, so a slide or vibrato set up on the row is carried
 * out by the ticks.
 */
#include "sound/codecs/tune_codec_s3m.h"

#include <algorithm>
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

// Upper bound of the period slides, 1048576, so that a slide repeated over many rows can't grow
// without limit.
constexpr int kMaxPeriod = 1 << 20;
// A channel-pan byte holds a pan only with this bit, as the format's files mark it.
constexpr unsigned kPanValid = 0x20;

CodecS3M* s3mOf(CodecState* state) {
  return static_cast<CodecS3M*>(state->codec);
}

// Constructs in memory the caller provides, which must hold at least the mSize bytes given in the
// description.
Codec* construct(void* memory) {
  return new (memory) CodecS3M();
}

// The whole file in memory: every offset the loader follows is checked against its size here.
struct Bytes {
  unsigned char* data = nullptr;
  uint32_t size = 0;
  // The sum is taken in 64 bits, so two large 32-bit values can't wrap round and pass the test.
  bool has(uint64_t offset, uint64_t count) const { return offset + count <= size; }
};

// What the pass over the instrument headers keeps for the later copy of the sample data; entry i
// belongs to mSamples[i].
struct S3MInstrument {
  uint32_t dataOffset;
  uint32_t frames;
  // Equals frames * channels * bytes per value, after frames has been cut to the file.
  uint32_t bytes;
  int channels;
  int format;
  bool loop;
};

// Unpacks one pattern into cells, indexed by row * track count + track. The first two bytes at the
// offset are skipped. A zero byte ends a row; another byte names a channel in its low five bits,
// and its top three bits say which fields follow. Each read is checked first, so a truncated
// pattern gives TUNE_ERR_FORMAT.
TUNE_RESULT readPattern(CodecS3M* song, const Bytes& file, uint32_t offset, const int* trackOf, TrackerNote* cells) {
  if (!file.has(offset, 2)) return TUNE_ERR_FORMAT;
  uint32_t at = offset + 2;
  int row = 0;
  // Takes the entries of channels that have no track: their bytes must still be consumed, or the
  // reader would lose its place in the packed data.
  TrackerNote scratch{};
  while (row < CodecMod::kRows) {
    if (!file.has(at, 1)) return TUNE_ERR_FORMAT;
    const unsigned char b = file.data[at++];
    if (b == 0) {
      ++row;
      continue;
    }
    const int track = trackOf[b & 31];
    TrackerNote& cell = track >= 0 ? cells[static_cast<size_t>(row) * song->mTrackCount + track] : scratch;
    if (b & 0x20) {
      if (!file.has(at, 2)) return TUNE_ERR_FORMAT;
      const unsigned char n = file.data[at];
      // The high nibble is the octave and the low one the semitone, counted from 1 so that 0 can
      // mean no note: 0x4A gives 10 + 1 + 48 = 59. 254 becomes the note cut, 255 an empty note.
      cell.note = n == 254 ? CodecS3M::kNoteCut : n == 255 ? 0 : static_cast<uint8_t>((n & 15) + 1 + 12 * (n >> 4));
      cell.sample = file.data[at + 1];
      at += 2;
    }
    if (b & 0x40) {
      if (!file.has(at, 1)) return TUNE_ERR_FORMAT;
      // Stored one higher so that 0 means no volume given: 64 in the file becomes 65, and row()
      // takes the one off again. The cap at 254 keeps 255 from wrapping to 0.
      cell.volume = static_cast<uint8_t>(std::min<int>(file.data[at], 254) + 1);
      at += 1;
    }
    if (b & 0x80) {
      if (!file.has(at, 2)) return TUNE_ERR_FORMAT;
      cell.effect = file.data[at];
      cell.parameter = file.data[at + 1];
      at += 2;
    }
  }
  return TUNE_OK;
}

// Unsigned file data into the sample's signed memory; stereo halves interleaved.
void convertSample(const unsigned char* source, uint32_t available, const S3MInstrument& ins, unsigned char* target) {
  const bool wide = ins.format == TUNE_SOUND_FORMAT_PCM16;
  const uint32_t width = wide ? 2 : 1;
  // Counts single values, not frames: a stereo sample has two for each frame.
  const uint32_t count = ins.frames * ins.channels;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t channel = ins.channels == 2 ? i % 2 : 0;
    const uint32_t frame = ins.channels == 2 ? i / 2 : i;
    // The file holds the whole first channel and then the whole second. With 100 stereo frames of
    // 16 bits, value 3 is channel 1, frame 1, read from byte (100 + 1) * 2 = 202 and written to
    // byte 6.
    const uint64_t from = (static_cast<uint64_t>(channel) * ins.frames + frame) * width;
    for (uint32_t k = 0; k < width; ++k) {
      // Bytes beyond the available data are replaced by unsigned silence, which the flip below
      // turns into zero.
      const unsigned char value = from + k < available ? source[from + k] : (k + 1 == width ? 0x80 : 0);
      // Only the most significant byte, the last of each little-endian value, needs its top bit
      // flipped to go from unsigned to signed.
      target[i * width + k] = k + 1 == width ? static_cast<unsigned char>(value ^ 0x80) : value;
    }
  }
}

// Fills the song from the file image in dependent steps: channels give the track map, which the
// pan table and patterns need, and instrument headers give the sample sizes, which the final copy
// needs. Temporary headers are released before the result is returned.
TUNE_RESULT loadS3M(CodecS3M* song, const Bytes& file, uint32_t mode, TUNE_CREATESOUNDEXINFO* info) {
  const unsigned char* h = file.data;
  const int storedOrders = le16(h + 32);
  const int instruments = le16(h + 34);
  const int patterns = le16(h + 36);
  const uint16_t flags = le16(h + 38);
  const uint16_t version = le16(h + 40);
  // The order limit guards the fixed mOrders array. A cell names its sample in one byte, so no
  // more than 255 instruments can be reached.
  if (storedOrders > TrackerSong::kMaxOrders || patterns > CodecS3M::kMaxPatterns || instruments > 255) {
    return TUNE_ERR_FORMAT;
  }
  // Offset just past the order list and both pointer tables, which is also where the optional pan
  // table starts. 20 orders, 10 instruments and 8 patterns give 96 + 20 + 20 + 16 = 152.
  const uint32_t tables = CodecS3M::kHeaderBytes + storedOrders + 2u * instruments + 2u * patterns;
  const bool panTable = h[53] == 252;
  if (!file.has(tables, panTable ? CodecS3M::kChannels : 0)) return TUNE_ERR_FORMAT;

  song->mSongSystem = song->mSystem;
  song->mType = TUNE_SOUND_TYPE_S3M;
  std::memcpy(song->mWave.name, h, 28);
  // The name may fill its 28 bytes without a terminator, so one is added.
  song->mWave.name[28] = 0;
  // Bit 0 makes plain volume slides act on the first tick of a row too; volumeSlideRow() tests it.
  // Either the header flag or the version number turns it on.
  song->mFormatFlags = ((flags & 0x40) || (version & 0xFFF) == 0x12C) ? 1 : 0;
  song->mDefaultGlobalVolume = h[48];
  song->mDefaultSpeed = song->mSpeed = h[49];
  song->mDefaultBPM = song->mBPM = h[50];
  const bool stereo = (h[51] & 0x80) != 0;
  song->mRestartOrder = 0;
  song->mPanSeparation = 0.8f;
  song->mKeepGoing = 0;

  // Maps a file channel to a track, or to -1 when the channel is not played. Tracks are numbered
  // without gaps: if only channels 0, 1 and 5 are in use, they become tracks 0, 1 and 2.
  int trackOf[CodecS3M::kChannels];
  int tracks = 0;
  for (int c = 0; c < CodecS3M::kChannels; ++c) {
    const unsigned char setting = h[64 + c];
    trackOf[c] = -1;
    if (setting > 15) continue;
    trackOf[c] = tracks;
    // Settings 0 to 7 are left channels and 8 to 15 right ones; the pan table may replace this
    // below.
    song->mDefaultPan[tracks] = setting <= 7 ? 0 : 255;
    ++tracks;
  }
  if (tracks == 0) return TUNE_ERR_FORMAT;
  song->metaData(TrackerSong::kTagKindModule, "Number of channels", &tracks, sizeof(tracks), TUNE_TAGDATATYPE_INT,
                 false);
  TUNE_RESULT result = song->allocTracks(tracks);
  if (result != TUNE_OK) return result;

  int largest = 0;
  song->mOrderCount = 0;
  for (int i = 0; i < storedOrders; ++i) {
    const unsigned char order = h[CodecS3M::kHeaderBytes + i];
    // Values 254 and 255 are markers, not patterns. They are dropped, so mOrders can be shorter
    // than the stored list.
    if (order >= 254) continue;
    song->mOrders[song->mOrderCount++] = order;
    largest = std::max<int>(largest, order);
  }
  // Derived from the highest pattern the orders name, not from the header's count; an empty order
  // list still gives 1.
  song->mPatternCount = largest + 1;
  const uint32_t instrumentPointers = CodecS3M::kHeaderBytes + storedOrders;
  const uint32_t patternPointers = instrumentPointers + 2u * instruments;
  if (panTable) {
    for (int c = 0; c < CodecS3M::kChannels; ++c) {
      const unsigned char pan = h[tables + c];
      // The low nibble becomes the high nibble of the pan and the mask drops the marker bit: 0x2C
      // * 16 = 0x2C0, cut to 0xC0 = 192.
      if (trackOf[c] >= 0 && (pan & kPanValid)) song->mDefaultPan[trackOf[c]] = static_cast<uint8_t>((pan * 16) & 0xFF);
    }
  }
  // A mono song is centred last, so that this overrides both the channel sides and the pan table.
  if (!stereo) std::fill(std::begin(song->mDefaultPan), std::end(song->mDefaultPan), 128);

  S3MInstrument* headers = nullptr;
  if (instruments > 0) {
    song->mSamples = static_cast<TrackerSample*>(TUNE_MEMORY_CALLOC(sizeof(TrackerSample) * instruments, 0x80));
    // Temporary, unlike mSamples, which belongs to the song. From here on errors leave the loops
    // through result instead of returning, so that the release further down is reached.
    headers = static_cast<S3MInstrument*>(TUNE_MEMORY_CALLOC(sizeof(S3MInstrument) * instruments, 0x80));
    if (!song->mSamples || !headers) {
      if (headers) TUNE_MEMORY_FREE(headers);
      return TUNE_ERR_MEMORY;
    }
  }
  song->mSampleCount = instruments;
  for (int i = 0; i < instruments && result == TUNE_OK; ++i) {
    // Pointers in the file count units of 16 bytes: 0x0123 stands for offset 0x1230.
    const uint32_t offset = le16(h + instrumentPointers + 2 * i) * 16u;
    if (!file.has(offset, CodecS3M::kInstrumentBytes)) {
      result = TUNE_ERR_FORMAT;
      break;
    }
    const unsigned char* p = h + offset;
    char name[29];
    std::memcpy(name, p + 48, 28);
    name[28] = 0;
    char tag[32];
    std::snprintf(tag, sizeof(tag), "Sample name %d", i);
    song->metaData(TrackerSong::kTagKindModule, tag, name, static_cast<uint32_t>(std::strlen(name) + 1),
                   TUNE_TAGDATATYPE_STRING, false);
    S3MInstrument& ins = headers[i];
    TrackerSample& sample = song->mSamples[i];
    // A 24-bit pointer with its high byte stored first and the low 16 bits after it, again in
    // units of 16 bytes.
    ins.dataOffset = ((static_cast<uint32_t>(p[13]) << 16) + le16(p + 14)) * 16u;
    ins.channels = (p[31] & 2) ? 2 : 1;
    ins.format = (p[31] & 4) ? TUNE_SOUND_FORMAT_PCM16 : TUNE_SOUND_FORMAT_PCM8;
    const uint32_t frameBytes = static_cast<uint32_t>(ins.channels) * ((p[31] & 4) ? 2 : 1);
    // The length is cut to the data the file holds, and the loop to the length.
    const uint32_t available = ins.dataOffset < file.size ? file.size - ins.dataOffset : 0;
    // The division rounds down, so a frame cut off by the end of the file is dropped: with 4 bytes
    // a frame and 3002 bytes left, a stated 1000 frames become 750.
    ins.frames = std::min(le32(p + 16), available / frameBytes);
    ins.bytes = ins.frames * frameBytes;
    const uint32_t loopBegin = std::min(le32(p + 20), ins.frames);
    const uint32_t loopEnd = std::min(le32(p + 24), ins.frames);
    const uint32_t loopLength = loopEnd > loopBegin ? loopEnd - loopBegin : 0;
    // Loops shorter than 3 frames are ignored and the sample plays once.
    ins.loop = (p[31] & 1) && loopLength >= 3;
    sample.loopStart = ins.loop ? loopBegin : 0;
    // Without a loop this is the full length, so loopStart + loopLength is the playable end in
    // both cases; the sample offset effect relies on that.
    sample.loopLength = ins.loop ? loopLength : ins.frames;
    sample.defaultVolume = p[28];
    sample.baseFrequency = le32(p + 32) & 0xFFFF;
    // An empty instrument keeps its zeroed sound pointer, which the copy loop below takes as the
    // sign to skip it.
    if (ins.frames == 0) continue;
    result = song->createSample(&sample, ins.frames, ins.channels, ins.format, ins.loop);
  }

  // Takes the larger count, because the orders may name patterns beyond those the file stores and
  // the file may store patterns no order names.
  if (result == TUNE_OK) result = song->allocPatterns(std::max(patterns, song->mPatternCount));
  for (int p = 0; p < patterns && result == TUNE_OK; ++p) {
    const uint32_t pointer = le16(h + patternPointers + 2 * p);
    if (pointer == 0) continue;  // no data: an empty pattern
    result = readPattern(song, file, pointer * 16u, trackOf, song->mPatterns[p].cells);
  }

  for (int i = 0; i < instruments && result == TUNE_OK; ++i) {
    TrackerSample& sample = song->mSamples[i];
    if (!sample.sound) continue;
    const S3MInstrument& ins = headers[i];
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    // Locks the whole sample from its start; convertSample() writes through the first pointer
    // only.
    result = sample.sound->lock(0, ins.bytes, &p1, &p2, &l1, &l2);
    if (result != TUNE_OK) break;
    // The subtraction can't wrap: a sound exists only if frames was above zero, which requires
    // dataOffset to lie inside the file.
    convertSample(h + ins.dataOffset, file.size - ins.dataOffset, ins, static_cast<unsigned char*>(p1));
    sample.sound->unlock(p1, p2, l1, l2);
  }
  if (headers) TUNE_MEMORY_FREE(headers);
  if (result != TUNE_OK) return result;
  return song->finishOpen(mode, info, "TUNE S3M Target Unit");
}

// Rejects anything unseekable, too short or without the signature before allocating memory for the
// file. Those cases give TUNE_ERR_FORMAT, while other read errors are passed on.
TUNE_RESULT s3mOpen(CodecState* state, uint32_t mode, TUNE_CREATESOUNDEXINFO* info) {
  CodecS3M* song = s3mOf(state);
  File* file = song->mFile;
  if (!file || !file->hasFlag(File::kSeekable)) return TUNE_ERR_FORMAT;
  const uint32_t size = state->filesize;
  if (size < CodecS3M::kHeaderBytes) return TUNE_ERR_FORMAT;
  char signature[4];
  uint32_t got = 0;
  TUNE_RESULT result = file->seek(44, 0);
  if (result == TUNE_OK) result = file->read(signature, 1, 4, &got);
  // A file that ends before the signature is simply not this format, so end of file is not
  // reported as a read error.
  if (result != TUNE_OK) return result == TUNE_ERR_FILE_EOF ? TUNE_ERR_FORMAT : result;
  if (got < 4 || std::memcmp(signature, "SCRM", 4) != 0) return TUNE_ERR_FORMAT;

  Bytes bytes;
  bytes.size = size;
  bytes.data = static_cast<unsigned char*>(TUNE_MEMORY_ALLOC(size, 0x80));
  if (!bytes.data) return TUNE_ERR_MEMORY;
  result = file->seek(0, 0);
  if (result == TUNE_OK) result = file->read(bytes.data, 1, size, &got);
  // Reaching the end early is accepted; size then becomes the count really read, so the bounds
  // checks work on valid bytes.
  if (result == TUNE_ERR_FILE_EOF) result = TUNE_OK;
  bytes.size = got;
  if (result == TUNE_OK) result = loadS3M(song, bytes, mode, info);
  // Released on success and failure alike, since patterns and samples have been unpacked into the
  // song's own memory.
  TUNE_MEMORY_FREE(bytes.data);
  return result;
}

}  // namespace

// Returns one static object that is refilled on each call. describe() runs first so that the
// fields set here take precedence over the shared ones.
const CodecDescription* CodecS3M::getDescription() {
  static CodecDescription description;
  description = CodecDescription{};
  describe(&description);
  description.name = "TUNE S3M Codec";
  description.open = s3mOpen;
  description.priority = kPriority;
  description.mType = TUNE_SOUND_TYPE_S3M;
  description.mSize = sizeof(CodecS3M);
  description.mConstruct = construct;
  return &description;
}

// Codes 1 to 5 subtract 1, 2, 4, 8 or 16 and codes 9 to 13 add the same steps; 0 and 8 change
// nothing. Fractions round down, so code 6 takes 50 to 33. The result is kept within 0 to 64: code
// 14 takes 48 to 72, which is cut to 64.
int CodecS3M::retriggerVolume(int volume, int change) {
  switch (change) {
    case 1: case 2: case 3: case 4: case 5:
      volume -= 1 << (change - 1);
      break;
    case 6:
      volume = volume * 2 / 3;
      break;
    case 7:
      volume /= 2;
      break;
    case 9: case 10: case 11: case 12: case 13:
      volume += 1 << (change - 9);
      break;
    case 14:
      volume = volume * 3 / 2;
      break;
    case 15:
      volume *= 2;
      break;
    default:
      break;
  }
  return std::clamp(volume, 0, 64);
}

// Dividing by 4096 = 64 * 64 brings full global and voice volume to 1, and the rest halves and
// scales it: global 64 and voice 32 give 0.5 * 0.5 = 0.25 times the track's scale. mVolumeDelta
// adds tremolo and tremor without altering the stored volume.
float CodecS3M::outputVolume(const TrackerTrack* track, const TrackerVoice* voice) const {
  return static_cast<float>(mGlobalVolume * (voice->mVolume + voice->mVolumeDelta)) / 4096.0f * 0.5f *
         track->mVolumeScale;
}

// Plays the first tick of a row for each track. With audible false the song state still advances,
// but nothing is sent to the voices through output().
void CodecS3M::row(bool audible) {
  TrackerNote* cells = startRow();
  if (!cells) return;
  bool jumped = false;
  for (int t = 0; t < mTrackCount; ++t) {
    const TrackerNote& note = cells[t];
    TrackerTrack* track = mTracks[t];
    TrackerVoice* voice = voiceOf(track);
    const bool playsNote = note.note >= 1 && note.note <= 254;
    // The sample number is remembered, so a later note without one uses the same sample.
    if (note.sample) track->mSampleIndex = static_cast<uint16_t>(note.sample - 1);
    if (playsNote) track->mNote = note.note;
    TrackerSample* sample = sampleFor(track->mSampleIndex + 1);
    // Taken before the cell changes anything, so that a note delay can put the old sound back.
    const int savedVolume = voice->mVolume;
    const int savedPeriod = voice->mPeriod;
    // When a tremolo ends, its last offset is folded into the volume, so the level doesn't jump on
    // this row.
    if (track->mLastEffect == 18 && note.effect != 18) voice->mVolume += voice->mVolumeDelta;
    track->mLastEffect = note.effect;
    voice->mVolumeDelta = 0;
    voice->mUpdateFlags = 0;
    if (playsNote) {
      // The scratch voice stands in for a missing one. If allocation fails, the rest of the row
      // works on it harmlessly and needs no null checks.
      if (voice == &mScratchVoice && allocVoice(track, &voice) != TUNE_OK) voice = &mScratchVoice;
      track->mTargetPeriod = periodFor(note.note - 1, sample->baseFrequency);
      voice->mSample = sample;
      voice->mPan = track->mDefaultPan;
      // Waveform selections 4 and up carry on across notes; lower ones restart. The low nibble is
      // for vibrato, the high one for tremolo.
      if ((track->mWaveControl & 0x0F) < 4) track->mVibratoPosition = 0;
      if ((track->mWaveControl >> 4) < 4) track->mTremoloPosition = 0;
      // Effects 7 and 12 slide towards the new note, so the present period has to stay as the
      // starting point.
      if (note.effect != 7 && note.effect != 12) voice->mPeriod = track->mTargetPeriod;
      voice->mUpdateFlags = TrackerVoice::kStart;
    }
    // A sample number resets the volume even when no note comes with it.
    if (note.sample) {
      voice->mVolume = sample->defaultVolume;
      track->mTremorCounter = 0;
      if ((track->mWaveControl & 0x0F) < 4) track->mVibratoPosition = 0;
      if ((track->mWaveControl >> 4) < 4) track->mTremoloPosition = 0;
    }
    voice->mPeriodDelta = 0;
    voice->mUpdateFlags |= TrackerVoice::kFrequency | TrackerVoice::kVolume | TrackerVoice::kPan;
    // The order matters: an explicit volume replaces the sample's default, a note cut replaces
    // both, and the effect acts on the outcome.
    if (note.volume) voice->mVolume = note.volume - 1;
    if (note.note == kNoteCut) voice->mVolume = 0;
    rowEffect(track, voice, note, &jumped, savedVolume, savedPeriod);
    if (audible) output(track, voice);
  }
}

// First-tick part of a slide. 0x3F adds 3 and 0xF3 subtracts 3, once per row. Other values act
// here only with format bit 0 set, as 0x20 for up 2 or 0x02 for down 2; with two nonzero nibbles,
// neither 15, nothing happens.
void CodecS3M::volumeSlideRow(TrackerTrack* track, TrackerVoice* voice) {
  const int memory = track->mVolumeSlideMemory;
  const int x = memory >> 4;
  const int y = memory & 0x0F;
  if (y == 15) {
    voice->mVolume += x;
  } else if (x == 15) {
    voice->mVolume -= y;
  } else if (mFormatFlags & 1) {
    if (y == 0) voice->mVolume += x;
    if (memory < 16) voice->mVolume -= y;
  }
  voice->mVolume = std::clamp(voice->mVolume, 0, 64);
  voice->mUpdateFlags |= TrackerVoice::kVolume;
}

// Part for the later ticks: 0x30 adds 3 and 0x03 subtracts 3 on each. Values such as 0x3F or 0xF3
// match neither test, so fine slides are not repeated here.
void CodecS3M::volumeSlideTick(TrackerTrack* track, TrackerVoice* voice) {
  const int memory = track->mVolumeSlideMemory;
  if ((memory & 0x0F) == 0) voice->mVolume += memory >> 4;
  if (memory < 16) voice->mVolume -= memory & 0x0F;
  voice->mVolume = std::clamp(voice->mVolume, 0, 64);
  voice->mUpdateFlags |= TrackerVoice::kVolume;
}

// Advances the on/off cycle by one tick, on rows and later ticks alike, so it runs on across rows.
// On 3 and off 2 leave counts 0 to 2 audible and silence 3 and 4, after which the count returns to
// 0. Silence is an offset of minus the volume, so the volume itself survives.
void CodecS3M::tremorStep(TrackerTrack* track, TrackerVoice* voice) {
  if (track->mTremorCounter >= track->mTremorOn) voice->mVolumeDelta = -voice->mVolume;
  ++track->mTremorCounter;
  if (track->mTremorCounter >= track->mTremorOn + track->mTremorOff) track->mTremorCounter = 0;
  voice->mUpdateFlags |= TrackerVoice::kVolume;
}

// Applies the first-tick part of a cell's effect, after row() has set note and volume. Effect
// numbers follow the tracker's letters, from 1 for A. Where an effect has a memory, a zero
// parameter leaves it as it was, and tickEffects() reads that memory afterwards.
void CodecS3M::rowEffect(TrackerTrack* track, TrackerVoice* voice, const TrackerNote& note, bool* jumped,
                         int savedVolume, int savedPeriod) {
  const int parameter = note.parameter;
  const int x = parameter >> 4;
  const int y = parameter & 0x0F;
  switch (note.effect) {
    case 1:
      if (parameter) mSpeed = parameter;
      break;
    // Recorded for later tracks of this row, so that a pattern break to their right knows a jump
    // was already made.
    case 2:
      positionJump(parameter);
      *jumped = true;
      break;
    case 3:
      patternBreak(parameter, *jumped);
      break;
    case 4:
      if (parameter) track->mVolumeSlideMemory = static_cast<uint8_t>(parameter);
      volumeSlideRow(track, voice);
      break;
    case 5:
    case 6: {
      if (parameter) track->mSlideMemory = static_cast<uint8_t>(parameter);
      const int m = track->mSlideMemory;
      // Up and down share one memory. 0xF3 is a fine slide of 3 * 4 = 12 and 0xE3 an extra fine
      // one of 3; smaller values do nothing here and move on the ticks instead.
      const int amount = (m >> 4) == 15 ? (m & 15) * 4 : (m >> 4) == 14 ? (m & 15) : 0;
      voice->mPeriod = std::clamp(voice->mPeriod + (note.effect == 5 ? amount : -amount), 0, kMaxPeriod);
      break;
    }
    case 7:
      if (parameter) track->mPortaSpeed = static_cast<uint8_t>(parameter);
      track->mPortaTarget = track->mTargetPeriod;
      // Without the start flag the sounding note goes on and bends towards the target that row()
      // has just set.
      voice->mUpdateFlags &= ~(TrackerVoice::kStart | TrackerVoice::kFrequency);
      break;
    case 8:
    case 21:
      // Speed and depth are remembered separately, so either can be changed alone; both vibrato
      // effects share them.
      if (x) track->mVibratoSpeed = static_cast<uint8_t>(x);
      if (y) track->mVibratoDepth = static_cast<uint8_t>(y);
      break;
    case 9:
      if (parameter) {
        // One is added to each nibble, so both phases last at least one tick.
        track->mTremorOn = static_cast<uint8_t>(x + 1);
        track->mTremorOff = static_cast<uint8_t>(y + 1);
      }
      tremorStep(track, voice);
      break;
    case 10:
      if (parameter) track->mArpeggioMemory = static_cast<uint8_t>(parameter);
      break;
    case 11:
      if (parameter) track->mVolumeSlideMemory = static_cast<uint8_t>(parameter);
      break;
    case 12:
      if (parameter) track->mVolumeSlideMemory = static_cast<uint8_t>(parameter);
      track->mPortaTarget = track->mTargetPeriod;
      voice->mUpdateFlags &= ~(TrackerVoice::kStart | TrackerVoice::kFrequency);
      break;
    case 15: {
      const TrackerSample* sample = voice->mSample;
      const uint32_t offset = parameter * 256u;
      // Offsets count 256 frames a step: 0x10 means 4096. One at or past the playable end stops
      // the voice instead of starting it.
      if (offset >= sample->loopStart + sample->loopLength) {
        voice->mUpdateFlags = (voice->mUpdateFlags & ~TrackerVoice::kStart) | TrackerVoice::kStop;
      } else {
        voice->mStartOffset = offset;
      }
      break;
    }
    case 17:
      if (parameter) {
        track->mRetrigVolume = static_cast<uint8_t>(x);
        track->mRetrigInterval = static_cast<uint8_t>(y);
      }
      break;
    case 18:
      if (x) track->mTremoloSpeed = static_cast<uint8_t>(x);
      if (y) track->mTremoloDepth = static_cast<uint8_t>(y);
      break;
    case 19:
      switch (x) {
        case 0x2:
          // Changes the sample itself, so later notes using it are affected on other tracks as
          // well. This row's period has already been computed. The shared dummy sample must stay
          // as it is.
          if (voice->mSample != &mDummySample) finetuneToFrequency(y, &voice->mSample->baseFrequency);
          break;
        case 0x3:
          track->mWaveControl = static_cast<uint8_t>((track->mWaveControl & 0xF0) | y);
          break;
        case 0x4:
          track->mWaveControl = static_cast<uint8_t>((track->mWaveControl & 0x0F) | (y << 4));
          break;
        case 0x8:
          voice->mPan = y * 16;
          voice->mUpdateFlags |= TrackerVoice::kPan;
          break;
        case 0xA:
          // The two halves swap places: 8 to 15 give 0 to 112, and 0 to 7 give 128 to 240.
          voice->mPan = y > 7 ? (y - 8) * 16 : (y + 8) * 16;
          voice->mUpdateFlags |= TrackerVoice::kPan;
          break;
        case 0xB:
          patternLoop(track, y);
          break;
        case 0xD:
          // Note delay: takes back the volume and period row() set and clears the flags, so the
          // old sound goes on until tickEffects() starts the note on tick y.
          voice->mVolume = savedVolume;
          voice->mPeriod = savedPeriod;
          voice->mUpdateFlags = 0;
          break;
        case 0xE:
          mPatternDelayRows = y;
          break;
        default:
          break;
      }
      break;
    case 20:
      // Parameters up to 31 are ignored here.
      if (parameter > 31) setBPM(parameter);
      break;
    case 22:
      mGlobalVolume = std::min(parameter, 64);
      break;
    case 24:
      voice->mPan = 2 * parameter;
      voice->mUpdateFlags |= TrackerVoice::kPan;
      break;
    default:
      break;
  }
}

// Runs the current row's effects on the ticks after the first, reading the same cells again and
// the memories that rowEffect() stored.
void CodecS3M::tickEffects() {
  TrackerNote* cells = cellsAt(mOrder, mRow);
  if (!cells) return;
  for (int t = 0; t < mTrackCount; ++t) {
    const TrackerNote& note = cells[t];
    TrackerTrack* track = mTracks[t];
    TrackerVoice* voice = voiceOf(track);
    // Vibrato and tremolo offsets are worked out afresh on each tick; keeping the old ones would
    // let them leak into ticks that set none.
    voice->mVolumeDelta = voice->mPeriodDelta = 0;
    voice->mUpdateFlags = 0;
    const int x = note.parameter >> 4;
    const int y = note.parameter & 0x0F;
    switch (note.effect) {
      case 4:
        volumeSlideTick(track, voice);
        break;
      case 5:
      case 6: {
        const int m = track->mSlideMemory;
        // Values from 0xE0 up are the fine slides already done on the row. Others move by four
        // times the value on each tick.
        if (m < 0xE0) {
          voice->mPeriod = std::clamp(voice->mPeriod + (note.effect == 5 ? m * 4 : -m * 4), 0, kMaxPeriod);
          voice->mUpdateFlags |= TrackerVoice::kFrequency;
          // A period of zero has no usable pitch, so an upward slide that gets there stops the
          // voice.
          if (note.effect == 6 && voice->mPeriod < 1) voice->mUpdateFlags |= TrackerVoice::kStop;
        }
        break;
      }
      case 7:
        portamentoStep(track, voice);
        break;
      case 8:
        vibratoStep(track, voice, false);
        break;
      case 9:
        tremorStep(track, voice);
        break;
      case 10:
        if (track->mArpeggioMemory) arpeggio(track, voice, track->mArpeggioMemory);
        break;
      case 11:
        vibratoStep(track, voice, false);
        volumeSlideTick(track, voice);
        break;
      case 12:
        portamentoStep(track, voice);
        volumeSlideTick(track, voice);
        break;
      case 17:
        // The zero test comes first to protect the modulo. An interval of 2 restarts the note on
        // ticks 2, 4 and so on.
        if (track->mRetrigInterval && mTick % track->mRetrigInterval == 0) {
          voice->mVolume = retriggerVolume(voice->mVolume, track->mRetrigVolume);
          voice->mPan = track->mDefaultPan;
          voice->mPeriod = track->mTargetPeriod;
          voice->mUpdateFlags = TrackerVoice::kStart | TrackerVoice::kVolume | TrackerVoice::kPan |
                                TrackerVoice::kFrequency;
        }
        break;
      case 18:
        tremoloStep(track, voice, true);
        break;
      case 19:
        // Note cut: the volume goes to zero on tick y and the voice is not stopped.
        if (x == 0xC && mTick == y) {
          voice->mVolume = 0;
          voice->mUpdateFlags |= TrackerVoice::kVolume;
        } else if (x == 0xD && mTick == y) {
          // Starts the delayed note, repeating the parts of row() that the delay had undone:
          // sample, default volume, pan, period and lastly the explicit volume.
          if (voice == &mScratchVoice && allocVoice(track, &voice) != TUNE_OK) voice = &mScratchVoice;
          TrackerSample* sample = sampleFor(track->mSampleIndex + 1);
          voice->mSample = sample;
          if (note.sample) {
            voice->mVolume = sample->defaultVolume;
            track->mTremorCounter = 0;
            if ((track->mWaveControl & 0x0F) < 4) track->mVibratoPosition = 0;
            if ((track->mWaveControl >> 4) < 4) track->mTremoloPosition = 0;
          }
          voice->mPan = track->mDefaultPan;
          voice->mPeriod = track->mTargetPeriod;
          if (note.volume) voice->mVolume = note.volume - 1;
          voice->mUpdateFlags = TrackerVoice::kStart | TrackerVoice::kVolume | TrackerVoice::kPan |
                                TrackerVoice::kFrequency;
        }
        break;
      case 21:
        vibratoStep(track, voice, true);
        break;
      default:
        break;
    }
    output(track, voice);
  }
}

}  // namespace TUNE
