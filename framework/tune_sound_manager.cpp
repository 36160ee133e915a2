/*
 * Creates the shared sound system, loads effects into slots and plays them through a fixed pool of
 * instances. The manager's constructor starts the system and installs the file hooks, which carry
 * its file access to the platform layer. AcquireInstance takes a free instance, gives it the
 * slot's sound, base pan and base volume, and the caller then plays it. When a channel ends, its
 * callback unhooks it from the instance; an instance played with auto-release is reclaimed the
 * next time IsFree looks at it. Instances must let go of their channels before sounds and system
 * are released.
 */
#include "framework/tune_sound_manager.h"

#include <cmath>
#include <mutex>
#include <set>
#include <utility>

#include "framework/log.h"
#include "framework/tune_loop_mode.h"
#include "platform/kd_file.h"
#include "sound/core/tune_output_coreaudio.h"
#include "sound/core/tune_sound_types.h"
#include "standin/log_text.h"

namespace Stage {

namespace {

TUNE::System* gSystem = nullptr;

constexpr int kDriverNameSize = 200;
constexpr unsigned kSoundMode = TUNE_NOSOUNDNAME | TUNE_IGNORETAGS;
constexpr float kSemitone = 1.0594631f;
constexpr float kPanScale = 0.0001f;
// Handed back as the file's user data; nothing reads it.
void* const kFileUserData = reinterpret_cast<void*>(0x12345678);

// The hooks run on the sound system's own threads as well as the game's; one lock keeps them from
// using the platform's file layer at the same time. Reads and seeks touch only the handle's own file.
std::mutex gFileHookLock;

TUNE_RESULT OpenHook(const char* name, int, unsigned* fileSize, void** handle, void** userData) {
  if (!name) {
    if (handle) *handle = nullptr;
    return TUNE_OK;
  }
  std::lock_guard<std::mutex> lock(gFileHookLock);
  KDFile* file = kdFopen(name, "rb");
  if (!file) return TUNE_ERR_FILE_NOTFOUND;
  KDStat stat{};
  const bool known = kdFstat(file, &stat) == 0;
  // A size that cannot be determined is reported as 0, and the open still succeeds.
  if (fileSize) *fileSize = known ? static_cast<unsigned>(static_cast<uint64_t>(stat.size)) : 0;
  if (handle) *handle = file;
  if (userData) *userData = kFileUserData;
  return TUNE_OK;
}

TUNE_RESULT CloseHook(void* handle, void*) {
  if (!handle) return TUNE_ERR_INVALID_PARAM;
  std::lock_guard<std::mutex> lock(gFileHookLock);
  kdFclose(static_cast<KDFile*>(handle));
  return TUNE_OK;
}

TUNE_RESULT ReadHook(void* handle, void* buffer, unsigned size, unsigned* bytesRead, void*) {
  if (!handle) return TUNE_ERR_INVALID_PARAM;
  if (!bytesRead) return TUNE_OK;
  std::lock_guard<std::mutex> lock(gFileHookLock);
  *bytesRead = static_cast<unsigned>(kdFread(buffer, 1, size, static_cast<KDFile*>(handle)));
  // A short read reports end of file along with the bytes it did get: asking for 4096 with 1000
  // left gives a count of 1000 and TUNE_ERR_FILE_EOF.
  return *bytesRead < size ? TUNE_ERR_FILE_EOF : TUNE_OK;
}

TUNE_RESULT SeekHook(void* handle, unsigned position, void*) {
  if (!handle) return TUNE_ERR_INVALID_PARAM;
  std::lock_guard<std::mutex> lock(gFileHookLock);
  kdFseek(static_cast<KDFile*>(handle), position, KD_SEEK_SET);
  return TUNE_OK;
}

void LogMemory(const char* format, const std::string& name) {
  unsigned current = 0;
  if (TUNE_Memory_GetStats(&current, nullptr, 0) == TUNE_OK)
    Log(format, static_cast<int>(current), standin::logSafe(name).c_str());
}

float MultiplyFrequency(float frequency, float factor) {
  return frequency * factor;
}

float AddFrequency(float frequency, float hertz) {
  return frequency + hertz;
}

}  // namespace

TUNE::System* TuneSystem() {
  return gSystem;
}

const char* TuneErrorText(TUNE_RESULT result) {
  return TUNE_ResultString(result);
}

void TellLoadFailure(const std::string& fileName, const std::string& why) {
  static std::set<std::pair<std::string, std::string>> told;
  // The key is file and reason together, so the same file failing for a different reason is logged
  // again. The set lasts for the life of the program.
  if (!told.emplace(fileName, why).second) return;
  Log("[tune] error loading %s: %s\n", standin::logSafe(fileName).c_str(), why.c_str());
}

bool TuneFileSize(const std::string& name, unsigned* size) {
  KDFile* file = kdFopen(name.c_str(), "rb");
  if (!file) {
    // Missing is no fault (a sound a level names may not exist); a file there
    // that cannot be opened is.
    KDStat there{};
    if (kdStat(name.c_str(), &there) == 0) TellLoadFailure(name, "it cannot be opened");
    return false;
  }
  KDStat stat{};
  // One that opens but cannot be read (no regular file) is there: its load
  // fails and is told, rather than passed over as missing.
  if (kdFstat(file, &stat) != 0) stat.size = 0;
  kdFclose(file);
  // Sizes beyond 32 bits are capped at the largest unsigned value rather than wrapped, so a huge
  // file cannot pass for a small one.
  if (size) *size = stat.size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<unsigned>(stat.size);
  return true;
}

// --- instances -------------------------------------------------------------

TuneSoundInstance::~TuneSoundInstance() {
  Detach();
}

// Drops the channel pointer without stopping or unhooking it, so it must be called on an instance
// that holds no channel. AcquireInstance ensures this by asking IsFree first.
void TuneSoundInstance::Reset(TUNE::Sound* sound) {
  channel_ = nullptr;
  sound_ = sound;
  basePan_ = 0.0f;
  baseVolume_ = 1.0f;
  pan_ = 0.0f;
  volume_ = 1.0f;
  autoRelease_ = false;
  started_ = false;
}

void TuneSoundInstance::Detach() {
  Stop();
  // A null sound is what marks the instance as free for AcquireInstance.
  sound_ = nullptr;
}

void TuneSoundInstance::SetBaseVolume(float volume) {
  baseVolume_ = volume;
  // Sends the unchanged own volume again so that a playing channel picks up the new product:
  // volume 0.5 with base 0.8 plays at 0.4.
  SetVolume(volume_);
}

void TuneSoundInstance::SetBasePanInt(int pan) {
  // Integer pans count in ten-thousandths, so 5000 becomes 0.5. The base is added to the
  // instance's own pan in SetPan.
  basePan_ = static_cast<float>(pan) * kPanScale;
  SetPan(pan_);
}

// Starts from the sound's default frequency each time, not the channel's current one, so repeated
// shifts replace each other instead of adding up. Without a channel it does nothing and remembers
// nothing, so a shift has to follow Play.
void TuneSoundInstance::SetFrequencyFromDefault(float (*change)(float, float), float amount) {
  if (!channel_) return;
  float frequency = 0.0f;
  if (TUNE_Sound_GetDefaults(sound_, &frequency, nullptr, nullptr, nullptr) != TUNE_OK) return;
  TUNE_Channel_SetFrequency(channel_, change(frequency, amount));
}

void TuneSoundInstance::ShiftSemitones(int steps) {
  // Each semitone multiplies the frequency by the same factor, so 12 steps come to about double
  // and -12 to about half: 44100 Hz becomes roughly 88200 or 22050.
  SetFrequencyFromDefault(MultiplyFrequency, std::pow(kSemitone, static_cast<float>(steps)));
}

void TuneSoundInstance::ShiftFrequency(float hertz) {
  SetFrequencyFromDefault(AddFrequency, hertz);
}

void TuneSoundInstance::SetVolume(float volume) {
  volume_ = volume;
  if (channel_) TUNE_Channel_SetVolume(channel_, volume_ * baseVolume_);
}

void TuneSoundInstance::SetPanInt(int pan) {
  SetPan(static_cast<float>(pan) * kPanScale);
}

void TuneSoundInstance::SetPan(float pan) {
  pan_ = pan;
  if (channel_) TUNE_Channel_SetPan(channel_, pan_ + basePan_);
}

bool TuneSoundInstance::Play(bool loop, bool autoRelease) {
  // Refuses when there is no sound. IsFree also detaches an auto-release instance whose last play
  // has ended, so such an instance cannot be replayed and must be acquired again.
  if (IsFree()) return false;
  Stop();
  // Both flags are set after Stop, which clears autoRelease_, and before the channel is requested.
  // If no channel can be had, an auto-release instance then counts as finished and returns to the
  // pool.
  started_ = true;
  autoRelease_ = autoRelease;
  TUNE::Channel* channel = nullptr;
  // Started paused, so that callback, loop mode, volume and pan are set before the first sample is
  // heard.
  if (TUNE_System_PlaySound(gSystem, -1, sound_, 1, &channel) != TUNE_OK || !channel) return false;
  channel_ = channel;
  TUNE_Channel_SetUserData(channel_, this);
  TUNE_Channel_SetCallback(channel_, ChannelCallback);
  unsigned mode = 0;
  TUNE_Channel_GetMode(channel_, &mode);
  // Looping is set on the channel and not on the sound, since several instances can hold the same
  // sound with different loop settings.
  TUNE_Channel_SetMode(channel_, TuneLoopMode(mode, loop));
  SetVolume(volume_);
  SetPan(pan_);
  return TUNE_Channel_SetPaused(channel_, 0) == TUNE_OK;
}

void TuneSoundInstance::Stop() {
  if (channel_) {
    TUNE::Channel* channel = channel_;
    // Unhooks before stopping, so the end event does not come back into this instance; the local
    // copy is needed because Unhook clears channel_.
    Unhook();
    TUNE_Channel_Stop(channel);
  }
  // An instance stopped by its holder keeps its sound and stays taken, ready for another Play,
  // until Detach.
  autoRelease_ = false;
}

bool TuneSoundInstance::IsPlaying() {
  if (!started_ || !channel_) return false;
  int playing = 0;
  return TUNE_Channel_IsPlaying(channel_, &playing) == TUNE_OK && playing != 0;
}

// More than a query: it detaches an auto-release instance that has finished. One that was acquired
// but not yet played is still taken, because started_ is false, and one played without
// auto-release stays taken until Detach.
bool TuneSoundInstance::IsFree() {
  if (!sound_) return true;
  if (started_ && autoRelease_ && !IsPlaying()) {
    Detach();
    return true;
  }
  return false;
}

void TuneSoundInstance::Unhook() {
  if (!channel_) return;
  TUNE_Channel_SetCallback(channel_, nullptr);
  TUNE_Channel_SetUserData(channel_, nullptr);
  channel_ = nullptr;
}

TUNE_RESULT TuneSoundInstance::ChannelCallback(TUNE::Channel* channel, int type, void*, void*) {
  if (type != 0) return TUNE_OK;
  void* userData = nullptr;
  if (TUNE_Channel_GetUserData(channel, &userData) != TUNE_OK || !userData) return TUNE_OK;
  auto* instance = static_cast<TuneSoundInstance*>(userData);
  // Ignores an event from a channel the instance has already replaced.
  if (instance->channel_ == channel) instance->Unhook();
  return TUNE_OK;
}

// --- manager ---------------------------------------------------------------

TuneSoundManager::TuneSoundManager() {
  for (float& volume : baseVolumes_) volume = 1.0f;
  // The system is shared by the whole program, so an existing one is kept and not created again.
  if (gSystem) return;
  TUNE_RESULT result = TUNE_System_Create(&gSystem);
  if (result != TUNE_OK) {
    Log("[tune] error: %d(%s)\n", result, TuneErrorText(result));
    gSystem = nullptr;
    return;
  }
  int drivers = 0;
  int driver = 0;
  char name[kDriverNameSize] = {};
  if (TUNE_System_GetNumDrivers(gSystem, &drivers) == TUNE_OK &&
      TUNE_System_GetDriver(gSystem, &driver) == TUNE_OK &&
      TUNE_System_GetDriverInfo(gSystem, driver, name, sizeof(name), nullptr) == TUNE_OK) {
    Log("[tune] driver: %s\n", name);
    TUNE_COREAUDIO_EXTRADRIVERDATA session{TUNE_AUDIOSESSION_CATEGORY_AMBIENT, 0, 0, {}};
    result = TUNE_System_Init(gSystem, kChannelCount, TUNE_INIT_NORMAL, &session);
  } else {
    // A system that could not even name its driver is not started: it counts as a failure.
    result = TUNE_ERR_OUTPUT_INIT;
  }
  if (result != TUNE_OK) {
    Log("[tune] error: %d(%s)\n", result, TuneErrorText(result));
    // A system that failed to start is released and nulled, so Initialized reports false and loads
    // are refused.
    TUNE_System_Release(gSystem);
    gSystem = nullptr;
    return;
  }
  // Installed once the system has started and before any sound can be loaded, so sound files are
  // opened through kdFopen.
  TUNE_System_SetFileSystem(gSystem, OpenHook, CloseHook, ReadHook, SeekHook, nullptr, nullptr, -1);
}

TuneSoundManager::~TuneSoundManager() {
  if (!gSystem) return;
  // Channels are stopped before the sounds they play from are released, and the system that owns
  // both goes last.
  ReleaseAllInstances();
  ReleaseAllSounds();
  TUNE_System_Release(gSystem);
  gSystem = nullptr;
}

bool TuneSoundManager::Initialized() {
  return gSystem != nullptr;
}

bool TuneSoundManager::LoadSoundAt(int id, const std::string& name) {
  if (!ValidId(id) || !gSystem) return false;
  // The slot is emptied before the new file is looked at, so a failed load leaves it empty.
  ReleaseSoundAt(id);
  // A name with no dot gets the default extension: "click" loads "click.tsb", while "click.wav" is
  // used as it is.
  const std::string fileName = name.find('.') == std::string::npos ? name + ".tsb" : name;
  unsigned size = 0;
  if (!TuneFileSize(fileName, &size)) return false;
  // A file of exactly 65536 bytes is still held in memory; one byte more and it streams.
  const unsigned mode = kSoundMode | (size > kLargestSample ? TUNE_STREAMED : TUNE_CREATECOMPRESSEDSAMPLE);
  TUNE::Sound* sound = nullptr;
  TUNE_RESULT result = TUNE_System_CreateSound(gSystem, fileName.c_str(), mode, nullptr, &sound);
  if (result != TUNE_OK) {
    Log("[tune] error loading %s: %d(%s)\n", standin::logSafe(fileName).c_str(), result,
        TuneErrorText(result));
    return false;
  }
  LogMemory("[tune]+ (%d) %s\n", fileName);
  sounds_[id] = sound;
  // Keeps the name as the caller gave it, without the added extension, because the lookups by name
  // compare against that spelling.
  names_[id] = name;
  return true;
}

// A name already loaded returns its existing slot without touching the file. Otherwise the first
// empty slot is tried, and -1 means the load failed or all slots are full.
int TuneSoundManager::LoadSoundByName(const std::string& name) {
  for (int id = 0; id < kSlotCount; ++id) {
    if (names_[id] == name) return id;
  }
  for (int id = 0; id < kSlotCount; ++id) {
    if (!sounds_[id]) return LoadSoundAt(id, name) ? id : -1;
  }
  return -1;
}

void TuneSoundManager::ReleaseSoundAt(int id) {
  if (!ValidId(id) || !sounds_[id]) return;
  TUNE_Sound_Release(sounds_[id]);
  // Logged after the release so the figure shows the memory left, and before the name is cleared
  // because the message needs it.
  LogMemory("[tune]- (%d) %s\n", names_[id]);
  sounds_[id] = nullptr;
  names_[id].clear();
}

void TuneSoundManager::ReleaseSoundByName(const std::string& name) {
  for (int id = 0; id < kSlotCount; ++id) {
    // LoadSoundAt can put one name into several slots; a call here frees the lowest of them and
    // leaves the rest.
    if (names_[id] == name) {
      ReleaseSoundAt(id);
      return;
    }
  }
}

void TuneSoundManager::SetVolume(float volume) {
  SetMasterVolume(volume);
}

bool TuneSoundManager::SetSoundBaseVolume(int id, float volume) {
  if (!ValidId(id)) return false;
  // Copied into instances as they are acquired, so those already handed out keep their old base
  // volume. Base pans work the same way.
  baseVolumes_[id] = volume;
  return true;
}

bool TuneSoundManager::SetSoundBasePan(int id, int pan) {
  if (!ValidId(id)) return false;
  basePans_[id] = pan;
  return true;
}

// Hands out the first free instance, or null when all are taken. An empty slot still yields an
// instance, but with no sound: its Play returns false and it keeps counting as free.
SoundInstance* TuneSoundManager::AcquireInstance(int id) {
  if (!ValidId(id)) return nullptr;
  for (TuneSoundInstance& instance : instances_) {
    if (!instance.IsFree()) continue;
    TUNE::Sound* sound = sounds_[id];
    TUNE::Sound* subSound = nullptr;
    if (sound && TUNE_Sound_GetSubSound(sound, 0, &subSound) == TUNE_OK && subSound) sound = subSound;
    instance.Reset(sound);
    instance.SetBasePanInt(basePans_[id]);
    instance.SetBaseVolume(baseVolumes_[id]);
    return &instance;
  }
  return nullptr;
}

void TuneSoundManager::ReleaseAllSounds() {
  for (int id = 0; id < kSlotCount; ++id) ReleaseSoundAt(id);
}

void TuneSoundManager::ReleaseAllInstances() {
  for (TuneSoundInstance& instance : instances_) instance.Detach();
}

float TuneSoundManager::GetMasterVolume() {
  return masterVolume_;
}

void TuneSoundManager::SetMasterVolume(float volume) {
  // Without a system the new value is not stored either, so GetMasterVolume keeps returning the
  // previous one.
  if (!gSystem) return;
  masterVolume_ = volume;
  TUNE::SoundGroup* master = nullptr;
  if (TUNE_System_GetMasterSoundGroup(gSystem, &master) == TUNE_OK) TUNE_SoundGroup_SetVolume(master, volume);
}

void TuneSoundManager::StopAllInstances() {
  if (!gSystem) return;
  for (TuneSoundInstance& instance : instances_) {
    const bool autoRelease = instance.GetAutoRelease();
    instance.Stop();
    // Stop clears the auto-release flag; putting it back lets IsFree reclaim these instances,
    // which would otherwise stay taken until someone detached them.
    instance.SetAutoRelease(autoRelease);
  }
}

void TuneSoundManager::PauseAll() {
  TUNE::ChannelGroup* master = nullptr;
  if (gSystem && TUNE_System_GetMasterChannelGroup(gSystem, &master) == TUNE_OK) {
    TUNE_ChannelGroup_SetPaused(master, 1);
  }
}

void TuneSoundManager::ResumeAll() {
  TUNE::ChannelGroup* master = nullptr;
  if (gSystem && TUNE_System_GetMasterChannelGroup(gSystem, &master) == TUNE_OK) {
    TUNE_ChannelGroup_SetPaused(master, 0);
  }
}

TUNE::Sound* TuneSoundManager::GetSound(int id) const {
  return ValidId(id) ? sounds_[id] : nullptr;
}

}  // namespace Stage
