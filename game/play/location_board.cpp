#include "game/play/location_board.h"

#include <algorithm>

#include "engine/generator.h"
#include "engine/loading_progress.h"
#include "engine/vfs/paths.h"
#include "engine/vfs/string_table.h"
#include "framework/graphics.h"
#include "framework/view_rect.h"
#include "framework/widget_manager.h"
#include "game/app/achievement_events.h"
#include "game/app/game_app.h"
#include "game/app/game_app_event.h"
#include "game/app/game_objects_desc.h"
#include "game/app/game_structure.h"
#include "game/app/profile_access.h"
#include "game/app/screen_size.h"
#include "game/app/string_files.h"
#include "game/play/board_loading.h"
#include "game/play/content_check.h"
#include "game/play/game_board.h"
#include "game/play/level_board.h"
#include "game/screens/confirm_dialog.h"
#include "game/screens/filling_button.h"
#include "game/screens/menus.h"
#include "game/screens/menus_widgets.h"
#include "game/screens/review_window.h"
#include "platform/kd_file.h"

namespace {

constexpr float kMaxDim = 2.0f;
constexpr int kPausedDimAlpha = 150;

const LocationInfo* FindLocationInfo(const std::string& name) {
  GameApp* app = GameApp::Get();
  GameStructure* structure = app ? app->GetGameStructure() : nullptr;
  return structure ? structure->FindLocation(name) : nullptr;
}

// The application's first scene group (drawn over the widgets), or null.
Orix::SGxVecGroup* AppSceneRoot() {
  GameApp* app = GameApp::Get();
  return app ? app->GetOverGroup() : nullptr;
}

}  // namespace

LocationBoard::LocationBoard(Game_Board* owner, const std::string& name, Orix::LoadingProgress& progress)
    : owner_(owner),
      name_(name),
      dialogManager_(std::make_unique<GameDialog::DialogManager>(this)),
      sceneNode_(new Orix::SGxVecGroup) {
  dialogManager_->Resize(0, 0, ScreenSize::width, ScreenSize::height);
  AddWidget(dialogManager_.get());
  const LocationInfo* location = FindLocationInfo(name);
  currentLevel = GetResumeLevelIndex();
  popupIndex = GetLocationPopupIndex(name);
  if (!location) return;
  isFirstLocation = location->index == 0;
  locationIndex = location->index;
  // One step before the levels and one after them, and one for each level
  // kept once they are read (each counts its own construction as well).
  progress.AddToTotal(2);
  for (const LevelInfo& info : location->levels) {
    auto* board = new Level_Board(this, info, progress);
    if (info.popup) {
      if (IsProfileLevelSolved(name_, info.name.str())) {
        delete board;  // a solved popup gets no board at all
      } else {
        popups_.push_back(board);
      }
    } else {
      levels_.push_back(board);
      if (currentLevel < 0) currentLevel = static_cast<int>(levels_.size()) - 1;
    }
    if (!progress.Advance(0)) return;
  }
  progress.AddToTotal(static_cast<int32_t>(popups_.size() + levels_.size()));
  if (!AdvanceBoardLoading(progress)) return;
  for (Level_Board* popup : popups_) {
    if (!AdvanceBoardLoading(progress) || !popup->Init(progress)) return;
  }
  for (Level_Board* level : levels_) {
    if (!AdvanceBoardLoading(progress) || !level->Init(progress)) return;
    level->Resize(0, 0, ScreenSize::kDesignWidth, ScreenSize::kDesignHeight);
  }
  const int count = static_cast<int>(levels_.size());
  if (currentLevel < 0) currentLevel = count - 1;
  if (currentLevel >= count) currentLevel = 0;
  if (!AdvanceBoardLoading(progress)) return;
  SettleSolvedPopups(*location);
  LinkLevels();
  penalties_ = std::make_unique<PenaltyManager>();
  ShowBoard(CurrentLevel());
  // A close-up open when the location was left: the first one still
  // unsolved opens.
  if (popupIndex != -1) OpenFirstPopup();
}

