// A level folder in a mounted temporary application folder, for the tests of
// the level content readers: write the level's files, then read them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "game/app/level_info.h"
#include "tests/engine/resource_test_support.h"

class LevelFixture : public ::testing::Test {
 protected:
  static constexpr const char* kLevelDir = "res/loc/lvl/";

  void Write(const std::string& name, const std::string& text) { folder_.Write(kLevelDir + name, text); }

  // Writes gameobjects.xml (an empty board.xml too) and reads the level.
  LevelInfo Load(int32_t kind, const std::string& body, const StringTable* table = nullptr) {
    Write("gameobjects.xml", "<GameObjects>" + body + "</GameObjects>");
    Write("board.xml", "<Board/>");
    LevelInfo level;
    level.kind = kind;
    EXPECT_TRUE(level.LoadGameObjects("res/loc/lvl", table));
    return level;
  }

  restest::MountedFolder folder_;
};
