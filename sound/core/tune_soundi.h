// The sound object behind every public Sound handle: one piece of audio with its format, length,
// playback defaults, loop region, sync points, subsounds and sound group, and the owner of the codec
// (which owns the File) that decodes it. Samples and streams derive from it (tune_sample.h,
// tune_stream.h).
#pragma once

#include <atomic>
#include <cstdint>

#include "sound/core/tune_linkedlist.h"
#include "sound/core/tune_metadata.h"
#include "sound/core/tune_result.h"
#include "sound/core/tune_sound_types.h"

namespace TUNE {

class AsyncThread;
class ChannelStream;
class Codec;
class File;
class MemoryTracker;
class SoundGroup;
class SoundGroupI;
class SystemI;
class TagList;

// The public handle of a sound: the address of its SoundI, checked against the live sounds before
// anything is touched.
class Sound;

struct SyncPoint {
  static constexpr uint32_t kNameSize = 256;
  LinkedListNode mNode;
  char* mName = nullptr;  // inside the same allocation, or none
  uint32_t mOffset = 0;   // in samples
  int mSubSoundIndex = -1;
  int mIndex = 0;
  SoundI* mOwner = nullptr;
};

// What a non-blocking open needs to run later on the non-blocking thread.
struct AsyncRecord {
  LinkedListNode mNode;  // in the thread's queue; data = the sound
  SoundI* mSound = nullptr;
  AsyncThread* mThread = nullptr;
  char* mName = nullptr;          // a copy of the name, or none for memory sounds
  const void* mMemory = nullptr;  // memory sounds: the caller's data
  uint32_t mMode = 0;
  bool mHaveInfo = false;
  TUNE_CREATESOUNDEXINFO mInfo{};
  int* mInclusionList = nullptr;  // copies that the record owns
  char* mKey = nullptr;
  char* mDLSName = nullptr;
  int mStreamBufferSize = 0;
  int mStreamBufferUnit = 0;
  // What a waiting request asks for, written under the serving thread's lock: the subsound a
  // switch (open state 5) moves to; the position and its unit a seek (open state 7) moves to, and
  // the stream channel that plays the stream from there.
  int mSubSound = 0;
  uint32_t mPosition = 0;
  uint32_t mPositionUnit = 0;
  ChannelStream* mPositionChannel = nullptr;
  std::atomic<int> mResult{TUNE_OK};
};

class SoundI : public LinkedListNode {
 public:
  static constexpr uint32_t kChannelMapMono = 0x10000000;
  static constexpr uint32_t kChannelMapStereo = 0x20000000;
  static constexpr uint32_t kChannelMapSurround = 0x40000000;
  enum Flags : uint32_t {
    kBusy = 0x1,  // a read or a non-blocking open is under way
    kStreamThreadServed = 0x4,
    kFinished = 0x8,
    kLoopChanged = 0x10,
    kReleasing = 0x20,
    kStreamThreadLetGo = 0x40,
    kNoLoopReset = 0x80,
    kRefuseRelease70 = 0x100,
    kRefuseRelease71 = 0x200,
    kPositionPending = 0x400,
  };
  static constexpr uint32_t kEndless = 0xFFFFFFFFu;
  static constexpr uint32_t kReadChunk = 16384;
  static constexpr unsigned kReleaseWaitMs = 2;
  // A release gives a running non-blocking open this long, then refuses with 56 instead of freeing
  // memory the open still uses.
  static constexpr unsigned kReleaseWaitLimitMs = 10000;

  SoundI();
  virtual ~SoundI() = default;
  SoundI(const SoundI&) = delete;
  SoundI& operator=(const SoundI&) = delete;

  // 36 when the handle is not a live sound, 37 for a null out; the handle is never dereferenced
  // before it was found among the live sounds.
  static TUNE_RESULT validate(Sound* handle, SoundI** sound);
  Sound* handle() { return reinterpret_cast<Sound*>(this); }

