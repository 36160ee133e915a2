// The picture of one belt-pack item: a position link over a rotation, a
// scale and a diffuse colour, with the item's loaded scene at the bottom.
// The belt pack's animations move the node and write the rotation and scale.
#pragma once

#include <cstdint>

#include "engine/sgx/sgx_node.h"

namespace Orix {

class BeltPackItemNode : public SGxPosition {
 public:
  // scene may be null: an item whose picture could not be read.
  BeltPackItemNode(int32_t itemIndex, SGxNode* scene);

  int32_t GetItemIndex() const { return itemIndex_; }
  // The links of the chain, owned by it.
  SGx2dScreenOri& Rotation() { return *rotation_; }
  SGx2dScreenScale& Scale() { return *scale_; }
  SGxDiffuseColor& DiffuseColor() { return *color_; }

 private:
  int32_t itemIndex_;
  SGx2dScreenOri* rotation_;
  SGx2dScreenScale* scale_;
  SGxDiffuseColor* color_;
};

}  // namespace Orix
