/*
 * Turns events into states for puzzle objects and carries out what a state brings. OnEvent picks
 * the rule by the object's kind and OnPlaceEvent by the place's type; the rule sets the state
 * number and EnterState applies the description entry with that number. An entry reaches other
 * objects in two ways: object changes send them an empty event, place changes enter their new
 * state one level deeper. Names laid on an apply place stay in collected between events. The right
 * and locked flags are kept in the description, so playing alters the description handed to Init.
 */
#include "game/play/game_object_puzzle.h"

#include <algorithm>

#include "game/app/content_errors.h"
#include "game/play/object_board.h"
#include "game/play/puzzle_host.h"

namespace {

// The number of names must agree first. With allcomb set the order is free, so the list a, b takes
// b then a; without it each name must stand at its own position.
bool ListMatchesApply(const StateList& list, const std::vector<std::string>& collected) {
  if (list.names.size() != collected.size()) return false;
  for (size_t i = 0; i < list.names.size(); ++i) {
    const std::string& name = list.names[i].str();
    const bool matches = list.allcomb != 0
                             ? std::find(collected.begin(), collected.end(), name) != collected.end()
                             : name == collected[i];
    if (!matches) return false;
  }
  return true;
}

// One name is enough here, unlike an apply list, because a mount place judges a single piece.
bool ListMatchesMount(const StateList& list, const std::string& first) {
  return std::any_of(list.names.begin(), list.names.end(),
                     [&](const PooledString& name) { return name.str() == first; });
}

bool HasStateNumber(const PuzzleObjectDesc& description, int number) {
  return std::any_of(description.states.begin(), description.states.end(),
                     [&](const PlaceState& entry) { return entry.num == number; });
}

}  // namespace

GameObjectPuzzle* FindPuzzleObject(const PuzzleHost& host, const std::string& name) {
  for (GameObjectPuzzle* object : host.PuzzleObjects()) {
    if (object->GetName() == name) return object;
  }
  return nullptr;
}

void GameObjectPuzzle::Init(PuzzleObjectDesc* desc, BoardAnima* objectAnima, ObjectBoard* board) {
  description = desc;
  GameObject::Init(objectAnima, board);
  if (description != nullptr) LoadSounds(*description);
  mountedOn = nullptr;
}

void GameObjectPuzzle::LinkTo(const ObjectLink& link, Sow::GameLinkable* target) {
  if (target != nullptr) target->AcceptLinkFromPuzzle(link, this);
}

const std::string& GameObjectPuzzle::GetName() const {
  return description != nullptr ? description->path.str() : EmptyObjectText();
}

// The current state plays no part: a name from the list of any state is accepted whatever state
// the place is in.
bool GameObjectPuzzle::Accepts(const std::string& name) const {
  if (description == nullptr) return false;
  for (const PlaceState& entry : description->states) {
    for (const StateList& list : entry.lists) {
      if (ListMatchesMount(list, name)) return true;
    }
  }
  return std::any_of(description->elementPaths.begin(), description->elementPaths.end(),
                     [&](const PooledString& path) { return path.str() == name; });
}

std::vector<std::string> GameObjectPuzzle::ActionNames() const {
  std::vector<std::string> names;
  if (description == nullptr) return names;
  for (const PlaceState& entry : description->states) {
    for (const PooledString& action : entry.actions) names.push_back(action.str());
  }
  return names;
}

void GameObjectPuzzle::OnEvent(const std::string& event, PuzzleHost& host) {
  if (description == nullptr) return;
  switch (Kind()) {
    case PuzzleObjectDesc::kPlatformElement:
      if (event == "right") {
        state = PuzzleObjectDesc::kSolved;
      } else if (event == "bad") {
        state = PuzzleObjectDesc::kBad;
      } else if (carried) {
        state = PuzzleObjectDesc::kMoving;
        // A piece in the player's hand is not right, so objects that wait for it in Update stop
        // counting it until a place judges it again.
        description->right = 0;
      } else {
        state = PuzzleObjectDesc::kStanding;
      }
      EnterState(host);
      return;
    case PuzzleObjectDesc::kPlace:
      OnPlaceEvent(event, host);
      return;
    default:
      return;  // animas have no rule
  }
}

