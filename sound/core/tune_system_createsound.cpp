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

// What the non-blocking thread needs later, kept in the record: the name (or the data's address),
// the mode and a copy of the options with copies of everything they point at.
TUNE_RESULT fillAsyncRecord(AsyncRecord* record, const void* nameOrData, uint32_t mode,
                            const TUNE_CREATESOUNDEXINFO* info) {
  record->mMode = mode;
  if (mode & (TUNE_OPENFROMMEMORY | TUNE_OPENMEMORY_POINT)) {
    record->mMemory = nameOrData;
  } else if (nameOrData) {
    const bool wide = (mode & TUNE_WIDENAME) != 0;
    const int characters =
        std::min(wide ? TUNE_strlenW(static_cast<const TUNE_WCHAR*>(nameOrData))
                      : TUNE_strlen(static_cast<const char*>(nameOrData)),
                 kMaxNameCharacters);
    const int unit = wide ? 2 : 1;
    record->mName =
        static_cast<char*>(TUNE_MEMORY_CALLOC(static_cast<uint32_t>((characters + 1) * unit), 0x200));
    if (!record->mName) return TUNE_ERR_MEMORY;
    std::memcpy(record->mName, nameOrData, static_cast<size_t>(characters * unit));
  }
  if (!info) return TUNE_OK;
  record->mHaveInfo = true;
  record->mInfo = *info;
  TUNE_RESULT result = TUNE_OK;
  if (info->inclusionlist && info->inclusionlistnum > 0) {
    const auto bytes = static_cast<uint32_t>(info->inclusionlistnum) * sizeof(int);
    record->mInclusionList = static_cast<int*>(TUNE_MEMORY_ALLOC(bytes, 0x200));
    if (record->mInclusionList) {
      std::memcpy(record->mInclusionList, info->inclusionlist, bytes);
    } else {
      result = TUNE_ERR_MEMORY;
    }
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
  return result;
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
  AsyncRecord* record = recordMemory ? new (recordMemory) AsyncRecord() : nullptr;
  TUNE_RESULT result = TUNE_ERR_MEMORY;
  if (record) {
    created->mAsyncRecord = record;
    record->mSound = created;
    record->mStreamBufferSize = mStreamBufferSize;
    record->mStreamBufferUnit = mStreamBufferUnit;
    result = fillAsyncRecord(record, nameOrData, mode, info);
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

namespace {

// Step 2 of the creation: a stream decodes, a compressed sample does not; 2-D and 3-D settle each
// other; a sound the output has no hardware channels for mixes in software.
uint32_t adjustedMode(SystemI* system, uint32_t mode) {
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
    system->getHardwareChannels(&hardware2D, &hardware3D, nullptr);
    if (((mode & TUNE_3D) && hardware3D == 0) || (!(mode & TUNE_3D) && hardware2D == 0)) {
      mode = (mode & ~TUNE_HARDWARE) | TUNE_SOFTWARE_MIX;
    }
  }
  return mode;
}

// The sound's own file callbacks: open and close, with read and seek or the asynchronous pair.
bool hasOwnFileCallbacks(const TUNE_CREATESOUNDEXINFO* info) {
  return info && !info->ignoresetfilesystem && info->useropen && info->userclose &&
         ((info->userread && info->userseek) || (info->userasyncread && info->userasynccancel));
}

UserFile* newUserFile(const TUNE_CREATESOUNDEXINFO& info) {
  auto* user = newFile<UserFile>();
  if (!user) return nullptr;
  if (info.userread && info.userseek) {
    user->mOpen = info.useropen;
    user->mClose = info.userclose;
    user->mRead = info.userread;
    user->mSeek = info.userseek;
  }
  user->mAsyncRead = info.userasyncread;
  user->mAsyncCancel = info.userasynccancel;
  return user;
}

// Whether the file's data can be in the format: the kind of sound narrows the codecs to try, and
// a suggested type to that type (a suggested MPEG still lets the tag reader look first).
bool codecMayTry(int type, uint32_t mode, const TUNE_CREATESOUNDEXINFO* info) {
  if (mode & TUNE_OPENRAWDATA) {
    if (type != TUNE_SOUND_TYPE_RAW) return false;
  } else if (mode & TUNE_OPENUSERDATA) {
    return type == TUNE_SOUND_TYPE_USER;
  } else if (type == TUNE_SOUND_TYPE_RAW || type == TUNE_SOUND_TYPE_USER) {
    return false;
  }
  if (!info || !info->suggestedsoundtype || type == info->suggestedsoundtype) return true;
  return info->suggestedsoundtype == TUNE_SOUND_TYPE_MPEG && type == TUNE_SOUND_TYPE_TAGREADER;
}

// The loop mode the codec proposes for one of its subsounds.
uint32_t codecLoopMode(uint32_t codecMode) {
  return (codecMode & TUNE_LOOP_BIDI)     ? TUNE_LOOP_BIDI
         : (codecMode & TUNE_LOOP_NORMAL) ? TUNE_LOOP_NORMAL
                                          : TUNE_LOOP_OFF;
}

// Only these formats stay compressed in memory; the others are decoded.
bool keepsCompressed(int format) {
  return format == TUNE_SOUND_FORMAT_IMAADPCM || format == TUNE_SOUND_FORMAT_MPEG ||
         format == TUNE_SOUND_FORMAT_XMA || format == TUNE_SOUND_FORMAT_CELT;
}

// The song formats read their whole file at the open and play from memory: their file needs no
// read-ahead buffer (nor the file thread that fills one).
bool readsFileWhilePlaying(int type) {
  switch (type) {
    case TUNE_SOUND_TYPE_IT:
    case TUNE_SOUND_TYPE_MIDI:
    case TUNE_SOUND_TYPE_MOD:
    case TUNE_SOUND_TYPE_S3M:
    case TUNE_SOUND_TYPE_XM:
      return false;
    default:
      return true;
  }
}

bool validWaveFormat(const CodecWaveFormat& wave) {
  return wave.format >= TUNE_SOUND_FORMAT_NONE && wave.format < TUNE_SOUND_FORMAT_MAX;
}

// One sound being created, step by step: the file, the codec that accepts its data, then the sound
// that codec describes (a playlist, a stream, or samples). It keeps what it made so far, so that a
// failure at any step lets all of it go.
class SoundCreation {
 public:
  SoundCreation(SystemI* system, const void* nameOrData, uint32_t mode, uint32_t askedMode,
                TUNE_CREATESOUNDEXINFO* info, File** fileOut, SoundI* existing)
      : mSystem(system),
        mNameOrData(nameOrData),
        mMode(mode),
        mAskedMode(askedMode),
        mInfo(info),
        mFileOut(fileOut),
        mExisting(existing),
        mWide((mode & TUNE_WIDENAME) != 0),
        mFromMemory((mode & (TUNE_OPENFROMMEMORY | TUNE_OPENMEMORY_POINT)) != 0) {}

  TUNE_RESULT run(int streamBufferSize, int streamBufferUnit, bool registerSound, SoundI** sound);

 private:
  TUNE_RESULT makeFile();
  // A file that fails to open is let go here: it holds nothing to close.
  TUNE_RESULT openFile();
  TUNE_RESULT probeCodecs();
  // The tags a tag reader found ahead of the data it then turned down come first.
  TUNE_RESULT adoptLeadingTags();
  TUNE_RESULT readWaveFormat();
  // The loop mode (the caller's, else what the codec proposes) and the playlist's placement.
  void chooseSoundMode();
  TUNE_RESULT buildPlaylist();
  TUNE_RESULT buildStream(int streamBufferSize, int streamBufferUnit);
  TUNE_RESULT makeStreamBuffer(Stream* stream);
  TUNE_RESULT positionStream(Stream* stream);
  TUNE_RESULT enableDoubleBuffer(int streamBufferSize, int streamBufferUnit);
  TUNE_RESULT buildSamples();
  // A container (a sound bank) gives a parent without data whose table holds one sample per
  // subsound, all sharing the parent's codec.
  TUNE_RESULT makeContainer(int subsounds, SampleSoftware** parent);
  TUNE_RESULT buildSample(int index, SampleSoftware* parent);
  TUNE_RESULT loadSampleData(SampleSoftware* sample, const CodecWaveFormat& wave, SampleSoftware* parent);
  void nameSound();
  void registerSounds(bool registerSound);

  // What the codec says of a sound the creation makes itself (not through the sample factory).
  void describeFormat(SoundI* target, const CodecWaveFormat& wave);
  // What comes from the codec and the options for every sound.
  void describeSource(SoundI* target);
  void applyLoop(SoundI* target, const CodecWaveFormat& wave);
  // A sound that reads no more keeps its codec (for its tags) but no file.
  void dropCodecFile();
  void forgetOpeningFile();
  TUNE_RESULT fail(TUNE_RESULT result);
  // Subsounds made so far go with a failed creation; none of them may release the shared codec.
  static void dropSubSounds(SoundI* parent);

  SystemI* mSystem;
  const void* mNameOrData;
  uint32_t mMode;
  // The mode as the caller gave it, before it was resolved: a codec may keep what was asked for.
  uint32_t mAskedMode;
  TUNE_CREATESOUNDEXINFO* mInfo;
  File** mFileOut;
  // The sound a non-blocking open gave out already: the creation fills it.
  SoundI* mExisting;
  bool mWide;
  bool mFromMemory;
  File* mFile = nullptr;
  Codec* mCodec = nullptr;
  SoundI* mBuilt = nullptr;
  TagList* mLeadingTags = nullptr;
  CodecWaveFormat mWave{};
  uint32_t mSoundMode = 0;
};

TUNE_RESULT SoundCreation::run(int streamBufferSize, int streamBufferUnit, bool registerSound, SoundI** sound) {
  TUNE_RESULT result = makeFile();
  if (result == TUNE_OK) result = openFile();
  if (result != TUNE_OK) return result;
  if (mExisting && mExisting->hasFlag(SoundI::kReleasing)) return fail(TUNE_ERR_FILE_DISKEJECTED);
  result = probeCodecs();
  if (result == TUNE_OK) result = adoptLeadingTags();
  if (result == TUNE_OK) result = readWaveFormat();
  if (result == TUNE_OK) {
    chooseSoundMode();
    if (mCodec->mType == TUNE_SOUND_TYPE_PLAYLIST) {
      result = buildPlaylist();
    } else if (mMode & TUNE_STREAMED) {
      result = buildStream(streamBufferSize, streamBufferUnit);
    } else {
      result = buildSamples();
    }
  }
  if (result != TUNE_OK) return fail(result);
  nameSound();
  forgetOpeningFile();
  registerSounds(registerSound);
  *sound = mBuilt;
  return TUNE_OK;
}

TUNE_RESULT SoundCreation::makeFile() {
  if (mFromMemory) {
    auto* memory = newFile<MemoryFile>();
    // A stream reads while it plays: unless told to play in place, it reads a copy of its own.
    if (memory) memory->mOwnCopy = (mMode & TUNE_STREAMED) && !(mMode & TUNE_OPENMEMORY_POINT);
    mFile = memory;
  } else if (mMode & TUNE_OPENUSERDATA) {
    mMode &= ~TUNE_OPENRAWDATA;
    mFile = newFile<NullFile>();
  } else if (hasOwnFileCallbacks(mInfo)) {
    mFile = newUserFile(*mInfo);
  } else if (mSystem->mUserFileCallbacks.open && !(mInfo && mInfo->ignoresetfilesystem)) {
    mFile = newFile<UserFile>();
  } else if (isNetworkName(mNameOrData, mWide)) {
    mFile = newFile<NetFile>();
  } else {
    mFile = newFile<DiskFile>();
  }
  if (!mFile) return TUNE_ERR_MEMORY;
  const uint32_t blockSize = mFromMemory ? 0 : static_cast<uint32_t>(std::max(mSystem->mFileBlockAlign, 0));
  mFile->init(mSystem, 0, blockSize);
  if (mFileOut) *mFileOut = mFile;
  if (mExisting) {
    lockSounds();
    mExisting->mOpeningFile = mFile;
    unlockSounds();
  }
  return TUNE_OK;
}

TUNE_RESULT SoundCreation::openFile() {
  const uint32_t length = mInfo ? mInfo->length : 0;
  const bool network = mFile->mDeviceType == File::kDeviceNetwork;
  if (network && mExisting) mExisting->mOpenState = TUNE_OPENSTATE_CONNECTING;
  TUNE_RESULT result = mFile->open(mNameOrData, length, mWide, mInfo ? mInfo->encryptionkey : nullptr);
  if (network && mExisting && result == TUNE_OK) mExisting->mOpenState = TUNE_OPENSTATE_BUFFERING;
  if (result != TUNE_OK) {
    forgetOpeningFile();
    File::destroy(mFile);
    mFile = nullptr;
    if (mFileOut) *mFileOut = nullptr;
    return result;
  }
  if (mInfo && mInfo->fileoffset) mFile->setStartOffset(mInfo->fileoffset);
  return TUNE_OK;
}

TUNE_RESULT SoundCreation::probeCodecs() {
  PluginFactory* factory = mSystem->mPluginFactory;
  if (!factory) return TUNE_ERR_PLUGIN_MISSING;
  TUNE_RESULT result = TUNE_ERR_FORMAT;
  const LinkedListNode& codecs = factory->codecList();
  for (const LinkedListNode* node = codecs.mNodeNext; node != &codecs; node = node->mNodeNext) {
    const CodecDescription& description =
        static_cast<const PluginFactory::CodecEntry*>(node->mNodeData)->mDescription;
    const int type = description.mType;
    if (!codecMayTry(type, mMode, mInfo)) continue;
    Codec* candidate = nullptr;
    result = factory->createCodec(&description, &candidate);
    if (result != TUNE_OK) break;
    candidate->mMode = mMode;
    candidate->mOriginalMode = mAskedMode;
    candidate->mSystem = mSystem;
    candidate->setFile(mFile);
    candidate->mFlags |= Codec::kFlagLengthExact;
    result = description.open ? description.open(&candidate->mState, mMode, mInfo) : TUNE_ERR_FORMAT;
    if (result == TUNE_OK) {
      mCodec = candidate;
      return TUNE_OK;
    }
    if (description.close) description.close(&candidate->mState);
    candidate->mDescription.close = nullptr;
    if (type == TUNE_SOUND_TYPE_TAGREADER && candidate->mMetadata && !mLeadingTags) {
      mLeadingTags = candidate->mMetadata;
      candidate->mMetadata = nullptr;
    }
    releaseCodecKeepFile(candidate);
    if (result != TUNE_ERR_FORMAT && result != TUNE_ERR_FILE_EOF) break;
    result = TUNE_ERR_FORMAT;
  }
  return result == TUNE_ERR_FILE_EOF ? TUNE_ERR_FORMAT : result;
}

TUNE_RESULT SoundCreation::adoptLeadingTags() {
  if (!mLeadingTags) return TUNE_OK;
  // Then whatever the accepting codec found itself.
  if (mCodec->mMetadata) {
    TUNE_RESULT result = mLeadingTags->merge(mCodec->mMetadata);
    if (result != TUNE_OK) return result;
    mCodec->mMetadata->release();
  }
  mCodec->mMetadata = mLeadingTags;
  mLeadingTags = nullptr;
  return TUNE_OK;
}

TUNE_RESULT SoundCreation::readWaveFormat() {
  TUNE_RESULT result = mCodec->getWaveFormat(0, &mWave);
  if (result != TUNE_OK) return result;
  if (mMode & TUNE_OPENRAWDATA) {
    mWave.format = mInfo->format;
    mWave.channels = mInfo->numchannels;
    mWave.frequency = mInfo->defaultfrequency;
    // Without a stated length the file's whole data (the codec measured it) is the sound.
    mWave.lengthpcm =
        bytesToSamples(mWave.format, mInfo->length ? mInfo->length : mWave.lengthbytes, mWave.channels);
  }
  // A playlist holds no audio.
  const bool playlist = mCodec->mType == TUNE_SOUND_TYPE_PLAYLIST;
  if (!validWaveFormat(mWave) || (mWave.channels < 1 && !playlist)) return TUNE_ERR_FORMAT;
  const int largest = mSystem->largestChannelCount();
  if (largest > 0 && mWave.channels > largest) return TUNE_ERR_TOOMANYCHANNELS;
  // A song streams unless asked to decode into a sample, or a non-blocking open handed out a sample
  // already: it is decoded into that one.
  const bool sampleHandedOut = mExisting && !mExisting->isStream();
  if (mCodec->mDescription.defaultasstream && !(mMode & TUNE_DECODED_SAMPLE) && !sampleHandedOut) {
    mMode |= TUNE_STREAMED;
  }
  return TUNE_OK;
}

void SoundCreation::chooseSoundMode() {
  const bool loopOn =
      !(mMode & TUNE_LOOP_OFF) && ((mMode & TUNE_LOOP_NORMAL) || (mWave.mode & TUNE_LOOP_NORMAL));
  uint32_t mode = mMode & ~TUNE_LOOP_BITS;
  mode |= loopOn ? ((mMode & TUNE_LOOP_BIDI) ? TUNE_LOOP_BIDI : TUNE_LOOP_NORMAL) : TUNE_LOOP_OFF;
  if (mMode & TUNE_LOOP_BIDI) mode = (mode & ~(TUNE_LOOP_OFF | TUNE_LOOP_NORMAL)) | TUNE_LOOP_BIDI;
  mSoundMode = mode;
}

void SoundCreation::describeFormat(SoundI* target, const CodecWaveFormat& wave) {
  target->mSystem = mSystem;
  target->mFormat = wave.format;
  target->mChannels = wave.channels;
  target->mLength = wave.lengthpcm;
  target->mLengthBytes = samplesToBytes(wave.format, wave.lengthpcm, wave.channels);
  target->mDefaultFrequency = static_cast<float>(wave.frequency);
  target->mLoopStart = 0;
  target->mLoopLength = wave.lengthpcm;
  if (!(mMode & TUNE_NOSOUNDNAME) && !target->mName) {
    target->mName = static_cast<char*>(TUNE_MEMORY_CALLOC(kSoundNameSize, 0x2));
  }
  describeSource(target);
}

void SoundCreation::describeSource(SoundI* target) {
  target->mType = mCodec->mType;
  target->mChannelMap = channelMapFor(mInfo);
  if (mInfo) {
    target->mUserData = mInfo->userdata;
    target->mReadCallback = mInfo->pcmreadcallback;
    target->mSetPositionCallback = mInfo->pcmsetposcallback;
  }
}

void SoundCreation::applyLoop(SoundI* target, const CodecWaveFormat& wave) {
  if (wave.loopend > wave.loopstart && wave.loopstart < wave.lengthpcm) {
    target->setLoopPoints(wave.loopstart, TUNE_TIMEUNIT_PCM, wave.loopend, TUNE_TIMEUNIT_PCM);
  }
}

TUNE_RESULT SoundCreation::buildPlaylist() {
  // Its sound is an empty sample whose tags are the entries; a non-blocking open already handed
  // out its (empty) sound, which stays the sound.
  SoundI* empty = mExisting;
  if (!empty) {
    void* memory = TUNE_MEMORY_CALLOC(sizeof(SampleSoftware), 0x200);
    if (!memory) return TUNE_ERR_MEMORY;
    empty = new (memory) SampleSoftware();
  }
  mBuilt = empty;
  const uint32_t mode = (mSoundMode & (TUNE_2D | TUNE_3D)) ? mSoundMode : mSoundMode | TUNE_2D;
  empty->mMode = empty->isStream() ? mode : mode & ~TUNE_STREAMED;
  describeFormat(empty, mWave);
  empty->mCodec = mCodec;
  empty->setSoundGroup(mSystem->mMasterSoundGroup);
  // Nothing more is read: the entries are tags already.
  if (!(mMode & TUNE_OPENONLY)) dropCodecFile();
  return TUNE_OK;
}

TUNE_RESULT SoundCreation::buildStream(int streamBufferSize, int streamBufferUnit) {
  Stream* stream = nullptr;
  if (mExisting && mExisting->isStream()) {
    stream = static_cast<Stream*>(mExisting);
  } else {
    void* memory = TUNE_MEMORY_CALLOC(sizeof(Stream), 0x200);
    if (!memory) return TUNE_ERR_MEMORY;
    stream = new (memory) Stream();
    mBuilt = stream;
  }
  describeFormat(stream, mWave);
  stream->mCodec = mCodec;
  TUNE_RESULT result = makeStreamBuffer(stream);
  if (result != TUNE_OK) return result;
  applyLoop(stream, mWave);
  stream->setSoundGroup(mSystem->mMasterSoundGroup);
  if (mCodec->mState.numsubsounds > 0 && !(mMode & TUNE_OPENUSERDATA)) {
    result = stream->createSubSoundStream(mCodec->mState.numsubsounds);
    if (result != TUNE_OK) return result;
  }
  if (mCodec->mDescription.soundcreate) {
    result = mCodec->mDescription.soundcreate(&mCodec->mState, 0, stream);
    if (result != TUNE_OK) return result;
  }
  result = positionStream(stream);
  if (result == TUNE_OK && !(mMode & TUNE_OPENUSERDATA) && readsFileWhilePlaying(mCodec->mType)) {
    result = enableDoubleBuffer(streamBufferSize, streamBufferUnit);
  }
  if (result != TUNE_OK) return result;
  TUNE_OS_CriticalSection_Enter(mSystem->mStreamListCrit);
  stream->mStreamNode.addBefore(&mSystem->mStreamSoundHead);
  TUNE_OS_CriticalSection_Leave(mSystem->mStreamListCrit);
  mBuilt = stream;
  return TUNE_OK;
}

TUNE_RESULT SoundCreation::makeStreamBuffer(Stream* stream) {
  const uint32_t preferred =
      mCodec->mPCMBufferSize ? bytesToSamples(mWave.format, mCodec->mPCMBufferSize, mWave.channels) : 0;
  uint32_t length = SystemI::decodeBufferLength(preferred, mInfo ? mInfo->decodebuffersize : 0,
                                                mWave.frequency, mSystem->mDecodeBufferMs);
  // A stream no longer than its buffer needs no more (an empty one, one block): the buffer never
  // grows with a header's rate beyond the data really there. Not so a stream of subsounds: its
  // length is only the first one's, and a sentence or another subsound plays through the buffer too.
  if (mCodec->mState.numsubsounds <= 0 && stream->lengthExact() && stream->mLength <= length) {
    length = stream->mLength ? stream->mLength : kMinimumDecodeBlock;
  }
  // The buffer is decoded data, looped whole while the stream refills it.
  CodecWaveFormat buffer = mWave;
  buffer.lengthpcm = length;
  buffer.loopstart = buffer.loopend = 0;
  buffer.mode &= ~TUNE_CREATECOMPRESSEDSAMPLE;
  const uint32_t mode = ((mMode & ~TUNE_LOOP_BITS) | TUNE_LOOP_NORMAL) & ~TUNE_OPENMEMORY_POINT;
  SampleSoftware* sample = nullptr;
  TUNE_RESULT result = mSystem->createSample(mode, &buffer, &sample);
  if (result != TUNE_OK) return result;
  stream->mSample = sample;
  sample->mChannelMap = channelMapFor(mInfo);
  sample->mCodec = mCodec;
  sample->mType = mCodec->mType;
  // The stream plays on one channel at a time, placed and mixed as its buffer is.
  stream->mMode = ((mSoundMode | TUNE_STREAMED | TUNE_PLAYONCE) & ~TUNE_PLACEMENT_BITS) |
                  (sample->mMode & TUNE_PLACEMENT_BITS);
  stream->mStreamLoopCount = -1;
  return TUNE_OK;
}

TUNE_RESULT SoundCreation::positionStream(Stream* stream) {
  TUNE_RESULT result = TUNE_OK;
  if (mInfo && mInfo->initialsubsound != 0) {
    if (mInfo->initialsubsound < 0 || mInfo->initialsubsound >= stream->mNumSubSounds) {
      return TUNE_ERR_INVALID_PARAM;
    }
    result = stream->switchSubSound(mInfo->initialsubsound, false);
    if (result == TUNE_OK) result = stream->setPosition(0, TUNE_TIMEUNIT_PCM);
    if (result != TUNE_OK) return result;
  }
  uint32_t start = 0;
  if (mInfo) {
    // A unit of 0 counts samples, as the sample unit does; the other units are refused.
    const uint32_t unit = mInfo->initialseekpostype ? mInfo->initialseekpostype : TUNE_TIMEUNIT_PCM;
    if (!stream->toSamples(mInfo->initialseekposition, unit, &start)) return TUNE_ERR_INVALID_PARAM;
  }
  // A stream of subsounds starts at its subsound's start, wherever the codec's open left the file
  // (an instrument collection's walk ends past its last wave).
  if (!start && stream->mNumSubSounds > 0) {
    result = stream->setPosition(0, TUNE_TIMEUNIT_PCM);
    if (result != TUNE_OK) return result;
  }
  if (start) {
    result = stream->setPosition(start, TUNE_TIMEUNIT_PCM);
    if (result != TUNE_OK) return result;
  }
  // A stream only opened is placed all the same; it reads nothing yet.
  if (mMode & TUNE_OPENONLY) return TUNE_OK;
  return stream->initialFill();
}

TUNE_RESULT SoundCreation::enableDoubleBuffer(int streamBufferSize, int streamBufferUnit) {
  // The stream buffer setting as file bytes.
  uint32_t minimum = static_cast<uint32_t>(std::max(streamBufferSize, 0));
  if (streamBufferUnit == TUNE_TIMEUNIT_MS) {
    minimum = static_cast<uint32_t>(static_cast<uint64_t>(minimum) *
                                    static_cast<uint32_t>(std::max(mWave.frequency, 0)) / 1000);
  }
  if (streamBufferUnit == TUNE_TIMEUNIT_MS || streamBufferUnit == TUNE_TIMEUNIT_PCM ||
      streamBufferUnit == TUNE_TIMEUNIT_PCMBYTES) {
    const uint32_t samples = streamBufferUnit == TUNE_TIMEUNIT_PCMBYTES
                                 ? bytesToSamples(mWave.format, minimum, mWave.channels)
                                 : minimum;
    minimum = (mWave.lengthbytes && mWave.lengthpcm)
                  ? static_cast<uint32_t>(static_cast<uint64_t>(samples) * mWave.lengthbytes / mWave.lengthpcm)
                  : samplesToBytes(mWave.format, samples, mWave.channels);
  }
  // A block holds the longest read the codec cannot leave part read (a whole number of the file's
  // blocks, which the double buffer's halves are made of: the file rounds the setting down to one).
  const uint64_t block = mFile->mBlockSize;
  const uint64_t half =
      block ? std::max<uint64_t>({minimum, File::kMinimumDoubleBufferHalf, block}) / block * block : 0;
  if (block && mCodec->mLongestRead > half) {
    minimum = static_cast<uint32_t>(
        std::min<uint64_t>((mCodec->mLongestRead + block - 1) / block * block, 0x7FFFFFFFull / 2));
  }
  return mFile->enableDoubleBuffer(minimum, nullptr);
}

TUNE_RESULT SoundCreation::buildSamples() {
  if (mMode & TUNE_OPENMEMORY_POINT) {
    TUNE_RESULT result = mCodec->mDescription.canpoint ? mCodec->mDescription.canpoint(&mCodec->mState)
                                                       : TUNE_ERR_MEMORY_CANTPOINT;
    if (result != TUNE_OK) return result;
  }
  const int subsounds = mCodec->mState.numsubsounds;
  SampleSoftware* parent = nullptr;
  if (subsounds > 0) {
    TUNE_RESULT result = makeContainer(subsounds, &parent);
    if (result != TUNE_OK) return result;
  }
  // Subsounds the caller's inclusion list leaves out stay empty (a codec that applied the list
  // itself took it out of the options).
  const bool listed = parent && mInfo && mInfo->inclusionlist && mInfo->inclusionlistnum > 0;
  const int* listBegin = listed ? mInfo->inclusionlist : nullptr;
  const int* listEnd = listed ? listBegin + mInfo->inclusionlistnum : nullptr;
  int loaded = 0;
  for (int index = 0; index < std::max(subsounds, 1); ++index) {
    if (listed && std::find(listBegin, listEnd, index) == listEnd) continue;
    ++loaded;
    TUNE_RESULT result = buildSample(index, parent);
    if (result != TUNE_OK) return result;
  }
  // An instrument collection opened for some of its waves keeps its file: the others are loaded
  // when a song needs them, also when none was at first.
  const bool loadsLater = listed && mCodec->mType == TUNE_SOUND_TYPE_DLS;
  if (loaded == 0 && !loadsLater) return TUNE_ERR_MEMORY_CANTPOINT;
  if (!(mMode & TUNE_OPENONLY) && !loadsLater) dropCodecFile();
  return TUNE_OK;
}

TUNE_RESULT SoundCreation::makeContainer(int subsounds, SampleSoftware** out) {
  const uint32_t mode = (mSoundMode & (TUNE_2D | TUNE_3D)) ? mSoundMode : mSoundMode | TUNE_2D;
  const auto frequency = static_cast<float>(mWave.frequency);
  SampleSoftware* parent =
      mExisting && !mExisting->isStream() ? static_cast<SampleSoftware*>(mExisting) : nullptr;
  TUNE_RESULT result =
      parent ? parent->allocate(mode, 0, mWave.format, mWave.channels, frequency, true)
             : SampleSoftware::create(mSystem, mode, 0, mWave.format, mWave.channels, frequency, true, &parent);
  if (result != TUNE_OK) return result;
  mBuilt = parent;
  describeFormat(parent, mWave);
  parent->mLength = parent->mLengthBytes = parent->mLoopLength = 0;
  parent->mMode = mode;
  parent->mCodec = mCodec;
  parent->setSoundGroup(mSystem->mMasterSoundGroup);
  parent->mSubSounds = static_cast<SoundI**>(
      TUNE_MEMORY_CALLOC(static_cast<uint32_t>(subsounds) * sizeof(SoundI*), 0x200));
  if (!parent->mSubSounds) return TUNE_ERR_MEMORY;
  parent->mNumSubSounds = subsounds;
  *out = parent;
  return TUNE_OK;
}

TUNE_RESULT SoundCreation::buildSample(int index, SampleSoftware* parent) {
  uint32_t mode = mSoundMode;
  if (parent) {
    TUNE_RESULT result = mCodec->getWaveFormat(index, &mWave);
    if (result != TUNE_OK) return result;
    if (!validWaveFormat(mWave) || mWave.channels < 1) return TUNE_ERR_FORMAT;
    // Each subsound loops as its own description says unless the caller chose.
    if (!(mMode & TUNE_LOOP_BITS)) mode = (mode & ~TUNE_LOOP_BITS) | codecLoopMode(mWave.mode);
  }
  if ((mMode & TUNE_CREATECOMPRESSEDSAMPLE) && !keepsCompressed(mWave.format)) {
    mode &= ~TUNE_CREATECOMPRESSEDSAMPLE;
  }
  SampleSoftware* sample =
      !parent && mExisting && !mExisting->isStream() ? static_cast<SampleSoftware*>(mExisting) : nullptr;
  TUNE_RESULT result = mSystem->createSample(mode, &mWave, &sample);
  if (result != TUNE_OK) return result;
  if (parent) {
    parent->mSubSounds[index] = sample;
    sample->mParent = parent;
    sample->mSubSoundIndex = index;
  } else {
    mBuilt = sample;
  }
  describeSource(sample);
  sample->mCodec = mCodec;
  sample->setSoundGroup(mSystem->mMasterSoundGroup);
  result = mCodec->setPosition(index, 0, TUNE_TIMEUNIT_PCM);
  if (result == TUNE_OK) result = loadSampleData(sample, mWave, parent);
  if (result != TUNE_OK) return result;
  applyLoop(sample, mWave);
  if (mCodec->mDescription.soundcreate) return mCodec->mDescription.soundcreate(&mCodec->mState, index, sample);
  return TUNE_OK;
}

TUNE_RESULT SoundCreation::loadSampleData(SampleSoftware* sample, const CodecWaveFormat& wave,
                                          SampleSoftware* parent) {
  if (mMode & TUNE_OPENMEMORY_POINT) {
    // The checks before made sure the data is plain PCM inside the caller's block.
    uint32_t dataStart = mCodec->mDataStart;
    if (parent && mCodec->mFile) mCodec->mFile->tell(&dataStart);
    const uint64_t end = static_cast<uint64_t>(dataStart) + sample->mLengthBytes;
    if (!mInfo || end > mInfo->length) return TUNE_ERR_FORMAT;
    sample->setBufferData(const_cast<unsigned char*>(static_cast<const unsigned char*>(mNameOrData)) + dataStart);
    return TUNE_OK;
  }
  if ((mMode & TUNE_OPENONLY) || !sample->mLengthBytes) return TUNE_OK;
  const bool compressed = (sample->mMode & TUNE_CREATECOMPRESSEDSAMPLE) != 0;
  uint32_t got = 0;
  const uint32_t bytes = compressed ? wave.lengthbytes : sample->mLengthBytes;
  TUNE_RESULT result = sample->readData(sample->mData, std::min(bytes, sample->mLengthBytes), &got);
  if (result != TUNE_OK && result != TUNE_ERR_FILE_EOF) return result;
  // A length the codec only estimated: the sample holds what the decoder really gives.
  if (!(mCodec->mFlags & Codec::kFlagLengthExact) && !compressed) {
    result = sample->readToEnd(got, result);
    if (result != TUNE_OK) return result;
  }
  sample->mPosition = 0;
  return TUNE_OK;
}

void SoundCreation::nameSound() {
  if (!mBuilt || !mBuilt->mName) return;
  // A title among the codec's tags names the sound before its path does.
  if (!mBuilt->mName[0] && mCodec && mCodec->mMetadata) {
    for (const char* tagName : {"TITLE", "TT2"}) {
      TUNE_TAG tag{};
      constexpr int kText8 = 3;
      constexpr int kTextUTF8 = 6;
      if (mCodec->mMetadata->get(tagName, 0, &tag) != TUNE_OK || !tag.data || !tag.datalen) continue;
      if (tag.datatype != kText8 && tag.datatype != kTextUTF8) continue;
      const uint32_t bytes = std::min<uint32_t>(tag.datalen, kSoundNameSize - 1);
      std::memcpy(mBuilt->mName, tag.data, bytes);
      mBuilt->mName[bytes] = 0;
      break;
    }
  }
  if (!mNameOrData || mFromMemory || mBuilt->mName[0]) return;
  if (mWide) {
    const auto* wideName = static_cast<const TUNE_WCHAR*>(mNameOrData);
    const TUNE_WCHAR* base = wideName;
    for (const TUNE_WCHAR* p = wideName; *p; ++p) {
      if (*p == '/' || *p == '\\') base = p + 1;
    }
    uint32_t i = 0;
    for (; i < kSoundNameSize / 2 - 1 && base[i]; ++i) mBuilt->mName[i] = static_cast<char>(base[i] & 0xFF);
    mBuilt->mName[i] = 0;
  } else {
    TUNE_strncpy(mBuilt->mName, baseName(static_cast<const char*>(mNameOrData)), kSoundNameSize - 1);
  }
}

void SoundCreation::registerSounds(bool registerSound) {
  LinkedListNode* head = &mSystem->mSoundHead;
  if (registerSound && mBuilt != mExisting) {
    lockSounds();
    mBuilt->addAfter(head);
    unlockSounds();
  }
  // Subsounds are sounds of their own for the public calls (each shared entry once).
  for (int i = 0; mBuilt->mSubSounds && i < mBuilt->mNumSubSounds; ++i) {
    SoundI* sub = mBuilt->mSubSounds[i];
    if (!sub || (i > 0 && mBuilt->mSubSounds[i - 1] == sub)) continue;
    lockSounds();
    if (sub->mNodeNext == sub) sub->addAfter(head);
    unlockSounds();
  }
}

void SoundCreation::dropCodecFile() {
  forgetOpeningFile();
  closeFile(mCodec->mFile);
  mCodec->mFile = nullptr;
  mCodec->mState.filehandle = nullptr;
  if (mFileOut) *mFileOut = nullptr;
}

void SoundCreation::forgetOpeningFile() {
  if (!mExisting) return;
  lockSounds();
  mExisting->mOpeningFile = nullptr;
  unlockSounds();
}

void SoundCreation::dropSubSounds(SoundI* parent) {
  if (!parent || !parent->mSubSounds) return;
  for (int i = 0; i < parent->mNumSubSounds; ++i) {
    if (parent->mSubSounds[i]) parent->mSubSounds[i]->mCodec = nullptr;
  }
  parent->mCodec = nullptr;
  parent->releaseSubSounds();
}

TUNE_RESULT SoundCreation::fail(TUNE_RESULT result) {
  forgetOpeningFile();
  dropSubSounds(mBuilt);
  dropSubSounds(mExisting);
  if (mExisting && mExisting->isStream()) {
    auto* stream = static_cast<Stream*>(mExisting);
    if (stream->mSample) {
      stream->mSample->mCodec = nullptr;
      stream->mSample->release(true);
      stream->mSample = nullptr;
    }
  }
  if (mBuilt && mBuilt != mExisting) {
    mBuilt->mCodec = nullptr;
    mBuilt->release(true);
  }
  if (mLeadingTags) mLeadingTags->release();
  if (mCodec) {
    mCodec->release();  // closes and frees the file it holds
  } else {
    closeFile(mFile);
  }
  if (mExisting) mExisting->mCodec = nullptr;
  if (mFileOut) *mFileOut = nullptr;
  return result;
}

}  // namespace

TUNE_RESULT SystemI::createSoundInternal(const void* nameOrData, uint32_t mode, int streamBufferSize,
                                         int streamBufferUnit, TUNE_CREATESOUNDEXINFO* info, File** fileOut,
                                         bool registerSound, SoundI** sound) {
  if (!sound) return TUNE_ERR_INVALID_PARAM;
  const bool nonBlocking = (mode & TUNE_NONBLOCKING) != 0;
  SoundI* existing = nonBlocking ? *sound : nullptr;
  if (!nonBlocking) *sound = nullptr;
  if (info && info->cbsize != static_cast<int>(sizeof(TUNE_CREATESOUNDEXINFO))) return TUNE_ERR_INVALID_PARAM;
  const uint32_t askedMode = mode;
  mode = adjustedMode(this, mode);
  if (mode & (TUNE_OPENUSERDATA | TUNE_OPENRAWDATA)) {
    // User and raw sounds are described by the options alone.
    if (!info || info->format <= TUNE_SOUND_FORMAT_NONE || info->numchannels < 1 || info->defaultfrequency <= 0) {
      return TUNE_ERR_INVALID_PARAM;
    }
    if (info->format >= TUNE_SOUND_FORMAT_MAX) return TUNE_ERR_FORMAT;
  }
  SoundCreation creation(this, nameOrData, mode, askedMode, info, fileOut, existing);
  return creation.run(streamBufferSize, streamBufferUnit, registerSound, sound);
}

}  // namespace TUNE
