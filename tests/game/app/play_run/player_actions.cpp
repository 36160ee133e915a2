// What the scripted player does outside the game's class, and what it
// overhears (player_actions.h).
#include "tests/game/app/play_run/player_actions.h"

#include <cstdio>
#include <map>

#include "engine/game_events.h"
#include "engine/generator.h"
#include "framework/more_games.h"
#include "game/app/game_app.h"
#include "game/app/screen_size.h"
#include "platform/kd_file.h"
#include "standin/application.h"
#include "standin/device.h"

namespace playrun {
namespace {

// The sounds played, counted by sound id.
std::map<int, int> soundsPlayed;

// Counts up from the start of the run and is never reset, so a step that wants its own share
// compares two readings.
unsigned openedAddresses = 0;

}  // namespace

void Say(const std::string& line) {
  std::printf("play: %s\n", line.c_str());
  // Flushed line by line, so that a reader on a pipe gets each line at once and none is lost if
  // the run then dies.
  std::fflush(stdout);
}

Stage::Point2f ScreenPoints(const Stage::Point2f& at) {
  // One factor, taken from the widths, serves both axes: with a device 480 points wide and a game
  // 960 across it is 0.5, and (700, 200) becomes (350, 100).
  const float points = standin::mainScreenBounds().width / static_cast<float>(ScreenSize::width);
  return Stage::Point2f{at.x * points, at.y * points};
}

void TapAt(int x, int y) {
  const Stage::Point2f at = ScreenPoints(Stage::Point2f{static_cast<float>(x), static_cast<float>(y)});
  for (auto kind : {standin::HostInput::Kind::kTouchBegan, standin::HostInput::Kind::kTouchEnded}) {
    standin::HostInput input;
    input.kind = kind;
    input.x = at.x;
    input.y = at.y;
    standin::queueInput(input);
  }
}

// Each widget's position is relative to its parent, so the offsets are summed up to the root. The
// widget must not be null; halves round down.
Stage::Point2f ScreenCentre(const Stage::WidgetContainer* widget) {
  int x = widget->GetWidth() / 2;
  int y = widget->GetHeight() / 2;
  for (const Stage::WidgetContainer* at = widget; at; at = at->GetParent()) {
    x += at->GetX();
    y += at->GetY();
  }
  return Stage::Point2f{static_cast<float>(x), static_cast<float>(y)};
}

void Tap(const Stage::WidgetContainer* widget) {
  const Stage::Point2f at = ScreenCentre(widget);
  TapAt(static_cast<int>(at.x), static_cast<int>(at.y));
}

void Command(const char* text) {
  Say(std::string("command ") + text);
  Orix::Generator<Orix::Game::Command>::Instance().Send(Orix::Game::Command{text});
}

int TimesPlayed(int soundId) {
  // A sound not yet played gets an entry of zero here.
  return soundsPlayed[soundId];
}

size_t PanelOpenings() {
  KDFile* file = kdFopen("data/crossad.log", "rb");
  if (file == nullptr) return 0;
  std::string text;
  char buffer[4096];
  // The whole log is gathered before the search, since a marker may straddle two reads.
  for (KDsize got; (got = kdFread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
  kdFclose(file);
  size_t count = 0;
  for (size_t at = text.find("moregames(true)"); at != std::string::npos;
       at = text.find("moregames(true)", at + 1))
    ++count;
  return count;
}

bool PanelGone() {
  return !CMoreGames::IsShown() && !CMoreGames::IsClosing();
}

unsigned OpenedAddresses() {
  return openedAddresses;
}

int RecordOpened(const char* url) {
  ++openedAddresses;
  Say(std::string("opened ") + url);
  return 0;
}

}  // namespace playrun

extern "C" Stage::SoundInstance* __real__ZN7GameApp9PlaySoundEifbb(GameApp* app, int id, float pan, bool loop,
                                                                   bool autoRelease);
// The linker's wrap option sends calls to GameApp::PlaySound here, and the __real_ name reaches
// the method itself. Both names carry its mangled signature (int, float, bool, bool), so a change
// of its parameters must be made in them too.
extern "C" Stage::SoundInstance* __wrap__ZN7GameApp9PlaySoundEifbb(GameApp* app, int id, float pan, bool loop,
                                                                   bool autoRelease) {
  // Counted before the call, whatever it returns.
  ++playrun::soundsPlayed[id];
  return __real__ZN7GameApp9PlaySoundEifbb(app, id, pan, loop, autoRelease);
}
