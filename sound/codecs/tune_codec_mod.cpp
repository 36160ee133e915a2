#include "sound/codecs/tune_codec_mod.h"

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

constexpr int kPeriodTable[CodecMod::kPeriods] = {
    27392, 25856, 24384, 23040, 21696, 20480, 19328, 18240, 17216, 16256, 15360, 14496,
    13696, 12928, 12192, 11520, 10848, 10240, 9664,  9120,  8608,  8128,  7680,  7248,
    6848,  6464,  6096,  5760,  5424,  5120,  4832,  4560,  4304,  4064,  3840,  3624,
    3424,  3232,  3048,  2880,  2712,  2560,  2416,  2280,  2152,  2032,  1920,  1812,
    1712,  1616,  1524,  1440,  1356,  1280,  1208,  1140,  1076,  1016,  960,   906,
    856,   808,   762,   720,   678,   640,   604,   570,   538,   508,   480,   453,
    428,   404,   381,   360,   339,   320,   302,   285,   269,   254,   240,   226,
    214,   202,   190,   180,   170,   160,   151,   143,   135,   127,   120,   113,
    107,   101,   95,    90,    85,    80,    75,    71,    67,    63,    60,    56,
    53,    50,    47,    45,    42,    40,    37,    35,    33,    31,    30,    28,
    26,    25,    23,    22,    21,    20,    18,    17,    16,    15,    15,    14};

constexpr int kSine[32] = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212, 224, 235, 244, 250, 253,
                           255, 253, 250, 244, 235, 224, 212, 197, 180, 161, 141, 120, 97,  74,  49,  24};

constexpr int kMinPeriod = 56;

CodecMod* modOf(CodecState* state) {
  return static_cast<CodecMod*>(state->codec);
}

Codec* construct(void* memory) {
  return new (memory) CodecMod();
}

TUNE_RESULT modOpen(CodecState* state, uint32_t mode, TUNE_CREATESOUNDEXINFO* info);

}  // namespace

const CodecDescription* CodecMod::getDescription() {
  static CodecDescription description;
  description = CodecDescription{};
  describe(&description);
  description.name = "TUNE MOD Codec";
  description.open = modOpen;
  description.priority = kPriority;
  description.mType = TUNE_SOUND_TYPE_MOD;
  description.mSize = sizeof(CodecMod);
  description.mConstruct = construct;
  return &description;
}

int CodecMod::tracksForSignature(const unsigned char s[4]) {
  auto is = [&](const char* text) { return std::memcmp(s, text, 4) == 0; };
  auto digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
  if (is("M.K.") || is("M!K!") || is("FLT4")) return 4;
  if (is("6CHN")) return 6;
  if (is("8CHN")) return 8;
  int count = 0;
  if (s[2] == 'C' && s[3] == 'H') {
    if (!digit(s[0]) || !digit(s[1])) return 0;
    count = (s[0] - '0') * 10 + (s[1] - '0');
  } else if (s[1] == 'C' && s[2] == 'H' && s[3] == 'N') {
    count = s[0] - '0';
  } else {
    return 0;
  }
  return count >= 1 && count <= 32 ? count : 0;
}

int CodecMod::periodEntry(int index) {
  return kPeriodTable[std::clamp(index, 0, kPeriods - 1)];
}

int CodecMod::periodFor(int note0, uint32_t baseFrequency) {
  const int entry = periodEntry(note0);
  if (baseFrequency == 0) return entry;
  return static_cast<int>(static_cast<int64_t>(entry) * 8363 / baseFrequency);
}

