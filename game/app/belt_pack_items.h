// The belt-pack item table: every item the belt pack can ever hold, read
// from one content file for the whole game. An item's index in the table is
// its identity everywhere else (profiles store indexes, not ids), so the
// order of the file's "Item" elements is part of the save format. The game's
// table lives in the GameContext; only the items of the location being
// played have a picture node.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "game/app/belt_pack_item_node.h"

namespace VFS {
class IOArchive;
}

inline constexpr const char* kBeltPackItemsFile = "res/locations/BeltPackItems.xml";

struct BeltPackItemInfo {
  std::string path;             // scene file with the item's picture
  std::string id;               // e.g. "OBJ_bolt"; compared exactly
  std::string child;            // id of the item this one merges into
  std::string fenix;            // id of the item given when this one is used up
  std::string location;         // the location the item belongs to
  int32_t count = 1;            // units that make a full set
  int32_t MaxCount = -1;        // most units the inventory may hold; negative: no limit
  int32_t ingredientCount = 0;  // items whose child is this one
  int32_t childIndex = -1;      // table index of child, -1 when none matches
  bool AutoDestroyPack = false;
  bool ReadOnly = false;
  bool DontSave = false;
  boost::intrusive_ptr<Orix::BeltPackItemNode> node;

  // Reads the attributes of the current "Item" element; absent ones keep
  // the defaults above.
  void Read(VFS::IOArchive& element);
};

using BeltPackItemTable = std::vector<BeltPackItemInfo>;

// Reads the file for the location being opened: the table is filled on
// first use (records already in it keep their fields), every item of that
// location gets a fresh picture node and all others lose theirs, and the
// current profile's inventory keeps only that location's items. A missing
// or unreadable file leaves the table as it was; the inventory is purged
// either way. Always true.
bool LoadBeltPackItems(BeltPackItemTable& table, const std::string& fileName,
                       const std::string& locationName);
// The same reading without nodes and without touching any profile: fills
// the table on first use. False when the file cannot be read.
bool ReadBeltPackItemRecords(BeltPackItemTable& table, const std::string& fileName);

// Index of the first record with that id, -1 when none.
int32_t FindBeltPackItem(const BeltPackItemTable& table, const std::string& id);
// The game's table (the GameContext's), null while there is none.
BeltPackItemTable* GameBeltPackItems();
int32_t FindBeltPackItem(const std::string& id);
// The game's record of the node's item, null when the index is outside it.
BeltPackItemInfo* BeltPackItemOf(const Orix::BeltPackItemNode& node);
// Drops the picture node of every item of that location; "" drops all.
void ReleaseBeltPackNodes(BeltPackItemTable& table, const std::string& locationName);
void ReleaseBeltPackNodes(const std::string& locationName);

// Erases the current profile's first entry of the item, all its units;
// the profile is opened for modification only when there is one. False when
// the inventory holds no such entry.
bool EraseInventoryEntry(int32_t item);
// Entering a location: the first inventory entry of every DontSave item is
// erased from the current profile (opened for modification only when one
// is found).
void DropDontSaveItems(const BeltPackItemTable& table);

// The size of the game's table for the profile reader's check of saved
// inventory items, reading the table first when it is still empty; -1 while
// no table can be read (the check then refuses negative indexes only).
int32_t BeltPackItemCountForProfiles();
