// The text leaf of the scene graph: one line aligned on the node's position
// with the alignment code of rectangles, in the context's font and colour.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "engine/sgx/sgx_node.h"

namespace Orix {

class Render;
struct SGxContext;

class SGxText : public SGxNode {
 public:
  SGxText(std::string content, uint32_t alignment) : flags(alignment), text(std::move(content)) {}

  void Accept(SGxVisitor& visitor) override;
  virtual void Render(Orix::Render& render, const SGxContext& context);

  uint32_t flags;
  std::string text;
};

}  // namespace Orix
