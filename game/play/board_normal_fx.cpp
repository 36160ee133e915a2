#include "game/play/board_normal_fx.h"

#include <algorithm>
#include <limits>

#include "game/app/game_app.h"
#include "game/app/settings.h"
#include "game/app/shared_resources.h"
#include "game/play/game_object_normal.h"

namespace {

void PlayShared(int id, float pan) {
  if (GameApp* app = GameApp::Get()) app->PlaySound(id, pan, false, true);
}

// Squared distance from the point to the centre of the object's picture.
int64_t DistanceToCentre(GameObjectNormal& object, int x, int y) {
  const Stage::TRect<int> bounds = object.GetBounds();
  const int64_t dx = static_cast<int64_t>(bounds.x) + bounds.width / 2 - x;
  const int64_t dy = static_cast<int64_t>(bounds.y) + bounds.height / 2 - y;
  return dx * dx + dy * dy;
}

}  // namespace

void BoardNormalFX::RefreshHover(BoardFXHost& board, int x, int y) {
  hoverDirty = topHoverDirty = true;
  GameObjectNormal* winner = nullptr;
  int64_t best = std::numeric_limits<int64_t>::max();
  for (GameObjectNormal* object : board.HiddenObjects()) {
    object->hovered = false;
    if (!object->CanBeFound(false)) continue;
    const bool under = object->HitTest(Stage::TPoint<int>(x, y));
    if (!under) continue;
    const int64_t distance = DistanceToCentre(*object, x, y);
    if (distance <= best) {  // the later object wins a tie
      best = distance;
      winner = object;
    }
  }
  // The object newly under the pointer hums its "mouse_over" cue.
  if (winner != nullptr && winner != topHovered) winner->PlaySoundKind(kSoundMouseOver);
  topHovered = winner;
  hovered = winner != nullptr && winner->GetKind() == kAnimaObj ? nullptr : winner;
  if (winner != nullptr) winner->hovered = true;
}

void BoardNormalFX::OnObjectTouched(BoardFXHost&, GameObject* object) {
  if (auto* normal = dynamic_cast<GameObjectNormal*>(object)) normal->touched = true;
}

void BoardNormalFX::MouseDown(BoardFXHost& board, int x, int y) {
  dragging = false;
  RefreshHover(board, x, y);
}

bool BoardNormalFX::ActOnHovered(BoardFXHost& board) {
  auto* object = dynamic_cast<GameObjectNormal*>(hovered);
  if (object == nullptr) return false;
  switch (object->GetKind()) {
    case kFreeObj:
    case kGUIObj:
    case kAppObj:
      object->OnFound();
      OnObjectTouched(board, object);
      return true;
    case kContObj:
    case kKeyObj:
    case kJumpObj:
    case kQuestObj:
    case kCharacterObj:
      // Effective actions whose own rules come later; never punished.
      OnObjectTouched(board, object);
      return true;
    default:  // Simple, ApplicableObj and AnimaObj: a miss
      return false;
  }
}

void BoardNormalFX::MouseUp(BoardFXHost& board, int, int x, int y, int button) {
  if (button != 0) penaltyArmed = false;
  RefreshHover(board, x, y);
  if (button == 0 && ActOnHovered(board)) {
    // A find resets the count: it takes two useless releases again.
    penaltyArmed = false;
    MouseMove(board);
    return;
  }
  // The first useless release only arms the penalty.
  if (penaltyArmed) ShowPenalty(board, x, y);
  penaltyArmed = true;
  MouseMove(board);
}

void BoardNormalFX::ShowPenalty(BoardFXHost& board, int x, int y) {
  board.ShowPenaltyMark(static_cast<float>(x), static_cast<float>(y));
  const float pan = (static_cast<float>(x) * 0.0009765625f * 2.0f - 1.0f) * Settings.PanaramaCoefficient;
  PlayShared(SharedIds.badClick, std::clamp(pan, -1.0f, 1.0f));
}

void BoardNormalFX::Update(BoardFXHost& board, float seconds) {
  int x = 0, y = 0;
  if (board.PointerOnBoard(&x, &y)) RefreshHover(board, x, y);
  board.UpdateObjects(seconds);
  track.Update(board, seconds);
  UpdateCompletion(board, seconds);
}

void BoardNormalFX::UpdateCompletion(BoardFXHost& board, float seconds) {
  const std::vector<std::string>& winList = board.WinList();
  if (winList.empty() || locationCompleted_) return;
  if (!board.IsBoardComplete()) {
    const std::vector<GameObjectNormal*> objects = board.HiddenObjects();
    // Complete only when every name is finished, never on the first.
    const bool all = std::all_of(winList.begin(), winList.end(), [&](const std::string& name) {
      return std::any_of(objects.begin(), objects.end(), [&](GameObjectNormal* object) {
        return object->GetName() == name && object->GetState() == GameObjectNormal::kFinished;
      });
    });
    if (!all) return;
    board.SetBoardComplete();
  }
  if (winElapsed < board.WinDelay()) {
    winElapsed += seconds;
    return;
  }
  if (!endDialogStarted) {
    if (board.IsModalDialogRunning()) return;
    endCountdown = kEndCountdown;
    endDialogStarted = true;
    board.StartDialog(board.BoardDirectory() + "Dialogs/dialog_end.xml", false);
  }
  if (board.IsModalDialogRunning()) return;
  const bool due = endCountdown <= 0.0f;
  endCountdown -= seconds;
  if (!due) return;
  levelReported = true;
  locationCompleted_ = true;
  PlayShared(SharedIds.levelEnd, 0.0f);
  board.CompleteLocation();
}