namespace {

TUNE_RESULT readAt(File* file, uint32_t offset, void* buffer, uint32_t bytes, uint32_t* got) {
  *got = 0;
  TUNE_RESULT result = file->seek(offset, 0);
  if (result != TUNE_OK) return result;
  result = file->read(buffer, 1, bytes, got);
  return result == TUNE_ERR_FILE_EOF ? TUNE_OK : result;
}

struct ModSampleHeader {
  char name[23];
  uint32_t length;  // bytes
  uint8_t finetune;
  uint8_t volume;
  uint32_t loopStart;   // bytes
  uint32_t loopLength;  // bytes
  bool loop;
};

ModSampleHeader parseSample(const unsigned char* p) {
  ModSampleHeader h{};
  for (int i = 0; i < 22; ++i) {
    const auto c = static_cast<signed char>(p[i]);
    h.name[i] = c <= 31 ? 0 : static_cast<char>(c);
  }
  h.length = 2u * be16(p + 22);
  h.finetune = p[24];
  h.volume = p[25];
  const uint32_t startWord = be16(p + 26);
  h.loopStart = 2 * startWord < h.length ? 2 * startWord : startWord;
  // A start past the end is pulled back to it, so the loop can never reach outside the sample.
  h.loopStart = std::min(h.loopStart, h.length);
  h.loopLength = 2u * be16(p + 28);
  if (h.loopStart + h.loopLength > h.length) h.loopLength = h.length - h.loopStart;
  h.loop = h.loopLength > 2;
  if (!h.loop) {
    h.loopStart = 0;
    h.loopLength = h.length;
  }
  return h;
}

TUNE_RESULT loadMod(CodecMod* song, uint32_t mode, TUNE_CREATESOUNDEXINFO* info) {
  File* file = song->mFile;
  if (!file || !file->hasFlag(File::kSeekable)) return TUNE_ERR_FORMAT;
  const uint32_t fileSize = song->mState.filesize;
  if (fileSize < CodecMod::kHeaderBytes) return TUNE_ERR_FORMAT;
  unsigned char header[CodecMod::kHeaderBytes];
  uint32_t got = 0;
  TUNE_RESULT result = readAt(file, CodecMod::kSignatureOffset, header + CodecMod::kSignatureOffset, 4, &got);
  if (result != TUNE_OK) return result;
  if (got < 4) return TUNE_ERR_FORMAT;
  const int tracks = CodecMod::tracksForSignature(header + CodecMod::kSignatureOffset);
  if (tracks == 0) return TUNE_ERR_FORMAT;
  result = readAt(file, 0, header, CodecMod::kSignatureOffset, &got);
  if (result != TUNE_OK) return result;
  if (got < CodecMod::kSignatureOffset) return TUNE_ERR_FORMAT;

  song->mSongSystem = song->mSystem;
  song->mType = TUNE_SOUND_TYPE_MOD;
  song->metaData(TrackerSong::kTagKindModule, "Number of channels", &tracks, sizeof(tracks),
                 TUNE_TAGDATATYPE_INT, false);
  std::memcpy(song->mWave.name, header, 20);
  song->mWave.name[20] = 0;

  // Orders: a count above 127 is not a file this reader takes.
  const uint8_t orderCount = header[950];
  if (orderCount > 127) return TUNE_ERR_FORMAT;
  song->mOrderCount = orderCount;
  int largest = 0;
  for (int i = 0; i < 128; ++i) {
    song->mOrders[i] = header[952 + i];
    largest = std::max<int>(largest, header[952 + i]);
  }
  song->mPatternCount = largest + 1;
  const uint64_t patternBytes = static_cast<uint64_t>(song->mPatternCount) * CodecMod::kRows * tracks * 4;
  // A file that ends inside its patterns is a MOD cut short: the pattern read would meet the end.
  if (CodecMod::kHeaderBytes + patternBytes > fileSize) return TUNE_ERR_FILE_EOF;

  song->mDefaultSpeed = song->mSpeed = 6;
  song->mDefaultBPM = song->mBPM = 125;
  song->mDefaultGlobalVolume = 64;
  song->mRestartOrder = 0;
  song->mPanSeparation = 0.8f;
  song->mKeepGoing = 1;
  for (int t = 0; t < TrackerSong::kMaxTracks; ++t) song->mDefaultPan[t] = ((t + 1) & 2) ? 255 : 0;

  song->mSamples = static_cast<TrackerSample*>(TUNE_MEMORY_CALLOC(sizeof(TrackerSample) * CodecMod::kSamples, 0x80));
  if (!song->mSamples) return TUNE_ERR_MEMORY;
  song->mSampleCount = CodecMod::kSamples;
  uint64_t totalSampleBytes = 0;
  ModSampleHeader headers[CodecMod::kSamples];
  for (int i = 0; i < CodecMod::kSamples; ++i) {
    const ModSampleHeader& h = headers[i] = parseSample(header + 20 + 30 * i);
    char tag[32];
    std::snprintf(tag, sizeof(tag), "Sample name %d", i);
    song->metaData(TrackerSong::kTagKindModule, tag, h.name, static_cast<uint32_t>(std::strlen(h.name) + 1),
                   TUNE_TAGDATATYPE_STRING, false);
    TrackerSample& sample = song->mSamples[i];
    TrackerSong::finetuneToFrequency(h.finetune, &sample.baseFrequency);
    sample.defaultVolume = h.volume;
    sample.loopStart = h.loopStart;
    sample.loopLength = h.loopLength;
    totalSampleBytes += h.length;
    if (h.length == 0) continue;
    result = song->createSample(&sample, h.length, 1, TUNE_SOUND_FORMAT_PCM8, h.loop);
    if (result != TUNE_OK) return result;
  }

  result = song->allocTracks(tracks);
  if (result != TUNE_OK) return result;
  result = song->allocPatterns(song->mPatternCount);
  if (result != TUNE_OK) return result;
  const uint32_t rowBytes = static_cast<uint32_t>(tracks) * 4;
  unsigned char* rowData = static_cast<unsigned char*>(TUNE_MEMORY_ALLOC(rowBytes * CodecMod::kRows, 0x80));
  if (!rowData) return TUNE_ERR_MEMORY;
  for (int p = 0; p < song->mPatternCount && result == TUNE_OK; ++p) {
    const uint32_t offset = CodecMod::kHeaderBytes + static_cast<uint32_t>(p) * rowBytes * CodecMod::kRows;
    result = readAt(file, offset, rowData, rowBytes * CodecMod::kRows, &got);
    if (result == TUNE_OK && got < rowBytes * CodecMod::kRows) result = TUNE_ERR_FILE_EOF;
    for (uint32_t c = 0; result == TUNE_OK && c < static_cast<uint32_t>(tracks) * CodecMod::kRows; ++c) {
      const unsigned char* b = rowData + c * 4;
      TrackerNote& note = song->mPatterns[p].cells[c];
      note.sample = static_cast<uint8_t>((b[0] & 0xF0) + (b[2] >> 4));
      const int period = (b[0] & 0x0F) * 256 + b[1];
      note.note = 0;
      for (int i = 0; i < 108; ++i) {
        if (CodecMod::periodEntry(i + 24) <= period) {
          note.note = static_cast<uint8_t>(i + 1);
          break;
        }
      }
      note.volume = 0;
      note.effect = b[2] & 0x0F;
      note.parameter = b[3];
    }
  }
  TUNE_MEMORY_FREE(rowData);
  if (result != TUNE_OK) return result;

  // The sample data follows the patterns, unless it cannot: then it is taken to end the file.
  uint64_t dataOffset = CodecMod::kHeaderBytes + patternBytes;
  if (fileSize > totalSampleBytes + CodecMod::kHeaderBytes && fileSize < dataOffset + totalSampleBytes) {
    dataOffset = fileSize - totalSampleBytes;
  }
  for (int i = 0; i < CodecMod::kSamples; ++i) {
    TrackerSample& sample = song->mSamples[i];
    const uint32_t length = headers[i].length;
    if (sample.sound) {
      void* p1 = nullptr;
      void* p2 = nullptr;
      uint32_t l1 = 0, l2 = 0;
      result = sample.sound->lock(0, length, &p1, &p2, &l1, &l2);
      if (result != TUNE_OK) return result;
      // Data cut short by the end of the file reads as far as it goes; the rest stays silent.
      got = 0;
      if (dataOffset < fileSize) {
        result = readAt(file, static_cast<uint32_t>(dataOffset), p1, l1, &got);
      }
      if (got < l1) std::memset(static_cast<unsigned char*>(p1) + got, 0, l1 - got);
      sample.sound->unlock(p1, p2, l1, l2);
      if (result != TUNE_OK) return result;
    }
    dataOffset += length;
  }
  return song->finishOpen(mode, info, "TUNE MOD Target Unit");
}

TUNE_RESULT modOpen(CodecState* state, uint32_t mode, TUNE_CREATESOUNDEXINFO* info) {
  return loadMod(modOf(state), mode, info);
}

}  // namespace