  virtual bool isStream() const { return false; }
  // Releases the sound (and frees it with `freeThis`). 36 on a second call while the object lives.
  virtual TUNE_RESULT release(bool freeThis = true);
  virtual TUNE_RESULT lock(uint32_t offset, uint32_t length, void** pointer1, void** pointer2,
                           uint32_t* length1, uint32_t* length2);
  virtual TUNE_RESULT unlock(void* pointer1, void* pointer2, uint32_t length1, uint32_t length2);
  virtual TUNE_RESULT setDefaults(float frequency, float volume, float pan, int priority);
  TUNE_RESULT getDefaults(float* frequency, float* volume, float* pan, int* priority) const;
  virtual TUNE_RESULT setVariations(float frequency, float volume, float pan);
  virtual TUNE_RESULT set3DMinMaxDistance(float minimum, float maximum);
  TUNE_RESULT get3DMinMaxDistance(float* minimum, float* maximum) const;
  virtual TUNE_RESULT set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume);
  TUNE_RESULT get3DConeSettings(float* insideAngle, float* outsideAngle, float* outsideVolume) const;
  // `points` are (distance, volume, unused) triples the caller keeps alive.
  TUNE_RESULT set3DCustomRolloff(const float* points, int count);
  TUNE_RESULT get3DCustomRolloff(const float** points, int* count) const;
  virtual TUNE_RESULT setMode(uint32_t mode);
  // Gives the channels playing this stream its loop bits.
  void loopStreamChannels(uint32_t loopBits);
  TUNE_RESULT getMode(uint32_t* mode) const;
  virtual TUNE_RESULT setLoopCount(int count);
  TUNE_RESULT getLoopCount(int* count) const;
  virtual TUNE_RESULT setLoopPoints(uint32_t start, uint32_t startUnit, uint32_t end, uint32_t endUnit);
  TUNE_RESULT getLoopPoints(uint32_t* start, uint32_t startUnit, uint32_t* end, uint32_t endUnit) const;
  TUNE_RESULT getLength(uint32_t* length, uint32_t unit) const;
  TUNE_RESULT getFormat(int* type, int* format, int* channels, int* bits) const;
  TUNE_RESULT getName(char* name, int length) const;
  TUNE_RESULT getNumSubSounds(int* count) const;
  // Puts a subsound at an index (none empties it). 37 out of range, 74 when it already has a
  // parent, 75 when the subsounds share this sound's codec.
  TUNE_RESULT setSubSound(int index, SoundI* subsound);
  // Plays the listed subsounds back to back (none: all in order). 77 without subsounds, 37 for a
  // bad list, 51 unless software-mixed or a stream, 76 and 25 for subsounds that do not match.
  TUNE_RESULT setSubSoundSentence(const int* list, int count);
  // Samples of one sentence entry: from the codec when the subsounds share it, else the subsound's.
  uint32_t sentenceEntryLength(int index) const;
  // The entry of a subsound (null while it is not loaded). A stream's subsounds share its codec:
  // asking for one moves the codec there and, when it was elsewhere, starts it from the beginning.
  TUNE_RESULT getSubSound(int index, SoundI** subsound);
  // Loads subsound `index` of a container sample from its codec into a sample of its own (its data
  // decoded unless the mode has TUNE_OPENONLY); nothing when it is loaded already. 36 without
  // subsounds, 37 for an index out of range, a stream, or a container whose file is gone.
  TUNE_RESULT loadSubSound(int index, uint32_t mode);
  TUNE_RESULT getOpenState(int* state, uint32_t* percentBuffered, bool* starving, bool* diskBusy);
  // Decodes on from where the decoder stands. `waitOnNetwork` false (a caller's own read): a network
  // stream is never waited on; what its file holds is delivered and a block not yet come answers 56.
  TUNE_RESULT readData(void* buffer, uint32_t bytes, uint32_t* bytesRead, bool waitOnNetwork = true);
  // 20 at once for a file that cannot seek, unless nothing was read and the place is the start. A
  // place the codec refuses leaves the decoder where it stood.
  TUNE_RESULT seekData(uint32_t position);
  // Moves the codec to `position` (in `unit`) of subsound `subsound` (-1: its current one), its
  // decoded output dropped. When the codec refuses the place, it is sought back to `stood` (PCM
  // samples of the subsound it stood in): a refused place leaves the sound where it was. The
  // codec's answer.
  TUNE_RESULT seekCodec(int subsound, uint32_t position, uint32_t unit, uint32_t stood);
  // Where the decoder stands, in PCM samples of the subsound it stands in.
  uint32_t decoderPlace() const;
  TUNE_RESULT setSoundGroup(SoundGroupI* group);
  TUNE_RESULT getSoundGroup(SoundGroupI** group) const;
  TUNE_RESULT getNumTags(int* tags, int* updated) const;
  // 78 without a codec or tags.
  TUNE_RESULT getTag(const char* name, int index, TUNE_TAG* tag);
  // Music: forwarded to the codec's music callbacks; 25 without a codec or callback.
  TUNE_RESULT getMusicNumChannels(int* channels);
  TUNE_RESULT setMusicChannelVolume(int channel, float volume);
  TUNE_RESULT getMusicChannelVolume(int channel, float* volume);
  // The speed scale is clamped to 0.01..100.
  TUNE_RESULT setMusicSpeed(float speed);
  TUNE_RESULT getMusicSpeed(float* speed);

