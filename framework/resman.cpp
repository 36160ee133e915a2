/*
 * Keeps two process-wide tables, variant names and resource records, and loads or unloads
 * registered resources when the current variant changes. Register ties a resource to the record of
 * its key, AddToVariant notes membership there, and SwitchVariant compares that membership with
 * the loaded flag. The flag is set through MarkLoaded and MarkUnloaded, not by the code here that
 * calls Load or Unload. Table entries are not erased, so record pointers and variant ids stay
 * valid as the tables grow.
 */
#include "framework/resman.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "framework/log.h"

namespace resman {

namespace {

// Keys are kept whole (no fixed-size buffers), so long names never collide.
std::map<std::string, std::unique_ptr<std::string>>& Variants() {
  static std::map<std::string, std::unique_ptr<std::string>> variants;
  return variants;
}

std::map<std::string, Record>& Records() {
  static std::map<std::string, Record> records;
  return records;
}

VariantId& Current() {
  static VariantId current = nullptr;
  return current;
}

// A null type or name counts as empty; "Image" and "logo" give "(Image)logo".
std::string RecordKey(const char* type, const char* name) {
  return std::string("(") + (type ? type : "") + ")" + (name ? name : "");
}

}  // namespace

VariantId GetVariantId(const std::string& name) {
  auto& variants = Variants();
  auto found = variants.find(name);
  if (found != variants.end()) return found->second.get();
  auto stored = std::make_unique<std::string>(name);
  VariantId id = stored.get();
  variants.emplace(name, std::move(stored));
  return id;
}

Record* GetRecord(IResource* resource, const char* type, const char* name) {
  if (resource && resource->record) return resource->record;
  return &Records()[RecordKey(type, name)];
}

void Register(IResource* resource, const char* type, const char* name) {
  if (!resource) return;
  // Null is passed so that the key decides, even if the resource already has a record.
  Record* record = GetRecord(nullptr, type, name);
  record->resource = resource;
  resource->record = record;
}

void Unregister(IResource* resource) {
  if (!resource || !resource->record) return;
  // A later registration under the same key owns the record now.
  if (resource->record->resource == resource) {
    resource->record->resource = nullptr;
    resource->record->loaded = 0;
  }
  // Variant membership stays in the record, so a resource registered later under the same key
  // inherits it.
  resource->record = nullptr;
}

void MarkLoaded(IResource* resource) {
  if (resource && resource->record) resource->record->loaded = 1;
}

void MarkUnloaded(IResource* resource) {
  if (resource && resource->record) resource->record->loaded = 0;
}

bool EnsureLoaded(IResource* resource) {
  if (!resource) return false;
  if (resource->record && resource->record->loaded) return true;
  return resource->Load();
}

bool HasVariant(const Record* record, VariantId id) {
  return record && record->variants.count(id) != 0;
}

void AddToVariant(IResource* resource, VariantId id) {
  if (resource && resource->record) resource->record->variants.insert(id);
}

VariantId GetCurrentVariant() {
  return Current();
}

void SwitchVariant(const std::string& name) {
  VariantId id = GetVariantId(name);
  // Switching to the current variant does nothing, even for members added since the last switch.
  if (id == Current()) return;
  Stage::Log("[resman] switch: %s\n", name.c_str());
  Current() = id;
  // Both lists are filled before any call because Load and Unload may change records; each entry
  // is checked again just before its turn.
  std::vector<Record*> unloads;
  std::vector<Record*> loads;
  for (auto& [key, record] : Records()) {
    if (!record.resource) continue;
    const bool member = HasVariant(&record, id);
    if (record.loaded && !member) unloads.push_back(&record);
    if (!record.loaded && member) loads.push_back(&record);
  }
  std::stable_sort(loads.begin(), loads.end(),
                   [](Record* a, Record* b) { return a->resource->GetSize() > b->resource->GetSize(); });
  // Unloading comes first, so that the old resources can give up their memory before the new ones
  // need it.
  for (Record* record : unloads) {
    if (record->resource && record->loaded) record->resource->Unload();
  }
  for (Record* record : loads) {
    if (record->resource && !record->loaded) record->resource->Load();
  }
}

void SwitchToDefault() {
  SwitchVariant("default");
}

void Shutdown() {}

}  // namespace resman
