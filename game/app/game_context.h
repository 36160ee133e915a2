// The shared game record: one instance, made and deleted by the application,
// reached through GameContext::Get(). It holds the belt-pack item table
// (first, so that it goes last), the frame clock the application's scene
// layers draw with, the render adapter and the sorted draw list the boards
// share, the ambient sound holder and the debug levels list. The player profiles are the profile store's (ProfileStore::Instance).
#pragma once

#include <memory>

#include "engine/sgx/sgx_draw_sort.h"
#include "engine/sgx/stage_render.h"
#include "game/app/belt_pack_items.h"

namespace Orix {
class AmbientSoundManager;
}

namespace Stage {
class Widget;
}

class GameContext {
 public:
  GameContext();
  // Releases the shared holders, then the profile store.
  ~GameContext();
  GameContext(const GameContext&) = delete;
  GameContext& operator=(const GameContext&) = delete;

  static GameContext* Get();

  BeltPackItemTable beltPackItems;

  // Seconds since the scene layers last drew.
  float frameClock = 0.0f;
  Orix::StageRender render;
  Orix::DrawSortVisitor drawSort;
  std::shared_ptr<Orix::AmbientSoundManager> ambientSounds;
  // The debug levels list, built on first show.
  std::shared_ptr<Stage::Widget> levelsList;
  std::shared_ptr<void> spare;
};
