// The tracks that counted objects send across the board when they leave the
// scene, and the highlight that glows where they go while some are still to
// come. A track flies from its object towards its target for its delay; once
// the delay has run out it stops emitting, counts one object finished, and
// is dropped when its last particle is gone. The highlight stops emitting
// once every object to finish has been counted.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <vector>

#include "engine/sgx/sgx_psys_node.h"
#include "engine/vector.h"

class DelayedEffects {
 public:
  enum State : int { kWaiting = 0, kStopping = 1, kDone = 2 };
  // The fixed step of the framework's update, in seconds.
  static constexpr float kStep = 0.01f;
  // Where the highlight glows and its emitter's size (board units).
  static constexpr float kHighlightX = 40.0f;
  static constexpr float kHighlightY = 728.0f;
  static constexpr float kHighlightSize = 80.0f;

  struct Effect {
    int state = kWaiting;
    float delay = 0.0f;
    boost::intrusive_ptr<Orix::SGxParticleNode> system;
    bool expired = false;
    Vector2 from;
    Vector2 to;
    float duration = 0.0f;
  };

  // A track that flies from from to to over delay seconds.
  void Add(Orix::SGxParticleNode* system, float delay, const Vector2& from, const Vector2& to);
  // How many objects the highlight waits for, and how many of them are done.
  void SetCounts(int toFinish, int finished);
  // One fixed step. The highlight is made in the scene from its definition
  // (none: no highlight) once there is something to finish.
  void Update(Orix::SGxVecGroup* scene, const Orix::particle_system_definition* highlightDefinition,
              float highlightDepth);

  const std::vector<Effect>& GetEffects() const { return effects_; }
  Orix::SGxParticleNode* GetHighlight() const { return highlight_.get(); }
  int ToFinish() const { return toFinish_; }
  int Finished() const { return finished_; }

 private:
  std::vector<Effect> effects_;
  boost::intrusive_ptr<Orix::SGxParticleNode> highlight_;
  int toFinish_ = 0;
  int finished_ = 0;
};
