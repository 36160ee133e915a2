// AL_PLAY_HALL=hint on a copy of the content whose feather brings a second
// key, the lamp, into play: it first zooms in over the feather with the
// wheel, clicks it and reports whether the lamp's coming showed the whole
// hall (LampBornWhileZoomed); at the end it opens the drawer, rolls the
// wheel back to the whole hall, takes the coin and presses the hint at once,
// and again once the goblet, a key, has come into play, reporting what
// became of each hint's flight as the goblet and then the lamp's glass, in
// the open drawer, come into play (HintFlightsStopped).
#include <string>

#include "framework/view_rect.h"
#include "game/screens/filling_button.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

// With the whole board shown, the wheel zooms in over the feather, and a
// click takes it; once the lamp has come into play it reports whether the
// whole hall is in view. True when done, or when the level has no lamp.
bool ScriptedGame::LampBornWhileZoomed(Level_Board& level) {
  GameObjectNormal* lamp = FindObject(level, "Hall.Lamp");
  GameObjectNormal* feather = FindObject(level, "Hall.Feather");
  if (lamp == nullptr || feather == nullptr || lampStep_ == kLampReported) return true;
  const Stage::TRect<int> bounds = feather->GetBounds();
  const Stage::Point2f at = Stage::GetViewMatrix().MulPoint(
      Stage::Point2f{bounds.x + bounds.width / 2.0f, bounds.y + bounds.height / 2.0f});
  switch (lampStep_) {
    case kLampWheelIn:
      if (!BackToTheWholeBoard()) return false;
      Say("wheel in over the Feather");
      mouse_.Wheel(static_cast<int>(at.x), static_cast<int>(at.y), 2);
      lampStep_ = kLampClick;
      return false;
    case kLampClick:
      // The wheel's fingers pinch on a while after the view has moved (this
      // step is looked at every eleventh frame).
      if (mouse_.Busy() || WholeBoardShown() || ++lampLooks_ < 5) return false;
      Say("click Feather with the view zoomed in");
      mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
      lampStep_ = kLampBorn;
      return false;
    case kLampBorn:
      if (lamp->GetState() < GameObjectNormal::kActive) return false;
      lampStep_ = kLampReported;
      Say(std::string("Lamp came into play with ") +
          (WholeBoardShown() ? "the whole board in view" : "the view zoomed in"));
      return true;
    default:
      return true;
  }
}

// The drawer opened and the wheel rolled back to the whole hall, the coin
// is taken and the hint pressed at once: it flies from the lamp to its
// wick in the open drawer, the only thing a hint there can lead to. The
// goblet comes into play while it flies; then the hint is pressed again
// and the glass comes into play in the open drawer while that one flies.
// Each coming is reported with what became of the flight. True when done,
// or when the level has no goblet.
bool ScriptedGame::HintFlightsStopped(Level_Board& level) {
  GameObjectNormal* goblet = FindObject(level, "Hall.Goblet");
  GameObjectNormal* glass = FindObject(level, "Hall.LampGlass");
  GameObjectNormal* drawer = FindObject(level, "Hall.Drawer");
  GameObjectNormal* coin = FindObject(level, "Hall.Coin");
  if (goblet == nullptr || glass == nullptr || drawer == nullptr || coin == nullptr) return true;
  const PSCTrack& track = level.GetEffects()->track;
  switch (flightStep_) {
    case kFlightOpenDrawer:
      if (!Settled(10) || !TapObject("Drawer")) return false;
      flightStep_ = kFlightWholeHall;
      return false;
    case kFlightWholeHall:
      // The view glides onto the open drawer first.
      if (!drawerZoomed_) {
        if (!drawer->open || Stage::GetViewMoveFactor() > 0.0f || !Settled(10)) return false;
        drawerZoomed_ = true;
      }
      if (!BackToTheWholeBoard()) return false;
      if (!drawer->open) {
        Finish("the drawer shut as the view went back to the whole hall");
        return false;
      }
      flightStep_ = kFlightCoin;
      return false;
    case kFlightCoin:
      if (!TapObject("Coin")) return false;
      flightStep_ = kFlightFirstHint;
      return false;
    case kFlightFirstHint:
    case kFlightSecondHint:
      if (flightStep_ == kFlightFirstHint && coin->GetState() < GameObjectNormal::kFound) return false;
      Board()->FillHintButton();  // the button is still recharging from the last hint
      Say("tap hint");
      Tap(Board()->GetHud()->GetHintButton());
      flightStep_ = flightStep_ == kFlightFirstHint ? kFlightFirstFlying : kFlightSecondFlying;
      flightWaited_ = 0;
      return false;
    case kFlightFirstFlying:
    case kFlightSecondFlying:
      if (track.hintState != PSCTrack::kFlying) {
        if (++flightWaited_ > 60) Finish("no hint flies");
        return false;
      }
      Say("hint flies from " + ShortName(track.records.front().first.name) + " to " +
          ShortName(track.target.name));
      flightStep_ = flightStep_ == kFlightFirstFlying ? kFlightGoblet : kFlightGlass;
      return false;
    case kFlightGoblet:
      if (goblet->GetState() < GameObjectNormal::kActive) return false;
      Say("Goblet came into play: " + FlightAfterComing(track));
      flightStep_ = kFlightSecondHint;
      return false;
    case kFlightGlass:
      if (glass->GetState() < GameObjectNormal::kActive) return false;
      Say(std::string("LampGlass came into play ") +
          (glass->carried && !drawer->open ? "out of the shut drawer onto the pointer" : "in the drawer") +
          ": " + FlightAfterComing(track));
      trailClock_ = track.trackEffect ? track.trackEffect->clock : 0.0f;
      flightStep_ = kFlightTrail;
      return false;
    case kFlightTrail:
      // A flight stopped short never arrives; its trail must still go.
      if (!track.trackEffect) {
        Say("the stopped flight's trail faded");
        return true;
      }
      if (track.trackEffect->clock - trailClock_ < 3.0f) return false;
      Say("the stopped flight's trail still sparkles 3 s later");
      return true;
    default:
      return true;
  }
}

// What became of a hint's flight: on its way still, stopped where it was
// (its one record is kept until the next hint), or arrived.
std::string ScriptedGame::FlightAfterComing(const PSCTrack& track) {
  const std::string to = ShortName(track.target.name);
  if (track.hintState == PSCTrack::kFlying) return "the hint flies on to " + to;
  return track.records.empty() ? "the hint has reached " + to : "the hint's flight stopped short of " + to;
}

}  // namespace playrun
