/*
 * Turns presses on the display's buttons and in its menu into actions on the played location.
 * Button ids arrive in ButtonDepress, directly or through the menu's hook, and lead to ShowMenu,
 * to a hint or to the way out. ApplyButtonStates works out which buttons are live from menuCount_,
 * buttonsLocked and the location's state, so code that changes one of these calls it afterwards.
 * The hint button's progress is read from the profile at construction and written back at
 * destruction. The location may be null, and the methods check for that before using it.
 */
#include "game/play/gui_board.h"

#include <algorithm>
#include <cmath>

#include "engine/resource_manager.h"
#include "engine/sgx/anima.h"
#include "engine/sgx/sgx_visitor.h"
#include "framework/app_base.h"
#include "framework/graphics.h"
#include "framework/view_rect.h"
#include "game/app/achievement_manager.h"
#include "game/app/game_trace.h"
#include "game/app/profile_access.h"
#include "game/app/screen_size.h"
#include "game/app/settings.h"
#include "game/app/shared_resources.h"
#include "game/play/game_board.h"
#include "game/play/level_board.h"
#include "game/play/location_board.h"
#include "game/play/location_hint.h"
#include "game/screens/filling_button.h"

namespace {

constexpr char kCheatProfile[] = "k3vdrm";
const Color kLabelColour(0, 0, 0, 255);

constexpr char kHintCharacterScene[] = "res/objs/HintCharacter/HintCharacter.obj.xml";
// IsHintCharacterBusy polls exactly these names, so a gesture missing from the list would not hold
// back the next one.
const char* const kGestures[] = {"animas/begin", "animas/01", "animas/02", "animas/03"};

// Null while no application exists; callers check before use.
ResourceManager* Resources() {
  Stage::AppBase* app = Stage::AppBase::Get();
  return app != nullptr ? app->GetResourceManager() : nullptr;
}

const Orix::particle_system_definition* ParticleSystem(const char* id) {
  ResourceManager* resources = Resources();
  return resources != nullptr ? resources->GetParticleSystem(id) : nullptr;
}

// The anima control below the first name link of that name.
class NamedControlFinder : public Orix::SGxSimpleVisitor {
 public:
  explicit NamedControlFinder(const std::string& name) : name_(name) {}
  // The previous flag is put back after the subtree, so controls in later siblings of the matching
  // link do not count, while links nested below it still do.
  void VisitName(Orix::SGxName& link) override {
    const bool outer = inside_;
    inside_ = inside_ || link.name == name_;
    VisitLink(link);
    inside_ = outer;
  }
  void VisitAnimaControl(Orix::SGxAnimaControl& link) override {
    // The walk goes on after a match, and the null test keeps the first control found.
    if (inside_ && found == nullptr) found = link.control.get();
    VisitLink(link);
  }

  Orix::AnimaControl* found = nullptr;

 private:
  // A reference, not a copy: the string must outlive the finder, which holds within
  // FindNamedControl.
  const std::string& name_;
  bool inside_ = false;
};

// The returned control still belongs to the scene, so it is valid only as long as the scene is. A
// scene not yet loaded gives null.
Orix::AnimaControl* FindNamedControl(Orix::SGxNode* root, const std::string& name) {
  if (root == nullptr) return nullptr;
  NamedControlFinder finder(name);
  root->Accept(finder);
  return finder.found;
}

}  // namespace

