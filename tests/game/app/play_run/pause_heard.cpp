// What the scripted player of the pause run hears under a pause
// (pause_sound.h): the game's sound, which a focus loss silences as a
// whole, and the hall's ambient sounds and the music, which play on under
// a pause of the location. Each is counted from the stretch of the sound
// that was mixed after the pause began (the output's own lag let by).
#include <cstdio>
#include <string>

#include "game/screens/music_manager.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

namespace {

std::string Seconds(int stretches) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", static_cast<float>(stretches) * HeardSound::kStretchSeconds);
  return text;
}

// The first stretch mixed after now.
size_t AfterTheLag(HeardSound& heard) {
  heard.Poll();
  return heard.Size() + static_cast<size_t>(HeardSound::kLatencySeconds / HeardSound::kStretchSeconds);
}

// How much of the sound there is from that stretch on.
int HeardSince(HeardSound& heard, size_t from) {
  heard.Poll();
  return heard.Size() > from ? static_cast<int>(heard.Size() - from) : 0;
}

}  // namespace

// Everything the game sounds: held, it is silent; taking up, it is heard
// again (a hundredth a stretch that sounds, so that the first stretches
// heard again are a small step).
Watched ScriptedGame::WatchGameSound() {
  Watched w;
  w.name = "the game's sound";
  const size_t from = AfterTheLag(heard_);
  w.progress = [this, from]() {
    HeardSince(heard_, from);
    return static_cast<float>(heard_.Sounding(from)) * 0.01f;
  };
  // What shows of it changes only as it sounds (how long it was heard is
  // told in the line's end).
  w.look = [this, from]() {
    if (!heard_.HasFile()) return std::string("no sound file");
    HeardSince(heard_, from);
    const int sounding = heard_.Sounding(from);
    return sounding == 0 ? std::string("silent") : Seconds(sounding) + " sounding";
  };
  w.timeLeft = []() { return 0.0f; };
  // Two seconds of it, at the least.
  w.ready = [this, from]() { return !heard_.HasFile() || HeardSince(heard_, from) >= 16; };
  return w;
}

// The hall's ambient track starting its sounds: the cricket's plays heard.
Watched ScriptedGame::WatchAmbientHeard() {
  Watched w;
  w.name = "the hall's ambient sounds";
  w.runs = true;
  const size_t from = AfterTheLag(heard_);
  w.progress = [this, from]() {
    HeardSince(heard_, from);
    return static_cast<float>(heard_.CricketPlays(from));
  };
  w.look = [this, from]() {
    const int heard = HeardSince(heard_, from);
    return std::to_string(heard_.CricketPlays(from)) + " cricket plays in " + Seconds(heard);
  };
  // Each play ends and the track starts the next: three of them.
  w.ended = [this, from]() {
    HeardSince(heard_, from);
    return heard_.CricketPlays(from) >= 3;
  };
  return w;
}

// The music going on: a second of it heard.
Watched ScriptedGame::WatchMusicHeard() {
  Watched w;
  w.name = "the music";
  w.runs = true;
  const size_t from = AfterTheLag(heard_);
  w.progress = [this, from]() {
    HeardSince(heard_, from);
    return static_cast<float>(heard_.WithMusic(from));
  };
  w.look = [this, from]() {
    const int heard = HeardSince(heard_, from);
    MusicManager* music = GetMusicManager();
    const MusicTrackPtr menu = music ? music->GetTrack("music/menu.tsb") : nullptr;
    return Seconds(heard_.WithMusic(from)) + " of music in " + Seconds(heard) +
           (menu && music->IsPlaying(menu->GetId()) ? ", the menu's track playing" : "");
  };
  w.ended = [this, from]() {
    HeardSince(heard_, from);
    return heard_.WithMusic(from) >= 8;
  };
  return w;
}

}  // namespace playrun