LocationBoard::~LocationBoard() {
  if (Orix::SGxVecGroup* root = AppSceneRoot()) root->Remove(sceneNode_.get());
  SetProfileLocationTime(name_, seconds);
  if (dialogManager_) RemoveWidget(dialogManager_.get());
  DropTutorialCloseDialog();
  if (skipPuzzleDialog_) DetachQuestion(skipPuzzleDialog_.get());
  for (std::vector<Level_Board*>* list : {&levels_, &popups_}) {
    for (Level_Board* board : *list) {
      if (HasWidget(board)) RemoveWidget(board);
      delete board;
    }
    list->clear();
  }
}

Level_Board* LocationBoard::CurrentLevel() const {
  return currentLevel >= 0 && currentLevel < static_cast<int>(levels_.size()) ? levels_[currentLevel]
                                                                              : nullptr;
}

Level_Board* LocationBoard::CurrentPopup() const {
  return popupOpen && popupIndex >= 0 && popupIndex < static_cast<int>(popups_.size()) ? popups_[popupIndex]
                                                                                       : nullptr;
}

Level_Board* LocationBoard::ActiveBoard() const {
  Level_Board* popup = CurrentPopup();
  return popup ? popup : CurrentLevel();
}

void LocationBoard::ApplyHudButtons() {
  Gui_Board* hud = owner_ != nullptr ? owner_->GetHud() : nullptr;
  if (hud != nullptr) hud->ApplyButtonStates();
}

void LocationBoard::LinkLevels() {
  dialogStrings_ = std::make_shared<StringTable>();
  LoadStringFile("res/strings/Dialogs/Location_" + name_ + ".str.xml", *dialogStrings_);
  // Names, links and saved states take in the close-ups too
  // ("Cabinet.Letter"): what was found in one stays found.
  std::map<std::string, Sow::GameLinkable*> linkables;
  const std::vector<Level_Board*> boards = AllBoards();
  for (Level_Board* board : boards) board->QualifyNames(linkables);
  for (Level_Board* board : boards) board->ApplyLinks(linkables);
  for (Level_Board* board : boards) board->RestoreNormalState();
  for (Level_Board* board : boards) board->ResetTutorials();
  for (Level_Board* board : boards) board->CountHighlightObjects();
}

void LocationBoard::SettleSolvedPopups(const LocationInfo& location) {
  for (const LevelInfo& popup : location.levels) {
    if (!popup.popup || !IsProfileLevelSolved(name_, popup.name.str())) continue;
    for (Level_Board* level : levels_) {
      const auto opener = std::find_if(
          level->GetNormalObjects().begin(), level->GetNormalObjects().end(), [&](const auto& object) {
            return object->description && object->description->targetLevel == popup.name;
          });
      if (opener == level->GetNormalObjects().end()) continue;
      // The names are the levels' own still: the profile keeps those.
      const std::string& own = (*opener)->GetName();
      std::vector<std::string> finished = ProfileFinishedObjects(name_, level->BoardName());
      if (std::find(finished.begin(), finished.end(), own) == finished.end()) {
        finished.push_back(own);
        SetProfileFinishedObjects(name_, level->BoardName(), std::move(finished));
        Level_Board::GiveOwedEnd(popup);
      }
      break;
    }
  }
}

std::vector<Level_Board*> LocationBoard::AllBoards() const {
  std::vector<Level_Board*> boards = levels_;
  boards.insert(boards.end(), popups_.begin(), popups_.end());
  return boards;
}

void LocationBoard::ShowBoard(Level_Board* board) {
  if (!board) return;
  AddWidget(board);
  // The dialogs stay above the levels.
  if (dialogManager_) {
    RemoveWidget(dialogManager_.get());
    AddWidget(dialogManager_.get());
  }
  // Shown by a tap (a close-up opening): the tap's own point. What the
  // board puts under the resting pointer was not pressed: it gets no label
  // until a new press (Game_Board::TrackHover).
  if (owner_) {
    const Stage::TPoint<int> pointer = owner_->PointerNow();
    board->pointerInside = board->Contains(pointer.x, pointer.y);
  }
  // A complete board shown, or a live one again, sets the display's buttons.
  ApplyHudButtons();
}

