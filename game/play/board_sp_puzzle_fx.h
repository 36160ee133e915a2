// The rules of the storm door's special puzzle: eight switches slide on a
// 3 x 3 grid into the one free cell; a switch is right while it stands on
// its goal cell, and the door opens once every switch of the win list is.
// The switch "the_award" is a plain click place.
#pragma once

#include <array>
#include <string>

#include "game/play/board_fx.h"

class PuzzleHost;

class BoardSpPuzzleFX : public BoardFX {
 public:
  struct Cell {
    const char* name;
    int row;
    int column;
  };
  static constexpr int kGridSize = 3;
  static constexpr float kSlideSeconds = 0.4f;
  static constexpr float kEndCountdown = 1.0f;

  explicit BoardSpPuzzleFX(BoardFXHost* board);

  void Update(BoardFXHost& board, float seconds) override;
  void MouseMove(BoardFXHost& board) override;
  void MouseUp(BoardFXHost& board, int zero, int x, int y, int button) override;
  // A carried object goes back to where it started.
  bool LetGoOfCarried(BoardFXHost& board, bool withSound) override;

  // The current and goal cells of the switches; the centre is free in both.
  std::array<Cell, 8> current;
  std::array<Cell, 8> goal;
  float winElapsed = 0.0f;

 private:
  bool Occupied(int row, int column) const;
  void UpdateCompletion(BoardFXHost& board, PuzzleHost& host, float seconds);
  bool solvedHandled_ = false;
};
