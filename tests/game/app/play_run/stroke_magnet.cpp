// AL_PLAY_HALL=stroke, once its strokes are done: the magnet in the box, it
// clicks a dial the magnet has not uncovered, drags the magnet over
// another, clicks that one and drags the gem onto its socket, reporting
// each after its press and after its release (StepMagnetTaps).
#include <iterator>
#include <string>

#include "game/play/penalty_manager.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

enum class MagnetPress {
  kHiddenDial,     // a click on a dial the magnet has not uncovered
  kMagnetOver,     // the magnet dragged over a dial (which uncovers it) and let go there
  kUncoveredDial,  // a click on the dial the magnet uncovered
  kPieceOnto,      // the gem dragged onto the socket's end
};

struct MagnetCase {
  MagnetPress how;
  const char* what;  // the dial clicked or uncovered, or the piece dragged
};

// What the press, or its release, left (the dial, the magnet, the gem),
// and whether a penalty mark showed since the press.
std::string ScriptedGame::MagnetOutcome(const MagnetCase& c) {
  const std::string what = c.what;
  std::string outcome;
  if (c.how == MagnetPress::kPieceOnto) {
    outcome = what + " " + GemState();
  } else if (c.how == MagnetPress::kMagnetOver) {
    outcome = std::string("cursor_magnet ") +
              (BoxObject("cursor_magnet")->carried ? "carried, " : "let go, ") + what +
              (BoxObject(c.what)->revealed ? " uncovered" : " covered");
  } else {
    outcome = what + " in state " + std::to_string(BoxObject(c.what)->state) + " (" +
              std::to_string(magnetDialBefore_) + " before the press)";
  }
  return outcome + (magnetMarked_ ? ", a mark" : ", no mark");
}

// On the box with its magnet only presses act: a click on a dial the
// magnet has not uncovered turns nothing and its release marks the miss;
// the magnet dragged over the second dial uncovers it and is let go by
// the release; a click on the uncovered dial turns it at the press and its
// release marks nothing; the gem a press picked up is put down on the
// socket by its release. Each is reported after its press (held a while)
// and after its release. True once all are done.
bool ScriptedGame::StepMagnetTaps() {
  static constexpr MagnetCase kCases[] = {
      {MagnetPress::kHiddenDial, "Dial1"},
      {MagnetPress::kMagnetOver, "Dial2"},
      {MagnetPress::kUncoveredDial, "Dial2"},
      {MagnetPress::kPieceOnto, "Gem"},
  };
  if (magnetIndex_ >= std::size(kCases)) return true;
  const size_t marks = Location()->GetPenalties() ? Location()->GetPenalties()->Size() : 0;
  // A mark lives half a second: each frame from the press on is looked at.
  if (magnetStep_ > 0) magnetMarked_ = magnetMarked_ || marks > 0;
  if (mouse_.Busy()) return false;
  const MagnetCase& c = kCases[magnetIndex_];
  switch (magnetStep_) {
    case 0: {  // the close-up at play, no mark left from before: the press
      if (!Box() || !BoxObject("cursor_magnet") || !BoxObject(c.what)) {
        Finish("no box with a magnet");
        return false;
      }
      if (!Box()->GetEffects() || Box()->GetEffects()->kind != BoardFX::kPuzzle || marks > 0 || !Settled(10))
        return false;
      const bool magnet = c.how == MagnetPress::kMagnetOver;
      const Stage::TRect<int> b = BoxObject(magnet ? "cursor_magnet" : c.what)->GetBounds();
      // The magnet is taken by its lower half.
      magnetAt_ =
          BoxOnScreen(b.x + b.width / 2.0f, b.y + b.height / 2.0f + (magnet ? b.height / 4.0f : 0.0f));
      magnetDialBefore_ = BoxObject(c.what)->state;
      magnetMarked_ = false;
      const std::string what = c.what;
      std::string act = "click " + what + ", which the magnet has not uncovered";
      if (c.how == MagnetPress::kUncoveredDial) act = "click " + what + ", which the magnet has uncovered";
      if (magnet) act = "drag cursor_magnet over " + what + " and let go there";
      if (c.how == MagnetPress::kPieceOnto) act = "drag " + what + " onto Socket with the magnet in the box";
      Say(act);
      mouse_.Press(static_cast<int>(magnetAt_.x), static_cast<int>(magnetAt_.y));
      magnetStep_ = 1;
      return false;
    }
    case 1: {  // what the press did; then moved (a drag) and let go
      if (!Settled(10)) return false;
      Say(MagnetOutcome(c) + " after the press");
      Stage::Point2f to = magnetAt_;
      if (c.how == MagnetPress::kMagnetOver) to = MagnetOver(c.what);
      if (c.how == MagnetPress::kPieceOnto) to = BoxPointOf("Socket");
      if (to.x != magnetAt_.x || to.y != magnetAt_.y) {
        for (int i = 1; i <= 6; ++i)
          mouse_.Move(static_cast<int>(magnetAt_.x + (to.x - magnetAt_.x) * i / 6.0f),
                      static_cast<int>(magnetAt_.y + (to.y - magnetAt_.y) * i / 6.0f));
      }
      mouse_.Release(static_cast<int>(to.x), static_cast<int>(to.y));
      magnetUntil_ = -1.0f;
      magnetStep_ = 2;
      return false;
    }
    default: {  // what the release did, a mark given time to show; then put back by hand
      if (magnetUntil_ < 0.0f) magnetUntil_ = seconds_ + 0.6f;
      if (seconds_ < magnetUntil_) return false;
      Say(MagnetOutcome(c) + " after the release");
      if (c.how == MagnetPress::kPieceOnto) PutGemBack();
      BoxObject("cursor_magnet")->carried = false;
      ++magnetIndex_;
      magnetStep_ = 0;
      return false;
    }
  }
}

}  // namespace playrun
