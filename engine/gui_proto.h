// GUI prototypes: trees of widget descriptions read from XML files. Each node
// names a widget class, a position, a size, tri-state flags and a property
// set, and lists child nodes; a node with only an id stands for another
// prototype and shares its body, and a property set may inherit from another
// one named by id. Prototypes and property sets are section resources
// ("Gui.Widget", "Gui.Props"); a GUI file is loaded through a generic
// resource-manager record.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/resource_manager.h"
#include "engine/vector.h"
#include "engine/vfs/resource_section.h"
#include "framework/color.h"
#include "framework/gc_refable.h"

namespace VFS {
class IOArchive;
class IStream;
}  // namespace VFS

namespace Orix::Gui {

// A named set of colours, texts and resources, looked up ignoring case, with
// an optional parent set consulted after its own values.
class Props {
 public:
  using ResourcePtr = std::shared_ptr<VFS::BaseRes>;
  using Value = std::variant<Color, std::string, ResourcePtr>;

  virtual ~Props() = default;
  // Reads "parent.id" and one entry per child element of the current element.
  virtual bool Read(VFS::IOArchive& archive);
  // Once per set: finds the parent and resolves the resources it holds.
  bool Resolve(VFS::ResContext* context);

  // The first value of that name and type along the set and its parents.
  ResourcePtr FindResource(const std::string& name) const;
  const Color* FindColor(const std::string& name) const;
  const std::string* FindString(const std::string& name) const;
  // Replaces a value of the same name, or appends.
  void Set(const std::string& name, Value value);

  int resolveCount = 0;
  std::string parentId;
  std::shared_ptr<Props> parent;
  std::vector<std::pair<std::string, Value>> values;

 private:
  template <class T>
  const T* Find(const std::string& name) const;
};

class Proto : public VFS::BaseRes, public std::enable_shared_from_this<Proto> {
 public:
  static constexpr uint16_t kNoIndex = 65535;
  enum Tristate : uint8_t { kFalse = 0, kTrue = 1, kUnset = 2 };

  // A node's body; nodes that stand for another prototype share it.
  struct Data : public GCRefable {
    std::string ClassId;
    Vector2 Size;
    Props props;
    std::vector<std::shared_ptr<Proto>> Children;
  };

  // Reads the node element the archive stands in.
  bool Serialize(VFS::IOArchive& archive) override;
  // Resolves the node and its subtree once; true whatever the outcome.
  bool Load(VFS::ResContext& context) override;
  boost::any GetAny() override { return weak_from_this().lock(); }

  // The node resolution; false when the node ends up without a body.
  bool Resolve(VFS::ResContext* context);

  int resolveCount = 0;
  Vector3 pos;
  uint16_t idx = kNoIndex;
  uint8_t finger = kUnset;
  uint8_t disable = kUnset;
  uint8_t visible = kUnset;
  boost::intrusive_ptr<Data> data;
};

using ProtoPtr = std::shared_ptr<Proto>;

}  // namespace Orix::Gui

namespace VFS {

// A "Gui.Props" section resource: its value is the property set's shared pointer.
class GuiPropsRes : public BaseRes {
 public:
  bool Serialize(IOArchive& archive) override;
  bool Load(ResContext& context) override;
  boost::any GetAny() override { return props; }

  std::shared_ptr<Orix::Gui::Props> props;
};

class GuiPropsResFactory : public ResFactory {
 public:
  GuiPropsResFactory() : ResFactory("Gui.Props") {}
  BaseResPtr Create() override { return std::make_shared<GuiPropsRes>(); }
};

class GuiTemplResFactory : public ResFactory {
 public:
  GuiTemplResFactory() : ResFactory("Gui.Widget") {}
  BaseResPtr Create() override { return std::make_shared<Orix::Gui::Proto>(); }
};

}  // namespace VFS

namespace Orix::Gui {

// Reads a GUI file into a prototype tree. The file name gets ".xml" unless it
// already ends so (any case). On failure records "Gui Resource loading
// failed" + name through the manager (when given) and answers false; once the
// root node element is reached the tree is kept and the answer is true.
// The tree keeps the file's resource section alive; dropping the last
// pointer to the root frees the whole tree, reference cycles included.
bool LoadGuiFile(const std::string& path, ResourceManager* manager, ProtoPtr* root);
// The same over an open stream; name is the file name relative paths resolve
// against, path the name failures report.
bool LoadGuiStream(VFS::IStream* stream, const std::string& name, const std::string& path,
                   ResourceManager* manager, ProtoPtr* root);

}  // namespace Orix::Gui

// The generic resource-manager record of a shared value (kind 12).
template <class T>
class SharedRes : public ResourceManager::AnyRes {
 public:
  bool IsLoaded() const override { return value != nullptr; }
  void Unload(BaseResourceManager& /*manager*/) override { value.reset(); }
  bool Load(ResourceManager& manager) override;

  std::shared_ptr<T> value;
};

template <>
inline bool SharedRes<Orix::Gui::Proto>::Load(ResourceManager& manager) {
  return Orix::Gui::LoadGuiFile(path, &manager, &value);
}
