// Resources declared inside engine files (particle systems, scene files, GUI
// prototypes): a section element whose children each declare one resource,
// created by the factory registered under the child's element name. Lookups
// go to the parent map first (in the end the resource manager), then to the
// section's own resources, which load on first use. A lookup answers with a
// boost::any holding the resource's value; readers take out what they expect.
#pragma once

#include <boost/any.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/factory_list.h"

namespace Stage {
class Font;
struct Image;
}  // namespace Stage

namespace VFS {

class IOArchive;

// The lookup interface of sections and of the resource manager.
class ResMap {
 public:
  virtual ~ResMap() = default;
  // Empty, or holding the value found.
  virtual boost::any Find(const std::string& id) = 0;
};

// What a resource needs to load: the map references resolve through and the
// directory relative paths are resolved against.
class ResContext {
 public:
  ResContext(const std::string& path, ResMap* map);

  ResMap* GetMap() const { return map_; }
  const std::string& GetDirectory() const { return directory_; }

 private:
  ResMap* map_;
  std::string directory_;
};

class BaseRes {
 public:
  enum Flags : uint32_t { kLocal = 1, kLoaded = 2 };

  BaseRes() = default;
  BaseRes(const BaseRes&) = delete;
  BaseRes& operator=(const BaseRes&) = delete;
  virtual ~BaseRes() = default;

  // Reads "id", "path" and "local" from the archive's current element.
  virtual bool Serialize(IOArchive& archive);
  virtual bool Load(ResContext& context) = 0;
  virtual bool IsLoaded() const { return (flags & kLoaded) != 0; }
  virtual boost::any GetAny() = 0;

  std::string id;
  std::string path;
  uint32_t flags = 0;
};

using BaseResPtr = std::shared_ptr<BaseRes>;

// A self-registering factory of one element name. Factories are static
// objects; the destructor puts back the list head it replaced.
class ResFactory : public Orix::FactoryList<ResFactory> {
 public:
  explicit ResFactory(const char* name) : FactoryList(name) {}
  ~ResFactory() override;

  virtual BaseResPtr Create() = 0;
};

// The newest factory whose name equals the element name ignoring case, or null.
ResFactory* FindFactory(const std::string& name);

class ResSection : public ResMap {
 public:
  explicit ResSection(ResMap* parent) : parent_(parent) {}

  // Enters the element and creates one resource per child; false when the
  // element is missing, a child has no factory or fails to read. Resources
  // read before a failure stay.
  bool Load(IOArchive& archive, const char* elementName);
  // The parent's answer when it has one; else the first own resource of that
  // id (exact case), loaded on first use; else an empty BaseResPtr.
  boost::any Find(const std::string& id) override;

  const std::string& GetDirectory() const { return directory_; }
  const std::vector<BaseResPtr>& GetResources() const { return resources_; }

 private:
  std::string directory_;
  ResMap* parent_;
  std::vector<BaseResPtr> resources_;
};

// Values taken out of a lookup result: a font from a shared or plain font
// pointer, an image from a shared or intrusive image pointer; null otherwise.
Stage::Font* AnyToFont(const boost::any& value);
std::shared_ptr<Stage::Font> AnyToSharedFont(const boost::any& value);
Stage::Image* AnyToImage(const boost::any& value);

}  // namespace VFS
