// The end of the walks: once the plan is done, what was found, counted and
// kept is reported; the level completes with the keeper's closing dialog
// (the candle's place on the shelf is reported dark, or lit, as it begins,
// and whether the lit lantern burns in its frame), the location closes, and
// on the main menu Play asks for a new game, which is declined. The
// aquarium's fish and the panel's diamond are reported.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/display.h"
#include "framework/frame_capture.h"
#include "framework/view_rect.h"
#include "game/app/achievement_manager.h"
#include "game/app/belt_pack_items.h"
#include "game/app/profile_access.h"
#include "game/screens/aquarium.h"
#include "game/screens/confirm_dialog.h"
#include "game/screens/dialog_manager.h"
#include "game/screens/main_screen.h"
#include "game/screens/menus.h"
#include "game/screens/screens_setup.h"
#include "game/screens/upgrade_gui.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

// The plan done: what was found, counted and kept.
void ScriptedGame::StepHallFound() {
  if (!Location()) {
    stage_ = kHallClosed;  // the location has already closed
    return;
  }
  Level_Board* level = Location()->CurrentLevel();
  // A completed level is looked at before it closes, however many
  // game steps a slow frame runs.
  if (!level->complete && !Settled(60)) return;
  waited_ = 0;
  int found = 0;
  std::string unfound;
  for (const auto& object : level->GetNormalObjects()) {
    if (!IsWinListed(*level, object->GetName())) continue;
    if (object->GetState() < GameObjectNormal::kFound) {
      unfound += " " + ShortName(object->GetName());
      continue;
    }
    Say("found " + ShortName(object->GetName()));
    ++found;
  }
  Say("found " + std::to_string(found) + " of " + std::to_string(level->GetWinList().size()));
  // The coin is counted: it flies to the counter, or has arrived (an
  // arrived flight is finished while its particles live out).
  const CountedFlights& counted = level->GetCountedFlights();
  const auto flying = std::count_if(counted.Flights().begin(), counted.Flights().end(),
                                    [](const auto& f) { return f.state == CountedFlights::kFlying; });
  Say("counted " + std::to_string(counted.Finished() + static_cast<int>(flying)) + " of " +
      std::to_string(counted.ToFinish()));
  ReportAquarium(*level);
  ReportDiamonds();
  ReportTasks();
  for (const InventoryEntry& entry : CurrentProfile().inventory) {
    const BeltPackItemTable* items = GameBeltPackItems();
    if (entry.count <= 0 || !items || entry.item < 0 || static_cast<size_t>(entry.item) >= items->size())
      continue;
    Say((*items)[static_cast<size_t>(entry.item)].id + " in the belt pack at the end");
  }
  if (!unfound.empty() && !level->complete) {
    // The plan is done: nothing more will complete the level.
    Say("level left incomplete, not found:" + unfound);
    Say("walk done");
    stage_ = kDone;
    return;
  }
  stage_ = kHallClosed;
}

// The level completing and the location closing.
void ScriptedGame::StepHallClosed() {
  if (Location()) {
    ReportEndDialog("Hall", "end dialog says ");
    ReportEnding();
    Level_Board* level = Location()->CurrentLevel();
    if (level && level->complete && !completeSaid_) {
      completeSaid_ = true;
      Say("level complete");
    }
    if (mouseWalk_) ClickAsTheHallCloses(level);
    if (achieve_ && !achieveDone_ && StepNoticesAgainstPlay()) StepAchieveNotice();
    return;
  }
  Say("location closed");
  if (closingClicked_)
    Say(std::string("the closing hall took ") + (CurrentProfile().hintsUsed == hintsBefore_ ? "no hint" : "a hint") +
        " and opened " + (menuOverClosing_ ? "the menu" : "no menu"));
  if (endDialogEnded_ >= 0.0f)
    Say("the hall closed " + std::to_string(std::lround(seconds_ - endDialogEnded_)) +
        " s after the end dialog");
  stage_ = kWalkMenu;
}

