/*
 * Turns GUI XML into linked prototype trees in two passes. Reading stores values, ids and nested
 * elements as they stand; resolving then looks ids up in the resource map, lets referring nodes
 * share the body they name and loads the resources held by property sets. Counters raised on entry
 * let resolving run over graphs that lead back to themselves. The root pointer given to the caller
 * also owns the resource section, so inner nodes keep their bodies just as long as that pointer or
 * a copy of it lives.
 */
#include "engine/gui_proto.h"

#include <boost/any.hpp>
#include <unordered_set>

#include "engine/ascii.h"
#include "engine/vfs/archive.h"
#include "engine/vfs/file_stream.h"
#include "engine/vfs/loader_xml.h"

namespace VFS {

// Registered here, next to the readers: whoever loads GUI files links this
// file and so its factories.
GuiPropsResFactory gGuiPropsResFactory;
GuiTemplResFactory gGuiTemplResFactory;

bool GuiPropsRes::Serialize(IOArchive& archive) {
  BaseRes::Serialize(archive);
  if (archive.AtEnd()) return true;  // no body: no property set
  props = std::make_shared<Orix::Gui::Props>();
  return props->Read(archive);
}

bool GuiPropsRes::Load(ResContext& context) {
  if ((flags & kLoaded) != 0) return true;
  // Set before resolving, so a property set whose resources lead back here finds the flag and the
  // recursion ends.
  flags |= kLoaded;
  if (props) props->Resolve(&context);
  return true;
}

}  // namespace VFS

