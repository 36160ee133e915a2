// The ties between a hidden-object level's objects that the descriptions
// name: a key object and its parts, a container and its contents.
#pragma once

#include <memory>
#include <vector>

#include "game/play/game_object_normal.h"

struct LevelInfo;

// Each key object takes the objects its description lists as parts, ordered
// by their priority (lowest first; equal ones in no promised order), and the
// first "AccessibleObjCnt" of them (every one for a negative count) and any
// already found are revealed. Each container takes its contents both ways:
// the content lies in it and keeps the container as its first slot.
void LinkNormalObjects(const std::vector<std::unique_ptr<GameObjectNormal>>& objects, const LevelInfo& level);

// After a restore: each part learns its place in its key's list again; every
// found part is shown at its slot (no flight), and so are the first
// "AccessibleObjCnt" unfound ones (all of them for a negative count).
void RevealRestoredKeyParts(GameObjectNormal& key);
