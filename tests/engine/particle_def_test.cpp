// Particle files: defaults, units, enum names, force fields, masks, limits
// and the compiled definition.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/content_errors.h"
#include "engine/particle_compiler.h"
#include "engine/resource_manager.h"
#include "engine/vfs/resource_section.h"
#include "framework/tiles_atlas.h"
#include "tests/engine/particle_test_support.h"
#include "tests/engine/resource_test_support.h"

namespace {

using Orix::particle_system_params;
using Orix::ParticleAnimation;
using Orix::ParticleBlend;
using Orix::ParticleMotion;
using ptest::LoadParams;

// Radians per degree. The attributes give angles in degrees while the params hold radians, so
// expected values are written in degrees and multiplied by this.
constexpr float kDegree = 0.017453292f;
constexpr float kAngleTolerance = 1e-5f;

// Wraps the attributes, and any child elements in inner, in the smallest document that loads. Both
// strings are pasted in as they are, so the caller supplies the quotes and keeps the XML well
// formed. The result is LoadParams' own, so a caller can assert on it.
bool LoadAttributes(particle_system_params& params, const std::string& attributes,
                    const std::string& inner = "") {
  return LoadParams(params,
                    "<ParticleSystem><Params " + attributes + ">" + inner + "</Params></ParticleSystem>");
}

// Pins what a particle file means when it leaves an attribute out. Changing a default here changes
// the look of every file that relies on it.
TEST(ParticleParams, AnEmptyParamsElementGivesTheDefaults) {
  particle_system_params p;
  ASSERT_TRUE(LoadAttributes(p, ""));
  EXPECT_EQ(p.rate, 75.0f);
  EXPECT_EQ(p.particleLifeTime, 1.0f);
  EXPECT_EQ(p.size, 1.0f);
  EXPECT_EQ(p.speed, 1.0f);
  EXPECT_EQ(p.emitTime, 1.0f);
  EXPECT_EQ(p.growScale, 1.0f);
  EXPECT_EQ(p.middlePoint, 0.5f);
  EXPECT_EQ(p.startColor, Color(255, 255, 255, 255));
  EXPECT_EQ(p.middleColor, Color(255, 255, 255, 255));
  EXPECT_EQ(p.endColor, Color(255, 255, 255, 255));
  EXPECT_EQ(p.emitterType, "rectangle");
  EXPECT_TRUE(p.dieOnOffscreen);
  EXPECT_EQ(p.blendMode, ParticleBlend::kNormal);
  EXPECT_EQ(p.motionInheritance, ParticleMotion::kFree);
  EXPECT_EQ(p.animationMode, ParticleAnimation::kStretch);
  EXPECT_TRUE(p.forceFields.empty());
}

// Pins the chain of colour defaults: a missing EndColor takes StartColor, and a missing
// MiddleColor is mixed from the start and end colours at MiddlePoint. The end colour therefore has
// to be settled before the middle one is worked out.
TEST(ParticleParams, ColoursDefaultFromWhatWasReadBefore) {
  particle_system_params p;
  ASSERT_TRUE(LoadAttributes(p, "StartColor=\"(255,0,0,255)\" MiddlePoint=\"0.25\""));
  EXPECT_EQ(p.endColor, Color(255, 0, 0, 255));
  EXPECT_EQ(p.middleColor, Color(255, 0, 0, 255));

  // The mix is linear: a quarter of the way from (0,0,0) to (200,100,0) is (50,25,0), with alpha
  // staying at 255 because both ends have it.
  particle_system_params q;
  ASSERT_TRUE(
      LoadAttributes(q, "StartColor=\"(0,0,0,255)\" EndColor=\"(200,100,0,255)\" MiddlePoint=\"0.25\""));
  EXPECT_EQ(q.middleColor, Color(50, 25, 0, 255));

  // A negative MiddlePoint falls back to 0.5 even when a mutation is given with it.
  particle_system_params r;
  ASSERT_TRUE(LoadAttributes(r, "MiddlePoint=\"-1\" MiddlePointMutation=\"0.5\""));
  EXPECT_EQ(r.middlePoint, 0.5f);

  // A middle point of exactly 0 (and no mutation) is no point either.
  particle_system_params zero;
  ASSERT_TRUE(LoadAttributes(zero, "MiddlePoint=\"0\""));
  EXPECT_EQ(zero.middlePoint, 0.5f);
}

// One attribute in degrees and the field it should reach. The pointer to member lets a single loop
// check fields that differ from row to row.
struct AngleCase {
  const char* attribute;
  float degrees;
  float particle_system_params::*field;
  float expectedDegrees;
};

// The rows show different treatments. Directions wrap into a range that holds -180 but not 180, so
// 450 gives 90 and 180 gives -180. Spread angles wrap upwards from 0, so -30 gives 330. Phase and
// Rotation also change sign: 90 becomes -90, and 370 becomes -10. RotationMutation is converted to
// radians without wrapping, so 720 keeps its two full turns.
TEST(ParticleParams, AnglesAreWrappedInDegreesAndKeptInRadians) {
  const AngleCase cases[] = {
      {"Direction", 450.0f, &particle_system_params::direction, 90.0f},
      {"Direction", 180.0f, &particle_system_params::direction, -180.0f},
      {"DirectionSpreadAngle", 400.0f, &particle_system_params::directionSpreadAngle, 40.0f},
      {"PhaseSpreadAngle", -30.0f, &particle_system_params::phaseSpreadAngle, 330.0f},
      {"Phase", 90.0f, &particle_system_params::phase, -90.0f},
      {"Rotation", 370.0f, &particle_system_params::rotation, -10.0f},
      {"RotationMutation", 720.0f, &particle_system_params::rotationMutation, 720.0f},
      {"GravityDirection", 270.0f, &particle_system_params::gravityDirection, -90.0f},
  };
  for (const AngleCase& c : cases) {
    particle_system_params p;
    ASSERT_TRUE(LoadAttributes(p, std::string(c.attribute) + "=\"" + std::to_string(c.degrees) + "\""));
    // The tolerance covers float rounding in the wrap and in the conversion to radians, so exact
    // equality is not asked for.
    EXPECT_NEAR(p.*c.field, c.expectedDegrees * kDegree, kAngleTolerance) << c.attribute << " " << c.degrees;
  }
}

// Covers spelling variants and fallbacks together. "additive" and "add" both mean kAdd, and "true"
// and "linked" both mean kLinked. A word that is not known, such as "mult", "yes" or "wobble",
// does not fail the load but leaves the default for that attribute.
TEST(ParticleParams, EnumNamesIgnoreCase) {
  struct Case {
    const char* attributes;
    ParticleBlend blend;
    ParticleMotion motion;
    ParticleAnimation animation;
  };
  const Case cases[] = {
      {"BlendMode=\"ADDITIVE\" MotionInheritance=\"TRUE\" AnimationMode=\"Loop\"", ParticleBlend::kAdd,
       ParticleMotion::kLinked, ParticleAnimation::kLoop},
      {"BlendMode=\"Add\" MotionInheritance=\"Linked\" AnimationMode=\"PINGPONG\"", ParticleBlend::kAdd,
       ParticleMotion::kLinked, ParticleAnimation::kPingPong},
      {"BlendMode=\"mult\" MotionInheritance=\"yes\" AnimationMode=\"wobble\"", ParticleBlend::kNormal,
       ParticleMotion::kFree, ParticleAnimation::kStretch},
      {"AnimationMode=\"none\"", ParticleBlend::kNormal, ParticleMotion::kFree, ParticleAnimation::kNone},
      {"AnimationMode=\"Once\"", ParticleBlend::kNormal, ParticleMotion::kFree, ParticleAnimation::kOnce},
  };
  for (const Case& c : cases) {
    particle_system_params p;
    ASSERT_TRUE(LoadAttributes(p, c.attributes));
    EXPECT_EQ(p.blendMode, c.blend) << c.attributes;
    EXPECT_EQ(p.motionInheritance, c.motion) << c.attributes;
    EXPECT_EQ(p.animationMode, c.animation) << c.attributes;
  }
}

// The root must be ParticleSystem and must hold a Params element. Resources may come before it and
// may be empty, but an unknown element inside Resources fails the whole file, even with a good
// Params after it. The last row is cut off in the middle of a tag, so it fails as XML.
TEST(ParticleParams, FileStructureFailures) {
  struct Case {
    const char* xml;
    bool loads;
  };
  const Case cases[] = {
      {"<Other><Params/></Other>", false},
      {"<ParticleSystem/>", false},
      {"<ParticleSystem><Other/></ParticleSystem>", false},
      {"<ParticleSystem><Resources/></ParticleSystem>", false},
      {"<ParticleSystem><Resources><Bogus id=\"X\"/></Resources><Params/></ParticleSystem>", false},
      {"<ParticleSystem><Resources/><Params Rate=\"5\"/></ParticleSystem>", true},
      {"<ParticleSystem><Params/></ParticleSystem>", true},
      {"<ParticleSystem><Params", false},
  };
  for (const Case& c : cases) {
    particle_system_params p;
    EXPECT_EQ(LoadParams(p, c.xml), c.loads) << c.xml;
  }
}

// Without a size attribute the Field children are counted; with one, the size decides the length
// of the list and the children fill it from the front. ForceDirection is wrapped like the other
// directions, so 450 is kept as 90 degrees in radians.
TEST(ParticleParams, ForceFieldsFollowTheSizeAttributeOrTheChildren) {
  const std::string field =
      "<Field Region=\"1 2 3 4\" Force=\"5\" ForceMutation=\"1\" ForceDirection=\"450\" "
      "ForceDirectionMutation=\"10\"/>";
  particle_system_params counted;
  ASSERT_TRUE(LoadAttributes(counted, "", "<ForceFields>" + field + field + "</ForceFields>"));
  ASSERT_EQ(counted.forceFields.size(), 2u);
  EXPECT_EQ(counted.forceFields[1].region, Stage::TRect<int>(1, 2, 3, 4));
  EXPECT_EQ(counted.forceFields[1].force, 5.0f);
  EXPECT_NEAR(counted.forceFields[1].forceDirection, 90.0f * kDegree, kAngleTolerance);
  EXPECT_NEAR(counted.forceFields[1].forceDirectionMutation, 10.0f * kDegree, kAngleTolerance);

  // Three fields are asked for and one child is given, so entries 1 and 2 stay zeroed instead of
  // being dropped.
  particle_system_params sized;
  ASSERT_TRUE(LoadAttributes(sized, "", "<ForceFields size=\"3\">" + field + "</ForceFields>"));
  ASSERT_EQ(sized.forceFields.size(), 3u);
  EXPECT_EQ(sized.forceFields[0].force, 5.0f);
  EXPECT_EQ(sized.forceFields[2].force, 0.0f);
  EXPECT_EQ(sized.forceFields[2].region, Stage::TRect<int>(0, 0, 0, 0));

  // The size comes straight from the file, so it is cut to kMaxForceFields rather than making the
  // list grow to two billion entries.
  particle_system_params huge;
  ASSERT_TRUE(LoadAttributes(huge, "", "<ForceFields size=\"2000000000\">" + field + "</ForceFields>"));
  EXPECT_EQ(huge.forceFields.size(), static_cast<size_t>(particle_system_params::kMaxForceFields));

  // A negative size counts as no size at all, so the single child is counted.
  particle_system_params negative;
  ASSERT_TRUE(LoadAttributes(negative, "", "<ForceFields size=\"-1\">" + field + "</ForceFields>"));
  EXPECT_EQ(negative.forceFields.size(), 1u);

  // A size of 0 is a size: no field, whatever children follow.
  particle_system_params none;
  ASSERT_TRUE(LoadAttributes(none, "", "<ForceFields size=\"0\">" + field + "</ForceFields>"));
  EXPECT_TRUE(none.forceFields.empty());
}

// Out-of-range figures are pulled to the nearest bound and the file still loads. StartTimeShift
// has a separate bound on each side: kMaxPreRun for negative values and kMaxStartDelay for
// positive ones. A negative GrowScale becomes 0.
TEST(ParticleParams, ValuesFromTheFileAreBounded) {
  particle_system_params p;
  ASSERT_TRUE(LoadAttributes(p, "Rate=\"1e12\" StartTimeShift=\"-1e9\" GrowScale=\"-2\""));
  EXPECT_EQ(p.rate, particle_system_params::kMaxRate);
  EXPECT_EQ(p.startTimeShift, -particle_system_params::kMaxPreRun);
  EXPECT_EQ(p.growScale, 0.0f);

  particle_system_params q;
  ASSERT_TRUE(LoadAttributes(q, "StartTimeShift=\"5000\""));
  EXPECT_EQ(q.startTimeShift, particle_system_params::kMaxStartDelay);
}

// What one system draws in a frame stays bounded however big the file's
// figures: particles at most kMaxParticleEdge across, and no more alive than
// cover kMaxFramePixels; a file past the bounds is told once, naming it.
TEST(ParticleParams, WhatAFrameDrawsIsBoundedAndAFileAskingMoreIsTold) {
  constexpr float kCell = 4.0f;  // an untextured particle's cell
  const struct {
    const char* attributes;
    // Size is a scale on the cell, so 100 is 400 pixels here. Size 1.2 with a mutation of 0.4
    // reaches 1.6. Growth counts too: with a GrowScale of about 2^31, the size is cut to
    // 1/4194304, which grows back to about 2048 pixels across a 4-pixel cell.
    float largestSize;  // the compiled size, centre plus spread
    // The number alive that the definition may hold. The default rate of 75 and lifetime of 1
    // second ask for 75, which matters only once the particles are large enough for the pixel
    // bound to fall below that.
    int32_t liveLimit;
    bool told;
  } cases[] = {
      {"", 1.0f, particle_system_params::kMaxLiveParticles, false},
      {"Rate=\"240\" ParticleLifeTime=\"0.9\" Size=\"1.2\" SizeMutation=\"0.4\" GrowScale=\"2\"", 1.6f,
       particle_system_params::kMaxLiveParticles, false},
      // 400 pixels across: 52 of them fill the frame's pixels; 75 are asked for.
      {"Size=\"100\"", 100.0f, 52, true},
      {"Rate=\"10000\" ParticleLifeTime=\"2147483647\"", 1.0f, particle_system_params::kMaxLiveParticles,
       true},
      {"Rate=\"2147483647\" ParticleLifeTime=\"2147483647\" Size=\"2147483647\"",
       particle_system_params::kMaxParticleEdge / kCell, 2, true},
      {"Size=\"1\" GrowScale=\"2147483647\"", 1.0f / 4 / 1024 / 1024, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attributes);
    particle_system_params p;
    ASSERT_TRUE(LoadAttributes(p, c.attributes));
    // The count runs on across cases, so the test compares it with its value just before the
    // report instead of with 0 or 1.
    const int errors = ContentErrorCount();
    p.ReportPerFrameBound("res/ps/test.xml");
    EXPECT_EQ(ContentErrorCount(), errors + (c.told ? 1 : 0));
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // message begins with the file name and the fixed wording.
    if (c.told)
      EXPECT_EQ(LastContentError().rfind("res/ps/test.xml: asks for particles ", 0), 0u)
          << LastContentError();
    Orix::particle_system_definition definition;
    definition.Compile(p);
    EXPECT_EQ(definition.liveLimit, c.liveLimit);
    const float largest = definition.size.GetCentre() + definition.size.GetSpread();
    // The tolerance is relative because the expected sizes run from below a millionth to the
    // hundreds; one absolute figure could not suit both ends.
    EXPECT_NEAR(largest, c.largestSize, c.largestSize * 1e-3f);
  }
}

// Gives each test its own mounted folder, so a mask file written by one test is not there for the
// next.
class ParticleMaskTest : public ::testing::Test {
 protected:
  // Loads "res/ps/test.xml" with the given attributes and resolves its resources.
  void Load(particle_system_params& p, const std::string& attributes) {
    // An ASSERT in a helper ends the helper and not the test that called it. After a failed load
    // the caller still runs on, with resources unresolved.
    ASSERT_TRUE(LoadAttributes(p, attributes));
    // The context carries the particle file's path without its extension, which is how a mask
    // named "shape" is found beside it as res/ps/shape.raw.
    VFS::ResContext context("res/ps/test", nullptr);
    p.LoadResources(context);
  }

