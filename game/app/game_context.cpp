/*
 * Publishes the newest record through one static pointer, which its destructor clears last, still
 * set while the holders and the profile store are released.
 */
#include "game/app/game_context.h"

#include "engine/ambient_sound.h"
#include "framework/widget.h"
#include "game/app/profile_store.h"

namespace {
GameContext* gContext = nullptr;
}

GameContext::GameContext() {
  gContext = this;
}

GameContext::~GameContext() {
  spare.reset();
  levelsList.reset();
  ProfileStore::Destroy();
  ambientSounds.reset();
  if (gContext == this) gContext = nullptr;
}

GameContext* GameContext::Get() {
  return gContext;
}
