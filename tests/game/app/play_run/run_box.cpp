// With AL_PLAY_BOX it opens the "Box" close-up and plays it by touches:
// "half" first takes the letter in the wall cabinet's close-up (tapped as
// soon as the close-up shows), then turns the box's first dial once, then
// the game saves and quits as when it goes to the background; "finish"
// reports what it finds restored (states and the dials' pictures), waits in
// the hall until its moon has risen, then turns every dial to the sun by
// reading the dials, reports the popup closed, the box found and the reward
// given, and quits with the wall cabinet's close-up open; "after" reports
// what a later start restores of the hall and whether the solved box still
// has a close-up. Every start reports the close-up it brought back open, the
// states of the close-ups' objects and where the level's placed animations
// stand. (A close-up with a key piece has it laid in the lock first.)
// The walks open the box by a tap and solve it the same way: the lid lifts,
// the close-up closes and finds the box, the reward comes out of the box.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/display.h"
#include "framework/view_rect.h"
#include "game/app/belt_pack_items.h"
#include "game/app/profile_access.h"
#include "game/screens/confirm_dialog.h"
#include "game/screens/dialog_manager.h"
#include "game/screens/menus.h"
#include "game/screens/upgrade_gui.h"
#include "standin/application.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

void ScriptedGame::StepBoxLetter() {
  // The letter is tapped as soon as the close-up takes taps (its start
  // handed over, its opening words gone), by a player who knows where it lies.
  if (!letterTapped_) {
    if (CloseUpPlays() && Settled(5)) letterTapped_ = TapObject("Letter");
    return;
  }
  GameObjectNormal* letter = Box() ? FindObject(*Box(), "Cabinet.Letter") : nullptr;
  if ((!letter || letter->GetState() < GameObjectNormal::kFound) && ++waited_ < 300) return;
  waited_ = 0;
  stage_ = kBoxOpen;
}

void ScriptedGame::StepBoxQuit() {
  // The tap of "half" has turned the dial before the game is left.
  GameObjectPuzzle* dial = BoxObject("Dial1");
  if (boxMode_ == "half" && dial && dial->state == 0 && ++waited_ < 300) return;
  if (!Settled(5)) return;
  if (dial) Say("Dial1 state " + std::to_string(dial->state));
  // The solved box's start leaves the wall cabinet's close-up open.
  if (boxMode_ == "finish") OpenCloseUp("Cabinet");
  Say("box saved");
  SaveLocationProgress();
  stage_ = kDone;
  Shutdown();
}

// The hall's animation has run to its end and stopped there.
bool ScriptedGame::HallAnimaEnded(const std::string& id) const {
  Level_Board* hall = Location() ? Location()->CurrentLevel() : nullptr;
  if (hall == nullptr || hall->BoardName() != "Hall") return false;
  const Sow::GameAnima* anima = FindPlacedAnima(*hall, id);
  const Orix::AnimaControl* control = anima ? anima->GetControl() : nullptr;
  return control && !control->IsPlaying() && control->outTime >= control->rangeEnd;
}

// What the start brought back of the close-ups: the one open, if any, and
// the state of each close-up's objects; and where the level's placed
// animations stand.
void ScriptedGame::ReportRestoredCloseUps() {
  Say("restored popup " + PopupState());
  for (const Level_Board* popup : Location()->GetPopups()) {
    for (const auto& object : popup->GetNormalObjects())
      Say("restored " + object->GetName() + " state " + std::to_string(object->GetState()));
  }
  if (const Level_Board* level = Location()->CurrentLevel()) ReportAnimaTimes(*level);
}

// Where each placed animation of the level stands: what the level shows of it.
void ScriptedGame::ReportAnimaTimes(const Level_Board& level) {
  for (const auto& anima : level.GetGameAnimas()) {
    const Orix::AnimaControl* control = anima->GetControl();
    if (control == nullptr) continue;
    char time[32];
    std::snprintf(time, sizeof time, "%.1f", control->outTime);
    Say("anima " + ShortName(anima->GetId()) + " at " + time + (control->IsPlaying() ? " playing" : ""));
  }
}