Gui_Board::Gui_Board(int locationIndex, Orix::LoadingProgress&, LocationBoard* location)
    : location_(location) {
  Stage::Font* font = MenuFont("FONT_MENU_BUTTON_BIG");
  menuButton_ =
      CreateMenuButton(kMenuButton, MenuImage("IMAGE_BUTTON_MENU"), MenuImage("IMAGE_BUTTON_MENU_HOVER"),
                       0.0f, 0.0f, this, nullptr, true, LocationHook());
  menuButton_->downImage = MenuImage("IMAGE_BUTTON_MENU_ON");
  SetMenuButtonLabel(menuButton_, CommonString("BUTTON_MENU"), font, kLabelColour, kMenuLabelCentred);
  menuButton_->Resize(0, 0, menuButton_->GetWidth(), menuButton_->GetHeight());

  // The cast is unchecked, so CreateMenuButton must really build a CFillingButton for these
  // arguments.
  hintButton_ = static_cast<CFillingButton*>(
      CreateMenuButton(kHintButton, MenuImage("IMAGE_BUTTON_HINT"), MenuImage("IMAGE_BUTTON_HINT_FILLED"),
                       0.0f, 0.0f, this, ParticleSystem("PS_BUTTON_HIGHLIGHT_1"), false, LocationHook()));
  SetMenuButtonLabel(hintButton_, CommonString("BUTTON_HINT"), font, kLabelColour, kMenuLabelCentred);
  // It overhangs the bottom-right corner by 2 units.
  const int w = hintButton_->GetWidth(), h = hintButton_->GetHeight();
  // On a screen 1024 wide, a button 100 wide lands at x 926 and ends at 1026.
  hintButton_->Resize(ScreenSize::width + 2 - w, ScreenSize::height + 2 - h, w, h);

  menu_ = std::make_unique<InGameMenu>(this, this);
  AddWidget(hintButton_);
  AddWidget(menuButton_);
  // ButtonAt tests this list and not the child widgets, so a button added to the display must be
  // entered here as well.
  buttons_ = {menuButton_, hintButton_};
  SetupHintButton(locationIndex);
}

Gui_Board::~Gui_Board() {
  // A fill time of 0, as HintFillTime can return, would make the division below meaningless, so 1
  // stands in for it. Otherwise 15 seconds elapsed of 60 are stored as 25, with fractions cut off.
  const float f = hintButton_->GetFillTime() > 0.0f ? hintButton_->GetFillTime() : 1.0f;
  EditCurrentProfile().hintFill =
      static_cast<int32_t>(std::clamp(hintButton_->GetElapsed() / f * 100.0f, 0.0f, 100.0f));
  // Hiding a menu still shown (the game quit from it) enables the buttons
  // again: before they are deleted.
  if (menu_ && menu_->IsShown()) menu_->Hide(MenuRoot());
  menu_.reset();
  // The skip button is only detached, since the display does not own it. The other two are raw
  // pointers deleted here by hand, after they leave the widget.
  RemoveSkipButton(skipButton_);
  RemoveWidget(hintButton_);
  RemoveWidget(menuButton_);
  delete hintButton_;
  delete menuButton_;
  // The window may still hang under a parent when the display goes. It is taken out before its
  // unique_ptr deletes it, or the parent would keep a dangling pointer.
  if (achievementsWindow_ && achievementsWindow_->GetParent())
    achievementsWindow_->GetParent()->RemoveWidget(achievementsWindow_.get());
}

// Distances are taken without sign, so the angle lies between 0 (level with the corner) and 90
// degrees (straight above it). A target at (512, 384) gives 512 and 384, about 37 degrees, and so
// animas/02. Exactly 30 degrees also falls to animas/02, and exactly 60 to animas/03.
std::optional<std::string> Gui_Board::HintGestureFor(const Vector2& target) {
  const float dx = std::fabs(target.x - Stage::kBoardWidth);
  const float dy = std::fabs(target.y - Stage::kBoardHeight);
  // At the corner itself there is no direction to point in.
  if (dx == 0.0f && dy == 0.0f) return std::nullopt;
  const double degrees = std::atan2(dy, dx) * 180.0 / M_PI;
  if (degrees < 30.0) return std::string("animas/01");
  if (degrees < 60.0) return std::string("animas/02");
  return std::string("animas/03");
}

float Gui_Board::HintFillTime(int difficulty, int locationIndex, const std::string& profileName) {
  if (profileName == kCheatProfile) return 0.0f;
  // Clamped because it indexes the settings: a difficulty of 5 uses entry 1. With a base time of
  // 60 and a step of 5, location index 3 takes 75.
  const size_t d = static_cast<size_t>(std::clamp(difficulty, 0, 1));
  return Settings.HintFillUpTime[d] + static_cast<float>(locationIndex) * Settings.HintTimeStep[d];
}

