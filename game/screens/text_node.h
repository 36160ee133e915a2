// The scene node of an object's text label, made from the object's text
// description. It is a sprite node without a picture, so the object's colour
// parameter and node list treat it like the other nodes. Drawing the text in
// its framed window (through the framed text windows) comes later: for now
// the node keeps the description and draws nothing.
#pragma once

#include "engine/sgx/sgx_image_sprite.h"
#include "game/app/game_objects_desc.h"

namespace GameDialog {

class CTextNode : public Orix::SGxImageSprite {
 public:
  explicit CTextNode(const TextDesc& text) : Orix::SGxImageSprite(nullptr, false, false), text_(text) {}

  void Render(Orix::Render& /*render*/, const Orix::SGxContext& /*context*/) override {}

  const TextDesc& GetText() const { return text_; }

 private:
  TextDesc text_;
};

}  // namespace GameDialog
