/*
 * Runs a sliding puzzle of eight named tiles on a grid with one free cell. A release on a tile
 * next to the free cell changes the tile's entry in current at once and starts the slide on
 * screen, so current is the truth and the objects follow it. Update then compares current with
 * goal, writes each resting object's right flag, and only after that lets RunPuzzleCompletion
 * judge the win list.
 */
#include "game/play/board_sp_puzzle_fx.h"

#include "game/play/board_puzzle_fx.h"
#include "game/play/game_object_puzzle.h"
#include "game/play/puzzle_host.h"

namespace {

// This click place bypasses the sliding rules and just receives its click event.
constexpr char kAwardSwitch[] = "the_award";
constexpr char kShadowSuffix[] = "_shadow";
constexpr int kMoveEase = 0;

// The free cell is row 1, column 1 here and in kGoal. Both tables must name the tiles in the same
// order, since Update compares them index by index.
constexpr std::array<BoardSpPuzzleFX::Cell, 8> kStart{{{"sw01", 2, 0},
                                                        {"sw02", 0, 1},
                                                        {"sw03", 2, 1},
                                                        {"sw04", 2, 2},
                                                        {"sw05", 0, 0},
                                                        {"sw06", 0, 2},
                                                        {"sw07", 1, 0},
                                                        {"sw08", 1, 2}}};
constexpr std::array<BoardSpPuzzleFX::Cell, 8> kGoal{{{"sw01", 0, 0},
                                                       {"sw02", 0, 1},
                                                       {"sw03", 0, 2},
                                                       {"sw04", 1, 0},
                                                       {"sw05", 1, 2},
                                                       {"sw06", 2, 0},
                                                       {"sw07", 2, 1},
                                                       {"sw08", 2, 2}}};

}  // namespace

BoardSpPuzzleFX::BoardSpPuzzleFX(BoardFXHost* board) : BoardFX(board, kSpPuzzle), current(kStart), goal(kGoal) {}

// Does not check the grid's limits: a cell outside it would count as free, so MouseUp tests the
// range first.
bool BoardSpPuzzleFX::Occupied(int row, int column) const {
  for (const Cell& cell : current) {
    if (cell.row == row && cell.column == column) return true;
  }
  return false;
}

void BoardSpPuzzleFX::MouseMove(BoardFXHost& board) {
  // The null magnet makes the pointer itself decide what it is over.
  if (auto* host = dynamic_cast<PuzzleHost*>(&board)) RunPointerOverActions(board, *host, nullptr);
}

bool BoardSpPuzzleFX::LetGoOfCarried(BoardFXHost& board, bool /*withSound*/) {
  auto* host = dynamic_cast<PuzzleHost*>(&board);
  if (host == nullptr) return false;
  // Sends only the first carried object home, then stops.
  for (GameObjectPuzzle* object : host->PuzzleObjects()) {
    if (!object->carried) continue;
    object->carried = false;
    object->SetGlobalPos(object->startPos.x, object->startPos.y, object->startPos.z);
    return true;
  }
  return false;
}

void BoardSpPuzzleFX::MouseUp(BoardFXHost& board, int /*zero*/, int x, int y, int /*button*/) {
  auto* host = dynamic_cast<PuzzleHost*>(&board);
  if (host == nullptr) return;
  // After completion no tile can slide any more, so the solved order stays as it is.
  if (board.IsBoardComplete()) {
    LetGoOfCarried(board, false);
    return;
  }
  const std::vector<GameObjectPuzzle*> objects = host->PuzzleObjects();
  GameObjectPuzzle* place = nullptr;
  for (GameObjectPuzzle* object : objects) {
    if (!object->IsPlace() || object->enabled != GameObjectPuzzle::kEnabled || object->disabled) continue;
    if (!object->HitTest(Stage::TPoint<int>(x, y))) continue;
    bool pending = false;
    for (const std::string& num : object->ActionNames()) pending = pending || host->IsActionPending(num);
    // A place with queued actions is passed over and the search goes on to the next one under the
    // pointer.
    if (pending) continue;
    place = object;
    break;
  }
  if (place == nullptr || place->PlaceType() != PuzzleObjectDesc::kClick) return;
  if (place->GetName() == kAwardSwitch) {
    place->OnEvent("click", *host);
    return;
  }
  // One moving object blocks every new slide, so two tiles never move at the same time.
  for (GameObjectPuzzle* object : objects) {
    if (object->moving) return;
  }
  for (Cell& cell : current) {
    if (place->GetName() != cell.name) continue;
    // Steps are row then column: up, down, left, right. With a single free cell at most one of
    // them passes the test below.
    const int moves[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& move : moves) {
      const int row = cell.row + move[0];
      const int column = cell.column + move[1];
      if (row < 0 || row >= kGridSize || column < 0 || column >= kGridSize || Occupied(row, column)) continue;
      cell.row = row;
      cell.column = column;
      const Stage::TRect<int> bounds = place->GetBounds();
      // The column step gives x and the row step gives y, each one tile long: a 120 x 100 tile
      // going down a row moves by (0, 100).
      const float dx = static_cast<float>(move[1] * bounds.width);
      const float dy = static_cast<float>(move[0] * bounds.height);
      place->MoveTo(dx, dy, 0.0f, kSlideSeconds, true, kMoveEase);
      // The shadow is optional and takes the same offset and time, so it stays under its tile:
      // "sw03" pairs with "sw03_shadow".
      if (GameObjectPuzzle* shadow = FindPuzzleObject(*host, std::string(cell.name) + kShadowSuffix))
        shadow->MoveTo(dx, dy, 0.0f, kSlideSeconds, true, kMoveEase);
      return;
    }
    // A tile with no free neighbour stays put, without a penalty mark.
    return;
  }
}

void BoardSpPuzzleFX::Update(BoardFXHost& board, float seconds) {
  const BoardFXPtr self(this);
  track.Update(board, seconds);
  board.UpdateObjects(seconds);
  auto* host = dynamic_cast<PuzzleHost*>(&board);
  if (host == nullptr || solvedHandled_) return;
  for (GameObjectPuzzle* object : host->PuzzleObjects()) {
    // A sliding tile keeps its old flag until it stops, although current already holds its new
    // cell; otherwise the puzzle could count as won in mid-slide.
    if (object->moving || object->description == nullptr) continue;
    bool right = false;
    for (size_t i = 0; i < current.size(); ++i) {
      right = right || (object->GetName() == current[i].name && current[i].row == goal[i].row &&
                        current[i].column == goal[i].column);
    }
    // Every resting object with a description is written, so one that is not a tile gets 0. "sw02"
    // starts in its goal cell and is right from the first frame.
    object->description->right = right ? 1 : 0;
  }
  // With fullEnd false the ending neither resets the view nor gives the level's reward.
  const PuzzleCompletion style{"res/localization/dialogues/" + board.BoardName() + "/dialog_end.xml", kEndCountdown,
                               false};
  solvedHandled_ = RunPuzzleCompletion(board, *host, *this, style, seconds, winElapsed);
}
