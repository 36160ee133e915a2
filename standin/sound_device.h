// Whether the machine has anything to play sound on, looked at before SDL's
// audio starts: without a display and without any sound device or sound
// server, SDL's tries of its audio drivers end in failure after the sound
// libraries have printed their errors. There SDL's dummy audio driver is
// taken, as the off-screen video driver is without a display: the sound
// system then runs and plays to nothing.
#pragma once

#include <string>
#include <vector>

namespace standin {

// Where sound devices and servers are looked for.
struct SoundPlaces {
  std::string deviceFolder;                // holds ALSA's "snd/pcm..." nodes and OSS's "dsp"
  std::vector<std::string> serverSockets;  // sound servers' sockets
};

// The places of this machine: /dev, and the sockets of the sound servers in
// the user's runtime folder ($XDG_RUNTIME_DIR, else /run/user/UID) and the
// system's.
SoundPlaces machineSoundPlaces();

// True when a sound device node or a sound server's socket is there, or the
// environment names a sound server (PULSE_SERVER, PIPEWIRE_REMOTE).
bool soundDeviceReachable(const SoundPlaces& places);

// Starts SDL's audio (SDL_InitSubSystem); before that, with no display and
// nothing reachable, makes SDL's dummy driver the default (SDL_AUDIODRIVER in
// the environment still decides). True when SDL's audio runs.
bool sdlAudioStart();

}  // namespace standin
