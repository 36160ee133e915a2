// The sound system object. It owns the output, the software mixer with its head units, the master
// channel and sound groups, the reverbs, the stream thread and the locks; every other object of the
// sound system refers back to it. Systems live in a library-wide list and carry an index 1..15.
// The DSP graph's own fields and its request queue come from DSPGraph.
#pragma once

#include <atomic>
#include <cstdint>

#include "sound/core/tune.h"
#include "sound/core/tune_geometry_mgr.h"
#include "sound/core/tune_linkedlist.h"
#include "sound/core/tune_os_thread.h"
#include "sound/core/tune_reverbi.h"
#include "sound/core/tune_sound_types.h"
#include "sound/core/tune_speakerlevels_pool.h"
#include "sound/core/tune_thread.h"
#include "sound/core/tune_timestamp.h"
#include "sound/dsp/tune_dsp_description.h"
#include "sound/dsp/tune_dsp_graph.h"

struct TUNE_OS_CRITICALSECTION;

namespace TUNE {

class ChannelGroupI;
class ChannelI;
class DSPI;
class Output;
class OutputEmulated;
class OutputSoftware;
class PluginFactory;
class SoundGroupI;
class SoundI;
class Stream;
class File;
class GeometryI;
class Codec;
class DSPCodecPool;
class DSPCodec;
class SampleSoftware;
struct CodecWaveFormat;

// The public handle of a system: the address of its SystemI, checked against the list of live
// systems before anything is touched.
class System {
 public:
  // 36 for a null or unlisted system, 37 for a null out pointer.
  static TUNE_RESULT validate(System* system, SystemI** out);

  TUNE_RESULT init(int maxChannels, unsigned flags, void* extraDriverData);
  TUNE_RESULT release();
  TUNE_RESULT update();
  TUNE_RESULT setOutput(int outputType);
  TUNE_RESULT getNumDrivers(int* numDrivers);
  TUNE_RESULT getDriverInfo(int id, char* name, int nameLength, TUNE_GUID* guid);
  TUNE_RESULT getDriver(int* driver);
  TUNE_RESULT setFileSystem(TUNE_FILE_OPENCALLBACK open, TUNE_FILE_CLOSECALLBACK close,
                            TUNE_FILE_READCALLBACK read, TUNE_FILE_SEEKCALLBACK seek,
                            TUNE_FILE_ASYNCREADCALLBACK asyncRead, TUNE_FILE_ASYNCCANCELCALLBACK asyncCancel,
                            int blockAlign);
  TUNE_RESULT createSoundGroup(const char* name, SoundGroup** soundGroup);
  TUNE_RESULT getMasterChannelGroup(ChannelGroup** channelGroup);
  TUNE_RESULT getMasterSoundGroup(SoundGroup** soundGroup);
  TUNE_RESULT playSound(int channelIndex, Sound* sound, bool paused, uint32_t* channel);
};

// Speaker ids.
enum TUNE_SPEAKER : int {
  TUNE_SPEAKER_FRONT_LEFT = 0,
  TUNE_SPEAKER_FRONT_RIGHT = 1,
  TUNE_SPEAKER_FRONT_CENTER = 2,
  TUNE_SPEAKER_LOW_FREQUENCY = 3,
  TUNE_SPEAKER_BACK_LEFT = 4,
  TUNE_SPEAKER_BACK_RIGHT = 5,
  TUNE_SPEAKER_SIDE_LEFT = 6,
  TUNE_SPEAKER_SIDE_RIGHT = 7,
  TUNE_SPEAKER_MAX = 8,
};

// Speaker modes.
enum TUNE_SPEAKERMODE : int {
  TUNE_SPEAKERMODE_RAW = 0,
  TUNE_SPEAKERMODE_MONO = 1,
  TUNE_SPEAKERMODE_STEREO = 2,
  TUNE_SPEAKERMODE_QUAD = 3,
  TUNE_SPEAKERMODE_SURROUND = 4,
  TUNE_SPEAKERMODE_5POINT1 = 5,
  TUNE_SPEAKERMODE_7POINT1 = 6,
  TUNE_SPEAKERMODE_PROLOGIC = 7,
};

struct TUNE_SPEAKERCONFIG {
  int mSpeaker = 0;
  float mPosition[3] = {};  // x, 0, y
  bool mActive = false;
  float mDirection[3] = {};
  float mAngle = 0.0f;  // pseudo-angle in [0, 8)
  bool mPairValid = false;
  float mPairOrientation = 0.0f;
};

struct TUNE_LISTENER {
  float mPosition[3] = {0.0f, 0.0f, 0.0f};
  float mVelocity[3] = {0.0f, 0.0f, 0.0f};
  float mUp[3] = {0.0f, 1.0f, 0.0f};
  float mFront[3] = {0.0f, 0.0f, 1.0f};
  float mRight[3] = {1.0f, 0.0f, 0.0f};
  bool mMoved = false;
  bool mRotated = false;
};

struct TUNE_FILE_CALLBACKS {
  TUNE_FILE_OPENCALLBACK open = nullptr;
  TUNE_FILE_CLOSECALLBACK close = nullptr;
  TUNE_FILE_READCALLBACK read = nullptr;
  TUNE_FILE_SEEKCALLBACK seek = nullptr;
  TUNE_FILE_ASYNCREADCALLBACK asyncRead = nullptr;
  TUNE_FILE_ASYNCCANCELCALLBACK asyncCancel = nullptr;
};

// The system callback's events.
enum TUNE_SYSTEM_CALLBACKTYPE : int {
  TUNE_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED = 0,
};

class SystemI : public DSPGraph {
 public:
  static constexpr int kMaxSystems = 15;
  static constexpr int kMaxChannels = 4095;
  static constexpr int kMaxListeners = 4;
  static constexpr int kStreamThreadPriority = 2;
  static constexpr unsigned kStreamThreadStackSize = 49152;
  static constexpr int kStreamThreadPeriodMs = 10;
  static constexpr uint64_t kDriverCheckIntervalMs = 1000;

