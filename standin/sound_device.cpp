/*
 * Judges from environment variables and file system entries whether sound can be played, then
 * starts SDL's audio. sdlAudioStart() searches the machine's places only when no display is named,
 * and one hit is enough to leave the choice of driver to SDL. The search looks at names alone: it
 * opens no device and connects to no server.
 */
#include "standin/sound_device.h"

#include <SDL.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace standin {

namespace {

bool variableSet(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to an empty string counts as unset.
  return value && *value;
}

bool placeExists(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0;
}

// ALSA's playback and capture nodes are "pcmC<card>D<device>p" and "...c";
// control and timer nodes alone play nothing.
bool hasPcmNode(const std::string& sndFolder) {
  DIR* folder = opendir(sndFolder.c_str());
  if (!folder) return false;
  bool found = false;
  while (const dirent* entry = readdir(folder)) {
    if (std::strncmp(entry->d_name, "pcm", 3) == 0) {
      found = true;
      break;
    }
  }
  closedir(folder);
  return found;
}

}  // namespace

SoundPlaces machineSoundPlaces() {
  SoundPlaces places;
  places.deviceFolder = "/dev";
  // For user 1000 without the variable, the first socket is /run/user/1000/pulse/native.
  const std::string runtime = variableSet("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR")
                                                             : "/run/user/" + std::to_string(getuid());
  places.serverSockets = {runtime + "/pulse/native", runtime + "/pipewire-0", "/run/pulse/native"};
  return places;
}

bool soundDeviceReachable(const SoundPlaces& places) {
  if (variableSet("PULSE_SERVER") || variableSet("PIPEWIRE_REMOTE")) return true;
  if (hasPcmNode(places.deviceFolder + "/snd") || placeExists(places.deviceFolder + "/dsp")) return true;
  for (const std::string& socket : places.serverSockets) {
    if (placeExists(socket)) return true;
  }
  return false;
}

bool sdlAudioStart() {
  const bool headless = !variableSet("DISPLAY") && !variableSet("WAYLAND_DISPLAY");
  // The hint's default priority leaves SDL_AUDIODRIVER in the environment in charge.
  if (headless && !soundDeviceReachable(machineSoundPlaces())) {
    // Has to come before SDL_InitSubSystem, which picks the driver as it starts the audio
    // subsystem.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_DEFAULT);
  }
  return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

}  // namespace standin
