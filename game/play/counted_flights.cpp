/*
 * Flies a particle track from a found object to a fixed corner target and counts the object as
 * finished on arrival. Launch makes the effect and passes it to Add, which queues a flight; Step
 * then advances the queued flights by a fixed amount, so their speed depends on how often it is
 * called. A flight passes from flying to stopping to done and then leaves the list. The totals
 * given to Count decide whether the highlight is made and when it stops.
 */
#include "game/play/counted_flights.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/resource_manager.h"
#include "engine/sgx/sgx_node.h"
#include "game/app/game_app.h"

namespace {

const Orix::particle_system_definition* AppDefinition(const char* id) {
  GameApp* app = GameApp::Get();
  ResourceManager* resources = app != nullptr ? app->GetResourceManager() : nullptr;
  return resources ? resources->GetParticleSystem(id) : nullptr;
}

void StopEmitting(const CountedFlights::EffectPtr& effect) {
  if (effect) effect->emissionDone = 1;
}

bool Spent(const CountedFlights::EffectPtr& effect) {
  // Running out of particles is not enough while the effect still emits, since a new one may be
  // about to appear.
  return !effect || effect->IsFinished() || (effect->emissionDone != 0 && !effect->HasParticles());
}

}  // namespace

CountedFlights::CountedFlights(Definitions definitions)
    : definitions_(definitions ? std::move(definitions) : Definitions(AppDefinition)) {}

CountedFlights::EffectPtr CountedFlights::StartEffect(Orix::SGxVecGroup* layer, const char* name, float x, float y,
                                                      float size) const {
  const Orix::particle_system_definition* definition = definitions_(name);
  if (definition == nullptr) return nullptr;
  EffectPtr effect(new Orix::SGxPSys(*definition, Vector2(x, y), kEffectDepth, Vector2()));
  effect->SetEmitterSize(size, size);
  if (layer != nullptr) layer->Add(effect.get());
  return effect;
}

void CountedFlights::Count(int toFinish, int finishedAlready) {
  toFinish_ = toFinish;
  finished_ = finishedAlready;
}

void CountedFlights::Launch(Orix::SGxVecGroup* layer, float x, float y) {
  Add(StartEffect(layer, "PS_PUZZLE_TRACK", x, y, kTrackEmitter), x, y);
}

void CountedFlights::Add(const EffectPtr& effect, float x, float y) {
  Flight flight;
  flight.delay = kDelay;
  flight.start = Vector2(x, y);
  flight.target = Vector2(kTargetX, kTargetY);
  // A start level with the target would divide by zero, so its slope is 0. From (118, 540) the way
  // is -100 by 200, which gives 0.5.
  flight.slope = kTargetY != y ? std::fabs((kTargetX - x) / (kTargetY - y)) : 0.0f;
  flight.effect = effect;
  flights_.push_back(flight);
}

void CountedFlights::Step(Orix::SGxVecGroup* layer) {
  for (Flight& flight : flights_) {
    flight.delay -= kStep;
    // After 250 steps about 2.5 of the 5.0 delay is left, so done is about 0.5 and the track is
    // halfway.
    if (flight.delay < 0.0f) flight.expired = true;
    // The track goes the straight way and arrives as its delay runs out.
    const float done = std::clamp(1.0f - flight.delay / kDelay, 0.0f, 1.0f);
    if (flight.effect && flight.state == kFlying)
      flight.effect->SetPosition(flight.start.x + (flight.target.x - flight.start.x) * done,
                                 flight.start.y + (flight.target.y - flight.start.y) * done);
    if (!flight.expired) continue;
    if (flight.state == kFlying) {
      // Arrived: counted once, however long its particles live on.
      flight.state = kStopping;
      StopEmitting(flight.effect);
      ++finished_;
    } else if (flight.state == kStopping && Spent(flight.effect)) {
      // Removed from the layer before the reset, while this flight's reference still keeps the
      // effect alive.
      if (flight.effect && layer != nullptr) layer->Remove(flight.effect.get());
      flight.effect.reset();
      flight.state = kDone;
    }
  }
  const auto done = std::find_if(flights_.begin(), flights_.end(), [](const Flight& f) { return f.state == kDone; });
  // One finished flight is erased per step. Others wait for later steps unharmed, as no branch
  // above acts on kDone.
  if (done != flights_.end()) flights_.erase(done);
  // While no definition is found, highlight_ stays null and this is tried again on the next step.
  if (finished_ < toFinish_ && !highlight_)
    highlight_ = StartEffect(layer, "PS_BUTTON_HIGHLIGHT", kHighlightX, kHighlightY, kHighlightEmitter);
  if (finished_ >= toFinish_) StopEmitting(highlight_);
}
