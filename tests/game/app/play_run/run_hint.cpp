// With AL_PLAY_HALL=hint it first opens the wall cabinet's close-up and
// presses the hint button there, reporting what answered (on a copy of the
// content whose close-up has a begin dialog), closes it. Then it pictures the
// button in the bottom-right corner as the player sees it (in the hall the
// hint button, in each close-up opened in turn its skip button or the hint
// button), presses the hint button on the hall, pictures the hall's corner
// again once the hint character has ended its gesture
// (PictureCornerButtons), follows the hint to the object it names (the view
// moves there; a track flies when the hint has two ends), takes the feather,
// sets the lantern's pieces in (which lets the key drop out of it), then taps
// the Key once and waits until the belt pack shows its item, which it then
// drags out of its slot and lets go where nothing wants it: the item goes
// back to its slot. Then it pictures each close-up's corner again. On the
// copies of the content with a second key it does more
// (hint_flights.cpp).
#include <cstdint>
#include <string>
#include <vector>

#include "framework/view_rect.h"
#include "game/app/screen_size.h"
#include "game/screens/dialog_manager.h"
#include "game/screens/filling_button.h"
#include "standin/application.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

// The button in the bottom-right corner pictured as the player sees it, with
// where it lies on the screen: the hint button in the hall, and in each
// close-up, opened in turn, its skip button (a puzzle's) or the hint button;
// the close-ups are shut again, and what a close-up's opening said is put
// away. True once all asked for are pictured.
bool ScriptedGame::PictureCornerButtons(const std::string& when, bool hall, bool closeUps) {
  const std::vector<Level_Board*> popups = Location()->GetPopups();
  if (!Settled(30)) return false;
  if (cornerPictures_ == 0 && !hall) cornerPictures_ = 1;
  if (cornerPictures_ > (closeUps ? popups.size() : 0)) {
    for (size_t step = 0; step <= popups.size() && Location()->popupOpen; ++step) Command("cm:location.showPopup");
    if (closeUps && Location()->GetDialogManager()->IsBusy(false)) Location()->GetDialogManager()->Skip(true);
    cornerPictures_ = 0;
    return true;
  }
  Level_Board* closeUp = cornerPictures_ == 0 ? nullptr : popups[cornerPictures_ - 1];
  if (closeUp != nullptr && Location()->CurrentPopup() != closeUp) {
    OpenCloseUp(closeUp->BoardName());
    return false;
  }
  const Gui_Board* hud = Board()->GetHud();
  const bool skip = hud->GetSkipButton() != nullptr;
  const PSButtonWidget* button = skip ? hud->GetSkipButton() : hud->GetHintButton();
  const Stage::TRect<int> at = ScreenRect(button);
  const std::string what = std::string(skip ? "the Skip button" : "the Hint button") + " in " +
                           (closeUp ? closeUp->BoardName() : std::string("the hall")) + " " + when;
  Say("picture " + AskPicture("corner_" + std::to_string(cornerPictures_) + "_" + when.substr(0, when.find(' '))) +
      " of " + what + " at " +
      ScreenRect(Stage::Point2f{static_cast<float>(at.x), static_cast<float>(at.y)},
                 Stage::Point2f{static_cast<float>(at.x + at.width), static_cast<float>(at.y + at.height)}));
  ++cornerPictures_;
  return false;
}