// The close-up of the box, opened with the location's popup command (the
// hall's box object opens it by a tap once jump objects are built).
void ScriptedGame::StepBoxOpen() {
  // "finish" leaves once the hall's moon has risen all the way (in the
  // hall, before the box), so that the next start shows what such a quit
  // leaves.
  if (boxMode_ == "finish" && !HallAnimaEnded("MoonRise") && ++moonWaited_ < 1800) return;
  if (!Settled(10)) return;
  Level_Board* hall = Location()->CurrentLevel();
  for (const auto& object : hall->GetNormalObjects()) {
    if (ShortName(object->GetName()) == "Box") Say("hall Box state " + std::to_string(object->GetState()));
  }
  const std::vector<AnimaStateRecord>& saved = ProfileAnimaStates("Demo", "Hall");
  for (const auto& anima : hall->GetGameAnimas()) {
    Say("anima " + ShortName(anima->GetId()) + " kind " + std::to_string(anima->GetState().kind));
  }
  ReportAnimaTimes(*hall);
  Say("saved animas " + std::to_string(saved.size()));
  Say("popups " + std::to_string(Location()->GetPopups().size()));
  if (boxMode_ == "after") ReportOilAndSolved();
  if (boxMode_ == "after" || Location()->GetPopups().empty()) {
    Say("box done");
    stage_ = kDone;
    return;
  }
  if (boxMode_ == "half" && !letterTapped_) {
    // First the letter, taken in the wall cabinet's close-up once it shows.
    OpenCloseUp("Cabinet");
    stage_ = kBoxLetter;
    return;
  }
  // The command steps through the close-ups: on to the box's.
  OpenCloseUp("Box");
  Level_Board* box = Box();
  if (!box || box->BoardName() != "Box") {
    Say("box done");
    stage_ = kDone;
    return;
  }
  for (const auto& object : box->GetPuzzleObjects()) {
    Say("restored " + object->GetName() + " state " + std::to_string(object->state) + " enabled " +
        std::to_string(object->enabled));
  }
  stage_ = kBoxKey;
}

