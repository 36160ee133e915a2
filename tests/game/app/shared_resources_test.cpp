/*
 * Resolving the shared ids succeeds even when the manager has nothing loaded, and a scene file is
 * read only while its node is still empty. Both tests build their own ResourceManager, but
 * SharedIds is global and keeps what was resolved last.
 */
#include "game/app/shared_resources.h"

#include <gtest/gtest.h>

#include "engine/resource_manager.h"
#include "game/app/content_errors.h"
#include "tests/engine/resource_test_support.h"

namespace {

TEST(SharedResourcesTest, MissingIdsGiveNoImageAndTheMissingSoundValue) {
  ResourceManager manager(nullptr);
  EXPECT_TRUE(ResolveSharedResourceIds(manager));
  EXPECT_EQ(SharedIds.penaltyMark, nullptr);
  EXPECT_EQ(SharedIds.free, nullptr);
  EXPECT_EQ(SharedIds.badClick, manager.GetSoundId("SOUND_BAD_CLICK"));
  EXPECT_EQ(SharedIds.puzzleSolved, manager.GetSoundId("SOUND_GUI_PUZZLE_SOLVED"));
}

TEST(SharedResourcesTest, SceneFileIsLoadedOnlyOnce) {
  restest::MountedFolder folder;
  folder.Write("res/scenes/window.xml", "<SceneGraph><Resources/><Group name=\"top\"/></SceneGraph>");
  ResourceManager manager(nullptr);
  Orix::SGxNodePtr node;
  EXPECT_FALSE(LoadSceneFileOnce(node, "res/scenes/missing.xml", manager));
  EXPECT_FALSE(node);
  EXPECT_EQ(LastContentError(), "res/scenes/missing.xml: cannot be opened; its scene is left out");
  ASSERT_TRUE(LoadSceneFileOnce(node, "res/scenes/window.xml", manager));
  ASSERT_TRUE(node);
  Orix::SGxNode* first = node.get();
  // The path names a file that does not exist, so success shows that a filled node returns before
  // any file is opened.
  EXPECT_TRUE(LoadSceneFileOnce(node, "res/scenes/missing.xml", manager));
  EXPECT_EQ(node.get(), first);
}

}  // namespace