  SystemI();
  ~SystemI() override;

  System* handle() { return reinterpret_cast<System*>(this); }
  // The live system with that index; 37 when none has it.
  static TUNE_RESULT getInstance(int index, SystemI** system);
  // Creates, registers and returns a new system (TUNE_System_Create).
  static TUNE_RESULT create(SystemI** out);

  TUNE_RESULT init(int maxChannels, unsigned flags, void* extraDriverData);
  // `keepOutput` true leaves the selected output object and the plugin registry in place.
  TUNE_RESULT close(bool keepOutput = false);
  TUNE_RESULT release();

  TUNE_RESULT update();
  TUNE_RESULT updateStreams();
  TUNE_RESULT updateChannels(uint64_t elapsedMs);
  TUNE_RESULT updateSoundGroups(uint64_t elapsedMs);
  TUNE_RESULT update3DReverbs();
  TUNE_RESULT checkDriverList(bool fromUpdate);

  // Configuration before init.
  TUNE_RESULT setOutput(int outputType);
  TUNE_RESULT getNumDrivers(int* numDrivers);
  TUNE_RESULT getDriverInfo(int id, char* name, int nameLength, TUNE_GUID* guid);
  TUNE_RESULT getDriver(int* driver);
  TUNE_RESULT getHardwareChannels(int* num2D, int* num3D, int* total);
  // A free codec unit of the pool for a compressed sample's format (MPEG or IMA ADPCM); 25 for
  // other formats.
  TUNE_RESULT getDSPCodec(int format, DSPCodec** codec);
  TUNE_RESULT setSpeakerMode(int speakerMode);
  TUNE_RESULT setSpeakerPosition(int speaker, float x, float y, bool active);
  TUNE_RESULT setUpPlugins();
  TUNE_RESULT setFileSystem(TUNE_FILE_OPENCALLBACK open, TUNE_FILE_CLOSECALLBACK close,
                            TUNE_FILE_READCALLBACK read, TUNE_FILE_SEEKCALLBACK seek,
                            TUNE_FILE_ASYNCREADCALLBACK asyncRead, TUNE_FILE_ASYNCCANCELCALLBACK asyncCancel,
                            int blockAlign);
  TUNE_RESULT setUserFileCallbacks(const TUNE_FILE_CALLBACKS& callbacks);

  // Factories.
  TUNE_RESULT createDSP(const TUNE_DSP_DESCRIPTION_EX* description, DSPI** dsp, bool clearOut = true);
  TUNE_RESULT createDSPInternal(const TUNE_DSP_DESCRIPTION_EX* description, DSPI** dsp);
  TUNE_RESULT createDSPByType(int type, DSPI** dsp);
  // The description of one of the system's own units: a name, version 0x10100 and a category.
  static TUNE_DSP_DESCRIPTION_EX unitDescription(const char* name, int category);
  TUNE_RESULT createChannelGroup(const char* name, ChannelGroupI** group);
  TUNE_RESULT createChannelGroupInternal(const char* name, ChannelGroupI** group, bool withUnit,
                                         bool keepName);
  TUNE_RESULT createSoundGroup(const char* name, SoundGroupI** group);
  // A sample for the wave format a codec describes (its format, channels, rate, length, loop points,
  // name and the mode bits it proposes where `mode` has none), without data yet. A sample object
  // handed in through `sample` is filled instead of a new one. 44 for an unknown length, 51 without
  // the software mixer, 79 for more channels than one sample holds.
  TUNE_RESULT createSample(uint32_t mode, const CodecWaveFormat* wave, SampleSoftware** sample);