TrackerVoice* CodecMod::voiceOf(TrackerTrack* track) {
  TrackerVoice* voice = track->currentVoice();
  if (voice) return voice;
  mScratchVoice.mSample = &mDummySample;
  return &mScratchVoice;
}

float CodecMod::outputVolume(const TrackerTrack* track, const TrackerVoice* voice) const {
  return static_cast<float>(voice->mVolume + voice->mVolumeDelta) / 64.0f * 0.5f * track->mVolumeScale;
}

void CodecMod::output(TrackerTrack* track, TrackerVoice* voice) {
  const int period = voice->mPeriod + voice->mPeriodDelta;
  const float frequency = period > 0 ? static_cast<float>(kClock / period) : static_cast<float>(kClock);
  applyVoice(voice, outputVolume(track, voice), frequency);
}

void CodecMod::tick(bool audible) {
  if (mTick == 0) {
    if (mFinished && !mKeepGoing) {
      stopAll();
    } else {
      if (mNextOrder >= 0) mOrder = mNextOrder;
      if (mNextRow >= 0) mRow = mNextRow;
      mNextOrder = mNextRow = -1;
      row(audible);
      settlePatternDelay();
      if (mNextRow == -1) {
        mNextRow = mRow + 1;
        if (mNextRow >= kRows) {
          mNextRow = 0;
          mNextOrder = mOrder + 1;
          if (mNextOrder >= mOrderCount) mNextOrder = mRestartOrder;
        }
      }
    }
  } else if (audible) {
    tickEffects();
  }
  if (mSpeed == 0 && mSpeedZeroEnds) {
    mFinished = 1;
    mTick = -1;
  } else if (mTick + 1 >= mSpeed + mPatternDelay) {
    mTick = 0;
    mPatternDelay = 0;
  } else {
    ++mTick;
  }
  mPCMPosition += static_cast<uint32_t>(mSamplesPerTick);
}

