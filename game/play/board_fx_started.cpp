#include <algorithm>

#include "game/app/profile_access.h"
#include "game/play/board_fx.h"
#include "game/play/board_normal_fx.h"
#include "game/play/board_puzzle_fx.h"
#include "game/play/board_sp_puzzle_fx.h"
#include "game/screens/menus_widgets.h"

namespace {
constexpr char kSpecialPuzzleLevel[] = "Storm_puzzle_door";
constexpr char kBeginDialog[] = "Dialogs/dialog_begin.xml";
constexpr char kTutorialDummy[] = "1st_island.Fedan_dummy";
}  // namespace

void BoardFXHost::PlayBoardSound(const std::string& id) {
  PlayMenuSound(id);
}

BoardStartedFX::BoardStartedFX(BoardFXHost* host) : BoardFX(host, kStarted) {
  if (!host) return;
  if (host->BoardKind() == 1) {
    next = new BoardNormalFX(host);
  } else if (host->BoardKind() == 2) {
    if (host->BoardName() == kSpecialPuzzleLevel) {
      next = new BoardSpPuzzleFX(host);
    } else {
      next = new BoardPuzzleFX(host);
    }
  }
}

void BoardStartedFX::SetActive(bool on) {
  active = on;
  if (next && board && board->IsBeginDialogPending()) next->SetActive(on);
}

void BoardStartedFX::Update(BoardFXHost& host, float seconds) {
  // The hand-over below releases the board's reference to this object.
  const BoardFXPtr self(this);
  host.UpdateObjects(seconds);
  if (elapsed == 0.0f && active) host.PlayBoardSound("SOUND_GUI_LEVEL_BEGIN");
  elapsed = std::clamp(elapsed + seconds, 0.0f, duration);
  if (elapsed != duration) return;

  if (host.IsBeginDialogPending()) {
    // The goal text ends every dialog on the screen: the dialog a tap in
    // the close-up's first moments started plays out first.
    const bool showsGoal = host.BoardKind() == 2 && !host.IsSolved();
    if (showsGoal && TapDialogRunning(host)) return;
    host.StartOptionalDialog(host.BoardDirectory() + kBeginDialog, false);
    MarkProfileLevelVisited(host.BoardLocationName(), host.BoardName());
    host.ClearBeginDialogPending();
    if (showsGoal) host.ShowGoalAsMinigameHint();
    return;  // the hand-over comes on a later frame
  }
  const int32_t tutorialAnswer = CurrentProfile().progress.tutorialAnswer;
  if (host.IsFirstLocation() && tutorialAnswer == -1) {
    if (host.IsModalDialogRunning()) return;
    host.FinishObjectAtOnce(kTutorialDummy);
    host.ShowTutorialCloseDialog();
    return;
  }
  if (host.IsModalDialogRunning() && tutorialAnswer != 0) return;
  host.SetEffects(next);
  host.SetHintButtonDisabled(false);
}

BoardFX* BoardStartedFX::PointerMode(BoardFXHost& board) const {
  return next && board.IsLocationPopup(board.BoardName()) ? next.get() : nullptr;
}

unsigned BoardStartedFX::PlayingKind() const {
  const BoardFX* mode = board != nullptr ? PointerMode(*board) : nullptr;
  return mode != nullptr ? mode->kind : kind;
}

void BoardStartedFX::MouseMove(BoardFXHost& board) {
  if (BoardFX* mode = PointerMode(board)) mode->MouseMove(board);
}

void BoardStartedFX::MouseDrag(BoardFXHost& board, int x, int y) {
  dragging = true;
  if (BoardFX* mode = PointerMode(board)) mode->MouseDrag(board, x, y);
}

void BoardStartedFX::MouseDown(BoardFXHost& board, int x, int y) {
  BoardFX::MouseDown(board, x, y);
  BoardFX* mode = PointerMode(board);
  if (mode == nullptr) return;
  const std::string before = board.RunningDialogName();
  mode->MouseDown(board, x, y);
  NoteTapDialog(board, before);
}

void BoardStartedFX::MouseUp(BoardFXHost& board, int zero, int x, int y, int button) {
  BoardFX* mode = PointerMode(board);
  if (mode == nullptr) return;
  const std::string before = board.RunningDialogName();
  mode->MouseUp(board, zero, x, y, button);
  NoteTapDialog(board, before);
}

void BoardStartedFX::NoteTapDialog(const BoardFXHost& board, const std::string& before) {
  const std::string now = board.RunningDialogName();
  if (!now.empty() && now != before) tapDialog = now;
}

bool BoardStartedFX::TapDialogRunning(const BoardFXHost& board) {
  if (!tapDialog.empty() && board.RunningDialogName() == tapDialog) return true;
  tapDialog.clear();
  return false;
}

void BoardStartedFX::Draw(BoardFXHost& host, Stage::Graphics* g) {
  if (next && host.BoardKind() == 2) next->Draw(host, g);
}

void BoardStartedFX::Reverse() {
  if (next) next->Reverse();
}

bool BoardStartedFX::LetGoOfCarried(BoardFXHost& board, bool withSound) {
  return next != nullptr && next->LetGoOfCarried(board, withSound);
}

void BoardStartedFX::Init(BoardFXHost& host) {
  if (next) next->Init(host);
}
