// The box is solved by reading its dials: each is tapped until its picture
// shows the sun at the top; on the way the skip button, once filled, opens
// the skip-puzzle question, which is declined (AL_PLAY_HALL=walk).
// AL_PLAY_BOX=finish sets the third dial alone first.
#include <cmath>
#include <string>

#include "engine/sgx/sgx_sprite_params.h"
#include "game/screens/confirm_dialog.h"
#include "game/screens/filling_button.h"
#include "game/screens/menus.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

// The angle a dial's picture shows, in whole degrees from the top, 0..359.
int ScriptedGame::DialShows(const GameObjectPuzzle& dial) {
  const Orix::SGxSprite* sprite = dial.GetAnima() ? dial.GetAnima()->GetSprite() : nullptr;
  if (!sprite) return -1;
  const int degrees = static_cast<int>(std::lround(sprite->angle * 180.0 / M_PI));
  return ((degrees % 360) + 360) % 360;
}

// Turns each dial until its picture shows the sun at the top, reading the
// pictures alone ("half": the first dial turned once). In the full walk the
// skip-puzzle question is asked and declined before the last dial.
void ScriptedGame::StepBoxDials() {
  CheckHudOverLid();
  ReportLidGlow();
  if (boxMode_ == "finish" && dialThreeStep_ < kDialThreeDone) {
    StepDialThreeFirst();
    return;
  }
  // Looked at every frame: on a slow machine each frame runs several game
  // steps, and the solved box may close within the wait below.
  if (!dialShown_.empty() && (!Box() || AllDialsShowTheSun())) {
    Say("dials right");
    waited_ = 0;
    stage_ = kBoxSolved;
    return;
  }
  if (!Settled(20)) return;
  GameObjectPuzzle* lock = BoxObject("Lock");
  if (lock && !keySaid_) {
    keySaid_ = true;
    Say(std::string("lock ") + (lock->IsRight() ? "open" : "shut"));
  }
  for (const char* name : {"Dial1", "Dial2", "Dial3"}) {
    GameObjectPuzzle* dial = BoxObject(name);
    if (!dial) continue;
    if (dial->rotating || dial->enabled != GameObjectPuzzle::kEnabled) return;  // turning, or waits
    const int shows = ReadDial(*dial, name);
    if (shows == 0) continue;
    if (fullWalk_ && !skipAsked_ && std::string(name) == "Dial3") {
      StepSkipQuestion();
      return;
    }
    // "finish" sets the dials once the skip button has filled, as it does
    // while a player thinks.
    if (boxMode_ == "finish" && !SkipButtonFull()) return;
    const std::string cover = CoverAt(OnScreen(*dial));
    if (!cover.empty()) Say(std::string("tap ") + name + " covered by " + cover);
    TapDial(*dial, name);
    if (boxMode_ == "half") stage_ = kBoxQuit;
    return;
  }
  Say("dials right");
  stage_ = kBoxSolved;
}

// What the dial's picture shows, reported when it changed.
int ScriptedGame::ReadDial(const GameObjectPuzzle& dial, const std::string& name) {
  const int shows = DialShows(dial);
  if (dialShown_.count(name) == 0 || dialShown_[name] != shows) {
    dialShown_[name] = shows;
    Say(name + " shows " + std::to_string(shows));
  }
  return shows;
}

// A dial turned by a touch, or in "finish" by a click of the desktop's mouse.
void ScriptedGame::TapDial(GameObjectPuzzle& dial, const std::string& name) {
  const Stage::Point2f at = OnScreen(dial);
  if (boxMode_ == "finish") {
    Say("click " + name);
    mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
  } else {
    Say("tap " + name);
    TapAt(static_cast<int>(at.x), static_cast<int>(at.y));
  }
}

bool ScriptedGame::SkipButtonFull() const {
  const auto* skip = dynamic_cast<const CFillingButton*>(Board()->GetHud()->GetSkipButton());
  return skip == nullptr || skip->IsFull();
}

// "finish" first sets the third dial alone, the other two untouched: the
// lid stays shut and its glow waits (each reported sixty frames after the
// dial shows the sun); then the dial is turned on, away from the sun.
void ScriptedGame::StepDialThreeFirst() {
  GameObjectPuzzle* dial = BoxObject("Dial3");
  if (!dial || mouse_.Busy() || dial->rotating) return;
  if (dialThreeStep_ == kDialThreeLooked) {
    if (!Settled(60)) return;
    GameObjectPuzzle* lid = BoxObject("Lid");
    const bool lifting =
        lid != nullptr && (lid->moving || lid->GetPos().y < lidStartY_ - 1.0f || Box()->IsActionPending("2"));
    Say(std::string("Dial3 right alone: lid ") + (lifting ? "lifts" : "shut") + ", glow kind " +
        std::to_string(lidGlowKind_));
    dialThreeStep_ = kDialThreeOn;
    return;
  }
  if (!Settled(20) || dial->enabled != GameObjectPuzzle::kEnabled) return;
  const int shows = ReadDial(*dial, "Dial3");
  if (dialThreeStep_ == kDialThreeToSun && shows == 0) {
    dialThreeStep_ = kDialThreeLooked;
    return;
  }
  TapDial(*dial, "Dial3");
  if (dialThreeStep_ == kDialThreeOn) dialThreeStep_ = kDialThreeDone;
}

// The glow over the box's lid waits for the last dial: each change of its
// state is reported (0 waiting, 2 playing).
void ScriptedGame::ReportLidGlow() {
  Level_Board* box = Box();
  if (!box) return;
  const Sow::GameAnima* anima = FindPlacedAnima(*box, "LidGlow");
  if (!anima || anima->GetState().kind == lidGlowKind_) return;
  lidGlowKind_ = anima->GetState().kind;
  Say("anima LidGlow kind " + std::to_string(lidGlowKind_));
}

// Every dial's picture at rest with the sun at the top (each change read
// is reported).
bool ScriptedGame::AllDialsShowTheSun() {
  bool all = true;
  for (const char* name : {"Dial1", "Dial2", "Dial3"}) {
    GameObjectPuzzle* dial = BoxObject(name);
    if (!dial || dial->rotating) return false;
    all = all && ReadDial(*dial, name) == 0;
  }
  return all;
}

// The skip button, once filled, asks whether to skip the puzzle; No keeps it.
void ScriptedGame::StepSkipQuestion() {
  PSButtonWidget* button = Board()->GetHud()->GetSkipButton();
  auto* filling = dynamic_cast<CFillingButton*>(button);
  ConfirmSkipPuzzleDlg* question = Location()->GetSkipPuzzleDialog();
  switch (skipStep_) {
    case 0:
      if (!filling || !filling->IsFull()) {
        if (++skipWaited_ > 1800) {
          Say("skip button never filled");
          skipAsked_ = true;
        }
        return;
      }
      Say("tap Skip");
      Tap(button);
      skipStep_ = 1;
      return;
    case 1:
      if (!question || !question->GetParent() || question->GetFade() < FadingConfirmDialog::kFadeMax) {
        if (++skipWaited_ > 2100) {
          Say("no skip question");
          skipAsked_ = true;
        }
        return;
      }
      Say("skip question shown");
      Shoot("skip");
      Say("tap No to skipping");
      Tap(question->GetSecondButton());
      skipStep_ = 2;
      return;
    default:
      if (question && question->GetParent()) return;
      Say("skip question closed");
      skipAsked_ = true;
      return;
  }
}

}  // namespace playrun