// Once the completed hall's closing dialog has gone, as a notice of the
// achievements its completion earned shows (before it darkens), a click on
// Hint (full) and one on Menu, beside the notice; a menu they opened is
// closed again. Then again once it darkens on its way to the next scene.
void ScriptedGame::ClickAsTheHallCloses(Level_Board* level) {
  if (level == nullptr || !level->complete) return;
  const bool darkening = level->GetEffects() && level->GetEffects()->kind == BoardFX::kCompleted;
  InGameMenu* menu = Board()->GetHud()->GetMenu();
  const bool noticeShown = AchievementManager::Instance()->CurrentNotice() >= 0 &&
                           !UnderNotice(HudButtonCentre("Hint")) && !UnderNotice(HudButtonCentre("Menu"));
  if (endDialogEnded_ >= 0.0f && !completeClicked_ && (noticeShown || darkening)) {
    completeClicked_ = true;
    Say(std::string("click Hint and Menu once the closing dialog has gone, ") +
        (noticeShown ? "a notice showing" : "no notice"));
    ClickHintAndMenu();
    return;
  }
  if (completeClicked_ && !completeClicksSaid_ && !mouse_.Busy() && Settled(10)) {
    completeClicksSaid_ = true;
    Say(std::string("the complete hall took ") + (CurrentProfile().hintsUsed == hintsBefore_ ? "no hint" : "a hint") +
        " and opened " + (menu->IsShown() ? "the menu" : "no menu"));
    if (menu->IsShown()) ClickOn(menu->FindButton(kMenuIdContinue));
    return;
  }
  if (!darkening) return;
  if (menu->IsShown()) menuOverClosing_ = true;
  if (closingClicked_) return;
  closingClicked_ = true;
  Say("click Hint and Menu as the hall closes");
  ClickHintAndMenu();
}

// A click on Hint, filled first (the hints asked so far kept), then one on Menu.
void ScriptedGame::ClickHintAndMenu() {
  Board()->FillHintButton();
  hintsBefore_ = CurrentProfile().hintsUsed;
  const Stage::Point2f hint = HudButtonCentre("Hint"), menu = HudButtonCentre("Menu");
  mouse_.Click(static_cast<int>(hint.x), static_cast<int>(hint.y));
  mouse_.Click(static_cast<int>(menu.x), static_cast<int>(menu.y));
}

// Back on the main menu after the end: Play asks for a new game over the
// finished one, and Cancel keeps the game.
void ScriptedGame::StepNewGame() {
  MainScreen* screen = ShownMainScreen(*this);
  if (!screen) return;
  switch (stage_) {
    case kWalkMenu:
      if (screen->GetState() != MainScreen::kActive || !Settled(20)) return;
      Say("main menu again");
      if (!fullWalk_) {
        Say("walk done");
        stage_ = kDone;
        return;
      }
      Say("tap Play");
      Tap(screen->GetMenu()->FindButton(kMenuIdPlay));
      stage_ = kNewGameDialog;
      return;
    case kNewGameDialog: {
      NewGameDialog* question = screen->GetNewGameDialog();
      if (!question) {
        if (++waited_ > 300) {
          Say("no new game question");
          Say("walk done");
          stage_ = kDone;
        }
        return;
      }
      if (!Settled(20)) return;
      Say("new game question shown");
      Shoot("new_game");
      Say("tap Cancel");
      Tap(question->GetSecondButton());
      stage_ = kNewGameDeclined;
      return;
    }
    case kNewGameDeclined:
      if (screen->GetNewGameDialog() || screen->GetState() != MainScreen::kActive || !Settled(10)) return;
      Say("main menu back");
      Say("walk done");
      stage_ = kDone;
      return;
    default:
      return;
  }
}

// The named level's closing dialog, once it runs: its first line; true
// when it was reported now.
bool ScriptedGame::ReportEndDialog(const std::string& level, const std::string& prefix) {
  if (!Location() || !Location()->GetDialogManager()) return false;
  const std::string name = Location()->GetDialogManager()->GetCurrentDialogName();
  const std::string end = level + "/Dialogs/dialog_end.xml";
  if (name.size() < end.size() || name.compare(name.size() - end.size(), end.size(), end) != 0) return false;
  if (!endDialogsSaid_.insert(level).second) return false;
  const auto dialog = Location()->GetDialogManager()->GetCurrentDialog();
  if (!dialog || dialog->GetDescription().speakers.empty() ||
      dialog->GetDescription().speakers[0].texts.empty())
    return false;
  Say(prefix + dialog->GetDescription().speakers[0].texts[0].text);
  // The keeper has not slid in over the shelf yet.
  if (level == "Hall") ReportCandlePlace();
  // Its picture once it has slid in.
  delayedShot_ = level + "_end";
  delayedShotIn_ = 60;
  return true;
}

