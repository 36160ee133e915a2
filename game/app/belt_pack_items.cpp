#include "game/app/belt_pack_items.h"

#include <algorithm>

#include "engine/vfs/archive.h"
#include "engine/vfs/file_stream.h"
#include "engine/vfs/loader_xml.h"
#include "framework/app_base.h"
#include "framework/listed_names.h"
#include "game/app/content_errors.h"
#include "game/app/game_context.h"
#include "game/app/profile_access.h"
#include "game/app/screen_size.h"
#include "game/app/shared_resources.h"

namespace {

void ReadInt(VFS::IOArchive& element, const char* name, int32_t& value) {
  if (element.EnterAttribute(name)) VFS::SerializeValue(element.GetValueStream(), value);
}

// The item's picture: its path as given, else resolved against the folder of
// the table's file; a node without a picture when neither reads.
// Pictures of scale 1 are drawn for the phone's 480-point-wide screen: a
// larger screen stretches them by its width over 480, as it does the belt
// pack's background, so that they fill its larger slots alike; double-size
// pictures fill them as they are.
Orix::SGxNodePtr LoadItemScene(const std::string& path, const std::string& tableDirectory) {
  std::string file;
  VFS::IStreamPtr stream = VFS::OpenFileOrInDirectory(path, tableDirectory, file);
  if (!stream) {
    ReportContentError("%s: cannot be opened; its scene is left out", file.c_str());
    return nullptr;
  }
  Stage::AppBase* app = Stage::AppBase::Get();
  Orix::SGxNodePtr scene = ReadSceneFile(*stream, file, app != nullptr ? app->GetResourceManager() : nullptr);
  const float stretch = ScreenSize::Stretch();
  if (!scene || stretch == 1.0f) return scene;
  return new Orix::SGx2dScreenScale(scene.get(), Vector2(stretch, stretch));
}

void LinkChildren(BeltPackItemTable& table) {
  for (BeltPackItemInfo& item : table) {
    item.ingredientCount = 0;
    if (!item.child.empty()) item.childIndex = FindBeltPackItem(table, item.child);
  }
  for (const BeltPackItemInfo& item : table) {
    if (item.childIndex >= 0) ++table[item.childIndex].ingredientCount;
  }
}

// Walks the file's "Item" elements; with a location name, that location's
// items get picture nodes and every other item loses its node.
bool ReadTable(BeltPackItemTable& table, const std::string& fileName, const std::string* locationName) {
  VFS::IStreamPtr stream = VFS::OpenFile(fileName);
  if (!stream) {
    ReportContentError("%s: cannot be opened; no belt-pack item is known", fileName.c_str());
    return false;
  }
  VFS::LoaderXml document(stream.get(), fileName);
  VFS::NodeScope root(document, "BeltPackItems");
  if (!root) {
    // A file that is there but holds no table (cut before its first
    // element, say) is as damaged as one that does not parse.
    const std::string error = document.HasFailed() ? document.GetError() : "no BeltPackItems element";
    ReportContentError("%s: %s; no belt-pack item is known", fileName.c_str(), error.c_str());
    return false;
  }
  bool grew = false;
  size_t index = 0;
  // Items are given by their ids; an item's place in the list is what the
  // profiles save, so a second of one id keeps its place, never given.
  ListedNames ids(fileName, "item");
  for (;;) {
    const bool entered = document.EnterNextNode();
    if (entered && VFS::IsNode(document, "Item")) {
      BeltPackItemInfo record;
      record.Read(document);
      if (index >= table.size()) ids.First(record.id, "the second keeps its place in the list, never given");
      Orix::SGxNodePtr scene;
      const bool ownItem = locationName != nullptr && record.location == *locationName;
      if (ownItem) scene = LoadItemScene(record.path, document.GetDirectory());
      if (index >= table.size()) {
        table.resize(index + 1);
        table[index] = std::move(record);
        grew = true;
      }
      if (locationName != nullptr) {
        table[index].node =
            ownItem ? new Orix::BeltPackItemNode(static_cast<int32_t>(index), scene.get()) : nullptr;
      }
      ++index;
    }
    document.LeaveNode();
    if (!entered) break;
  }
  if (grew) LinkChildren(table);
  return true;
}

}  // namespace