  restest::MountedFolder folder_;
};

// A 4 by 4 mask needs 16 bytes and the file has 6. The mask loads all the same, and the last 10
// cells read as outside.
TEST_F(ParticleMaskTest, AShortMaskFileLeavesTheMissingPixelsOutside) {
  // The explicit length of 6 is needed because the data holds zero bytes, which would otherwise
  // end the string after its first character. Any non-zero byte marks a cell as inside: 1, 2 and
  // 255 all do.
  folder_.Write("res/ps/shape.raw", std::string("\x01\x00\x00\x02\x00\xff", 6));
  particle_system_params p;
  Load(p, "EmitterType=\"mask\" EmitterMask=\"shape\" EmitterMaskWidth=\"4\" EmitterMaskHeight=\"4\"");
  ASSERT_TRUE(p.mask);
  EXPECT_EQ(p.mask->width, 4);
  EXPECT_EQ(p.mask->height, 4);
  // Ten entries are left out and so are false. Cells run row by row: index 5 is x 1, y 1, and
  // matches the sixth byte.
  const bool expected[16] = {true, false, false, true, false, true};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p.mask->Get(i % 4, i / 4), expected[i]) << i;
}

// Unlike the enum attributes, the emitter type is compared with its case, so "Mask" loads nothing.
// A missing file, a zero side and oversized dimensions also leave the mask null, while the params
// themselves still load.
TEST_F(ParticleMaskTest, MasksLoadOnlyForTheExactTypeNameAndSensibleSizes) {
  // Sixteen bytes fill the 4 by 4 mask exactly. The oversized rows are not refused for lack of
  // data, since the test above shows that a short file still loads.
  folder_.Write("res/ps/shape.raw", std::string(16, '\x01'));
  struct Case {
    const char* attributes;
    bool loads;
  };
  const Case cases[] = {
      {"EmitterType=\"mask\" EmitterMask=\"shape\" EmitterMaskWidth=\"4\" EmitterMaskHeight=\"4\"", true},
      {"EmitterType=\"Mask\" EmitterMask=\"shape\" EmitterMaskWidth=\"4\" EmitterMaskHeight=\"4\"", false},
      {"EmitterType=\"mask\" EmitterMask=\"none\" EmitterMaskWidth=\"4\" EmitterMaskHeight=\"4\"", false},
      {"EmitterType=\"mask\" EmitterMask=\"shape\" EmitterMaskWidth=\"0\" EmitterMaskHeight=\"4\"", false},
      {"EmitterType=\"mask\" EmitterMask=\"shape\" EmitterMaskWidth=\"4\" EmitterMaskHeight=\"0\"", false},
      {"EmitterType=\"mask\" EmitterMask=\"shape\" EmitterMaskWidth=\"100000\" EmitterMaskHeight=\"4\"",
       false},
      {"EmitterType=\"mask\" EmitterMask=\"shape\" EmitterMaskWidth=\"4000\" EmitterMaskHeight=\"4000\"",
       false},
  };
  for (const Case& c : cases) {
    particle_system_params p;
    Load(p, c.attributes);
    EXPECT_EQ(p.mask != nullptr, c.loads) << c.attributes;
  }
}