void LocationBoard::HideBoard(Level_Board* board) {
  if (!board) return;
  // A board that goes keeps nothing on the pointer.
  board->DropCarriedObject(true);
  board->ResetObjects();
  if (HasWidget(board)) RemoveWidget(board);
  board->pointerInside = false;
  ApplyHudButtons();
}

GameObjectNormal* LocationBoard::FindPopupOpener(const std::string& popup) const {
  Level_Board* level = CurrentLevel();
  if (!level) return nullptr;
  for (const auto& object : level->GetNormalObjects()) {
    if (object->description && object->description->targetLevel.str() == popup) return object.get();
  }
  return nullptr;
}

int LocationBoard::WrapPopup(int index) const {
  const int count = static_cast<int>(popups_.size());
  if (index < 0) return count - 1;
  if (index >= count) return 0;
  return index;
}

void LocationBoard::TogglePopup(int step) {
  if (popups_.empty()) return;
  const bool wasOpen = popupOpen;
  const int old = popupIndex;
  popupIndex = old + (wasOpen ? step : 0);
  popupOpen = !popupOpen;
  const int wrapped = WrapPopup(popupIndex);
  if (wrapped == popupIndex && step != 0) popupOpen = true;
  popupIndex = wrapped;
  if (step == 0 && popups_[popupIndex]->IsSolved()) {
    popupIndex = WrapPopup(popupIndex + 1);
    popupOpen = false;
  }
  Gui_Board* hud = owner_ ? owner_->GetHud() : nullptr;
  // The old index may lie outside the list (the saved index of a longer one).
  Level_Board* oldPopup = old >= 0 && old < static_cast<int>(popups_.size()) ? popups_[old] : nullptr;
  if (PSButtonWidget* skip = oldPopup ? oldPopup->GetSkipButton() : nullptr) skip->SetActive(true);
  if (!wasOpen && popupOpen) {
    if (hud) hud->RaisePause();
    PlayMenuSound("SOUND_GUI_POPUP_LEVEL_OPEN");
    ShowBoard(popups_[popupIndex]);
    if (Level_Board* level = CurrentLevel()) level->SetSceneFade(true);
    return;
  }
  if (wasOpen && popupOpen) {
    HideBoard(oldPopup);
    ShowBoard(popups_[popupIndex]);
    return;
  }
  if (!wasOpen) return;  // stayed closed: nothing was shown
  if (hud) hud->LowerPause();
  if (oldPopup && !oldPopup->IsSolved()) PlayMenuSound("SOUND_GUI_POPUP_LEVEL_CLOSE");
  HideBoard(oldPopup);
  if (Level_Board* level = CurrentLevel()) level->SetSceneFade(false);
}

void LocationBoard::CloseSolvedPopup() {
  Level_Board* popup = CurrentPopup();
  if (!popup || !popup->IsSolved()) return;
  GameObjectNormal* opener = openingObject_ ? openingObject_ : FindPopupOpener(popup->BoardName());
  openingObject_ = nullptr;
  if (opener) opener->OnFound();
  TogglePopup(0);
}

void LocationBoard::OpenFirstPopup() {
  popupIndex = 0;
  TogglePopup(0);
}

void LocationBoard::StepLevel(bool forward) {
  if (CurrentPopup()) TogglePopup(0);
  HideBoard(CurrentLevel());
  const int count = static_cast<int>(levels_.size());
  if (count == 0) return;
  if (forward) {
    currentLevel = currentLevel + 1 >= count ? 0 : currentLevel + 1;
  } else {
    currentLevel = currentLevel <= 0 ? count - 1 : currentLevel - 1;
  }
  ShowBoard(CurrentLevel());
  if (dialogManager_) dialogManager_->Skip(true);
  LockHud(false);
}