// The ending as the player sees it: once the Hall's closing dialog shows
// in full, whether the lit lantern burns in the frame (the picture at its
// place is the bright flame); then when the dialog is over.
void ScriptedGame::ReportEnding() {
  if (endDialogsSaid_.count("Hall") == 0) return;
  GameDialog::DialogManager* dialogs = Location()->GetDialogManager();
  const auto running = dialogs->GetCurrentDialog();
  if (!running) {
    if (endDialogEnded_ < 0.0f) endDialogEnded_ = seconds_;
    return;
  }
  if (endFrameChecked_ || running->GetSegments().empty() ||
      running->GetSegments().front()->GetState() != GameDialog::Monolog::kShowing)
    return;
  endFrameChecked_ = true;
  GameObjectNormal* lit = ObjectNamed("LitLantern");
  Stage::DDInterface* display = GetDisplay();
  if (lit == nullptr || display == nullptr || !display->IsInitialised()) {
    Say("no lit lantern");
    return;
  }
  const Stage::TRect<int> bounds = lit->GetBounds();
  const Stage::Point2f at = Stage::GetViewMatrix().MulPoint(
      Stage::Point2f{bounds.x + bounds.width / 2.0f, bounds.y + bounds.height / 2.0f});
  const int width = display->GetLogicalWidth();
  const int height = display->GetLogicalHeight();
  const std::vector<uint8_t> pixels = Stage::ReadFramebufferRgba(display->GetFramebuffer(), width, height);
  const int x = std::clamp(static_cast<int>(at.x), 0, width - 1);
  const int y = std::clamp(static_cast<int>(at.y), 0, height - 1);
  const uint8_t* p =
      &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
  const bool flame = p[0] > 200 && p[1] > 180;
  Say(flame ? std::string("the end frame shows the lantern lit")
            : "the end frame shows the lantern dark (" + std::to_string(p[0]) + "," + std::to_string(p[1]) +
                  "," + std::to_string(p[2]) + ")");
}

// As the closing dialog begins, where the candle stood on the shelf
// nothing burns any more: no warm light there.
void ScriptedGame::ReportCandlePlace() {
  GameObjectNormal* candle = ObjectNamed("Candle");
  const std::vector<uint8_t> pixels = PresentedFrame();
  if (candle == nullptr || pixels.empty()) return;
  const int width = GetDisplay()->GetLogicalWidth(), height = GetDisplay()->GetLogicalHeight();
  const Stage::TRect<int> b = candle->GetBounds();
  const Stage::TRect<int> place = Stage::BoardRectOnScreen(b.x, b.y, b.width, b.height);
  int lit = 0;
  for (int y = std::max(0, place.y); y < std::min(height, place.y + place.height); ++y) {
    for (int x = std::max(0, place.x); x < std::min(width, place.x + place.width); ++x) {
      const uint8_t* p =
          &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
      if (p[0] > 150 && p[1] > 100) ++lit;
    }
  }
  Say(lit == 0 ? std::string("the shelf is dark where the candle stood")
               : "light shows where the candle stood (" + std::to_string(lit) + " pixels)");
}

// The Hall's fish: how many, and whether they have moved since the level
// was first shown.
void ScriptedGame::ReportAquarium(Level_Board& level) {
  FishManager* aquarium = level.GetAquarium();
  if (!aquarium) return;
  size_t moved = 0;
  for (size_t i = 0; i < aquarium->children.size(); ++i) {
    const auto* fish = dynamic_cast<const Fish*>(aquarium->children[i].get());
    if (fish && i < fishStart_.size() && (fish->x != fishStart_[i].x || fish->y != fishStart_[i].y)) ++moved;
  }
  Say("aquarium fish " + std::to_string(aquarium->children.size()) + ", " + std::to_string(moved) + " moved");
}

void ScriptedGame::RememberFish() {
  Level_Board* level = Location() ? Location()->CurrentLevel() : nullptr;
  FishManager* aquarium = level ? level->GetAquarium() : nullptr;
  if (!aquarium) return;
  fishStart_.clear();
  for (const auto& node : aquarium->children) {
    const auto* fish = dynamic_cast<const Fish*>(node.get());
    fishStart_.push_back(fish ? Vector3(fish->x, fish->y, fish->z) : Vector3());
  }
}

// The location's tasks as the profile keeps them, in birth order, each
// done or shown.
void ScriptedGame::ReportTasks() {
  std::string line = "tasks";
  for (const LocationTasks& location : CurrentProfile().tasks) {
    if (location.location != "Demo") continue;
    for (const SavedTask& task : location.tasks) line += " " + task.name + (task.state ? " done" : " shown");
  }
  Say(line);
}

// The upgrade panel's diamonds of the skin being collected: how many sit
// in their slots.
void ScriptedGame::ReportDiamonds() {
  const CUpgradeGUI* panel = Board()->GetUpgradePanel();
  if (!panel || panel->GetSelectedSkin() < 0) return;
  const CUpgradeGUI::Skin& skin = panel->GetSkins()[static_cast<size_t>(panel->GetSelectedSkin())];
  int inPlace = 0;
  for (const CUpgradeGUI::Diamond& diamond : skin.diamonds)
    if (diamond.state == CUpgradeGUI::kInPlace) ++inPlace;
  Say("panel diamonds " + std::to_string(inPlace) + " of " + std::to_string(skin.diamonds.size()) +
      " in place");
}

}  // namespace playrun
