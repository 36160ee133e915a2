// With AL_PLAY_HALL=carry it takes the feather, then lifts pieces with a
// mouse click and lets each go another way (clicked or dragged where
// nothing takes it or onto what takes it, dragged onto a button of the
// heads-up display, a click on Hint or Menu, the window losing the focus,
// the tutorials' question asked again, a click on an achievement's notice,
// a drag while a dialog that came up meanwhile shows, a click once a dialog
// that took a click on the piece, which lifted nothing, has gone), reporting
// what became of it and of the labels (StepCarryHall).
#include <iterator>
#include <string>

#include "game/app/achievement_manager.h"
#include "game/app/profile_access.h"
#include "game/screens/dialog_manager.h"
#include "game/screens/menus.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

// How a piece lifted by a click is let go.
enum class LetGo {
  kClickOnto,
  kDragOnto,
  kDragOntoOnceADialogShows,
  kClickOntoOnceNoDialogShows,
  kDragOntoButton,
  kClickButton,
  kFocusLost,
  kTutorialQuestion,  // the tutorials' question comes up over everything
  kAchievementNotice  // an achievement's notice shows and is clicked
};

struct CarryCase {
  const char* piece;
  LetGo how;
  const char* onto;  // an object of the hall, or "Menu" or "Hint"
  bool nextAtOnce;   // the next piece is clicked at once, before a dialog comes up
};

// The let-go of a carried piece: a drag starts where the pointer rests,
// on the carried picture.
void ScriptedGame::LetGoOfCarried(const CarryCase& c) {
  hintsBefore_ = CurrentProfile().hintsUsed;
  if (c.how == LetGo::kTutorialQuestion) {
    Say(std::string("the tutorial question comes up with ") + c.piece + " carried");
    AskTutorialQuestion();
    labelWatch_ = true;
    labelDelay_ = 3;
    labelSeen_.clear();
    return;
  }
  if (c.how == LetGo::kFocusLost) {
    Say(std::string("the window loses the focus with ") + c.piece + " carried");
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    labelWatch_ = true;
    labelDelay_ = 3;
    labelSeen_.clear();
    return;
  }
  const bool button = c.how == LetGo::kDragOntoButton || c.how == LetGo::kClickButton;
  Stage::Point2f to{0.0f, 0.0f};
  if (button) {
    if (std::string(c.onto) == "Hint") Board()->FillHintButton();  // it may still be recharging
    to = HudButtonCentre(c.onto);
  } else if (!ObjectOnScreen(c.onto, &to)) {
    Finish(std::string("no ") + c.onto);
    return;
  }
  const bool click = c.how == LetGo::kClickOnto || c.how == LetGo::kClickOntoOnceNoDialogShows ||
                     c.how == LetGo::kClickButton;
  Say(std::string(click ? "click " : "drag ") + c.piece + (click ? " then " : " onto ") + c.onto +
      (button ? " button" : ""));
  if (click) {
    mouse_.Click(static_cast<int>(to.x), static_cast<int>(to.y));
  } else {
    mouse_.Drag(static_cast<int>(lastTapAt_.x), static_cast<int>(lastTapAt_.y), static_cast<int>(to.x),
                static_cast<int>(to.y), 8, false);
  }
  labelWatch_ = !c.nextAtOnce;
  labelDelay_ = 3;  // the release is taken at the next pump
  labelSeen_.clear();
}

