// A puzzle level as its objects see it: a board that holds puzzle objects
// built from descriptions made in the test, queues the actions they ask for
// and records the items, dialogs and task-list events they give.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "game/app/puzzle_desc.h"
#include "game/play/game_object_puzzle.h"
#include "game/play/puzzle_host.h"
#include "tests/game/play/object_test_support.h"

namespace puzzletest {

// Stands in for a puzzle level so that puzzle objects can be tested without a real one. PuzzleTest
// makes descriptions, and Build or AddTo turns them into enabled objects owned by a PuzzleBoard.
// The objects then call back through the PuzzleHost interface, and the board answers from its
// public fields or records the request there without carrying it out. A test therefore sets the
// fields before it drives the objects and reads the recorded ones afterwards.
struct Given {
  std::string item;
  int count;
};

class PuzzleBoard : public objecttest::TestBoard, public PuzzleHost {
 public:
  // The returned pointers do not own their objects. They follow the order of building and hold
  // only as long as the board keeps the objects.
  std::vector<GameObjectPuzzle*> PuzzleObjects() const override {
    std::vector<GameObjectPuzzle*> list;
    for (const auto& object : objects) list.push_back(object.get());
    return list;
  }
  // Searches the actions list, which is separate from the actionTable that Actions returns, so a
  // test must fill the one its code reads. The first match wins, and an unknown number gives null.
  const PuzzleAction* FindAction(const std::string& num) const override {
    for (const PuzzleAction& action : actions) {
      if (action.num.str() == num) return &action;
    }
    return nullptr;
  }
  void QueueAction(const std::string& num, float delay) override { queued.emplace_back(num, delay); }
  // Queued entries are never taken out here, so a number stays pending until the test itself
  // clears the queue.
  bool IsActionPending(const std::string& num) const override {
    for (const auto& entry : queued) {
      if (entry.first == num) return true;
    }
    return false;
  }
  void GiveItem(const std::string& item, int count, float, float) override { items.push_back({item, count}); }
  unsigned EffectsKind() const override { return effectsKind; }
  void StartPuzzleDialog(const std::string& path) override { puzzleDialogs.push_back(path); }
  // Writes the position even when it returns false, so both pointers must be valid. The caller has
  // to go by the result, not by the values.
  bool PointerOnScene(float* x, float* y) const override {
    *x = pointer.x;
    *y = pointer.y;
    return hasPointer;
  }
  int SceneWidth() const override { return 1024; }
  int SceneHeight() const override { return 768; }
  float ScreenScale() const override { return scale; }
  const std::vector<PlatformInfo>& Platforms() const override { return platforms; }
  const std::vector<MouseOnAction>& MouseOnActions() const override { return mouseOn; }
  const std::vector<PuzzleAction>& Actions() const override { return actionTable; }
  void MarkPuzzleSolved() override { solved = true; }
  void GiveLevelReward() override { ++rewards; }

  std::vector<std::unique_ptr<GameObjectPuzzle>> objects;
  std::list<PuzzleAction> actions;
  std::vector<std::pair<std::string, float>> queued;
  std::vector<Given> items;
  std::vector<std::string> puzzleDialogs;
  unsigned effectsKind = 2;
  Vector2 pointer;
  bool hasPointer = false;
  float scale = 1.0f;
  std::vector<PlatformInfo> platforms;
  std::vector<MouseOnAction> mouseOn;
  std::vector<PuzzleAction> actionTable;
  bool solved = false;
  int rewards = 0;
};

// Descriptions and their objects: a place of a type with numbered states, a
// piece with the four standard states, an anima.
class PuzzleTest : public objecttest::ObjectTest {
 protected:
  PuzzleObjectDesc& Place(const std::string& name, int type, std::vector<int> numbers) {
    PuzzleObjectDesc& desc = Describe(name, PuzzleObjectDesc::kPlace);
    desc.placeType = type;
    for (int num : numbers) desc.states.emplace_back().num = num;
    return desc;
  }
  PuzzleObjectDesc& Piece(const std::string& name) {
    PuzzleObjectDesc& desc = Describe(name, PuzzleObjectDesc::kPlatformElement);
    for (int num = 0; num < 4; ++num) desc.states.emplace_back().num = num;
    return desc;
  }
  // The std::list keeps the returned reference valid while further descriptions are added, so a
  // test can hold several and complete them before it calls Build.
  PuzzleObjectDesc& Describe(const std::string& name, int kind) {
    PuzzleObjectDesc& desc = descriptions.emplace_back();
    desc.path = PooledString(name);
    desc.puzzleKind = kind;
    return desc;
  }
  // An unknown number falls back to the first state instead of failing, so the description needs
  // at least one state and a mistyped number changes state zero of the list.
  static PlaceState& StateOf(PuzzleObjectDesc& desc, int num) {
    for (PlaceState& entry : desc.states) {
      if (entry.num == num) return entry;
    }
    return desc.states.front();
  }
  static void AddList(PlaceState& entry, std::vector<std::string> names, bool allcomb = false) {
    StateList& list = entry.lists.emplace_back();
    list.allcomb = allcomb ? 1 : 0;
    for (const std::string& name : names) list.names.emplace_back(name);
  }
  // An enabled object of the description on the board, its picture at (x, y).
  GameObjectPuzzle& AddTo(PuzzleBoard& board, PuzzleObjectDesc& desc, float x, float y) {
    // The anima gets only a raw pointer to its info, so infos holds the reference that keeps it
    // alive.
    infos.push_back(animatest::MakeInfo("res/levels/pic", x, y));
    BoardAnima* anima = new BoardAnima(infos.back().get());
    board.scene->Add(anima->GetRoot());
    auto object = std::make_unique<GameObjectPuzzle>();
    object->Init(&desc, anima, &board);
    object->enabled = GameObjectPuzzle::kEnabled;
    // Taken after the picture has joined the scene, so the start position is the object's global
    // one.
    object->startPos = object->GetGlobalPos();
    board.objects.push_back(std::move(object));
    return *board.objects.back();
  }
  // Builds an object for every description not yet built, in order.
  void Build(float x = 100.0f, float y = 50.0f) {
    size_t index = 0;
    for (PuzzleObjectDesc& desc : descriptions) {
      // Counts on the objects standing in the same order as the descriptions. With three
      // descriptions and two objects, indexes 0 and 1 are skipped and index 2 is built. An object
      // added to level by AddTo out of that order would upset the count.
      if (index++ >= level.objects.size()) AddTo(level, desc, x, y);
    }
  }
  // The lookup's result is dereferenced unchecked, so the name must belong to an object already
  // built.
  GameObjectPuzzle& Object(const std::string& name) { return *FindPuzzleObject(level, name); }

  std::list<PuzzleObjectDesc> descriptions;
  std::vector<boost::intrusive_ptr<AnimaInfo>> infos;
  // Declared last and so destroyed first, while the descriptions and infos its objects were built
  // from still exist.
  PuzzleBoard level;
};

}  // namespace puzzletest
