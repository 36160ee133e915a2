// Which levels of a location can ever be won, from its content alone (what
// a new player meets): every object of the hidden-object levels, the
// close-ups that open and the puzzles solved, and the belt-pack items
// given, worked out together until nothing more comes into reach. An object
// comes into play when every object linked before it is found (at once with
// "invertlink"); it is found as the rules find it: tapped (on its board, its
// close-up opened, its container open), a key's parts carried to the key, a
// key whose parts are all found, a quest object or character given its item
// or its applicable object, a hot spot whose close-up is solved. A level
// whose win list names an object never found, or a puzzle whose win list
// names a place never right, can never be won: told once, naming its file
// and those objects, with what keeps them out of reach where it is a fault
// of its own (objects that wait on one another in a circle, an object linked
// to itself, an item that nothing gives). A puzzle opened counts as solved in
// the end: its skip button solves it when its own rules cannot.
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/app/game_structure.h"
#include "game/play/content_check.h"
#include "game/play/level_board.h"

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

// One object of a hidden-object level.
struct Thing {
  const Level_Board* board = nullptr;
  const GameObjectNormal* object = nullptr;
  std::vector<size_t> sources;  // linked before it
  bool invert = false;          // in play at once, found once its sources are
  bool onBoard = true;
  size_t key = kNone;
  size_t container = kNone;
  std::vector<size_t> parts;     // a key's
  std::vector<size_t> contents;  // a container's
  bool found = false;
};

// One close-up or puzzle level.
struct Board {
  const Level_Board* board = nullptr;  // null for a close-up solved before (not built)
  std::string name;
  bool popup = false;
  bool puzzle = false;
  bool open = false;
  bool solved = false;
  std::vector<std::string> neverRight;  // win-list names a puzzle can never have right
  bool emptyWinList = false;
};

