#include "game/play/game_object_puzzle.h"

void GameObjectPuzzle::Init(PuzzleObjectDesc* desc, BoardAnima* objectAnima, ObjectBoard* board) {
  description = desc;
  GameObject::Init(objectAnima, board);
  if (description != nullptr) LoadSounds(*description);
  mountedOn = nullptr;
}

void GameObjectPuzzle::Update(ObjectBoard* /*board*/, float dt) {
  UpdateSoundCues(dt);
}

void GameObjectPuzzle::LinkTo(const ObjectLink& link, Sow::GameLinkable* target) {
  if (target != nullptr) target->AcceptLinkFromPuzzle(link, this);
}

const std::string& GameObjectPuzzle::GetName() const {
  return description != nullptr ? description->path.str() : EmptyObjectText();
}
