// The primitive leaf (rectangles, polylines) as the draw passes see it: an
// anchor point and a draw at a context; a primitive visitor tells the
// concrete shapes apart. The shapes come with their own classes.
#pragma once

#include "engine/sgx/sgx_node.h"

namespace Orix {

class Render;
struct SGxContext;
class SGxPrimitiveVisitor;

class SGxPrimitive : public SGxNode {
 public:
  void Accept(SGxVisitor& visitor) override;
  virtual void AcceptPrimitive(SGxPrimitiveVisitor& visitor) = 0;
  virtual Vector3 GetAnchor() = 0;
  virtual void Draw(Render& render, const SGxContext& context) = 0;
};

}  // namespace Orix
