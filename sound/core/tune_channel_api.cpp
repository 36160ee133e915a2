// The public channel operations and their flat entry points, and playing through the public system
// handle. Every call validates the channel handle first and holds the system's DSP lock while the
// channel changes, so that a mixer thread never sees a channel half changed.
#include <cmath>
#include <initializer_list>

#include "sound/core/tune.h"
#include "sound/core/tune_channeli.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_system.h"
#include "sound/dsp/tune_dsp_core.h"

using TUNE::Channel;

namespace TUNE {

namespace {

// Validates, locks the channel's system and runs the operation.
template <typename Op>
TUNE_RESULT withChannel(uint32_t handle, Op op) {
  ChannelI* channel = nullptr;
  // A handle that fails here returns its error before any lock is taken; the lock belongs to the
  // channel's system, so it cannot be reached until the channel is known.
  TUNE_RESULT result = ChannelI::validate(handle, &channel);
  if (result != TUNE_OK) return result;
  // Held until the operation has returned, then released by the guard on every path out.
  DSPLockGuard lock(channel->mSystem->mDSPLock);
  return op(channel);
}

}  // namespace

TUNE_RESULT Channel::getUserData(uint32_t handle, void** data) {
  // Cleared before the handle is judged, so a stale handle leaves null and not an old value. The
  // lambda copies the pointer, not what it points to, and so still writes to the caller's
  // variable.
  if (data) *data = nullptr;
  return withChannel(handle, [=](ChannelI* c) { return c->getUserData(data); });
}

TUNE_RESULT Channel::setUserData(uint32_t handle, void* data) {
  return withChannel(handle, [=](ChannelI* c) { return c->setUserData(data); });
}

TUNE_RESULT Channel::getMode(uint32_t handle, uint32_t* mode) {
  // Zeroed up front for the same reason: on a stale handle the caller reads 0.
  if (mode) *mode = 0;
  return withChannel(handle, [=](ChannelI* c) { return c->getMode(mode); });
}

TUNE_RESULT Channel::setMode(uint32_t handle, uint32_t mode) {
  return withChannel(handle, [=](ChannelI* c) { return c->setMode(mode); });
}

TUNE_RESULT Channel::isPlaying(uint32_t handle, bool* playing) {
  // A stale handle therefore reads as not playing, along with the error.
  if (playing) *playing = false;
  return withChannel(handle, [=](ChannelI* c) { return c->isPlaying(playing); });
}

TUNE_RESULT Channel::setCallback(uint32_t handle, TUNE_CHANNEL_CALLBACK callback) {
  return withChannel(handle, [=](ChannelI* c) { return c->setCallback(callback); });
}

TUNE_RESULT Channel::setPosition(uint32_t handle, uint32_t position, uint32_t unit) {
  // The position means nothing without its unit; both go to the channel together, unconverted.
  return withChannel(handle, [=](ChannelI* c) { return c->setPosition(position, unit); });
}

TUNE_RESULT Channel::setPan(uint32_t handle, float pan) {
  return withChannel(handle, [=](ChannelI* c) { return c->setPan(pan, true); });
}

TUNE_RESULT Channel::setFrequency(uint32_t handle, float frequency) {
  return withChannel(handle, [=](ChannelI* c) { return c->setFrequency(frequency); });
}

TUNE_RESULT Channel::setVolume(uint32_t handle, float volume) {
  return withChannel(handle, [=](ChannelI* c) { return c->setVolume(volume, false); });
}

TUNE_RESULT Channel::setPaused(uint32_t handle, bool paused) {
  return withChannel(handle, [=](ChannelI* c) { return c->setPaused(paused); });
}

TUNE_RESULT Channel::set3DAttributes(uint32_t handle, const float* position, const float* velocity) {
  // The return type is deduced, so every return in this lambda must yield the same TUNE_RESULT
  // type.
  return withChannel(handle, [=](ChannelI* c) {
    // The handle is judged first: a stale one says so whatever the vectors hold.
    for (const float* vector : {position, velocity}) {
      // A null vector ends the loop at once and counts as valid. Both vectors are tested before
      // either is applied, so a NaN in the velocity also leaves the position unchanged.
      for (int i = 0; vector && i < 3; ++i) {
        if (!std::isfinite(vector[i])) return TUNE_ERR_INVALID_FLOAT;
      }
    }
    return c->set3DAttributes(position, velocity);
  });
}

TUNE_RESULT Channel::stop(uint32_t handle) {
  return withChannel(handle, [](ChannelI* c) { return c->stop(); });
}

// Resolves both public handles to their internal objects before playing. If the system itself
// fails validation, the caller's channel value is not touched.
TUNE_RESULT System::playSound(int channelIndex, Sound* sound, bool paused, uint32_t* channel) {
  SystemI* system = nullptr;
  TUNE_RESULT result = validate(this, &system);
  if (result != TUNE_OK) return result;
  SoundI* found = nullptr;
  // Only a sound that was given and is not live is refused here, and it zeroes the channel value.
  // A null sound passes with `found` still null, and SystemI::playSound decides what to do with
  // it.
  if (sound && SoundI::validate(sound, &found) != TUNE_OK) {
    if (channel) *channel = 0;
    return TUNE_ERR_INVALID_PARAM;
  }
  return system->playSound(channelIndex, found, paused, channel);
}

}  // namespace TUNE

namespace {

// The flat calls carry a 32-bit channel handle as a Channel pointer; this takes it out, and
// Channel::fromHandle puts it back.
uint32_t handleOf(Channel* channel) {
  return Channel::handleOf(channel);
}

}  // namespace

