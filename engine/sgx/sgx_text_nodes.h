// Text leaves of the scene graph: one line, or several lines separated by
// the two characters backslash and 'n', aligned on the node's position with
// the alignment code of rectangles, in the context's font and colour.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/sgx/sgx_text.h"

namespace Orix {

class SGxSimpleText : public SGxText {
 public:
  SGxSimpleText(std::string content, uint32_t alignment) : flags(alignment), text(std::move(content)) {}

  void Render(Orix::Render& render, const SGxContext& context) override;

  uint32_t flags;
  std::string text;
};

class SGxWrappedText : public SGxSimpleText {
 public:
  using SGxSimpleText::SGxSimpleText;

  void Render(Orix::Render& render, const SGxContext& context) override;
  // The text cut at each backslash-'n' pair.
  static std::vector<std::string> SplitLines(const std::string& text);
};

}  // namespace Orix