// An unknown type name still compiles and leaves the shape null, so code using a definition has to
// expect that. "mask" gets a shape even here, where no mask file is named.
TEST(ParticleDefinition, OnlyTheThreeExactTypeNamesGiveAShape) {
  const char* const names[] = {"rectangle", "ellipse", "mask", "Mask", "Rectangle", "circle", ""};
  const bool shaped[] = {true, true, true, false, false, false, false};
  for (size_t i = 0; i < std::size(names); ++i) {
    auto definition = ptest::Compile(std::string("EmitterType=\"") + names[i] + "\"");
    ASSERT_TRUE(definition);
    EXPECT_EQ(definition->shape != nullptr, shaped[i]) << names[i];
  }
}

// The shape is changed through the copy and then read from the original: 10 by 6 must survive the
// copy being set to 1 by 2. With a shared shape, resizing one definition would resize the other.
TEST(ParticleDefinition, ACopyClonesTheShapeAndSharesTheImage) {
  auto definition = ptest::Compile("EmitterInnerSize=\"10\" EmitterOuterSize=\"6\"");
  ASSERT_TRUE(definition && definition->shape);
  Orix::particle_system_definition copy(*definition);
  ASSERT_TRUE(copy.shape);
  EXPECT_NE(copy.shape.get(), definition->shape.get());
  copy.shape->SetSize(1.0f, 2.0f);
  EXPECT_EQ(definition->shape->GetSize(), Vector2(10.0f, 6.0f));
  EXPECT_EQ(copy.image, definition->image);
}