std::string Join(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// Whether a puzzle's place or piece can ever be right: a place with a state
// marked right, a piece some place's state lists.
bool CanBeRight(const Level_Board& level, const std::string& name) {
  const auto& objects = level.GetPuzzleObjects();
  const auto object =
      std::find_if(objects.begin(), objects.end(), [&](const auto& o) { return o->GetName() == name; });
  if (object == objects.end() || (*object)->description == nullptr) return false;
  if ((*object)->IsPlace()) {
    const std::vector<PlaceState>& states = (*object)->description->states;
    return std::any_of(states.begin(), states.end(),
                       [](const PlaceState& state) { return state.right != 0; });
  }
  if (!(*object)->IsPiece()) return false;
  for (const auto& place : objects) {
    if (!place->IsPlace() || place->description == nullptr) continue;
    for (const PlaceState& state : place->description->states) {
      for (const StateList& list : state.lists) {
        if (std::any_of(list.names.begin(), list.names.end(),
                        [&](const PooledString& n) { return n.str() == name; }))
          return true;
      }
    }
  }
  return false;
}

class Reach {
 public:
  Reach(const LocationContent& location, ContentFaults& faults) : location_(location), faults_(faults) {}

  void Run() {
    Collect();
    while (Step()) {
    }
    TellLoops();
    TellItemsNobodyGives();
    TellLevels();
  }

 private:
  void Collect() {
    std::map<const GameObjectNormal*, size_t> index;
    for (const Level_Board* level : location_.boards) {
      Board board;
      board.board = level;
      board.name = level->BoardName();
      board.popup = level->IsPopup();
      board.puzzle = level->GetInfo().kind == LevelInfo::kPuzzle;
      board.open = !board.popup;
      if (board.puzzle) Judge(board);
      boards_.push_back(board);
      for (const auto& object : level->GetNormalObjects()) {
        index[object.get()] = things_.size();
        Thing thing;
        thing.board = level;
        thing.object = object.get();
        thing.onBoard = !level->IsOffBoard(level->OwnName(object->GetName()));
        thing.invert = object->description != nullptr && object->description->invertLink != 0;
        things_.push_back(thing);
        byName_[object->GetName()] = things_.size() - 1;
      }
    }
    // Close-ups solved before are not built: solved they stay, as the rewards they gave.
    if (location_.info != nullptr) {
      for (const LevelInfo& level : location_.info->levels) {
        const bool built = std::any_of(boards_.begin(), boards_.end(),
                                       [&](const Board& b) { return b.name == level.name.str(); });
        if (built || !level.popup) continue;
        Board board;
        board.name = level.name.str();
        board.popup = board.open = board.solved = true;
        board.puzzle = level.kind == LevelInfo::kPuzzle;
        boards_.push_back(board);
        Give(level.winItem.str());
      }
    }
    for (Thing& thing : things_) {
      const GameObjectNormal& object = *thing.object;
      if (object.parent != nullptr && index.count(object.parent)) thing.key = index[object.parent];
      if (const GameObjectNormal* container = object.Container(); container && index.count(container))
        thing.container = index[container];
      const int kind = object.GetKind();
      for (const GameObjectNormal::ChildSlot& slot : object.children) {
        if (slot.child == nullptr || !index.count(slot.child)) continue;
        if (kind == kKeyObj) thing.parts.push_back(index[slot.child]);
        if (kind == kContObj) thing.contents.push_back(index[slot.child]);
      }
    }
    for (const Level_Board* level : location_.boards) {
      if (level->GetInfo().kind != LevelInfo::kHiddenObject) continue;
      for (const ObjectLink& link : level->GetInfo().links) {
        const auto from = byName_.find(level->QualifiedName(link.name.str()));
        const auto to = byName_.find(level->QualifiedName(link.link.str()));
        if (from == byName_.end() || to == byName_.end()) continue;
        things_[to->second].sources.push_back(from->second);
        if ((link.flags & ObjectLink::kInvertLink) != 0) things_[to->second].invert = true;
      }
    }
  }

  // What a puzzle's win list asks that it can never have.
  static void Judge(Board& board) {
    const auto& objects = board.board->GetPuzzleObjects();
    const bool anyEnabled = std::any_of(objects.begin(), objects.end(), [](const auto& object) {
      return object->Kind() != PuzzleObjectDesc::kAnima;
    });
    // Nothing that takes a tap: the puzzle ends at once.
    if (!anyEnabled) return;
    const std::vector<std::string>& winList = board.board->GetWinList();
    board.emptyWinList = winList.empty();
    for (const std::string& name : winList) {
      if (!CanBeRight(*board.board, name)) board.neverRight.push_back(name);
    }
  }

  bool Found(size_t i) const { return i != kNone && things_[i].found; }

  bool Active(const Thing& thing) const {
    return thing.invert ||
           std::all_of(thing.sources.begin(), thing.sources.end(), [&](size_t s) { return Found(s); });
  }

  Board* BoardOf(const std::string& name) {
    const auto board =
        std::find_if(boards_.begin(), boards_.end(), [&](const Board& b) { return b.name == name; });
    return board != boards_.end() ? &*board : nullptr;
  }

  // The player can tap it: on its board, its close-up open, its container
  // in play and tapped open.
  bool Reachable(const Thing& thing) {
    if (!thing.onBoard) return false;
    const Board* board = BoardOf(thing.board->BoardName());
    if (board == nullptr || !board->open) return false;
    if (thing.container == kNone) return true;
    const Thing& container = things_[thing.container];
    return Active(container) && Reachable(container);
  }

  bool Usable(const std::string& item) const { return !item.empty() && given_.count(item) != 0; }

  // An applicable object and a quest object or character of one level that
  // name one another.
  static bool Match(const GameObjectNormal& carried, const GameObjectNormal& target) {
    const GameObjectDesc* a = carried.description;
    const GameObjectDesc* t = target.description;
    if (a == nullptr || t == nullptr) return false;
    return t->applicableObj.str() == carried.GetShortName() ||
           a->applicableObj.str() == target.GetShortName();
  }

  bool AppliedWith(const Thing& thing, bool carried) {
    for (const Thing& other : things_) {
      if (other.board != thing.board || &other == &thing) continue;
      const int kind = other.object->GetKind();
      const bool fits = carried ? (kind == kQuestObj || kind == kCharacterObj) : kind == kApplicableObj;
      if (!fits || !Active(other) || !Reachable(other)) continue;
      if (carried ? Match(*thing.object, *other.object) : Match(*other.object, *thing.object)) return true;
    }
    return false;
  }

  bool CanBeFound(const Thing& thing) {
    if (!Active(thing)) return false;
    if (thing.invert && !thing.sources.empty() &&
        std::all_of(thing.sources.begin(), thing.sources.end(), [&](size_t s) { return Found(s); }))
      return true;
    const GameObjectDesc* desc = thing.object->description;
    switch (thing.object->GetKind()) {
      case kFreeObj:
      case kGUIObj:
      case kAppObj:
        return Reachable(thing);
      case kSimple:
        return thing.key != kNone && Reachable(thing) && Active(things_[thing.key]) &&
               Reachable(things_[thing.key]);
      case kKeyObj:
        return !thing.parts.empty() &&
               std::all_of(thing.parts.begin(), thing.parts.end(), [&](size_t p) { return Found(p); });
      case kContObj:
        return desc != nullptr && desc->autoDestroyEmpty != 0 &&
               std::all_of(thing.contents.begin(), thing.contents.end(),
                           [&](size_t c) { return Found(c) || things_[c].object->GetKind() == kAnimaObj; });
      case kJumpObj: {
        const Board* target = desc != nullptr ? BoardOf(desc->targetLevel.str()) : nullptr;
        return target != nullptr && target->popup && target->solved;
      }
      case kQuestObj:
      case kCharacterObj:
        return Reachable(thing) &&
               ((desc != nullptr && Usable(desc->item.str())) || AppliedWith(thing, false));
      case kApplicableObj:
        return Reachable(thing) && AppliedWith(thing, true);
      default:
        return false;
    }
  }

  void Give(const std::string& item) {
    if (item.empty() || !location_.ItemFault(item).empty()) return;
    if (!given_.insert(item).second) return;
    newlyGiven_ = true;
  }

  // One round over everything; true when anything new came into reach.
  bool Step() {
    bool changed = false;
    for (Board& board : boards_) {
      if (board.popup && !board.open) {
        board.open = std::any_of(things_.begin(), things_.end(), [&](const Thing& t) {
          return t.object->GetKind() == kJumpObj && t.object->description != nullptr &&
                 t.object->description->targetLevel.str() == board.name && Active(t) && Reachable(t);
        });
        changed = changed || board.open;
      }
      // A puzzle opened is solved in the end, if only by its skip button.
      if (board.puzzle && board.open && !board.solved && board.board != nullptr) {
        board.solved = changed = true;
        const LevelInfo& info = board.board->GetInfo();
        Give(info.winItem.str());
        for (const auto& object : board.board->GetPuzzleObjects()) {
          if (object->description == nullptr) continue;
          for (const PlaceState& state : object->description->states) Give(state.item.str());
        }
      }
    }
    for (Thing& thing : things_) {
      if (thing.found || !CanBeFound(thing)) continue;
      thing.found = changed = true;
      if (const GameObjectDesc* desc = thing.object->description;
          desc != nullptr && Gives(thing, desc->item.str()))
        Give(desc->item.str());
    }
    // A used item gives its fenix; items that merge give their child.
    if (location_.items != nullptr) {
      for (const BeltPackItemInfo& item : *location_.items) {
        if (given_.count(item.id)) Give(item.fenix);
        if (item.ingredientCount <= 0) continue;
        const bool all =
            std::all_of(location_.items->begin(), location_.items->end(),
                        [&](const BeltPackItemInfo& i) { return i.child != item.id || given_.count(i.id); });
        if (all) Give(item.id);
      }
    }
    changed = changed || newlyGiven_;
    newlyGiven_ = false;
    return changed;
  }

  std::string FileOf(const Level_Board& level) const { return level.GetInfo().directory + "gameobjects.xml"; }

  std::string OwnName(const Thing& thing) const { return thing.board->OwnName(thing.object->GetName()); }

  // What finding a thing waits for: the things linked before it (before its
  // key or container, for a part or a content), the parts of a key, the
  // contents of a container that finds itself empty, and what gives a quest
  // object's or character's item.
  std::vector<size_t> WaitsFor(const Thing& thing) const {
    std::vector<size_t> waits;
    const auto add = [&](const Thing& other) {
      if (!other.invert) waits.insert(waits.end(), other.sources.begin(), other.sources.end());
    };
    add(thing);
    if (thing.key != kNone) add(things_[thing.key]);
    if (thing.container != kNone) add(things_[thing.container]);
    const int kind = thing.object->GetKind();
    if (kind == kKeyObj) waits.insert(waits.end(), thing.parts.begin(), thing.parts.end());
    if (kind == kContObj) waits.insert(waits.end(), thing.contents.begin(), thing.contents.end());
    const GameObjectDesc* desc = thing.object->description;
    if ((kind == kQuestObj || kind == kCharacterObj) && desc != nullptr && !desc->item.str().empty()) {
      for (size_t i = 0; i < things_.size(); ++i) {
        if (Gives(things_[i], desc->item.str())) waits.push_back(i);
      }
    }
    return waits;
  }

  static bool Gives(const Thing& thing, const std::string& item) {
    const int kind = thing.object->GetKind();
    return thing.object->description != nullptr && kind != kQuestObj && kind != kCharacterObj &&
           thing.object->description->item.str() == item;
  }

  // Objects linked to themselves, and objects that wait on one another in a
  // circle (links, and the items they give): none of them is ever found.
  void TellLoops() {
    std::vector<std::vector<size_t>> waits(things_.size());
    for (size_t i = 0; i < things_.size(); ++i) {
      if (!things_[i].found) waits[i] = WaitsFor(things_[i]);
    }
    std::vector<int> order(things_.size(), -1), low(things_.size(), 0);
    std::vector<size_t> stack;
    std::vector<bool> onStack(things_.size(), false);
    int counter = 0;
    // Strongly connected parts of "waits for" among what is never found.
    std::function<void(size_t)> visit = [&](size_t v) {
      order[v] = low[v] = counter++;
      stack.push_back(v);
      onStack[v] = true;
      for (size_t w : waits[v]) {
        if (things_[w].found) continue;
        if (order[w] < 0) {
          visit(w);
          low[v] = std::min(low[v], low[w]);
        } else if (onStack[w]) {
          low[v] = std::min(low[v], order[w]);
        }
      }
      if (low[v] != order[v]) return;
      std::vector<std::string> names;
      size_t w = kNone;
      do {
        w = stack.back();
        stack.pop_back();
        onStack[w] = false;
        names.push_back(OwnName(things_[w]));
      } while (w != v);
      if (names.size() < 2) return;
      std::sort(names.begin(), names.end());
      faults_.Tell("%s: %s wait on one another in a circle; none of them is ever found",
                   FileOf(*things_[v].board).c_str(), Join(names).c_str());
    };
    for (size_t i = 0; i < things_.size(); ++i) {
      const Thing& thing = things_[i];
      if (thing.found) continue;
      if (!thing.invert && std::find(thing.sources.begin(), thing.sources.end(), i) != thing.sources.end()) {
        faults_.Tell("%s: %s is linked to itself; it never shows", FileOf(*thing.board).c_str(),
                     OwnName(thing).c_str());
      }
      if (order[i] < 0) visit(i);
    }
  }

  // Whether anything of the location's content ever gives the item.
  bool AnythingGives(const std::string& item) const {
    if (std::any_of(things_.begin(), things_.end(), [&](const Thing& thing) { return Gives(thing, item); }))
      return true;
    for (const Board& board : boards_) {
      if (board.board == nullptr) continue;
      if (board.board->GetInfo().winItem.str() == item) return true;
      for (const auto& object : board.board->GetPuzzleObjects()) {
        if (object->description == nullptr) continue;
        for (const PlaceState& state : object->description->states) {
          if (state.item.str() == item) return true;
        }
      }
    }
    if (location_.info != nullptr) {
      for (const LevelInfo& level : location_.info->levels) {
        if (level.winItem.str() == item) return true;
      }
    }
    if (location_.items == nullptr) return false;
    return std::any_of(location_.items->begin(), location_.items->end(), [&](const BeltPackItemInfo& other) {
      return other.fenix == item || other.child == item;
    });
  }

  void TellItemsNobodyGives() {
    for (const Thing& thing : things_) {
      const int kind = thing.object->GetKind();
      const GameObjectDesc* desc = thing.object->description;
      if ((kind != kQuestObj && kind != kCharacterObj) || desc == nullptr || desc->item.str().empty())
        continue;
      const std::string& item = desc->item.str();
      if (!location_.ItemFault(item).empty() || AnythingGives(item)) continue;
      faults_.Tell(
          "%s: %s wants the belt-pack item %s, which nothing of the location gives; it can never be given",
          FileOf(*thing.board).c_str(), OwnName(thing).c_str(), item.c_str());
    }
  }

  void TellLevels() {
    for (const Board& board : boards_) {
      if (board.board == nullptr) continue;
      const Level_Board& level = *board.board;
      const std::string file = FileOf(level);
      const char* const name = board.name.c_str();
      if (board.puzzle) {
        if (board.emptyWinList) {
          faults_.Tell("%s: level %s can never be won, only skipped: its win list is empty", file.c_str(),
                       name);
        } else if (!board.neverRight.empty()) {
          faults_.Tell("%s: level %s can never be won, only skipped: %s can never be right", file.c_str(),
                       name, Join(board.neverRight).c_str());
        }
        continue;
      }
      const std::vector<std::string>& winList = level.GetWinList();
      // A close-up to look into has no win list; a level to play has one.
      if (winList.empty()) {
        if (board.popup) continue;
        faults_.Tell("%s: level %s can never be won: its win list %s", file.c_str(), name,
                     level.GetInfo().winList.empty() ? "is empty" : "names nothing it has");
        continue;
      }
      std::vector<std::string> never;
      for (const std::string& won : winList) {
        const auto thing = byName_.find(won);
        if (thing == byName_.end() || !things_[thing->second].found) never.push_back(level.OwnName(won));
      }
      if (!never.empty()) {
        faults_.Tell("%s: level %s can never be won: %s can never be found", file.c_str(), name,
                     Join(never).c_str());
      }
    }
  }

  const LocationContent& location_;
  ContentFaults& faults_;
  std::vector<Thing> things_;
  std::map<std::string, size_t> byName_;  // qualified names
  std::vector<Board> boards_;
  std::set<std::string> given_;  // belt-pack items the location gives
  bool newlyGiven_ = false;
};

}  // namespace

void TellUnwinnableLevels(const LocationContent& location, ContentFaults& faults) {
  Reach(location, faults).Run();
}
