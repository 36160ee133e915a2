// AL_PLAY_HALL=stroke, once the keeper has said all his words: with the
// belt pack's key taken by a click, or the scroll lifted by one, a press on
// a button of the heads-up display (Hint, Menu, the box's Skip) slid away
// and lifted on the scene, on another button or outside the window; and
// the window losing the focus, whose menu is closed by its Continue. Each is
// reported at the press, after the lift, with the labels shown since, the
// corner button's look and a later click where what is carried would solve
// a step (StepPressOnButtons).
#include <iterator>
#include <string>

#include "framework/view_rect.h"
#include "game/app/screen_size.h"
#include "game/screens/filling_button.h"
#include "game/screens/menus.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

// How a row ends what the click took.
enum class PressHow {
  kStroke,     // a press on a button, slid away and lifted
  kFocusLost,  // the window loses the focus (the menu opens), then Continue
};

struct PressCase {
  const char* what;    // "OBJ_key" taken from the belt pack, or "Scroll" lifted in the hall
  PressHow how;
  const char* onto;    // the button pressed: "Hint", "Menu" or "Skip"
  const char* liftAt;  // "the wall", "the box", "outside the window", or a button
  bool inBox;          // played in the box's close-up
};

namespace {

// What a later click there would do with what is carried: a step solved.
const char* LaterClickOn(const PressCase& c) {
  if (c.inBox) return nullptr;
  return std::string(c.what) == "Scroll" ? "Keeper" : "Padlock";
}

}  // namespace

// Whether the row's thing is still on the pointer: the key held, the
// scroll carried.
bool ScriptedGame::StillTaken(const PressCase& c) {
  if (std::string(c.what) == "OBJ_key") return Board()->GetBeltPack()->GetHeldIndex() != -1;
  GameObjectNormal* object = ObjectNamed(c.what);
  return object != nullptr && object->carried;
}

// Where the row's stroke is lifted, pressed at a point.
Stage::Point2f ScriptedGame::LiftPoint(const PressCase& c, const Stage::Point2f& press) {
  const std::string at = c.liftAt;
  if (at == "the wall") return Stage::GetViewMatrix().MulPoint(Stage::Point2f{560.0f, 110.0f});
  if (at == "the box") return BoxOnScreen(280.0f, 300.0f);
  if (at == "outside the window") return Stage::Point2f{static_cast<float>(ScreenSize::width + 40), press.y};
  return ScreenCentre(HudButton(at));
}

