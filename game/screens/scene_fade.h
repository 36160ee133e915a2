// A rectangle over the whole 1024 x 768 board whose colour runs linearly
// between two colours over a time: a run without reverse goes from colour B
// to colour A, with reverse from A to B. A channel whose B is below its A
// does not change during a run. The level board fades its puzzles with it.
#pragma once

#include "engine/sgx/sgx_node.h"
#include "framework/color.h"

class SceneFade : public Orix::SGxUserNode {
 public:
  struct Rgba {
    float c[4] = {0.0f, 0.0f, 0.0f, 255.0f};  // r, g, b, a in 0..255
  };

  // Without a positive duration the node shows colour B and never changes.
  SceneFade(const Color& colourA, const Color& colourB, float duration, float z);

  // Starts a run: remaining is usually the duration.
  void Start(float remaining, bool reverse);
  void Update(float dt) override;
  // Fills the board with the shown colour; nothing while idle and transparent.
  void Draw(Orix::Render& render, const Orix::SGxContext& context) override;
  // Sorted by its depth; it covers the board wherever its parent is.
  Vector3 GetOffset() override { return {0.0f, 0.0f, z_}; }
  // The board's centre at the node's depth.
  Vector3 GetPosition() const { return {512.0f, 384.0f, z_}; }

  // The shown colour, each channel to the nearest integer.
  Color GetShown() const;
  bool IsActive() const { return active_; }
  float GetRemaining() const { return remaining_; }

 private:
  Rgba from_;
  Rgba to_;
  Rgba step_;
  float z_;
  Rgba shown_;
  float remaining_ = 0.0f;
  bool active_ = false;
  bool reverse_ = false;
};