// The Hall's pieces lifted by a click and then let go each way: a click
// or a drag where nothing takes them, a drag released over a button of
// the heads-up display (where a tap beneath would use them), a click on a
// button, the window losing the focus (which opens the menu), a click or
// a drag onto what takes them; and the scroll carried as a dialog comes
// up, dragged where nothing takes it while the dialog shows, then clicked
// while it shows (the dialog takes that whole click: the scroll stays),
// clicked again once it has gone and given to the keeper by a click.
void ScriptedGame::StepCarryHall() {
  static constexpr CarryCase kCases[] = {
      {"Scroll", LetGo::kDragOntoButton, "Hint", false},
      {"Scroll", LetGo::kDragOntoButton, "Menu", false},
      {"LanternGlass", LetGo::kClickOnto, "Cabinet", false},
      {"LanternGlass", LetGo::kDragOnto, "Cabinet", false},
      {"LanternGlass", LetGo::kClickButton, "Hint", false},
      {"LanternGlass", LetGo::kClickButton, "Menu", false},
      {"LanternGlass", LetGo::kFocusLost, "the window", false},
      {"LanternGlass", LetGo::kTutorialQuestion, "the tutorial question", false},
      {"LanternGlass", LetGo::kAchievementNotice, "the achievement notice", false},
      {"LanternGlass", LetGo::kDragOnto, "Lantern", false},
      {"LanternHandle", LetGo::kClickOnto, "Lantern", true},
      {"Scroll", LetGo::kDragOntoOnceADialogShows, "Padlock", false},
      {"Scroll", LetGo::kClickOntoOnceNoDialogShows, "Keeper", false},
  };
  if (mouse_.Busy()) return;
  const CarryCase* c = carryIndex_ < std::size(kCases) ? &kCases[carryIndex_] : nullptr;
  switch (carryStep_) {
    case kCarryFeather:
      // While the feather lies about, every tap takes it: it goes first.
      if (!Settled(20)) return;
      mouseTaps_ = true;
      TapObject("Feather");
      carryStep_ = kCarryPick;
      return;
    case kCarryPick:
      if (c == nullptr) {
        Finish("carry done");
        return;
      }
      // Once the question has gone and the notice flown.
      if (!PutTutorialQuestionAway() || AchievementManager::Instance()->IsNotifying()) return;
      if (!(carryIndex_ > 0 && kCases[carryIndex_ - 1].nextAtOnce) && !Settled(20)) return;
      if (!BackToTheWholeBoard()) return;
      // Clicked again once the dialog that took the click has gone.
      if (carryUnderDialog_ && Location()->GetDialogManager()->IsBusy(true)) return;
      carryUnderDialog_ = false;
      if (Location()->GetDialogManager()->IsBusy(true)) {
        Say(std::string("a dialog shows as ") + c->piece + " is clicked");
        carryUnderDialog_ = true;
      }
      if (!TapObject(c->piece)) {
        Finish(std::string("no ") + c->piece);
        return;
      }
      carryStep_ = kCarryLift;
      return;
    case kCarryLift: {
      // The click is taken at the next pumps.
      GameObjectNormal* piece = ObjectNamed(c->piece);
      if (++carryWaited_ < 4 || piece == nullptr || !piece->carried) {
        if (carryWaited_ < 60) return;
        if (carryUnderDialog_ && piece != nullptr) {
          // The dialog took the whole click: nothing lifted the piece.
          carryWaited_ = 0;
          Say(std::string(c->piece) + " left where it lies: the dialog took the click");
          carryStep_ = kCarryPick;
          return;
        }
        Finish(std::string(c->piece) + " not carried");
        return;
      }
      // Resting on it, the pointer shows the piece's label.
      if (!Board()->IsHoverPopupShown() && carryWaited_ < 120) return;
      carryWaited_ = 0;
      GameObject* hovered = Board()->GetHoveredObject();
      Say(std::string(c->piece) + " carried");
      if (Board()->IsHoverPopupShown() && hovered) Say("label shown: " + hovered->GetTooltipText());
      carryStep_ = kCarryLetGo;
      return;
    }
    case kCarryLetGo:
      if (c->how == LetGo::kDragOntoOnceADialogShows) {
        if (!Location()->GetDialogManager()->IsBusy(true)) {
          if (++carryWaited_ < 600) return;
          Finish("no dialog came up");
          return;
        }
        carryWaited_ = 0;
        Say(std::string(c->piece) + (ObjectNamed(c->piece)->carried ? " still carried" : " let go") +
            " as a dialog shows");
      } else if (c->how == LetGo::kAchievementNotice) {
        if (!ClickAchievementNotice()) {
          if (++carryWaited_ < 600) return;
          Finish("no achievement notice showed");
          return;
        }
        carryWaited_ = 0;
        hintsBefore_ = CurrentProfile().hintsUsed;
        labelWatch_ = true;
        labelDelay_ = 3;
        labelSeen_.clear();
        carryUntil_ = -1.0f;
        carryStep_ = kCarryAfter;
        return;
      } else if (c->how == LetGo::kClickOntoOnceNoDialogShows) {
        if (Location()->GetDialogManager()->IsBusy(true)) {
          if (++carryWaited_ < 1800) return;
          Finish("the dialog did not go");
          return;
        }
        carryWaited_ = 0;
        Say(std::string(c->piece) + (ObjectNamed(c->piece)->carried ? " still carried" : " let go") +
            " once the dialog has gone");
      }
      LetGoOfCarried(*c);
      carryUntil_ = -1.0f;
      carryStep_ = kCarryAfter;
      return;
    case kCarryAfter: {
      // Looked at once the labels' delay has passed twice over (at once
      // when the next piece must be clicked before a dialog comes up).
      if (c->nextAtOnce) {
        if (!Settled(2)) return;
      } else {
        if (carryUntil_ < 0.0f) carryUntil_ = seconds_ + 2.0f;
        if (seconds_ < carryUntil_) return;
      }
      ReportDragged(c->piece, c->onto, !c->nextAtOnce);
      // A piece left floating is put back, so that the next cases still tell.
      if (GameObjectNormal* piece = ObjectNamed(c->piece); piece != nullptr && piece->carried)
        Location()->ActiveBoard()->DropCarriedObject();
      Say(std::string("hints asked ") + std::to_string(CurrentProfile().hintsUsed - hintsBefore_) +
          ", menu " + (Board()->GetHud()->GetMenu()->IsShown() ? "open" : "closed"));
      if (c->how == LetGo::kFocusLost) PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
      if (Board()->GetHud()->GetMenu()->IsShown()) {
        Say("click Continue");
        const Stage::Point2f at = ScreenCentre(Board()->GetHud()->GetMenu()->FindButton(kMenuIdContinue));
        mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
      }
      ++carryIndex_;
      carryStep_ = kCarryPick;
      return;
    }
  }
}

}  // namespace playrun