void LocationBoard::GoToBoardByName(const std::string& name, GameObjectNormal* object) {
  for (size_t i = 0; i < levels_.size(); ++i) {
    if (static_cast<int>(i) == currentLevel || levels_[i]->BoardName() != name) continue;
    Level_Board* old = CurrentLevel();
    if (old) old->ResetObjects();
    fade = LevelSwitchFade{true, 0.0f, fade.duration, currentLevel};
    HideBoard(old);
    currentLevel = static_cast<int>(i);
    Stage::ResetClipToScreen();
    ShowBoard(CurrentLevel());
    PlayMenuSound("SOUND_JUMP_LEVEL");
    CurrentLevel()->Enter();
    if (dialogManager_) dialogManager_->Skip(true);
    return;
  }
  if (dialogManager_) dialogManager_->Skip(true);
  for (size_t i = 0; i < popups_.size(); ++i) {
    if (popups_[i]->BoardName() != name) continue;
    openingObject_ = object;
    // From another open close-up the location steps to this one: toggled as
    // from the level, the open one would stay on the screen counted closed.
    if (popupOpen && popupIndex != static_cast<int>(i)) {
      TogglePopup(static_cast<int>(i) - popupIndex);
      return;
    }
    popupIndex = static_cast<int>(i);
    TogglePopup(0);
    return;
  }
}

void LocationBoard::ToggleLens() {
  if (Level_Board* level = CurrentLevel()) level->ToggleLens();
}

void LocationBoard::CompleteActiveBoard() {
  if (Level_Board* popup = CurrentPopup()) {
    popup->ForceComplete();
    return;
  }
  Level_Board* level = CurrentLevel();
  if (level && !level->GetWinList().empty()) level->SetComplete(true);
}

void LocationBoard::CompleteLocation() {
  completed = true;
  if (GameApp* app = GameApp::Get()) app->MarkCurrentSceneCompleted();
  StartCompletedFX(false);
}

void LocationBoard::StartCompletedFX(bool toMainMenu) {
  if (Level_Board* level = CurrentLevel()) level->SetEffects(new BoardCompletedFX(level, toMainMenu));
  // The completed level plays out in the open.
  CloseReviewWnd();
}

void LocationBoard::SaveProgress() {
  // A close-up whose end has just given its reward is closed first: what is
  // saved holds its opening object found with it.
  CloseSolvedPopup();
  SaveLevelIndex();
  SaveAllStates();
}

void LocationBoard::SaveLevelIndex() {
  if (completed) {
    SetResumeLevelIndex(0);
    return;
  }
  SetResumeLevelIndex(currentLevel);
  // A close-up kept solved (its end still to play) counts as closed, as
  // once its end has played.
  const Level_Board* open = CurrentPopup();
  SetLocationPopupIndex(name_, open && !open->IsSolveKept() ? popupIndex : -1);
}

void LocationBoard::SaveAllStates() {
  for (Level_Board* board : AllBoards()) board->SaveNormalState();
  // A puzzle level of its own has its puzzle record once it is kept solved
  // (a save without the record writes nothing).
  for (Level_Board* level : levels_) {
    if (level->IsSolveKept()) level->SavePuzzleState();
  }
  for (Level_Board* popup : popups_) popup->SavePuzzleState();
  SaveProfilesIfDirty();
}

void LocationBoard::Shutdown() {
  // The location closes (a scene change, a cut-scene, the way out): what the
  // pointer carries goes back before anything is saved.
  LetGoOfCarried();
  CloseSolvedPopup();
  SaveLevelIndex();
  if (dialogManager_) {
    for (const GameDialog::PendingDialog& pending : dialogManager_->GetPendingDialogs())
      CommitEvent(pending.name);
    CommitEvent(dialogManager_->GetCurrentDialogName());
  }
  SaveAllStates();
  CloseReviewWnd();
}

void LocationBoard::CommitEvent(const std::string& name) {
  // No dialog running leaves no event to remember.
  if (name.empty()) return;
  PlayerProfile::AddLocationEvent(EditCurrentProfile(), name_, name);
  if (owner_) owner_->GetTaskList().OnEvent(name);
  Orix::GameAppEvent event{Orix::GameAppEvent::kDialogFinished, &name};
  Orix::Generator<Orix::GameAppEvent>::Instance().Send(event);
}

