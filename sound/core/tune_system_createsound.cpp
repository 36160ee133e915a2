// Sound creation: the file kind that delivers the bytes, the codec probe, and the sample or stream
// built from what the codec describes.
#include <algorithm>
#include <cstring>
#include <new>

#include "sound/codecs/tune_codec.h"
#include "sound/core/tune_alloc.h"
#include "sound/core/tune_async.h"
#include "sound/core/tune_file.h"
#include "sound/core/tune_file_kinds.h"
#include "sound/core/tune_file_net.h"
#include "sound/core/tune_metadata.h"
#include "sound/core/tune_net_url.h"
#include "sound/core/tune_os_misc.h"
#include "sound/core/tune_pluginfactory.h"
#include "sound/core/tune_sample.h"
#include "sound/core/tune_soundgroupi.h"
#include "sound/core/tune_stream.h"
#include "sound/core/tune_string.h"
#include "sound/core/tune_system.h"

namespace TUNE {

namespace {

constexpr uint32_t kMinimumDecodeBlock = 256;
constexpr int kMaxNameCharacters = 1024;
constexpr uint32_t kSoundNameSize = 256;

bool isNetworkName(const void* name, bool wide) {
  return wide ? hasNetworkScheme(static_cast<const TUNE_WCHAR*>(name))
              : hasNetworkScheme(static_cast<const char*>(name));
}

template <typename Kind>
Kind* newFile() {
  void* memory = TUNE_MEMORY_CALLOC(sizeof(Kind), 0x100);
  return memory ? new (memory) Kind() : nullptr;
}

void closeFile(File* file) {
  if (!file) return;
  file->close();
  File::destroy(file);
}

// Releases a codec that failed or is no longer wanted, leaving its file to the caller.
void releaseCodecKeepFile(Codec* codec) {
  codec->mFile = nullptr;
  codec->mState.filehandle = nullptr;
  codec->release();
}

// The part of a path after its last separator.
const char* baseName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p; ++p) {
    if (*p == '/' || *p == '\\') base = p + 1;
  }
  return base;
}

// Bytes of data a sample holds. The compressed frame formats count one byte per sample in the
// format table, but a sample kept compressed holds all of the codec's data, which at high bit rates
// and low sample rates is longer than that.
// The channel map a creation option's speaker map code (1, 2 or 3) selects; 0 for any other code.
uint32_t channelMapFor(const TUNE_CREATESOUNDEXINFO* info) {
  if (!info) return 0;
  switch (info->speakermap) {
    case 1:
      return SoundI::kChannelMapMono;
    case 2:
      return SoundI::kChannelMapStereo;
    case 3:
      return SoundI::kChannelMapSurround;
    default:
      return 0;
  }
}

uint32_t sampleDataBytes(const CodecWaveFormat& wave, uint32_t mode) {
  const uint32_t bytes = samplesToBytes(wave.format, wave.lengthpcm, wave.channels);
  const bool frames = wave.format == TUNE_SOUND_FORMAT_MPEG || wave.format == TUNE_SOUND_FORMAT_XMA ||
                      wave.format == TUNE_SOUND_FORMAT_CELT;
  if ((mode & TUNE_CREATECOMPRESSEDSAMPLE) && frames && wave.lengthbytes != 0xFFFFFFFFu)
    return std::max(bytes, wave.lengthbytes);
  return bytes;
}

}  // namespace

uint32_t SystemI::decodeBufferLength(uint32_t preferredBlock, uint32_t infoDecodeBuffer, int frequency,
                                     int decodeBufferMs) {
  const uint32_t defaultLength =
      infoDecodeBuffer ? infoDecodeBuffer
                       : static_cast<uint32_t>(static_cast<uint64_t>(std::max(frequency, 0)) *
                                               static_cast<uint64_t>(std::max(decodeBufferMs, 0)) / 1000);
  uint32_t block = preferredBlock ? preferredBlock : defaultLength;
  if (block == 0) {
    block = kMinimumDecodeBlock;
  } else if (block < kMinimumDecodeBlock) {
    block = (kMinimumDecodeBlock + block - 1) / block * block;
  }
  const uint32_t blocks = std::max<uint32_t>(defaultLength / block, 2);
  const uint64_t length = static_cast<uint64_t>(blocks) * block;
  return length > 0x7FFFFFFFull ? 0x7FFFFFFFu / block * block : static_cast<uint32_t>(length);
}

TUNE_RESULT SystemI::createStream(const void* nameOrData, uint32_t mode, TUNE_CREATESOUNDEXINFO* info,
                                  SoundI** sound) {
  return createSound(nameOrData, mode | TUNE_STREAMED, info, sound);
}