// The hint button pressed in the wall cabinet's close-up, once its start
// is over and its begin dialog tapped away: what shows (the close-up's
// dialog, a hint in it), then the dialog closed and the close-up closed by a
// tap on the hall beside it. True once done, and from then on: the
// close-ups opened after it are not the cabinet's.
bool ScriptedGame::HintInTheCabinet() {
  if (cabinetHintDone_) return true;
  GameDialog::DialogManager* dialogs = Location()->GetDialogManager();
  Level_Board* cabinet = Location()->CurrentPopup();
  switch (cabinetHint_) {
    case 0:
      if (!Settled(10)) return false;
      if (!TapObject("Cabinet")) {
        Finish("no Cabinet to open");
        return false;
      }
      break;
    case 1:
      // Open, its begin dialog read and tapped away.
      if (cabinet == nullptr || cabinet->GetEffects() == nullptr ||
          cabinet->GetEffects()->kind == BoardFX::kStarted)
        return false;
      if (dialogs->IsBusy(false)) {
        CloseRunningDialog();
        return false;
      }
      if (!Settled(10)) return false;
      Say("popup " + PopupState());
      Board()->FillHintButton();
      Say("tap hint in the Cabinet close-up");
      Tap(Board()->GetHud()->GetHintButton());
      break;
    case 2: {
      if (!Settled(30)) return false;
      const std::string dialog = dialogs->GetCurrentDialogName();
      const std::string target = cabinet != nullptr ? cabinet->GetEffects()->track.target.name : std::string();
      Say("the hint button in the Cabinet close-up: " + (dialog.empty() ? std::string("no dialog") : dialog) +
          " shows, " + (target.empty() ? std::string("no hint given") : "a hint given on " + ShortName(target)));
      break;
    }
    case 3:
      if (dialogs->IsBusy(false)) {
        CloseRunningDialog();
        return false;
      }
      if (!Settled(10)) return false;
      if (cabinet == nullptr) break;
      Say("tap beside the close-up");
      // Left of its frame on the screen, wherever the view stands.
      TapOrClick(Stage::Point2f{static_cast<float>(cabinet->GetX() - 20),
                                static_cast<float>(cabinet->GetY() + cabinet->GetHeight() / 2)});
      break;
    default:
      if (cabinet != nullptr && ++cabinetHint_ == 600) Finish("the Cabinet close-up stayed open");
      cabinetHintDone_ = cabinet == nullptr;
      return cabinetHintDone_;
  }
  ++cabinetHint_;
  return false;
}

