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
    host.StartOptionalDialog(host.BoardDirectory() + kBeginDialog, false);
    MarkProfileLevelVisited(host.BoardLocationName(), host.BoardName());
    host.ClearBeginDialogPending();
    if (host.BoardKind() == 2 && !host.IsSolved()) host.ShowGoalAsMinigameHint();
    return;  // the hand-over comes on a later frame
  }
  const int32_t tutorialAnswer = CurrentProfile().progress.tutorialAnswer;
  if (host.IsFirstLocation() && tutorialAnswer == -1) {
    // The question holds the location still, and its dialogs with it: it
    // comes once the words before it have left the screen, never over
    // words still fading out, which would stand half gone behind it.
    if (host.IsModalDialogRunning() || host.IsDialogShowing()) return;
    host.FinishObjectAtOnce(kTutorialDummy);
    host.ShowTutorialCloseDialog();
    return;
  }
  if (host.IsModalDialogRunning() && tutorialAnswer != 0) return;
  host.SetEffects(next);
  host.SetHintButtonDisabled(false);
}

void BoardStartedFX::Draw(BoardFXHost& host, Stage::Graphics* g) {
  if (next && host.BoardKind() == 2) next->Draw(host, g);
}

void BoardStartedFX::Reverse() {
  if (next) next->Reverse();
}

void BoardStartedFX::Init(BoardFXHost& host) {
  if (next) next->Init(host);
}
