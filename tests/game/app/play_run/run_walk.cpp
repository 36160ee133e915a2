// With AL_PLAY_HALL=walk it plays the whole demo by taps alone, with no
// developer command (the tutorials it takes on the way: walk_tutorials.cpp):
// once the begin effect has handed over and the opening dialog has ended it
// opens the in-game menu and its goal window (the task the dialog gave),
// closes both, and plays the Hall by taps at the objects' places on screen,
// one every few frames (kHallPlan, hall_plan.h): the things lying about,
// the stone (which flies to the upgrade panel), the wall cabinet, whose
// close-up opens, and the letter in it (on a copy of the content whose
// close-up also holds a test object that asks for a review, found as the
// letter is, the review window shows over the letter's text, answered
// Later before the letter is read; else it is reported
// absent once the letter has finished; a tap beside the close-up closes
// it), the drawer
// and the coin in it, each lantern part and then the lantern it goes to,
// the scroll and then the keeper who wants it, the key, then the key in the
// belt pack and the padlock on the box it opens, and the box, whose
// close-up opens. Each tap must land on the level at the normal view, where
// no button or belt pack covers it ("tap NAME covered by ..." otherwise).
// The box is solved by reading its dials (box_dials.cpp); the level
// completes with the keeper's closing dialog (walk_end.cpp). On the way
// the hall around the open drawer is compared with the hall before it
// opened.
// AL_PLAY_HALL=find (run_find.cpp), achieve (run_achieve.cpp) and review
// (run_review.cpp) walk the same plan.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "engine/sgx/sgx_sprite_params.h"
#include "framework/view_rect.h"
#include "game/play/board_normal_fx.h"
#include "game/play/sprite_look.h"
#include "game/screens/dialog_manager.h"
#include "game/screens/review_window.h"
#include "game/screens/upgrade_gui.h"
#include "standin/application.h"
#include "tests/game/app/play_run/hall_plan.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"
#include "tests/game/app/window_rims.h"

