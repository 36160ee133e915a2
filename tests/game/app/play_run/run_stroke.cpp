// With AL_PLAY_HALL=stroke (on a copy of the content whose box also holds
// the magnet and a pointer-over action on the gem) it lets things go with no
// frame between the last move and the button: the belt pack's key and the
// scroll stroked onto the buttons of the heads-up display, the hint button
// clicked quickly with the key held, the gem and the magnet stroked onto
// the menu and skip buttons, and the magnet dragged out of the box's
// close-up and back over the gem, reporting where each is and what answered
// (StepStroke); then it goes on with the magnet (stroke_magnet.cpp), the
// keeper's words (stroke_dialog_taps.cpp) and presses on the buttons with
// something held or carried (stroke_press.cpp).
#include <iterator>
#include <string>

#include "game/app/profile_access.h"
#include "game/screens/confirm_dialog.h"
#include "game/screens/dialog_manager.h"
#include "game/screens/menus.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

enum class StrokeHow {
  kFromPack,       // the belt-pack item stroked out of its slot onto a button
  kFromHall,       // a hall object pressed and stroked onto a button
  kQuickClick,     // the belt-pack item taken by a click, then a quick click on a button
  kInBox,          // a piece of the box (or the magnet) stroked onto a button
  kAcrossTheFrame  // the magnet dragged out of the box's close-up and back over an object
};

struct StrokeCase {
  const char* what;  // "OBJ_key", a hall object, or a puzzle object of the box
  StrokeHow how;
  const char* onto;  // "Menu", "Hint", "Skip", or an object of the box
};

// Where the pointer brings the carried magnet over an object of the box:
// the point the magnet tests (above it by 0.7 of its height) on the
// object's place.
Stage::Point2f ScriptedGame::MagnetOver(const std::string& name) {
  GameObjectPuzzle* magnet = BoxObject("cursor_magnet");
  const Vector2 at = BoxObject(name)->GetPos();
  const float raise = 0.7f * static_cast<float>(magnet->GetBounds().height);
  return BoxOnScreen(at.x + magnet->grabOffset.x, at.y + raise + magnet->grabOffset.y);
}

// Whether a screen point lies on a button of the heads-up display.
bool ScriptedGame::OnHudButton(const Stage::Point2f& at) {
  Gui_Board* hud = Board()->GetHud();
  return hud->IsPointVisible(static_cast<int>(at.x) - hud->GetX(), static_cast<int>(at.y) - hud->GetY());
}

// Where the thing stroked is, once let go.
std::string ScriptedGame::StrokeOutcome(const StrokeCase& c) {
  const std::string what = c.what;
  if (std::string(c.what) == "OBJ_key") {
    Vector2 at;
    const bool held = Board()->GetBeltPack()->GetHeldIndex() != -1;
    return what + (held ? " still held" : PackItemAt(c.what, &at) ? " back in its slot" : " gone");
  }
  if (c.how == StrokeHow::kAcrossTheFrame) {
    GameObjectPuzzle* object = BoxObject(c.onto);
    return std::string(c.onto) + (object->underPointer ? " under the magnet" : " not under the magnet");
  }
  if (GameObjectPuzzle* piece = Box() ? BoxObject(c.what) : nullptr) {
    if (piece->GetName() == "cursor_magnet") return what + (piece->carried ? " still carried" : " let go");
    return "Gem " + GemState();
  }
  GameObjectNormal* object = ObjectNamed(c.what);
  if (object == nullptr) return "no " + what;
  return what + (object->GetState() >= GameObjectNormal::kFound ? " used"
                 : object->carried                              ? " left floating"
                                                                : " went back");
}

// What answered a stroke: a dialog, the hint, the menu, the skip question,
// and in the hall whether the keeper was given something.
std::string ScriptedGame::WhatAnswered() {
  const auto running = Location()->GetDialogManager()->GetCurrentDialog();
  ConfirmSkipPuzzleDlg* question = Location()->GetSkipPuzzleDialog();
  GameObjectNormal* keeper = Box() ? nullptr : ObjectNamed("Keeper");
  return std::string("answered by ") + (running ? ShortPath(running->GetName()) : "no dialog") + ", hints asked " +
         std::to_string(CurrentProfile().hintsUsed - hintsBefore_) + ", menu " +
         (Board()->GetHud()->GetMenu()->IsShown() ? "open" : "closed") + ", skip question " +
         (question && question->GetParent() ? "shown" : "not shown") +
         (keeper ? (keeper->GetState() >= GameObjectNormal::kFound ? ", Keeper found" : ", Keeper waits") : "");
}

