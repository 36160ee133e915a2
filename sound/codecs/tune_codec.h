// The codec frame: every sound format is a codec, a static CodecDescription plus an instance class
// derived from Codec. Sound creation probes the registered codecs in ascending priority until one's
// open callback accepts the data.
//
// Writing a codec:
// - Derive `class CodecFoo : public Codec` and give it a description getter that fills a static
//   CodecDescription (name, version 0x10100, time units, callbacks, mType, mSize = sizeof(CodecFoo),
//   mConstruct = a function that placement-constructs a CodecFoo in the memory it is given).
// - Every callback receives the CodecState; `state->codec` is the instance (cast it to CodecFoo).
// - open (state, mode, extra info): read only what recognises the format; answer 25 at the first
//   thing that is not yours (22 at a premature end), so the next codec is tried. On success set
//   mType, fill `state->waveformat` (one CodecWaveFormat per subsound, `state->numsubsounds`
//   subsounds, 0 for a single sound) and mDataStart. The file is `state->filehandle`
//   (or mFile); its position is undefined when you are called.
// - read (state, buffer, bytes, bytes read out): decodes PCM. A codec that decodes whole blocks
//   sets up a PCM block buffer (allocatePCMBuffer) and Codec::read serves callers from it.
// - setposition (state, subsound, position, unit): `unit` is one of the description's time units;
//   Codec::setPosition converts the caller's unit first.
// - close (state): frees what open made. The frame closes and frees the File itself.
// The sample formats and time units are those of sound/core/tune_sound_types.h.
#pragma once

#include <cstdint>

#include "sound/core/tune_linkedlist.h"
#include "sound/core/tune_result.h"
#include "sound/core/tune_sound_types.h"

struct TUNE_OS_LIBRARY;

