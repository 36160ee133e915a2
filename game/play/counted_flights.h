// The counted objects of a hidden-object level fly to the counter in the
// board's bottom-left corner: a found one starts a particle track at its
// place that travels to (18, 740) over its delay and then stops emitting
// (its particles live out). A highlight sparkles at (40, 728) while some of
// the counted objects are still to come.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <functional>
#include <vector>

#include "engine/sgx/sgx_psys.h"
#include "engine/vector.h"

namespace Orix {
class SGxVecGroup;
}

class CountedFlights {
 public:
  using EffectPtr = boost::intrusive_ptr<Orix::SGxPSys>;
  // The particle definition of a resource id; null when there is none.
  using Definitions = std::function<const Orix::particle_system_definition*(const char* id)>;
  enum FlightState : int { kFlying = 0, kStopping = 1, kDone = 2 };

  struct Flight {
    int state = kFlying;
    float delay = 0.0f;  // left to fly
    Vector2 start;
    Vector2 target;
    EffectPtr effect;  // null without a definition
    bool expired = false;
    float slope = 0.0f;  // |dx / dy| of the way to the target
  };

  static constexpr float kDelay = 5.0f;
  // The delay each fixed step takes off.
  static constexpr float kStep = 0.01f;
  static constexpr float kTargetX = 18.0f;
  static constexpr float kTargetY = 740.0f;
  static constexpr float kEffectDepth = -200.0f;
  static constexpr float kTrackEmitter = 10.0f;
  static constexpr float kHighlightX = 40.0f;
  static constexpr float kHighlightY = 728.0f;
  static constexpr float kHighlightEmitter = 80.0f;

  // The effects' definitions come from the application's resources unless
  // others are given.
  explicit CountedFlights(Definitions definitions = {});

  // At level start: how many objects are counted, how many of them are finished already.
  void Count(int toFinish, int finishedAlready);
  // A found counted object's track starts at its place, in the layer.
  void Launch(Orix::SGxVecGroup* layer, float x, float y);
  // A flight from (x, y) with its effect (null: it counts all the same).
  void Add(const EffectPtr& effect, float x, float y);
  // One fixed step: tracks fly and count down, an expired one stops and
  // counts as arrived (once), a spent one is let go; the highlight runs
  // while objects are to come.
  void Step(Orix::SGxVecGroup* layer);

  const std::vector<Flight>& Flights() const { return flights_; }
  // The highlight, once made (null before, or without a definition).
  const EffectPtr& Highlight() const { return highlight_; }
  int ToFinish() const { return toFinish_; }
  int Finished() const { return finished_; }

 private:
  EffectPtr StartEffect(Orix::SGxVecGroup* layer, const char* name, float x, float y, float size) const;

  Definitions definitions_;
  std::vector<Flight> flights_;
  EffectPtr highlight_;
  int toFinish_ = 0;
  int finished_ = 0;
};
