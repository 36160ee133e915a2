// The real channel a song can be played through instead of being read as a sound: starting,
// updating, stopping, pausing and the volume of the channel drive the song itself. Only the XM
// player hands it out (its codec description's song-channel entry).
#pragma once

#include "sound/core/tune_channel_real.h"

namespace TUNE {

class TrackerSong;

class SongRealChannel : public ChannelReal {
 public:
  explicit SongRealChannel(TrackerSong* song) : mSong(song) {}

  // Plays the song from its start; the tracks keep the volumes set on them.
  TUNE_RESULT start() override;
  // One audible tick, unless the song's channel group is paused.
  TUNE_RESULT update(uint64_t elapsedMs) override;
  TUNE_RESULT stop() override;
  // Pauses the song's group and the channel of every track's current voice.
  TUNE_RESULT setPaused(bool paused) override;
  // The song group's volume (held to 0..1 by the group).
  TUNE_RESULT setVolume(float volume) override;

  TrackerSong* mSong;
};

}  // namespace TUNE
