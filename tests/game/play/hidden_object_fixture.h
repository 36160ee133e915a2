// A hidden-object level on a fake board: objects with a 40 x 20 picture
// placed along a line, the board's win list, its penalty marks, the held
// belt-pack item, the levels it was asked to show, and its navigation
// tutorial.
#pragma once

#include <functional>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "game/play/board_normal_fx.h"
#include "game/play/game_object_normal.h"
#include "tests/game/play/fake_fx_host.h"
#include "tests/game/play/object_test_support.h"


// The fake level with hidden objects, a win list and its penalty marks.
struct HiddenObjectHost : FakeFXHost {
  std::vector<GameObjectNormal*> HiddenObjects() const override { return objects; }
  const std::vector<std::string>& WinList() const override { return winList; }
  float WinDelay() const override { return winDelay; }
  bool IsBoardComplete() const override { return complete; }
  void SetBoardComplete() override { complete = true; }
  void ShowPenaltyMark(float x, float y) override { marks.push_back({x, y}); }
  bool PointerOnBoard(int* x, int* y) const override {
    *x = pointer.first;
    *y = pointer.second;
    return pointerInside;
  }
  void CompleteLocation() override { ++completions; }
  int LocationIndex() const override { return locationIndex; }
  // The objects' updates, as the level board runs them.
  void UpdateObjects(float seconds) override {
    if (beforeObjectUpdates) beforeObjectUpdates();
    for (GameObjectNormal* object : objects) object->Update(nullptr, seconds);
  }
  // Runs as the objects' updates start: what a frame has done before them.
  std::function<void()> beforeObjectUpdates;

  std::vector<GameObjectNormal*> objects;
  std::vector<std::string> winList;
  float winDelay = 0.0f;
  bool complete = false;
  std::vector<Vector2> marks;
  int completions = 0;
  int locationIndex = 0;  // in the game structure's list of locations
  bool pointerInside = false;
  std::pair<int, int> pointer;
  // The record the objects' board holds too.
  HiddenObjectPlay* play = nullptr;
  HiddenObjectPlay* PlayState() override { return play; }
  std::string heldItem;
  std::vector<int> heldReturns;
  bool overBeltPack = false;
  std::vector<std::string> boardsVisited;
  std::vector<GameObjectNormal*> tapped;
  const std::string& HeldItemId() const override { return heldItem; }
  void ReturnHeldItem(int n) override {
    heldReturns.push_back(n);
    heldItem.clear();
  }
  bool IsOverBeltPack() const override { return overBeltPack; }
  void GoToBoardByName(const std::string& name) override { boardsVisited.push_back(name); }
  bool PlayLevelAnima(const std::string& name) override {
    animasPlayed.push_back(name);
    return true;
  }
  std::vector<std::string> animasPlayed;
  void ObjectTapped(GameObjectNormal* object) override { tapped.push_back(object); }
  bool navPending = false;
  int navStep = 0;
  int navFinished = 0;
  bool IsNavTutorialPending() const override { return navPending; }
  int NavStep() const override { return navStep; }
  void SetNavStep(int step) override { navStep = step; }
  void FinishNavTutorial() override {
    navPending = false;
    navStep = 0;
    ++navFinished;
  }
};

class BoardNormalFXTest : public objecttest::ObjectTest {
 protected:
  void SetUp() override {
    ObjectTest::SetUp();
    host.play = board.PlayState();
  }
  GameObjectNormal& Add(const std::string& name, int kind, float x, float y = 50.0f) {
    GameObjectDesc& desc = descriptions.emplace_back();
    desc.index = static_cast<int32_t>(descriptions.size()) - 1;
    desc.path = PooledString(name);
    desc.kind = kind;
    infos.push_back(animatest::MakeInfo("res/levels/pic", x, y));
    auto& object = *objects.emplace_back(std::make_unique<GameObjectNormal>());
    object.Init(&desc, new BoardAnima(infos.back().get()), &board);
    host.objects.push_back(&object);
    return object;
  }
  // A key at (500, 300) and its parts "<group>.part<i>" lying at x 100, 200...
  GameObjectNormal& AddKey(const std::string& name, int parts) {
    GameObjectNormal& key = Add(name, kKeyObj, 500.0f, 300.0f);
    const std::string group = name.substr(0, name.find('.') + 1);
    for (int i = 0; i < parts; ++i) {
      Add(group + "part" + std::to_string(i), kSimple, 100.0f + 100.0f * static_cast<float>(i));
      descriptions.back().keyIndex = key.description->index;
    }
    return key;
  }
  void Tap(int x, int y = 50) { fx->MouseUp(host, 0, x, y, 0); }
  // A press and its release at the same point, as a finger gives them.
  void PressAndRelease(int x, int y = 50) {
    fx->MouseDown(host, x, y);
    fx->MouseUp(host, 0, x, y, 0);
  }
  void TearDown() override {
    host.objects.clear();
    objects.clear();
    ObjectTest::TearDown();
  }

  HiddenObjectHost host;
  BoardFXPtr fxHolder{new BoardNormalFX(&host)};
  BoardNormalFX* fx = static_cast<BoardNormalFX*>(fxHolder.get());
  std::list<GameObjectDesc> descriptions;
  std::vector<boost::intrusive_ptr<AnimaInfo>> infos;
  std::vector<std::unique_ptr<GameObjectNormal>> objects;
};