namespace TUNE {

class ChannelReal;
class Codec;
class File;
class Global;
class MemoryTracker;
class SoundI;
class SystemI;
class TagList;
struct CodecState;

// One subsound as the codec describes it.
struct CodecWaveFormat {
  static constexpr int kNameSize = 256;
  char name[kNameSize];
  int format;  // TUNE_SOUND_FORMAT
  int channels;
  int frequency;
  uint32_t lengthbytes;  // the data's bytes in the file
  uint32_t lengthpcm;    // samples per channel
  uint32_t blockalign;   // bytes of one indivisible unit of the data
  uint32_t loopstart;    // in samples
  uint32_t loopend;      // in samples, inclusive
  uint32_t mode;         // mode bits the codec proposes (loop, 2D/3D)
  uint32_t channelmask;  // 0 = default speaker assignment
};

typedef TUNE_RESULT (*CodecOpenCallback)(CodecState* state, uint32_t mode, TUNE_CREATESOUNDEXINFO* info);
typedef TUNE_RESULT (*CodecCloseCallback)(CodecState* state);
typedef TUNE_RESULT (*CodecReadCallback)(CodecState* state, void* buffer, uint32_t bytes,
                                         uint32_t* bytesRead);
typedef TUNE_RESULT (*CodecGetLengthCallback)(CodecState* state, uint32_t* length, uint32_t unit);
typedef TUNE_RESULT (*CodecSetPositionCallback)(CodecState* state, int subsound, uint32_t position,
                                                uint32_t unit);
typedef TUNE_RESULT (*CodecGetPositionCallback)(CodecState* state, uint32_t* position, uint32_t unit);
typedef TUNE_RESULT (*CodecSoundCreateCallback)(CodecState* state, int subsound, SoundI* sound);
typedef TUNE_RESULT (*CodecGetWaveFormatCallback)(CodecState* state, int index, CodecWaveFormat* format);
typedef TUNE_RESULT (*CodecResetCallback)(CodecState* state);
typedef TUNE_RESULT (*CodecCanPointCallback)(CodecState* state);
typedef TUNE_RESULT (*CodecGetMemoryUsedCallback)(CodecState* state, MemoryTracker* tracker);
// Music callbacks (tracker players): track count, track volume, speed scale.
typedef TUNE_RESULT (*CodecGetMusicNumChannelsCallback)(CodecState* state, int* channels);
typedef TUNE_RESULT (*CodecSetMusicChannelVolumeCallback)(CodecState* state, int channel, float volume);
typedef TUNE_RESULT (*CodecGetMusicChannelVolumeCallback)(CodecState* state, int channel, float* volume);
typedef TUNE_RESULT (*CodecSetMusicSpeedCallback)(CodecState* state, float speed);
typedef TUNE_RESULT (*CodecGetMusicSpeedCallback)(CodecState* state, float* speed);
// XM only: the real channel that plays the song, and one audible tick of it.
typedef TUNE_RESULT (*CodecGetSongChannelCallback)(CodecState* state, ChannelReal** channel);
typedef TUNE_RESULT (*CodecSongTickCallback)(CodecState* state);
// Placement-constructs the codec's instance class in zeroed memory of mSize bytes.
typedef Codec* (*CodecConstructCallback)(void* memory);

typedef TUNE_RESULT (*CodecFileReadCallback)(void* handle, void* buffer, uint32_t bytes, uint32_t* bytesRead);
typedef TUNE_RESULT (*CodecFileSeekCallback)(void* handle, uint32_t position);
typedef TUNE_RESULT (*CodecMetadataCallback)(CodecState* state, int tagType, const char* name,
                                             const void* data, uint32_t dataLength, int dataType, int unique);

// A codec's static record, copied into the registry and into every instance.
struct CodecDescription {
  const char* name;
  uint32_t version;
  int defaultasstream;  // 1: the sound system adds the stream bit unless a sample is asked for
  uint32_t timeunits;   // units the setposition callback takes
  CodecOpenCallback open;
  CodecCloseCallback close;
  CodecReadCallback read;
  CodecGetLengthCallback getlength;
  CodecSetPositionCallback setposition;
  CodecGetPositionCallback getposition;
  CodecSoundCreateCallback soundcreate;
  CodecGetWaveFormatCallback getwaveformat;  // null: the registry installs the default
  int32_t priority;
  int32_t mType;  // sound type code of the codec
  int32_t mSize;  // instance bytes (at least sizeof(Codec))
  TUNE_OS_LIBRARY* mModule;
  uint32_t handle;
  CodecResetCallback reset;
  CodecCanPointCallback canpoint;
  CodecGetMemoryUsedCallback getmemoryused;
  CodecConstructCallback mConstruct;  // null: a plain Codec is constructed
  CodecGetMusicNumChannelsCallback getmusicnumchannels;
  CodecSetMusicChannelVolumeCallback setmusicchannelvolume;
  CodecGetMusicChannelVolumeCallback getmusicchannelvolume;
  CodecSetMusicSpeedCallback setmusicspeed;
  CodecGetMusicSpeedCallback getmusicspeed;
  CodecGetSongChannelCallback getsongchannel;
  CodecSongTickCallback songtick;
};

// The part of every instance handed to its callbacks.
struct CodecState {
  Codec* codec;      // the instance these callbacks act for
  int numsubsounds;  // 0 = a single sound
  CodecWaveFormat* waveformat;
  void* plugindata;
  File* filehandle;
  uint32_t filesize;
  CodecFileReadCallback fileread;  // File::read with item size 1
  CodecFileSeekCallback fileseek;  // File::seek from the start
  CodecMetadataCallback metadata;  // Codec::metaData
};

// Sound type codes of the codecs.
enum TUNE_SOUND_TYPE : int {
  TUNE_SOUND_TYPE_UNKNOWN = 0,
  TUNE_SOUND_TYPE_AIFF = 2,
  TUNE_SOUND_TYPE_DLS = 6,
  TUNE_SOUND_TYPE_FLAC = 7,
  TUNE_SOUND_TYPE_TSB = 8,
  TUNE_SOUND_TYPE_IT = 10,
  TUNE_SOUND_TYPE_MIDI = 11,
  TUNE_SOUND_TYPE_MOD = 12,
  TUNE_SOUND_TYPE_MPEG = 13,
  TUNE_SOUND_TYPE_OGGVORBIS = 14,
  TUNE_SOUND_TYPE_PLAYLIST = 15,
  TUNE_SOUND_TYPE_RAW = 16,
  TUNE_SOUND_TYPE_S3M = 17,
  TUNE_SOUND_TYPE_USER = 19,
  TUNE_SOUND_TYPE_WAV = 20,
  TUNE_SOUND_TYPE_XM = 21,
  TUNE_SOUND_TYPE_AUDIOQUEUE = 24,
  TUNE_SOUND_TYPE_TAGREADER = 1000,
};

class Codec {
 public:
  static constexpr uint32_t kVersion = 0x10100;
  static constexpr uint32_t kMemoryKind = 0x80;  // memory reports count codec allocations under this kind
  static constexpr uint32_t kFlagLengthExact = 0x1;
  // The exact length depends on where the codec was last seeked (a module seeked by order): a
  // stream takes it again after each seek.
  static constexpr uint32_t kFlagLengthBySeek = 0x1000;

