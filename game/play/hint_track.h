// The hints of a level board: every hint the board could give is gathered as
// a record, the records of the highest priority are kept and one is picked
// at random. Its destination gets a marking particle effect; a hint that
// needs something fetched first flies a particle track from the destination
// to that thing while the view frames both, and marks it on arrival. With no
// hint at all the no-hint dialog starts, the hint button is refilled and the
// exits of the level sparkle briefly.
//
// The record list, the hint target and the hint state (idle, or the track
// flying) are kept here, in the track every board-effects object carries:
// the hint button only works while one mode (hidden-object play) runs.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <vector>

#include "engine/sgx/sgx_psys.h"
#include "engine/vector.h"
#include "framework/stage_rect.h"
#include "game/play/hint_records.h"

class BoardFXHost;
class GameObjectNormal;

class PSCTrack {
 public:
  enum HintState : int { kIdle = 0, kFlying = 3 };
  using EffectPtr = boost::intrusive_ptr<Orix::SGxPSys>;

  static constexpr float kTrackSpeed = 350.0f;   // board units per second
  static constexpr float kFramingMargin = 70.0f;
  static constexpr float kTrackEmitter = 10.0f;
  static constexpr float kEffectDepth = -200.0f;
  // How long the exits sparkle when there is no hint (seconds).
  static constexpr float kExitHintTime = 3.0f;
  static constexpr const char* kNoHintDialog = "res/dialogs/dialog_hint_normal_levels.xml";

  // Gives a hint on the board; false when the board is complete or has no
  // hint. point receives the board point the view was centred on.
  bool ShowHint(BoardFXHost& board, Vector2* point);
  // Flies the track and frames the view while it flies, marks its arrival,
  // and lets finished effects go. A completed board ends any hint and keeps
  // the hint button full.
  void Update(BoardFXHost& board, float seconds, bool boardCompleted = false);
  // Ends a flight short of its target: only an arrival stops the trail
  // emitting, so it is marked finished here to fade where it stopped.
  void StopFlight();

  // Adds the records of the board's findable objects.
  void CollectNormalHints(BoardFXHost& board);
  // Adds the records of a puzzle level's places, or starts one of its hint
  // dialogs instead (true).
  bool CollectPuzzleHints(BoardFXHost& board);
  // The pair of an applicable object and the object it applies to.
  void AddApplicableHint(GameObjectNormal& partner, GameObjectNormal& object);
  // The view rectangle that frames both ends of a two-end record.
  static Stage::TRect<float> FramingRect(const HintRecord& record);

  // Starts a named effect at a board point with its emitter size in the
  // board's first or second effect layer; null without such a definition.
  static EffectPtr StartBoardEffect(BoardFXHost& board, const char* name, float width, float height, float x,
                                    float y, bool firstLayer);
  // No more particles; the node leaves its layer once the last one died.
  static void MarkFinished(const EffectPtr& effect);

  std::vector<HintRecord> records;
  HintEndpoint target;
  int hintState = kIdle;
  bool arrived = false;
  Vector2 trackPosition;  // where the track is, with or without its effect
  EffectPtr trackEffect;
  EffectPtr targetEffect;
  EffectPtr arrivalEffect;
  struct ExitHint {
    EffectPtr effect;
    float secondsLeft = kExitHintTime;
  };
  std::vector<ExitHint> exitHints;

 private:
  void ShowNoHint(BoardFXHost& board);
  void ReleaseSpentEffects(float seconds);
};
