// Named, reference-counted music tracks over the framework's music interface,
// which knows songs only by number. The manager hands out the numbers, loads
// each file once, and lets a track go (its song stopped and unloaded, its
// number free again) once nobody holds it and it is silent. Without a music
// interface every operation does nothing.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <list>
#include <string>

#include "framework/gc_refable.h"

namespace Stage {
class MusicInterface;
}

class MusicManager;

class MusicTrack : public GCRefable {
 public:
  MusicTrack(int32_t id, MusicManager* manager, const std::string& name)
      : id_(id), manager_(manager), name_(name) {}
  // Gives the song back to its manager.
  ~MusicTrack() override;

  // Fades the song in through the manager; nothing without one.
  void FadeIn(int offset, double speed, bool noLoop);

  int32_t GetId() const { return id_; }
  MusicManager* GetManager() const { return manager_; }
  const std::string& GetName() const { return name_; }
  // The manager is going away: the track no longer reaches it.
  void Detach() { manager_ = nullptr; }

 private:
  int32_t id_;
  MusicManager* manager_;
  std::string name_;
};

using MusicTrackPtr = boost::intrusive_ptr<MusicTrack>;

class MusicManager : public GCRefable {
 public:
  explicit MusicManager(Stage::MusicInterface* music) : music_(music) {}
  ~MusicManager() override;
  MusicManager(const MusicManager&) = delete;
  MusicManager& operator=(const MusicManager&) = delete;

  virtual bool IsEnabled() { return true; }
  // The track of the file, loaded under a free number when new; null when
  // there is no music interface or the file does not load.
  virtual MusicTrackPtr GetTrack(const std::string& name);
  virtual void StopAll();
  // Drops every track from the list, then stops and unloads every song.
  virtual void Clear();
  // Once a frame: the interface's fades, then at most one unheld, silent
  // track leaves the list.
  virtual void Update();
  virtual void SetVolume(double volume);
  virtual void FadeOutAll(bool stop, double speed);
  // Stops and unloads the song; its number becomes free.
  virtual void Release(int32_t id);
  virtual void Play(int32_t id);
  virtual void Stop(int32_t id);
  virtual void FadeIn(int32_t id, int offset, double speed, bool noLoop);
  virtual void FadeOut(int32_t id, bool stop, double speed);
  virtual bool IsPlaying(int32_t id);
  virtual void SetTrackVolume(int32_t id, double volume);
  virtual void SetTrackMaxVolume(int32_t id, double volume);
  // The music interface has no amplification: accepted and ignored.
  virtual void SetTrackAmplify(int32_t id, double factor);

  size_t GetTrackCount() const { return tracks_.size(); }

 private:
  friend class MusicTrack;

  int32_t TakeFreeId();
  void Forget(MusicTrack* track);

  std::list<MusicTrackPtr> tracks_;
  Stage::MusicInterface* music_;
  std::list<int32_t> freeIds_;
  // Every track alive that still reaches this manager, so that tracks held
  // past the manager's end are cut off from it instead of calling a dead one.
  std::list<MusicTrack*> live_;
};

using MusicManagerPtr = boost::intrusive_ptr<MusicManager>;
