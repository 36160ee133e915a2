// The rules of a hidden-object level. A press lifts a key's part or an
// applicable object onto the pointer; a release acts on the findable object
// under it by its kind (found, opened, followed, spoken to), places or
// applies what is carried, or offers the held belt-pack item. Every release
// arms the penalty mark; an effective one shows none, and a useless release
// that follows an armed one shows it (the first after the start only arms
// it). An open container takes the taps around it: its frame passes them
// to its contents, its close zone under the frame shuts it, and taps off
// the frame do nothing.
// Each frame the navigation tutorial goes on, the objects near the pointer
// glow, a findable object asking for it is lit now and then, the objects
// update, and once every name of the win list is finished the level
// closes: the delay, the closing dialog and its countdown, the end sound,
// then the location's completion.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <vector>

#include "engine/sgx/sgx_psys.h"
#include "game/play/board_fx.h"

struct DialogList;

class BoardNormalFX : public BoardFX {
 public:
  // A closing dialog's countdown before the location completes (seconds).
  static constexpr float kEndCountdown = 3.0f;
  // From this location on a completed location asks for a review.
  static constexpr int kFirstReviewLocation = 4;

  explicit BoardNormalFX(BoardFXHost* board) : BoardFX(board, kNormal) {}

  // The hidden-object mode keeps active false.
  void SetActive(bool) override {}
  void Update(BoardFXHost& board, float seconds) override;
  void OnObjectTouched(BoardFXHost& board, GameObject* object) override;
  // Keys left by the pointer whose circle is not pinned fold up.
  void MouseMove(BoardFXHost& board) override;
  void MouseDown(BoardFXHost& board, int x, int y) override;
  void MouseUp(BoardFXHost& board, int zero, int x, int y, int button) override;
  // The carried object goes back to where it lay and its label goes.
  bool LetGoOfCarried(BoardFXHost& board, bool withSound) override;

  // The object a tap at the point reaches: a findable "locking" object
  // outright, else the findable object hit whose picture's centre is
  // nearest (the later on a tie); contents only of an open container, and
  // on its frame only those. hovered never holds an AnimaObj, topHovered may.
  void RefreshHover(BoardFXHost& board, int x, int y);
  // The mark and the bad-click sound at the board point.
  static void ShowPenalty(BoardFXHost& board, int x, int y);
  // The next dialog of a list ("" when it is used up); entries without
  // repeat are shown once.
  static std::string NextDialog(DialogList& list);
  // The illumination effects the board shows now on the object (emitting).
  int GlowsOn(const GameObjectNormal& object) const;

  float unholdTimer = 0.0f;
  bool levelReported = false;
  bool reviewDone = false;
  float winElapsed = 0.0f;

 private:
  // The effect of a release on the hovered object; false for a miss.
  bool ActOnHovered(BoardFXHost& board);
  // The held belt-pack item offered to the object under a release.
  void ReleaseWithHeldItem(BoardFXHost& board, int x, int y, int button);
  // Lifts a Simple or ApplicableObj onto the pointer.
  void Lift(BoardFXHost& board, GameObjectNormal& object);
  void Drop(BoardFXHost& board, GameObjectNormal& object);
  // An open container's answer to a press or release: true when taken.
  bool OpenContainerTakes(BoardFXHost& board, int x, int y);
  // What is carried is placed, applied or let go; true when taken.
  bool CarriedTakes(BoardFXHost& board, int x, int y);
  void Apply(BoardFXHost& board, GameObjectNormal& carried, GameObjectNormal& target);
  void OpenContainer(BoardFXHost& board, GameObjectNormal& container);
  void CarriedPieceGlow(BoardFXHost& board, GameObjectNormal& piece, int x, int y);
  void UpdateNavTutorial(BoardFXHost& board);
  void UpdateIllumination(BoardFXHost& board, float seconds);
  // A glow whose object is no longer waiting to be found stops emitting
  // (its particles live out); a finished one leaves the scene.
  void SettleGlows(BoardFXHost& board);
  void UpdateCompletion(BoardFXHost& board, float seconds);

  bool locationCompleted_ = false;
  // Illumination effects still running in the board's scene, each with the
  // object it lights.
  struct Glow {
    boost::intrusive_ptr<Orix::SGxPSys> node;
    const GameObjectNormal* object = nullptr;
  };
  std::vector<Glow> glows_;
};
