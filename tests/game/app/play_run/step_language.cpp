// The scripted player's step language: the game's boards and the objects
// on them found by their short names, where they show on screen (and what
// of the heads-up display would take a tap there), tapped or clicked; the
// belt pack's items; the running dialog read and tapped away.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/sgx/sgx_sprite_params.h"
#include "framework/view_rect.h"
#include "framework/widget.h"
#include "framework/widget_manager.h"
#include "game/app/belt_pack_items.h"
#include "game/app/screen_size.h"
#include "game/screens/dialog_manager.h"
#include "game/screens/filling_button.h"
#include "game/screens/menus.h"
#include "standin/application.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

Game_Board* ScriptedGame::Board() const {
  return static_cast<Game_Board*>(GetGameBoard());
}

LocationBoard* ScriptedGame::Location() const {
  return Board() ? Board()->GetLocationBoard() : nullptr;
}

Stage::Point2f ScriptedGame::HudButtonCentre(const std::string& name) {
  Gui_Board* hud = Board()->GetHud();
  return ScreenCentre(name == "Menu" ? static_cast<Stage::WidgetContainer*>(hud->GetMenuButton())
                                     : static_cast<Stage::WidgetContainer*>(hud->GetHintButton()));
}

PSButtonWidget* ScriptedGame::HudButton(const std::string& name) {
  Gui_Board* hud = Board()->GetHud();
  return name == "Menu"   ? hud->GetMenuButton()
         : name == "Hint" ? static_cast<PSButtonWidget*>(hud->GetHintButton())
                          : hud->GetSkipButton();
}

// Where the belt pack shows the item at rest; false while it does not.
bool ScriptedGame::PackItemAt(const char* item, Vector2* at) {
  Orix::BeltPackWidget* pack = Board()->GetBeltPack();
  const int32_t index = FindBeltPackItem(item);
  for (int32_t slot = 0; pack && index >= 0 && slot < pack->Slots().Count(); ++slot) {
    const Orix::ItemSlot* shown = pack->Slots().At(slot);
    if (!shown || shown->item != index || shown->displayedUnits <= 0 || shown->RunningAnimas() > 0) continue;
    *at = pack->Slots().ScreenPosition(*shown);
    return true;
  }
  return false;
}

int ScriptedGame::CountFound() const {
  int found = 0;
  for (const auto& object : Location()->CurrentLevel()->GetNormalObjects())
    if (object->GetState() >= GameObjectNormal::kFound) ++found;
  return found;
}

// The first line of the running dialog, with a prefix.
void ScriptedGame::ReportDialogText(const std::string& prefix) {
  const auto running = Location()->GetDialogManager()->GetCurrentDialog();
  if (!running || running->GetDescription().speakers.empty() ||
      running->GetDescription().speakers[0].texts.empty())
    return;
  Say(prefix + running->GetDescription().speakers[0].texts[0].text);
}

namespace {

Stage::Point2f CentreOf(const Stage::TRect<int>& rect) {
  return Stage::Point2f{static_cast<float>(rect.x + rect.width / 2), static_cast<float>(rect.y + rect.height / 2)};
}

}  // namespace

// A player reads the running dialog and taps its text to close it, once a
// tap can (its guard has run out) and no window over the level hides it;
// true while a dialog still runs.
bool ScriptedGame::CloseRunningDialog() {
  GameDialog::DialogManager* dialogs = Location() ? Location()->GetDialogManager() : nullptr;
  const auto running = dialogs ? dialogs->GetCurrentDialog() : nullptr;
  if (!running) return false;
  const std::vector<Stage::TRect<int>> texts = dialogs->ShownTextRects();
  if (running->GetTapGuard() > 0.0f || texts.empty() || running == tappedDialog_ || RunningDialogCovered())
    return true;
  tappedDialog_ = running;
  Say("tap the text of " + ShortPath(running->GetName()));
  TapOrClick(CentreOf(texts.back()));
  return true;
}