void Gui_Board::SetupHintButton(int locationIndex) {
  const PlayerProfile& profile = CurrentProfile();
  const float f = HintFillTime(profile.difficulty, locationIndex, profile.name);
  hintButton_->SetFillTime(f);
  // Reverses the percentage the destructor stores: 25 with a fill time of 60 gives 15 elapsed.
  // Storing a share lets the progress carry over to a location with another fill time.
  hintButton_->SetElapsed(static_cast<float>(profile.hintFill) * f / 100.0f);
}

void Gui_Board::SetButtonsActive(bool active) {
  for (PSButtonWidget* button : {menuButton_, static_cast<PSButtonWidget*>(hintButton_), skipButton_}) {
    if (button != nullptr) button->SetActive(active);
  }
}

bool Gui_Board::BoardLeaving() const {
  const Level_Board* level = location_ != nullptr ? location_->CurrentLevel() : nullptr;
  return level != nullptr && level->GetEffects() && level->GetEffects()->kind == BoardFX::kCompleted;
}

bool Gui_Board::BoardComplete() const {
  const Level_Board* board = location_ != nullptr ? location_->ActiveBoard() : nullptr;
  return board != nullptr && board->complete != 0;
}

// The blocks that allow no exception come first and return early. Only after them does the lock
// count, with its tutorial exception.
void Gui_Board::ApplyButtonStates() {
  if (menuCount_ > 0 || BoardLeaving() || BoardComplete() ||
      (location_ != nullptr && location_->QuestionStands())) {
    SetButtonsActive(false);
    return;
  }
  SetButtonsActive(!buttonsLocked);
  // A tutorial waits until the player does what it asks: the menu stays at
  // hand meanwhile, so that no tutorial is a dead end.
  const GameDialog::DialogManager* dialogs = location_ != nullptr ? location_->GetDialogManager() : nullptr;
  // Has to follow the call above, which has just switched the menu button off with the others.
  if (buttonsLocked && dialogs != nullptr && dialogs->IsTutorialDialog()) menuButton_->SetActive(true);
}

// The flag is kept even while the menu is open, so closing the menu brings the lock back into
// force.
void Gui_Board::LockButtons(bool lock) {
  buttonsLocked = lock;
  if (menu_) menu_->locked = lock;
  ApplyButtonStates();
}

// menuCount_ records whether the menu's pauses are in force, apart from whether its window is
// visible. Does nothing until the display has a widget manager.
void Gui_Board::ShowMenu(bool open) {
  if (manager_ == nullptr || !menu_) return;
  Game_Board* game = location_ != nullptr ? location_->GetOwner() : nullptr;
  if (open) {
    // A board on its way out goes on closing (a focus lost meanwhile too).
    if (BoardLeaving()) return;
    // The menu stops play: what the pointer carries goes back.
    if (location_ != nullptr) location_->LetGoOfCarried();
    // Pauses are raised only on the first opening. Opening again while the count is 1, as
    // ReopenMenu does from the achievements window, just shows the menu, so one close is enough to
    // lower everything.
    if (menuCount_ == 0) {
      menu_->locked = false;
      // Raised before ApplyButtonStates, which turns the buttons off because of it.
      ++menuCount_;
      ApplyButtonStates();
      if (location_ != nullptr) location_->RaisePause();
      if (game != nullptr && game->GetBeltPack() != nullptr) game->GetBeltPack()->SetDisabled(true);
      if (game != nullptr && game->GetUpgradePanel() != nullptr) game->GetUpgradePanel()->RaisePause();
    }
    if (!menu_->IsShown()) menu_->Show(MenuRoot());
    return;
  }
  // Closing a menu that was never opened stops here, so no pause is lowered that was not raised.
  if (menuCount_ <= 0) return;
  if (menu_->IsShown()) menu_->Hide(MenuRoot());
  if (game != nullptr && game->GetUpgradePanel() != nullptr) game->GetUpgradePanel()->LowerPause();
  if (location_ != nullptr) location_->LowerPause();
  if (game != nullptr && game->GetBeltPack() != nullptr) game->GetBeltPack()->SetDisabled(false);
  // While the menu is being hidden the count is still 1, so the buttons stay off until it drops
  // here and the states are worked out once more.
  menuCount_ = std::max(menuCount_ - 1, 0);
  // What locked the buttons before the menu opened (a tutorial waiting, a
  // dialog, a held item) holds them again.
  ApplyButtonStates();
}

