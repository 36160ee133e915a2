/*
 * Puts the screen of a played location together, runs it frame by frame and hands the
 * application's requests on to the parts. Create checks the location before building it; the
 * constructor then adds the location board, the display, the belt pack and the upgrade panel, and
 * may stop between them, so the methods test each part before using it. UpdateF moves the timers,
 * the pointer and the held item, and DrawAll paints from those values. The pause flag and the
 * focus hold are kept apart: the first only changes the dimming, the second raises the location's
 * pause count.
 */
#include "game/play/game_board.h"

#include <algorithm>

#include "engine/loading_progress.h"
#include "engine/vfs/paths.h"
#include "framework/app_base.h"
#include "framework/graphics.h"
#include "framework/view_rect.h"
#include "framework/widget_manager.h"
#include "game/app/belt_pack_items.h"
#include "game/app/content_errors.h"
#include "game/app/game_app.h"
#include "game/app/game_structure.h"
#include "game/app/profile_access.h"
#include "game/app/screen_size.h"
#include "game/play/belt_pack_grant.h"
#include "game/play/board_loading.h"
#include "game/play/content_check.h"
#include "game/play/game_object_normal.h"
#include "game/play/level_board.h"
#include "game/play/location_board.h"
#include "game/play/special_names.h"
#include "game/screens/filling_button.h"
#include "game/screens/menus_widgets.h"

Game_Board::Game_Board(const std::string& locationName, Orix::LoadingProgress& progress)
    : name_(locationName) {
  // Two steps of its own: the location board made, then the heads-up display.
  progress.AddToTotal(2);
  location_ = new LocationBoard(this, locationName, progress);
  AddWidget(location_);
  if (!AdvanceBoardLoading(progress)) return;

  const GameApp* app = GameApp::Get();
  const GameStructure* structure = app ? app->GetGameStructure() : nullptr;
  const LocationInfo* info = structure ? structure->FindLocation(locationName) : nullptr;
  // The index falls back to 0 when the application, its structure or the location's record is not
  // there.
  hud_ = new Gui_Board(info ? info->index : 0, progress, location_);
  AddWidget(hud_);
  hud_->SetHintButtonDisabled(true);
  // A close-up restored open counts as opened: closing it lowers this again.
  if (location_->CurrentPopup()) hud_->RaisePause();
  if (!AdvanceBoardLoading(progress)) return;

  if (BeltPackItemTable* items = GameBeltPackItems()) {
    LoadBeltPackItems(*items, kBeltPackItemsFile, locationName);
    // Items that are not kept between visits leave the inventory.
    DropDontSaveItems(*items);
  }
  // Everything the location's files name is known now (its belt-pack items last).
  TellLocationContentFaults(*location_);
  // The belt pack gets a plain pointer to this host, so the host is made first and has to outlive
  // it.
  beltPackHost_ = std::make_unique<LocationBeltPackHost>(location_);
  beltPack_ = std::make_shared<Orix::BeltPackWidget>(beltPackHost_.get());
  beltPack_->Resize(
      Orix::BeltPackWidget::PlaceOnScreen(ScreenSize::width, ScreenSize::height, ScreenSize::retina));
  if (Stage::Image* background = MenuImage("IMAGE_BELTPACK_BACKGROUND")) beltPack_->SetBackground(background);
  AddWidget(beltPack_.get());
  // Instant only for the start: UpdateF switches it off once beltPackStartTimer has run out.
  beltPack_->SetInstant(true);
  upgrade_ = new CUpgradeGUI;
  upgrade_->LoadSkins();
  AddWidget(upgrade_.get());
}

Game_Board::~Game_Board() {
  if (GetParent()) GetParent()->RemoveWidget(this);
  // goalWindow_ is freed with the members, after this body, so the window has to leave its parent
  // first.
  if (goalWindow_ && goalWindow_->GetParent()) goalWindow_->GetParent()->RemoveWidget(goalWindow_.get());
  if (location_) {
    // The board owns the location board and the display through plain pointers. Each is taken off
    // the widget list before it is deleted, so that the list keeps no pointer to a freed widget.
    RemoveWidget(location_);
    delete location_;
  }
  if (hud_) {
    RemoveWidget(hud_);
    delete hud_;
  }
  if (beltPack_) RemoveWidget(beltPack_.get());
  beltPack_.reset();
  if (upgrade_) {
    RemoveWidget(upgrade_.get());
    // Comes before SaveProfilesIfDirty at the end, so that what the panel writes to the profile
    // can still be saved there.
    upgrade_->SaveToProfile();
    upgrade_.reset();
  }
  // The belt pack goes with the board and takes every picture node along.
  ReleaseBeltPackNodes("");
  SaveProfilesIfDirty();
}