  // Sound creation (tune_system_createsound.cpp). `nameOrData` is a path, or the data's address
  // for TUNE_OPENFROMMEMORY / TUNE_OPENMEMORY_POINT. With TUNE_OPENMEMORY_POINT the sample plays from
  // the caller's memory in place: the caller keeps that memory alive and unchanged until the sound
  // is released.
  TUNE_RESULT createSound(const void* nameOrData, uint32_t mode, TUNE_CREATESOUNDEXINFO* info,
                          SoundI** sound);
  TUNE_RESULT createStream(const void* nameOrData, uint32_t mode, TUNE_CREATESOUNDEXINFO* info,
                           SoundI** sound);
  // The creation proper; the non-blocking thread runs it too, filling the sound object it was given.
  TUNE_RESULT createSoundInternal(const void* nameOrData, uint32_t mode, int streamBufferSize,
                                  int streamBufferUnit, TUNE_CREATESOUNDEXINFO* info, File** file,
                                  bool registerSound, SoundI** sound);
  // Samples of a stream's decode buffer: the codec's preferred block (samples per channel, 0 for
  // none) raised to at least 256, as many whole blocks as fit the default decode length, at least
  // two.
  static uint32_t decodeBufferLength(uint32_t preferredBlock, uint32_t infoDecodeBuffer, int frequency,
                                     int decodeBufferMs);

  // Playing (tune_system_playsound.cpp). `channel` is the in/out handle (-2 reuses it).
  TUNE_RESULT playSound(int channelIndex, SoundI* sound, bool paused, uint32_t* channel);
  TUNE_RESULT findChannel(int channelIndex, SoundI* sound, ChannelI* reuse, ChannelI** channel);
  TUNE_RESULT stopSound(SoundI* sound);
  // Stops every channel in use whose first real channel sits at that index of its pool.
  TUNE_RESULT stopChannelsOnRealIndex(int index);
  // The channel array of init and close, and the virtual-voice swaps of the update.
  TUNE_RESULT createChannels(int count);
  void releaseChannels();
  TUNE_RESULT swapVirtualChannels();

  // Reverbs (tune_system_reverb.cpp).
  TUNE_RESULT setReverbProperties(const TUNE_REVERB_PROPERTIES* properties, bool force);
  TUNE_RESULT setReverbAmbientProperties(const TUNE_REVERB_PROPERTIES* properties, bool force);
  TUNE_RESULT setAmbientReverbActive(bool active);
  TUNE_RESULT setAmbientPreset(const TUNE_REVERB_PROPERTIES* properties);
  // The ambient properties the preset gave and whether the ambient reverb is on; a null out
  // pointer is ignored.
  TUNE_RESULT getAmbientPreset(TUNE_REVERB_PROPERTIES* properties) const;
  TUNE_RESULT getAmbientReverbActive(bool* active) const;
  // A 3-D reverb: active, in blend mode, at the origin with no zone until it is given one. It
  // lives until it is released or the system closes. 81 before init.
  TUNE_RESULT createReverb(ReverbI** reverb);
  // 3-D reverbs in instance mode and in blend mode; either pointer may be null.
  TUNE_RESULT count3DReverbs(int* instanceMode, int* blendMode) const;
  // Makes the instance's unit, feeds it into the channel-group target and sends every playing
  // channel to it.
  TUNE_RESULT createReverbUnit(ReverbI* reverb, int instance);
  // The ambient reverb plays while its preset is on or some 3-D reverb blends into it.
  TUNE_RESULT evaluateAmbientReverb();
  // Every instance of every reverb (the main one, the ambient one, the 3-D ones) with the reverb.
  template <typename Visit>
  void forEachReverbInstance(Visit&& visit) {
    for (int i = 0; i < ReverbI::kNumInstances; ++i) visit(mReverbGlobal, i);
    for (int i = 0; i < ReverbI::kNumInstances; ++i) visit(mReverbAmbient, i);
    for (LinkedListNode* n = mReverb3DHead.mNode.mNodeNext; n != &mReverb3DHead.mNode;) {
      LinkedListNode* next = n->mNodeNext;
      for (int i = 0; i < ReverbI::kNumInstances; ++i) visit(*static_cast<ReverbI*>(n->mNodeData), i);
      n = next;
    }
  }
  // The spectrum (count magnitudes of the last 2 x count frames) and the last count samples of
  // one output channel of the mix, read from the soundcard unit's history (DSPFilter's argument
  // checks); 31 without the software mixer.
  TUNE_RESULT getSpectrum(float* values, int count, int channel, int window);
  TUNE_RESULT getWaveData(float* values, int count, int channel);

