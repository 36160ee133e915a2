#include "sound/codecs/tune_codec_flac.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_file.h"
#include "sound/core/tune_metadata.h"

namespace TUNE {

namespace {

CodecFlac* flacOf(CodecState* state) {
  return static_cast<CodecFlac*>(state->codec);
}

FLAC__StreamDecoder* decoderOf(CodecFlac* flac) {
  return static_cast<FLAC__StreamDecoder*>(flac->mDecoder);
}

Codec* construct(void* memory) {
  return new (memory) CodecFlac();
}

FLAC__StreamDecoderReadStatus readCallback(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                           void* client) {
  auto* flac = static_cast<CodecFlac*>(client);
  uint32_t got = 0;
  File* file = flac->mFile;
  TUNE_RESULT result = file->read(buffer, 1, static_cast<uint32_t>(*bytes), &got);
  if (result == TUNE_ERR_NOTREADY && got == 0) {
    // The library needs bytes of a frame it began, which it cannot leave half read: they are
    // waited for (a frame longer than a block of the file's; see frameIsThere).
    file->clearFlag(File::kNoWait);
    result = file->read(buffer, 1, static_cast<uint32_t>(*bytes), &got);
    file->setFlag(File::kNoWait);
  }
  *bytes = got;
  if (got > 0) return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
  if (result == TUNE_OK || result == TUNE_ERR_FILE_EOF || result == TUNE_ERR_FILE_BAD)
    return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
  return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
}

FLAC__StreamDecoderSeekStatus seekCallback(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client) {
  auto* flac = static_cast<CodecFlac*>(client);
  if (!flac->mFile->hasFlag(File::kSeekable)) return FLAC__STREAM_DECODER_SEEK_STATUS_UNSUPPORTED;
  return flac->mFile->seek(static_cast<int64_t>(offset), 0) == TUNE_OK ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                                      : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}

FLAC__StreamDecoderTellStatus tellCallback(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client) {
  uint32_t position = 0;
  if (static_cast<CodecFlac*>(client)->mFile->tell(&position) != TUNE_OK)
    return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
  *offset = position;
  return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus lengthCallback(const FLAC__StreamDecoder*, FLAC__uint64* length, void* client) {
  auto* flac = static_cast<CodecFlac*>(client);
  if (!flac->mFileSize) return FLAC__STREAM_DECODER_LENGTH_STATUS_ERROR;
  *length = flac->mFileSize;
  return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool eofCallback(const FLAC__StreamDecoder*, void* client) {
  auto* flac = static_cast<CodecFlac*>(client);
  uint32_t position = 0;
  if (flac->mFile->tell(&position) != TUNE_OK) return true;
  return flac->mFileSize && position >= flac->mFileSize;
}

FLAC__StreamDecoderWriteStatus writeCallback(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                             const FLAC__int32* const channels[], void* client) {
  auto* flac = static_cast<CodecFlac*>(client);
  const uint32_t samples = frame->header.blocksize;
  const auto channelCount = static_cast<uint32_t>(flac->mWave.channels);
  // The buffer holds the stream's longest block in its own layout; a frame that breaks either
  // promise is a broken file, not something to squeeze in.
  if (!flac->mPCMBuffer || samples > flac->mMaxBlockSize || frame->header.channels != channelCount ||
      static_cast<int>(frame->header.bits_per_sample) != flac->mBits) {
    flac->mBadFrame = true;
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  const uint32_t bytesPerSample = static_cast<uint32_t>(flac->mBits) / 8;
  unsigned char* out = flac->mPCMBuffer;
  for (uint32_t i = 0; i < samples; ++i) {
    for (uint32_t c = 0; c < channelCount; ++c) {
      const auto value = static_cast<uint32_t>(channels[c][i]);
      for (uint32_t b = 0; b < bytesPerSample; ++b) *out++ = static_cast<unsigned char>(value >> (8 * b));
    }
  }
  flac->mPCMBufferFilled = samples * channelCount * bytesPerSample;
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void addComment(CodecFlac* flac, const FLAC__StreamMetadata_VorbisComment_Entry& entry) {
  if (!entry.entry || entry.length >= CodecFlac::kLongestComment) return;
  const std::string text(reinterpret_cast<const char*>(entry.entry), entry.length);
  const size_t equals = text.find('=');
  if (equals == std::string::npos) return;
  const std::string name = text.substr(0, equals);
  const std::string value = text.substr(equals + 1);
  flac->metaData(TUNE_TAGTYPE_VORBISCOMMENT, name.c_str(), value.c_str(), static_cast<uint32_t>(value.size()) + 1,
                 TUNE_TAGDATATYPE_STRING, false);
}

void metadataCallback(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client) {
  auto* flac = static_cast<CodecFlac*>(client);
  if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO) {
    const FLAC__StreamMetadata_StreamInfo& info = metadata->data.stream_info;
    CodecWaveFormat* wave = &flac->mWave;
    flac->mBits = static_cast<int>(info.bits_per_sample);
    switch (info.bits_per_sample) {
      case 8: wave->format = TUNE_SOUND_FORMAT_PCM8; break;
      case 16: wave->format = TUNE_SOUND_FORMAT_PCM16; break;
      case 24: wave->format = TUNE_SOUND_FORMAT_PCM24; break;
      case 32: wave->format = TUNE_SOUND_FORMAT_PCM32; break;
      default: wave->format = TUNE_SOUND_FORMAT_NONE; break;
    }
    wave->channels = static_cast<int>(info.channels);
    wave->frequency = static_cast<int>(info.sample_rate);
    wave->lengthpcm = info.total_samples > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(info.total_samples);
    flac->mMaxBlockSize = info.max_blocksize;
    flac->mMaxFrameSize = info.max_framesize;
  } else if (metadata->type == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
    const FLAC__StreamMetadata_VorbisComment& comments = metadata->data.vorbis_comment;
    for (FLAC__uint32 i = 0; i < comments.num_comments; ++i) addComment(flac, comments.comments[i]);
  }
}

void errorCallback(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

void deleteDecoder(CodecFlac* flac) {
  if (!flac->mDecoder) return;
  FLAC__stream_decoder_finish(decoderOf(flac));
  FLAC__stream_decoder_delete(decoderOf(flac));
  flac->mDecoder = nullptr;
}

// Reads the metadata and sizes the block buffer from the stream's longest frame.
TUNE_RESULT startDecoder(CodecFlac* flac) {
  FLAC__StreamDecoder* decoder = decoderOf(flac);
  FLAC__stream_decoder_set_md5_checking(decoder, false);
  FLAC__stream_decoder_set_metadata_respond(decoder, FLAC__METADATA_TYPE_VORBIS_COMMENT);
  if (FLAC__stream_decoder_init_stream(decoder, readCallback, seekCallback, tellCallback, lengthCallback,
                                       eofCallback, writeCallback, metadataCallback, errorCallback,
                                       flac) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
    return TUNE_ERR_FILE_BAD;
  if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder)) return TUNE_ERR_FILE_BAD;

  CodecWaveFormat* wave = &flac->mWave;
  // Depths with no sample format here (12, 20 bits and the like) cannot be delivered.
  if (wave->format == TUNE_SOUND_FORMAT_NONE) return TUNE_ERR_FORMAT;
  if (wave->channels < 1 || wave->frequency < 1 || flac->mMaxBlockSize < 1) return TUNE_ERR_FILE_BAD;
  const auto bytesPerSample = static_cast<uint32_t>(flac->mBits / 8);
  wave->blockalign = bytesPerSample * static_cast<uint32_t>(wave->channels);
  wave->lengthbytes = flac->mFileSize;
  flac->mDataStart = 0;
  flac->mState.waveformat = wave;
  const TUNE_RESULT result = flac->allocatePCMBuffer(flac->mMaxBlockSize * wave->blockalign);
  if (result != TUNE_OK) return result;
  // The library cannot leave a frame half read: a stream's file holds a whole frame in a block.
  flac->mLongestRead = flac->longestFrameBytes() + CodecFlac::kLookAheadBytes;
  flac->mState.numsubsounds = 0;
  return TUNE_OK;
}

TUNE_RESULT flacOpen(CodecState* state, uint32_t, TUNE_CREATESOUNDEXINFO*) {
  CodecFlac* flac = flacOf(state);
  flac->mType = TUNE_SOUND_TYPE_FLAC;
  File* file = flac->mFile;
  if (!file) return TUNE_ERR_INVALID_PARAM;
  TUNE_RESULT result = file->seek(0, 0);
  if (result != TUNE_OK) return result;
  char magic[4];
  uint32_t got = 0;
  result = file->read(magic, 1, 4, &got);
  if (got != 4) return TUNE_ERR_FILE_BAD;
  if (std::memcmp(magic, "fLaC", 4) != 0) return TUNE_ERR_FORMAT;
  if (file->getSize(&flac->mFileSize) != TUNE_OK) flac->mFileSize = 0;
  result = file->seek(0, 0);
  if (result != TUNE_OK) return result;

  FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
  if (!decoder) return TUNE_ERR_FILE_BAD;
  flac->mDecoder = decoder;
  // A stream refused from here on gives its decoder back at once.
  result = startDecoder(flac);
  if (result != TUNE_OK) deleteDecoder(flac);
  return result;
}

TUNE_RESULT flacClose(CodecState* state) {
  CodecFlac* flac = flacOf(state);
  deleteDecoder(flac);
  if (flac->mPCMBufferMemory) TUNE_MEMORY_FREE(flac->mPCMBufferMemory);
  flac->mPCMBufferMemory = nullptr;
  flac->mPCMBuffer = nullptr;
  flac->mPCMBufferSize = 0;
  state->waveformat = nullptr;
  return TUNE_OK;
}

// Whether the next frame can be decoded without waiting on the file: what the library holds of it
// (the bytes between where the frame starts and where the file stands) and what the file holds
// after that give its longest possible size. A stream's file holds that in a block (mLongestRead);
// a file of smaller blocks (a frame longer than its header says) has the frame begun once it holds
// a block, and the rest of it waited for.
bool frameIsThere(CodecFlac* flac, FLAC__StreamDecoder* decoder) {
  File* file = flac->mFile;
  const uint32_t ready = file->bytesReady();
  if (ready == File::kAllReady) return true;
  uint64_t held = 0;
  FLAC__uint64 frameStart = 0;
  uint32_t position = 0;
  if (FLAC__stream_decoder_get_decode_position(decoder, &frameStart) && file->tell(&position) == TUNE_OK &&
      position > frameStart) {
    held = position - frameStart;
  }
  const uint64_t needed = std::min<uint64_t>(flac->mLongestRead, file->mBlockSize);
  return held >= needed || file->holdsAhead(needed - held);
}

TUNE_RESULT flacRead(CodecState* state, void*, uint32_t, uint32_t* bytesRead) {
  CodecFlac* flac = flacOf(state);
  *bytesRead = 0;
  FLAC__StreamDecoder* decoder = decoderOf(flac);
  if (!decoder) return TUNE_ERR_INVALID_PARAM;
  if (!flac->mSeekDecoded) {
    // A network stream's own reader may not wait on the server, and the library cannot leave a
    // frame half read: a frame is begun only once the file holds all of it.
    if (flac->mFile->hasFlag(File::kNoWait) && !frameIsThere(flac, decoder)) return TUNE_ERR_NOTREADY;
    flac->mPCMBufferFilled = 0;
    const bool decoded = FLAC__stream_decoder_process_single(decoder);
    if (flac->mBadFrame) return TUNE_ERR_FILE_BAD;
    if (FLAC__stream_decoder_get_state(decoder) == FLAC__STREAM_DECODER_END_OF_STREAM) return TUNE_ERR_FILE_EOF;
    if (!decoded) return TUNE_ERR_FILE_BAD;
  }
  flac->mSeekDecoded = false;
  *bytesRead = flac->mPCMBufferFilled;
  return TUNE_OK;
}

TUNE_RESULT flacSetPosition(CodecState* state, int, uint32_t position, uint32_t) {
  CodecFlac* flac = flacOf(state);
  FLAC__StreamDecoder* decoder = decoderOf(flac);
  if (!decoder) return TUNE_ERR_INVALID_PARAM;
  // A source that cannot seek goes on from where it stands.
  if (!flac->mFile->hasFlag(File::kSeekable)) return TUNE_OK;
  flac->mSeekDecoded = false;
  flac->mPCMBufferFilled = 0;
  if (!FLAC__stream_decoder_seek_absolute(decoder, position)) {
    // A failed seek leaves the decoder needing a flush before it can go on.
    FLAC__stream_decoder_flush(decoder);
    return flac->mBadFrame ? TUNE_ERR_FILE_BAD : TUNE_ERR_INTERNAL;
  }
  flac->mSeekDecoded = true;
  return TUNE_OK;
}

}  // namespace

const CodecDescription* CodecFlac::getDescription() {
  static CodecDescription description;
  description = CodecDescription{};
  description.name = "TUNE FLAC Codec";
  description.version = kVersion;
  description.timeunits = TUNE_TIMEUNIT_PCM;
  description.open = flacOpen;
  description.close = flacClose;
  description.read = flacRead;
  description.setposition = flacSetPosition;
  description.priority = -1;
  description.mType = TUNE_SOUND_TYPE_FLAC;
  description.mSize = sizeof(CodecFlac);
  description.mConstruct = construct;
  return &description;
}

}  // namespace TUNE