PlayedLocation* Game_Board::Create(const std::string& locationName, Orix::LoadingProgress& progress) {
  const GameApp* app = GameApp::Get();
  const GameStructure* structure = app ? app->GetGameStructure() : nullptr;
  const LocationInfo* info = structure ? structure->FindLocation(locationName) : nullptr;
  // Only a level with popup 0 counts here: a location made of close-ups alone is refused as having
  // no levels.
  const bool hasLevel = info && std::any_of(info->levels.begin(), info->levels.end(),
                                            [](const LevelInfo& level) { return level.popup == 0; });
  if (!hasLevel) {
    ReportContentError("location %s has no levels; it is not opened", locationName.c_str());
    return nullptr;
  }
  // Its levels (close-ups too) are played together: one that cannot be
  // played leaves the location without an end.
  for (const LevelInfo& level : info->levels) {
    if (level.IsPlayable()) continue;
    ReportContentError("location %s: level %s cannot be played (%s); the location is not opened",
                       locationName.c_str(), level.name.c_str(), level.damage.c_str());
    return nullptr;
  }
  return new Game_Board(locationName, progress);
}

void Game_Board::Shutdown() {
  // The application shuts a board down before it closes and again on its way out.
  if (shutDown_) return;
  shutDown_ = true;
  if (upgrade_) upgrade_->SaveToProfile();
  if (location_) location_->Shutdown();
}

void Game_Board::SaveProgress() {
  if (location_) location_->SaveProgress();
}

int Game_Board::GetPauseCount() const {
  return location_ ? location_->pauseCount : 0;
}

void Game_Board::SetPauseCount(int count) {
  // Held at 0 or above, so one lowering too many cannot leave a negative count that would swallow
  // the next pause.
  if (location_) location_->pauseCount = std::max(count, 0);
}

bool Game_Board::GetPausedFlag() const {
  return pausedFlag_;
}

void Game_Board::SetPausedFlag(bool paused) {
  // Besides being stored, the flag turns off this board's own pause dimming: UpdateF and
  // PauseDimAlpha both test it.
  pausedFlag_ = paused;
  if (location_) location_->dimEnabled = paused;
}

void Game_Board::LockHud(bool lock) {
  if (hud_ && !hud_->IsPaused()) hud_->LockButtons(lock);
}

void Game_Board::StepLevel(bool forward) {
  if (location_) location_->StepLevel(forward);
}

void Game_Board::TogglePopup(int step) {
  if (location_) location_->TogglePopup(step);
}

void Game_Board::CompleteActiveBoard() {
  if (location_) location_->CompleteActiveBoard();
}

void Game_Board::ToggleLens() {
  if (location_) location_->ToggleLens();
}

void Game_Board::OpenFirstPopup() {
  if (location_) location_->OpenFirstPopup();
}

void Game_Board::FocusLost(bool windowShown) {
  // With the window hidden the in-game menu is tried first. If it shows, no focus hold is taken,
  // and FocusBack later has nothing to lower.
  if (!windowShown && hud_ && hud_->GetMenu()) {
    hud_->ShowMenu(true);
    if (hud_->GetMenu()->IsShown()) return;
  }
  // The hold is taken once however often the focus is reported lost: two calls here and one
  // FocusBack leave the pause count as it was.
  if (focusHold_ || !location_) return;
  focusHold_ = true;
  location_->RaisePause();
}

void Game_Board::FocusBack() {
  if (!focusHold_) return;
  focusHold_ = false;
  if (location_) location_->LowerPause();
}

void Game_Board::LetGoOfCarried() {
  if (location_) location_->LetGoOfCarried();
}

void Game_Board::OnDiamondPicked(float x, float y) {
  if (upgrade_) upgrade_->PickDiamond(x, y);
}

void Game_Board::OnAnimaFinished(const std::string& name) {
  if (!upgrade_) return;
  if (name == kFinalPuzzleAnima) {
    upgrade_->CompleteSet();
  } else if (name == kWinAnima) {
    upgrade_->RemoveDiamonds();
  }
}