// The hint button pressed on the Hall, its hint followed, then the Key
// found into the belt pack.
void ScriptedGame::StepHint() {
  Level_Board* level = Location()->CurrentLevel();
  switch (stage_) {
    case kHintPress:
      // The pictures wait for the screen to settle on their own: a shorter
      // wait asked before theirs in the same frame would end first every
      // time and start the count again, and theirs would never end.
      if (!HintInTheCabinet()) return;
      Board()->FillHintButton();  // the demo profile's button may still be recharging
      if (!cornersBefore_) {
        cornersBefore_ = PictureCornerButtons("before a hint", true, true);
        return;
      }
      if (!Settled(10)) return;
      Board()->FillHintButton();
      Say("tap hint");
      Tap(Board()->GetHud()->GetHintButton());
      stage_ = kHintShown;
      return;
    case kHintShown: {
      const PSCTrack& track = level->GetEffects()->track;
      if (track.hintState == PSCTrack::kFlying || Board()->GetHud()->IsHintCharacterBusy()) return;
      // The hint character back at rest after pointing at the hint.
      if (!PictureCornerButtons("after a hint", true, false)) return;
      GameObjectNormal* target = FindObject(*level, track.target.name);
      if (target == nullptr) {
        Finish("no hint target");
        return;
      }
      Say(std::string("hint on ") + ShortName(target->GetName()) +
          (target->GetState() < GameObjectNormal::kFound ? " unfound" : " found"));
      const Stage::ViewRect& view = Stage::GetViewTarget();
      const Stage::TRect<int> bounds = target->GetBounds();
      const float cx = static_cast<float>(bounds.x + bounds.width / 2);
      const float cy = static_cast<float>(bounds.y + bounds.height / 2);
      if (cx >= view.x && cx <= view.x + view.width && cy >= view.y && cy <= view.y + view.height)
        Say("view on " + ShortName(target->GetName()));
      stage_ = kHintKeyTap;
      return;
    }
    case kHintKeyTap: {
      if (!Settled(10)) return;
      if (!LampBornWhileZoomed(*level)) return;
      // While the feather lies about any tap finds it (it is a locking
      // object): it is taken first, then one tap finds the key.
      if (!BackToTheWholeBoard()) return;
      GameObjectNormal* feather = FindObject(*level, "Hall.Feather");
      if (feather != nullptr && feather->GetState() < GameObjectNormal::kFound) {
        if (!featherTapped_) featherTapped_ = TapObject("Feather");
        return;
      }
      // The key drops out of the lantern once that is put together: here
      // its pieces are set in at once, and the keeper's word on it is
      // closed by a tap on its text.
      GameObjectNormal* key = FindObject(*level, "Hall.Key");
      if (key != nullptr && key->GetState() == GameObjectNormal::kHidden) {
        if (!lanternWhole_) {
          lanternWhole_ = true;
          Say("lantern put together");
          for (const char* part : {"Hall.LanternGlass", "Hall.LanternHandle", "Hall.Lantern"}) {
            if (GameObjectNormal* object = FindObject(*level, part))
              object->SetState(GameObjectNormal::kFinished);
          }
        }
        return;
      }
      if (Location()->GetDialogManager()->IsBusy(true)) {
        CloseRunningDialog();
        return;
      }
      if (!TapObject("Key")) return;
      stage_ = kHintKeyInPack;
      return;
    }
    case kHintKeyInPack: {
      Orix::BeltPackWidget* pack = Board()->GetBeltPack();
      const int32_t slot = pack ? pack->Slots().Count() - 1 : -1;
      const Orix::ItemSlot* shown = slot >= 0 ? pack->Slots().At(slot) : nullptr;
      if (shown != nullptr && shown->displayedUnits > 0 && shown->RunningAnimas() == 0 &&
          pack->FindItemPosition("OBJ_key", nullptr)) {
        const Vector2 at = pack->Slots().ScreenPosition(*shown);
        const bool onScreen = at.x >= 0.0f && at.y >= 0.0f && at.x < static_cast<float>(ScreenSize::width) &&
                              at.y < static_cast<float>(ScreenSize::height);
        Say(onScreen ? "belt pack shows OBJ_key on screen" : "belt pack shows OBJ_key off screen");
        // Dragged out of its slot and let go where nothing wants it.
        const Stage::Point2f to = Stage::GetViewMatrix().MulPoint(Stage::Point2f{600.0f, 120.0f});
        Say("drag OBJ_key out of the belt pack");
        Touch(standin::HostInput::Kind::kTouchBegan, Stage::Point2f{at.x, at.y});
        for (int step = 1; step <= 4; ++step) {
          const float t = static_cast<float>(step) / 4.0f;
          Touch(standin::HostInput::Kind::kTouchMoved,
                Stage::Point2f{at.x + (to.x - at.x) * t, at.y + (to.y - at.y) * t});
        }
        Touch(standin::HostInput::Kind::kTouchEnded, to);
        waited_ = 0;
        stage_ = kHintKeyDropped;
      } else if (++waited_ > 300) {
        Finish("belt pack empty");
      }
      return;
    }
    case kHintKeyDropped: {
      if (flightStep_ == kFlightsNotBegun) {
        // Once it has had the time to fly home.
        if (!Settled(60)) return;
        Orix::BeltPackWidget* pack = Board()->GetBeltPack();
        const Orix::ItemSlot* shown = pack->Slots().At(pack->Slots().Count() - 1);
        const bool home = pack->GetHeldIndex() == -1 && shown != nullptr && shown->displayedUnits > 0;
        Say(std::string("OBJ_key ") + (home ? "back in its slot" : "not in its slot"));
        Say(std::string("hint button ") + (Board()->GetHud()->GetHintButton()->IsActive() ? "on" : "off"));
        flightStep_ = kFlightCloseUps;
      }
      if (flightStep_ == kFlightCloseUps) {
        if (PictureCornerButtons("after a hint", false, true)) flightStep_ = kFlightOpenDrawer;
        return;
      }
      if (HintFlightsStopped(*level)) Finish("hint flights done");
      return;
    }
    default:
      return;
  }
}

}  // namespace playrun