bool LocationBoard::StartDialog(const std::string& path, bool modal, bool optional) {
  if (path.empty() || path.back() == '/' || !dialogManager_) return false;
  if (AchievementEvents* achievements = GameAchievements()) achievements->OnDialogRequested(path);
  const std::string resolved = VFS::ResolvePath(path, "");
  if (unloadableDialogs_.count(resolved) != 0) return false;
  KDStat file;
  if (optional && kdStat(resolved.c_str(), &file) != 0) return false;
  int status = 0;
  const bool started = dialogManager_->TryStartDialog(resolved, modal, &status);
  // The file could not be read or was refused (and said so): reading it
  // again, now or at the next ask, gives the same answer.
  if (!started && status == GameDialog::DialogManager::kNotLoaded) unloadableDialogs_.insert(resolved);
  if (started) {
    LockHud(true);
    hudLockedByDialog_ = true;
  }
  return started;
}

void LocationBoard::ShowMinigameHint(const std::string& text) {
  if (dialogManager_) dialogManager_->ShowMinigameHint(text);
}

bool LocationBoard::IsDialogRunning() {
  return dialogManager_ && dialogManager_->IsBusy(true);
}

const std::string& LocationBoard::HeldItemId() const {
  static const std::string none;
  return owner_ != nullptr ? owner_->HeldItemId() : none;
}

void LocationBoard::ReturnHeldItem(int n) {
  if (owner_ != nullptr) owner_->ReturnHeldItem(n);
}

bool LocationBoard::LetGoOfCarried() {
  const bool held = !HeldItemId().empty();
  if (held) ReturnHeldItem(0);
  Level_Board* board = ActiveBoard();
  const bool dropped = board != nullptr && board->DropCarriedObject(true);
  return held || dropped;
}

bool LocationBoard::LetGoOverHud(int x, int y) {
  Gui_Board* hud = owner_ != nullptr ? owner_->GetHud() : nullptr;
  if (hud == nullptr) return false;
  // Where a tap would press one of the display's buttons.
  const Stage::TPoint<int> at = hud->GetAbsPos(hud);
  if (!hud->IsPointVisible(x - at.x, y - at.y)) return false;
  return LetGoOfCarried();
}

bool LocationBoard::OnMouseHook(int x, int y, bool /*down*/) {
  if (IsPaused()) return false;
  // Over a button of the heads-up display the held item goes back as the
  // press lands, and nothing else answers that press or its release: neither
  // what lies beneath nor the button. A carried object goes back too; the
  // button pressed still answers.
  const bool held = !HeldItemId().empty();
  if (LetGoOverHud(x, y) && held) return true;
  // A dialog that opened while the press was held leaves its release alone.
  if (!IsDialogRunning() || !dialogManager_->SawPress()) return false;
  // A press or release on a live button of the heads-up display beside the
  // dialog's words is the button's: the dialog's line stays (behind the
  // menu that button opens, as behind the one a lost focus opens). One on
  // the words is the dialog's, whatever lies beneath them.
  // So is one on the belt pack beside a tutorial's words (a text that lets
  // taps reach the scene); beside any other text the belt pack's press is
  // the dialog's (DialogTakesPress).
  const bool onWords = dialogManager_->IsTextAt(x, y);
  Gui_Board* hud = owner_ != nullptr ? owner_->GetHud() : nullptr;
  if (!onWords && hud != nullptr && hud->LiveButtonAt(x, y)) return false;
  if (!onWords && dialogManager_->CurrentTextPassesClicks() && owner_ != nullptr && owner_->BeltPackAt(x, y))
    return false;
  const bool handled = onWords || dialogManager_->HitTest(x, y) != nullptr;
  if (dialogManager_->CloseFinishedDialog()) EndDialogByTap();
  return handled;
}

void LocationBoard::EndDialogByTap() {
  // Not this press's repeats.
  if (Stage::WidgetManager* manager = GetManager()) manager->GiveSeriesAway();
  dialogManager_->Skip(false);
  if (Level_Board* popup = CurrentPopup()) {
    if (popup->GetEffects()) popup->GetEffects()->Reverse();
  }
}

bool LocationBoard::DialogTakesPress(int x, int y) const {
  if (IsPaused() || !dialogManager_ || !dialogManager_->IsBusy(true) || !dialogManager_->SawPress())
    return false;
  return dialogManager_->IsElementAt(x, y) || !dialogManager_->CurrentTextPassesClicks();
}

