/*
 * Turns object elements into descriptions by looking the element name up in a table that gives the
 * kind, its default sounds and an optional reader for its own attributes. Both entry points refuse
 * a repeated name, append through AppendObject and then read what is special to the kind.
 * ObjectReadState carries the latest key, container and description from one element to the next,
 * so a key must come before its pieces. The pointers kept there rely on LevelInfo::objects being a
 * std::list, whose records do not move.
 */
#include "game/app/object_kinds.h"

#include <algorithm>
#include <string_view>

#include "engine/ascii.h"
#include "framework/xml_parser.h"
#include "game/app/attr_values.h"
#include "game/app/level_info.h"

namespace {

constexpr char kDefaultLocationDirectory[] = "res/locations/Default/";
constexpr char kDefaultWrongList[] = "ObjWrong";

using KindReader = void (*)(LevelInfo&, const XMLElement&, GameObjectDesc&);

struct KindEntry {
  std::string_view element;
  int32_t kind;
  DefaultSounds sounds;
  KindReader readOwn;
};

void ReadKeyOwn(LevelInfo& /*level*/, const XMLElement& element, GameObjectDesc& desc) {
  // Matches "True" in this spelling only; "true" gives 0.
  desc.sticked = AttrText(element, "Sticked") == "True" ? 1 : 0;
  desc.angle = ParseIntOr(AttrText(element, "angle"), 0);
  desc.rad = ParseIntOr(AttrText(element, "rad"), 103);
  ParseFloatList(AttrText(element, "offset"), desc.offset, 2);
  desc.step = 0.71f;
  ParseFloat(AttrText(element, "step"), &desc.step);
  desc.allPieces = HasAttr(element, "all_simples") ? 1 : 0;
  desc.accessiblePieces = ParseIntOr(AttrText(element, "AccessibleObjCnt"), 3);
}

void ReadContOwn(LevelInfo& /*level*/, const XMLElement& element, GameObjectDesc& desc) {
  if (HasAttr(element, "ContPos")) ParseFloatList(AttrText(element, "ContPos"), desc.containerPos, 3);
  // Only the word "false", in any letter case, turns this off; other text keeps the default. The
  // next flag works the other way round and needs "true".
  if (HasAttr(element, "ContAutoClose") && Orix::EqualsNoCase(AttrText(element, "ContAutoClose"), "false")) {
    desc.autoClose = 0;
  }
  if (HasAttr(element, "ContAutoDestroyEmpty") &&
      Orix::EqualsNoCase(AttrText(element, "ContAutoDestroyEmpty"), "true")) {
    desc.autoDestroyEmpty = 1;
  }
}

void ReadFreeOwn(LevelInfo& /*level*/, const XMLElement& element, GameObjectDesc& desc) {
  desc.locking = HasAttr(element, "locking") ? 1 : 0;
}

void ReadJumpOwn(LevelInfo& /*level*/, const XMLElement& element, GameObjectDesc& desc) {
  desc.targetLevel = PooledString(AttrText(element, "level"));
}

// Looks a list up under the resolved level directory, then under the plain one.
DialogList LoadLevelDialogList(const LevelInfo& level, const std::string& id) {
  DialogList list = LoadDialogLists(level.resolvedDirectory, id);
  if (list.entries.empty()) list = LoadDialogLists(level.directory, id);
  return list;
}

void ReadQuestOwn(LevelInfo& level, const XMLElement& element, GameObjectDesc& desc) {
  const std::string& clickId = AttrText(element, "ObjClick_id");
  const std::string& wrongId = AttrText(element, "ObjWrong_id");
  desc.clickDialogs = LoadLevelDialogList(level, clickId);
  desc.wrongDialogs = LoadLevelDialogList(level, wrongId);
  // The ids are noted before the default list is put in place; afterwards a wrong list that
  // yielded nothing could no longer be told from one that was found. Click dialogs have no such
  // default and stay empty.
  if (desc.clickDialogs.entries.empty()) desc.unknownClickList = clickId;
  if (desc.wrongDialogs.entries.empty()) desc.unknownWrongList = wrongId;
  if (desc.wrongDialogs.entries.empty()) {
    desc.wrongDialogs = LoadDialogLists(kDefaultLocationDirectory, kDefaultWrongList);
  }
  desc.showHintOnce = HasAttr(element, "ShowHintOnce") ? 1 : 0;
}

// The sounds stand in the order taken, dropped, solved, and a null one means the kind has no
// default for that event. A null reader means no attributes beyond the shared ones are read.
const KindEntry kKinds[] = {
    {"KeyObj",
     kKeyObj,
     {"Objects/default_key_taken", "Objects/default_key_dropped", "Objects/default_key_solved"},
     ReadKeyOwn},
    {"ContObj",
     kContObj,
     {"Objects/default_container_taken", "Objects/default_container_dropped",
      "Objects/default_container_solved"},
     ReadContOwn},
    {"FreeObj", kFreeObj, {nullptr, nullptr, "Objects/default_free_solved"}, ReadFreeOwn},
    {"JumpObj", kJumpObj, {nullptr, nullptr, "Objects/default_jump_solved"}, ReadJumpOwn},
    {"AppObj", kAppObj, {nullptr, nullptr, "Objects/default_apply_solved"}, nullptr},
    {"ApplicableObj", kApplicableObj, {nullptr, "actions/Mini_chain_drop", nullptr}, nullptr},
    {"QuestObj", kQuestObj, {nullptr, nullptr, "Objects/default_quest_solved"}, ReadQuestOwn},
    {"CharacterObj", kCharacterObj, {nullptr, nullptr, "Objects/default_character_solved"}, ReadQuestOwn},
    {"AnimaObj", kAnimaObj, {nullptr, nullptr, "Objects/default_anima_solved"}, nullptr},
    {"GUIObj", kGUIObj, {nullptr, nullptr, nullptr}, nullptr},
};

constexpr DefaultSounds kSimpleSounds = {"Objects/default_simple_taken", "Objects/default_simple_dropped",
                                         "Objects/default_simple_solved"};

// The steps every kind shares: append, kind, shared attributes, popup, sounds.
GameObjectDesc& AppendObject(LevelInfo& level, const XMLElement& element, const StringTable* table,
                             ObjectReadState& state, int32_t kind, const DefaultSounds& sounds) {
  GameObjectDesc& desc = level.objects.emplace_back();
  desc.kind = kind;
  if (kind == kSimple) desc.priority = 5;
  ReadObjectCommon(level, element, desc, state.counter);
  ReadPopup(level, element, desc, table);
  ReadObjectSounds(level, element, desc, sounds);
  state.latest = &desc;
  return desc;
}

// Leaves out an object element whose name the level gave before; what would
// fill or join it (its Text, Simple pieces, a container's items) goes with it.
bool Refused(const XMLElement& element, ObjectReadState& state) {
  // First has to remember the name it is asked about, so this runs once per element and only after
  // its kind is known.
  state.refused = !state.names.objects.First(AttrText(element, "path"));
  if (state.refused) state.latest = nullptr;
  return state.refused;
}

}  // namespace

