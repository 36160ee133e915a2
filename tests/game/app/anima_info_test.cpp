/*
 * Checks how AnimaInfo is filled from the attributes of an XML element, and where PointOnCircle
 * places a point. Most tests build an element in memory with Anima and pass it through ReadAnima,
 * then compare the resulting fields: defaults, parsed values, fallbacks for unusable input, and
 * the optional scaling from board to screen coordinates. That scaling depends on the screen size
 * set on Stage beforehand.
 */
#include "game/app/anima_info.h"

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>
#include <initializer_list>
#include <string>
#include <utility>

#include "framework/view_rect.h"
#include "framework/xml_parser.h"

namespace {

XMLElement Anima(std::initializer_list<std::pair<const std::string, std::string>> attributes) {
  XMLElement element;
  element.kind = XMLElement::kStart;
  element.value = "Anima";
  element.attributes = attributes;
  return element;
}

// Reads with the fixed folder "res/board/", which ends up in front of the path attribute. A failed
// read is recorded by EXPECT_TRUE but does not stop the test, so the caller still compares the
// fields.
AnimaInfo ReadAnima(const XMLElement& element, bool scale = false) {
  AnimaInfo info;
  EXPECT_TRUE(info.Read(element, scale, "res/board/"));
  return info;
}

TEST(AnimaInfoTest, DefaultsWhenNothingIsGiven) {
  AnimaInfo info = ReadAnima(Anima({}));
  EXPECT_EQ(info.name, "");
  // With no path attribute the folder alone remains.
  EXPECT_EQ(info.path, "res/board/");
  EXPECT_EQ(info.rows, 1);
  EXPECT_EQ(info.cols, 1);
  EXPECT_EQ(info.scale, 1.0f);
  EXPECT_EQ(info.animation, AnimaInfo::kPlain);
  EXPECT_EQ(info.rotType, AnimaInfo::kRotNone);
  EXPECT_FALSE(info.add || info.clip || info.localPos);
}

TEST(AnimaInfoTest, ReadsEveryAttribute) {
  AnimaInfo info = ReadAnima(Anima({{"path", "fx/smoke"},
                                    {"name", "smoke1"},
                                    {"parent", "root"},
                                    {"pos", "10,20,3"},
                                    {"angle", "90"},
                                    {"rows", "2"},
                                    {"cols", "0x4"},
                                    {"fps", "12"},
                                    {"animation", "looped"},
                                    {"scale", "0.5"},
                                    {"speed", "1,2"},
                                    {"rect", "1,2,3,4"},
                                    {"tiledist", "5,6"},
                                    {"add", ""},
                                    {"local_pos", "0"},
                                    {"clip", "no"},
                                    {"rot_type", "bounce"},
                                    {"rot_sector", "180"},
                                    {"rot_phase", "0.25"},
                                    {"rot_period", "2"},
                                    {"pivot", "7,8"},
                                    {"image_dummy", "9,10"},
                                    {"rect_dummy", "11,12,13,14"}}));
  EXPECT_EQ(info.name, "smoke1");
  EXPECT_EQ(info.path, "res/board/fx/smoke");
  EXPECT_EQ(info.parent, "root");
  EXPECT_EQ(info.pos, Vector3(10, 20, 3));
  // The attribute is in degrees and the field in radians: 90 becomes pi/2, and likewise 180 for
  // the sector becomes pi.
  EXPECT_NEAR(info.angle, 1.5707964f, 1e-6);
  EXPECT_EQ(info.rows, 2);
  // Given as "0x4", so hexadecimal is accepted as well as decimal.
  EXPECT_EQ(info.cols, 4);
  EXPECT_EQ(info.animation, AnimaInfo::kLooped);
  EXPECT_EQ(info.scale, 0.5f);
  EXPECT_EQ(info.speed[1], 2.0f);
  EXPECT_EQ(info.rect[3], 4);
  EXPECT_EQ(info.tiledist[0], 5.0f);
  // These flags count by being present, whatever their text: here they are given as "", "0" and
  // "no", and all three are set.
  EXPECT_TRUE(info.add && info.localPos && info.clip);
  EXPECT_EQ(info.rotType, AnimaInfo::kRotBounce);
  EXPECT_NEAR(info.rotSector, 3.1415927f, 1e-6);
  EXPECT_EQ(info.rotPhase, 0.25f);
  EXPECT_EQ(info.rotPeriod, 2.0f);
  EXPECT_EQ(info.pivot[1], 8.0f);
  EXPECT_EQ(info.imageDummy[1], 10);
  EXPECT_EQ(info.rectDummy[0], 11);
}

TEST(AnimaInfoTest, AnimationModeNeedsAPositiveFrameRate) {
  // A rate of 0 or below gives kPlain even when a valid mode is named. With a positive rate the
  // mode's name matches in either case, and an empty or unknown name gives kPlain.
  struct Case {
    const char* fps;
    const char* animation;
    int expected;
  } cases[] = {{"0", "PINGPONG", AnimaInfo::kPlain}, {"12", "pingpong", AnimaInfo::kPingPong},
               {"12", "LOOPED", AnimaInfo::kLooped}, {"12", "", AnimaInfo::kPlain},
               {"-1", "LOOPED", AnimaInfo::kPlain},  {"12", "other", AnimaInfo::kPlain}};
  for (const Case& c : cases) {
    EXPECT_EQ(ReadAnima(Anima({{"fps", c.fps}, {"animation", c.animation}})).animation, c.expected)
        << c.fps << " " << c.animation;
  }
}

TEST(AnimaInfoTest, RowsAndColumnsAtLeastOne) {
  AnimaInfo info = ReadAnima(Anima({{"rows", "0"}, {"cols", "-3"}}));
  EXPECT_EQ(info.rows, 1);
  EXPECT_EQ(info.cols, 1);
  // Text that is not a number ends at the same minimum of 1.
  EXPECT_EQ(ReadAnima(Anima({{"rows", "abc"}})).rows, 1);
}

TEST(AnimaInfoTest, UnnamedAnimaTakesItsPathTextAsName) {
  AnimaInfo info = ReadAnima(Anima({{"path", "fx/smoke"}, {"name", ""}}));
  EXPECT_EQ(info.name, "fx/smoke");
  // Comparing the pointers shows that equal texts share one pooled string, not merely equal
  // characters.
  EXPECT_EQ(info.name.get(), PooledString("fx/smoke").get());
}

TEST(AnimaInfoTest, ScalesBoardCoordinatesToTheScreen) {
  // Must come before the read. The values below follow from a 1024 by 768 board: x is multiplied
  // by 480/1024 and y by 320/768, so 512,384 becomes 240,160, while z stays 7.
  Stage::SetViewScreenSize(480, 320);
  AnimaInfo info = ReadAnima(
      Anima({{"pos", "512,384,7"}, {"speed", "1024,768"}, {"pivot", "1,1"}, {"rect", "1023,767,100,-100"}}),
      true);
  EXPECT_EQ(info.pos, Vector3(240, 160, 7));
  EXPECT_EQ(info.speed[0], 480.0f);
  EXPECT_EQ(info.speed[1], 320.0f);
  EXPECT_EQ(info.pivot[0], 0.0f);  // 0.47 rounds down
  EXPECT_EQ(info.pivot[1], 0.0f);
  // The rectangle is cut to whole numbers: 1023 gives 479.53 and so 479, and 100 gives 46.875 and
  // so 46.
  EXPECT_EQ(info.rect[0], 479);
  EXPECT_EQ(info.rect[1], 319);
  EXPECT_EQ(info.rect[2], 46);
  // -100 gives -41.67; rounding down would make it -42.
  EXPECT_EQ(info.rect[3], -41);  // truncated toward 0
}

TEST(AnimaInfoTest, CountedLikeEveryEngineObject) {
  // The pointer adds one reference on taking the object, so a count of 1 means a new object starts
  // at 0.
  boost::intrusive_ptr<AnimaInfo> held(new AnimaInfo());
  EXPECT_EQ(held->GetRefCount(), 1);
}

TEST(PointOnCircleTest, ZeroIsAboveAndAnglesGrowClockwise) {
  // Screen y grows downward, so above the centre is 100 - 10 = 90. The z of the centre is carried
  // over.
  Vector3 top = PointOnCircle(Vector3(100, 100, 5), 10, 0.0f);
  EXPECT_NEAR(top.x, 100.0f, 1e-4);
  EXPECT_NEAR(top.y, 90.0f, 1e-4);
  EXPECT_EQ(top.z, 5.0f);
  // A quarter turn of pi/2 lands to the right, at x = 100 + 10, which fixes the direction as
  // clockwise.
  Vector3 right = PointOnCircle(Vector3(100, 100, 0), 10, 1.5707964f);
  EXPECT_NEAR(right.x, 110.0f, 1e-4);
  EXPECT_NEAR(right.y, 100.0f, 1e-4);
}

}  // namespace
