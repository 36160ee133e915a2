// What the scripted player of the pause run watches of the boards and the
// display beneath a pause: the moon rising in the hall's window (its placed
// animation, by the clock on the content copy) and its glow's frames, a
// counted object's flight to the counter, a hint's flight and the hint
// character's gesture, and the fade from one level to the next.
#include <cmath>
#include <string>

#include "engine/sgx/sgx_sprite_params.h"
#include "game/app/anima_info.h"
#include "game/play/counted_flights.h"
#include "game/play/game_anima.h"
#include "game/play/gui_board.h"
#include "game/play/hint_track.h"
#include "game/screens/board_anima.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

// The hall's placed animation of the moon rising: its control's time.
Watched ScriptedGame::WatchMoonRise() const {
  Watched w;
  w.name = "the moon's rise";
  const Sow::GameAnima* anima = FindPlacedAnima(*Location()->CurrentLevel(), "MoonRise");
  const Orix::AnimaControl* control = anima ? anima->GetControl() : nullptr;
  w.progress = [control]() { return control ? control->time : -1.0f; };
  w.look = [control]() {
    if (control == nullptr) return std::string("none");
    return Hundredths(control->time) + " of " + Hundredths(control->rangeEnd) +
           (control->IsPlaying() ? "" : ", stopped") + (control->IsAbsTime() ? ", by the clock" : "");
  };
  // It moves on by itself: the pause holds it, whatever is left of it.
  w.timeLeft = []() { return 0.0f; };
  return w;
}

// The moon's glow in the window, going through its frames.
Watched ScriptedGame::WatchMoonGlow() const {
  Watched w;
  w.name = "the moon's glow";
  const Orix::SGxSpriteSimpleFramer* framer = nullptr;
  for (const auto& anima : Location()->CurrentLevel()->GetAnimas())
    if (anima->GetInfo() != nullptr && anima->GetInfo()->name.str() == "MoonGlow")
      framer = dynamic_cast<const Orix::SGxSpriteSimpleFramer*>(anima->framer.get());
  w.progress = [framer]() { return framer ? framer->time : -1.0f; };
  w.look = [framer]() {
    return framer ? "at " + Hundredths(framer->time) + " s, frame " + Hundredths(framer->frame)
                  : std::string("none");
  };
  w.timeLeft = []() { return 0.0f; };
  return w;
}

// The coin gone to the hall's counter: how far its flight has come.
Watched ScriptedGame::WatchCoinFlight() const {
  Watched w;
  w.name = "the coin's flight to the counter";
  w.runs = true;
  const CountedFlights* counted = &Location()->CurrentLevel()->GetCountedFlights();
  const auto gone = [counted]() {
    const auto& flights = counted->Flights();
    return flights.empty() ? CountedFlights::kDelay : CountedFlights::kDelay - flights.front().delay;
  };
  const float from = gone();
  w.progress = gone;
  w.look = [counted, gone]() {
    return Hundredths(gone()) + " of " + Hundredths(CountedFlights::kDelay) + " gone, " +
           std::to_string(counted->Finished()) + " of " + std::to_string(counted->ToFinish()) +
           " at the counter";
  };
  // Fifty frames of its way (its delay goes down a hundredth each frame)
  // told from a stop.
  w.ended = [gone, from]() { return gone() >= from + 0.5f; };
  return w;
}

// The hint flying from the belt pack to what it leads to.
Watched ScriptedGame::WatchHintFlight() const {
  Watched w;
  w.name = "the hint's flight";
  // Held: the effects object could be given another place meanwhile.
  const BoardFXPtr effects = Location()->CurrentLevel()->GetEffects();
  const PSCTrack* track = &effects->track;
  const Vector2 start = track->trackPosition;
  const auto left = [effects, track]() {
    if (track->hintState != PSCTrack::kFlying) return 0.0f;
    return std::hypot(track->target.x - track->trackPosition.x, track->target.y - track->trackPosition.y);
  };
  w.progress = [effects, track, start]() {
    return std::hypot(track->trackPosition.x - start.x, track->trackPosition.y - start.y) /
           PSCTrack::kTrackSpeed;
  };
  w.look = [track, left]() {
    return Hundredths(left()) + " units to " + ShortName(track->target.name) +
           (track->hintState == PSCTrack::kFlying ? "" : ", there");
  };
  w.timeLeft = [left]() { return left() / PSCTrack::kTrackSpeed; };
  return w;
}

// The hint character's gesture towards the hint.
Watched ScriptedGame::WatchHintGesture() const {
  Watched w;
  w.name = "the hint character's gesture";
  w.runs = true;
  const Gui_Board* hud = Board()->GetHud();
  const std::string name = hud->hintGestures.empty() ? std::string() : hud->hintGestures.back();
  const Orix::AnimaControl* gesture = hud->HintGesture(name);
  w.progress = [gesture]() { return gesture ? gesture->time : -1.0f; };
  w.look = [gesture, name]() {
    if (gesture == nullptr) return std::string("none");
    return name + " at " + Hundredths(gesture->time) + " of " + Hundredths(gesture->rangeEnd) +
           (gesture->IsPlaying() ? "" : ", done");
  };
  w.ended = [hud]() { return !hud->IsHintCharacterBusy(); };
  return w;
}

// The level left fading out over the one come to.
Watched ScriptedGame::WatchLevelFade() const {
  Watched w;
  w.name = "the fade from the hall";
  w.runs = true;
  const LocationBoard* location = Location();
  w.progress = [location]() {
    return location->fade.active ? location->fade.elapsed : location->fade.duration;
  };
  w.look = [location]() {
    return Hundredths(location->fade.active ? location->fade.elapsed : location->fade.duration) + " of " +
           Hundredths(location->fade.duration) + " s" + (location->fade.active ? "" : ", over");
  };
  w.ended = [location]() { return !location->fade.active; };
  return w;
}

}  // namespace playrun
