/*
 * Plays songs as streams, with one record per id holding the file name, stream, channel, volume
 * and fade. LoadSong checks that the file opens; the stream is created when a play finds none, and
 * given up by StopSong or at the end of a fade-out. The fade calls set a signed step that Update
 * adds to the volume, so fades move as fast as Update is called. When a channel ends, SongCallback
 * clears it from the record, so the other methods test for a null channel before using it.
 */
#include "framework/tune_music_interface.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "framework/log.h"
#include "framework/tune_loop_mode.h"
#include "framework/tune_sound_manager.h"
#include "sound/core/tune_sound_types.h"

namespace Stage {

namespace {

constexpr unsigned kStreamMode = TUNE_NOSOUNDNAME | TUNE_IGNORETAGS | TUNE_LOOP_NORMAL;
constexpr char kGroupName[] = "music";
// A fade ends on its target once it is this fraction of a step away: the steps are rounded
// floats, and ten steps of 0.1 or a hundred of 0.01 must land in as many updates.
constexpr float kFadeSettle = 0.001f;

}  // namespace

TuneMusicInterface::TuneMusicInterface() {
  TUNE_RESULT result = TUNE_System_CreateSoundGroup(TuneSystem(), kGroupName, &group_);
  if (result != TUNE_OK) {
    Log("[tune] error: %d(%s)\n", result, TuneErrorText(result));
    group_ = nullptr;
  }
}

TuneMusicInterface::~TuneMusicInterface() {
  UnloadAllSongs();
  if (group_ && TuneSystem()) TUNE_SoundGroup_Release(group_);
  group_ = nullptr;
}

TuneMusicInterface::Song* TuneMusicInterface::Find(int id) {
  auto found = songs_.find(id);
  return found == songs_.end() ? nullptr : &found->second;
}

float TuneMusicInterface::GetSongVolume(int id) const {
  auto found = songs_.find(id);
  return found == songs_.end() ? 0.0f : found->second.volume;
}

// Cuts the link in both directions, so a later event on this channel cannot reach a record that
// may be gone or playing on another channel.
void TuneMusicInterface::Unhook(Song& song) {
  if (!song.channel) return;
  TUNE_Channel_SetCallback(song.channel, nullptr);
  TUNE_Channel_SetUserData(song.channel, nullptr);
  song.channel = nullptr;
}

void TuneMusicInterface::StopChannel(Song& song) {
  if (!song.channel) return;
  TUNE::Channel* channel = song.channel;
  // Unhooking comes before the stop so that the end event finds no callback; it also clears
  // song.channel, hence the local copy.
  Unhook(song);
  TUNE_Channel_Stop(channel);
}

// Releasing a stream ends its channel; the channel is stopped first so that nothing mixes from the
// released stream in between.
void TuneMusicInterface::ReleaseStream(Song& song) {
  if (!song.stream) return;
  StopChannel(song);
  TUNE_Sound_Release(song.stream);
  song.stream = nullptr;
}

void TuneMusicInterface::ApplyVolume(Song& song) {
  if (song.channel) TUNE_Channel_SetVolume(song.channel, song.volume);
}

bool TuneMusicInterface::LoadSong(int id, const std::string& fileName) {
  // The old record under this id goes first, so a failed load leaves the id unknown rather than
  // keeping the previous song.
  UnloadSong(id);
  if (!TuneFileSize(fileName, nullptr)) return false;
  Song song;
  song.fileName = fileName;
  songs_.emplace(id, std::move(song));
  return true;
}

void TuneMusicInterface::PlaySong(int id, int offset, bool once) {
  Song* song = Find(id);
  if (!song) return;
  // Starts at the ceiling with a step of 0, which Update skips, so the volume stays put.
  song->volume = song->topVolume;
  PlaySongFaded(id, offset, 0.0f, once);
}

void TuneMusicInterface::OpenStream(Song& song) {
  TUNE_RESULT result =
      TUNE_System_CreateStream(TuneSystem(), song.fileName.c_str(), kStreamMode, nullptr, &song.stream);
  if (result != TUNE_OK) {
    TellLoadFailure(song.fileName, std::to_string(result) + "(" + TuneErrorText(result) + ")");
    song.stream = nullptr;
    return;
  }
  TUNE_Sound_SetSoundGroup(song.stream, group_);
}

// Starts from the volume already in the record, which is 0 for a newly loaded song. With a ceiling
// of 1, a step of 0.1 then reaches full volume in ten updates.
void TuneMusicInterface::PlaySongFaded(int id, int offset, float step, bool once) {
  Song* song = Find(id);
  if (!song) return;
  song->fadeStep = step;
  song->flag = once;
  if (!song->stream) OpenStream(*song);
  StopChannel(*song);
  if (!song->stream) return;

  TUNE::Sound* sound = song->stream;
  TUNE::Sound* subSound = nullptr;
  // A bank wraps its audio in sub-sounds; the first one is played if there is one, otherwise the
  // sound itself.
  if (TUNE_Sound_GetSubSound(sound, 0, &subSound) == TUNE_OK && subSound) sound = subSound;
  unsigned mode = 0;
  TUNE_Sound_GetMode(sound, &mode);
  TUNE_Sound_SetMode(sound, TuneLoopMode(mode, !once));

  TUNE::Channel* channel = nullptr;
  // The 1 starts the channel paused, so position, callback and volume are in place before anything
  // is heard; the last call lets it run.
  if (TUNE_System_PlaySound(TuneSystem(), -1, sound, 1, &channel) != TUNE_OK || !channel) return;
  song->channel = channel;
  if (offset > 0) TUNE_Channel_SetPosition(channel, static_cast<unsigned>(offset), TUNE_TIMEUNIT_MS);
  TUNE_Channel_SetUserData(channel, song);
  TUNE_Channel_SetCallback(channel, SongCallback);
  TUNE_Channel_SetVolume(channel, song->volume);
  TUNE_Channel_SetPaused(channel, 0);
}

TUNE_RESULT TuneMusicInterface::SongCallback(TUNE::Channel* channel, int type, void*, void*) {
  if (type != 0) return TUNE_OK;
  void* userData = nullptr;
  if (TUNE_Channel_GetUserData(channel, &userData) != TUNE_OK || !userData) return TUNE_OK;
  Song* song = static_cast<Song*>(userData);
  // The record may already have moved on to a newer channel, which an event from the old one must
  // not clear.
  if (song->channel == channel) Unhook(*song);
  return TUNE_OK;
}

void TuneMusicInterface::StopSong(int id) {
  Song* song = Find(id);
  if (!song) return;
  song->volume = 0.0f;
  StopChannel(*song);
  ReleaseStream(*song);
}

void TuneMusicInterface::PauseSong(int id) {
  if (Song* song = Find(id); song && song->channel) TUNE_Channel_SetPaused(song->channel, 1);
}

void TuneMusicInterface::ResumeSong(int id) {
  if (Song* song = Find(id); song && song->channel) TUNE_Channel_SetPaused(song->channel, 0);
}

void TuneMusicInterface::StopAllSongs() {
  // StopSong keeps the record in the map, so the loop's iterator stays valid; UnloadSong erases
  // and could not be called this way.
  for (auto& [id, song] : songs_) StopSong(id);
}

void TuneMusicInterface::UnloadSong(int id) {
  if (!Find(id)) return;
  StopSong(id);
  songs_.erase(id);
}

void TuneMusicInterface::UnloadAllSongs() {
  while (!songs_.empty()) UnloadSong(songs_.rbegin()->first);
}

void TuneMusicInterface::PauseAllSongs() {
  for (auto& [id, song] : songs_) PauseSong(id);
}

void TuneMusicInterface::ResumeAllSongs() {
  for (auto& [id, song] : songs_) ResumeSong(id);
}

void TuneMusicInterface::FadeOutSong(int id, bool stopWhenDone, float step) {
  Song* song = Find(id);
  if (!song) return;
  song->flag = stopWhenDone;
  // Callers pass a positive step, negated here to fade down. A song already at 0 keeps its step.
  if (song->volume != 0.0f) song->fadeStep = -step;
}

void TuneMusicInterface::FadeOutAllSongs(bool stopWhenDone, float step) {
  for (auto& [id, song] : songs_) {
    song.flag = stopWhenDone;
    song.fadeStep = -step;
  }
}

void TuneMusicInterface::SetSongVolume(int id, float volume) {
  Song* song = Find(id);
  if (!song) return;
  song->volume = volume;
  ApplyVolume(*song);
}

void TuneMusicInterface::SetSongMaxVolume(int id, float volume) {
  Song* song = Find(id);
  if (!song) return;
  song->topVolume = volume;
  // Lowering the ceiling pulls the current volume down with it, while raising it leaves the volume
  // alone: 0.8 under a new ceiling of 0.5 becomes 0.5, and stays 0.5 if the ceiling returns to 1.
  song->volume = std::min(song->volume, song->topVolume);
  ApplyVolume(*song);
}

bool TuneMusicInterface::IsSongPlaying(int id) {
  Song* song = Find(id);
  if (!song || !song->channel) return false;
  int playing = 0;
  return TUNE_Channel_IsPlaying(song->channel, &playing) == TUNE_OK && playing != 0;
}

void TuneMusicInterface::SetVolume(float volume) {
  if (group_) TUNE_SoundGroup_SetVolume(group_, volume);
  TUNE::SoundGroup* master = nullptr;
  float masterVolume = 1.0f;
  if (TUNE_System_GetMasterSoundGroup(TuneSystem(), &master) == TUNE_OK &&
      TUNE_SoundGroup_GetVolume(master, &masterVolume) == TUNE_OK) {
    TUNE_SoundGroup_SetVolume(master, masterVolume);
  }
}

void TuneMusicInterface::Update() {
  for (auto& [id, song] : songs_) {
    if (song.fadeStep == 0.0f) continue;
    // For a step of 0.01 the margin is 0.00001, so a hundred rounded steps that add up to slightly
    // less than 1 still count as arrived, instead of needing one more update.
    const float settle = std::fabs(song.fadeStep) * kFadeSettle;
    song.volume += song.fadeStep;
    if (song.volume > song.topVolume - settle) {
      song.volume = song.topVolume;
      song.fadeStep = 0.0f;
    } else if (song.volume < settle) {
      song.volume = 0.0f;
      song.fadeStep = 0.0f;
      if (song.flag) StopChannel(song);
      // A song that has faded to silence gives up its stream; the record stays, and the next play
      // opens the file again.
      ReleaseStream(song);
    }
    ApplyVolume(song);
  }
  if (TuneSystem()) TUNE_System_Update(TuneSystem());
}

}  // namespace Stage