void GameObjectPuzzle::OnPlaceEvent(const std::string& event, PuzzleHost& host) {
  const int type = PlaceType();
  if (type == PuzzleObjectDesc::kClick) {
    if (event != "click") return;
    // Takes the first entry in list order with a higher number, or 0 when there is none: with
    // states 0, 1, 2 a click in 2 leads back to 0. The entries must stand in rising order, or a
    // click passes some over.
    int next = 0;
    for (const PlaceState& entry : description->states) {
      if (entry.num > state) {
        next = entry.num;
        break;
      }
    }
    state = next;
    EnterState(host);
    return;
  }
  if (type == PuzzleObjectDesc::kTangram) {
    if (event != "tangram") return;
    // Pieces are judged by their offset from the place, not by their scene position. One piece out
    // of position is enough for state 0, even after the tangram was solved.
    const Vector2 home = GetPos();
    bool allHome = true;
    for (const PooledString& piece : description->elementPaths) {
      for (GameObjectPuzzle* object : host.PuzzleObjects()) {
        if (object->GetName() != piece.str()) continue;
        BoardAnima* pieceAnima = object->GetAnima();
        Orix::SGxSprite* sprite = pieceAnima ? pieceAnima->GetSprite() : nullptr;
        const Vector2 at = object->GetPos();
        if (!IsPieceAtHome(sprite ? sprite->image : nullptr, {at.x - home.x, at.y - home.y})) allHome = false;
      }
    }
    state = allHome ? 1 : 0;
    EnterState(host);
    return;
  }
  if (type != PuzzleObjectDesc::kMount && type != PuzzleObjectDesc::kApply) return;

  collected.push_back(event);
  for (const PlaceState& entry : description->states) {
    for (const StateList& list : entry.lists) {
      if (type == PuzzleObjectDesc::kMount) {
        if (!ListMatchesMount(list, collected.front())) continue;
        // Copied because EnterState can lead through place changes back to this place and clear
        // collected.
        const std::string first = collected.front();
        state = entry.num;
        EnterState(host);
        if (GameObjectPuzzle* piece = FindPuzzleObject(host, first); piece && piece->description) {
          // EnterState writes these two flags for places only, so the mounted piece gets them here
          // from the place's entry.
          piece->description->locked = entry.locked;
          piece->description->right = entry.right;
          piece->OnEvent(entry.right ? "right" : "bad", host);
        }
        collected.clear();
        return;
      }
      // A match keeps collected, so names can lead from state to state: a alone may fit one list,
      // and a, b the list of a later state.
      if (!ListMatchesApply(list, collected)) continue;
      if (GameObjectPuzzle* piece = FindPuzzleObject(host, event)) piece->OnEvent("right", host);
      state = entry.num;
      EnterState(host);
      return;
    }
  }
  // A list of several names is laid one name at a time: names that can
  // still grow into an "apply" list are kept for the next.
  if (type == PuzzleObjectDesc::kApply && CouldStillMatch()) return;
  // No list fits: all names gathered so far are forgotten, but only the piece just laid is told
  // "bad".
  state = 0;
  collected.clear();
  if (GameObjectPuzzle* piece = FindPuzzleObject(host, event)) piece->OnEvent("bad", host);
  EnterState(host);
}

// Shorter lists and those of equal length are out, since no further name can complete them. With
// a, c gathered, the list a, b, c still fits when allcomb is set but fails at its second name when
// it is not.
bool GameObjectPuzzle::CouldStillMatch() const {
  for (const PlaceState& entry : description->states) {
    for (const StateList& list : entry.lists) {
      if (list.names.size() <= collected.size()) continue;
      bool partial = true;
      for (size_t i = 0; i < collected.size() && partial; ++i) {
        partial = list.allcomb != 0 ? ListMatchesMount(list, collected[i]) : list.names[i].str() == collected[i];
      }
      if (partial) return true;
    }
  }
  return false;
}

