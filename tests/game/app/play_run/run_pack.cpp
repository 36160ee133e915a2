// With AL_PLAY_HALL=pack it lets the key of the belt pack go over each
// button of the heads-up display, dragged out of its slot or tapped there
// first (the skip button in the box's close-up), and, tapped there, lets it
// go by a click on its slot and by the window's focus lost (which opens the
// in-game menu), reporting where the key is and what answered
// (StepPackHall). With AL_PLAY_SHOTS=<folder> it keeps a picture of each key
// held by a tap, its slot lit.
#include <iterator>
#include <string>

#include "game/app/profile_access.h"
#include "game/screens/dialog_manager.h"
#include "game/screens/menus.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

struct PackCase {
  bool drag;           // dragged out of its slot; else tapped there, then the button clicked
  const char* button;  // "Menu", "Hint", or "Skip" (the box's close-up open); "slot" and "focus"
                       // let it go by a click on its slot and by the window's focus lost
};

// How the case lets the key go, as its lines say.
std::string LetGoBy(const PackCase& c) {
  const std::string button = c.button;
  return button == "slot" ? "a click on its slot" : button == "focus" ? "the focus lost" : "the " + button + " button";
}

// The key in the belt pack let go over each button of the heads-up
// display, dragged out of its slot or tapped there first: each time it
// goes back to its slot and nothing under the button, nor the button,
// answers.
void ScriptedGame::StepPackHall() {
  static constexpr PackCase kCases[] = {{true, "Menu"},  {true, "Hint"},   {false, "Menu"},
                                        {false, "Hint"}, {false, "slot"}, {false, "focus"},
                                        {true, "Skip"},  {false, "Skip"}};
  if (mouse_.Busy()) return;
  if (packIndex_ >= std::size(kCases)) {
    Finish("pack done");
    return;
  }
  const PackCase& c = kCases[packIndex_];
  GameDialog::DialogManager* dialogs = Location()->GetDialogManager();
  switch (packStep_) {
    case 0: {
      if (std::string(c.button) == "Skip" && !Location()->CurrentPopup()) OpenCloseUp("Box");
      // Once the close-up has started and what it began with has gone.
      Level_Board* active = Location()->ActiveBoard();
      if (!active || !active->GetEffects() || active->GetEffects()->kind == BoardFX::kStarted ||
          dialogs->IsBusy(false) || !Settled(20))
        return;
      Vector2 at;
      const bool byButton = !c.drag && (std::string(c.button) == "slot" || std::string(c.button) == "focus");
      PSButtonWidget* button = byButton ? nullptr : HudButton(c.button);
      if ((button == nullptr && !byButton) || !PackItemAt("OBJ_key", &at)) {
        if (++packWaited_ < 600) return;
        Finish(std::string("no OBJ_key or no ") + c.button + " button");
        return;
      }
      packWaited_ = 0;
      const Stage::Point2f to = button ? ScreenCentre(button) : Stage::Point2f{at.x, at.y};
      packButtonAt_ = to;
      hintsBefore_ = CurrentProfile().hintsUsed;
      if (c.drag) {
        Say(std::string("drag OBJ_key out of the belt pack onto the ") + c.button + " button");
        mouse_.Drag(static_cast<int>(at.x), static_cast<int>(at.y), static_cast<int>(to.x),
                    static_cast<int>(to.y), 8, false);
        packUntil_ = -1.0f;
        packStep_ = 2;
      } else {
        Say("click OBJ_key in the belt pack");
        mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
        packStep_ = 1;
      }
      return;
    }
    case 1:
      if (Board()->GetBeltPack()->GetHeldIndex() == -1) {
        if (++packWaited_ < 120) return;
        Finish("OBJ_key not held");
        return;
      }
      packWaited_ = 0;
      if (!Settled(10)) return;
      Shoot("held-" + std::to_string(packIndex_));
      if (std::string(c.button) == "focus") {
        Say("the window loses the focus and gets it back");
        PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
        PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
      } else {
        Say(std::string("click ") + (std::string(c.button) == "slot" ? "its slot" : LetGoBy(c)));
        mouse_.Click(static_cast<int>(packButtonAt_.x), static_cast<int>(packButtonAt_.y));
      }
      packUntil_ = -1.0f;
      packStep_ = 2;
      return;
    default: {
      if (packUntil_ < 0.0f) packUntil_ = seconds_ + 1.5f;
      if (seconds_ < packUntil_) return;
      Vector2 at;
      const bool held = Board()->GetBeltPack()->GetHeldIndex() != -1;
      Say(std::string("OBJ_key ") +
          (held                         ? "still held"
           : PackItemAt("OBJ_key", &at) ? "back in its slot"
                                        : "gone") +
          " after " + LetGoBy(c));
      const auto running = dialogs->GetCurrentDialog();
      const bool question =
          Location()->GetSkipPuzzleDialog() && Location()->GetSkipPuzzleDialog()->GetParent();
      Say(std::string("answered by ") + (running ? ShortPath(running->GetName()) : "no dialog") +
          ", hints asked " + std::to_string(CurrentProfile().hintsUsed - hintsBefore_) + ", menu " +
          (Board()->GetHud()->GetMenu()->IsShown() ? "open" : "closed") + ", skip question " +
          (question ? "shown" : "not shown"));
      if (held) Board()->ReturnHeldItem(0);
      if (running) dialogs->Skip(true);
      if (question) Tap(Location()->GetSkipPuzzleDialog()->GetSecondButton());
      if (Board()->GetHud()->GetMenu()->IsShown())
        Tap(Board()->GetHud()->GetMenu()->FindButton(kMenuIdContinue));
      ++packIndex_;
      packStep_ = 0;
      return;
    }
  }
}

}  // namespace playrun
