// Stands in for the special-puzzle mode of the board effects until the issue of its
// rules lands (then this header goes): its kind and the base's empty
// operations, so that the start effect can hand over to it.
#pragma once

#include "game/play/board_fx.h"

class BoardSpPuzzleFX : public BoardFX {
 public:
  explicit BoardSpPuzzleFX(BoardFXHost* board) : BoardFX(board, kSpPuzzle) {}
};