// A close-up with a key piece has it dragged into its lock first.
void ScriptedGame::StepBoxKey() {
  Level_Board* box = Box();
  if (!box || !box->GetEffects() || box->GetEffects()->kind != BoardFX::kPuzzle || !Settled(10)) return;
  if (GameObjectPuzzle* lid = BoxObject("Lid")) lidStartY_ = lid->GetPos().y;
  hudBeforeLid_ = PresentedFrame();
  Shoot("box");
  GameObjectPuzzle* key = BoxObject("BoxKey");
  GameObjectPuzzle* lock = BoxObject("Lock");
  if (key && lock && !lock->IsRight()) {
    // The key is pressed, dragged over the lock in steps and let go there.
    const Stage::Point2f from = OnScreen(*key);
    const Stage::Point2f to = OnScreen(*lock);
    Say("drag BoxKey to Lock from " + std::to_string(static_cast<int>(from.x)) + "," +
        std::to_string(static_cast<int>(from.y)) + " to " + std::to_string(static_cast<int>(to.x)) + "," +
        std::to_string(static_cast<int>(to.y)));
    Touch(standin::HostInput::Kind::kTouchBegan, from);
    for (int step = 1; step <= 4; ++step) {
      const float t = static_cast<float>(step) / 4.0f;
      Touch(standin::HostInput::Kind::kTouchMoved,
            Stage::Point2f{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    Touch(standin::HostInput::Kind::kTouchEnded, to);
  }
  stage_ = kBoxDials;
}

// While the box's lid moves, each frame presented keeps the heads-up
// display above it: where the lid's picture reaches the menu button or a
// rail framing the screen, the pixels stay as the frame before the dials
// were touched showed them. Counted over the whole lift, and reported as
// the lid comes to rest open.
void ScriptedGame::CheckHudOverLid() {
  GameObjectPuzzle* lid = BoxObject("Lid");
  if (lid == nullptr || !lid->moving || hudBeforeLid_.empty()) return;
  const std::vector<uint8_t> now = PresentedFrame();
  if (now.size() != hudBeforeLid_.size()) return;
  const int width = GetDisplay()->GetLogicalWidth(), height = GetDisplay()->GetLogicalHeight();
  const Stage::TRect<int> b = lid->GetBounds();
  const Stage::TRect<int> reach = Stage::BoardRectOnScreen(b.x, b.y, b.width, b.height);
  // The menu button's body: its rounded ends, where the level shows
  // through its picture, left out.
  Stage::TRect<int> menu = ScreenRect(Board()->GetHud()->GetMenuButton());
  menu = Stage::TRect<int>(menu.x + menu.height / 2, menu.y + 2, menu.width - menu.height, menu.height - 4);
  std::vector<Stage::TRect<int>> hud = {menu};
  for (const CUpgradeGUI::BorderSprite& rail : Board()->GetUpgradePanel()->GetBorders())
    hud.emplace_back(rail.x, rail.y, rail.source.width, rail.source.height);
  for (const Stage::TRect<int>& part : hud) {
    const int left = std::max({part.x, reach.x, 0}),
              right = std::min({part.x + part.width, reach.x + reach.width, width});
    const int top = std::max({part.y, reach.y, 0}),
              bottom = std::min({part.y + part.height, reach.y + reach.height, height});
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        const size_t p = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
        ++lidOverHud_.reached;
        for (size_t c = 0; c < 3; ++c) {
          if (std::abs(now[p + c] - hudBeforeLid_[p + c]) > 40) {
            ++lidOverHud_.changed;
            break;
          }
        }
      }
    }
  }
}

void ScriptedGame::StepBoxSolved() {
  if (Box()) {
    CheckHudOverLid();
    ReportLidGlow();
    if (ReportEndDialog("Box", "box dialog says ")) {
      // Every motion of the solve has ended before the closing dialog.
      if (GameObjectPuzzle* lid = BoxObject("Lid"))
        Say("lid risen " + std::to_string(std::lround(lidStartY_ - lid->GetPos().y)));
    }
    if (boxMode_ == "finish") StepSkipUnderTheBoxDialog();
    GameObjectPuzzle* lid = BoxObject("Lid");
    if (!lidSaid_ && lid && !lid->moving && lid->GetPos().y <= lidStartY_ - 100.0f) {
      lidSaid_ = true;
      Say("lid open");
      Say("the lid reached " + std::to_string(lidOverHud_.reached) +
          " pixels of the heads-up display as it lifted, " + std::to_string(lidOverHud_.changed) +
          " of them changed");
      Shoot("box_open");
    }
    ReportRewardStart();
    if (++waited_ > 1200) {
      Say("box not solved");
      Say("box done");
      stage_ = kDone;
    }
    return;
  }
  waited_ = 0;
  Say("popup " + PopupState());
  // Its skip button's place takes no tap for the hall while the box's
  // closing dialog is still on the screen.
  Say(Location()->GetDialogManager()->ShownTextRects().empty() ? "the box closed after its dialog"
                                                               : "the box closed under its dialog");
  for (const auto& object : Location()->CurrentLevel()->GetNormalObjects()) {
    if (ShortName(object->GetName()) == "Box") Say("hall Box state " + std::to_string(object->GetState()));
  }
  ReportOilAndSolved();
  // The walk goes on in the hall with what the box gave.
  stage_ = walk_ ? kHallTaps : kBoxQuit;
}

void ScriptedGame::ReportOilAndSolved() {
  const int32_t oil = FindBeltPackItem("OBJ_oil");
  int count = 0;
  for (const InventoryEntry& entry : CurrentProfile().inventory) {
    if (entry.item == oil) count += entry.count;
  }
  Say("item OBJ_oil " + std::to_string(count));
  Say("solved " + std::string(IsProfileLevelSolved("Demo", "Box") ? "yes" : "no"));
}

// "finish": once the box's closing dialog shows in full, the skip button
// is clicked (the puzzle is solved: it asks nothing), and the window is
// closed while the dialog still shows.
void ScriptedGame::StepSkipUnderTheBoxDialog() {
  GameDialog::DialogManager* dialogs = Location()->GetDialogManager();
  const auto running = dialogs->GetCurrentDialog();
  const bool shows = running && ShortPath(running->GetName()) == "dialog_end.xml" &&
                     !running->GetSegments().empty() &&
                     running->GetSegments().front()->GetState() == GameDialog::Monolog::kShowing;
  if (!skipClicked_) {
    if (!shows || mouse_.Busy()) return;
    PSButtonWidget* skip = Board()->GetHud()->GetSkipButton();
    if (!skip) return;
    const Stage::Point2f at = ScreenCentre(skip);
    Say("click Skip while the box's dialog shows");
    mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
    skipClicked_ = true;
    waited_ = 0;
    return;
  }
  if (windowClosed_ || mouse_.Busy() || !Settled(30)) return;
  ConfirmSkipPuzzleDlg* question = Location()->GetSkipPuzzleDialog();
  Say(question && question->GetParent() ? "skip question shown" : "no skip question");
  if (!running) {
    Say("the box's dialog ended before the window closed");
    return;
  }
  Say("close the window while the box's dialog shows");
  windowClosed_ = true;
  PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
}

// Where the box's reward starts its flight, the first frame it shows: in
// the middle of the close-up's frame on screen (in the box) or elsewhere.
void ScriptedGame::ReportRewardStart() {
  if (rewardSaid_) return;
  Orix::BeltPackWidget* pack = Board()->GetBeltPack();
  const int32_t oil = FindBeltPackItem("OBJ_oil");
  if (!pack || oil < 0) return;
  for (int32_t slot = 0; slot < pack->Slots().Count(); ++slot) {
    Orix::ItemSlot* shown = pack->Slots().At(slot);
    if (!shown || shown->item != oil || shown->animas.empty()) continue;
    rewardSaid_ = true;
    const Vector3 at = shown->animas.front()->Node().pos;
    // The shown close-up's widget covers its frame on the screen.
    const Stage::Point2f from{static_cast<float>(Box()->GetX()), static_cast<float>(Box()->GetY())};
    const Stage::Point2f to{static_cast<float>(Box()->GetX() + Box()->GetWidth()),
                            static_cast<float>(Box()->GetY() + Box()->GetHeight())};
    // The box's middle: within a tenth of the close-up's size of its centre.
    const float dx = std::fabs(at.x - (from.x + to.x) / 2.0f);
    const float dy = std::fabs(at.y - (from.y + to.y) / 2.0f);
    const bool middle = dx < (to.x - from.x) / 10.0f && dy < (to.y - from.y) / 10.0f;
    Say("reward starts at " + std::to_string(static_cast<int>(at.x)) + "," +
        std::to_string(static_cast<int>(at.y)) + (middle ? " in the box" : " outside the box"));
    Shoot("reward");
    return;
  }
}

}  // namespace playrun
