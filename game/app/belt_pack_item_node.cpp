/*
 * Builds the chain from the bottom up, since each link takes the one below it, then hangs the
 * rotation under this position node.
 */
#include "game/app/belt_pack_item_node.h"

namespace Orix {

BeltPackItemNode::BeltPackItemNode(int32_t itemIndex, SGxNode* scene)
    : SGxPosition(nullptr, Vector3(0.0f, 0.0f, 0.0f)), itemIndex_(itemIndex) {
  color_ = new SGxDiffuseColor(scene, Color(255, 255, 255, 255));
  scale_ = new SGx2dScreenScale(color_, Vector2(1.0f, 1.0f));
  rotation_ = new SGx2dScreenOri(scale_, 1.0f, 0.0f);
  child = rotation_;
}

}  // namespace Orix