TUNE_RESULT SystemI::createSound(const void* nameOrData, uint32_t mode, TUNE_CREATESOUNDEXINFO* info,
                                 SoundI** sound) {
  if (!mInitialised) return TUNE_ERR_UNINITIALIZED;
  if (!sound) return TUNE_ERR_INVALID_PARAM;
  if (!nameOrData && !(mode & TUNE_OPENUSERDATA)) return TUNE_ERR_INVALID_PARAM;
  if ((mode & TUNE_NONBLOCKING) && !(mode & (TUNE_HARDWARE | TUNE_SOFTWARE_MIX))) mode |= TUNE_HARDWARE;
  if (!(mode & TUNE_SOFTWARE_MIX) && !mOutput) return TUNE_ERR_OUTPUT_NOHARDWARE;
  if ((mode & TUNE_HARDWARE) && (mode & TUNE_OPENMEMORY_POINT) && !(mode & TUNE_STREAMED)) {
    return TUNE_ERR_NEEDSSOFTWARE;
  }
  *sound = nullptr;
  if (info && info->cbsize != static_cast<int>(sizeof(TUNE_CREATESOUNDEXINFO))) return TUNE_ERR_INVALID_PARAM;

  if (!(mode & TUNE_NONBLOCKING)) {
    TUNE_CREATESOUNDEXINFO copy{};
    if (info) copy = *info;
    TUNE_RESULT result = createSoundInternal(nameOrData, mode, mStreamBufferSize, mStreamBufferUnit,
                                             info ? &copy : nullptr, nullptr, true, sound);
    if (result == TUNE_OK && *sound && info && info->initialsoundgroup) {
      (*sound)->setSoundGroup(reinterpret_cast<SoundGroupI*>(info->initialsoundgroup));
    }
    return result;
  }

  // Non-blocking: an empty sound now, the rest on the non-blocking thread.
  SoundI* created = nullptr;
  if (mode & TUNE_STREAMED) {
    void* memory = TUNE_MEMORY_CALLOC(sizeof(Stream), 0x200);
    if (memory) created = new (memory) Stream();
  } else {
    void* memory = TUNE_MEMORY_CALLOC(sizeof(SampleSoftware), 0x200);
    if (memory) created = new (memory) SampleSoftware();
  }
  if (!created) return TUNE_ERR_MEMORY;
  created->mSystem = this;
  created->mMode = mode;
  created->mOpenState = TUNE_OPENSTATE_LOADING;

  void* recordMemory = TUNE_MEMORY_CALLOC(sizeof(AsyncRecord), 0x200);
  TUNE_RESULT result = recordMemory ? TUNE_OK : TUNE_ERR_MEMORY;
  AsyncRecord* record = recordMemory ? new (recordMemory) AsyncRecord() : nullptr;
  if (record) {
    created->mAsyncRecord = record;
    record->mSound = created;
    record->mMode = mode;
    record->mStreamBufferSize = mStreamBufferSize;
    record->mStreamBufferUnit = mStreamBufferUnit;
    if (mode & (TUNE_OPENFROMMEMORY | TUNE_OPENMEMORY_POINT)) {
      record->mMemory = nameOrData;
    } else if (nameOrData) {
      const bool wide = (mode & TUNE_WIDENAME) != 0;
      int characters = 0;
      if (wide) {
        characters = std::min(TUNE_strlenW(static_cast<const TUNE_WCHAR*>(nameOrData)), kMaxNameCharacters);
      } else {
        characters = std::min(TUNE_strlen(static_cast<const char*>(nameOrData)), kMaxNameCharacters);
      }
      const int unit = wide ? 2 : 1;
      record->mName =
          static_cast<char*>(TUNE_MEMORY_CALLOC(static_cast<uint32_t>((characters + 1) * unit), 0x200));
      if (record->mName) {
        std::memcpy(record->mName, nameOrData, static_cast<size_t>(characters * unit));
      } else {
        result = TUNE_ERR_MEMORY;
      }
    }
    if (info && result == TUNE_OK) {
      record->mHaveInfo = true;
      record->mInfo = *info;
      if (info->inclusionlist && info->inclusionlistnum > 0) {
        const auto bytes = static_cast<uint32_t>(info->inclusionlistnum) * sizeof(int);
        record->mInclusionList = static_cast<int*>(TUNE_MEMORY_ALLOC(bytes, 0x200));
        if (!record->mInclusionList) result = TUNE_ERR_MEMORY;
        if (record->mInclusionList) std::memcpy(record->mInclusionList, info->inclusionlist, bytes);
        record->mInfo.inclusionlist = record->mInclusionList;
      }
      if (info->encryptionkey) {
        record->mKey = TUNE_strdup(info->encryptionkey);
        if (!record->mKey) result = TUNE_ERR_MEMORY;
        record->mInfo.encryptionkey = record->mKey;
      }
      if (info->dlsname) {
        record->mDLSName = TUNE_strdup(info->dlsname);
        if (!record->mDLSName) result = TUNE_ERR_MEMORY;
        record->mInfo.dlsname = record->mDLSName;
      }
    }
  }
  // Registered at once, so that every public call (release included) finds it while it opens.
  lockSounds();
  created->addAfter(&mSoundHead);
  unlockSounds();
  if (result == TUNE_OK) result = AsyncThread::queue(created, TUNE_OPENSTATE_LOADING);
  if (result != TUNE_OK) {
    created->mOpenState = TUNE_OPENSTATE_ERROR;
    created->release(true);
    return result;
  }
  *sound = created;
  return TUNE_OK;
}