namespace Orix::Gui {

namespace {

// The value of an entry: the "val" attribute, else the element's own text.
bool SelectEntryValue(VFS::IOArchive& archive) {
  if (archive.EnterAttribute("val")) return true;
  archive.Rewind();  // drops the attribute frame; the element's text is current again
  return archive.SelectText();
}

}  // namespace

// --- property sets -----------------------------------------------------------

bool Props::Read(VFS::IOArchive& archive) {
  archive.SerializeString("parent.id", parentId, "");
  while (!archive.AtEnd()) {
    VFS::NodeScope entry(archive, nullptr);
    if (!entry.Next()) return false;  // the archive failed
    const std::string kind = archive.GetNodeName();
    std::string name;
    archive.SerializeString("prop.id", name, "");
    if (kind == "Color") {
      // An entry with no value is still stored, as white, and so hides a colour of that name in a
      // parent set.
      Color color{255, 255, 255, 255};
      if (SelectEntryValue(archive)) VFS::SerializeValue(archive.GetValueStream(), color);
      Set(name, color);
    } else if (kind == "Command" || kind == "Text") {
      std::string text;
      if (SelectEntryValue(archive)) VFS::SerializeValue(archive.GetValueStream(), text);
      Set(name, text);
    } else if (VFS::ResFactory* factory = VFS::FindFactory(kind)) {
      VFS::BaseResPtr resource = factory->Create();
      if (resource && resource->Serialize(archive)) Set(name, resource);
    }
  }
  return true;
}

// Names are unique within a set whatever the type: a Color "background" followed by a Text
// "Background" leaves just the text, under the first spelling.
void Props::Set(const std::string& name, Value value) {
  for (auto& entry : values) {
    if (EqualsNoCase(entry.first, name)) {
      entry.second = std::move(value);
      return;
    }
  }
  values.emplace_back(name, std::move(value));
}

// A value of another type does not end the search: with a colour "background" here and a resource
// "background" in the parent, asking for a resource finds the parent's. The result points into
// that set's values, so a later Set there may invalidate it.
template <class T>
const T* Props::Find(const std::string& name) const {
  // Parents may name each other; each set is asked once.
  std::vector<const Props*> seen;
  for (const Props* set = this; set != nullptr; set = set->parent.get()) {
    for (const Props* old : seen) {
      if (old == set) return nullptr;
    }
    seen.push_back(set);
    for (const auto& entry : set->values) {
      if (!EqualsNoCase(entry.first, name)) continue;
      if (const T* found = std::get_if<T>(&entry.second)) return found;
    }
  }
  return nullptr;
}

Props::ResourcePtr Props::FindResource(const std::string& name) const {
  const ResourcePtr* found = Find<ResourcePtr>(name);
  return found != nullptr ? *found : nullptr;
}

const Color* Props::FindColor(const std::string& name) const {
  return Find<Color>(name);
}

const std::string* Props::FindString(const std::string& name) const {
  return Find<std::string>(name);
}

bool Props::Resolve(VFS::ResContext* context) {
  // Raised before any work, so sets that lead back to this one stop here. The first call decides;
  // a later one with another context changes nothing.
  if (resolveCount++ >= 1) return true;
  if (!parentId.empty() && !parent) {
    if (context != nullptr && context->GetMap() != nullptr) {
      boost::any found = context->GetMap()->Find(parentId);
      // The pointer form of any_cast gives null on a type mismatch instead of throwing, so an id
      // of something else leaves the set without a parent.
      if (auto* set = boost::any_cast<std::shared_ptr<Props>>(&found)) parent = *set;
    }
  } else if (parent) {
    parent->Resolve(context);
  }
  if (context != nullptr) {
    for (auto& entry : values) {
      if (auto* resource = std::get_if<ResourcePtr>(&entry.second)) {
        if (*resource) (*resource)->Load(*context);
      }
    }
  }
  return true;
}

// --- nodes -------------------------------------------------------------------

bool Proto::Serialize(VFS::IOArchive& archive) {
  BaseRes::Serialize(archive);
  if (archive.EnterAttribute("idx")) {
    uint32_t value = 0;
    // Read wide and checked before narrowing: 70000 would otherwise become 4464, while here idx
    // keeps its old value.
    if (VFS::SerializeValue(archive.GetValueStream(), value) && value <= 0xFFFF)
      idx = static_cast<uint16_t>(value);
  }
  if (archive.EnterAttribute("pos")) VFS::SerializeValue(archive.GetValueStream(), pos);
  // kUnset keeps a missing flag apart from an explicit false; Resolve fills in just the missing
  // ones from the prototype referred to.
  finger = archive.SerializeTristate("finger", kUnset);
  disable = archive.SerializeTristate("disable", kUnset);
  visible = archive.SerializeTristate("visible", kUnset);
  archive.Rewind();
  // No child elements means no body. That is accepted for a node with an id or a path; Resolve
  // then looks for a body under the id.
  if (archive.AtEnd()) return !id.empty() || !path.empty();

  data = new Data();
  // The first two child elements are the class id and the size, whatever their names.
  if (archive.NextItem("ClassId")) VFS::SerializeValue(archive.GetValueStream(), data->ClassId);
  if (archive.NextItem("Size")) VFS::SerializeValue(archive.GetValueStream(), data->Size);
  {
    VFS::NodeScope props(archive, "Props");
    if (props) data->props.Read(archive);
  }
  VFS::NodeScope children(archive, "Children");
  if (!children) return true;
  while (!archive.AtEnd()) {
    VFS::NodeScope child(archive, "Child");
    if (!child) break;
    auto node = std::make_shared<Proto>();
    node->Serialize(archive);  // a child that fails to read stays, without a body
    data->Children.push_back(std::move(node));
  }
  return true;
}

bool Proto::Load(VFS::ResContext& context) {
  Resolve(&context);
  return true;
}

bool Proto::Resolve(VFS::ResContext* context) {
  // Counted on entry, so a shared body that contains this node again does not recurse without end.
  // A repeat call answers true even if the first one found no body.
  if (resolveCount++ >= 1) return true;
  if (!data) {
    if (context == nullptr || context->GetMap() == nullptr) return false;
    boost::any found = context->GetMap()->Find(id);
    if (auto* other = boost::any_cast<ProtoPtr>(&found)) {
      if (*other && (*other)->data) {
        // The body is shared, not copied, while pos and idx stay the node's own. An unset finger
        // takes the target's kTrue, an explicit kFalse stays. A target that has no body at this
        // moment does not count.
        data = (*other)->data;
        if (finger == kUnset) finger = (*other)->finger;
        if (disable == kUnset) disable = (*other)->disable;
        if (visible == kUnset) visible = (*other)->visible;
      }
    }
    if (!data) return false;
  }
  data->props.Resolve(context);
  // Copied: resolving a child may share bodies but never changes this list.
  const std::vector<ProtoPtr> children = data->Children;
  // The answers are ignored: a child left without a body does not fail its parent, and
  // CreateWidget later answers null for it.
  for (const ProtoPtr& child : children) child->Resolve(context);
  return true;
}

// --- loading files -------------------------------------------------------------

namespace {

bool EndsWithXml(const std::string& name) {
  // The length test comes first because size() - 4 would wrap around for shorter names and make
  // substr throw.
  return name.size() >= 4 && EqualsNoCase(std::string_view(name).substr(name.size() - 4), ".xml");
}

// Owns the file's section and root node. Nodes may share bodies that lead
// back to themselves and property sets may name each other as parents, so
// the owner breaks those links before letting go.
struct GuiDocument {
  explicit GuiDocument(VFS::ResMap* parent) : section(parent) {}
  ~GuiDocument();

