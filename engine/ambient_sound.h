// Ambient sound tracks: a small XML file lists sounds (birds, wind, water),
// each with a volume, pan and pause range. While a track plays, every sound
// waits a random pause, plays once at a random volume and pan, and waits
// again; at most maxSounds sound at once, and the whole track fades in and
// out. The manager owns the loaded tracks and advances them once a frame.
// Game fiber only.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/dlinked.h"
#include "engine/vector.h"
#include "framework/gc_refable.h"

namespace Stage {
class SoundInstance;
class SoundManager;
}  // namespace Stage

namespace VFS {
class IOArchive;
}

namespace Orix {

struct AmbientSound {
  std::string path;  // after loading, the full bank path
  int bank = -1;     // the sound manager's id; negative while not loaded
  Vector2 volume{1.0f, 1.0f};
  Vector2 pan{0.0f, 0.0f};
  Vector2 interval{0.0f, 0.0f};  // seconds
};

class AmbientTrack;
class AmbientSoundManager;

// Inspection of a track, called in this order: the track, each playing
// sound, each pending sound from the last to the first.
class AmbientTrackVisitor {
 public:
  virtual ~AmbientTrackVisitor() = default;
  virtual void VisitPending(const AmbientSound& sound, float delay) = 0;
  virtual void VisitPlaying(const AmbientSound& sound, Stage::SoundInstance* instance) = 0;
  virtual void VisitTrack(const AmbientTrack& track) = 0;
};

class AmbientTrack : public GCRefable {
 public:
  enum Flags : uint32_t { kPaused = 1, kStopping = 2, kFading = 4 };
  static constexpr uint32_t kDefaultMaxSounds = 30;
  // Bank files are "sounds/ambient/" + path + ".tsb".
  static constexpr const char* kBankPrefix = "sounds/ambient/";
  static constexpr const char* kBankSuffix = ".tsb";

  explicit AmbientTrack(Stage::SoundManager* soundManager) : soundManager_(soundManager) {}

  // Starts the track; with a fade longer than 0.1 s it fades in from the
  // current volume, otherwise it plays at the target volume at once.
  void Play(float fadeSeconds);
  // With a fade longer than 0.1 s the track fades out and then stops;
  // otherwise it stops at once.
  void Stop(float fadeSeconds);
  virtual void StopNow();
  virtual void Update(float seconds, float masterVolume);
  virtual void Visit(AmbientTrackVisitor& visitor);

  // Reads an "AmbientTrack" document (the track stays empty without one)
  // and loads the banks of its sounds.
  void Load(VFS::IOArchive& archive);
  // Loads every sound whose bank is not loaded yet.
  void LoadBanks();
  void ReleaseBanks();

  // What the track's file held beside the sounds read, for content checks:
  // why it did not read ("" when it did), whether it held the
  // "AmbientTrack" element, its "Ambient" elements, and the index of the
  // first without a path, where the list ended (-1: none).
  struct FileNotes {
    std::string error;
    bool root = false;
    size_t ambients = 0;
    int pathless = -1;
  };
  const FileNotes& GetFileNotes() const { return notes_; }

  uint32_t GetFlags() const { return flags_; }
  float GetVolume() const { return volume_; }
  float GetTargetVolume() const { return targetVolume_; }
  uint32_t GetMaxSounds() const { return maxSounds_; }
  const std::string& GetPath() const { return path_; }
  const std::vector<AmbientSound>& GetSounds() const { return sounds_; }

 protected:
  // The manager notes why the file did not read, which only its reader knows.
  friend class AmbientSoundManager;

  Stage::SoundManager* soundManager_;
  uint32_t maxSounds_ = kDefaultMaxSounds;
  std::string path_;
  uint32_t flags_ = kStopping;  // a new track is stopped
  float volume_ = 0.0f;
  float targetVolume_ = 1.0f;
  float fadeRate_ = 0.0f;
  std::vector<AmbientSound> sounds_;
  FileNotes notes_;
};

class TheAmbientTrack : public DLinked<TheAmbientTrack, 0>, public AmbientTrack {
 public:
  // The delay of a sound whose bank did not load: it never runs down.
  static constexpr float kUnloadedDelay = 666.0f;

  using AmbientTrack::AmbientTrack;
  ~TheAmbientTrack() override;

  void StopNow() override;
  void Update(float seconds, float masterVolume) override;
  void Visit(AmbientTrackVisitor& visitor) override;

  size_t GetPlayingCount() const { return playing_.size(); }
  size_t GetWaitingCount() const { return waiting_; }
  size_t GetReadyCount() const { return pending_.size() - waiting_; }

 private:
  // Puts sound i into the waiting part with a fresh random delay.
  void Arm(int index);
  void ReleasePlaying();
  void StartReadySounds(float level);

  std::vector<std::pair<int, Stage::SoundInstance*>> playing_;
  // The waiting part first, ordered by delay from largest to smallest; the
  // sounds ready to play after it.
  std::vector<std::pair<int, float>> pending_;
  size_t waiting_ = 0;
  size_t armed_ = 0;
};

class AmbientSoundManager {
 public:
  explicit AmbientSoundManager(Stage::SoundManager* soundManager) : soundManager_(soundManager) {}
  ~AmbientSoundManager();
  AmbientSoundManager(const AmbientSoundManager&) = delete;
  AmbientSoundManager& operator=(const AmbientSoundManager&) = delete;

  // A new track read from the file, kept by the manager until it is
  // destroyed; null when the file cannot be opened.
  boost::intrusive_ptr<TheAmbientTrack> LoadTrack(const std::string& path);
  // Advances every loaded track.
  void Update(float seconds);

  float GetMasterVolume() const { return masterVolume_; }

 private:
  Stage::SoundManager* soundManager_;
  DLinkedBaseClass tracks_;
  float masterVolume_ = 1.0f;
};

}  // namespace Orix
