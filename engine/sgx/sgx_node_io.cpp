#include "engine/sgx/sgx_node_io.h"

#include "engine/sgx/sgx_node_find.h"

namespace Orix {

boost::intrusive_ptr<AnimaControl> SGxNodeIO::BindAnimas(const AnimaContainer& container, SGxNode* node,
                                                     std::vector<std::string>* unbound) {
  for (const auto& [slotPath, anima] : container.animas) {
    if (!anima) continue;
    std::string path = slotPath;
    if (path.size() >= 2 && path[0] == '.' && (path[1] == '/' || path[1] == '\\')) path.erase(0, 2);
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
