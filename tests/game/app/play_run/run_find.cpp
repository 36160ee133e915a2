// With AL_PLAY_HALL=find, after the developer commands, it walks the same
// way as "walk" with the desktop's mouse (SDL events, which the stand-in
// turns into touches): first it zooms in with two rolls of the wheel, pans
// with a drag and zooms out with the wheel, then it clicks the Hall's
// objects where "walk" taps them; but the keeper, carried the scroll as the
// lantern settles, is pressed before the lantern's dialog opens and let go
// on the first frame after it has (he must take the scroll there). On the
// wall cabinet and on the lantern the button is held until each one's
// label shows in the presented frame (reported whole or cut, and clear of
// the rails framing the screen, of the object and of the lantern's glass),
// then let go; with the lantern lit it opens the in-game menu's goal
// window; the candle, left lying to the end, is reported lit as it is
// taken. As the box's closing dialog fades it clicks where the box's skip
// button was (ClickWhereSkipWas).
#include <algorithm>
#include <string>

#include "framework/view_rect.h"
#include "framework/widget_manager.h"
#include "game/app/profile_access.h"
#include "game/screens/confirm_dialog.h"
#include "game/screens/dialog_manager.h"
#include "game/screens/filling_button.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

// The view moved with the desktop's mouse: the wheel rolled away zooms in
// (twice, each roll further in, never out on the way), a plain drag pans,
// the wheel rolled back zooms out to the whole board again. The taps of the
// Hall that follow are mouse clicks too.
void ScriptedGame::StepMouseView() {
  widest_ = std::max(widest_, Stage::GetViewRect().width);
  if (mouse_.Busy() || !Settled(20)) return;
  const Stage::ViewRect view = Stage::GetViewRect();
  switch (stage_) {
    case kMouseSpread:
      Say("mouse: wheel away");
      mouse_.Wheel(300, 200, 2);
      break;
    case kMouseSpreadSeen:
      Say(std::string("mouse: view ") + (view.width < viewBefore_.width ? "zoomed in" : "not zoomed"));
      Say("mouse: wheel away again");
      mouse_.Wheel(300, 200, 2);
      break;
    case kMouseSpreadMoreSeen:
      Say(std::string("mouse: view ") + (widest_ > viewBefore_.width      ? "zoomed out on the way"
                                         : view.width < viewBefore_.width ? "zoomed in further"
                                                                          : "not zoomed"));
      Say("mouse: drag");
      mouse_.Drag(240, 160, 140, 100, 5, false);
      break;
    case kMousePanSeen:
      Say(std::string("mouse: view ") +
          (view.x > viewBefore_.x && view.y > viewBefore_.y && view.width == viewBefore_.width
               ? "panned"
               : "not panned"));
      Say("mouse: wheel back");
      mouse_.Wheel(250, 170, -6);  // clear of the hint button
      break;
    case kMousePinchSeen:
      Say(std::string("mouse: view ") +
          (view.width >= Stage::kBoardWidth ? "shows the whole board" : "zoomed"));
      Say("mouse: taps " + std::to_string(CountFound()) + " found");
      mouseTaps_ = true;
      stage_ = kHallTaps;
      return;
    default:
      return;
  }
  viewBefore_ = view;
  widest_ = view.width;
  stage_ = static_cast<Phase>(stage_ + 1);
}

