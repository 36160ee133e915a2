#include "engine/sgx/sgx_node_io.h"

#include "engine/sgx/sgx_node_find.h"

namespace Orix {

std::string SGxNodeIO::NodePath(const std::string& slotPath) {
  const bool dotted =
      slotPath.size() >= 2 && slotPath[0] == '.' && (slotPath[1] == '/' || slotPath[1] == '\\');
  return dotted ? slotPath.substr(2) : slotPath;
}

boost::intrusive_ptr<AnimaControl> SGxNodeIO::BindAnimas(const AnimaContainer& container, SGxNode* node,
                                                         std::vector<std::string>* unbound) {
  for (const auto& [slotPath, anima] : container.animas) {
    if (!anima) continue;
    std::string path = NodePath(slotPath);
    int limit = SGxNodeFindHelper::kDefaultLimit;
    SGxNode* found = node != nullptr ? SGxNodeFindHelper::Find(node, path, limit) : nullptr;
    bool bound = false;
    if (found != nullptr) {
      SGxNodeAnimaHost host(path, anima.get());
      found->Accept(host);
      bound = host.IsBound();
    }
    if (!bound && unbound != nullptr) unbound->push_back(slotPath);
  }
  return container.control;
}

}  // namespace Orix