// A direction of 90 degrees points along negative x, so a strength of 10 gives (-10, 0). The y
// part is compared with a tolerance because a quarter turn in floats need not come out as exactly
// zero.
TEST(ParticleDefinition, GravityTurnsWithItsDirection) {
  auto definition = ptest::Compile("Gravity=\"10\" GravityDirection=\"90\"");
  ASSERT_TRUE(definition);
  EXPECT_NEAR(definition->gravity.x, -10.0f, 1e-4f);
  EXPECT_NEAR(definition->gravity.y, 0.0f, 1e-4f);
}

// Follows the whole path: the manifest names a file, the installed compiler turns it into a
// definition, and the manager hands that out by id. The image is resolved through the manifest's
// IMAGE_SPARK, which needs the atlas installed first.
TEST(ParticleCompiler, TheResourceManagerLoadsParticleSystemsThroughIt) {
  restest::MountedFolder folder;
  restest::TestApp app;
  restest::InstallAtlas({"images/spark"});
  folder.Write("res/ps/found.xml",
               "<ParticleSystem><Params Rate=\"12\" ImageId=\"IMAGE_SPARK\"/></ParticleSystem>");
  folder.Write("res/m.xml",
               "<ResourceManifest>\n<Resources id=\"G\">\n<SetDefaults path=\"res\"/>\n"
               "<Image id=\"IMAGE_SPARK\" path=\"images/spark\"/>\n"
               "<PSystem id=\"PS_FOUND\" path=\"ps/found\"/>\n"
               "<PSystem id=\"PS_COPY\" path=\"!ref:PS_FOUND\"/>\n"
               "</Resources>\n</ResourceManifest>\n");
  // The compiler is set for the ResourceManager class and not for one manager, so it must be in
  // place before resources load and is cleared again at the end of the test.
  Orix::InstallParticleSystemCompiler();
  {
    // The inner scope destroys the manager, and the resources it holds, before the compiler is
    // removed and the atlas is freed.
    ResourceManager manager(&app);
    ASSERT_TRUE(manager.LoadManifest("res/m.xml")) << manager.GetErrorText();
    ASSERT_TRUE(manager.LoadResources("G")) << manager.GetErrorText();
    const Orix::particle_system_definition* found = manager.GetParticleSystem("PS_FOUND");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->rate, 12.0f);
    EXPECT_NE(found->image, nullptr);
    const Orix::particle_system_definition* copy = manager.GetParticleSystem("PS_COPY");
    ASSERT_NE(copy, nullptr);
    // A "!ref:" record gets a definition of its own with the same values, not a second name for
    // the first one.
    EXPECT_NE(copy, found);
    EXPECT_EQ(copy->rate, 12.0f);
  }
  ResourceManager::SetParticleSystemCompiler(nullptr);
  Stage::FreeTileAtlas();
}

