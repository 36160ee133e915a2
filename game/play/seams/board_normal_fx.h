// Stands in for the hidden-object mode of the board effects until the issue of its
// rules lands (then this header goes): its kind and the base's empty
// operations, so that the start effect can hand over to it.
#pragma once

#include "game/play/board_fx.h"

class BoardNormalFX : public BoardFX {
 public:
  explicit BoardNormalFX(BoardFXHost* board) : BoardFX(board, kNormal) {}
  // The hidden-object mode keeps active false.
  void SetActive(bool) override {}
};
