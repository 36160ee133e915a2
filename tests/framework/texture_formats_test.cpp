/*
 * Checks three things the texture code gets from GL: how an extension name is found in the
 * driver's space-separated list, an empty list of compressed formats, and the fields of a new
 * blank texture. The last two need a current GL frame, so they create one first; the lookup is
 * plain string work.
 */
#include <gtest/gtest.h>

#include "framework/texture.h"
#include "tests/framework/gl_test_support.h"

namespace {

TEST(CompressedFormats, ExtensionsMatchOnlyWholeWords) {
  struct Case {
    const char* extensions;
    const char* name;
    bool found;
  };
  // A hit needs a space or the string's end on both sides. In "XGL_B GL_B" the first occurrence
  // fails on its left, so the search must go on to the second.
  const Case cases[] = {
      {"GL_IMG_texture_compression_pvrtcX GL_EXT_texture_compression_s3tc",
       "GL_IMG_texture_compression_pvrtc", false},
      {"GL_IMG_texture_compression_pvrtcX GL_EXT_texture_compression_s3tc", "GL_EXT_texture_compression_s3tc",
       true},
      {"A GL_B C", "GL_B", true},
      {"GL_B", "GL_B", true},
      {"XGL_B GL_B", "GL_B", true},
      {"XGL_B", "GL_B", false},
      {"A B", "A B", false},
      {"A B", "", false},
      {"", "A", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Stage::HasGlExtension(c.extensions, c.name), c.found) << c.extensions << " / " << c.name;
  }
}

TEST(CompressedFormats, NoneOnTheSoftwareDriver) {
  gltest::Frame frame(480, 320, 480, 320);
  ASSERT_TRUE(frame.ok());
  // PVRTC, S3TC and ATC are all absent, so image loading falls back to the
  // uncompressed files.
  EXPECT_EQ(Stage::GetCompressedFormats()[0], nullptr);
}

TEST(BlankTexture, IsTheRequestedSizeAndNearestFiltered) {
  gltest::Frame frame(480, 320, 480, 320);
  ASSERT_TRUE(frame.ok());
  Stage::Texture texture(100, 60);
  EXPECT_NE(texture.glName, 0u);
  EXPECT_EQ(texture.width, 100);
  EXPECT_EQ(texture.height, 60);
  EXPECT_FLOAT_EQ(texture.invWidth, 1.0f / 100);
  EXPECT_EQ(texture.filter, 0);
  EXPECT_EQ(Stage::D3DInterface::GetBoundTexture(), nullptr) << "the previous binding is restored";
  EXPECT_TRUE(texture.Unload());
  EXPECT_FALSE(texture.Unload());
}

}  // namespace
