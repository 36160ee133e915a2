// With AL_PLAY_HALL=closeup (on a copy of the content whose box's first dial
// speaks as it turns), once the clicks a dialog line takes have been made
// (closeup_words.cpp), it opens each kind of close-up in turn, the box's (a
// puzzle) and the wall cabinet's (hidden objects), clicks its object at once
// (while the close-up still starts), tells what the click did once the
// close-up has handed over to its play, then clicks the object again and
// lets what that click set going play out, its words read (StepCloseUpTap).
#include <iterator>
#include <string>

#include "game/screens/dialog_manager.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

namespace {

struct CloseUpCase {
  const char* closeUp;
  const char* object;
  bool speaks;  // the click's change starts a dialog at once
};
constexpr CloseUpCase kCloseUpCases[] = {{"Box", "Dial1", true}, {"Cabinet", "Letter", false}};

}  // namespace

// The object's state: a dial's, or a hidden object's (found or not).
int ScriptedGame::CloseUpObjectState(const char* name) {
  if (GameObjectPuzzle* dial = BoxObject(name)) return dial->state;
  GameObjectNormal* object =
      Box() ? FindObject(*Box(), std::string(Box()->BoardName()) + "." + name) : nullptr;
  return object != nullptr ? object->GetState() : -1;
}

// The object of the open close-up clicked where it shows; false when it has none.
bool ScriptedGame::ClickCloseUpObject(const char* name) {
  Stage::Point2f at{0.0f, 0.0f};
  if (GameObjectPuzzle* dial = BoxObject(name)) {
    at = OnScreen(*dial);
  } else if (!ObjectOnScreen(name, &at)) {
    return false;
  }
  mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
  return true;
}

// The open close-up's start has handed over to its mode: it takes taps.
bool ScriptedGame::CloseUpHandedOver() const {
  Level_Board* popup = Box();
  return popup != nullptr && popup->GetEffects() != nullptr && popup->GetEffects()->kind != BoardFX::kStarted;
}

// The open close-up plays and no dialog runs (its goal text or opening
// words have gone), as a player sees it.
bool ScriptedGame::CloseUpPlays() const {
  return CloseUpHandedOver() && !Location()->GetDialogManager()->IsBusy(false);
}

void ScriptedGame::StepCloseUpTap() {
  if (wordsStep_ >= 0 && !StepCloseUpWords()) return;
  wordsStep_ = -1;
  if (mouse_.Busy()) return;
  if (closeUpCase_ >= std::size(kCloseUpCases)) {
    Finish("the close-ups played");
    return;
  }
  const CloseUpCase& c = kCloseUpCases[closeUpCase_];
  const std::string running = Location()->GetDialogManager()->GetCurrentDialogName();
  switch (closeUpStep_) {
    case 0:
      if (!Settled(10) || Location()->GetDialogManager()->IsBusy(false)) return;
      OpenCloseUp(c.closeUp);
      closeUpBefore_ = CloseUpObjectState(c.object);
      if (PopupState() != std::string(c.closeUp) + " open" || closeUpBefore_ < 0) {
        Finish(std::string("no ") + c.object + " in " + c.closeUp);
        return;
      }
      Say(std::string("click ") + c.object + " as the close-up opens");
      ClickCloseUpObject(c.object);
      closeUpStep_ = 1;
      return;
    case 1:
      if (!CloseUpPlays()) {
        if (++closeUpWaited_ < 3000) return;
        Finish("the close-up did not hand over");
        return;
      }
      closeUpWaited_ = 0;
      Say(std::string(c.object) +
          (CloseUpObjectState(c.object) == closeUpBefore_ ? " as it was" : " changed") +
          " once the close-up handed over");
      Say(std::string("click ") + c.object + " as the close-up plays");
      ClickCloseUpObject(c.object);
      closeUpStep_ = 2;
      return;
    case 2:
      if (CloseUpObjectState(c.object) == closeUpBefore_ || (c.speaks && running.empty())) {
        if (++closeUpWaited_ < 300) return;
        Finish(std::string(c.object) + " did not change");
        return;
      }
      closeUpWaited_ = 0;
      Say(std::string(c.object) + " changed by the click" +
          (running.empty() ? "" : ", " + ShortPath(running) + " shows"));
      closeUpStep_ = 3;
      return;
    default: {
      // What the click set going plays out before the next close-up: a
      // found object fades out for a while before it finishes, and its
      // finish may start its words; those are read to their end.
      const bool playedOut =
          BoxObject(c.object) != nullptr || CloseUpObjectState(c.object) == GameObjectNormal::kFinished;
      if (playOutUntil_ < 0.0f) playOutUntil_ = seconds_ + 60.0f;
      if (!playedOut || !CloseUpPlays() || !Location()->GetDialogManager()->GetPendingDialogs().empty()) {
        if (seconds_ > playOutUntil_) Finish(std::string(c.object) + " did not play out");
        return;
      }
      if (!Settled(10)) return;
      playOutUntil_ = -1.0f;
      closeUpStep_ = 0;
      ++closeUpCase_;
      return;
    }
  }
}

}  // namespace playrun
