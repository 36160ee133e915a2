// Scene files and anima containers read into node trees, and the binding of
// container animas to the nodes of a scene.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <boost/shared_ptr.hpp>
#include <string>
#include <utility>
#include <vector>

#include "engine/sgx/anima.h"
#include "engine/sgx/sgx_node.h"

namespace VFS {
class LoaderXml;
class ResMap;
}  // namespace VFS

namespace Orix {

// The animas of one container file, each with the path of the property it
// drives, all under one control.
struct AnimaContainer {
  boost::intrusive_ptr<AnimaControl> control;
  std::vector<std::pair<std::string, boost::intrusive_ptr<AbstractAnima>>> animas;
};

class SGxNodeIO {
 public:
  // The node cache, group nesting and clip polygon a scene file may use;
  // files asking for more fail to load.
  static constexpr int kCacheSlots = 16;
  static constexpr int kMaxGroupDepth = 32;
  static constexpr int kMaxClipPoints = 129;

  // Reads a "SceneGraph" document into a node tree; images of sprites and
  // particle systems resolve through maps (the resource manager's). False
  // without a "Resources" section or a root node, or for a file that asks for
  // more than the limits above; the reason is logged.
  static bool LoadSceneGraph(VFS::LoaderXml& archive, SGxNodePtr& root, VFS::ResMap* maps);
  // Reads an anima container whose root element has the given name (the
  // game passes "Anima.Container"); false without the root or the inner
  // element, or when an anima fails to read or names no anima type.
  static bool LoadAnimaContainer(VFS::LoaderXml& archive, boost::shared_ptr<AnimaContainer>& container,
                                 const char* rootName);
  // Binds each anima of the container to the property its path names below
  // node (a leading "./" or ".\" is skipped) and answers the container's
  // control. Without a node nothing is bound. The paths of the animas that
  // found nothing to drive (no node, or no property of the anima's type)
  // are added to unbound when it is given.
  static boost::intrusive_ptr<AnimaControl> BindAnimas(const AnimaContainer& container, SGxNode* node,
                                                       std::vector<std::string>* unbound = nullptr);
  // An anima's slot path as it names a node: a leading "./" or ".\" skipped.
  static std::string NodePath(const std::string& slotPath);
};

}  // namespace Orix
