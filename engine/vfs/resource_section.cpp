/*
 * Builds the resources declared under one section element and answers lookups for them by id.
 * Loading walks the element's children, finds a factory by each child's name and lets the object
 * it creates read its own fields; the resource's Load is not called yet. A lookup asks the parent
 * map first, then the section's own list, and loads the match on its first use. The functions at
 * the end unwrap the boost::any that a lookup returns.
 */
#include "engine/vfs/resource_section.h"

#include <boost/intrusive_ptr.hpp>

#include "engine/vfs/archive.h"
#include "engine/vfs/paths.h"
#include "framework/font.h"
#include "framework/image.h"

namespace VFS {

ResContext::ResContext(const std::string& path, ResMap* map)
    : map_(map), directory_(VFS::GetDirectory(path)) {}

bool BaseRes::Serialize(IOArchive& archive) {
  archive.SerializeString("id", id, "");
  archive.SerializeString("path", path, "");
  if (archive.SerializeBool("local", (flags & kLocal) != 0)) {
    flags |= kLocal;
  } else {
    flags &= ~kLocal;
  }
  return true;
}

ResFactory::~ResFactory() {
  // Resetting the head unlinks the right factory only while the newest goes first, which is the
  // order static objects are destroyed in.
  Head() = GetNext();
}

bool ResSection::Load(IOArchive& archive, const char* elementName) {
  directory_ = archive.GetDirectory();
  NodeScope section(archive, elementName);
  if (!section) return false;
  while (!archive.AtEnd()) {
    NodeScope child(archive, nullptr);
    if (!child.Next()) return false;  // the archive has failed
    ResFactory* factory = FindFactory(archive.GetNodeName());
    if (factory == nullptr) return false;
    BaseResPtr resource = factory->Create();
    if (!resource || !resource->Serialize(archive)) return false;
    // Added only after its fields were read, so the child that fails is not listed.
    resources_.push_back(std::move(resource));
  }
  return true;
}

boost::any ResSection::Find(const std::string& id) {
  if (parent_ != nullptr) {
    boost::any found = parent_->Find(id);
    if (!found.empty()) return found;
  }
  for (const BaseResPtr& resource : resources_) {
    if (resource->id != id) continue;
    if (!resource->IsLoaded()) {
      // The directory ends in '/', so the context keeps all of it.
      ResContext context(directory_, this);
      resource->Load(context);
    }
    return resource->GetAny();
  }
  return BaseResPtr();
}

Stage::Font* AnyToFont(const boost::any& value) {
  // The pointer form of any_cast gives null on another type instead of throwing, so the possible
  // types can be tried in turn.
  if (const auto* shared = boost::any_cast<std::shared_ptr<Stage::Font>>(&value)) return shared->get();
  if (const auto* plain = boost::any_cast<Stage::Font*>(&value)) return *plain;
  return nullptr;
}

std::shared_ptr<Stage::Font> AnyToSharedFont(const boost::any& value) {
  if (const auto* shared = boost::any_cast<std::shared_ptr<Stage::Font>>(&value)) return *shared;
  // A font the manager owns is shared without ownership.
  if (const auto* plain = boost::any_cast<Stage::Font*>(&value))
    return std::shared_ptr<Stage::Font>(*plain, [](Stage::Font*) {});
  return nullptr;
}

Stage::Image* AnyToImage(const boost::any& value) {
  if (const auto* shared = boost::any_cast<std::shared_ptr<Stage::Image>>(&value)) return shared->get();
  if (const auto* intrusive = boost::any_cast<boost::intrusive_ptr<Stage::Image>>(&value))
    return intrusive->get();
  return nullptr;
}

}  // namespace VFS
