/*
 * Keeps one counted track per song name and turns calls on it into numbered calls on the music
 * interface. GetTrack finds or loads a track and keeps a reference in tracks_, while live_ holds
 * plain pointers to the same objects. Update drops a track that is neither held outside nor
 * playing, and its destructor then returns the number through Release. The manager may die before
 * its tracks, so its destructor detaches those that remain.
 */
#include "game/screens/music_manager.h"

#include <algorithm>

#include "framework/music_interface.h"

// A detached track has no manager, and its number means nothing any more, so it leaves without a
// call.
MusicTrack::~MusicTrack() {
  if (!manager_) return;
  manager_->Forget(this);
  manager_->Release(id_);
}

void MusicTrack::FadeIn(int offset, double speed, bool noLoop) {
  if (manager_) manager_->FadeIn(id_, offset, speed, noLoop);
}

MusicManager::~MusicManager() {
  // Clear runs first because tracks dying in it still call Forget and Release. Whatever is left in
  // live_ afterwards is held elsewhere.
  Clear();
  for (MusicTrack* track : live_) track->Detach();
}

void MusicManager::Forget(MusicTrack* track) {
  live_.remove(track);
}

// Returned numbers are reused oldest first. With none waiting, the lowest number absent from the
// list is taken: with 0, 1 and 3 listed, that is 2.
int32_t MusicManager::TakeFreeId() {
  if (!freeIds_.empty()) {
    const int32_t id = freeIds_.front();
    freeIds_.pop_front();
    return id;
  }
  int32_t id = 0;
  while (
      std::any_of(tracks_.begin(), tracks_.end(), [id](const MusicTrackPtr& t) { return t->GetId() == id; }))
    ++id;
  return id;
}

MusicTrackPtr MusicManager::GetTrack(const std::string& name) {
  if (!music_) return nullptr;
  for (const MusicTrackPtr& track : tracks_) {
    if (track->GetName() == name) return track;
  }
  const int32_t id = TakeFreeId();
  if (!music_->LoadSong(id, name)) return nullptr;
  MusicTrackPtr track(new MusicTrack(id, this, name));
  live_.push_back(track.get());
  tracks_.push_back(track);
  return track;
}

void MusicManager::StopAll() {
  if (music_) music_->StopAllSongs();
}

void MusicManager::Clear() {
  // A track held elsewhere gives its number back when its last holder lets go.
  std::list<MusicTrackPtr> dropped;
  dropped.swap(tracks_);
  dropped.clear();
  if (music_) {
    music_->StopAllSongs();
    music_->UnloadAllSongs();
  }
}

void MusicManager::Update() {
  if (!music_) return;
  music_->Update();
  for (auto it = tracks_.begin(); it != tracks_.end(); ++it) {
    const MusicTrackPtr& track = *it;
    // The list holds one reference itself, so a count of 2 or more means somebody else holds the
    // track too.
    if (track->GetRefCount() >= 2) continue;
    if (track->GetManager() && music_->IsSongPlaying(track->GetId())) continue;
    tracks_.erase(it);
    // The erase has ended both the iterator and the track reference, so the loop must not go on.
    break;
  }
}

void MusicManager::SetVolume(double volume) {
  if (music_) music_->SetVolume(static_cast<float>(volume));
}

void MusicManager::FadeOutAll(bool stop, double speed) {
  if (music_) music_->FadeOutAllSongs(stop, static_cast<float>(speed));
}

void MusicManager::Release(int32_t id) {
  if (!music_) return;
  if (music_->IsSongPlaying(id)) music_->StopSong(id);
  music_->UnloadSong(id);
  freeIds_.push_back(id);
}

void MusicManager::Play(int32_t id) {
  if (music_ && !music_->IsSongPlaying(id)) music_->PlaySong(id, 0, false);
}

void MusicManager::Stop(int32_t id) {
  if (music_ && music_->IsSongPlaying(id)) music_->StopSong(id);
}

void MusicManager::FadeIn(int32_t id, int offset, double speed, bool noLoop) {
  if (music_) music_->PlaySongFaded(id, offset, static_cast<float>(speed), noLoop);
}

void MusicManager::FadeOut(int32_t id, bool stop, double speed) {
  if (music_) music_->FadeOutSong(id, stop, static_cast<float>(speed));
}

bool MusicManager::IsPlaying(int32_t id) {
  return music_ && music_->IsSongPlaying(id);
}

void MusicManager::SetTrackVolume(int32_t id, double volume) {
  if (music_) music_->SetSongVolume(id, static_cast<float>(volume));
}

void MusicManager::SetTrackMaxVolume(int32_t id, double volume) {
  if (music_) music_->SetSongMaxVolume(id, static_cast<float>(volume));
}

void MusicManager::SetTrackAmplify(int32_t, double) {}
