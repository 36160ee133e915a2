// A key-framed animation a level places in its scene: it waits until the
// hidden objects linked to it are finished and the puzzle objects linked to
// it are right, counts the largest link delay down, drops the animations
// that depend on it, then plays. Its state is saved with the level as a
// {kind, value} pair.
//
// The level board calls Update once a frame while the anima waits or counts
// (the "subscribed" flag says whether it still needs it) and advances the
// animation controls itself.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <string>
#include <vector>

#include "engine/sgx/anima.h"
#include "game/app/game_objects_desc.h"
#include "game/play/game_linkable.h"

namespace Sow {

struct GameAnimaState {
  float rate = 1.0f;
  float checkTimer = 0.15f;  // seconds to the next pruning of the wait lists
  float delay = 0.0f;
  uint8_t flags = 0;
  std::vector<GameObjectNormal*> waitObjects;
  std::vector<GameObjectPuzzle*> waitPuzzles;
  std::vector<GameAnima*> dependants;
};

class GameAnima : public GameLinkable {
 public:
  enum Flag : uint8_t { kDropped = 1, kAutoplay = 2, kAutodrop = 4 };
  enum Kind : int32_t { kWaiting = 0, kDelay = 1, kPlaying = 2, kStopped = 3, kDropped_ = 4 };
  struct SavedState {
    int32_t kind = kWaiting;
    float value = 0.0f;
  };
  static constexpr float kCheckInterval = 0.2f;

  GameAnima(const GameAnimaInfo& placement, Orix::AnimaControl* control);
  GameAnima(const GameAnima&) = delete;
  GameAnima& operator=(const GameAnima&) = delete;

  void Update(float dt);
  void Play();
  void Drop();
  void Finish();
  bool IsAutoDrop() const { return (state_.flags & kAutodrop) != 0; }
  bool IsDropped() const { return (state_.flags & kDropped) != 0; }
  SavedState GetState() const;
  void SetState(const SavedState& saved);

  void LinkTo(const ObjectLink& link, GameLinkable* target) override;
  void AcceptLinkFromObject(const ObjectLink& link, GameObjectNormal* source) override;
  void AcceptLinkFromPuzzle(const ObjectLink& link, GameObjectPuzzle* source) override;
  void AcceptLinkFromAnima(const ObjectLink& link, GameAnima* source) override;

  // The placement's id; the location qualifies it with the level's name.
  const std::string& GetId() const { return id_; }
  void SetId(const std::string& id) { id_ = id; }
  Orix::AnimaControl* GetControl() const { return control_.get(); }
  bool subscribed = true;

 private:
  void RaiseDelay(float delay);
  void PruneWaitLists();

  GameAnimaState state_;
  // The control was marked playing by the placement's activate.
  bool activated_ = false;
  std::string id_;
  boost::intrusive_ptr<Orix::AnimaControl> control_;
};

}  // namespace Sow
