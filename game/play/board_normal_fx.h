// The rules of a hidden-object level: a release on a findable object acts on
// it by its kind (found, opened, followed...), a useless release is punished
// with a penalty mark when it follows another useless one (an effective action
// between resets the count: the next useless release only arms the penalty),
// and once every name of the win list is finished the level closes: the
// delay, the closing dialog and its countdown, the end sound, then the
// location's completion.
//
// Built so far: the hover evaluation by hit test and nearest centre (each
// frame while the pointer is over the board; the object newly under it plays
// its "mouse_over" cue), the
// release table for objects found by a tap, the penalty rule, the per-frame
// object updates and the completion. Carrying, containers, key objects,
// belt-pack items on the pointer, tutorials and illumination are to come.
#pragma once

#include "game/play/board_fx.h"

class BoardNormalFX : public BoardFX {
 public:
  // A closing dialog's countdown before the location completes (seconds).
  static constexpr float kEndCountdown = 3.0f;

  explicit BoardNormalFX(BoardFXHost* board) : BoardFX(board, kNormal) {}

  // The hidden-object mode keeps active false.
  void SetActive(bool) override {}
  void Update(BoardFXHost& board, float seconds) override;
  void OnObjectTouched(BoardFXHost& board, GameObject* object) override;
  void MouseDown(BoardFXHost& board, int x, int y) override;
  void MouseUp(BoardFXHost& board, int zero, int x, int y, int button) override;

  // The object a tap at the point reaches: the findable object hit whose
  // picture's centre is nearest (the later on a tie); hovered never holds an
  // AnimaObj, topHovered may.
  void RefreshHover(BoardFXHost& board, int x, int y);
  // The mark and the bad-click sound at the board point.
  static void ShowPenalty(BoardFXHost& board, int x, int y);

  float unholdTimer = 0.0f;
  bool levelReported = false;
  bool reviewDone = false;
  float winElapsed = 0.0f;

 private:
  // The effect of a release on the hovered object; false for a miss.
  bool ActOnHovered(BoardFXHost& board);
  void UpdateCompletion(BoardFXHost& board, float seconds);

  bool locationCompleted_ = false;
};