void LocationBoard::DialogTapped(int x, int y) {
  if (IsPaused() || !dialogManager_ || !dialogManager_->IsBusy(true) || !dialogManager_->SawPress()) return;
  if (dialogManager_->CloseFinishedDialog()) {
    EndDialogByTap();
    return;
  }
  // An earlier text steps on as under a tap on the dialogs themselves,
  // which take every tap while another text follows; the last one ends by
  // a tap only as above.
  if (dialogManager_->IsPointVisible(x, y)) dialogManager_->MouseButtonUp(x, y, 0, 1);
}

void LocationBoard::OnHook(int kind) {
  if (kind != Level_Board::kSkipPuzzleButton) return;
  if (!skipPuzzleDialog_) {
    skipPuzzleDialog_ = std::make_unique<ConfirmSkipPuzzleDlg>(
        [this](bool keepPuzzle) { OnSkipPuzzleResult(keepPuzzle); }, false);
  }
  if (!skipPuzzleDialog_->GetParent()) ShowQuestion(skipPuzzleDialog_.get());
}

void LocationBoard::OnSkipPuzzleResult(bool keepPuzzle) {
  Level_Board* active = ActiveBoard();
  if (!active) return;
  if (!keepPuzzle) {
    active->ForceComplete();
    // Solved by skipping: the achievements for solving it do not count it.
    MarkPuzzleSkipped();
    return;
  }
  // The tap that asked emptied the button; kept, it is full again at once.
  if (auto* button = dynamic_cast<CFillingButton*>(active->GetSkipButton())) button->Fill();
}

// The questions take the whole screen: they go on top of the widget tree, as
// the in-game menu does, over the heads-up display that would otherwise take
// their touches.
void LocationBoard::ShowQuestion(Stage::Widget* question) {
  // Nothing under the question is played meanwhile: what the pointer
  // carries goes back, as it does when the menu opens.
  LetGoOfCarried();
  Stage::WidgetContainer* root = MenuRoot();
  (root ? root : this)->AddWidget(question);
  HoldForQuestion();
}

bool LocationBoard::QuestionStands() const {
  if (skipPuzzleDialog_ && skipPuzzleDialog_->GetParent() != nullptr) return true;
  return tutorialCloseDialog_ != nullptr && tutorialCloseDialog_->GetParent() != nullptr &&
         CurrentProfile().progress.tutorialAnswer == -1;
}

void LocationBoard::HoldForQuestion() {
  const bool stands = QuestionStands();
  if (stands == questionHold_) return;
  questionHold_ = stands;
  if (stands) {
    RaisePause();
  } else {
    LowerPause();
  }
  ApplyHudButtons();
}

void LocationBoard::DetachQuestion(Stage::Widget* question) {
  if (Stage::WidgetContainer* parent = question->GetParent()) parent->RemoveWidget(question);
}

void LocationBoard::ShowTutorialCloseDialog() {
  if (tutorialCloseDialog_ || !isFirstLocation || CurrentProfile().progress.tutorialAnswer != -1) return;
  tutorialCloseDialog_ = new TutorialCloseDlg;
  ShowQuestion(tutorialCloseDialog_);
}

void LocationBoard::DropTutorialCloseDialog() {
  if (!tutorialCloseDialog_) return;
  DetachQuestion(tutorialCloseDialog_);
  delete tutorialCloseDialog_;
  tutorialCloseDialog_ = nullptr;
}

void LocationBoard::LockHud(bool lock) {
  if (owner_) owner_->LockHud(lock);
}

void LocationBoard::AddedToManager(Stage::WidgetManager* manager) {
  SGxWidget::AddedToManager(manager);
  if (owner_) owner_->GetTaskList().Load("res/locations", name_);
  if (owner_ && !tasksChecked_) {
    tasksChecked_ = true;
    TellTaskListFaults(owner_->GetTaskList(), *this);
  }
  // What the restored levels hold already is told to the task list.
  for (Level_Board* board : AllBoards()) board->SyncTaskList();
  if (Level_Board* level = CurrentLevel()) {
    level->Enter();
    if (level->GetEffects()) level->GetEffects()->SetActive(true);
  }
  if (Orix::SGxVecGroup* root = AppSceneRoot()) {
    root->Remove(sceneNode_.get());  // once, however often the board is added
    root->Add(sceneNode_.get());
  }
  seconds = 0.0f;
}

