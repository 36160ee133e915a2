#include "game/play/hint_puzzle_records.h"

#include <algorithm>

#include "game/app/puzzle_desc.h"
#include "game/play/game_object_puzzle.h"
#include "game/play/puzzle_host.h"

namespace {

bool Open(const GameObjectPuzzle& object) {
  return object.enabled == GameObjectPuzzle::kEnabled && !object.disabled;
}

// A place that still waits for its solution.
bool Unsolved(const GameObjectPuzzle& place) {
  return place.IsPlace() && Open(place) && !place.IsRight();
}

// A no-hint entry naming the object keeps hints off it; one whose count is
// below 1 is switched off for good.
bool Blocked(std::vector<NoHintEntry>& noHints, const std::string& name) {
  bool blocked = false;
  for (NoHintEntry& entry : noHints) {
    if (entry.path.str() != name) continue;
    if (entry.numshow < 1) entry.counter = 0;
    if (entry.counter == 0) blocked = true;
  }
  return blocked;
}

const PlaceState* FirstRightState(const GameObjectPuzzle& place) {
  const std::vector<PlaceState>& states = place.description->states;
  const auto right = std::find_if(states.begin(), states.end(), [](const PlaceState& s) { return s.right != 0; });
  return right != states.end() ? &*right : nullptr;
}

void AddPieceHints(const PuzzleHost& host, GameObjectPuzzle& place, std::vector<NoHintEntry>& noHints,
                   std::vector<HintRecord>& records) {
  const PlaceState* solution = FirstRightState(place);
  if (solution == nullptr) return;
  const std::vector<GameObjectPuzzle*> objects = host.PuzzleObjects();
  for (const StateList& list : solution->lists) {
    for (const PooledString& wanted : list.names) {
      for (GameObjectPuzzle* piece : objects) {
        if (piece->GetName() != wanted.str() || !Open(*piece) || piece->carried) continue;
        if (piece->placed && piece->IsRight()) continue;
        const std::vector<std::string>& placedNames = place.collected;
        if (place.PlaceType() == PuzzleObjectDesc::kApply &&
            std::find(placedNames.begin(), placedNames.end(), piece->GetName()) != placedNames.end())
          continue;
        if (Blocked(noHints, place.GetName()) || Blocked(noHints, piece->GetName())) continue;
        HintRecord record;
        record.first = HintEndOf(place, place.GetName());
        record.second = HintEndOf(*piece, piece->GetName());
        records.push_back(record);
      }
    }
  }
}

}  // namespace

PuzzleHintAnswer CollectPuzzleHints(const PuzzleHost& host, const std::vector<HintDialogEntry>& dialogs,
                                    std::vector<NoHintEntry>& noHints, const std::string& directory,
                                    const std::function<size_t(size_t)>& pick, std::vector<HintRecord>& records) {
  PuzzleHintAnswer answer;
  const std::vector<GameObjectPuzzle*> objects = host.PuzzleObjects();
  if (!dialogs.empty()) {
    answer.refillButton = true;
    std::vector<std::string> candidates;
    for (const HintDialogEntry& entry : dialogs) {
      const bool waiting = std::any_of(objects.begin(), objects.end(), [&](const GameObjectPuzzle* object) {
        return object->GetName() == entry.path.str() && Unsolved(*object);
      });
      if (waiting) candidates.push_back(directory + entry.dialogPath);
    }
    if (!candidates.empty()) {
      answer.dialog = candidates[pick(candidates.size()) % candidates.size()];
      return answer;
    }
  }
  for (GameObjectPuzzle* place : objects) {
    if (!Unsolved(*place) || place->placed || place->carried) continue;
    switch (place->PlaceType()) {
      case PuzzleObjectDesc::kMount:
      case PuzzleObjectDesc::kApply:
        AddPieceHints(host, *place, noHints, records);
        break;
      case PuzzleObjectDesc::kClick:
        if (!Blocked(noHints, place->GetName())) {
          HintRecord record;
          record.free = 1;
          record.first = HintEndOf(*place, place->GetName());
          records.push_back(record);
        }
        break;
      default:
        break;
    }
  }
  return answer;
}
