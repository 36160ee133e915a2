/*
 * Keeps named values of mixed types in a linked ring of heap nodes and fills them from an archive.
 * Load turns each element into a property of that name; the first attribute found, in the order
 * tested, decides the type, and without one the element's text is kept as a string. Names match
 * without regard to case.
 */
#include "engine/any_properties.h"

#include "engine/ascii.h"
#include "engine/vfs/archive.h"

namespace Orix {

namespace {

template <class T>
void ReadAttribute(VFS::IOArchive& archive, boost::any& slot) {
  T value{};
  VFS::SerializeValue(archive.GetValueStream(), value);
  slot = value;
}

}  // namespace

boost::any* AnyProperties::Find(const std::string& name) {
  for (DLinkedBase* node = ring_.next; node != &ring_; node = node->next) {
    Node* property = Node::From(node);
    if (EqualsNoCase(property->name, name)) return &property->value;
  }
  return nullptr;
}

const boost::any* AnyProperties::Find(const std::string& name) const {
  return const_cast<AnyProperties*>(this)->Find(name);
}

boost::any& AnyProperties::FindOrCreate(const std::string& name) {
  if (boost::any* value = Find(name)) return *value;
  auto* property = new Node;
  property->name = name;
  // Find came up empty, so names stay unique; the new value is an empty any until the caller
  // assigns it.
  DLinkedBase::LinkAfter(&ring_, property);
  return property->value;
}

// Deletes the nodes, so pointers and references got from Find and FindOrCreate no longer hold
// afterwards.
void AnyProperties::Clear() {
  while (!ring_.IsEmpty()) {
    Node* property = Node::From(ring_.next);
    DLinkedBase::Unlink(property);
    delete property;
  }
}

// Adds to what is there, as nothing is cleared first. A repeated name replaces value and type:
// "speed" with float 2, then "Speed" with int 3, leave one property "speed" holding the int 3.
void AnyProperties::Load(VFS::IOArchive& archive) {
  while (!archive.AtEnd()) {
    if (!archive.EnterNextNode()) {
      archive.LeaveNode();
      break;  // the archive has failed
    }
    boost::any& slot = FindOrCreate(archive.GetNodeName());
    if (archive.EnterAttribute("float")) {
      ReadAttribute<float>(archive, slot);
    } else if (archive.EnterAttribute("int")) {
      ReadAttribute<int>(archive, slot);
    } else if (archive.EnterAttribute("point")) {
      ReadAttribute<Stage::TPoint<int>>(archive, slot);
    } else if (archive.EnterAttribute("rect")) {
      ReadAttribute<Stage::TRect<int>>(archive, slot);
    } else if (archive.EnterAttribute("bool")) {
      ReadAttribute<bool>(archive, slot);
    } else if (archive.EnterAttribute("text")) {
      ReadAttribute<std::string>(archive, slot);
    } else {
      // Rewind drops the attribute frame the tests above left on top, so
      // that the element's own text is selected.
      archive.Rewind();
      archive.SelectText();
      ReadAttribute<std::string>(archive, slot);
    }
    archive.LeaveNode();
  }
}

}  // namespace Orix
