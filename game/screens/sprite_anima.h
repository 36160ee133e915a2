// The animated sprite of an anima description on the menu and cut-scene
// screens: a self-contained sprite node (no position link; the sprite's own
// offset is the description's position) that plays its frame strip, drifts,
// scales, tiles and swings as the description says, and stops advancing while
// its screen's pause counter is above 0.
//
// The picture is the application's image named by the description's path
// (which holds the content directory already); without it, the frames
// path + "_01", "_02", ... A missing first frame is fatal: it is logged and
// the application shuts down.
#pragma once

#include "engine/sgx/sgx_sprite.h"
#include "game/app/anima_info.h"

namespace Stage {
class Graphics;
}

class SpriteAnima : public Orix::SGxSprite {
 public:
  // pauseCounter may be null; it belongs to the screen and outlives the sprite.
  SpriteAnima(const AnimaInfo& info, int* pauseCounter);
  ~SpriteAnima() override;

  // Skipped while the pause counter is above 0.
  void UpdateParams(float step) override;

  virtual bool HasImage() const { return image != nullptr; }
  // Draws the sprite alone at position, with a fresh context (white, scale 1,
  // no rotation); nothing without an image.
  virtual void DrawAt(Stage::Graphics* g, const Vector3& position);

  const AnimaInfo& GetInfo() const { return info_; }

 private:
  AnimaInfo info_;
  int* pauseCounter_;
};
