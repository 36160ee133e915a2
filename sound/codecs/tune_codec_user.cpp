/*
 * Opens a raw PCM stream described by the caller and reports its format without moving any sample
 * data. getDescription hands out the function table, construct builds the codec in memory it is
 * given, and userOpen checks the creation info and fills mWave. Reads, position changes and close
 * then succeed without touching the codec.
 */
#include "sound/codecs/tune_codec_user.h"

#include <cstring>
#include <new>

#include "sound/core/tune_file.h"

namespace TUNE {

namespace {

CodecUser* userOf(CodecState* state) {
  return static_cast<CodecUser*>(state->codec);
}

Codec* construct(void* memory) {
  return new (memory) CodecUser();
}

TUNE_RESULT userOpen(CodecState* state, uint32_t, TUNE_CREATESOUNDEXINFO* info) {
  CodecUser* user = userOf(state);
  user->mType = TUNE_SOUND_TYPE_USER;
  if (!info || !user->mFile) return TUNE_ERR_INVALID_PARAM;
  TUNE_RESULT result = user->mFile->seek(0, 0);
  if (result != TUNE_OK) return result;
  // The range test relies on the PCM format values lying in order from PCM8 to PCMFLOAT.
  const int format = info->format;
  if (format < TUNE_SOUND_FORMAT_PCM8 || format > TUNE_SOUND_FORMAT_PCMFLOAT) return TUNE_ERR_FORMAT;
  if (info->numchannels < 1) return TUNE_ERR_INVALID_PARAM;
  uint32_t size = 0;
  result = user->mFile->getSize(&size);
  if (result != TUNE_OK) return result;
  if (info->length) user->mFlags |= CodecUser::kFlagLengthGiven;

  CodecWaveFormat& wave = user->mWave;
  std::memset(&wave, 0, sizeof(wave));
  wave.format = format;
  wave.channels = info->numchannels;
  wave.frequency = info->defaultfrequency;
  wave.lengthbytes = size;
  wave.lengthpcm = bytesToSamples(format, info->length, info->numchannels);
  // Bytes of one frame across all channels: two channels at 16 bits give 4.
  wave.blockalign = static_cast<uint32_t>(info->numchannels * soundFormatBits(format) / 8);
  user->mDataStart = 0;
  state->numsubsounds = 0;
  // The state points into the codec object, so the format is valid only while the codec lives.
  state->waveformat = &wave;
  return TUNE_OK;
}

TUNE_RESULT userClose(CodecState*) {
  return TUNE_OK;
}

// The sound system fills user sounds from the caller's callback; here every byte counts as read.
TUNE_RESULT userRead(CodecState*, void*, uint32_t bytes, uint32_t* bytesRead) {
  if (bytesRead) *bytesRead = bytes;
  return TUNE_OK;
}

TUNE_RESULT userSetPosition(CodecState*, int, uint32_t, uint32_t) {
  return TUNE_OK;
}

}  // namespace

const CodecDescription* CodecUser::getDescription() {
  static CodecDescription description;
  // The one static object is rewritten on each call and every caller gets the same pointer, so
  // changes made through it do not survive the next call.
  description = CodecDescription{};
  description.name = "TUNE User Reader Codec";
  description.version = kVersion;
  description.timeunits = TUNE_TIMEUNIT_PCM;
  description.open = userOpen;
  description.close = userClose;
  description.read = userRead;
  description.setposition = userSetPosition;
  description.priority = -1;
  description.mType = TUNE_SOUND_TYPE_USER;
  description.mSize = sizeof(CodecUser);
  description.mConstruct = construct;
  return &description;
}

}  // namespace TUNE
