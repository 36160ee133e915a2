// The sprite parameters that board animations and screen sprites build alike
// from an anima description: the drift at a speed, the swinging rotation, the
// tiling, the scale, and the frame list of an animation kept as one image per
// frame.
#pragma once

#include <string>
#include <vector>

#include "engine/sgx/sgx_sprite.h"
#include "engine/sgx/sgx_sprite_params.h"

class AnimaInfo;

// Moves the sprite's offset by step x speed on every parameter update; z
// stays. The speed is read through a pointer at every update (so a board
// anima follows changes of its description), or kept as a copy.
class AnimaSpeedMover : public Orix::SGxSpriteMover {
 public:
  // source points at two floats that outlive the mover.
  explicit AnimaSpeedMover(const float* source) : speed_(source) {}
  AnimaSpeedMover(float x, float y) : copy_{x, y}, speed_(copy_) {}
  AnimaSpeedMover(const AnimaSpeedMover&) = delete;
  AnimaSpeedMover& operator=(const AnimaSpeedMover&) = delete;

  void Update(Orix::SGxSprite& sprite, float step) override;

 private:
  float copy_[2] = {0.0f, 0.0f};
  const float* speed_;
};

// Frames an anima may have: rows x cols from the content, limited so that a
// broken description cannot ask for millions of frame images.
constexpr int kMaxAnimaFrames = 4096;
int AnimaFrameCount(const AnimaInfo& info);
// Gives the image the description's cel grid (rows x cols). A grid finer than
// the picture's pixels is cut to fit them (Stage::FitCelGrid); a grid of more
// than kMaxAnimaFrames cels leaves the image as it is. Either is told, naming
// the file the description came from.
void ApplyCelGrid(Stage::Image& image, const AnimaInfo& info);

// The images base + "_01", "_02", ... (count of them) with a reference
// taken each; a frame the application does not know stays null.
std::vector<Stage::Image*>* LoadAnimaFrames(const std::string& base, int count);

// Adds the swinging rotation when the description asks for one (a type, a
// period and a sector that are all not 0).
void AddAnimaSwing(Orix::SGxSprite& sprite, const AnimaInfo& info);

// Sets the sprite's scale parameter to (s, s); without one, adds one only
// when s differs from 1 by more than 0.01.
void SetSpriteScale(Orix::SGxSprite& sprite, float s);

// The sprite's scale parameter, or null.
Orix::SGxSpriteScale* FindSpriteScale(Orix::SGxSprite& sprite);
