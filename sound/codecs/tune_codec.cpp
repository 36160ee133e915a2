/*
 * Runs every sound format through one frame: it builds an instance from a CodecDescription, hands
 * it a file and turns calls on the instance into the description's callbacks. Reads go straight to
 * the read callback or, once allocatePCMBuffer has set up a block buffer, through that buffer;
 * fillTail and takeTail add a second holding area on top of read. Seeks convert the caller's unit
 * to one the callback takes and first drop both areas, since their bytes belong to the old
 * position. Tags from the callbacks and from the file meet in one list, and release tears
 * everything down, the instance included.
 */
#include "sound/codecs/tune_codec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_file.h"
#include "sound/core/tune_metadata.h"

namespace TUNE {

namespace {
constexpr uint32_t kCodecMemoryKind = 0x80;

Codec* constructPlainCodec(void* memory) {
  return new (memory) Codec();
}

uint32_t bitsOf(int format) {
  return static_cast<uint32_t>(soundFormatBits(format));
}

// PCM bytes to samples by the format's block rules; formats 9 to 11 and 0 channels pass through.
uint32_t pcmBytesToSamples(const CodecWaveFormat& wave, uint32_t bytes) {
  if (wave.format == TUNE_SOUND_FORMAT_NONE) return 0;
  if (wave.channels <= 0 || wave.format >= TUNE_SOUND_FORMAT_XMA) return bytes;
  return bytesToSamples(wave.format, bytes, wave.channels);
}

// Plain PCM is worked out in 64 bits and held at the largest 32-bit value instead of wrapping:
// 1000 samples of 16-bit stereo give 1000 * 16 / 8 * 2 = 4000 bytes. Formats from GCADPCM up to
// XMA come in blocks, so samplesToBytes does the sum for them.
uint32_t samplesToPCMBytes(const CodecWaveFormat& wave, uint32_t samples) {
  if (wave.format == TUNE_SOUND_FORMAT_NONE) return 0;
  if (wave.channels <= 0 || wave.format >= TUNE_SOUND_FORMAT_XMA) return samples;
  if (wave.format >= TUNE_SOUND_FORMAT_GCADPCM) return samplesToBytes(wave.format, samples, wave.channels);
  const uint64_t bytes =
      static_cast<uint64_t>(samples) * bitsOf(wave.format) / 8 * static_cast<uint32_t>(wave.channels);
  return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

// For example, 1500 ms at 44100 Hz gives 1.5 * 44100 = 66150 samples. The sum is in single
// precision, so results above 16777216 are no longer exact to the sample.
uint32_t msToSamples(const CodecWaveFormat& wave, uint32_t ms) {
  return static_cast<uint32_t>(static_cast<float>(ms) / 1000.0f * static_cast<float>(wave.frequency));
}
}  // namespace

// Sets the two back pointers: from the list node to its codec, and from the state to the instance,
// which callbacks use to find their own class.
Codec::Codec() {
  mNode.mNodeData = this;
  mGlobal = gGlobal;
  mState.codec = this;
}

TUNE_RESULT Codec::create(const CodecDescription* description, SystemI* system, Codec** out) {
  if (!description || !out) return TUNE_ERR_INVALID_PARAM;
  *out = nullptr;
  // A negative or too small mSize still gives room for the Codec base.
  const uint32_t size =
      std::max<uint32_t>(static_cast<uint32_t>(std::max(description->mSize, 0)), sizeof(Codec));
  void* memory = TUNE_MEMORY_CALLOC(size, kCodecMemoryKind);
  if (!memory) return TUNE_ERR_MEMORY;
  Codec* codec = description->mConstruct ? description->mConstruct(memory) : constructPlainCodec(memory);
  // These fields are set after construction because the constructor's own initialisers would reset
  // mState and mDescription.
  codec->mSystem = system;
  codec->mDescription = *description;
  codec->mState.fileread = defaultFileRead;
  codec->mState.fileseek = defaultFileSeek;
  codec->mState.metadata = defaultMetadata;
  // Changes only the instance's copy; the caller's description keeps its null.
  if (!codec->mDescription.getwaveformat) codec->mDescription.getwaveformat = defaultGetWaveFormat;
  *out = codec;
  return TUNE_OK;
}

// The codec owns the file from here on: release closes and destroys it. A file set earlier is not
// closed here, and a null file gives size 0.
void Codec::setFile(File* file) {
  mFile = file;
  mState.filehandle = file;
  uint32_t size = 0;
  if (file) file->getSize(&size);
  mState.filesize = size;
}

TUNE_RESULT Codec::release() {
  // The close callback runs first, while the file, the wave formats and the state are still there
  // for it to use. Its result does not stop the teardown.
  if (mDescription.close) mDescription.close(&mState);
  if (mFile) {
    mFile->close();
    File::destroy(mFile);
    mFile = nullptr;
    mState.filehandle = nullptr;
  }
  // Only the TSB type leaves this memory to the frame; aiffClose, for one, frees its own and nulls
  // the pointer.
  if (mWaveFormatMemory && mType == TUNE_SOUND_TYPE_TSB) {
    TUNE_MEMORY_FREE(mWaveFormatMemory);
    mWaveFormatMemory = nullptr;
  }
  if (mMetadata) {
    mMetadata->release();
    mMetadata = nullptr;
  }
  if (mPCMBufferMemory) {
    TUNE_MEMORY_FREE(mPCMBufferMemory);
    mPCMBufferMemory = nullptr;
    mPCMBuffer = nullptr;
  }
  if (mTail) {
    TUNE_MEMORY_FREE(mTail);
    mTail = nullptr;
  }
  // The instance was placement-constructed in TUNE_MEMORY_CALLOC memory, so the destructor is
  // called by hand and the memory goes back to the same allocator. No member may be touched after
  // this.
  this->~Codec();
  TUNE_MEMORY_FREE(this);
  return TUNE_OK;
}

// Two pointers are kept: mPCMBufferMemory to free, mPCMBuffer to use. If the allocation fails, the
// buffer stays null with size 0, and read goes directly to the callback.
TUNE_RESULT Codec::allocatePCMBuffer(uint32_t bytes) {
  if (mPCMBufferMemory) TUNE_MEMORY_FREE(mPCMBufferMemory);
  mPCMBufferMemory = TUNE_MEMORY_CALLOC(bytes + 16, kCodecMemoryKind);
  mPCMBuffer = nullptr;
  mPCMBufferSize = 0;
  resetPCMBuffer();
  if (!mPCMBufferMemory) return TUNE_ERR_MEMORY;
  const auto address = reinterpret_cast<uintptr_t>(mPCMBufferMemory);
  // Rounds up to the next multiple of 16, at most 15 bytes on, which the 16 spare bytes cover:
  // 0x1008 becomes 0x1010.
  mPCMBuffer = reinterpret_cast<unsigned char*>((address + 15) & ~static_cast<uintptr_t>(15));
  mPCMBufferSize = bytes;
  return TUNE_OK;
}

// With a block buffer, a request is pieced together from whole decoded blocks. With 4096-byte
// blocks, a read of 6000 takes all of the first and 1904 bytes of the second; the next read starts
// with the 2192 left over. An error in a later block is returned beside the bytes already copied,
// so callers must look at both.
TUNE_RESULT Codec::read(void* buffer, uint32_t bytes, uint32_t* bytesRead) {
  uint32_t dummy = 0;
  if (!bytesRead) bytesRead = &dummy;
  *bytesRead = 0;
  if (!mDescription.read) return TUNE_ERR_UNSUPPORTED;
  if (!mPCMBuffer || !mPCMBufferSize) {
    TUNE_RESULT result = mDescription.read(&mState, buffer, bytes, bytesRead);
    if (*bytesRead > bytes) *bytesRead = bytes;
    if (result == TUNE_OK) getFileMetadata();
    return result;
  }
  if (bytes == 0) return TUNE_OK;

  auto* out = static_cast<unsigned char*>(buffer);
  uint32_t done = 0;
  bool filled = false;
  TUNE_RESULT result = TUNE_OK;
  while (done < bytes) {
    // Position 0 means that nothing is left to serve, so a new block is decoded. This is why the
    // position goes back to 0 once a block is used up.
    if (mPCMBufferPosition == 0) {
      uint32_t got = 0;
      result = mDescription.read(&mState, mPCMBuffer, mPCMBufferSize, &got);
      mPCMBufferFilled = std::min(got, mPCMBufferSize);
      filled = true;
      if (result != TUNE_OK) break;
    }
    const uint32_t available =
        mPCMBufferFilled > mPCMBufferPosition ? mPCMBufferFilled - mPCMBufferPosition : 0;
    const uint32_t copy = std::min(bytes - done, available);
    // A decoder that answers OK with no bytes would otherwise keep this loop running forever; the
    // caller gets a short count instead.
    if (copy == 0) break;
    std::memcpy(out + done, mPCMBuffer + mPCMBufferPosition, copy);
    done += copy;
    mPCMBufferPosition += copy;
    if (mPCMBufferPosition >= mPCMBufferFilled) mPCMBufferPosition = 0;
  }
  if (filled) getFileMetadata();
  *bytesRead = done;
  return result;
}

// The tail memory only grows, so a smaller block reuses it. Old contents are dropped first, and
// bytes decoded before an error still count as filled.
TUNE_RESULT Codec::fillTail(uint32_t block, uint32_t* decoded) {
  *decoded = 0;
  mTailPosition = mTailFilled = 0;
  if (block > mTailSize) {
    if (mTail) TUNE_MEMORY_FREE(mTail);
    mTail = static_cast<unsigned char*>(TUNE_MEMORY_ALLOC(block, kCodecMemoryKind));
    mTailSize = mTail ? block : 0;
    if (!mTail) return TUNE_ERR_MEMORY;
  }
  const TUNE_RESULT result = read(mTail, block, decoded);
  *decoded = std::min(*decoded, block);
  mTailFilled = *decoded;
  return result;
}

uint32_t Codec::takeTail(void* out, uint32_t bytes) {
  // mTailPosition never passes mTailFilled, so the subtraction cannot wrap. An empty tail gives 0
  // and returns before mTail, which may be null, is used.
  const uint32_t copy = std::min(bytes, mTailFilled - mTailPosition);
  if (copy == 0) return 0;
  std::memcpy(out, mTail + mTailPosition, copy);
  mTailPosition += copy;
  if (mTailPosition >= mTailFilled) mTailPosition = mTailFilled = 0;
  return copy;
}

TUNE_RESULT Codec::getWaveFormat(int index, CodecWaveFormat* format) {
  if (!mDescription.getwaveformat) return TUNE_ERR_UNSUPPORTED;
  return mDescription.getwaveformat(&mState, index, format);
}

// Picks the callback's unit in the order PCM, PCM bytes, milliseconds, and converts to the first
// one the description lists. For a codec that takes only PCM bytes, 500 ms of 48000 Hz 16-bit
// stereo becomes 24000 samples, then 96000 bytes. A unit with no conversion passes unchanged if
// the description lists it and is TUNE_ERR_FORMAT if not.
TUNE_RESULT Codec::setPosition(int subsound, uint32_t position, uint32_t unit) {
  if (mState.numsubsounds != 0 && subsound >= mState.numsubsounds) return TUNE_ERR_INVALID_POSITION;
  if (!mDescription.setposition) return TUNE_ERR_UNSUPPORTED;
  if (subsound < 0) subsound = mSubSoundIndex;
  // A single sound has just index 0, whatever the caller passed.
  if (mState.numsubsounds == 0) subsound = 0;

  CodecWaveFormat wave{};
  TUNE_RESULT result = getWaveFormat(subsound, &wave);
  if (result != TUNE_OK) return result;

  const uint32_t units = mDescription.timeunits;
  if (units & TUNE_TIMEUNIT_PCM) {
    if (unit == TUNE_TIMEUNIT_PCMBYTES) {
      position = pcmBytesToSamples(wave, position);
      unit = TUNE_TIMEUNIT_PCM;
    } else if (unit == TUNE_TIMEUNIT_MS) {
      position = msToSamples(wave, position);
      unit = TUNE_TIMEUNIT_PCM;
    } else if (!(units & unit)) {
      return TUNE_ERR_FORMAT;
    }
  } else if (units & TUNE_TIMEUNIT_PCMBYTES) {
    // Milliseconds go by way of samples: this step leaves the unit as PCM, and the next test turns
    // it into bytes.
    if (unit == TUNE_TIMEUNIT_MS) {
      position = msToSamples(wave, position);
      unit = TUNE_TIMEUNIT_PCM;
    }
    if (unit == TUNE_TIMEUNIT_PCM) {
      position = samplesToPCMBytes(wave, position);
      unit = TUNE_TIMEUNIT_PCMBYTES;
    } else if (!(units & unit)) {
      return TUNE_ERR_FORMAT;
    }
  } else if (units & TUNE_TIMEUNIT_MS) {
    if (unit == TUNE_TIMEUNIT_PCMBYTES) {
      position = pcmBytesToSamples(wave, position);
      unit = TUNE_TIMEUNIT_PCM;
    }
    if (unit == TUNE_TIMEUNIT_PCM) {
      position = wave.frequency > 0 ? static_cast<uint32_t>(static_cast<float>(position) /
                                                            static_cast<float>(wave.frequency) * 1000.0f)
                                    : 0;
      unit = TUNE_TIMEUNIT_MS;
    } else if (!(units & unit)) {
      return TUNE_ERR_FORMAT;
    }
  } else if (!(units & unit)) {
    return TUNE_ERR_FORMAT;
  }

  // Must come before the callback, and holds even if the seek fails: buffered data is gone either
  // way.
  resetPCMBuffer();
  result = mDescription.setposition(&mState, subsound, position, unit);
  // A seek that hits the end of the file counts as done. The current subsound changes only on an
  // accepted seek.
  if (result == TUNE_OK || result == TUNE_ERR_FILE_EOF) {
    mSubSoundIndex = subsound;
    return TUNE_OK;
  }
  return result;
}

// Raw bytes come from the file itself, counted from mDataStart: a file position of 1054 with data
// at 54 reads as 1000. Unlike setPosition, nothing is converted for the other units, so the
// description must list the one asked for.
TUNE_RESULT Codec::getPosition(uint32_t* position, uint32_t unit) {
  if (!position) return TUNE_ERR_INVALID_PARAM;
  if (unit == TUNE_TIMEUNIT_RAWBYTES) {
    // A position that cannot be had reads as 0 beside the error.
    *position = 0;
    if (!mFile) return TUNE_ERR_INVALID_PARAM;
    uint32_t filePosition = 0;
    TUNE_RESULT result = mFile->tell(&filePosition);
    if (result != TUNE_OK) return result;
    *position = filePosition - mDataStart;
  }
  if (!mDescription.getposition) return TUNE_ERR_UNSUPPORTED;
  if (!(mDescription.timeunits & unit)) return TUNE_ERR_FORMAT;
  return mDescription.getposition(&mState, position, unit);
}

// Raw bytes are answered from the current subsound's wave format, so they work without a getlength
// callback. Any other unit goes to the callback unchecked.
TUNE_RESULT Codec::getLength(uint32_t* length, uint32_t unit) {
  if (!length) return TUNE_ERR_INVALID_PARAM;
  if (unit == TUNE_TIMEUNIT_RAWBYTES) {
    CodecWaveFormat wave{};
    TUNE_RESULT result = getWaveFormat(mSubSoundIndex, &wave);
    if (result != TUNE_OK) return result;
    *length = wave.lengthbytes;
    return TUNE_OK;
  }
  if (!mDescription.getlength) return TUNE_ERR_UNSUPPORTED;
  return mDescription.getlength(&mState, length, unit);
}

TUNE_RESULT Codec::metaData(int tagType, const char* name, const void* data, uint32_t dataLength,
                            int dataType, bool unique) {
  if (!mMetadata) {
    TUNE_RESULT result = TagList::create(&mMetadata);
    if (result != TUNE_OK) return result;
  }
  return mMetadata->add(tagType, name, data, dataLength, dataType, unique);
}

// Merges the file's tags into the codec's list, which is created on first need. Having no file or
// no tags is not an error, and read ignores the result, so a tag failure never spoils decoded
// audio.
TUNE_RESULT Codec::getFileMetadata() {
  if (!mFile) return TUNE_OK;
  TagList* tags = nullptr;
  if (mFile->getMetadata(&tags) != TUNE_OK || !tags) return TUNE_OK;
  if (!mMetadata) {
    TUNE_RESULT result = TagList::create(&mMetadata);
    if (result != TUNE_OK) return result;
  }
  return mMetadata->merge(tags);
}

TUNE_RESULT Codec::defaultFileRead(void* handle, void* buffer, uint32_t bytes, uint32_t* bytesRead) {
  if (!handle) return TUNE_ERR_INVALID_PARAM;
  return static_cast<File*>(handle)->read(buffer, 1, bytes, bytesRead);
}

TUNE_RESULT Codec::defaultFileSeek(void* handle, uint32_t position) {
  if (!handle) return TUNE_ERR_INVALID_PARAM;
  return static_cast<File*>(handle)->seek(position, 0);
}

TUNE_RESULT Codec::defaultMetadata(CodecState* state, int tagType, const char* name, const void* data,
                                   uint32_t dataLength, int dataType, int unique) {
  if (!state || !state->codec) return TUNE_ERR_INVALID_PARAM;
  // Only exactly 1 counts as unique; any other nonzero value is taken as false.
  return state->codec->metaData(tagType, name, data, dataLength, dataType, unique == 1);
}

TUNE_RESULT Codec::defaultGetWaveFormat(CodecState* state, int index, CodecWaveFormat* format) {
  if (!state || !format) return TUNE_ERR_INVALID_PARAM;
  if (!state->waveformat) return TUNE_ERR_INTERNAL;
  // A single sound (numsubsounds 0) accepts index 0 only; otherwise the index must lie below the
  // count, which keeps the array access below in range.
  if (index < 0 || (state->numsubsounds == 0 && index > 0) ||
      (state->numsubsounds > 0 && index >= state->numsubsounds)) {
    return TUNE_ERR_INVALID_PARAM;
  }
  *format = state->waveformat[index];
  return TUNE_OK;
}

}  // namespace TUNE
