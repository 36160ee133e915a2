/*
 * Switches one particle system by its links. Links fill the wait list and the delay, each update
 * first settles the state from them, and the state then starts or stops the system.
 */
#include "game/play/psystem_obj.h"

#include <algorithm>

#include "game/app/game_objects_desc.h"
#include "game/app/level_board_file.h"
#include "game/play/game_object_normal.h"
#include "game/play/object_board.h"
#include "game/screens/board_anima.h"

PSystemObj::PSystemObj(PSystemPlacement* placement) : info(placement) {}

PSystemObj::~PSystemObj() = default;

void PSystemObj::LinkTo(const ObjectLink& link, Sow::GameLinkable* target) {
  if (target != nullptr) target->AcceptLinkFromPSystem(link, this);
}

void PSystemObj::AcceptLinkFromObject(const ObjectLink& link, GameObjectNormal* source) {
  // One countdown serves all links: delays of 0.5 and 1.5 wait 1.5.
  linkDelay = std::max(linkDelay, link.delay);
  if (link.flags & ObjectLink::kInvertLink) {
    inverted = true;
    state = kOn;
  }
  if (source != nullptr) waitList.push_back(source);
}

// Runs on every update while the state is on, so a live system only has its emission resumed. If
// the definition fails to load, no system exists and the next update tries again.
void PSystemObj::Start(ObjectBoard* board) {
  // A system that ran its course has left the scene: a new one takes its place.
  if (system && system->IsFinished()) system.reset();
  if (!system) {
    if (info == nullptr || board == nullptr) return;
    if (!PSystemPlacement::LoadDefinition(*info, board->BoardDirectory())) return;
    const Vector2 at(static_cast<float>(info->rect[0]), static_cast<float>(info->rect[1]));
    auto* node = new Orix::SGxPSys(*info->definition, at, info->z, Vector2(0.0f, 0.0f));
    system = node;
    node->SetEmitterSize(static_cast<float>(info->rect[2]), static_cast<float>(info->rect[3]));
    if (container != nullptr) {
      container->AddChildNode(node);
    } else if (board->GetSceneGroup() != nullptr) {
      board->GetSceneGroup()->Add(node);
    }
    return;
  }
  if (system->emissionDone || !system->HasParticles()) system->emissionDone = 0;
}

void PSystemObj::Stop() {
  if (system) system->emissionDone = 1;
}

bool PSystemObj::SourcesFinished() const {
  // True for an empty list as well, which is why the callers test for that first.
  return std::all_of(waitList.begin(), waitList.end(), [](const GameObjectNormal* source) {
    return source->state == GameObjectNormal::kFinished;
  });
}

void PSystemObj::CheckLinks(float dt) {
  if (waitList.empty()) return;
  if (!allFinished && !SourcesFinished()) return;
  if (!oneShot) {
    if (!allFinished) {
      // Counts only once all sources are finished: 0.5 at steps of 0.2 passes on the third check.
      linkDelay -= dt;
      if (linkDelay > 0.0f) return;
    }
    // Emptying the list makes the switch happen once; later checks return at the top.
    waitList.clear();
    allFinished = false;
    state = state == kOff ? kOn : kOff;
    return;
  }
  if (state == kOff) {
    // The one-shot path does not wait for the link delay. A system with a finite emit time stays
    // off, yet its list is still cleared.
    if (info != nullptr && info->definition && !(info->definition->emitTime > 0.0f)) state = kOn;
  } else {
    state = kOff;
  }
  waitList.clear();
  allFinished = false;
}

void PSystemObj::SettleRestoredLinks() {
  if (waitList.empty()) {
    state = kOn;
  } else if (SourcesFinished()) {
    allFinished = true;
  }
}

void PSystemObj::Update(ObjectBoard* board, float dt) {
  // Checked first, so a switch takes effect in the same update.
  CheckLinks(dt);
  if (state == kOn) {
    Start(board);
  } else {
    Stop();
  }
}
