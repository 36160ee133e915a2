/*
 * Builds the description of one level from its folder. The objects file is walked once: each
 * element is offered to the readers both kinds share and, if they do not claim it, to the reader
 * of the level's kind, so kind must be set beforehand. The board file follows, and the goal text
 * comes after it because its key is held by the board. Faults in either file go through
 * NoteDamage, whose record decides whether the level can be played.
 */
#include "game/app/level_info.h"

#include <string_view>

#include "engine/vfs/paths.h"
#include "game/app/attr_values.h"
#include "game/app/content_errors.h"
#include "game/app/content_items.h"
#include "game/app/object_kinds.h"

namespace {

constexpr char kRoot[] = "GameObjects";

// Object elements whose "Text" child fills the latest description.
bool IsTextHolder(const std::string& section) {
  static constexpr std::string_view kPrefix = "GameObjects/";
  static constexpr std::string_view kHolders[] = {"KeyObj",        "FreeObj",  "JumpObj",      "AppObj",
                                                  "ApplicableObj", "QuestObj", "CharacterObj", "AnimaObj"};
  const std::string_view text(section);
  // A path shorter than the prefix fails to match. What remains must equal a holder exactly:
  // "GameObjects/KeyObj/Simple" leaves "KeyObj/Simple" and gives false.
  if (text.substr(0, kPrefix.size()) != kPrefix) return false;
  const std::string_view kind = text.substr(kPrefix.size());
  for (std::string_view holder : kHolders) {
    if (kind == holder) return true;
  }
  return false;
}

void ReadWin(LevelInfo& level, const XMLElement& item) {
  // A delay that does not parse becomes 0, while a missing one leaves winDelay alone.
  if (HasAttr(item, "delay") && !ParseFloat(AttrText(item, "delay"), &level.winDelay)) level.winDelay = 0.0f;
  level.winItem = PooledString(AttrText(item, "app_item"));
  level.winItemCount = ParseIntOr(AttrText(item, "ItemCount"), 1);
  if (HasAttr(item, "DontDrawStageIsCompleted")) level.dontDrawStage = 1;
}

// The sections every level kind accepts; true when the item was one of them.
bool ReadSharedItem(LevelInfo& level, const XMLElement& item, LevelFileNames& names) {
  const std::string& section = item.section;
  const std::string& name = item.value;
  if (section == "GameObjects/VisualMode") {
    if (name == "ChildObj") level.childObjNames.emplace_back(AttrText(item, "name"));
    if (name == "ParentObj") level.parentObjNames.emplace_back(AttrText(item, "name"));
    // The whole section is claimed, so an unknown element in it does not reach the kind's own
    // reader.
    return true;
  }
  if (section == "GameObjects/Win") {
    // The element name is tested first, so other elements do not use up a name in names.win; a
    // path given twice enters the win list once.
    if ((name == "Object" || name == "Place") && names.win.First(AttrText(item, "path")))
      level.winList.emplace_back(AttrText(item, "path"));
    return true;
  }
  if (section == kRoot) {
    if (name == "VisualMode") {
      ReadVisualMode(level, item);
      return true;
    }
    if (name == "Win") {
      ReadWin(level, item);
      return true;
    }
  }
  return false;
}

void ReadHiddenObjectItem(LevelInfo& level, const XMLElement& item, const StringTable* table,
                          ObjectReadState& state) {
  const std::string& section = item.section;
  const std::string& name = item.value;
  const bool element = item.kind == XMLElement::kStart;
  if (section == kRoot) {
    CreateObjectDescByKind(level, item, table, state);
  } else if (section == "GameObjects/ContObj") {
    // A refused container leaves latestContainer at the one before it, so without this test its
    // items would join that earlier container.
    if (!element || state.refused) return;
    const std::string& childName = AttrText(item, "name");
    level.containerChildren.push_back(
        {state.latestContainer, PooledString(childName.empty() ? AttrText(item, "path") : childName)});
  } else if (section == "GameObjects/KeyObj" && name == "Simple") {
    ReadSimpleObj(level, item, table, state);
  } else if (IsTextHolder(section) && name == "Text") {
    // latest is null after a refused object, and its Text is then dropped.
    if (state.latest != nullptr) ReadTextDesc(level, item, state.latest->text, table);
  } else if (section == "GameObjects/Link" || section == "GameObjects/PS_Link") {
    if (element) level.links.push_back(ReadObjectLink(item, section == "GameObjects/PS_Link"));
  } else if (section == "GameObjects/CountObjects" && name == "Count") {
    level.countedObjects.emplace_back(AttrText(item, "path"));
  }
}

}  // namespace

void LevelInfo::NoteDamage(const std::string& file, const std::string& fault) {
  ReportContentError("%s: %s; the level cannot be played", file.c_str(), fault.c_str());
  // Each fault passed in is reported, but only the first is kept; IsPlayable needs no more than a
  // non-empty string.
  if (damage.empty()) damage = file + ": " + fault;
}

bool LevelInfo::LoadGameObjects(const std::string& levelPath, const StringTable* table) {
  directory = VFS::ResolvePath(VFS::AddTrailingSlash(levelPath), "");
  resolvedDirectory = VFS::ResolvePath(directory, "");
  damage.clear();
  const std::string objectsFile = directory + "gameobjects.xml";
  XMLParser parser;
  if (!parser.OpenFile(objectsFile)) {
    NoteDamage(objectsFile, "cannot be opened");
    return false;
  }

  ObjectReadState state(objectsFile);
  PuzzleReader puzzle(*this, state.counter, state.names);
  XMLElement item;
  bool rootRead = false;
  while (NextContentItem(parser, item)) {
    if (item.section.empty() && item.kind == XMLElement::kStart && item.value == kRoot) rootRead = true;
    if (ReadSharedItem(*this, item, state.names)) continue;
    if (kind == kPuzzle) {
      puzzle.Read(item);
    } else if (kind == kHiddenObject) {
      ReadHiddenObjectItem(*this, item, table, state);
    }
  }

  // A file cut short inside its elements does not parse. One that reads to
  // its end without a GameObjects root (under another root, or with no
  // element at all, a declaration at most) is an empty level: told here, and
  // its win list, empty, is told by the location's check as it opens.
  if (std::string fault = ParseFault(parser); !fault.empty()) {
    // A damaged objects file does not end the load: the board is still read, so its faults are
    // reported in the same run.
    NoteDamage(objectsFile, fault);
  } else if (!rootRead) {
    ReportContentError("%s: holds no %s element; the level is empty", objectsFile.c_str(), kRoot);
  }

  const std::string boardFile = directory + "board.xml";
  std::string boardFault;
  if (!LoadBoard(board, boardFile, &boardFault)) {
    NoteDamage(boardFile, "cannot be opened");
    return false;
  }
  // The result is still true after this; a caller learns of a damaged file from IsPlayable, not
  // from the return value.
  if (!boardFault.empty()) NoteDamage(boardFile, boardFault);
  if (!board.goalText.empty()) goalText = LookUpText(table, board.goalText.str());
  LoadTutorial();
  return true;
}

// Searches objects before puzzles, in list order, and returns the first record that carries the
// index.
const GameObjectDesc* LevelInfo::FindObject(int32_t index) const {
  for (const GameObjectDesc& desc : objects) {
    if (desc.index == index) return &desc;
  }
  for (const PuzzleObjectDesc& desc : puzzles) {
    if (desc.index == index) return &desc;
  }
  return nullptr;
}
