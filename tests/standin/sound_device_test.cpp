// What counts as something to play sound on, before SDL's audio starts: a
// sound device node (ALSA's playback or capture nodes, OSS's "dsp"), a sound
// server's socket, or a server the environment names. Nothing of these on a
// machine without a display makes SDL's dummy driver the default.
#include "standin/sound_device.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(SoundDevice, ADeviceNodeASocketOrANamedServerIsSomethingToPlaySoundOn) {
  struct Case {
    const char* what;
    std::vector<std::string> files;  // made under the scratch folder
    const char* serverVariable;      // set to a value, or null
    bool reachable;
  };
  const Case cases[] = {
      {"nothing", {}, nullptr, false},
      {"a sound card without playback or capture nodes",
       {"dev/snd/controlC0", "dev/snd/timer"},
       nullptr,
       false},
      {"an ALSA playback node", {"dev/snd/controlC0", "dev/snd/pcmC0D0p"}, nullptr, true},
      {"an ALSA capture node", {"dev/snd/pcmC1D0c"}, nullptr, true},
      {"an OSS device", {"dev/dsp"}, nullptr, true},
      {"a sound server's socket", {"run/pulse/native"}, nullptr, true},
      {"the other server's socket", {"run/pipewire-0"}, nullptr, true},
      {"a server named by PULSE_SERVER", {}, "PULSE_SERVER", true},
      {"a server named by PIPEWIRE_REMOTE", {}, "PIPEWIRE_REMOTE", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char pattern[] = "/tmp/al_sound_device_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path scratch = pattern;
    fs::create_directories(scratch / "dev");
    for (const std::string& file : c.files) {
      fs::create_directories((scratch / file).parent_path());
      std::ofstream(scratch / file) << "";
    }
    unsetenv("PULSE_SERVER");
    unsetenv("PIPEWIRE_REMOTE");
    if (c.serverVariable) setenv(c.serverVariable, "tcp:127.0.0.1", 1);
    const standin::SoundPlaces places{
        (scratch / "dev").string(),
        {(scratch / "run/pulse/native").string(), (scratch / "run/pipewire-0").string()}};
    EXPECT_EQ(standin::soundDeviceReachable(places), c.reachable);
    unsetenv("PULSE_SERVER");
    unsetenv("PIPEWIRE_REMOTE");
    fs::remove_all(scratch);
  }
}

}  // namespace