  // Memory reports: a pass without tracker clears the visited marks, a pass with one counts every
  // object once (see getMemoryInfo in tune_memorytracker.h).
  virtual TUNE_RESULT getMemoryUsedImpl(MemoryTracker* tracker);
  TUNE_RESULT getMemoryUsed(MemoryTracker* tracker) { return getMemoryUsedImpl(tracker); }
  TUNE_RESULT getMemoryInfo(uint32_t memoryBits, uint32_t eventBits, uint32_t* used, uint32_t* details);

  TUNE_RESULT setUserData(void* data);
  TUNE_RESULT getUserData(void** data) const;

  // Sync points, kept sorted by offset (equal offsets in the order added).
  TUNE_RESULT addSyncPoint(uint32_t offset, uint32_t unit, const char* name, SyncPoint** point);
  TUNE_RESULT addSyncPointInternal(uint32_t offset, uint32_t unit, const char* name, SyncPoint** point,
                                   int subsound, bool renumber);
  TUNE_RESULT getNumSyncPoints(int* count) const;
  TUNE_RESULT getSyncPoint(int index, SyncPoint** point) const;
  TUNE_RESULT getSyncPointInfo(SyncPoint* point, char* name, int nameLength, uint32_t* offset,
                               uint32_t unit) const;
  TUNE_RESULT deleteSyncPoint(SyncPoint* point);
  // Frees every sync point, without renumbering (nothing is left to number).
  void deleteAllSyncPoints();

  bool hasFlag(uint32_t flag) const { return (mFlags.load() & flag) != 0; }
  void setFlag(uint32_t flag) { mFlags.fetch_or(flag); }
  void clearFlag(uint32_t flag) { mFlags.fetch_and(~flag); }
  // Samples of a length in the given unit (1 ms, 2 samples, 4 bytes); false for other units.
  bool toSamples(uint32_t value, uint32_t unit, uint32_t* samples) const;
  // The default frequency in whole hertz, as times and samples convert by it: 0 for a frequency of
  // none (0, below 1 Hz, negative: a sound that plays backwards, or not a number), which those
  // conversions take as no rate.
  uint64_t wholeFrequency() const;