void BeltPackItemInfo::Read(VFS::IOArchive& element) {
  element.ReadString("path", path);
  element.ReadString("id", id);
  element.ReadString("child", child);
  element.ReadString("fenix", fenix);
  element.ReadString("location", location);
  ReadInt(element, "count", count);
  ReadInt(element, "MaxCount", MaxCount);
  AutoDestroyPack = element.SerializeBool("AutoDestroyPack", AutoDestroyPack);
  ReadOnly = element.SerializeBool("ReadOnly", ReadOnly);
  DontSave = element.SerializeBool("DontSave", DontSave);
}

bool LoadBeltPackItems(BeltPackItemTable& table, const std::string& fileName,
                       const std::string& locationName) {
  ReadTable(table, fileName, &locationName);
  // Only the opened location's items stay; an index outside the table
  // belongs to no location.
  std::vector<InventoryEntry>& inventory = EditCurrentProfile().inventory;
  std::erase_if(inventory, [&](const InventoryEntry& entry) {
    return entry.item < 0 || static_cast<size_t>(entry.item) >= table.size() ||
           table[entry.item].location != locationName;
  });
  return true;
}

bool ReadBeltPackItemRecords(BeltPackItemTable& table, const std::string& fileName) {
  return ReadTable(table, fileName, nullptr);
}

int32_t FindBeltPackItem(const BeltPackItemTable& table, const std::string& id) {
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].id == id) return static_cast<int32_t>(i);
  }
  return -1;
}

BeltPackItemTable* GameBeltPackItems() {
  GameContext* context = GameContext::Get();
  return context != nullptr ? &context->beltPackItems : nullptr;
}

int32_t FindBeltPackItem(const std::string& id) {
  const BeltPackItemTable* table = GameBeltPackItems();
  return table != nullptr ? FindBeltPackItem(*table, id) : -1;
}

BeltPackItemInfo* BeltPackItemOf(const Orix::BeltPackItemNode& node) {
  BeltPackItemTable* table = GameBeltPackItems();
  const int32_t index = node.GetItemIndex();
  if (table == nullptr || index < 0 || static_cast<size_t>(index) >= table->size()) return nullptr;
  return &(*table)[index];
}

void ReleaseBeltPackNodes(BeltPackItemTable& table, const std::string& locationName) {
  for (BeltPackItemInfo& item : table) {
    if (locationName.empty() || item.location == locationName) item.node = nullptr;
  }
}

void ReleaseBeltPackNodes(const std::string& locationName) {
  if (BeltPackItemTable* table = GameBeltPackItems()) ReleaseBeltPackNodes(*table, locationName);
}

bool EraseInventoryEntry(int32_t item) {
  const std::vector<InventoryEntry>& held = CurrentProfile().inventory;
  const auto entry =
      std::find_if(held.begin(), held.end(), [item](const InventoryEntry& e) { return e.item == item; });
  if (entry == held.end()) return false;
  const auto offset = entry - held.begin();
  std::vector<InventoryEntry>& inventory = EditCurrentProfile().inventory;
  inventory.erase(inventory.begin() + offset);
  return true;
}

void DropDontSaveItems(const BeltPackItemTable& table) {
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].DontSave) EraseInventoryEntry(static_cast<int32_t>(i));
  }
}

int32_t BeltPackItemCountForProfiles() {
  BeltPackItemTable* table = GameBeltPackItems();
  if (table == nullptr) return -1;
  if (table->empty()) ReadBeltPackItemRecords(*table, kBeltPackItemsFile);
  return table->empty() ? -1 : static_cast<int32_t>(table->size());
}
