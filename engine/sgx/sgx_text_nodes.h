// Multi-line text: lines separated by the two characters backslash and
// 'n', each aligned on the node's position like a single-line text.
#pragma once

#include <string>
#include <vector>

#include "engine/sgx/sgx_text.h"

namespace Orix {

class SGxWrappedText : public SGxText {
 public:
  using SGxText::SGxText;

  void Render(Orix::Render& render, const SGxContext& context) override;
  // The text cut at each backslash-'n' pair.
  static std::vector<std::string> SplitLines(const std::string& text);
};

}  // namespace Orix
