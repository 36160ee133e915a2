/*
 * Turns the calls made on a real channel into calls on the song behind it, so that an update runs
 * a tick of the song and a volume goes to the song's group.
 */
#include "sound/codecs/tune_song_real_channel.h"

#include "sound/codecs/tune_tracker_song.h"

namespace TUNE {

TUNE_RESULT SongRealChannel::start() {
  mSong->reset(false);
  return TUNE_OK;
}

TUNE_RESULT SongRealChannel::update(uint64_t) {
  bool paused = false;
  mSong->mGroup.getPaused(&paused);
  if (!paused) mSong->tick(true);
  return TUNE_OK;
}

TUNE_RESULT SongRealChannel::stop() {
  mSong->stopAll();
  return TUNE_OK;
}

TUNE_RESULT SongRealChannel::setPaused(bool paused) {
  mSong->mGroup.setPaused(paused, true);
  for (int t = 0; t < mSong->mTrackCount; ++t) {
    TrackerVoice* voice = mSong->mTracks[t] ? mSong->mTracks[t]->currentVoice() : nullptr;
    ChannelReal* real = voice ? voice->mChannel.mRealChannel[0] : nullptr;
    if (!real) continue;
    // The real channel is paused directly below, so the voice's own flag is changed by hand to
    // agree with it.
    if (paused) {
      voice->mChannel.mFlags |= ChannelI::kPaused;
    } else {
      voice->mChannel.mFlags &= ~ChannelI::kPaused;
    }
    real->setPaused(paused);
  }
  return ChannelReal::setPaused(paused);
}

TUNE_RESULT SongRealChannel::setVolume(float volume) {
  return mSong->mGroup.setVolume(volume);
}

}  // namespace TUNE