  // Geometry (tune_system_geometry.cpp). 81 before init.
  TUNE_RESULT createGeometry(int maxPolygons, int maxVertices, GeometryI** geometry);
  TUNE_RESULT releaseGeometry(GeometryI* geometry);
  // Every geometry object, then the manager and its thread.
  void releaseAllGeometry();
  // No geometry blocks nothing.
  TUNE_RESULT getGeometryOcclusion(const float listener[3], const float source[3], float* direct, float* reverb);
  // The live geometry object a handle names, and its system; 36 when none.
  static TUNE_RESULT findGeometry(const void* handle, SystemI** system, GeometryI** geometry);

  // Accessors.
  TUNE_RESULT getMasterChannelGroup(ChannelGroupI** group);
  TUNE_RESULT getMasterSoundGroup(SoundGroupI** group);
  TUNE_RESULT getDSPBufferSize(unsigned* blockLength, int* numBlocks) const;
  TUNE_RESULT getSoftwareFormat(int* rate, int* format, int* outputChannels) const;
  TUNE_RESULT getNumListeners(int* count) const;
  TUNE_RESULT getListener(int index, TUNE_LISTENER** listener);
  TUNE_RESULT get3DSettings(float* dopplerScale, float* distanceFactor, float* rolloffScale) const;
  TUNE_RESULT getDSPHead(DSPI** dsp) const;
  TUNE_RESULT getCPUUsage(float* dsp, float* stream, float* geometry, float* update, float* total) const;
  // The playback units' view of the mixer: this system's output rate and sample clock.
  int getOutputRate() const override { return mOutputRate; }
  uint64_t getSampleClock() const override { return mDSPClock.load(std::memory_order_relaxed); }
  TUNE_RESULT lockDSP();
  TUNE_RESULT unlockDSP();

  // Speaker layout used by 3-D panning: the speakers in ascending pseudo-angle.
  static float pseudoAngle(float x, float y);
  // The output a speaker is in, in a speaker mode, which is the row of a channel's level matrix
  // that holds the speaker's levels: in quad the back pair is outputs 2 and 3, in five-speaker
  // output 3 and 4. -1 for a speaker without an output of its own (a quad has no centre nor
  // low-frequency speaker; surround-encoded stereo has the front pair only). The raw mode and modes
  // past the known ones have every speaker, each in the output of its number.
  static int speakerOutput(int speakerMode, int speaker);
  void sortSpeakers();

  // Identity and lifecycle.
  LinkedListNode mNode;  // in the global list of systems; data = this system
  int mIndex = 0;
  bool mInitialised = false;
  bool mPluginsLoaded = false;
  unsigned mInitFlags = 0;
  int mOutputType = TUNE_OUTPUTTYPE_AUTODETECT;
  Output* mOutput = nullptr;
  uint32_t mOutputHandle = 0;
  int mSelectedDriver = 0;
  int mOutputRate = 24000;
  int mOutputFormat = 2;
  int mMaxChannels = 0;  // virtual channels given to init
  int mDSPBufferTotal = 4096;
  int mMaxSoftwareChannels = 32;
  int mStreamBufferSize = 16384;
  int mStreamBufferUnit = 8;
  int mFileBlockAlign = 2048;
  TUNE_FILE_CALLBACKS mUserFileCallbacks;
  bool mUserFilesActive = false;
  int mDecodeBufferMs = 400;
  int mMPEGCodecUnits = 0;
  // The DSP codec unit pools (MPEG, ADPCM, raw), made by the codecs on first use.
  DSPCodecPool* mDSPCodecPools[3] = {};
  int mADPCMCodecUnits = 0;
  int mHistoryBufferCount = 0;
  int mNumListeners = 1;
  TUNE_LISTENER mListener[kMaxListeners];
  float mDopplerScale = 1.0f;
  float mDistanceFactor = 1.0f;
  float mRolloffScale = 1.0f;
  // The angle lowpass of the software channels: inside and outside angle (degrees) and the cut-off
  // (Hz) a sound gets outside.
  float m3DSettings[3] = {180.0f, 360.0f, 4000.0f};
  TUNE_SPEAKERCONFIG mSpeaker[TUNE_SPEAKER_MAX];
  TUNE_SPEAKERCONFIG* mSpeakerOrdered[TUNE_SPEAKER_MAX] = {};
  int mNumSpeakersOrdered = 0;
  uint32_t mTSBCodecHandle = 0xFFFFFFFFu;
  uint32_t mWavCodecHandle = 0xFFFFFFFFu;
  uint32_t mMPEGCodecHandle = 0xFFFFFFFFu;
  TUNE_OS_THREAD mCreatingThread = 0;