// The walk with the mouse clicks where the box's skip button is as soon as
// the box's closing dialog stops running, while its text still shows (a
// player's tap meant for Skip): neither the skip button nor the hall's hint
// button, which comes back there, takes it. Reported once the box has closed.
void ScriptedGame::ClickWhereSkipWas() {
  if (!mouseWalk_ || skipPlaceSaid_ || !Location() || endDialogsSaid_.count("Box") == 0) return;
  GameDialog::DialogManager* dialogs = Location()->GetDialogManager();
  Gui_Board* hud = Board()->GetHud();
  if (!skipPlaceClicked_) {
    if (dialogs->IsBusy(true) || dialogs->ShownTextRects().empty()) return;
    skipPlaceClicked_ = true;
    hintsBefore_ = CurrentProfile().hintsUsed;
    const Stage::Point2f at = ScreenCentre(hud->GetHintButton());
    Say("click where Skip is as the box's dialog fades");
    mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
    return;
  }
  if (Box() || mouse_.Busy() || !dialogs->ShownTextRects().empty()) return;
  skipPlaceSaid_ = true;
  ConfirmSkipPuzzleDlg* question = Location()->GetSkipPuzzleDialog();
  const bool taken = CurrentProfile().hintsUsed != hintsBefore_ || (question && question->GetParent());
  Say(taken ? "the click was taken" : "the click was taken by nothing");
}

// With the mouse the keeper is given his scroll as the lantern's dialog
// opens: the handle let go on the lantern (which settles for half a
// second, then tells of its oil), the scroll clicked and the keeper
// pressed right after it, one event a frame, well inside that half
// second; the button is held until the dialog is up and let go on the
// next frame, where the scroll must be taken. True when it was started.
bool ScriptedGame::PressKeeperAsTheLanternSettles() {
  Stage::Point2f scroll{0.0f, 0.0f}, keeper{0.0f, 0.0f};
  if (!ObjectOnScreen("Scroll", &scroll) || !ObjectOnScreen("Keeper", &keeper) || !TapObject("Lantern"))
    return false;
  Say("click Scroll");
  mouse_.Click(static_cast<int>(scroll.x), static_cast<int>(scroll.y));
  Say("press Keeper with the Scroll before the lantern's dialog");
  mouse_.Press(static_cast<int>(keeper.x), static_cast<int>(keeper.y));
  keeperPress_ = {KeeperPress::kPressing, keeper, 0};
  return true;
}

// The keeper's press of PressKeeperAsTheLanternSettles, each frame once
// the mouse has given its events; false when none is held or checked.
bool ScriptedGame::StepKeeperPress() {
  GameDialog::DialogManager* dialogs = Location()->GetDialogManager();
  switch (keeperPress_.step) {
    case KeeperPress::kNone:
      return false;
    case KeeperPress::kPressing:
      // The press was put on SDL's queue last: the game takes it at its next pump.
      if (GetWidgetManager()->GetDownButtons() == 0) {
        if (++keeperPress_.waited < 60) return true;
        Say("the keeper's press was not taken");
        keeperPress_.step = KeeperPress::kNone;
        return false;
      }
      if (dialogs->IsBusy(true)) Say("a dialog was up before the keeper's press");
      keeperPress_.step = KeeperPress::kHeld;
      keeperPress_.waited = 0;
      return true;
    case KeeperPress::kHeld:
      if (!dialogs->IsBusy(true)) {
        if (++keeperPress_.waited < 600) return true;
        Say("no dialog opened while the keeper was pressed");
      } else {
        Say("opened under the press: " + ShortPath(dialogs->GetCurrentDialogName()));
      }
      Say("let go on Keeper");
      mouse_.Release(static_cast<int>(keeperPress_.at.x), static_cast<int>(keeperPress_.at.y));
      mouse_.PushNext();  // taken at the next pump: the dialog's first frame of input
      keeperPress_.step = KeeperPress::kReleased;
      return true;
    case KeeperPress::kReleased: {
      // The release was taken at this frame's pump.
      GameObjectNormal* keeper = ObjectNamed("Keeper");
      const bool given =
          keeper != nullptr && keeper->GetState() >= GameObjectNormal::kFound && dialogs->IsBusy(true);
      Say(given ? "the Keeper took the Scroll as the dialog opened" : "the Keeper did not take the Scroll");
      keeperPress_.step = KeeperPress::kNone;
      return true;
    }
  }
  return false;
}

}  // namespace playrun
