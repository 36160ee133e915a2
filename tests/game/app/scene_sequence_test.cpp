// Moving through the scene list: stepping wraps at both ends, and a current
// name in no scene counts as standing before scene 0.
#include "game/app/scene_sequence.h"

#include <gtest/gtest.h>

#include "game/app/game_structure.h"

namespace {

TEST(SceneSequence, StepWrapsAtBothEnds) {
  const struct {
    int current, step, count, target;
  } cases[] = {
      {0, 1, 4, 1},  {2, 1, 4, 3},   {3, 1, 4, 0},  // +1 on the last scene enters scene 0
      {3, -1, 4, 2}, {0, -1, 4, 3},                 // -1 on scene 0 enters the last
      {-1, 1, 4, 1}, {-1, -1, 4, 3},                // a name in no scene
      {0, 1, 1, 0},  {0, -1, 1, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StepSceneTarget(c.current, c.step, c.count), c.target) << c.current << " " << c.step;
}

TEST(SceneSequence, ScenesAreFoundByExactName) {
  const std::vector<SceneEntry> scenes = {{SceneEntry::kCutScene, "PX_intro"},
                                          {SceneEntry::kLocation, "Demo"}};
  EXPECT_EQ(FindSceneIndex(scenes, "Demo"), 1);
  EXPECT_EQ(FindSceneIndex(scenes, "demo"), -1);
  EXPECT_EQ(FindSceneIndex(scenes, ""), -1);
}

}  // namespace