  // Owned objects.
  PluginFactory* mPluginFactory = nullptr;
  OutputSoftware* mSoftware = nullptr;
  OutputEmulated* mEmulated = nullptr;
  DSPI* mDSPChannelGroupTarget = nullptr;
  ChannelGroupI* mMasterChannelGroup = nullptr;
  SoundGroupI* mMasterSoundGroup = nullptr;
  LinkedListNode mChannelGroupHead;
  LinkedListNode mSoundGroupActiveHead;
  LinkedListNode mSoundGroupInactiveHead;
  SpeakerLevelsPool mSpeakerLevelsPool;
  ReverbI mReverbGlobal;
  ReverbI mReverbAmbient;
  ReverbI mReverb3DHead;  // sentinel of the 3-D reverb list
  TUNE_REVERB_PROPERTIES mAmbientProperties{};
  bool mAmbientReverbActive = true;
  GeometryMgr mGeometryMgr;

  // Locks beside the graph's three.
  TUNE_OS_CRITICALSECTION* mCodecPoolCrit = nullptr;
  TUNE_OS_CRITICALSECTION* mSampleDataCrit = nullptr;
  TUNE_OS_CRITICALSECTION* mStreamCrit = nullptr;
  TUNE_OS_CRITICALSECTION* mStreamUpdateCrit = nullptr;
  TUNE_OS_CRITICALSECTION* mStreamListCrit = nullptr;

  // Virtual channels and their lists (free, in use, sorted by importance).
  ChannelI* mChannel = nullptr;
  int mNumChannels = 0;
  LinkedListNode mChannelFreeHead;
  LinkedListNode mChannelUsedHead;
  LinkedListNode mChannelSortedHead;
  float mVirtualVolume = 0.0f;
  // Distance attenuation in place of the roll-off models when set.
  float (*mRolloffCallback)(ChannelI* channel, float distance) = nullptr;

  // Every registered sound (guarded by the global sound lock).
  LinkedListNode mSoundHead;

  // Streams and the stream thread.
  Thread mStreamThread;
  bool mStreamThreadActive = false;
  LinkedListNode mStreamListHead;
  LinkedListNode mStreamSoundHead;
  LinkedListNode* mStreamListCurrent = nullptr;
  LinkedListNode* mStreamListNext = nullptr;
  // The stream whose decoder the stream thread refills now and that thread, and the sound type
  // whose streams are held off the refill (tune_stream_refill.h; under the stream-update lock).
  Stream* mStreamRefilling = nullptr;
  TUNE_OS_THREAD mStreamRefillingThread = 0;
  int mStreamTypeHeld = -1;
  int mStreamTypeHolds = 0;

  // Update and mixing state.
  uint64_t mLastUpdateTimeMs = 0;
  bool mUpdatedOnce = false;
  std::atomic<uint64_t> mDSPClock{0};  // output frames mixed (or, without a mixer, advanced)
  std::atomic<bool> mInMix{false};
  TimeStamp mMixerTimeStamp;
  TimeStamp mUpdateTimeStamp;
  TimeStamp mStreamTimeStamp;
  TimeStamp mGeometryTimeStamp;
  uint64_t mLastDriverCheckMs = 0;
  bool mDriverCheckedOnce = false;
  bool mDriverListChanged = false;
  // Set while close runs its own updates: those settle channels but render nothing.
  bool mClosing = false;

 private:
  TUNE_RESULT initSoftwareMixer();
  TUNE_RESULT startOutput();
  TUNE_RESULT startStreamThread();
  TUNE_RESULT closeSteps(bool keepOutput);
  void freeLocks();
};

}  // namespace TUNE