// A press on a button of the display lets go of what the pointer holds or
// carries at once, wherever the press is then slid and lifted: the key is
// back in its slot, the scroll back in its place, the buttons live again,
// no label names what the pointer is not on, and a later click on the
// padlock or the keeper solves nothing. The same when the window loses the
// focus and the menu opens. True once all are done.
bool ScriptedGame::StepPressOnButtons() {
  static constexpr PressCase kCases[] = {
      {"OBJ_key", PressHow::kStroke, "Hint", "the wall", false},
      {"OBJ_key", PressHow::kStroke, "Menu", "Hint", false},
      {"OBJ_key", PressHow::kStroke, "Hint", "outside the window", false},
      {"Scroll", PressHow::kStroke, "Hint", "the wall", false},
      {"Scroll", PressHow::kStroke, "Hint", "Menu", false},
      {"Scroll", PressHow::kStroke, "Menu", "outside the window", false},
      {"Scroll", PressHow::kStroke, "Menu", "Menu", false},
      {"Scroll", PressHow::kFocusLost, "", "", false},
      {"OBJ_key", PressHow::kFocusLost, "", "", false},
      {"OBJ_key", PressHow::kStroke, "Skip", "the box", true},
      {"OBJ_key", PressHow::kStroke, "Menu", "Skip", true},
      {"OBJ_key", PressHow::kStroke, "Skip", "outside the window", true},
  };
  if (pressIndex_ >= std::size(kCases)) return true;
  if (mouse_.Busy()) return false;
  const PressCase& c = kCases[pressIndex_];
  const std::string what = c.what;
  const char* taken = what == "OBJ_key" ? " held" : " carried";
  GameDialog::DialogManager* dialogs = Location()->GetDialogManager();
  InGameMenu* menu = Board()->GetHud()->GetMenu();
  switch (pressStep_) {
    case 0: {  // the hall, or the box's close-up at play, with nothing on screen: the click that takes it
      if (c.inBox && !Box()) OpenCloseUp("Box");
      if (!c.inBox && Box()) Command("cm:location.showPopup");
      // The keeper's last words are not waited for.
      if (dialogs->IsBusy(false)) dialogs->Skip(true);
      Stage::Point2f at{0.0f, 0.0f};
      Vector2 slot;
      const bool there = what == "OBJ_key" ? PackItemAt(c.what, &slot) : ObjectOnScreen(c.what, &at);
      if (!there) {
        if (++pressWaited_ < 300) return false;
        Finish("no " + what + " to take");
        return false;
      }
      Level_Board* active = Location()->ActiveBoard();
      if (!active || !active->GetEffects() || active->GetEffects()->kind == BoardFX::kStarted || !Settled(10))
        return false;
      pressWaited_ = 0;
      hintsBefore_ = CurrentProfile().hintsUsed;
      Board()->FillHintButton();  // they may still be recharging
      Board()->FillSkipPuzzleButton();
      if (what == "OBJ_key") at = Stage::Point2f{slot.x, slot.y};
      Say(what == "OBJ_key" ? std::string("click OBJ_key in the belt pack") : "click " + what);
      mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
      pressStep_ = 1;
      return false;
    }
    case 1: {  // taken: the press on the button, held a while; or the focus lost
      if (!StillTaken(c) || !Settled(10)) {
        if (++pressWaited_ < 120) return false;
        Finish(what + " not taken");
        return false;
      }
      pressWaited_ = 0;
      if (c.how == PressHow::kFocusLost) {
        Say("the window loses the focus with " + what + taken);
        PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
        pressStep_ = 3;
        return false;
      }
      pressAt_ = ScreenCentre(HudButton(c.onto));
      Say(std::string("press the ") + c.onto + " button with " + what + taken + ", slide and lift on " +
          (std::string(c.liftAt) == c.onto ? std::string("it") : std::string(c.liftAt)));
      mouse_.Press(static_cast<int>(pressAt_.x), static_cast<int>(pressAt_.y));
      pressStep_ = 2;
      return false;
    }
    case 2: {  // what the press let go; then slid away and lifted
      if (!Settled(6)) return false;
      Say(what + (StillTaken(c) ? taken : " let go") + " at the press");
      const Stage::Point2f to = LiftPoint(c, pressAt_);
      for (int i = 1; i <= 4; ++i)
        mouse_.Move(static_cast<int>(pressAt_.x + (to.x - pressAt_.x) * i / 4.0f),
                    static_cast<int>(pressAt_.y + (to.y - pressAt_.y) * i / 4.0f));
      mouse_.Release(static_cast<int>(to.x), static_cast<int>(to.y));
      pressStep_ = 4;
      return false;
    }
    case 3:  // the focus lost: the menu; then the focus back
      if (!menu->IsShown() && ++pressWaited_ < 300) return false;
      pressWaited_ = 0;
      Say(std::string("menu ") + (menu->IsShown() ? "open" : "closed"));
      PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
      pressStep_ = 4;
      return false;
    case 4: {  // over: a menu it opened is closed by its Continue; the labels are watched from then on
      if (!Settled(10)) return false;
      if (menu->IsShown()) {
        Say("click Continue");
        const Stage::Point2f at = ScreenCentre(menu->FindButton(kMenuIdContinue));
        mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
      }
      labelWatch_ = true;
      labelDelay_ = 3;
      labelSeen_.clear();
      pressUntil_ = -1.0f;
      pressStep_ = 5;
      return false;
    }
    case 5: {  // the labels' delay (0.8 s) passed and half again: what became of it, what the player sees
      if (pressUntil_ < 0.0f) pressUntil_ = seconds_ + 1.2f;
      if (seconds_ < pressUntil_) return false;
      labelWatch_ = false;
      Vector2 slot;
      GameObjectNormal* object = ObjectNamed(c.what);
      const std::string place = what == "OBJ_key"
                                    ? (PackItemAt(c.what, &slot) ? " back in its slot" : " not in its slot")
                                    : (object && !object->carried ? " back in its place" : " not in its place");
      Say(what + (StillTaken(c) ? std::string(taken) : place) +
          (c.how == PressHow::kFocusLost ? " once the menu closed" : std::string(" once lifted on ") + c.liftAt));
      Say(labelSeen_.empty() ? std::string("no label since") : "a label since: " + labelSeen_);
      const PSButtonWidget* corner = HudButton(Box() ? "Skip" : "Hint");
      Say(std::string(Box() ? "Skip" : "Hint") + (corner->IsActive() && !corner->IsDisabled() ? " live" : " greyed"));
      Say(WhatAnswered());
      if (const char* later = LaterClickOn(c)) {
        Stage::Point2f at{0.0f, 0.0f};
        if (!ObjectOnScreen(later, &at)) {
          Finish(std::string("no ") + later);
          return false;
        }
        Say(std::string("a later click on ") + later);
        mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
      }
      pressUntil_ = -1.0f;
      pressStep_ = 6;
      return false;
    }
    default: {  // what the later click solved; then all is put back
      if (pressUntil_ < 0.0f) pressUntil_ = seconds_ + 0.5f;
      if (seconds_ < pressUntil_) return false;
      if (const char* later = LaterClickOn(c)) {
        GameObjectNormal* object = ObjectNamed(later);
        Say(std::string(later) + (object && object->GetState() >= GameObjectNormal::kFound ? " solved" : " waits") +
            " after the later click");
      }
      if (GameObjectNormal* object = ObjectNamed(c.what); object && object->carried)
        Location()->ActiveBoard()->DropCarriedObject();
      PutBackWhatAnswered();
      ++pressIndex_;
      pressStep_ = 0;
      return false;
    }
  }
}

}  // namespace playrun