bool CreateObjectDescByKind(LevelInfo& level, const XMLElement& element, const StringTable* table,
                            ObjectReadState& state) {
  for (const KindEntry& entry : kKinds) {
    if (element.value != entry.element) continue;
    if (Refused(element, state)) {
      // Without this the pieces of a refused key would join the key before it. ReadSimpleObj
      // returns on a null key before it calls Refused, so the names of those pieces stay free for
      // later objects.
      if (entry.kind == kKeyObj) state.latestKey = nullptr;
      return true;
    }
    GameObjectDesc& desc = AppendObject(level, element, table, state, entry.kind, entry.sounds);
    if (entry.readOwn != nullptr) entry.readOwn(level, element, desc);
    if (entry.kind == kKeyObj) state.latestKey = &desc;
    if (entry.kind == kContObj) state.latestContainer = desc.path;
    return true;
  }
  if (element.value == "Anima.Container") {
    // Placements have their own name list, keyed by id, so one may share its name with an object.
    if (state.names.animas.First(AttrText(element, "id"))) level.animaPlacements.emplace_back(element);
    return true;
  }
  return false;
}

void ReadSimpleObj(LevelInfo& level, const XMLElement& element, const StringTable* table,
                   ObjectReadState& state) {
  if (state.latestKey == nullptr || Refused(element, state)) return;
  GameObjectDesc& desc = AppendObject(level, element, table, state, kSimple, kSimpleSounds);
  // Read after AppendObject so that this value replaces what the shared steps left; 5 is the
  // fallback.
  desc.priority = ParseIntOr(AttrText(element, "Priority"), 5);
  GameObjectDesc& key = *state.latestKey;
  // Key and piece are linked both ways by running index: with key 4 and piece 5, the key's pieces
  // gain 5 and the piece's keyIndex becomes 4. The search keeps an index from being listed twice.
  if (std::find(key.pieces.begin(), key.pieces.end(), desc.index) == key.pieces.end()) {
    key.pieces.push_back(desc.index);
  }
  desc.keyIndex = key.index;
}
