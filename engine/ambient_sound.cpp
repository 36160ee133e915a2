/*
 * Plays tracks of ambient sounds with random pauses between them. Play and Stop set the flags,
 * volume and fade rate that the per-frame Update works from. A sound, known by its index in
 * sounds_, goes from the waiting part of pending_ to the ready part, then to playing_, and back to
 * waiting when its instance ends. StopNow empties both lists and has to come before sounds_
 * changes or banks are released, since the lists hold indices and instances that depend on them.
 */
#include "engine/ambient_sound.h"

#include <algorithm>

#include "engine/random.h"
#include "engine/vfs/file_stream.h"
#include "engine/vfs/loader_xml.h"
#include "framework/sound_manager.h"

namespace Orix {

namespace {

// Fades this short or shorter happen at once.
constexpr float kMinFadeSeconds = 0.1f;

}  // namespace

void AmbientTrack::Play(float fadeSeconds) {
  flags_ &= ~(kPaused | kStopping | kFading);
  if (fadeSeconds > kMinFadeSeconds) {
    flags_ |= kFading;
    // Volume per second: a 2 s fade gives 0.5, so a track at 0 reaches a target of 1 in 2 s, and
    // one at 0.5 in 1 s.
    fadeRate_ = 1.0f / fadeSeconds;
  } else {
    // Without a fade the track would otherwise stay at the volume it had,
    // which is 0 for a stopped track.
    volume_ = targetVolume_;
  }
}

void AmbientTrack::Stop(float fadeSeconds) {
  flags_ |= kStopping;
  // Update skips a paused track, so with the pause left on a fade-out would never advance.
  flags_ &= ~kPaused;
  if (fadeSeconds > kMinFadeSeconds) {
    flags_ |= kFading;
    fadeRate_ = 1.0f / fadeSeconds;
  } else {
    StopNow();
  }
}

void AmbientTrack::StopNow() {
  flags_ |= kStopping;
  flags_ &= ~(kPaused | kFading);
  fadeRate_ = 0.0f;
  volume_ = 0.0f;
}

void AmbientTrack::Update(float seconds, float /*masterVolume*/) {
  if (flags_ & kPaused) return;
  if (!(flags_ & kFading)) return;
  if (!(flags_ & kStopping)) {
    volume_ += seconds * fadeRate_;
    if (volume_ >= targetVolume_) {
      volume_ = targetVolume_;
      flags_ &= ~kFading;
    }
  } else {
    volume_ -= seconds * fadeRate_;
    if (volume_ <= 0.0f) {
      volume_ = 0.0f;
      flags_ &= ~kFading;
      StopNow();
    }
  }
}

void AmbientTrack::Visit(AmbientTrackVisitor& visitor) {
  visitor.VisitTrack(*this);
}

void AmbientTrack::Load(VFS::IOArchive& archive) {
  notes_ = FileNotes();
  // Without the root element every read below finds nothing: an empty track.
  notes_.root = archive.EnterNode("AmbientTrack");
  archive.SerializeUInt("maxSounds", maxSounds_, kDefaultMaxSounds);
  archive.SerializeString("path", path_, "");

  StopNow();
  ReleaseBanks();
  sounds_.clear();

  for (;;) {
    const bool entered = archive.EnterNode("Ambient");
    AmbientSound sound;
    if (entered) {
      archive.SerializeVector2("volume", sound.volume, {1.0f, 1.0f});
      archive.SerializeVector2("pan", sound.pan, {0.0f, 0.0f});
      archive.SerializeVector2("interval", sound.interval, {0.0f, 0.0f});
      archive.SerializeString("path", sound.path, "");
    }
    // Called after a failed EnterNode too: the two calls are paired whether or not an element was
    // found.
    archive.LeaveNode();
    if (!entered) break;
    ++notes_.ambients;
    // A missing or empty path ends the list; the elements after it are only
    // counted, for the content check to tell what is never heard.
    if (notes_.pathless < 0 && sound.path.empty()) notes_.pathless = static_cast<int>(notes_.ambients) - 1;
    // With three elements of which the second has no path, ambients is 3, pathless is 1 and one
    // sound is kept.
    if (notes_.pathless < 0) sounds_.push_back(std::move(sound));
  }
  archive.LeaveNode();

  LoadBanks();
}

void AmbientTrack::LoadBanks() {
  StopNow();
  for (AmbientSound& sound : sounds_) {
    if (sound.bank != -1) continue;
    const std::string bankPath = kBankPrefix + sound.path + kBankSuffix;
    sound.bank = soundManager_ ? soundManager_->LoadSoundByName(bankPath) : -1;
    sound.path = bankPath;
  }
}

void AmbientTrack::ReleaseBanks() {
  for (AmbientSound& sound : sounds_) {
    if (sound.bank >= 0 && soundManager_) soundManager_->ReleaseSoundAt(sound.bank);
    sound.bank = -1;
  }
}

TheAmbientTrack::~TheAmbientTrack() {
  ReleasePlaying();
}

void TheAmbientTrack::ReleasePlaying() {
  for (auto& [index, instance] : playing_) instance->Detach();
  playing_.clear();
}

void TheAmbientTrack::StopNow() {
  ReleasePlaying();
  pending_.clear();
  waiting_ = 0;
  armed_ = 0;
  AmbientTrack::StopNow();
}

void TheAmbientTrack::Arm(int index) {
  const AmbientSound& sound = sounds_[static_cast<size_t>(index)];
  const float delay = sound.bank >= 0 ? RandF(sound.interval.x, sound.interval.y) : kUnloadedDelay;
  // The first ready entry makes room at the end of the list.
  pending_.emplace_back(index, delay);
  if (waiting_ + 1 < pending_.size()) std::swap(pending_[waiting_], pending_.back());
  // Largest delay first; an equal delay goes after the existing ones.
  size_t at = waiting_;
  // With waiting delays 5 and 2, one ready entry and a new delay of 3, the swap has moved the
  // ready entry to the end. Here the 2 shifts up one place, the 5 stops the loop, and the waiting
  // part becomes 5, 3, 2.
  while (at > 0 && pending_[at - 1].second < delay) {
    pending_[at] = pending_[at - 1];
    --at;
  }
  pending_[at] = {index, delay};
  ++waiting_;
}

void TheAmbientTrack::Update(float seconds, float masterVolume) {
  if (flags_ & kPaused) return;
  if ((flags_ & kStopping) && !(flags_ & kFading)) return;

  AmbientTrack::Update(seconds, masterVolume);

  // Arms the sounds not armed since the last StopNow, which sets armed_ to 0. When a fade-out ends
  // in the base Update above, that happens in this same call, and the kStopping test below keeps
  // them from starting.
  if (sounds_.size() > armed_) {
    pending_.reserve(sounds_.size());
    for (; armed_ < sounds_.size(); ++armed_) Arm(static_cast<int>(armed_));
  }

  const float level = masterVolume * volume_;
  for (size_t i = 0; i < playing_.size();) {
    Stage::SoundInstance* instance = playing_[i].second;
    if (instance->IsPlaying()) {
      if (instance->GetBaseVolume() != level) instance->SetBaseVolume(level);
      ++i;
      continue;
    }
    instance->Detach();
    Arm(playing_[i].first);
    playing_[i] = playing_.back();
    playing_.pop_back();
  }

  // Fading out: nothing new starts.
  if (flags_ & kStopping) return;

  // Taking the same time from each loaded sound keeps their order, so those that have run down are
  // last: 5, 0.5 and 0.01 less 0.02 s make 4.98, 0.48 and -0.01, and lowering waiting_ from 3 to 2
  // makes the last one ready.
  for (size_t i = 0; i < waiting_; ++i) {
    if (sounds_[static_cast<size_t>(pending_[i].first)].bank >= 0) pending_[i].second -= seconds;
  }
  while (waiting_ > 0 && pending_[waiting_ - 1].second <= 0.0f) --waiting_;

  StartReadySounds(level);
}

void TheAmbientTrack::StartReadySounds(float level) {
  while (pending_.size() > waiting_ && playing_.size() < maxSounds_) {
    const size_t ready = pending_.size() - waiting_;
    // With 2 waiting among 5 entries, ready is 3 and pick is 2, 3 or 4. Moved to the back, the
    // entry can be popped without shifting the others.
    const size_t pick = waiting_ + RandRaw() % ready;
    std::swap(pending_[pick], pending_.back());
    const int index = pending_.back().first;
    const AmbientSound& sound = sounds_[static_cast<size_t>(index)];
    Stage::SoundInstance* instance = soundManager_ ? soundManager_->AcquireInstance(sound.bank) : nullptr;
    if (instance == nullptr) return;  // no free instance: it stays ready for a later frame
    pending_.pop_back();
    playing_.emplace_back(index, instance);
    instance->SetPan(RandF(sound.pan.x, sound.pan.y));
    instance->SetBaseVolume(level);
    instance->SetVolume(RandF(sound.volume.x, sound.volume.y));
    // The first argument is true just for a sound whose pause range ends at 0 or below, as with
    // the default interval that Load passes.
    instance->Play(sound.interval.y <= 0.0f, false);
  }
}

void TheAmbientTrack::Visit(AmbientTrackVisitor& visitor) {
  visitor.VisitTrack(*this);
  for (const auto& [index, instance] : playing_)
    visitor.VisitPlaying(sounds_[static_cast<size_t>(index)], instance);
  // Counting down reaches the ready sounds first, then the waiting ones from the back of their
  // part.
  for (size_t i = pending_.size(); i-- > 0;) {
    visitor.VisitPending(sounds_[static_cast<size_t>(pending_[i].first)], pending_[i].second);
  }
}

AmbientSoundManager::~AmbientSoundManager() {
  while (tracks_.IsLinked()) {
    TheAmbientTrack* track = TheAmbientTrack::From(tracks_.next);
    DLinkedBase::Unlink(track);
    // A caller's pointer may keep the track alive after the manager, so it is silenced and gives
    // up its banks before the ring's reference goes.
    track->StopNow();
    track->ReleaseBanks();
    GCRefable::ReleaseRef(track);
  }
}

boost::intrusive_ptr<TheAmbientTrack> AmbientSoundManager::LoadTrack(const std::string& path) {
  VFS::IStreamPtr stream = VFS::OpenFile(path);
  if (!stream) return nullptr;
  VFS::LoaderXml archive(stream.get(), path);
  boost::intrusive_ptr<TheAmbientTrack> track(new TheAmbientTrack(soundManager_));
  track->Load(archive);
  // A file that opens but fails to read still gives a track, with the reason in its notes.
  if (archive.HasFailed()) track->notes_.error = archive.GetError();
  DLinkedBase::LinkBefore(track.get(), &tracks_);
  GCRefable::AddRef(track.get());  // the ring's reference
  return track;
}

void AmbientSoundManager::Update(float seconds) {
  for (DLinkedBase* node = tracks_.next; node != &tracks_; node = node->next) {
    TheAmbientTrack::From(node)->Update(seconds, masterVolume_);
  }
}

}  // namespace Orix