// The held item, a dialog, the skip question and the menu put away by hand,
// so that each case starts alike.
void ScriptedGame::PutBackWhatAnswered() {
  if (Board()->GetBeltPack()->GetHeldIndex() != -1) Board()->ReturnHeldItem(0);
  GameDialog::DialogManager* dialogs = Location()->GetDialogManager();
  if (dialogs->GetCurrentDialog()) dialogs->Skip(true);
  ConfirmSkipPuzzleDlg* question = Location()->GetSkipPuzzleDialog();
  if (question && question->GetParent()) Tap(question->GetSecondButton());
  if (Board()->GetHud()->GetMenu()->IsShown()) Tap(Board()->GetHud()->GetMenu()->FindButton(kMenuIdContinue));
}

// Each decision of a press or a release made at that event's own point,
// with no frame between the last move and the button: a belt-pack item and
// a hall object stroked onto a button of the heads-up display (the keeper
// under the hint button wants neither) and let go while still moving, the
// hint button clicked quickly with the belt pack's key held, the gem and
// the magnet of the box stroked onto the menu and skip buttons (the socket
// under the menu button would take the gem), and the magnet dragged out of
// the box's close-up and back over the gem in one move and held there,
// whose pointer-over action must see it come back across the close-up's
// frame at that move (no later move comes to correct it).
void ScriptedGame::StepStroke() {
  static constexpr StrokeCase kCases[] = {
      {"OBJ_key", StrokeHow::kFromPack, "Hint"},
      {"OBJ_key", StrokeHow::kFromPack, "Menu"},
      {"Scroll", StrokeHow::kFromHall, "Hint"},
      {"OBJ_key", StrokeHow::kQuickClick, "Hint"},
      {"Gem", StrokeHow::kInBox, "Menu"},
      {"Gem", StrokeHow::kInBox, "Skip"},
      {"cursor_magnet", StrokeHow::kInBox, "Menu"},
      {"cursor_magnet", StrokeHow::kInBox, "Skip"},
      {"cursor_magnet", StrokeHow::kAcrossTheFrame, "Gem"},
  };
  if (mouse_.Busy()) return;
  if (strokeIndex_ >= std::size(kCases)) {
    if (StepMagnetTaps() && StepDialogTaps() && StepPressOnButtons()) Finish("stroke done");
    return;
  }
  const StrokeCase& c = kCases[strokeIndex_];
  const bool inBox = c.how == StrokeHow::kInBox || c.how == StrokeHow::kAcrossTheFrame;
  GameDialog::DialogManager* dialogs = Location()->GetDialogManager();
  switch (strokeStep_) {
    case 0: {  // the hall, or the box's close-up handed over to its play; nothing on screen
      if (inBox && !Box()) OpenCloseUp("Box");
      Level_Board* active = Location()->ActiveBoard();
      if (!active || !active->GetEffects() || active->GetEffects()->kind == BoardFX::kStarted ||
          dialogs->IsBusy(false) || !Settled(20))
        return;
      hintsBefore_ = CurrentProfile().hintsUsed;
      if (std::string(c.onto) == "Hint") Board()->FillHintButton();  // it may still be recharging
      if (std::string(c.onto) == "Skip") Board()->FillSkipPuzzleButton();
      Stage::Point2f from{0.0f, 0.0f};
      if (c.how == StrokeHow::kFromPack || c.how == StrokeHow::kQuickClick) {
        Vector2 at;
        if (!PackItemAt(c.what, &at)) {
          if (++strokeWaited_ < 600) return;
          Finish(std::string("no ") + c.what + " in the belt pack");
          return;
        }
        from = Stage::Point2f{at.x, at.y};
      } else if (inBox) {
        GameObjectPuzzle* piece = BoxObject(c.what);
        if (piece == nullptr) {
          Finish(std::string("no ") + c.what + " in the box");
          return;
        }
        // The magnet is taken by its lower half.
        const Stage::TRect<int> b = piece->GetBounds();
        const float lower = piece->GetName() == "cursor_magnet" ? b.height / 4.0f : 0.0f;
        from = BoxOnScreen(b.x + b.width / 2.0f, b.y + b.height / 2.0f + lower);
      } else if (!ObjectOnScreen(c.what, &from)) {
        Finish(std::string("no ") + c.what);
        return;
      }
      strokeWaited_ = 0;
      if (c.how == StrokeHow::kQuickClick) {
        Say(std::string("click ") + c.what + " in the belt pack");
        mouse_.Click(static_cast<int>(from.x), static_cast<int>(from.y));
        strokeStep_ = 1;
        return;
      }
      if (c.how == StrokeHow::kAcrossTheFrame) {
        // Out past the close-up's left edge, held there; then back in one move.
        const Stage::Point2f outside{static_cast<float>(Box()->GetX() - 20), from.y};
        Say(std::string("drag ") + c.what + " out of the close-up");
        mouse_.Press(static_cast<int>(from.x), static_cast<int>(from.y));
        mouse_.Move(static_cast<int>((from.x + outside.x) / 2), static_cast<int>(from.y));
        mouse_.Move(static_cast<int>(outside.x), static_cast<int>(outside.y));
        strokeStep_ = 3;
        return;
      }
      const Stage::Point2f to = ScreenCentre(HudButton(c.onto));
      {
        // Three moves: the one before the last lies well off the button.
        const Stage::Point2f before{from.x + (to.x - from.x) * 2.0f / 3.0f,
                                    from.y + (to.y - from.y) * 2.0f / 3.0f};
        Say(std::string("stroke ") + c.what + " onto the " + c.onto + " button, let go moving" +
            (OnHudButton(before) ? " (the move before it lies on a button)" : ""));
        mouse_.Stroke(static_cast<int>(from.x), static_cast<int>(from.y), static_cast<int>(to.x),
                      static_cast<int>(to.y), 3);
      }
      strokeUntil_ = -1.0f;
      strokeStep_ = 2;
      return;
    }
    case 1: {  // taken up: a quick click on the button
      if (Board()->GetBeltPack()->GetHeldIndex() == -1 || !Settled(10)) {
        if (++strokeWaited_ < 120) return;
        Finish(std::string(c.what) + " not held");
        return;
      }
      strokeWaited_ = 0;
      Say(std::string("quick click on the ") + c.onto + " button with " + c.what + " held");
      const Stage::Point2f to = ScreenCentre(HudButton(c.onto));
      mouse_.QuickClick(static_cast<int>(to.x), static_cast<int>(to.y));
      strokeUntil_ = -1.0f;
      strokeStep_ = 2;
      return;
    }
    case 3: {  // the magnet held outside the close-up: back over the object in one move, held there
      GameObjectPuzzle* magnet = BoxObject(c.what);
      if (!magnet->carried) {
        Finish(std::string(c.what) + " not carried");
        return;
      }
      strokeAt_ = MagnetOver(c.onto);
      Say(std::string("move ") + c.what + " back over " + c.onto + " in one move and hold it there");
      mouse_.Move(static_cast<int>(strokeAt_.x), static_cast<int>(strokeAt_.y));
      strokeUntil_ = -1.0f;
      strokeStep_ = 4;
      return;
    }
    case 4:  // what the move found, the pointer resting; then let go there
      if (strokeUntil_ < 0.0f) strokeUntil_ = seconds_ + 1.0f;
      if (seconds_ < strokeUntil_) return;
      Say(StrokeOutcome(c) + " as it came back across the close-up's frame");
      mouse_.Release(static_cast<int>(strokeAt_.x), static_cast<int>(strokeAt_.y));
      strokeUntil_ = -1.0f;
      strokeStep_ = 2;
      return;
    default: {  // what became of it and what answered; then all is put back
      if (strokeUntil_ < 0.0f) strokeUntil_ = seconds_ + 1.5f;
      if (seconds_ < strokeUntil_) return;
      if (c.how != StrokeHow::kAcrossTheFrame) Say(StrokeOutcome(c) + " after the " + c.onto + " button");
      Say(WhatAnswered());
      // Put back by hand, so that each case starts alike.
      if (!inBox) {
        if (GameObjectNormal* object = ObjectNamed(c.what); object && object->carried)
          Location()->ActiveBoard()->DropCarriedObject();
      } else if (GameObjectPuzzle* piece = BoxObject(c.what); piece && piece->GetName() != "cursor_magnet") {
        PutGemBack();
      } else if (piece) {
        piece->carried = false;
      }
      PutBackWhatAnswered();
      ++strokeIndex_;
      strokeStep_ = 0;
      return;
    }
  }
}

}  // namespace playrun
