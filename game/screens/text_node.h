// The scene node of a framed text window: a sprite node without a picture
// that draws its window renderer centred at the node's place, in the node's
// colour (white with alpha 0 until its owner shows it). Game objects make
// theirs from a text description and keep it with the node.
#pragma once

#include <memory>

#include "engine/sgx/sgx_sprite.h"
#include "framework/color.h"
#include "framework/stage_rect.h"
#include "game/app/game_objects_desc.h"
#include "game/screens/info_window.h"

namespace GameDialog {

class CTextNode : public Orix::SGxSprite {
 public:
  explicit CTextNode(std::unique_ptr<InfoWindowRenderer> window, bool particles = false);
  // A game object's label: the description is kept; it has no window of its own.
  explicit CTextNode(const ::TextDesc& text);
  ~CTextNode() override;

  void Render(Orix::Render& render, const Orix::SGxContext& context) override;
  // The sprite's parameters, then the window's appear delay.
  void UpdateParams(float step) override;

  void SetColor(int r, int g, int b, int a) { colour_ = Color(r, g, b, a); }
  const Color& GetColor() const { return colour_; }
  bool HasParticles() const { return particles_; }
  InfoWindowRenderer* GetWindow() const { return window_.get(); }
  const ::TextDesc& GetText() const { return text_; }
  // Where the window was last drawn on the screen; empty when it never was
  // or was last left unseen.
  const Stage::TRect<int>& GetDrawnRect() const { return drawnRect_; }

 private:
  std::unique_ptr<InfoWindowRenderer> window_;
  Color colour_{255, 255, 255, 0};
  bool particles_ = false;
  ::TextDesc text_;
  Stage::TRect<int> drawnRect_;
};

}  // namespace GameDialog