// The manifest's "imageid" of a particle-system record and the file's own
// "ImageId": a record read from its file puts the manifest's image in first
// and then resolves the file's, so the file's image wins and the manifest's
// serves files that name none; a "!ref:" copy takes the manifest's image
// whenever it names one, a missing one included.
TEST(ParticleCompiler, TheFilesImageWinsOverTheManifestsAndACopyTakesTheManifests) {
  restest::MountedFolder folder;
  restest::TestApp app;
  restest::InstallAtlas({"images/a", "images/b"});
  folder.Write("res/ps/named.xml", "<ParticleSystem><Params ImageId=\"IMAGE_A\"/></ParticleSystem>");
  folder.Write("res/ps/plain.xml", "<ParticleSystem><Params/></ParticleSystem>");
  folder.Write("res/ps/unknown.xml", "<ParticleSystem><Params ImageId=\"IMAGE_NONE\"/></ParticleSystem>");
  folder.Write("res/m.xml",
               "<ResourceManifest>\n<Resources id=\"G\">\n<SetDefaults path=\"res\"/>\n"
               "<Image id=\"IMAGE_A\" path=\"images/a\"/>\n"
               "<Image id=\"IMAGE_B\" path=\"images/b\"/>\n"
               "<PSystem id=\"PS_NAMED\" path=\"ps/named\"/>\n"
               "<PSystem id=\"PS_NAMED_B\" path=\"ps/named\" imageid=\"IMAGE_B\"/>\n"
               "<PSystem id=\"PS_PLAIN\" path=\"ps/plain\"/>\n"
               "<PSystem id=\"PS_PLAIN_B\" path=\"ps/plain\" imageid=\"IMAGE_B\"/>\n"
               "<PSystem id=\"PS_UNKNOWN_B\" path=\"ps/unknown\" imageid=\"IMAGE_B\"/>\n"
               "<PSystem id=\"PS_REF\" path=\"!ref:PS_NAMED\"/>\n"
               "<PSystem id=\"PS_REF_B\" path=\"!ref:PS_NAMED\" imageid=\"IMAGE_B\"/>\n"
               "<PSystem id=\"PS_REF_NONE\" path=\"!ref:PS_NAMED\" imageid=\"IMAGE_NONE\"/>\n"
               "</Resources>\n</ResourceManifest>\n");
  Orix::InstallParticleSystemCompiler();
  {
    ResourceManager manager(&app);
    ASSERT_TRUE(manager.LoadManifest("res/m.xml")) << manager.GetErrorText();
    ASSERT_TRUE(manager.LoadResources("G")) << manager.GetErrorText();
    // The images are compared by address, so each case tells which manifest image was used and not
    // merely that some image was set.
    const Stage::Image* a = manager.GetImage("IMAGE_A").get();
    const Stage::Image* b = manager.GetImage("IMAGE_B").get();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    struct Case {
      const char* id;
      const Stage::Image* image;
    };
    // PS_UNKNOWN_B is the case to watch: the file names an image that does not exist, and the
    // result is null rather than a fall back to the manifest's IMAGE_B. PS_REF names no image and
    // keeps the one from PS_NAMED.
    const Case cases[] = {
        {"PS_NAMED", a},        {"PS_NAMED_B", a}, {"PS_PLAIN", nullptr}, {"PS_PLAIN_B", b},
        {"PS_UNKNOWN_B", nullptr}, {"PS_REF", a},   {"PS_REF_B", b},       {"PS_REF_NONE", nullptr},
    };
    for (const Case& c : cases) {
      const Orix::particle_system_definition* definition = manager.GetParticleSystem(c.id);
      ASSERT_NE(definition, nullptr) << c.id;
      EXPECT_EQ(definition->image.get(), c.image) << c.id;
    }
  }
  // Both the compiler and the atlas outlive the test unless they are put back, and would leak into
  // whichever test runs next.
  ResourceManager::SetParticleSystemCompiler(nullptr);
  Stage::FreeTileAtlas();
}

}  // namespace