void CodecMod::row(bool audible) {
  TrackerNote* cells = startRow();
  if (!cells) return;
  bool jumped = false;
  for (int t = 0; t < mTrackCount; ++t) {
    const TrackerNote& note = cells[t];
    TrackerTrack* track = mTracks[t];
    TrackerVoice* voice = voiceOf(track);
    if (note.sample) track->mSampleIndex = static_cast<uint16_t>(note.sample - 1);
    TrackerSample* sample = sampleFor(track->mSampleIndex + 1);
    const int savedVolume = voice->mVolume;
    const int savedPeriod = voice->mPeriod;
    if (track->mLastEffect == 7 && note.effect != 7) voice->mVolume += voice->mVolumeDelta;
    track->mLastEffect = note.effect;
    voice->mVolumeDelta = 0;
    voice->mUpdateFlags = 0;
    if (note.note) {
      if (voice == &mScratchVoice && allocVoice(track, &voice) != TUNE_OK) voice = &mScratchVoice;
      track->mNote = note.note;
      track->mTargetPeriod = periodFor(note.note - 1, sample->baseFrequency);
      voice->mSample = sample;
      voice->mPan = track->mDefaultPan;
      if ((track->mWaveControl & 0x0F) < 4) track->mVibratoPosition = 0;
      if ((track->mWaveControl >> 4) < 4) track->mTremoloPosition = 0;
      if (note.effect != 3 && note.effect != 5) voice->mPeriod = track->mTargetPeriod;
      voice->mUpdateFlags = TrackerVoice::kStart;
    }
    if (note.sample) voice->mVolume = sample->defaultVolume;
    voice->mPeriodDelta = 0;
    voice->mUpdateFlags |= TrackerVoice::kFrequency | TrackerVoice::kVolume | TrackerVoice::kPan;
    rowEffect(track, voice, note, &jumped, savedVolume, savedPeriod);
    if (audible) output(track, voice);
  }
}

void CodecMod::positionJump(int parameter) {
  mNextOrder = parameter < mOrderCount ? parameter : 0;
  mNextRow = 0;
}

void CodecMod::patternBreak(int parameter, bool jumped) {
  const int target = (parameter >> 4) * 10 + (parameter & 0x0F);
  mNextRow = target > 63 ? 0 : target;
  if (!jumped) {
    mNextOrder = mOrder + 1;
    if (mNextOrder >= mOrderCount) mNextOrder = 0;
  } else if (mNextOrder >= mOrderCount) {
    mNextOrder = 0;
  }
}

void CodecMod::patternLoop(TrackerTrack* track, int y) {
  if (y == 0) {
    track->mLoopRow = mRow;
    return;
  }
  track->mLoopCount = track->mLoopCount == 0 ? y : track->mLoopCount - 1;
  if (track->mLoopCount) {
    mNextRow = track->mLoopRow;
    clearVisited(mOrder, track->mLoopRow, mRow);
  }
}

