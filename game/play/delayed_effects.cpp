/*
 * Moves queued tracks towards their targets, counts each on arrival and lets it go when its
 * particles have died. Add queues a track, SetCounts gives the totals, and Update advances
 * everything by one fixed step, then makes or stops the highlight from those totals.
 */
#include "game/play/delayed_effects.h"

#include <algorithm>

void DelayedEffects::Add(Orix::SGxParticleNode* system, float delay, const Vector2& from, const Vector2& to) {
  Effect effect;
  effect.delay = delay;
  // Keeps the full delay as the divisor for progress, since delay itself is counted down.
  effect.duration = delay;
  effect.system = system;
  effect.from = from;
  effect.to = to;
  effects_.push_back(std::move(effect));
}

void DelayedEffects::SetCounts(int toFinish, int finished) {
  toFinish_ = std::max(toFinish, 0);
  // Held between 0 and the total: 7 finished of 5 becomes 5.
  finished_ = std::clamp(finished, 0, toFinish_);
}

void DelayedEffects::Update(Orix::SGxVecGroup* scene, const Orix::particle_system_definition* highlightDefinition,
                            float highlightDepth) {
  for (Effect& effect : effects_) {
    effect.delay -= kStep;
    if (effect.delay < 0.0f) effect.expired = true;
    // A zero duration is left out, because the division below needs a positive one.
    if (effect.system && effect.state == kWaiting && effect.duration > 0.0f) {
      const float t = std::clamp(1.0f - effect.delay / effect.duration, 0.0f, 1.0f);
      effect.system->SetPosition(effect.from.x + (effect.to.x - effect.from.x) * t,
                                 effect.from.y + (effect.to.y - effect.from.y) * t);
    }
    if (!effect.expired) continue;
    // Tested before kWaiting in one chain, so a track that arrives in this step is looked at for
    // removal on the next one at the earliest.
    if (effect.state == kStopping) {
      if (!effect.system || (effect.system->emissionDone && !effect.system->HasParticles())) {
        if (effect.system && scene) scene->Remove(effect.system.get());
        effect.system.reset();
        effect.state = kDone;
      }
    } else if (effect.state == kWaiting) {
      // Counted once, when it arrives; its particles then live out.
      effect.state = kStopping;
      if (effect.system) effect.system->emissionDone = 1;
      ++finished_;
    }
  }
  const auto done = std::find_if(effects_.begin(), effects_.end(), [](const Effect& e) { return e.state == kDone; });
  if (done != effects_.end()) effects_.erase(done);

  if (toFinish_ > 0 && !highlight_ && scene && highlightDefinition) {
    highlight_ = Orix::SGxParticleNode::Create(*scene, highlightDefinition, Vector2(kHighlightX, kHighlightY),
                                               highlightDepth, Vector2(0.0f, 0.0f));
    if (highlight_) highlight_->SetEmitterSize(kHighlightSize, kHighlightSize);
  }
  // Runs after the creation above, so a highlight made when everything is already finished stops
  // emitting in the same step.
  if (highlight_ && finished_ >= toFinish_) highlight_->emissionDone = 1;
}
