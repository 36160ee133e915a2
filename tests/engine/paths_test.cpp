/*
 * Checks the path helpers as pure string functions, mostly through tables of input and expected
 * output. Backslashes count as separators, and no case needs a real file.
 */
#include "engine/vfs/paths.h"

#include <gtest/gtest.h>

namespace {

// base matters only to ResolvePath; the other tables leave it empty.
struct Case {
  const char* input;
  const char* base;
  const char* expected;
};

TEST(PathsTest, GetDirectory) {
  const Case cases[] = {
      {"a/b/c.xml", "", "a/b/"}, {"c.xml", "", ""}, {"/c.xml", "", ""}, {"a\\b.xml", "", "a/"}, {"", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(VFS::GetDirectory(c.input), c.expected) << c.input;
}

TEST(PathsTest, CompareTreatsBothSlashesAlikeButNotCase) {
  EXPECT_TRUE(VFS::IsSamePath("a\\b", "a/b"));
  EXPECT_FALSE(VFS::IsSamePath("A/b", "a/b"));
  EXPECT_LT(VFS::PathCompare("a", "ab"), 0);
  EXPECT_GT(VFS::PathCompare("b", "a"), 0);
  EXPECT_EQ(VFS::PathCompare("", ""), 0);
}

TEST(PathsTest, Slashes) {
  EXPECT_EQ(VFS::AddTrailingSlash("a"), "a/");
  // An existing backslash counts as the trailing slash and isn't converted.
  EXPECT_EQ(VFS::AddTrailingSlash("a\\"), "a\\");
  EXPECT_EQ(VFS::AddTrailingSlash(""), "");
  EXPECT_EQ(VFS::RemoveTrailingSlash("a//"), "a/");
  EXPECT_EQ(VFS::ToForwardSlashes("a\\b\\c"), "a/b/c");
  std::string text = "x.y.z";
  VFS::ReplaceChar(text, '.', '_');
  EXPECT_EQ(text, "x_y_z");
}

TEST(PathsTest, ToResourceName) {
  // Only the first localization/ directory is removed, and .jpg stays where .png is cut.
  const Case cases[] = {
      {"./images\\localization/title.png", "", "res/images/title"},
      {"res/a.png", "", "res/a"},
      {".png", "", ".png"},
      {"a/localization/b/localization/c.jpg", "", "a/b/localization/c.jpg"},
  };
  for (const Case& c : cases) EXPECT_EQ(VFS::ToResourceName(c.input), c.expected) << c.input;
}

TEST(PathsTest, ResolvePath) {
  // An absolute or drive path ignores the base. An empty segment restarts the path, so a//b gives
  // /b. A ".." already in the base isn't resolved: ../x in a/../ keeps both.
  const Case cases[] = {
      {"../images/a.png", "res/scenes/intro/", "res/scenes/images/a.png"},
      {"x/../y", "", "y"},
      {"C:/x/y", "res/", "C:/x/y"},
      {"../../a", "res/", "a"},
      // The second ".." finds the directory empty: the rest stays as it is.
      {"../../../a", "res/", "../a"},
      {"./b\\c.xml", "res", "res/b/c.xml"},
      {"../x", "a/../", "a/../../x"},
      {"/abs/file", "res/", "/abs/file"},
      {"a//b", "res/", "/b"},
      {"f.xml", "D:dir", "D:dir/f.xml"},
      {"name", "", "name"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VFS::ResolvePath(c.input, c.base), c.expected) << c.input << " in " << c.base;
}

}  // namespace
