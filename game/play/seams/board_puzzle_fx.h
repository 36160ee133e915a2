// Stands in for the puzzle mode of the board effects until the issue of its
// rules lands (then this header goes): its kind and the base's empty
// operations, so that the start effect can hand over to it.
#pragma once

#include "game/play/board_fx.h"

class BoardPuzzleFX : public BoardFX {
 public:
  explicit BoardPuzzleFX(BoardFXHost* board) : BoardFX(board, kPuzzle) {}
};