void Game_Board::OnDialogFinished(const std::string& path) {
  // Stands ahead of the returns below, so the task list hears of a dialog whatever level is
  // active.
  taskList_.OnEvent(path);
  Level_Board* active = location_ ? location_->ActiveBoard() : nullptr;
  if (!active || active->BoardName() != special_names::kFirstIslandLevel) return;
  // The level's folder may be given with or without "." and ".." in it.
  const std::string& directory = active->BoardDirectory();
  // Two spellings of the same file are compared. This one joins folder and name as they stand; the
  // next resolves the folder first and makes sure a slash stands between them.
  const std::string plain = VFS::ResolvePath(directory + special_names::kFirstIslandBeginDialog, "");
  const std::string resolved = VFS::ResolvePath(
      VFS::AddTrailingSlash(VFS::ResolvePath(directory, "")) + special_names::kFirstIslandBeginDialog, "");
  if (path != plain && path != resolved) return;
  for (const auto& object : active->GetNormalObjects()) {
    if (object->GetName() != special_names::kFirstIslandDummy) continue;
    object->OnFound();
    // Only the first object of that name is found, unlike MarkObjectFound, which goes through the
    // whole list.
    break;
  }
  if (hud_) hud_->PlayHintCharacterAnima(special_names::kFirstIslandHintAnima);
}

void Game_Board::MarkObjectFound(const PooledString& name) {
  Level_Board* active = location_ ? location_->ActiveBoard() : nullptr;
  if (!active) return;
  for (const auto& object : active->GetNormalObjects()) {
    // No break here: objects sharing one description path are all found. An object without a
    // description is passed over.
    if (object->description && object->description->path == name) object->OnFound();
  }
}

GoalWnd* Game_Board::GetGoalWindow() {
  // Made once and kept: CloseGoalWindow only detaches it, so later calls return the same window.
  if (!goalWindow_) goalWindow_ = std::make_unique<GoalWnd>(this);
  return goalWindow_.get();
}

void Game_Board::CloseGoalWindow(Stage::Widget* window) {
  // Only taken off the screen: the board keeps it for the next time. The
  // in-game menu it was opened from comes back.
  if (window && window->GetParent()) window->GetParent()->RemoveWidget(window);
  if (hud_) hud_->ShowMenu(true);
}

void Game_Board::FillHintButton() {
  if (hud_) hud_->FillHintButton();
}

void Game_Board::FillSkipPuzzleButton() {
  Level_Board* active = location_ ? location_->ActiveBoard() : nullptr;
  // The cast gives null for a missing button as well as for one of another type, and then nothing
  // is filled.
  if (auto* button = active ? dynamic_cast<CFillingButton*>(active->GetSkipButton()) : nullptr)
    button->Fill();
}

void Game_Board::FillHintAndSkipButtons() {
  FillHintButton();
  FillSkipPuzzleButton();
}

void Game_Board::AddBeltPackItem(const std::string& itemId, int count) {
  Level_Board* active = location_ ? location_->ActiveBoard() : nullptr;
  if (!active) return;
  const int32_t* rect = active->GetInfo().board.rect;
  // The rectangle is x, y, width, height, and the item is given at its centre: 100, 50, 800, 601
  // gives 500 and 350, as the halves are whole numbers. Without a positive width and height the
  // centre of the standard board is taken.
  const bool sized = rect[2] > 0 && rect[3] > 0;
  // In floats: a board file's rectangle may lie anywhere an int reaches.
  const float x =
      sized ? static_cast<float>(rect[0]) + static_cast<float>(rect[2] / 2) : Stage::kBoardWidth / 2.0f;
  const float y =
      sized ? static_cast<float>(rect[1]) + static_cast<float>(rect[3] / 2) : Stage::kBoardHeight / 2.0f;
  GiveBeltPackItem(itemId, count, x, y);
}

void Game_Board::SetHintButtonDisabled(bool disabled) {
  if (hud_) hud_->SetHintButtonDisabled(disabled);
}

void Game_Board::CompleteLocation() {
  if (location_) location_->StartCompletedFX(true);
}

std::string Game_Board::GetGoalText() const {
  Level_Board* popup = location_ ? location_->CurrentPopup() : nullptr;
  // An open close-up's own goal text goes before the task list's, but only when it has one.
  if (popup && !popup->GetInfo().goalText.empty()) return popup->GetInfo().goalText;
  return taskList_.CurrentText();
}

Stage::TPoint<int> Game_Board::PointerNow() const {
  const Stage::AppBase* app = Stage::AppBase::Get();
  // Without an application there is no widget manager to ask, so the point of the last update
  // serves.
  if (app == nullptr) return Stage::TPoint<int>(static_cast<int>(pointerX), static_cast<int>(pointerY));
  const Stage::WidgetManager* manager = app->GetWidgetManager();
  return Stage::TPoint<int>(manager->GetLastMouseX(), manager->GetLastMouseY());
}

