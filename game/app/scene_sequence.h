// The arithmetic of moving through the scene list.
#pragma once

#include <string>
#include <vector>

struct SceneEntry;

// The index of the scene named name, or -1.
int FindSceneIndex(const std::vector<SceneEntry>& scenes, const std::string& name);
// The scene a step (-1 or +1) leads to from the scene at current (-1 when
// the current name is in no scene: the step itself is the target), wrapping
// below 0 to the last scene and at the end to 0.
int StepSceneTarget(int current, int step, int count);