void CodecMod::rowEffect(TrackerTrack* track, TrackerVoice* voice, const TrackerNote& note, bool* jumped,
                         int savedVolume, int savedPeriod) {
  const int parameter = note.parameter;
  const int x = parameter >> 4;
  const int y = parameter & 0x0F;
  switch (note.effect) {
    case 0x3:
      if (parameter) track->mPortaSpeed = static_cast<uint8_t>(parameter);
      [[fallthrough]];
    case 0x5:
      track->mPortaTarget = track->mTargetPeriod;
      voice->mUpdateFlags &= ~(TrackerVoice::kStart | TrackerVoice::kFrequency);
      break;
    case 0x4:
      if (x) track->mVibratoSpeed = static_cast<uint8_t>(x);
      if (y) track->mVibratoDepth = static_cast<uint8_t>(y);
      break;
    case 0x7:
      if (x) track->mTremoloSpeed = static_cast<uint8_t>(x);
      if (y) track->mTremoloDepth = static_cast<uint8_t>(y);
      voice->mUpdateFlags &= ~TrackerVoice::kVolume;
      break;
    case 0x8:
      voice->mPan = 2 * parameter;
      voice->mUpdateFlags |= TrackerVoice::kPan;
      break;
    case 0x9: {
      if (parameter) track->mOffsetMemory = static_cast<uint8_t>(parameter);
      const TrackerSample* sample = voice->mSample;
      const uint32_t end = sample->loopStart + sample->loopLength;
      uint32_t offset = track->mOffsetMemory * 256u;
      if (offset >= end) offset = end ? end - 1 : 0;
      voice->mStartOffset = offset;
      break;
    }
    case 0xB:
      positionJump(parameter);
      *jumped = true;
      break;
    case 0xC:
      voice->mVolume = parameter;
      break;
    case 0xD:
      patternBreak(parameter, *jumped);
      break;
    case 0xE:
      switch (x) {
        case 0x1:
          voice->mPeriod -= y * 4;
          break;
        case 0x2:
          voice->mPeriod += y * 4;
          break;
        case 0x4:
          track->mWaveControl = static_cast<uint8_t>((track->mWaveControl & 0xF0) | y);
          break;
        case 0x5:
          if (voice->mSample != &mDummySample) finetuneToFrequency(y, &voice->mSample->baseFrequency);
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
          voice->mVolume = std::min(voice->mVolume + y, 64);
          break;
        case 0xB:
          voice->mVolume = std::max(voice->mVolume - y, 0);
          break;
        case 0xD:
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
    case 0xF:
      if (parameter > 31) {
        setBPM(parameter);
      } else if (parameter > 0) {
        mSpeed = parameter;
      }
      break;
    default:
      break;
  }
}

int CodecMod::waveValue(int wave, int position, bool randomWave) {
  switch (wave) {
    case 0:
      return kSine[position & 31];
    case 1: {
      const int ramp = (position & 31) * 8;
      return position < 0 ? 255 - ramp : ramp;
    }
    case 2:
      return 255;
    default:
      if (!randomWave) return kSine[position & 31];
      gGlobal->mRandomSeed = gGlobal->mRandomSeed * 214013u + 2531011u;
      return static_cast<int>((gGlobal->mRandomSeed >> 16) & 255);
  }
}

void CodecMod::portamentoStep(TrackerTrack* track, TrackerVoice* voice) {
  const int step = track->mPortaSpeed * 4;
  if (voice->mPeriod < track->mPortaTarget) {
    voice->mPeriod = std::min(voice->mPeriod + step, track->mPortaTarget);
  } else if (voice->mPeriod > track->mPortaTarget) {
    voice->mPeriod = std::max(voice->mPeriod - step, track->mPortaTarget);
  }
  voice->mUpdateFlags |= TrackerVoice::kFrequency;
}

void CodecMod::vibratoStep(TrackerTrack* track, TrackerVoice* voice, bool fine) {
  const int position = track->mVibratoPosition;
  const int value = waveValue(track->mWaveControl & 3, position, true);
  int delta = (value * track->mVibratoDepth) >> 7;
  if (!fine) delta *= 4;
  voice->mPeriodDelta = position < 0 ? -delta : delta;
  int next = position + track->mVibratoSpeed;
  if (next > 31) next -= 64;
  track->mVibratoPosition = static_cast<int8_t>(next);
  voice->mUpdateFlags |= TrackerVoice::kFrequency;
}

void CodecMod::tremoloStep(TrackerTrack* track, TrackerVoice* voice, bool randomWave) {
  const int position = track->mTremoloPosition;
  const int value = waveValue((track->mWaveControl >> 4) & 3, position, randomWave);
  const int delta = (value * track->mTremoloDepth) >> 6;
  if (position < 0) {
    voice->mVolumeDelta = voice->mVolume - delta < 0 ? -voice->mVolume : -delta;
  } else {
    voice->mVolumeDelta = voice->mVolume + delta > 64 ? 64 - voice->mVolume : delta;
  }
  int next = position + track->mTremoloSpeed;
  if (next > 31) next -= 64;
  track->mTremoloPosition = static_cast<int8_t>(next);
  voice->mUpdateFlags |= TrackerVoice::kVolume;
}

void CodecMod::arpeggio(TrackerTrack* track, TrackerVoice* voice, int parameter) {
  const int step = mTick % 3;
  const int note0 = std::max(track->mNote - 1, 0);
  const uint32_t base = voice->mSample->baseFrequency;
  if (step == 0) {
    voice->mPeriodDelta = 0;
  } else {
    const int offset = step == 1 ? parameter >> 4 : parameter & 0x0F;
    voice->mPeriodDelta = periodFor(note0 + offset, base) - periodFor(note0, base);
  }
  voice->mUpdateFlags |= TrackerVoice::kFrequency;
}

void CodecMod::tickEffects() {
  TrackerNote* cells = cellsAt(mOrder, mRow);
  if (!cells) return;
  for (int t = 0; t < mTrackCount; ++t) {
    const TrackerNote& note = cells[t];
    TrackerTrack* track = mTracks[t];
    TrackerVoice* voice = voiceOf(track);
    voice->mVolumeDelta = voice->mPeriodDelta = 0;
    voice->mUpdateFlags = 0;
    const int parameter = note.parameter;
    const int x = parameter >> 4;
    const int y = parameter & 0x0F;
    auto volumeSlide = [&]() {
      voice->mVolume = x ? std::min(voice->mVolume + x, 64) : std::max(voice->mVolume - y, 0);
      voice->mUpdateFlags |= TrackerVoice::kVolume;
    };
    switch (note.effect) {
      case 0x0:
        if (parameter) arpeggio(track, voice, parameter);
        break;
      case 0x1:
        voice->mPeriod = std::max(voice->mPeriod - parameter * 4, kMinPeriod);
        voice->mUpdateFlags |= TrackerVoice::kFrequency;
        break;
      case 0x2:
        voice->mPeriod = std::min(voice->mPeriod + parameter * 4, 1 << 20);
        voice->mUpdateFlags |= TrackerVoice::kFrequency;
        break;
      case 0x3:
        portamentoStep(track, voice);
        break;
      case 0x4:
        vibratoStep(track, voice, false);
        break;
      case 0x5:
        portamentoStep(track, voice);
        volumeSlide();
        break;
      case 0x6:
        vibratoStep(track, voice, false);
        volumeSlide();
        break;
      case 0x7:
        tremoloStep(track, voice, false);
        break;
      case 0xA:
        volumeSlide();
        break;
      case 0xE:
        if (x == 0x9 && y && mTick % y == 0) {
          voice->mUpdateFlags |= TrackerVoice::kStart | TrackerVoice::kVolume | TrackerVoice::kPan;
        } else if (x == 0xC && mTick == y) {
          voice->mVolume = 0;
          voice->mUpdateFlags |= TrackerVoice::kVolume;
        } else if (x == 0xD && mTick == y) {
          if (voice == &mScratchVoice && allocVoice(track, &voice) != TUNE_OK) voice = &mScratchVoice;
          TrackerSample* sample = sampleFor(track->mSampleIndex + 1);
          voice->mSample = sample;
          if (note.sample) voice->mVolume = sample->defaultVolume;
          voice->mPan = track->mDefaultPan;
          voice->mPeriod = track->mTargetPeriod;
          voice->mUpdateFlags = TrackerVoice::kStart | TrackerVoice::kVolume | TrackerVoice::kPan |
                                TrackerVoice::kFrequency;
        }
        break;
      default:
        break;
    }
    output(track, voice);
  }
}

}  // namespace TUNE
