// The rules of a puzzle level: a press picks a piece up (or takes a placed
// one back), a release lays it on the place under the pointer that accepts
// it, on a platform that lists it, or clicks a click place; places whose
// actions are still queued ignore releases; a useless release shows the
// penalty mark, and a belt-pack item on the pointer is always sent back
// with one. Pointer-over actions run as the pointer enters and leaves
// objects. Four levels have extra behaviour: the magnet cursor (any level
// with a "cursor_magnet" object), "WidowmerePuzzle" (pieces keep their drag
// offset and their place), "rings" (places chosen by distance) and
// "Museum_puzzle" / "KobrasekPuzzle" (their water and valve actions).
//
// The level is ready when no object is enabled any more, or when every
// name of its win list is right; after the completion delay and the
// closing dialog it is solved, its reward is given and the completed mode
// takes over.
#pragma once

#include <string>

#include "framework/view_rect.h"
#include "game/play/board_fx.h"

class GameObjectPuzzle;
class PuzzleHost;

// The pointer-over actions: each usable object of a "MouseOnActions" entry
// whose under-pointer flag changes queues its enter or leave action. With a
// magnet the magnet's tip decides, and "unhide" / "hide" actions reveal and
// hide objects.
void RunPointerOverActions(BoardFXHost& board, PuzzleHost& host, GameObjectPuzzle* magnet);

// The view a carried magnet scrolls to: 5 board units towards each edge of
// the screen the pointer (a screen point) comes within width x 60 / 1024
// pixels of, in x and in y apart.
Stage::ViewRect MagnetScroll(const Stage::ViewRect& view, float pointerX, float pointerY, int screenWidth,
                             int screenHeight);

// How a puzzle mode closes: its dialog, countdown, and whether it resets the
// view and gives the level's reward.
struct PuzzleCompletion {
  std::string closingDialog;
  float countdown = 0.0f;
  bool fullEnd = true;
};
// Solved when no object is enabled any more or the win list is right (kept
// solved from that moment); ready once the win list's delay ran; then the
// closing dialog, and once it has gone the solved flag and the completed
// mode. True once the completed mode was installed.
bool RunPuzzleCompletion(BoardFXHost& board, PuzzleHost& host, BoardFX& mode, const PuzzleCompletion& style,
                         float seconds, float& winElapsed);

class BoardPuzzleFX : public BoardFX {
 public:
  // The closing dialog's countdown before the puzzle counts as solved.
  static constexpr float kEndCountdown = 0.01f;
  static constexpr float kOverActionDelay = 0.5f;
  static constexpr float kWaterOnSeconds = 0.3f;
  static constexpr float kWaterOffSeconds = 15.0f;

  explicit BoardPuzzleFX(BoardFXHost* board) : BoardFX(board, kPuzzle) {}

  void Init(BoardFXHost& board) override;
  void Update(BoardFXHost& board, float seconds) override;
  void MouseMove(BoardFXHost& board) override;
  void MouseDown(BoardFXHost& board, int x, int y) override;
  void MouseUp(BoardFXHost& board, int zero, int x, int y, int button) override;
  void Reverse() override;
  // The carried piece goes back to where it started, as a release with
  // another button sends it; the magnet is no longer carried.
  bool LetGoOfCarried(BoardFXHost& board, bool withSound) override;

  GameObjectPuzzle* magnet = nullptr;
  bool isWidowmere = false;
  bool isRings = false;
  bool isMuseum = false;
  bool isKobrasek = false;
  float waterTimer = 0.0f;
  bool waterPhase = false;
  float winElapsed = 0.0f;

 private:
  void FlipWater(PuzzleHost& host);
  GameObjectPuzzle* ChoosePlace(PuzzleHost& host, GameObjectPuzzle* carried, int x, int y);
  // The release's effect on the chosen place; false when it applied to nothing.
  bool ReleaseOnPlace(PuzzleHost& host, GameObjectPuzzle* place, GameObjectPuzzle* carried);
  void ReleaseOnPlatform(PuzzleHost& host, GameObjectPuzzle* carried, int x, int y);
  void PickUpAt(PuzzleHost& host, int x, int y);
  void Carry(PuzzleHost& host, GameObjectPuzzle* piece);
  void TakeOffPlace(PuzzleHost& host, GameObjectPuzzle* piece);
  void ReturnHome(PuzzleHost& host, GameObjectPuzzle* piece);
  // "piece: Level.Name what" among the game's trace lines.
  void TracePiece(const GameObjectPuzzle& piece, const std::string& what) const;

  bool solvedHandled_ = false;
};
