// The level's counted objects (its "CountObjects" list): a finished one flies
// to the counter; the highlight there runs until all of them have arrived.
#include <algorithm>

#include "game/play/level_board.h"

namespace {

bool IsCounted(const std::vector<PooledString>& counted, const std::string& ownName) {
  return std::any_of(counted.begin(), counted.end(), [&](const PooledString& name) { return name.str() == ownName; });
}

}  // namespace

void Level_Board::ObjectFinishedAt(const std::string& name, float x, float y) {
  if (IsCounted(info_.countedObjects, OwnName(name))) counted_.Launch(scene_.get(), x, y);
}

void Level_Board::CountHighlightObjects() {
  int finished = 0;
  for (const PooledString& name : info_.countedObjects) {
    const bool done = std::any_of(normals_.begin(), normals_.end(), [&](const auto& object) {
      return OwnName(object->GetName()) == name.str() && object->GetState() == GameObjectNormal::kFinished;
    });
    if (done) ++finished;
  }
  counted_.Count(static_cast<int>(info_.countedObjects.size()), finished);
}

void Level_Board::Update() {
  SGxWidget::Update();
  counted_.Step(scene_.get());
}