  Codec();
  virtual ~Codec() = default;
  Codec(const Codec&) = delete;
  Codec& operator=(const Codec&) = delete;

  // Made by the registry: zeroed memory of the description's size, constructed, description
  // copied, default file and metadata hooks installed. 44 without memory, 37 for null arguments.
  static TUNE_RESULT create(const CodecDescription* description, SystemI* system, Codec** out);

  // Closes the codec (close callback), closes and frees the file, frees the tag list and the
  // instance.
  virtual TUNE_RESULT release();

  // Decodes PCM into the buffer, served from the PCM block buffer when the codec has one.
  TUNE_RESULT read(void* buffer, uint32_t bytes, uint32_t* bytesRead);
  // Subsound -1 is the current one. The position is converted to a unit the codec takes.
  TUNE_RESULT setPosition(int subsound, uint32_t position, uint32_t unit);
  TUNE_RESULT getPosition(uint32_t* position, uint32_t unit);
  TUNE_RESULT getLength(uint32_t* length, uint32_t unit);
  TUNE_RESULT getWaveFormat(int index, CodecWaveFormat* format);
  TUNE_RESULT metaData(int tagType, const char* name, const void* data, uint32_t dataLength, int dataType,
                       bool unique);
  TUNE_RESULT getFileMetadata();
  // Gives the codec a PCM block buffer of `bytes` (16-byte aligned); reads then go block by block.
  TUNE_RESULT allocatePCMBuffer(uint32_t bytes);
  // Drops what was decoded ahead of the position: the PCM block buffer's and the read tail's.
  void resetPCMBuffer() { mPCMBufferPosition = mPCMBufferFilled = mTailPosition = mTailFilled = 0; }
  // The read tail: a read that wants less than one block of the data (a sound read of any size)
  // decodes the whole block here and takes its part; the next read takes the rest first, so that
  // the decoder is only ever asked for whole blocks. 44 when the tail cannot be had.
  TUNE_RESULT fillTail(uint32_t block, uint32_t* decoded);
  // Moves up to `bytes` of the tail out; the bytes moved.
  uint32_t takeTail(void* out, uint32_t bytes);

  LinkedListNode mNode;
  SystemI* mSystem = nullptr;
  Global* mGlobal = nullptr;
  CodecState mState{};
  CodecWaveFormat* mWaveFormatMemory = nullptr;
  int mType = 0;
  CodecDescription mDescription{};
  uint32_t mDataStart = 0;
  uint32_t mLoopStart = 0;
  uint32_t mLoopEnd = 0;
  int mSubSoundIndex = 0;
  uint32_t mFlags = 0;
  unsigned char* mBlockMemory = nullptr;
  uint32_t mBlockMemorySize = 0;
  unsigned char* mPCMBuffer = nullptr;
  void* mPCMBufferMemory = nullptr;
  uint32_t mPCMBufferSamples = 0;
  uint32_t mPCMBufferSize = 0;
  uint32_t mPCMBufferPosition = 0;
  uint32_t mPCMBufferFilled = 0;
  unsigned char* mTail = nullptr;
  uint32_t mTailSize = 0;
  uint32_t mTailPosition = 0;
  uint32_t mTailFilled = 0;
  uint32_t mMode = 0;
  uint32_t mOriginalMode = 0;
  TagList* mMetadata = nullptr;
  File* mFile = nullptr;
  // The most bytes of its file the codec reads at once that it cannot leave part read (a FLAC
  // frame): a stream's file holds at least this in a block, so that the bytes are all there before
  // it begins. 0 when any block will do.
  uint32_t mLongestRead = 0;
  bool mMemoryTrackerVisited = false;

  // The default hooks installed in every instance's state.
  static TUNE_RESULT defaultFileRead(void* handle, void* buffer, uint32_t bytes, uint32_t* bytesRead);
  static TUNE_RESULT defaultFileSeek(void* handle, uint32_t position);
  static TUNE_RESULT defaultMetadata(CodecState* state, int tagType, const char* name, const void* data,
                                     uint32_t dataLength, int dataType, int unique);
  static TUNE_RESULT defaultGetWaveFormat(CodecState* state, int index, CodecWaveFormat* format);

  // Sets the file the codec reads (and the state's handle and size).
  void setFile(File* file);
};

}  // namespace TUNE