// Whether a window shown over the location (the review window, a question,
// the menu) takes the point where the running dialog's text shows: a tap
// there is the window's, as the widget tree routes it, not the dialog's.
bool ScriptedGame::RunningDialogCovered() const {
  GameDialog::DialogManager* dialogs = Location() ? Location()->GetDialogManager() : nullptr;
  const std::vector<Stage::TRect<int>> texts = dialogs ? dialogs->ShownTextRects() : std::vector<Stage::TRect<int>>();
  if (texts.empty() || GetWidgetManager() == nullptr) return false;
  const Stage::Point2f at = CentreOf(texts.back());
  int localX = 0, localY = 0;
  const Stage::WidgetContainer* taker =
      GetWidgetManager()->GetWidgetAt(static_cast<int>(at.x), static_cast<int>(at.y), &localX, &localY);
  if (taker == nullptr) return false;
  for (; taker != nullptr; taker = taker->GetParent()) {
    if (taker == Location()) return false;
  }
  return true;
}

std::string ScriptedGame::ShortPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

GameObjectNormal* ScriptedGame::FindObject(const Level_Board& level, const std::string& name) {
  for (const auto& object : level.GetNormalObjects())
    if (object->GetName() == name) return object.get();
  return nullptr;
}

// A placed animation of the level by its name without the level's path.
Sow::GameAnima* ScriptedGame::FindPlacedAnima(const Level_Board& level, const std::string& name) {
  for (const auto& anima : level.GetGameAnimas())
    if (ShortName(anima->GetId()) == name) return anima.get();
  return nullptr;
}

void ScriptedGame::Touch(standin::HostInput::Kind kind, const Stage::Point2f& at) {
  const Stage::Point2f points = ScreenPoints(at);
  standin::HostInput input;
  input.kind = kind;
  input.x = points.x;
  input.y = points.y;
  standin::queueInput(input);
}

std::string ScriptedGame::ShortName(const std::string& name) {
  const size_t dot = name.find('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

bool ScriptedGame::IsWinListed(const Level_Board& level, const std::string& name) {
  const std::vector<std::string>& list = level.GetWinList();
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& entry) { return ShortName(entry) == ShortName(name); });
}

// A touch, or a click in the walk with the desktop's mouse.
void ScriptedGame::TapOrClick(const Stage::Point2f& at) {
  if (mouseTaps_) {
    mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
  } else {
    TapAt(static_cast<int>(at.x), static_cast<int>(at.y));
  }
}

// The object of the open close-up or the level by its short name.
GameObjectNormal* ScriptedGame::ObjectNamed(const std::string& name) const {
  Level_Board* level = Location()->CurrentPopup() ? Location()->CurrentPopup() : Location()->CurrentLevel();
  for (const auto& object : level->GetNormalObjects()) {
    if (ShortName(object->GetName()) == name) return object.get();
  }
  return nullptr;
}

// Whether the object can be seen in full: active, not fading in (an object
// the level lacks counts as shown, its tap is reported as missing).
bool ScriptedGame::ObjectShown(const std::string& name) const {
  GameObjectNormal* object = ObjectNamed(name);
  return object == nullptr || object->GetState() != GameObjectNormal::kHidden;
}

bool ScriptedGame::IsCarriedKind(const std::string& name) const {
  GameObjectNormal* object = ObjectNamed(name);
  return object != nullptr && (object->GetKind() == kSimple || object->GetKind() == kApplicableObj);
}

// Taps the belt pack's slot of the item once it shows there at rest;
// false while it does not.
bool ScriptedGame::TapPackItem(const char* item) {
  Orix::BeltPackWidget* pack = Board()->GetBeltPack();
  const int32_t index = FindBeltPackItem(item);
  if (!pack || index < 0) return false;
  for (int32_t slot = 0; slot < pack->Slots().Count(); ++slot) {
    const Orix::ItemSlot* shown = pack->Slots().At(slot);
    if (!shown || shown->item != index) continue;
    if (shown->displayedUnits <= 0 || shown->RunningAnimas() > 0) return false;
    const Vector2 at = pack->Slots().ScreenPosition(*shown);
    Say(std::string(mouseTaps_ ? "click " : "tap ") + item + " in the belt pack");
    TapOrClick(Stage::Point2f{at.x, at.y});
    return true;
  }
  return false;
}

