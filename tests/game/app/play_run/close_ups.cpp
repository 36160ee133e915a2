// The scripted player's close-ups: opened with the location's popup
// command, their objects and board points on screen, and the box's gem
// (on the copies of the content that give the box one) found and put back.
#include <string>
#include <vector>

#include "framework/view_rect.h"
#include "game/app/level_board_file.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

// Where a drag onto a place of the box ends: the tray's right end, away
// from the gem lying on it, or the socket's right end, clear of the menu
// button.
Stage::Point2f ScriptedGame::BoxPointOf(const std::string& name) {
  Level_Board* box = Box();
  if (name == "Tray") {
    const PlatformInfo& tray = box->GetInfo().platforms.front();
    return Stage::GetViewMatrix().MulPoint(
        Stage::Point2f{tray.rect[0] + tray.rect[2] - 20.0f, tray.rect[1] + tray.rect[3] / 2.0f});
  }
  const Stage::TRect<int> bounds = BoxObject(name)->GetBounds();
  return Stage::GetViewMatrix().MulPoint(
      Stage::Point2f{bounds.x + bounds.width - 20.0f, bounds.y + bounds.height / 2.0f});
}

// The box's board, its close-up open or not.
Level_Board* ScriptedGame::BoxBoard() const {
  for (Level_Board* popup : Location() ? Location()->GetPopups() : std::vector<Level_Board*>()) {
    if (popup->BoardName() == "Box") return popup;
  }
  return nullptr;
}

// Where the gem is: at its start, on a place, or still on the pointer.
std::string ScriptedGame::GemState() {
  GameObjectPuzzle* gem = FindPuzzleObject(*BoxBoard(), "Gem");
  if (gem->carried) return "still carried";
  if (gem->placed) return std::string("mounted on ") + (gem->mountedOn ? gem->mountedOn->GetName() : "?");
  const Vector3 at = gem->GetGlobalPos();
  if (at.x == gem->startPos.x && at.y == gem->startPos.y) return "at its start, not mounted";
  return "left elsewhere";
}

// The gem left on the pointer or on a place is put back at its start by
// hand, so that each case starts alike and tells on its own.
void ScriptedGame::PutGemBack() {
  GameObjectPuzzle* gem = BoxObject("Gem");
  if (gem->mountedOn) gem->mountedOn->placed = false;
  gem->mountedOn = nullptr;
  gem->placed = gem->carried = false;
  gem->SetGlobalPos(gem->startPos.x, gem->startPos.y, gem->startPos.z);
}

// A board point of the box on screen.
Stage::Point2f ScriptedGame::BoxOnScreen(float x, float y) {
  return Stage::GetViewMatrix().MulPoint(Stage::Point2f{x, y});
}

// Steps through the close-ups with the location's popup command until the
// named one is open.
void ScriptedGame::OpenCloseUp(const std::string& name) {
  for (size_t step = 0; step <= 2 * Location()->GetPopups().size() && PopupState() != name + " open"; ++step)
    Command("cm:location.showPopup");
  Say("popup " + PopupState());
}

Level_Board* ScriptedGame::Box() const {
  return Location() ? Location()->CurrentPopup() : nullptr;
}

GameObjectPuzzle* ScriptedGame::BoxObject(const std::string& name) const {
  Level_Board* box = Box();
  return box ? FindPuzzleObject(*box, name) : nullptr;
}

// A board point of the box on screen.
Stage::Point2f ScriptedGame::OnScreen(GameObjectPuzzle& object) {
  const Stage::TRect<int> bounds = object.GetBounds();
  return Stage::GetViewMatrix().MulPoint(
      Stage::Point2f{bounds.x + bounds.width / 2.0f, bounds.y + bounds.height / 2.0f});
}

}  // namespace playrun