void GameObjectPuzzle::EnterState(PuzzleHost& host, int depth) {
  if (description == nullptr || Kind() == PuzzleObjectDesc::kAnima) return;
  const auto found = std::find_if(description->states.begin(), description->states.end(),
                                  [this](const PlaceState& entry) { return entry.num == state; });
  // A state number without an entry stays set and has no effects.
  if (found == description->states.end()) return;
  const PlaceState& entry = *found;
  // The position in the list, not the state number, selects the sound: with entries numbered 0, 5,
  // 7 state 5 plays kind 1.
  const int entryIndex = static_cast<int>(found - description->states.begin());

  if (IsPlace()) {
    description->right = entry.right;
    description->locked = entry.locked;
    if (!entry.item.str().empty()) {
      const Vector2 at = GetPos();
      host.GiveItem(entry.item.str(), entry.itemCount, static_cast<float>(static_cast<int>(at.x)),
                    static_cast<float>(static_cast<int>(at.y)));
    }
  }
  // Every object of that name is changed, not just the first. The empty event then makes a piece
  // enter its moving or standing state again.
  for (const ObjectStateChange& change : entry.objectChanges) {
    for (GameObjectPuzzle* object : host.PuzzleObjects()) {
      if (object->GetName() != change.path.str()) continue;
      object->enabled = change.state == 1 ? kEnabled : kWaiting;
      object->OnEvent(std::string(), host);
    }
  }
  ApplyPlaceChanges(entry, host, depth);
  // Locks come after the place changes for two reasons: ApplyPlaceChanges skips locked places, so
  // one entry can change a place and then lock it, and a place just entered has written its own
  // locked flag, which must not win.
  for (const PlaceLockChange& change : entry.lockChanges) {
    GameObjectPuzzle* place = FindPuzzleObject(host, change.place.str());
    if (place && place->description) place->description->locked = change.lock ? 1 : 0;
  }
  for (const PooledString& num : entry.actions) {
    if (const PuzzleAction* action = host.FindAction(num.str())) host.QueueAction(num.str(), action->delay);
  }
  if (owner != nullptr) owner->TaskListEvent(GetName() + "." + std::to_string(state));
  if (host.EffectsKind() != 0) {
    if (!entry.dialogPath.empty()) host.StartPuzzleDialog(entry.dialogPath);
    PlaySoundKind(entryIndex);
  }
}

void GameObjectPuzzle::ApplyPlaceChanges(const PlaceState& entry, PuzzleHost& host, int depth) {
  for (const PlaceStateChange& change : entry.placeChanges) {
    // A locked object is passed over and the search goes on to the next of the same name; when all
    // are locked the change is dropped.
    GameObjectPuzzle* place = nullptr;
    for (GameObjectPuzzle* object : host.PuzzleObjects()) {
      if (object->GetName() == change.place.str() && !object->IsLocked()) {
        place = object;
        break;
      }
    }
    if (place == nullptr || place->description == nullptr) continue;
    const int count = static_cast<int>(place->description->states.size());
    if (change.operation == PlaceStateChange::kSet) {
      if (!HasStateNumber(*place->description, change.state)) continue;
      place->state = change.state;
      if (change.state == 0) place->collected.clear();
    } else if (change.state != 0 && count > 1) {
      const int step = change.operation == PlaceStateChange::kPlus ? change.state : -change.state;
      // Steps wrap round in both directions. The second addition is needed because % keeps the
      // sign: with 3 states, 0 minus 1 gives -1, then 2. The result is used as a state number, so
      // it fits entries numbered from 0 without gaps.
      place->state = ((place->state + step) % count + count) % count;
    } else {
      continue;
    }
    // The entries at depths 0 to 31 run. Past that the place keeps its new number without entering
    // it, and the remaining changes of this entry are dropped.
    if (depth + 1 >= kMaxChangeDepth) {
      ReportContentError("%s: state changes of places run in a circle through %s; stopped",
                         GetName().c_str(), place->GetName().c_str());
      return;
    }
    place->EnterState(host, depth + 1);
  }
}