// What covers a point of the screen for a tap meant for the level: a
// button or the belt pack of the heads-up display, the screen's edge, or
// nothing (empty).
std::string ScriptedGame::CoverAt(const Stage::Point2f& at) {
  if (at.x < 0.0f || at.y < 0.0f || at.x >= static_cast<float>(ScreenSize::width) ||
      at.y >= static_cast<float>(ScreenSize::height))
    return "the screen's edge";
  int localX = 0;
  int localY = 0;
  const Stage::Widget* widget =
      GetWidgetManager()->GetWidgetAt(static_cast<int>(at.x), static_cast<int>(at.y), &localX, &localY);
  Gui_Board* hud = Board()->GetHud();
  if (widget != nullptr && widget == hud->GetMenuButton()) return "the menu button";
  if (widget != nullptr && widget == hud->GetHintButton()) return "the hint button";
  if (widget != nullptr && widget == hud->GetSkipButton()) return "the skip button";
  if (widget != nullptr && widget == Board()->GetBeltPack()) return "the belt pack";
  return std::string();
}

bool ScriptedGame::WholeBoardShown() {
  const Stage::ViewRect view = Stage::GetViewRect();
  return view.x == 0.0f && view.y == 0.0f && view.width == Stage::kBoardWidth &&
         view.height == Stage::kBoardHeight;
}

// A hint centres the view on its object, zoomed in: the wheel rolled back,
// as a player would, shows the whole board again, where the next objects
// are tapped. True once it shows.
bool ScriptedGame::BackToTheWholeBoard() {
  if (mouse_.Busy()) return false;
  if (!WholeBoardShown()) {
    if (wheeledBack_ == 0) {
      Say("wheel back to the whole board");
      mouse_.Wheel(250, 170, -6);  // clear of the hint button
    } else if (wheeledBack_ > 600) {
      Finish("the view stays zoomed");
    }
    ++wheeledBack_;
    return false;
  }
  // The wheel's two fingers go on pinching, the view already whole, until
  // their stroke ends: a touch before that would be a third finger.
  if (wheeledBack_ > 0 && framesWhole_++ < 30) return false;
  wheeledBack_ = framesWhole_ = 0;
  return true;
}

// Where the named object of the current level shows on screen (its
// centre); false when the level has no such object. The whole walk taps
// at the normal view (the whole board), but for the open drawer, which
// the game itself zooms on; a point that a button or the belt pack would
// take, or that misses the screen, is named as covered.
bool ScriptedGame::ObjectOnScreen(const char* name, Stage::Point2f* at) {
  // An open close-up's objects first.
  Level_Board* level = Location()->CurrentPopup() ? Location()->CurrentPopup() : Location()->CurrentLevel();
  for (const auto& object : level->GetNormalObjects()) {
    if (ShortName(object->GetName()) != name) continue;
    const Stage::TRect<int> bounds = object->GetBounds();
    *at = Stage::GetViewMatrix().MulPoint(
        Stage::Point2f{bounds.x + bounds.width / 2.0f, bounds.y + bounds.height / 2.0f});
    if (!object->inContainer && !WholeBoardShown()) Say(std::string("tap ") + name + " off the normal view");
    const std::string cover = CoverAt(*at);
    if (!cover.empty()) Say(std::string("tap ") + name + " covered by " + cover);
    return true;
  }
  return false;
}

// Taps the centre of the named object as it shows on screen; false when
// the level has no such object.
bool ScriptedGame::TapObject(const char* name) {
  Stage::Point2f at{0.0f, 0.0f};
  if (!ObjectOnScreen(name, &at)) return false;
  Say(std::string(mouseTaps_ ? "click " : "tap ") + name);
  lastTapAt_ = at;
  if (IsCarriedKind(name)) frameBeforeHeld_ = PresentedFrame();
  TapOrClick(at);
  return true;
}

std::string ScriptedGame::Level() const {
  Level_Board* level = Location() ? Location()->CurrentLevel() : nullptr;
  return level ? level->BoardName() : "none";
}

std::string ScriptedGame::PopupState() const {
  Level_Board* popup = Location() ? Location()->CurrentPopup() : nullptr;
  return popup ? popup->BoardName() + " open" : "closed";
}

}  // namespace playrun