TUNE_RESULT TUNE_System_PlaySound(TUNE::System* system, int channelIndex, TUNE::Sound* sound, int paused,
                                  Channel** channel) {
  // Needed only for the list check. The call below goes through the public handle, which validates
  // the system again.
  TUNE::SystemI* found = nullptr;
  if (!system || TUNE::System::validate(system, &found) != TUNE_OK) return TUNE_ERR_INVALID_PARAM;
  // The caller's channel is read before it is written, so it must hold null or a channel, never an
  // uninitialised value. What it held goes into playSound as the starting handle.
  uint32_t handle = channel ? handleOf(*channel) : 0;
  TUNE_RESULT result =
      system->playSound(channelIndex, sound, paused != 0, channel ? &handle : nullptr);
  // Written back whatever the result: a sound that is not live leaves the form of handle 0, while
  // a handle playSound did not change returns as it came in.
  if (channel) *channel = Channel::fromHandle(handle);
  return result;
}

TUNE_RESULT TUNE_Channel_Stop(Channel* channel) {
  // Null is answered here with 37, as in the calls below, so it never reaches ChannelI::validate
  // as a handle.
  if (!channel) return TUNE_ERR_INVALID_PARAM;
  return Channel::stop(handleOf(channel));
}

TUNE_RESULT TUNE_Channel_SetPaused(Channel* channel, int paused) {
  if (!channel) return TUNE_ERR_INVALID_PARAM;
  // Any value other than 0 pauses.
  return Channel::setPaused(handleOf(channel), paused != 0);
}

TUNE_RESULT TUNE_Channel_SetVolume(Channel* channel, float volume) {
  if (!channel) return TUNE_ERR_INVALID_PARAM;
  return Channel::setVolume(handleOf(channel), volume);
}

TUNE_RESULT TUNE_Channel_SetFrequency(Channel* channel, float frequency) {
  if (!channel) return TUNE_ERR_INVALID_PARAM;
  return Channel::setFrequency(handleOf(channel), frequency);
}

TUNE_RESULT TUNE_Channel_SetPan(Channel* channel, float pan) {
  if (!channel) return TUNE_ERR_INVALID_PARAM;
  return Channel::setPan(handleOf(channel), pan);
}

TUNE_RESULT TUNE_Channel_SetPosition(Channel* channel, unsigned int position, unsigned int unit) {
  if (!channel) return TUNE_ERR_INVALID_PARAM;
  return Channel::setPosition(handleOf(channel), position, unit);
}

// A null callback is not refused at this level; it goes on to the channel like any other.
TUNE_RESULT TUNE_Channel_SetCallback(Channel* channel, TUNE_CHANNEL_CALLBACK callback) {
  if (!channel) return TUNE_ERR_INVALID_PARAM;
  return Channel::setCallback(handleOf(channel), callback);
}

TUNE_RESULT TUNE_Channel_IsPlaying(Channel* channel, int* playing) {
  if (!channel) return TUNE_ERR_INVALID_PARAM;
  // Starts as false and is copied out even on failure, so a stale channel gives 0 together with
  // its error.
  bool answer = false;
  TUNE_RESULT result = Channel::isPlaying(handleOf(channel), &answer);
  if (playing) *playing = answer ? 1 : 0;
  return result;
}

TUNE_RESULT TUNE_Channel_SetMode(Channel* channel, unsigned int mode) {
  if (!channel) return TUNE_ERR_INVALID_PARAM;
  return Channel::setMode(handleOf(channel), mode);
}

// The handle's method takes plain float arrays, so each vector is copied by member into a row,
// which avoids relying on how TUNE_VECTOR is laid out. Row 0 is the position and row 1 the
// velocity, in the order of `given`.
TUNE_RESULT TUNE_Channel_Set3DAttributes(Channel* channel, const TUNE_VECTOR* position, const TUNE_VECTOR* velocity) {
  if (!channel) return TUNE_ERR_INVALID_PARAM;
  const TUNE_VECTOR* given[2] = {position, velocity};
  float values[2][3] = {};
  for (int i = 0; i < 2; ++i) {
    // The row of a missing vector stays zero but is never used: the call below passes null in its
    // place, so "not given" is not mistaken for a vector of zeros.
    if (!given[i]) continue;
    values[i][0] = given[i]->x;
    values[i][1] = given[i]->y;
    values[i][2] = given[i]->z;
  }
  return Channel::set3DAttributes(handleOf(channel), position ? values[0] : nullptr, velocity ? values[1] : nullptr);
}

TUNE_RESULT TUNE_Channel_GetMode(Channel* channel, unsigned int* mode) {
  if (!channel) return TUNE_ERR_INVALID_PARAM;
  uint32_t value = 0;
  TUNE_RESULT result = Channel::getMode(handleOf(channel), mode ? &value : nullptr);
  // Unlike TUNE_Sound_GetMode, this writes on failure too, so a stale channel sets the caller's
  // mode to 0.
  if (mode) *mode = value;
  return result;
}

TUNE_RESULT TUNE_Channel_SetUserData(Channel* channel, void* userData) {
  if (!channel) return TUNE_ERR_INVALID_PARAM;
  return Channel::setUserData(handleOf(channel), userData);
}

// The caller's pointer goes straight to Channel::getUserData, which clears it before validating. A
// null channel returns earlier and leaves it as it was.
TUNE_RESULT TUNE_Channel_GetUserData(Channel* channel, void** userData) {
  if (!channel) return TUNE_ERR_INVALID_PARAM;
  return Channel::getUserData(handleOf(channel), userData);
}