void Game_Board::UpdateF(float elapsed) {
  panelWatch.Update();
  SGxWidget::UpdateF(elapsed);
  // Elapsed time comes in hundredths of a second, while the timers here count seconds: 1.6 becomes
  // 0.016.
  const float dt = elapsed * 0.01f;
  if (beltPackStartTimer > 0.0f) {
    // Cut off at exactly 0, which the next branch tests for: 0.01 left and a dt of 0.016 give 0,
    // and the following frame ends the instant mode. The -1 set there then keeps both branches
    // from running again.
    beltPackStartTimer = std::max(beltPackStartTimer - dt, 0.0f);
  } else if (beltPackStartTimer == 0.0f) {
    if (beltPack_) beltPack_->SetInstant(false);
    beltPackStartTimer = -1.0f;
  }
  // The location dims while paused by anything but a pause event or a
  // question (which darkens the screen itself).
  const bool dimming =
      location_ && location_->IsPaused() && !location_->HeldOnlyForQuestion() && !pausedFlag_;
  // Moves by dt either way, so a pause lifted halfway brightens from where it stood instead of
  // jumping.
  pauseDim = std::clamp(pauseDim + (dimming ? dt : -dt), 0.0f, 1.0f);
  const Stage::TPoint<int> pointer = PointerNow();
  // Set before UpdateHeldItem, which puts the dragged picture at this point; set later, the item
  // would trail the pointer by a frame.
  pointerX = static_cast<float>(pointer.x);
  pointerY = static_cast<float>(pointer.y);
  UpdateHeldItem();
  taskList_.Update(dt);
  UpdateCursor();
  TrackHover(dt);
  // The fade from black stands still while the location is paused and goes on from there.
  if (!location_ || !location_->IsPaused()) fadeInElapsed = std::clamp(fadeInElapsed + dt, 0.0f, fadeInTime);
  MarkDirty();
}

void Game_Board::DrawAll(Stage::ModalFlags* flags, Stage::Graphics* g) {
  // The child widgets are painted first, so everything below lies over them, later steps over
  // earlier ones: the pause black comes last and covers the fade and the effects too.
  SGxWidget::DrawAll(flags, g);
  if (!g) return;
  if (hud_) hud_->DrawHintCharacter(g);
  // The dragged item goes over the display, the belt pack and the character.
  if (Orix::BeltPackItemNode* held = beltPack_ ? beltPack_->HeldNode() : nullptr) DrawScene(g, held);
  g->PushState();
  DrawHoverPopup(g);
  if (fadeInElapsed < fadeInTime) {
    // Fully black at the start and clear at fadeInTime: after 0.5 of 2 seconds the alpha is 191.
    // The test above also keeps a fadeInTime of 0 from being divided by.
    g->SetColor(Color(0, 0, 0, static_cast<int>(255.0f - fadeInElapsed / fadeInTime * 255.0f)));
    g->FillRect(0, 0, ScreenSize::kDesignWidth, ScreenSize::kDesignHeight);
  }
  if (Level_Board* active = location_ ? location_->ActiveBoard() : nullptr) {
    if (const BoardFXPtr effects = active->GetEffects()) effects->Draw(*active, g);
  }
  if (const int alpha = PauseDimAlpha(); alpha > 0) {
    g->SetColor(Color(0, 0, 0, alpha));
    g->FillRect(0, 0, ScreenSize::kDesignWidth, ScreenSize::kDesignHeight);
  }
  g->PopState();
}

int Game_Board::PauseDimAlpha() const {
  if (location_ && location_->IsPaused() && !location_->HeldOnlyForQuestion() && !pausedFlag_ &&
      pauseDim == 1.0f)
    return kPauseDimAlpha;
  // Follows the ramp in both directions, halfway giving 110 of 220, so the black also fades out
  // after the pause has ended.
  return std::clamp(static_cast<int>(pauseDim * kPauseDimAlpha), 0, kPauseDimAlpha);
}

void Game_Board::Resize(int x, int y, int width, int height) {
  // The location board and the display take the same rectangle as this widget; the belt pack is
  // not moved here and keeps the place worked out from ScreenSize in the constructor.
  Stage::Widget::Resize(x, y, width, height);
  if (location_) location_->Resize(x, y, width, height);
  if (hud_) hud_->Resize(x, y, width, height);
}