  int mType = 0;
  int mFormat = TUNE_SOUND_FORMAT_NONE;
  int mChannels = 0;
  // Which fixed channel-to-speaker map the channels follow (kChannelMapMono, kChannelMapStereo,
  // kChannelMapSurround), or 0 for the default placement by channel index.
  uint32_t mChannelMap = 0;
  uint32_t mMode = 0;
  char* mName = nullptr;
  uint32_t mPosition = 0;
  uint32_t mLength = 0;
  uint32_t mLengthBytes = 0;
  uint32_t mLoopStart = 0;
  uint32_t mLoopLength = 0;
  int mLoopCount = -1;
  std::atomic<uint32_t> mFlags{0};
  Codec* mCodec = nullptr;
  float mDefaultVolume = 1.0f;
  float mDefaultFrequency = 44100.0f;
  float mDefaultPan = 0.0f;
  int mDefaultPriority = 128;
  float mFrequencyVariation = 0.0f;
  float mVolumeVariation = 0.0f;
  float mPanVariation = 0.0f;
  float mMinDistance = 1.0f;
  float mMaxDistance = 10000.0f;
  float mConeInsideAngle = 360.0f;
  float mConeOutsideAngle = 360.0f;
  float mConeOutsideVolume = 1.0f;
  const float* mRolloffPoints = nullptr;
  int mRolloffCount = 0;
  SoundI** mSubSounds = nullptr;
  int mNumSubSounds = 0;
  int mNumSubSoundsPresent = 0;
  // A sentence: subsounds played back to back, each with its length in samples.
  struct SentenceEntry {
    int index;
    uint32_t length;
  };
  SentenceEntry* mSentence = nullptr;
  int mSentenceLength = 0;
  SoundI* mParent = nullptr;
  int mSubSoundIndex = 0;
  void* mUserData = nullptr;
  SystemI* mSystem = nullptr;
  int mNumSyncPoints = 0;
  LinkedListNode mSyncPointHead;
  AsyncRecord* mAsyncRecord = nullptr;
  std::atomic<int> mOpenState{TUNE_OPENSTATE_READY};
  // The file a non-blocking open is reading, so that a release can cancel it.
  std::atomic<File*> mOpeningFile{nullptr};
  SoundGroupI* mSoundGroup = nullptr;
  LinkedListNode mSoundGroupNode;
  TUNE_SOUND_PCMREADCALLBACK mReadCallback = nullptr;
  TUNE_SOUND_PCMSETPOSCALLBACK mSetPositionCallback = nullptr;

 protected:
  // The checks and waits every kind's release starts with: 36 when a release has begun, 70 or 71
  // for the reserved flags, 56 when a non-blocking open is still running after the wait limit.
  TUNE_RESULT beginRelease();
  // Waits (bounded) for a non-blocking open; false when it is still running.
  bool waitForOpen();
  // The common release steps after the kind's own.
  TUNE_RESULT releaseBase(bool freeThis);
  // Frees this object's pool memory after running its destructor.
  void destroy();

 public:
  // Releases every subsound (each once) and frees the table.
  void releaseSubSounds();
};

class Sound {
 public:
  TUNE_RESULT release();
  TUNE_RESULT getOpenState(int* state, uint32_t* percentBuffered, bool* starving, bool* diskBusy);
  TUNE_RESULT readData(void* buffer, uint32_t bytes, uint32_t* bytesRead);
  TUNE_RESULT seekData(uint32_t position);
  TUNE_RESULT getLength(uint32_t* length, uint32_t unit);
  TUNE_RESULT getFormat(int* type, int* format, int* channels, int* bits);
  TUNE_RESULT getDefaults(float* frequency, float* volume, float* pan, int* priority);
  // Answers while a non-blocking open is still running only when that open reported a lost medium.
  TUNE_RESULT getSubSound(int index, Sound** subSound);
  TUNE_RESULT setSoundGroup(SoundGroup* group);
  TUNE_RESULT setMode(uint32_t mode);
  TUNE_RESULT getMode(uint32_t* mode);
  TUNE_RESULT getNumTags(int* tags, int* updated);
  TUNE_RESULT getTag(const char* name, int index, TUNE_TAG* tag);
};

// The one library-wide lock over every sound list and every sound group's member list.
void lockSounds();
void unlockSounds();

}  // namespace TUNE