void Gui_Board::PauseHintButton(bool pause) {
  if (pause) {
    hintButton_->RaisePause();
  } else {
    hintButton_->LowerPause();
  }
}

void Gui_Board::SetHintButtonDisabled(bool disabled) {
  hintButton_->SetDisabled(disabled);
}

void Gui_Board::FillHintButton() {
  hintButton_->Fill();
}

void Gui_Board::ShowHintButton(bool show) {
  hintButton_->SetVisible(show);
}

// Adding the same button again is ignored, which keeps it from being listed twice. A different
// button replaces the current one.
void Gui_Board::AddSkipButton(PSButtonWidget* button) {
  if (button == nullptr || button == skipButton_) return;
  RemoveSkipButton(skipButton_);
  skipButton_ = button;
  // Shown by the display, it answers the display's hook as its own buttons do.
  button->hook = LocationHook();
  AddWidget(button);
  buttons_.push_back(button);
}

// Only the button now shown is removed, so a late call for one already replaced has no effect.
// Clearing the hook leaves the button without a pointer to the location.
void Gui_Board::RemoveSkipButton(PSButtonWidget* button) {
  if (button == nullptr || button != skipButton_) return;
  button->hook = nullptr;
  RemoveWidget(button);
  buttons_.erase(std::remove(buttons_.begin(), buttons_.end(), button), buttons_.end());
  skipButton_ = nullptr;
}

void Gui_Board::PointAtHint(const Vector2& target) {
  if (const auto gesture = HintGestureFor(target)) PlayHintCharacterAnima(*gesture);
}

void Gui_Board::PlayHintCharacterAnima(const std::string& name) {
  if (!hintCharacter_) {
    if (ResourceManager* resources = Resources())
      LoadSceneFileOnce(hintCharacter_, kHintCharacterScene, *resources);
  }
  // A new hint never interrupts a running gesture.
  if (IsHintCharacterBusy()) return;
  // Noted even when the scene has no control of that name; only requests made during a running
  // gesture are left out.
  hintGestures.push_back(name);
  if (Orix::AnimaControl* gesture = FindNamedControl(hintCharacter_.get(), name)) {
    // Rewound first, so a gesture that has played before starts from its beginning.
    gesture->time = gesture->rangeStart;
    gesture->Play();
  }
}

// Before the scene is loaded no gesture is found, so the answer is false and the first request
// goes through.
bool Gui_Board::IsHintCharacterBusy() const {
  return std::any_of(std::begin(kGestures), std::end(kGestures), [&](const char* name) {
    const Orix::AnimaControl* gesture = FindNamedControl(hintCharacter_.get(), name);
    return gesture != nullptr && gesture->IsPlaying();
  });
}

const Orix::AnimaControl* Gui_Board::HintGesture(const std::string& name) const {
  return FindNamedControl(hintCharacter_.get(), name);
}

void Gui_Board::UpdateF(float elapsed) {
  Stage::Widget::UpdateF(elapsed);
  characterScene_.OnUpdateF(elapsed);
  // Asks for a redraw at every update once the character is loaded, whether or not a gesture is
  // playing.
  if (hintCharacter_) MarkDirty();
}

void Gui_Board::DrawHintCharacter(Stage::Graphics* g) {
  if (g == nullptr || !hintCharacter_ || !IsVisible()) return;
  g->PushState();
  g->Translate(GetX(), GetY());
  g->SetColor(Color(255, 255, 255, 255));
  characterScene_.DrawScene(g, hintCharacter_.get());
  g->PopState();
}

// Returning false lets the point pass to what lies beneath. The popup's button is tested in the
// popup's coordinates: with the display at x 0 and the popup at 200, point 250 becomes 50. Once
// that button has joined buttons_, the display handles it itself.
bool Gui_Board::IsPointVisible(int x, int y) {
  // The open popup's own skip-puzzle button is the popup's to handle.
  Level_Board* popup = location_ != nullptr && location_->popupOpen ? location_->CurrentPopup() : nullptr;
  PSButtonWidget* popupSkip = popup != nullptr ? popup->GetSkipButton() : nullptr;
  if (popupSkip != nullptr && std::find(buttons_.begin(), buttons_.end(), popupSkip) == buttons_.end() &&
      popupSkip->Contains(x + GetX() - popup->GetX(), y + GetY() - popup->GetY()))
    return false;
  // While the menu is open the display takes every point.
  if (menuCount_ > 0) return true;
  // Inactive buttons count too, so a press on one does not fall through to the location below.
  return ButtonAt(x, y, false);
}

