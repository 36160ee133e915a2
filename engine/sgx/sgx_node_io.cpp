#include "engine/sgx/sgx_node_io.h"

#include "engine/sgx/sgx_node_find.h"

namespace Orix {

boost::intrusive_ptr<AnimaControl> SGxNodeIO::BindAnimas(const AnimaContainer& container, SGxNode* node) {
  if (node == nullptr) return container.control;
  for (const auto& [slotPath, anima] : container.animas) {
    if (!anima) continue;
    std::string path = slotPath;
    if (path.size() >= 2 && path[0] == '.' && (path[1] == '/' || path[1] == '\\')) path.erase(0, 2);
    int limit = SGxNodeFindHelper::kDefaultLimit;
    SGxNode* found = SGxNodeFindHelper::Find(node, path, limit);
    if (found == nullptr) continue;
    SGxNodeAnimaHost host(path, anima.get());
    found->Accept(host);
  }
  return container.control;
}

}  // namespace Orix