namespace playrun {

// The Hall's plan, a tap every few frames (and what a walk does before each).
void ScriptedGame::StepHallTaps() {
  if (mouse_.Busy()) return;
  if (achieve_ && !StepJumpUnderNotice()) return;
  if (reviewMode_ && !StepReviewAtCompletion()) return;
  if (StepKeeperPress()) return;
  ReportHeld();
  if (!Settled(hallWait_)) return;
  if (!TapNextInPlan()) stage_ = kHallFound;
}

void ScriptedGame::StepWalkBoxOpen() {
  // The tap on the box opened its close-up.
  if (Box()) {
    Say("popup " + PopupState());
    waited_ = 0;
    stage_ = kBoxKey;
  } else if (++waited_ > 300) {
    Finish("the box did not open");
  }
}

bool ScriptedGame::CandleGlows() const {
  GameObjectNormal* candle = ObjectNamed("Candle");
  auto* rules = dynamic_cast<BoardNormalFX*>(Location()->CurrentLevel()->GetEffects().get());
  return candle != nullptr && rules != nullptr && rules->GlowsOn(*candle) > 0;
}

// Taps the next object of the plan at the centre of its picture; false
// when the plan is done.
bool ScriptedGame::TapNextInPlan() {
  if (planned_ >= std::size(kHallPlan)) return false;
  const PlannedTap& next = kHallPlan[planned_];
  // An open close-up takes taps once its start has handed over to its play.
  if (Location()->CurrentPopup() && !CloseUpHandedOver()) return true;
  // A dialog of the story is read and closed by a tap on its text once no
  // window over the level hides it (the review window, answered first, may);
  // a tutorial's lets the next tap through.
  GameDialog::DialogManager* dialogs = Location()->GetDialogManager();
  if (dialogs->IsBusy(true) && !dialogs->IsTutorialDialog() && !RunningDialogCovered()) {
    CloseRunningDialog();
    return true;
  }
  if (std::string(next.name) == "Coin") ReportDrawerShade();
  if (std::string(next.name) == "Candle" && ObjectShown("Candle") &&
      ObjectNamed("Candle")->GetState() < GameObjectNormal::kFound)
    Say(std::string("the candle ") + (CandleGlows() ? "glows" : "does not glow") + " as it is taken");
  if (std::string(next.name) == "goal") {
    if (mouseTaps_) stage_ = kGoalMenuTap;
  } else if (std::string(next.name) == "review") {
    // Finishing is what asks: the window is looked for until what was found
    // in the close-up has finished, and a second more.
    if (!AnswerReview()) {
      if (++packWaited_ < 60 || (CloseUpFinishing() && packWaited_ < 600)) return true;
      Say("no review window once the close-up's finds have finished");
    }
  } else if (std::string(next.name) == "beside") {
    if (IsReviewWndShown()) return true;
    // A point of the wall, above the book and left of the moon.
    const Stage::Point2f at = Stage::GetViewMatrix().MulPoint(Stage::Point2f{600.0f, 120.0f});
    Say(std::string(mouseTaps_ ? "click" : "tap") + " beside the close-up");
    TapOrClick(at);
  } else if (std::string(next.name).rfind("OBJ_", 0) == 0) {
    // The item is tapped once it rests in its slot.
    if (!TapPackItem(next.name)) {
      if (++packWaited_ < 600) return true;
      Say(std::string("no item ") + next.name + " in the belt pack");
    }
  } else if (mouseTaps_ && std::string(next.name) == "Lantern" && ObjectNamed("LanternHandle") != nullptr &&
             ObjectNamed("LanternHandle")->carried && planned_ + 2 < std::size(kHallPlan) &&
             std::string(kHallPlan[planned_ + 1].name) == "Scroll" &&
             std::string(kHallPlan[planned_ + 2].name) == "Keeper" && PressKeeperAsTheLanternSettles()) {
    planned_ += 2;  // the scroll and the keeper went with it
  } else if (ObjectNamed(next.name) != nullptr &&
             ObjectNamed(next.name)->GetState() >= GameObjectNormal::kFound) {
    // Found already on the way (under a tutorial).
  } else if (!ObjectShown(next.name)) {
    // It comes into view later in the story (it fades in).
    if (++packWaited_ < 600) return true;
    Say(std::string("no object ") + next.name);
  } else if (next.label && mouseTaps_) {
    if (!PressOnObject(next.name)) Say(std::string("no object ") + next.name);
  } else if (!TapObject(next.name)) {
    Say(std::string("no object ") + next.name);
  } else {
    if (std::string(next.name) == "Box") stage_ = kWalkBoxOpen;
    if (std::string(next.name) == "Drawer") RememberHallView();
    if (IsCarriedKind(next.name)) heldToReport_ = next.name;
    // What the player sees once the pointer has rested there (its label).
    if (delayedShot_.empty()) {
      delayedShot_ = std::string("after_") + next.name;
      delayedShotIn_ = 90;
    }
  }
  ++planned_;
  packWaited_ = 0;
  hallWait_ = next.wait;
  return true;
}

// Whether an object of the open close-up is found and not yet finished.
bool ScriptedGame::CloseUpFinishing() const {
  const Level_Board* closeUp = Location()->CurrentPopup();
  if (closeUp == nullptr) return false;
  return std::any_of(closeUp->GetNormalObjects().begin(), closeUp->GetNormalObjects().end(),
                     [](const auto& object) { return object->GetState() == GameObjectNormal::kFound; });
}

// The review window, once shown: reported and answered Later.
bool ScriptedGame::AnswerReview() {
  ReviewWnd* review = GetShownReviewWnd();
  if (!review || !review->GetParent()) return false;
  Say("review window shown");
  Shoot("review");
  Say(std::string(mouseTaps_ ? "click" : "tap") + " Later");
  const Stage::Point2f at = ScreenCentre(review->GetButton(ReviewWnd::kButtonLater));
  TapOrClick(at);
  return true;
}

// After a tap on a piece to carry: whether the player sees it taken (held
// on the pointer: its picture gone from its place, its carried picture
// shown at the pointer, and the frames drawn a moment later show it
// changed there from the frame before the tap).
void ScriptedGame::ReportHeld() {
  if (heldToReport_.empty()) return;
  GameObjectNormal* object = ObjectNamed(heldToReport_);
  const std::string name = heldToReport_;
  if (object == nullptr || !object->carried) {
    if (++heldWaited_ < 30) return;
    Say(name + " not held");
  } else {
    // A few frames for the carried picture to be drawn.
    if (++heldWaited_ < 4) return;
    Orix::SGxSprite* carried = object->FindNode(2);
    const Orix::SGxSpriteColor* colour = SpriteColorParam(carried);
    Orix::SGxSprite* picture = object->GetAnima() ? object->GetAnima()->GetSprite() : nullptr;
    const Orix::SGxSpriteColor* pictureColour = SpriteColorParam(picture);
    const bool shown = colour != nullptr && colour->color.a == 255;
    const bool left = pictureColour == nullptr || pictureColour->color.a == 0;
    const int changed = ChangedAround(frameBeforeHeld_, PresentedFrame(), lastTapAt_);
    const bool drawn = frameBeforeHeld_.empty() || changed >= kHeldPixels;
    Say(name + (shown && left && drawn ? " held, its picture on the pointer"
                                       : " held unseen (" + std::to_string(changed) + " pixels changed)"));
  }
  heldToReport_.clear();
  heldWaited_ = 0;
}

// The pointer pressed on the centre of the named object of the current
// level and held there until its label shows; false when there is no such
// object.
bool ScriptedGame::PressOnObject(const char* name) {
  Stage::Point2f at{0.0f, 0.0f};
  if (!ObjectOnScreen(name, &at)) return false;
  Say(std::string("press ") + name);
  if (mouseTaps_) {
    mouse_.Press(static_cast<int>(at.x), static_cast<int>(at.y));
  } else {
    Touch(standin::HostInput::Kind::kTouchBegan, at);
  }
  held_ = {name, at, al_test::FindWindowRims(PresentedShot())};
  waited_ = 0;
  stage_ = kLabelHold;
  return true;
}

// Once the held object's label shows in the presented frame (a framed
// window of the labels' light fill that was not there before the press;
// the one nearest the pointer), what the player sees of it is reported;
// then the pointer is let go where it was pressed (a tap).
void ScriptedGame::StepLabelHold() {
  if (mouse_.Busy()) return;
  // The frame is searched once the game says the label shows.
  if (!Board()->IsHoverPopupShown() && ++waited_ < 600) return;
  std::vector<al_test::WindowRim> shown;
  const al_test::Shot shot = PresentedShot();
  for (const al_test::WindowRim& rim : al_test::FindWindowRims(shot)) {
    const bool before = std::any_of(held_.rimsBefore.begin(), held_.rimsBefore.end(), [&](const auto& old) {
      return old.left == rim.left && old.top == rim.top && old.right == rim.right && old.bottom == rim.bottom;
    });
    const unsigned char* fill = shot.At((rim.left + rim.right) / 2, rim.top + 6);
    if (!before && fill[0] > 220 && fill[1] > 200 && fill[2] > 170) shown.push_back(rim);
  }
  if (shown.empty()) {
    if (++waited_ < 600) return;
    Say(std::string("no label seen on ") + held_.name);
  } else {
    const auto distance = [&](const al_test::WindowRim& rim) {
      const float dx = (rim.left + rim.right) / 2.0f - held_.at.x,
                  dy = (rim.top + rim.bottom) / 2.0f - held_.at.y;
      return dx * dx + dy * dy;
    };
    ReportLabel(*std::min_element(shown.begin(), shown.end(),
                                  [&](const auto& a, const auto& b) { return distance(a) < distance(b); }));
  }
  Say(std::string(mouseTaps_ ? "click " : "tap ") + held_.name);
  if (mouseTaps_) {
    mouse_.Release(static_cast<int>(held_.at.x), static_cast<int>(held_.at.y));
  } else {
    Touch(standin::HostInput::Kind::kTouchEnded, held_.at);
  }
  waited_ = 0;
  stage_ = kHallTaps;
}

// The label as drawn: whole on the screen, clear of the rails that frame
// it, of the object it names and of the lantern's glass lying near.
void ScriptedGame::ReportLabel(const al_test::WindowRim& label) {
  const std::string text = ObjectNamed(held_.name)->GetTooltipText();
  const Stage::TRect<int> drawn(label.left, label.top, label.right - label.left + 1,
                                label.bottom - label.top + 1);
  std::string problems;
  if (!label.Whole()) problems += ", cut or covered: " + label.Describe();
  for (const CUpgradeGUI::BorderSprite& rail : Board()->GetUpgradePanel()->GetBorders()) {
    if (Overlaps(drawn, Stage::TRect<int>(rail.x, rail.y, rail.source.width, rail.source.height)))
      problems += ", over the rails framing the screen";
  }
  std::string kept;
  for (const std::string& name : {std::string(held_.name), std::string("LanternGlass")}) {
    GameObjectNormal* object = ObjectNamed(name);
    if (object == nullptr || object->GetState() != GameObjectNormal::kActive) continue;
    const Stage::TRect<int> b = object->GetBounds();
    if (Overlaps(drawn, Stage::BoardRectOnScreen(b.x, b.y, b.width, b.height))) {
      problems += ", over " + name;
    } else {
      kept += (kept.empty() ? " " : " and ") + name;
    }
  }
  Say("label " + text + (problems.empty() ? " whole, clear of the screen's rails and of" + kept : problems));
  if (!problems.empty()) Shoot("label_" + std::string(held_.name));
}

// The hall as the player saw it before the drawer was opened, and where
// the view showed each board point.
void ScriptedGame::RememberHallView() {
  hallBefore_ = PresentedFrame();
  hallViewBefore_ = Stage::GetViewMatrix();
}

// The open drawer's close-up: the hall around its frame is darkened (what
// the frame showed there before it opened, against what it shows now).
void ScriptedGame::ReportDrawerShade() {
  GameObjectNormal* drawer = ObjectNamed("Drawer");
  const std::vector<uint8_t> now = PresentedFrame();
  if (drawer == nullptr || !drawer->open || hallBefore_.empty() || now.size() != hallBefore_.size()) {
    Say("the drawer's close-up not seen");
    return;
  }
  const Stage::TRect<int> frame = drawer->ContainerFrameRect();
  constexpr int kOut = 24, kPatch = 20;  // board units
  const Stage::TPoint<int> around[] = {{frame.x + frame.width / 2, frame.y - kOut},
                                       {frame.x + frame.width / 2, frame.y + frame.height + kOut},
                                       {frame.x - kOut, frame.y + frame.height / 2},
                                       {frame.x + frame.width + kOut, frame.y + frame.height / 2}};
  std::string seen;
  bool dark = true;
  for (const Stage::TPoint<int>& point : around) {
    const int before = Brightness(hallBefore_, hallViewBefore_, point, kPatch);
    const int after = Brightness(now, Stage::GetViewMatrix(), point, kPatch);
    seen += " " + std::to_string(before) + ">" + std::to_string(after);
    dark = dark && after * 4 < before * 3;
  }
  Say(dark ? "the drawer's close-up darkens the hall around it"
           : "the drawer's close-up shows the hall around it undimmed (" + seen.substr(1) + ")");
}

}  // namespace playrun
