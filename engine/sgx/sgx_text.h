// The text leaf as the draw passes see it: it renders at a context. The
// text and its alignment come with the concrete text nodes.
#pragma once

#include "engine/sgx/sgx_node.h"

namespace Orix {

class Render;
struct SGxContext;

class SGxText : public SGxNode {
 public:
  void Accept(SGxVisitor& visitor) override;
  virtual void Render(Orix::Render& render, const SGxContext& context) = 0;
};

}  // namespace Orix