TUNE_RESULT SystemI::createSoundInternal(const void* nameOrData, uint32_t mode, int streamBufferSize,
                                         int streamBufferUnit, TUNE_CREATESOUNDEXINFO* info, File** fileOut,
                                         bool registerSound, SoundI** sound) {
  if (!sound) return TUNE_ERR_INVALID_PARAM;
  const bool nonBlocking = (mode & TUNE_NONBLOCKING) != 0;
  SoundI* existing = nonBlocking ? *sound : nullptr;
  if (!nonBlocking) *sound = nullptr;
  if (info && info->cbsize != static_cast<int>(sizeof(TUNE_CREATESOUNDEXINFO))) return TUNE_ERR_INVALID_PARAM;

  // Mode adjustments.
  if (mode & TUNE_STREAMED) {
    mode &= ~(TUNE_DECODED_SAMPLE | TUNE_CREATECOMPRESSEDSAMPLE);
  } else if (mode & TUNE_CREATECOMPRESSEDSAMPLE) {
    mode &= ~TUNE_DECODED_SAMPLE;
  }
  if (mode & TUNE_2D) mode &= ~TUNE_3D_SUBBITS;
  if (mode & TUNE_3D_SUBBITS) mode |= TUNE_3D;
  if (!(mode & TUNE_SOFTWARE_MIX)) {
    int hardware2D = 0;
    int hardware3D = 0;
    getHardwareChannels(&hardware2D, &hardware3D, nullptr);
    if (((mode & TUNE_3D) && hardware3D == 0) || (!(mode & TUNE_3D) && hardware2D == 0)) {
      mode = (mode & ~TUNE_HARDWARE) | TUNE_SOFTWARE_MIX;
    }
  }
  if ((mode & (TUNE_OPENUSERDATA | TUNE_OPENRAWDATA)) &&
      (!info || info->format <= TUNE_SOUND_FORMAT_NONE || info->numchannels < 1 ||
       info->defaultfrequency <= 0)) {
    return TUNE_ERR_INVALID_PARAM;
  }
  if ((mode & (TUNE_OPENUSERDATA | TUNE_OPENRAWDATA)) && info->format >= TUNE_SOUND_FORMAT_MAX)
    return TUNE_ERR_FORMAT;
  const bool wide = (mode & TUNE_WIDENAME) != 0;
  const bool fromMemory = (mode & (TUNE_OPENFROMMEMORY | TUNE_OPENMEMORY_POINT)) != 0;

  // The file.
  File* file = nullptr;
  const bool ignoreCallbacks = info && info->ignoresetfilesystem;
  if (fromMemory) {
    file = newFile<MemoryFile>();
  } else if (mode & TUNE_OPENUSERDATA) {
    mode &= ~TUNE_OPENRAWDATA;
    file = newFile<NullFile>();
  } else if (info && !ignoreCallbacks && info->useropen && info->userclose &&
             ((info->userread && info->userseek) || (info->userasyncread && info->userasynccancel))) {
    auto* user = newFile<UserFile>();
    if (user) {
      if (info->userread && info->userseek) {
        user->mOpen = info->useropen;
        user->mClose = info->userclose;
        user->mRead = info->userread;
        user->mSeek = info->userseek;
      }
      user->mAsyncRead = info->userasyncread;
      user->mAsyncCancel = info->userasynccancel;
    }
    file = user;
  } else if (mUserFileCallbacks.open && !ignoreCallbacks) {
    file = newFile<UserFile>();
  } else if (isNetworkName(nameOrData, wide)) {
    file = newFile<NetFile>();
  } else {
    file = newFile<DiskFile>();
  }
  if (!file) return TUNE_ERR_MEMORY;
  const uint32_t blockSize = fromMemory ? 0 : static_cast<uint32_t>(std::max(mFileBlockAlign, 0));
  file->init(this, 0, blockSize);
  if (fileOut) *fileOut = file;
  if (existing) {
    lockSounds();
    existing->mOpeningFile = file;
    unlockSounds();
  }

  Codec* codec = nullptr;
  SoundI* built = nullptr;
  // The tags a tag reader found ahead of the data it then turned down: they belong to the sound.
  TagList* leadingTags = nullptr;
  auto forgetOpeningFile = [&]() {
    if (!existing) return;
    lockSounds();
    existing->mOpeningFile = nullptr;
    unlockSounds();
  };
  // Subsounds made so far go with a failed creation; none of them may release the shared codec.
  auto dropSubSounds = [](SoundI* parent) {
    if (!parent || !parent->mSubSounds) return;
    for (int i = 0; i < parent->mNumSubSounds; ++i) {
      if (parent->mSubSounds[i]) parent->mSubSounds[i]->mCodec = nullptr;
    }
    parent->mCodec = nullptr;
    parent->releaseSubSounds();
  };
  auto fail = [&](TUNE_RESULT result) {
    forgetOpeningFile();
    dropSubSounds(built);
    dropSubSounds(existing);
    if (existing && existing->isStream()) {
      auto* stream = static_cast<Stream*>(existing);
      if (stream->mSample) {
        stream->mSample->mCodec = nullptr;
        stream->mSample->release(true);
        stream->mSample = nullptr;
      }
    }
    if (built && built != existing) {
      built->mCodec = nullptr;
      built->release(true);
    }
    if (leadingTags) leadingTags->release();
    if (codec)
      codec->release();  // closes and frees the file it holds
    else
      closeFile(file);
    if (existing) existing->mCodec = nullptr;
    if (fileOut) *fileOut = nullptr;
    return result;
  };

  const uint32_t length = (mode & TUNE_OPENUSERDATA) && info ? info->length : (info ? info->length : 0);
  const bool network = file->mDeviceType == File::kDeviceNetwork;
  if (network && existing) existing->mOpenState = TUNE_OPENSTATE_CONNECTING;
  TUNE_RESULT result = file->open(nameOrData, length, wide, info ? info->encryptionkey : nullptr);
  if (network && existing && result == TUNE_OK) existing->mOpenState = TUNE_OPENSTATE_BUFFERING;
  if (result != TUNE_OK) {
    // A file that failed to open holds nothing to close.
    forgetOpeningFile();
    File::destroy(file);
    file = nullptr;
    if (fileOut) *fileOut = nullptr;
    return result;
  }
  if (info && info->fileoffset) file->setStartOffset(info->fileoffset);
  if (existing && existing->hasFlag(SoundI::kReleasing)) return fail(TUNE_ERR_FILE_DISKEJECTED);

  // The probe.
  if (!mPluginFactory) return fail(TUNE_ERR_PLUGIN_MISSING);
  result = TUNE_ERR_FORMAT;
  const LinkedListNode& codecs = mPluginFactory->codecList();
  for (const LinkedListNode* node = codecs.mNodeNext; node != &codecs; node = node->mNodeNext) {
    const auto* entry = static_cast<const PluginFactory::CodecEntry*>(node->mNodeData);
    const CodecDescription& description = entry->mDescription;
    const int type = description.mType;
    if ((mode & TUNE_OPENRAWDATA)    ? type != TUNE_SOUND_TYPE_RAW
        : (mode & TUNE_OPENUSERDATA) ? type != TUNE_SOUND_TYPE_USER
                                     : (type == TUNE_SOUND_TYPE_RAW || type == TUNE_SOUND_TYPE_USER)) {
      continue;
    }
    if (info && info->suggestedsoundtype && !(mode & TUNE_OPENUSERDATA) && type != info->suggestedsoundtype &&
        !(info->suggestedsoundtype == TUNE_SOUND_TYPE_MPEG && type == TUNE_SOUND_TYPE_TAGREADER)) {
      continue;
    }
    Codec* candidate = nullptr;
    result = mPluginFactory->createCodec(&description, &candidate);
    if (result != TUNE_OK) break;
    candidate->mMode = mode;
    candidate->mOriginalMode = mode;
    candidate->mSystem = this;
    candidate->setFile(file);
    candidate->mFlags |= Codec::kFlagLengthExact;
    result = description.open ? description.open(&candidate->mState, mode, info) : TUNE_ERR_FORMAT;
    if (result == TUNE_OK) {
      codec = candidate;
      break;
    }
    if (description.close) description.close(&candidate->mState);
    candidate->mDescription.close = nullptr;
    if (type == TUNE_SOUND_TYPE_TAGREADER && candidate->mMetadata && !leadingTags) {
      leadingTags = candidate->mMetadata;
      candidate->mMetadata = nullptr;
    }
    releaseCodecKeepFile(candidate);
    if (result != TUNE_ERR_FORMAT && result != TUNE_ERR_FILE_EOF) break;
    result = TUNE_ERR_FORMAT;
  }
  if (!codec) return fail(result == TUNE_ERR_FILE_EOF ? TUNE_ERR_FORMAT : result);
  if (leadingTags) {
    // The leading tags come first, then whatever the accepting codec found itself.
    if (codec->mMetadata) {
      result = leadingTags->merge(codec->mMetadata);
      if (result != TUNE_OK) return fail(result);
      codec->mMetadata->release();
    }
    codec->mMetadata = leadingTags;
    leadingTags = nullptr;
  }

  CodecWaveFormat wave{};
  result = codec->getWaveFormat(0, &wave);
  if (result != TUNE_OK) return fail(result);
  if (mode & TUNE_OPENRAWDATA) {
    wave.format = info->format;
    wave.channels = info->numchannels;
    wave.frequency = info->defaultfrequency;
    // Without a stated length the file's whole data (the codec measured it) is the sound.
    wave.lengthpcm = bytesToSamples(wave.format, info->length ? info->length : wave.lengthbytes, wave.channels);
  }
  // A playlist holds no audio: its sound is an empty sample whose tags are the entries.
  const bool playlist = codec->mType == TUNE_SOUND_TYPE_PLAYLIST;
  if (wave.format < TUNE_SOUND_FORMAT_NONE || wave.format >= TUNE_SOUND_FORMAT_MAX ||
      (wave.channels < 1 && !playlist)) {
    return fail(TUNE_ERR_FORMAT);
  }
  if (largestChannelCount() > 0 && wave.channels > largestChannelCount())
    return fail(TUNE_ERR_TOOMANYCHANNELS);
  if (codec->mDescription.defaultasstream && !(mode & TUNE_DECODED_SAMPLE)) mode |= TUNE_STREAMED;

  // Loop mode: the caller's, else what the codec proposes.
  const bool loopOn =
      !(mode & TUNE_LOOP_OFF) && ((mode & TUNE_LOOP_NORMAL) || (wave.mode & TUNE_LOOP_NORMAL));
  uint32_t soundMode = mode & ~(TUNE_LOOP_OFF | TUNE_LOOP_NORMAL | TUNE_LOOP_BIDI);
  soundMode |= loopOn ? ((mode & TUNE_LOOP_BIDI) ? TUNE_LOOP_BIDI : TUNE_LOOP_NORMAL) : TUNE_LOOP_OFF;
  if (mode & TUNE_LOOP_BIDI) soundMode = (soundMode & ~(TUNE_LOOP_OFF | TUNE_LOOP_NORMAL)) | TUNE_LOOP_BIDI;
  if (!(soundMode & (TUNE_2D | TUNE_3D))) soundMode |= TUNE_2D;

  auto describe = [&](SoundI* target) {
    target->mSystem = this;
    target->mType = codec->mType;
    target->mFormat = wave.format;
    target->mChannels = wave.channels;
    target->mLength = wave.lengthpcm;
    target->mLengthBytes = sampleDataBytes(wave, target->mMode);
    target->mChannelMap = channelMapFor(info);
    target->mDefaultFrequency = static_cast<float>(wave.frequency);
    target->mLoopStart = 0;
    target->mLoopLength = wave.lengthpcm;
    if (info) {
      target->mUserData = info->userdata;
      target->mReadCallback = info->pcmreadcallback;
      target->mSetPositionCallback = info->pcmsetposcallback;
    }
    if (!(mode & TUNE_NOSOUNDNAME) && !target->mName) {
      target->mName = static_cast<char*>(TUNE_MEMORY_CALLOC(kSoundNameSize, 0x2));
    }
  };
  auto applyLoop = [&](SoundI* target) {
    if (wave.loopend > wave.loopstart && wave.loopstart < wave.lengthpcm) {
      target->setLoopPoints(wave.loopstart, TUNE_TIMEUNIT_PCM, wave.loopend, TUNE_TIMEUNIT_PCM);
    }
  };

  // A sound that reads no more keeps its codec (for its tags) but no file.
  auto dropCodecFile = [&]() {
    forgetOpeningFile();
    closeFile(codec->mFile);
    codec->mFile = nullptr;
    codec->mState.filehandle = nullptr;
    if (fileOut) *fileOut = nullptr;
  };
  if (playlist) {
    // A non-blocking open already handed out its (empty) sound; it stays the sound.
    SoundI* empty = existing;
    if (!empty) {
      void* memory = TUNE_MEMORY_CALLOC(sizeof(SampleSoftware), 0x200);
      if (!memory) return fail(TUNE_ERR_MEMORY);
      empty = new (memory) SampleSoftware();
    }
    built = empty;
    empty->mMode = empty->isStream() ? soundMode : soundMode & ~TUNE_STREAMED;
    describe(empty);
    empty->mCodec = codec;
    empty->setSoundGroup(mMasterSoundGroup);
    // Nothing more is read: the entries are tags already.
    if (!(mode & TUNE_OPENONLY)) dropCodecFile();
  } else if (mode & TUNE_STREAMED) {
    Stream* stream = nullptr;
    if (existing && existing->isStream()) {
      stream = static_cast<Stream*>(existing);
    } else {
      void* memory = TUNE_MEMORY_CALLOC(sizeof(Stream), 0x200);
      if (!memory) return fail(TUNE_ERR_MEMORY);
      stream = new (memory) Stream();
      built = stream;
    }
    describe(stream);
    stream->mCodec = codec;
    const uint32_t preferred =
        codec->mPCMBufferSize ? bytesToSamples(wave.format, codec->mPCMBufferSize, wave.channels) : 0;
    uint32_t bufferLength =
        decodeBufferLength(preferred, info ? info->decodebuffersize : 0, wave.frequency, mDecodeBufferMs);
    // A stream no longer than its buffer needs no more (an empty one, one block): the buffer never
    // grows with a header's rate beyond the data really there.
    if (stream->lengthExact() && stream->mLength <= bufferLength) {
      bufferLength = stream->mLength ? stream->mLength : kMinimumDecodeBlock;
    }
    SampleSoftware* buffer = nullptr;
    const uint32_t bufferMode =
        ((mode & ~(TUNE_LOOP_OFF | TUNE_LOOP_NORMAL | TUNE_LOOP_BIDI)) | TUNE_LOOP_NORMAL) &
        ~TUNE_OPENMEMORY_POINT;
    result = SampleSoftware::create(this, bufferMode, bufferLength, wave.format, wave.channels,
                                    static_cast<float>(wave.frequency), false, &buffer);
    if (result != TUNE_OK) return fail(result);
    stream->mSample = buffer;
    buffer->mChannelMap = channelMapFor(info);
    buffer->mCodec = codec;
    buffer->mType = codec->mType;
    stream->mMode = (soundMode | TUNE_STREAMED | TUNE_PLAYONCE) &
                    ~(TUNE_2D | TUNE_3D | TUNE_HARDWARE | TUNE_SOFTWARE_MIX);
    stream->mMode |= buffer->mMode & (TUNE_2D | TUNE_3D | TUNE_HARDWARE | TUNE_SOFTWARE_MIX);
    stream->mStreamLoopCount = -1;
    applyLoop(stream);
    stream->setSoundGroup(mMasterSoundGroup);
    if (codec->mState.numsubsounds > 0 && !(mode & TUNE_OPENUSERDATA)) {
      result = stream->createSubSoundStream(codec->mState.numsubsounds);
      if (result != TUNE_OK) return fail(result);
    }
    if (codec->mDescription.soundcreate) {
      result = codec->mDescription.soundcreate(&codec->mState, 0, stream);
      if (result != TUNE_OK) return fail(result);
    }
    if (info && info->initialsubsound != 0) {
      if (info->initialsubsound < 0 || info->initialsubsound >= stream->mNumSubSounds) {
        return fail(TUNE_ERR_INVALID_PARAM);
      }
      result = stream->switchSubSound(info->initialsubsound, false);
      if (result == TUNE_OK) result = stream->setPosition(0, TUNE_TIMEUNIT_PCM);
      if (result != TUNE_OK) return fail(result);
    }
    uint32_t start = 0;
    if (info && info->initialseekposition) {
      if (!stream->toSamples(info->initialseekposition, info->initialseekpostype, &start)) {
        return fail(TUNE_ERR_INVALID_PARAM);
      }
    }
    if (!(mode & TUNE_OPENONLY)) {
      if (start) {
        result = stream->setPosition(start, TUNE_TIMEUNIT_PCM);
        if (result != TUNE_OK) return fail(result);
      }
      result = stream->initialFill();
      if (result != TUNE_OK) return fail(result);
    }
    if (!(mode & TUNE_OPENUSERDATA)) {
      // The double buffer: the stream buffer setting as file bytes.
      uint32_t minimum = static_cast<uint32_t>(std::max(streamBufferSize, 0));
      if (streamBufferUnit == TUNE_TIMEUNIT_MS) {
        minimum = static_cast<uint32_t>(static_cast<uint64_t>(minimum) *
                                        static_cast<uint32_t>(wave.frequency) / 1000);
      }
      if (streamBufferUnit == TUNE_TIMEUNIT_MS || streamBufferUnit == TUNE_TIMEUNIT_PCM ||
          streamBufferUnit == TUNE_TIMEUNIT_PCMBYTES) {
        uint32_t samples = streamBufferUnit == TUNE_TIMEUNIT_PCMBYTES
                               ? bytesToSamples(wave.format, minimum, wave.channels)
                               : minimum;
        minimum =
            (wave.lengthbytes && wave.lengthpcm)
                ? static_cast<uint32_t>(static_cast<uint64_t>(samples) * wave.lengthbytes / wave.lengthpcm)
                : samplesToBytes(wave.format, samples, wave.channels);
      }
      result = file->enableDoubleBuffer(minimum, nullptr);
      if (result != TUNE_OK) return fail(result);
    }
    TUNE_OS_CriticalSection_Enter(mStreamListCrit);
    stream->mStreamNode.addBefore(&mStreamSoundHead);
    TUNE_OS_CriticalSection_Leave(mStreamListCrit);
    built = stream;
  } else {
    const bool point = (mode & TUNE_OPENMEMORY_POINT) != 0;
    if (point) {
      result = codec->mDescription.canpoint ? codec->mDescription.canpoint(&codec->mState)
                                            : TUNE_ERR_MEMORY_CANTPOINT;
      if (result != TUNE_OK) return fail(result);
    }
    // A container (a sound bank) gives a parent without data whose table holds one sample per
    // subsound, all sharing the parent's codec.
    const int subsounds = codec->mState.numsubsounds;
    SampleSoftware* parent = nullptr;
    if (subsounds > 0) {
      parent = existing && !existing->isStream() ? static_cast<SampleSoftware*>(existing) : nullptr;
      result = parent ? parent->allocate(soundMode, 0, wave.format, wave.channels,
                                         static_cast<float>(wave.frequency), true)
                      : SampleSoftware::create(this, soundMode, 0, wave.format, wave.channels,
                                               static_cast<float>(wave.frequency), true, &parent);
      if (result != TUNE_OK) return fail(result);
      built = parent;
      describe(parent);
      parent->mLength = parent->mLengthBytes = parent->mLoopLength = 0;
      parent->mMode = soundMode;
      parent->mCodec = codec;
      parent->setSoundGroup(mMasterSoundGroup);
      parent->mSubSounds = static_cast<SoundI**>(
          TUNE_MEMORY_CALLOC(static_cast<uint32_t>(subsounds) * sizeof(SoundI*), 0x200));
      if (!parent->mSubSounds) return fail(TUNE_ERR_MEMORY);
      parent->mNumSubSounds = subsounds;
    }
    // Subsounds the caller's inclusion list leaves out stay empty (a codec that applied the list
    // itself took it out of the options).
    const bool listed = parent && info && info->inclusionlist && info->inclusionlistnum > 0;
    auto included = [&](int index) {
      return !listed || std::find(info->inclusionlist, info->inclusionlist + info->inclusionlistnum, index) !=
                            info->inclusionlist + info->inclusionlistnum;
    };
    int loaded = 0;
    for (int index = 0; index < std::max(subsounds, 1); ++index) {
      if (!included(index)) continue;
      ++loaded;
      uint32_t sampleMode = soundMode;
      if (parent) {
        result = codec->getWaveFormat(index, &wave);
        if (result != TUNE_OK) return fail(result);
        if (wave.format < TUNE_SOUND_FORMAT_NONE || wave.format >= TUNE_SOUND_FORMAT_MAX ||
            wave.channels < 1) {
          return fail(TUNE_ERR_FORMAT);
        }
        // Each subsound loops as its own description says unless the caller chose.
        if (!(mode & (TUNE_LOOP_OFF | TUNE_LOOP_NORMAL | TUNE_LOOP_BIDI))) {
          sampleMode &= ~(TUNE_LOOP_OFF | TUNE_LOOP_NORMAL | TUNE_LOOP_BIDI);
          sampleMode |= (wave.mode & TUNE_LOOP_BIDI)     ? TUNE_LOOP_BIDI
                        : (wave.mode & TUNE_LOOP_NORMAL) ? TUNE_LOOP_NORMAL
                                                         : TUNE_LOOP_OFF;
        }
      }
      if (mode & TUNE_CREATECOMPRESSEDSAMPLE) {
        const bool keep = wave.format == TUNE_SOUND_FORMAT_IMAADPCM ||
                          wave.format == TUNE_SOUND_FORMAT_MPEG || wave.format == TUNE_SOUND_FORMAT_XMA ||
                          wave.format == TUNE_SOUND_FORMAT_CELT;
        if (!keep) sampleMode &= ~TUNE_CREATECOMPRESSEDSAMPLE;
      }
      SampleSoftware* sample = nullptr;
      if (!parent && existing && !existing->isStream()) {
        sample = static_cast<SampleSoftware*>(existing);
        result =
            sample->allocate(sampleMode, wave.lengthpcm, wave.format, wave.channels,
                             static_cast<float>(wave.frequency), point, sampleDataBytes(wave, sampleMode));
      } else {
        result = SampleSoftware::create(this, sampleMode, wave.lengthpcm, wave.format, wave.channels,
                                        static_cast<float>(wave.frequency), point, &sample,
                                        sampleDataBytes(wave, sampleMode));
        if (result == TUNE_OK && !parent) built = sample;
      }
      if (result != TUNE_OK) return fail(result);
      if (parent) {
        parent->mSubSounds[index] = sample;
        sample->mParent = parent;
        sample->mSubSoundIndex = index;
      } else {
        built = sample;
      }
      sample->mMode = sampleMode;
      describe(sample);
      sample->mCodec = codec;
      sample->setSoundGroup(mMasterSoundGroup);
      if (parent && sample->mName) TUNE_strncpy(sample->mName, wave.name, kSoundNameSize - 1);
      result = codec->setPosition(index, 0, TUNE_TIMEUNIT_PCM);
      if (result != TUNE_OK) return fail(result);
      if (point) {
        // The checks above made sure the data is plain PCM inside the caller's block.
        uint32_t dataStart = codec->mDataStart;
        if (parent && codec->mFile) codec->mFile->tell(&dataStart);
        const uint64_t end = static_cast<uint64_t>(dataStart) + sample->mLengthBytes;
        if (!info || end > info->length) return fail(TUNE_ERR_FORMAT);
        sample->setBufferData(const_cast<unsigned char*>(static_cast<const unsigned char*>(nameOrData)) +
                              dataStart);
      } else if (!(mode & TUNE_OPENONLY) && sample->mLengthBytes) {
        uint32_t got = 0;
        const uint32_t bytes =
            (sampleMode & TUNE_CREATECOMPRESSEDSAMPLE) ? wave.lengthbytes : sample->mLengthBytes;
        result = sample->readData(sample->mData, std::min(bytes, sample->mLengthBytes), &got);
        if (result != TUNE_OK && result != TUNE_ERR_FILE_EOF) return fail(result);
        // A length the codec only estimated: the sample holds what the decoder really gives.
        if (!(codec->mFlags & Codec::kFlagLengthExact) && !(sampleMode & TUNE_CREATECOMPRESSEDSAMPLE)) {
          result = sample->readToEnd(got, result);
          if (result != TUNE_OK) return fail(result);
        }
        sample->mPosition = 0;
      }
      applyLoop(sample);
      if (codec->mDescription.soundcreate) {
        result = codec->mDescription.soundcreate(&codec->mState, index, sample);
        if (result != TUNE_OK) return fail(result);
      }
    }
    // An instrument collection opened for some of its waves keeps its file: the others are loaded
    // when a song needs them, also when none was at first.
    const bool loadsLater = listed && codec->mType == TUNE_SOUND_TYPE_DLS;
    if (loaded == 0 && !loadsLater) return fail(TUNE_ERR_MEMORY_CANTPOINT);
    if (!(mode & TUNE_OPENONLY) && !loadsLater) dropCodecFile();
  }

  // A title among the codec's tags names the sound before its path does.
  if (built && built->mName && !built->mName[0] && codec && codec->mMetadata) {
    for (const char* tagName : {"TITLE", "TT2"}) {
      TUNE_TAG tag{};
      constexpr int kText8 = 3;
      constexpr int kTextUTF8 = 6;
      if (codec->mMetadata->get(tagName, 0, &tag) != TUNE_OK || !tag.data || !tag.datalen) continue;
      if (tag.datatype != kText8 && tag.datatype != kTextUTF8) continue;
      const uint32_t bytes = std::min<uint32_t>(tag.datalen, kSoundNameSize - 1);
      std::memcpy(built->mName, tag.data, bytes);
      built->mName[bytes] = 0;
      break;
    }
  }
  if (built && built->mName && nameOrData && !fromMemory && !built->mName[0]) {
    if (wide) {
      const auto* wideName = static_cast<const TUNE_WCHAR*>(nameOrData);
      const TUNE_WCHAR* base = wideName;
      for (const TUNE_WCHAR* p = wideName; *p; ++p) {
        if (*p == '/' || *p == '\\') base = p + 1;
      }
      uint32_t i = 0;
      for (; i < kSoundNameSize / 2 - 1 && base[i]; ++i) built->mName[i] = static_cast<char>(base[i] & 0xFF);
      built->mName[i] = 0;
    } else {
      TUNE_strncpy(built->mName, baseName(static_cast<const char*>(nameOrData)), kSoundNameSize - 1);
    }
  }
  forgetOpeningFile();
  if (registerSound && built != existing) {
    lockSounds();
    built->addAfter(&mSoundHead);
    unlockSounds();
  }
  // Subsounds are sounds of their own for the public calls (each shared entry once).
  for (int i = 0; built->mSubSounds && i < built->mNumSubSounds; ++i) {
    SoundI* sub = built->mSubSounds[i];
    if (!sub || (i > 0 && built->mSubSounds[i - 1] == sub)) continue;
    lockSounds();
    if (sub->mNodeNext == sub) sub->addAfter(&mSoundHead);
    unlockSounds();
  }
  *sound = built;
  return TUNE_OK;
}

}  // namespace TUNE