void LocationBoard::UpdateF(float elapsed) {
  const float dt = elapsed * 0.01f;
  if (fade.active && fade.elapsed == fade.duration) {
    fade = LevelSwitchFade{false, 0.0f, fade.duration, -1};
  } else if (fade.active) {
    fade.elapsed = std::min(fade.elapsed + dt, fade.duration);
  }
  dim = std::clamp(dim + (Dims() ? dt : -dt), 0.0f, kMaxDim);
  // Marks run out on frame time even while the rest of the location waits.
  if (penalties_) penalties_->Update(dt);
  // A question answered (or closed) gives back the pause it held.
  HoldForQuestion();
  if (IsPaused()) return;
  seconds += dt;
  if (tutorialCloseDialog_ && CurrentProfile().progress.tutorialAnswer != -1) DropTutorialCloseDialog();
  if (dialogManager_ && dialogManager_->IsBusy(false)) {
    if (!dialogManager_->IsBusy(true)) {
      LockHud(false);
      hudLockedByDialog_ = false;
      if (hintRefillPending && owner_) {
        hintRefillPending = false;
        owner_->FillHintButton();
      }
    }
  } else {
    // A dialog with nothing to show ends on the update it starts in.
    if (hudLockedByDialog_) {
      LockHud(false);
      hudLockedByDialog_ = false;
    }
    if (hintRefillPending && owner_) {
      hintRefillPending = false;
      owner_->FillHintButton();
    }
    // A belt-pack item in hand: the hidden-object level lets go of the
    // object the pointer carries.
    Level_Board* level = CurrentLevel();
    if (!HeldItemId().empty() && level && level->BoardKind() == LevelInfo::kHiddenObject)
      level->DropCarriedObject();
  }
  // The hint button is off while the level shown starts. A level left
  // before its start ended never hands over: the level shown after it, past
  // its own start, turns the button on again.
  Level_Board* level = CurrentLevel();
  if (level && owner_ && level->GetEffects())
    owner_->SetHintButtonDisabled(level->GetEffects()->kind == BoardFX::kStarted);
  CloseSolvedPopup();
  SGxWidget::UpdateF(elapsed);
}

void LocationBoard::DrawAll(Stage::ModalFlags* flags, Stage::Graphics* g) {
  // The fade, the dim and the marks lie over the levels and their dialogs.
  SGxWidget::DrawAll(flags, g);
  if (!g) return;
  g->PushState();
  if (fade.active && fade.previousLevel >= 0 && fade.previousLevel < static_cast<int>(levels_.size()) &&
      fade.duration > 0.0f) {
    // The old level fades out over the new one.
    const int alpha = 255 - static_cast<int>(255.0f * fade.elapsed / fade.duration);
    levels_[fade.previousLevel]->DrawFadingOut(g, alpha);
  }
  const int alpha = DimAlpha();
  if (alpha > 0) {
    g->SetColor(Color(0, 0, 0, alpha));
    g->FillRect(0, 0, ScreenSize::kDesignWidth, ScreenSize::kDesignHeight);
  }
  if (penalties_) {
    // Marks stand at their board point whatever the view's pan and zoom.
    const bool viewWasOn = Stage::IsViewTransformApplied();
    Stage::ApplyViewTransform(true);
    penalties_->Draw(g);
    if (!viewWasOn) Stage::ApplyViewTransform(false);
  }
  g->PopState();
}

bool LocationBoard::Dims() const {
  return dimEnabled && IsPaused() && !HeldOnlyForQuestion();
}

int LocationBoard::DimAlpha() const {
  if (Dims() && dim == kMaxDim) return kPausedDimAlpha;
  if (dim <= 0.0f) return 0;
  return std::clamp(static_cast<int>(dim * 0.5f * kPausedDimAlpha), 0, kPausedDimAlpha);
}
