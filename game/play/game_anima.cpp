/*
 * Walks a placed animation from waiting through its delay to playing or dropped, and moves its
 * Orix control along. Incoming links fill the wait lists and raise the delay; Update thins the
 * lists, then counts down and calls Play. Play and Drop both empty the lists and clear subscribed,
 * which ends the work of Update. Links have to be in place before SetState, since a later one
 * would fill the lists it has just emptied.
 */
#include "game/play/game_anima.h"

#include <algorithm>

#include "game/play/game_object_normal.h"
#include "game/play/game_object_puzzle.h"

namespace Sow {

GameAnima::GameAnima(const GameAnimaInfo& placement, Orix::AnimaControl* control)
    : id_(placement.id.str()), control_(control) {
  // Play writes this product to the control, so repeated calls do not multiply the rate again: 0.5
  // in the placement and 2 in the control give 1 each time.
  state_.rate = placement.playRate * (control_ ? control_->playRate : 1.0f);
  state_.flags = static_cast<uint8_t>((placement.autoplay ? kAutoplay : 0) | (placement.autodrop ? kAutodrop : 0));
  if (!control_) return;
  // Marked playing without a started event: a later play request is then
  // ignored, so the animation runs from its first frame.
  activated_ = placement.activate != 0;
  if (placement.activate) {
    control_->flags = static_cast<uint8_t>((control_->flags & ~Orix::AnimaControl::kPaused) |
                                           Orix::AnimaControl::kPlaying);
  } else {
    control_->flags = static_cast<uint8_t>(control_->flags & ~Orix::AnimaControl::kPlaying);
  }
}

void GameAnima::Update(float dt) {
  if (!subscribed) return;
  if (state_.waitObjects.empty() && state_.waitPuzzles.empty()) {
    // Without autoplay the anima stays subscribed with its delay untouched until something calls
    // Play or Drop.
    if ((state_.flags & kAutoplay) == 0) return;
    state_.delay -= dt;
    // The test is strict: a delay of 0 ends on the first update with dt above 0.
    if (state_.delay >= 0.0f) return;
    for (GameAnima* dependant : state_.dependants) dependant->Drop();
    Play();
    return;
  }
  state_.checkTimer -= dt;
  if (state_.checkTimer >= 0.0f) return;
  // Set afresh, not added to, so time overshot is not carried over. The countdown starts on the
  // update after the one that empties both lists.
  state_.checkTimer = kCheckInterval;
  PruneWaitLists();
}

void GameAnima::PruneWaitLists() {
  std::erase_if(state_.waitObjects,
                [](GameObjectNormal* object) { return object->GetState() == GameObjectNormal::kFinished; });
  std::erase_if(state_.waitPuzzles, [](GameObjectPuzzle* object) { return object->IsRight(); });
}

void GameAnima::Play() {
  state_.waitObjects.clear();
  state_.waitPuzzles.clear();
  subscribed = false;
  if (!control_) return;
  control_->playRate = state_.rate;
  control_->Play();
}

void GameAnima::Drop() {
  state_.flags |= kDropped;
  if (control_) control_->Stop();
  state_.waitObjects.clear();
  state_.waitPuzzles.clear();
  subscribed = false;
}

void GameAnima::Finish() {
  if (!control_) return;
  // The end depends on the direction of play; at rate 0 the time stays where it is.
  if (control_->playRate > 0.0f) {
    control_->time = control_->outTime = control_->rangeEnd;
  } else if (control_->playRate < 0.0f) {
    control_->time = control_->outTime = control_->rangeStart;
  }
  control_->RequestStop();
}

GameAnima::SavedState GameAnima::GetState() const {
  // The order of the tests decides: dropped outranks all else, and a filled wait list outranks
  // whatever the control is doing.
  if (IsDropped()) return {kDropped_, 0.0f};
  if (!state_.waitObjects.empty() || !state_.waitPuzzles.empty()) return {kWaiting, 0.0f};
  // Without autoplay an anima never leaves its count by itself; one whose
  // control was started by activate reports what the control does, also once
  // the control has run to its end: saved as counting, it would run again
  // from its start at the next start of the level.
  const bool activated = (state_.flags & kAutoplay) == 0 && activated_;
  if (subscribed && !activated) return {kDelay, state_.delay};
  const float time = control_ ? control_->time : 0.0f;
  if (!control_ || !control_->IsPlaying()) return {kStopped, time};
  return {kPlaying, time};
}

void GameAnima::SetState(const SavedState& saved) {
  switch (saved.kind) {
    case kDelay:
      // The links have filled these lists again by now; left in, they would make the anima wait a
      // second time.
      state_.waitObjects.clear();
      state_.waitPuzzles.clear();
      state_.delay = saved.value;
      return;
    case kPlaying:
    case kStopped:
      Play();
      if (control_) control_->time = control_->outTime = saved.value;
      return;
    case kDropped_:
      Drop();
      return;
    // A waiting anima keeps the lists and the delay its links gave it.
    default:
      return;
  }
}

void GameAnima::LinkTo(const ObjectLink& link, GameLinkable* target) {
  if (target != nullptr) target->AcceptLinkFromAnima(link, this);
}

void GameAnima::RaiseDelay(float delay) {
  // The largest delay wins in whatever order links come: 0.5 and then 1.5 give 1.5.
  state_.delay = std::max(state_.delay, delay);
}

void GameAnima::AcceptLinkFromObject(const ObjectLink& link, GameObjectNormal* source) {
  if (source == nullptr) return;
  state_.waitObjects.push_back(source);
  RaiseDelay(link.delay);
}

void GameAnima::AcceptLinkFromPuzzle(const ObjectLink& link, GameObjectPuzzle* source) {
  if (source == nullptr) return;
  state_.waitPuzzles.push_back(source);
  RaiseDelay(link.delay);
}

void GameAnima::AcceptLinkFromAnima(const ObjectLink& /*link*/, GameAnima* source) {
  // The source keeps the list and drops this anima when its own countdown ends. A link to itself
  // is left out, as it would drop the anima just before playing it.
  if (source != nullptr && source != this) source->state_.dependants.push_back(this);
}

}  // namespace Sow