// The point is in the display's coordinates; each button's own visibility test gets it relative to
// that button's corner.
bool Gui_Board::ButtonAt(int x, int y, bool liveOnly) const {
  return std::any_of(buttons_.begin(), buttons_.end(), [&](PSButtonWidget* button) {
    return button->IsVisible() && (!liveOnly || button->IsActive()) && button->Contains(x, y) &&
           button->IsPointVisible(x - button->GetX(), y - button->GetY());
  });
}

bool Gui_Board::LiveButtonAt(int x, int y) {
  const Stage::TPoint<int> at = GetAbsPos(this);
  return ButtonAt(x - at.x, y - at.y, true);
}

// The hook is given screen coordinates, while the widget goes on with local ones. A press the hook
// takes goes no further.
void Gui_Board::MouseDown(int x, int y, int clickCount) {
  const Stage::TPoint<int> at = GetAbsPos(this);
  if (HookInterface* hook = LocationHook(); hook != nullptr && hook->OnMouseHook(x + at.x, y + at.y, true))
    return;
  Stage::Widget::MouseDown(x, y, clickCount);
}

void Gui_Board::ButtonDepress(int id) {
  switch (id) {
    case kMenuButton:
      ShowMenu(true);
      return;
    case kHintButton: {
      GameTrace("hud: hint");
      // Counted before the outcome is known, so a press that finds nothing to point at counts as
      // well.
      ++EditCurrentProfile().hintsUsed;
      Level_Board* popup = location_ != nullptr && location_->popupOpen ? location_->CurrentPopup() : nullptr;
      // With a popup open, the hint is its opening dialog played again, and the location's own
      // hint is not asked for.
      if (popup != nullptr) {
        location_->StartDialog(popup->BoardDirectory() + "Dialogs/dialog_begin.xml", true, true);
        return;
      }
      Vector2 target;
      // The target is used only when ShowLocationHint reports success.
      if (location_ != nullptr && ShowLocationHint(*location_, &target)) PointAtHint(target);
      return;
    }
    case kBackToMainMenu: {
      if (menu_ && menu_->IsShown()) menu_->Hide(MenuRoot());
      if (location_ != nullptr) {
        // Started before the buttons are worked out again: with the count back at 0, only the
        // location's state or a lock can still keep them off.
        location_->StartCompletedFX(true);
        location_->LowerPause();
      }
      menuCount_ = std::max(menuCount_ - 1, 0);
      ApplyButtonStates();
      return;
    }
    case kResume:
      ShowMenu(false);
      return;
    default:
      return;
  }
}

void Gui_Board::SetMenuButtonsEnabled(bool enabled) {
  // Enabled again, they are what the display's own state makes them: still
  // off while the menu counts as open (a window it opened shows).
  if (enabled) {
    ApplyButtonStates();
  } else {
    SetButtonsActive(false);
  }
}

std::string Gui_Board::GetGoalText() {
  Game_Board* game = location_ != nullptr ? location_->GetOwner() : nullptr;
  return game != nullptr ? game->GetGoalText() : std::string();
}

void Gui_Board::ResetAchievements() {
  if (AchievementManager* achievements = AchievementManager::Instance()) achievements->ResetAll();
}

// The display keeps ownership, so callers may attach the window to a parent but must not delete
// it.
Stage::Widget* Gui_Board::GetAchievementsWindow() {
  if (!achievementsWindow_) achievementsWindow_ = std::make_unique<Achievements::AchievementWnd>(this);
  return achievementsWindow_.get();
}

Stage::Widget* Gui_Board::GetGoalWindow() {
  Game_Board* game = location_ != nullptr ? location_->GetOwner() : nullptr;
  return game != nullptr ? game->GetGoalWindow() : nullptr;
}

void Gui_Board::OpenFirstPopup() {
  if (location_ != nullptr) location_->OpenFirstPopup();
}

HookInterface* Gui_Board::LocationHook() const {
  return location_;
}