  VFS::ResSection section;
  ProtoPtr root;
};

// Collects everything reachable before cutting any link. The lists hold strong references, so
// cutting one link cannot free an object still to be handled; the raw pointers in sets stay valid
// through bodies and ownedSets.
GuiDocument::~GuiDocument() {
  std::vector<ProtoPtr> nodes;
  std::vector<boost::intrusive_ptr<Proto::Data>> bodies;
  std::vector<Props*> sets;
  std::vector<std::shared_ptr<Props>> ownedSets;
  std::unordered_set<const void*> seen;
  std::vector<VFS::BaseResPtr> pending(section.GetResources().begin(), section.GetResources().end());
  std::vector<Props*> pendingSets;
  if (root) pending.push_back(root);

  auto visitSet = [&](Props* set) {
    if (set != nullptr && seen.insert(set).second) pendingSets.push_back(set);
  };
  while (!pending.empty() || !pendingSets.empty()) {
    if (!pendingSets.empty()) {
      Props* set = pendingSets.back();
      pendingSets.pop_back();
      sets.push_back(set);
      if (set->parent) {
        ownedSets.push_back(set->parent);
        visitSet(set->parent.get());
      }
      for (auto& entry : set->values) {
        if (auto* resource = std::get_if<Props::ResourcePtr>(&entry.second)) {
          if (*resource) pending.push_back(*resource);
        }
      }
      continue;
    }
    VFS::BaseResPtr resource = std::move(pending.back());
    pending.pop_back();
    // Shared resources come up more than once; skipping repeats is also what ends the walk on a
    // cycle.
    if (!seen.insert(resource.get()).second) continue;
    if (auto node = std::dynamic_pointer_cast<Proto>(resource)) {
      nodes.push_back(node);
      if (node->data && seen.insert(node->data.get()).second) {
        bodies.push_back(node->data);
        visitSet(&node->data->props);
        for (const ProtoPtr& child : node->data->Children) pending.push_back(child);
      }
    } else if (auto propsRes = std::dynamic_pointer_cast<VFS::GuiPropsRes>(resource)) {
      if (propsRes->props) {
        ownedSets.push_back(propsRes->props);
        visitSet(propsRes->props.get());
      }
    }
  }
  // If body B lists child C and C shares B, they hold each other and neither count would reach
  // zero. An inner node still held elsewhere survives this, but without its body.
  for (Props* set : sets) {
    set->parent.reset();
    set->values.clear();
  }
  for (auto& body : bodies) body->Children.clear();
  for (auto& node : nodes) node->data.reset();
}

bool FailLoad(ResourceManager* manager, const std::string& name) {
  if (manager != nullptr) manager->Fail("Gui Resource loading failed" + name);
  return false;
}

}  // namespace

bool LoadGuiFile(const std::string& path, ResourceManager* manager, ProtoPtr* root) {
  const std::string name = EndsWithXml(path) ? path : path + ".xml";
  VFS::IStreamPtr stream = VFS::OpenFile(name);
  if (!stream) return FailLoad(manager, name);
  return LoadGuiStream(stream.get(), name, path, manager, root);
}

bool LoadGuiStream(VFS::IStream* stream, const std::string& name, const std::string& path,
                   ResourceManager* manager, ProtoPtr* root) {
  VFS::LoaderXml loader(stream, name);
  auto document = std::make_shared<GuiDocument>(manager != nullptr ? manager->GetImpl() : nullptr);
  VFS::NodeScope top(loader, "Gui.Widget");
  if (!top) return FailLoad(manager, path);

  // An optional "Resources" section comes first; peek at the first element.
  bool hasResources = false;
  {
    VFS::NodeScope first(loader, nullptr);
    hasResources = first.Next() && VFS::IsNode(loader, "Resources");
  }
  loader.Rewind();
  // A missing section is accepted, one that fails to load fails the file.
  if (hasResources && !document->section.Load(loader, "Resources")) return FailLoad(manager, path);
  VFS::NodeScope node(loader, nullptr);
  if (!node.Next() || !VFS::IsNode(loader, "Gui.Widget")) return FailLoad(manager, path);

  auto proto = std::make_shared<Proto>();
  // This has to be the plain pointer: storing held here would make the document own itself, and it
  // would not be freed.
  document->root = proto;
  // The record's pointer shares the document's life: the section and the
  // cycle breaking go with the last holder.
  ProtoPtr held(document, proto.get());
  // Handed out before reading, so the caller has the tree even if Serialize fails; it then stays
  // unresolved.
  if (root != nullptr) *root = held;
  if (proto->Serialize(loader)) {
    VFS::ResContext context(name, &document->section);
    proto->Resolve(&context);
  }
  return true;
}

}  // namespace Orix::Gui
