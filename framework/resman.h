// One record per loadable resource (type and name) that remembers whether it
// is loaded, and switching the whole set to a named variant: resources of the
// new variant are loaded, largest first, the others unloaded.
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace resman {

struct Record;

class IResource {
 public:
  virtual bool Load() = 0;
  virtual bool Unload() = 0;
  virtual uint32_t GetSize() = 0;
  virtual ~IResource() = default;

  Record* record = nullptr;  // null while unregistered
};

// A variant id is the identity of its stored name, unique per distinct name.
using VariantId = const std::string*;

struct Record {
  IResource* resource = nullptr;  // not owned
  uint8_t loaded = 0;
  std::set<VariantId> variants;
};

VariantId GetVariantId(const std::string& name);
// The resource's own record when it has one, else the record keyed by type
// and name, created when missing.
Record* GetRecord(IResource* resource, const char* type, const char* name);
void Register(IResource* resource, const char* type, const char* name);
void Unregister(IResource* resource);
void MarkLoaded(IResource* resource);
void MarkUnloaded(IResource* resource);
// Loads unless the record says it is loaded; true when loaded afterwards.
bool EnsureLoaded(IResource* resource);
bool HasVariant(const Record* record, VariantId id);
// Makes the resource a member of the variant.
void AddToVariant(IResource* resource, VariantId id);
void SwitchVariant(const std::string& name);
void SwitchToDefault();
VariantId GetCurrentVariant();
void Shutdown();

}  // namespace resman
