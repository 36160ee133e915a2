// The darkened level around an open container's frame: while the player
// looks into a drawer or a box, everything beside its frame is shaded, which
// shows that a tap there leads back out (as the level around a close-up is).
// A scene node in front of the whole level; the frame keeps its light.
#pragma once

#include "engine/sgx/sgx_node.h"
#include "framework/stage_rect.h"

class ContainerShade : public Orix::SGxUserNode {
 public:
  // The shade of a fully open container (alpha of black).
  static constexpr int kDarkness = 150;

  explicit ContainerShade(float z) : z_(z) {}

  // frame: the container's frame on the board; openness 0 (shut, no shade)
  // to 1 (open, the full shade).
  void Show(const Stage::TRect<int>& frame, float openness);
  int GetAlpha() const { return alpha_; }
  const Stage::TRect<int>& GetFrame() const { return frame_; }

  void Draw(Orix::Render& render, const Orix::SGxContext& context) override;
  Vector3 GetOffset() override { return {0.0f, 0.0f, z_}; }

 private:
  float z_;
  Stage::TRect<int> frame_;
  int alpha_ = 0;
};
