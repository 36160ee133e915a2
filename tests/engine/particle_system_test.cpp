// Running particle systems: start, pre-run, emission counts, life cycle,
// emitter shapes, reproducible seeds and the scene-graph node.
#include "engine/sgx/particle_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/emitter_shape.h"
#include "engine/particle_random.h"
#include "engine/sgx/sgx_context.h"
#include "engine/sgx/sgx_draw_sort.h"
#include "engine/sgx/sgx_psys.h"
#include "tests/engine/particle_test_support.h"
#include "tests/engine/recording_render.h"

namespace {

using Orix::particle_system;
using Orix::particle_system_definition;

constexpr float kFrame = 0.01f;

// Counts the emission calls and the particles asked for.
class CountingSystem : public particle_system {
 public:
  using particle_system::particle_system;
  // The override counts first and then forwards to the base, so the system behaves as usual.
  // births therefore holds the particles asked for, which can exceed the live count once the base
  // starts dropping births at a limit.
  void Emit(int count, float dt, const Vector2& at, const Vector2& direction, float length) override {
    ++calls;
    births += count;
    particle_system::Emit(count, dt, at, direction, length);
  }
  int calls = 0;
  int births = 0;
};

Orix::SGxContext At(float x, float y) {
  Orix::SGxContext context;
  context.pos = {x, y, 0.0f};
  return context;
}

// ASSERT_TRUE needs a function returning void, so a failed compile is recorded with EXPECT_TRUE,
// the attributes are printed, and the null pointer goes back to the caller.
std::unique_ptr<particle_system_definition> Definition(const std::string& attributes) {
  auto definition = ptest::Compile(attributes);
  EXPECT_TRUE(definition) << attributes;
  return definition;
}

// The list is circular and system.particles is its sentinel, not a particle: the walk starts after
// it and ends on coming back to it, so an empty list gives an empty vector. Positions keep list
// order, which matters when two runs are compared.
std::vector<Vector2> Positions(const particle_system& system) {
  std::vector<Vector2> positions;
  for (const Orix::DLinkedBase* node = system.particles.next; node != &system.particles; node = node->next) {
    positions.push_back(Orix::DLinked<Orix::Particle>::From(node)->pos);
  }
  return positions;
}

// The pre-run happens inside the first Update, not in the constructor. A shift of -2 s in steps of
// 0.1 s makes 20 emission calls, the frame adds one, and the clock then stands at 0.01 s. The
// second Update adds a single call, which shows that the pre-run isn't repeated.
TEST(ParticleSystem, ANegativeStartShiftPreRunsInTenthsOfASecond) {
  auto definition = Definition("StartTimeShift=\"-2\" EmitTime=\"-1\" ParticleLifeTime=\"100\"");
  CountingSystem system(*definition, {0.0f, 0.0f}, 0.0f, {0.0f, 0.0f});
  EXPECT_EQ(system.clock, -2002.0f);
  system.Update(kFrame, At(0, 0));
  EXPECT_EQ(system.calls, 21);  // 20 pre-run steps and the frame's own
  EXPECT_NEAR(system.clock, kFrame, 1e-6f);
  system.Update(kFrame, At(0, 0));
  EXPECT_EQ(system.calls, 22);
}

TEST(ParticleSystem, TheLongestPreRunIsCapped) {
  // The definition is copied out of the temporary pointer, so the field can be changed directly
  // and the value stays alive for the system.
  particle_system_definition definition = *Definition("EmitTime=\"-1\"");
  definition.startTimeShift = -1.0e9f;  // as if set by code, past the file limit
  CountingSystem system(definition, {0.0f, 0.0f}, 0.0f, {0.0f, 0.0f});
  system.Update(kFrame, At(0, 0));
  // kMaxPreRun is in seconds and a pre-run step is a tenth of one, hence the factor 10; the extra
  // call is the frame's own.
  EXPECT_EQ(system.calls, static_cast<int>(Orix::particle_system_params::kMaxPreRun * 10.0f) + 1);
}

// A file asking for a long pre-run at a huge rate with long lives stops at the
// live-particle cap, says so once, and emits again as particles die.
TEST(ParticleSystem, LiveParticlesStopAtTheCapAndTheCapIsLoggedOnce) {
  constexpr int kCap = particle_system::kMaxLiveParticles;
  // The 3 s pre-run at 100000 a second asks for about 300000 births. A life of 3.5 s outlasts the
  // pre-run and the two frames after it (3.02 s), so no death lowers the count before it is
  // compared with the cap.
  auto definition = Definition("StartTimeShift=\"-3\" EmitTime=\"-1\" Rate=\"100000\" ParticleLifeTime=\"3.5\"");
  CountingSystem system(*definition, {0.0f, 0.0f}, 0.0f, {0.0f, 0.0f});
  // The capture spans both updates, so a message repeated on the second frame would show up in the
  // log as well.
  testing::internal::CaptureStderr();
  system.Update(kFrame, At(0, 0));
  system.Update(kFrame, At(0, 0));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_GT(system.births, 2 * kCap);  // asked for
  EXPECT_EQ(system.CountParticles(), kCap);
  EXPECT_EQ(static_cast<int>(Positions(system).size()), kCap);
  const std::string line = "[psys] a particle system reached its cap of " + std::to_string(kCap) +
                           " live particles; further births are dropped\n";
  EXPECT_NE(log.find(line), std::string::npos) << log;
  // The first and last match coincide only if the line occurs once. Both searches would also agree
  // on npos, which is why the check above has to come first.
  EXPECT_EQ(log.find(line), log.rfind(line)) << log;
  // The first pre-run births die after 3.5 s; their places are filled again
  // (within a step births come first, then the oldest die).
  for (int i = 0; i < 60; ++i) {
    // Sixty frames bring the system from 3.02 s to 3.62 s, past the 3.5 s at which the earliest
    // births die, so the loop covers both the full state and the refilling.
    system.Update(kFrame, At(0, 0));
    EXPECT_LE(system.CountParticles(), kCap);
  }
  // The count may sit a little below the cap here: births are dropped while the list is full, and
  // the places freed later in that step are filled only by the next one.
  EXPECT_GT(system.CountParticles(), kCap * 9 / 10);
}

// Big particles: the definition's lower limit holds the live count.
TEST(ParticleSystem, BigParticlesStopAtTheirDefinitionsLimit) {
  auto definition = Definition("EmitTime=\"-1\" Rate=\"100000\" ParticleLifeTime=\"10\" Size=\"100\"");
  // Without this the test could pass by hitting the general cap instead of the definition's own,
  // lower limit.
  ASSERT_LT(definition->liveLimit, particle_system::kMaxLiveParticles);
  CountingSystem system(*definition, {0.0f, 0.0f}, 0.0f, {0.0f, 0.0f});
  testing::internal::CaptureStderr();
  // Ten frames ask for about 10000 births in 0.1 s. With a life of 10 s none of them dies, so the
  // live count can be compared exactly with the limit.
  for (int i = 0; i < 10; ++i) system.Update(kFrame, At(0, 0));
  testing::internal::GetCapturedStderr();
  EXPECT_GT(system.births, definition->liveLimit);
  EXPECT_EQ(system.CountParticles(), definition->liveLimit);
}

TEST(ParticleSystem, APositiveStartShiftDelaysTheStart) {
  auto definition = Definition("StartTimeShift=\"0.5\"");
  CountingSystem system(*definition, {0.0f, 0.0f}, 0.0f, {0.0f, 0.0f});
  // The checks stand on both sides of the 0.5 s start: 0.49 s must show no emission and 0.51 s at
  // least one call. Frame 50 itself isn't tested, as summed float steps may land just before or
  // after it.
  for (int i = 0; i < 49; ++i) system.Update(kFrame, At(0, 0));
  EXPECT_EQ(system.calls, 0);
  for (int i = 0; i < 2; ++i) system.Update(kFrame, At(0, 0));
  EXPECT_GE(system.calls, 1);
}

TEST(ParticleSystem, EmitsItsRateOverTheEmitTimeThenFinishes) {
  Orix::SetParticleSeed(7);
  auto definition = Definition("Rate=\"75\" EmitTime=\"1\" ParticleLifeTime=\"0.5\"");
  CountingSystem system(*definition, {0.0f, 0.0f}, 0.0f, {0.0f, 0.0f});
  // Update returns false once the system is done, which ends the loop; the bound of 1000 frames
  // turns a system that never ends into a failure instead of a hang. The expected length is (1 +
  // 0.5) / 0.01 = 150 frames, with 10 to spare either way.
  int frames = 0;
  while (system.Update(kFrame, At(10, 10)) && frames < 1000) ++frames;
  EXPECT_NEAR(system.births, 75, 3);
  EXPECT_TRUE(system.IsFinished());
  EXPECT_TRUE(system.particles.IsEmpty());
  EXPECT_GE(frames, 140);  // 1 s of emission, then 0.5 s of life
  EXPECT_LE(frames, 160);
}

TEST(ParticleSystem, AnEndlessSystemNeverFinishes) {
  auto definition = Definition("EmitTime=\"-1\" Rate=\"10\"");
  particle_system system(*definition, {0.0f, 0.0f}, 0.0f, {0.0f, 0.0f});
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(system.Update(kFrame, At(0, 0)));
  EXPECT_FALSE(system.IsFinished());
}

// After 200 frames, 2 s, each of these definitions must leave an empty list and a finished system,
// so an emitter that can't supply a point doesn't keep its system alive.
TEST(ParticleSystem, WithoutAShapeNothingIsEmittedAndTheSystemEnds) {
  for (const char* attributes :
       {"EmitterType=\"circle\"", "EmitterType=\"Mask\"", "EmitterType=\"mask\" EmitterInnerSize=\"0\""}) {
    auto definition = Definition(attributes);
    particle_system system(*definition, {0.0f, 0.0f}, 0.0f, {0.0f, 0.0f});
    for (int i = 0; i < 200; ++i) system.Update(kFrame, At(0, 0));
    EXPECT_TRUE(system.particles.IsEmpty()) << attributes;
    EXPECT_TRUE(system.IsFinished()) << attributes;
  }
}

TEST(ParticleSystem, AFixedSeedGivesTheSameParticles) {
  auto definition = Definition(
      "Rate=\"200\" EmitterInnerSize=\"40\" EmitterOuterSize=\"20\" Speed=\"30\" SpeedMutation=\"10\" "
      "DirectionSpreadAngle=\"180\" ChaosAmplX=\"2\" ChaosAmplY=\"2\" ChaosPeriod=\"0.05\"");
  std::vector<Vector2> runs[2];
  for (auto& run : runs) {
    // The seed is set before the system is built, so anything drawn from the shared generator
    // during construction is repeated too. Moving it out of the loop would let the second run
    // continue the first one's sequence.
    Orix::SetParticleSeed(1234);
    particle_system system(*definition, {0.0f, 0.0f}, 0.0f, {0.0f, 0.0f});
    for (int i = 0; i < 30; ++i) system.Update(kFrame, At(100, 100));
    run = Positions(system);
  }
  // Two empty runs would compare equal, so there must be particles before the comparison means
  // anything.
  ASSERT_FALSE(runs[0].empty());
  EXPECT_EQ(runs[0], runs[1]);
}

// Both emitters are 10 wide and sit at x = 200. A linked particle stores its offset from the
// emitter, within 5 of zero, while a free one stores the scene position, 195 to 205. Speed 0 keeps
// motion out of the comparison.
TEST(ParticleSystem, LinkedParticlesKeepShapeCoordinatesAndFreeOnesTheBirthPoint) {
  Orix::SetParticleSeed(3);
  auto linked =
      Definition("MotionInheritance=\"linked\" Speed=\"0\" EmitterInnerSize=\"10\" EmitterOuterSize=\"10\"");
  auto free = Definition("Speed=\"0\" EmitterInnerSize=\"10\" EmitterOuterSize=\"10\"");
  particle_system a(*linked, {0.0f, 0.0f}, 0.0f, {0.0f, 0.0f});
  particle_system b(*free, {0.0f, 0.0f}, 0.0f, {0.0f, 0.0f});
  for (int i = 0; i < 10; ++i) {
    a.Update(kFrame, At(200, 100));
    b.Update(kFrame, At(200, 100));
  }
  ASSERT_FALSE(Positions(a).empty());
  for (const Vector2& p : Positions(a)) EXPECT_LE(std::fabs(p.x), 5.0f);
  for (const Vector2& p : Positions(b)) EXPECT_NEAR(p.x, 200.0f, 5.0f);
}

TEST(ParticleSystem, ForceFieldsPushParticlesInsideTheirRegion) {
  Orix::SetParticleSeed(5);
  Orix::particle_system_params params;
  // The field is a child element, which the attribute-only helper can't express, so the whole XML
  // is loaded and compiled by hand.
  ASSERT_TRUE(
      ptest::LoadParams(params,
                        "<ParticleSystem><Params Speed=\"0\" Rate=\"50\" ParticleLifeTime=\"10\">"
                        "<ForceFields><Field Region=\"0 0 100 100\" Force=\"100\" ForceDirection=\"90\"/>"
                        "</ForceFields></Params></ParticleSystem>"));
  auto definition = std::make_unique<particle_system_definition>();
  definition->Compile(params);
  ASSERT_TRUE(definition);
  ASSERT_EQ(definition->forceFields.size(), 1u);
  particle_system inside(*definition, {0.0f, 0.0f}, 0.0f, {0.0f, 0.0f});
  for (int i = 0; i < 20; ++i) inside.Update(kFrame, At(50, 50));
  // With no speed and no emitter size, only the field can move x away from the birth point.
  // Direction 90 pushes towards larger x, and the strict comparison includes particles born in the
  // last update.
  for (const Vector2& p : Positions(inside)) EXPECT_GT(p.x, 50.0f);
  particle_system outside(*definition, {0.0f, 0.0f}, 0.0f, {0.0f, 0.0f});
  for (int i = 0; i < 20; ++i) outside.Update(kFrame, At(300, 300));
  for (const Vector2& p : Positions(outside)) EXPECT_EQ(p.x, 300.0f);
}

// The mask's shape colour is black and turns the start colour into (0,0,0,255); the rectangle's is
// white and leaves (200,100,50,255) as it was. The tint must reach both the birth and the death
// colour.
TEST(ParticleSystem, EmitterColourTintsOnlyWhenTheShapeIsNotWhite) {
  for (const char* type : {"mask", "rectangle"}) {
    auto definition =
        Definition(std::string("GetEmitterColor=\"1\" EmitterType=\"") + type +
                   "\" EmitterInnerSize=\"8\" EmitterOuterSize=\"8\" StartColor=\"(200,100,50,255)\"");
    particle_system system(*definition, {0.0f, 0.0f}, 0.0f, {0.0f, 0.0f});
    for (int i = 0; i < 5; ++i) system.Update(kFrame, At(0, 0));
    ASSERT_FALSE(system.particles.IsEmpty()) << type;
    const Orix::Particle* particle = Orix::DLinked<Orix::Particle>::From(system.particles.next);
    const Color expected = std::string(type) == "mask" ? Color(0, 0, 0, 255) : Color(200, 100, 50, 255);
    EXPECT_EQ(particle->birth, expected) << type;
    EXPECT_EQ(particle->death, expected) << type;
  }
}

// What the oldest particle draws after each of several quarter-second steps:
// a free particle of a system that emits one particle a step at (100, 100).
std::vector<scenetest::DrawCall> OldestDraws(const std::string& attributes, Stage::Image* image, int steps) {
  // Four births a second and steps of 0.25 s give one birth per step.
  auto definition = Definition("Rate=\"4\" EmitTime=\"-1\" Speed=\"0\" " + attributes);
  definition->image = image;
  particle_system system(*definition, {0.0f, 0.0f}, 0.0f, {0.0f, 0.0f});
  std::vector<scenetest::DrawCall> draws;
  for (int i = 0; i < steps; ++i) {
    system.Update(0.25f, At(100, 100));
    scenetest::RecordingRender render;
    // A fresh recorder each step keeps only that step's calls. A step that draws nothing adds no
    // entry, so callers check the size before they index the result.
    system.Render(render, At(0, 0));
    // Oldest first: the first call is the particle born in the first step.
    if (!render.calls.empty()) draws.push_back(render.calls.front());
  }
  return draws;
}

// Four frames in one row of 4x4 cells at four frames a second: one frame a
// step, counted from the particle's birth.
TEST(ParticleSystem, FramesFollowTheAnimationMode) {
  Stage::Image image;
  image.width = 16;
  image.height = 4;
  image.rows = 1;
  image.columns = 4;
  struct Case {
    const char* mode;
    std::vector<int> frames;
  };
  // The particle is already a quarter second old after its birth step, so the lists start at frame
  // 1. After step n, loop shows n % 4, once stays at 3, and pingpong runs 0 1 2 3 2 1 without
  // repeating its end frames: step 6 gives 0 and step 7 gives 1.
  const Case cases[] = {
      {"loop", {1, 2, 3, 0, 1, 2, 3}},
      {"pingpong", {1, 2, 3, 2, 1, 0, 1}},
      {"once", {1, 2, 3, 3, 3, 3, 3}},
  };
  for (const Case& c : cases) {
    const std::vector<scenetest::DrawCall> draws =
        OldestDraws(std::string("ParticleLifeTime=\"100\" Fps=\"4\" AnimationMode=\"") + c.mode + "\"", &image,
                    static_cast<int>(c.frames.size()));
    ASSERT_EQ(draws.size(), c.frames.size()) << c.mode;
    for (size_t i = 0; i < draws.size(); ++i) {
      EXPECT_EQ(draws[i].op, "transform") << c.mode;
      EXPECT_EQ(draws[i].src.x, c.frames[i] * 4) << c.mode << " step " << i + 1;
      EXPECT_EQ(draws[i].src.width, 4) << c.mode;
    }
  }
}

// A middle point at the very start: the birth colour takes the middle colour
// and the particle turns from green through the midpoint of green and blue
// (at half its life) to blue.
TEST(ParticleSystem, AMiddlePointAtTheStartMakesTheBirthColourTheMiddleOne) {
  const std::vector<scenetest::DrawCall> draws =
      OldestDraws("ParticleLifeTime=\"1\" MiddlePoint=\"0.00005\" StartColor=\"(255,0,0,255)\" "
                  "MiddleColor=\"(0,255,0,255)\" EndColor=\"(0,0,255,255)\"",
                  nullptr, 3);
  ASSERT_EQ(draws.size(), 3u);
  const Color green(0, 255, 0, 255), blue(0, 0, 255, 255);
  const Color middle = Color::Lerp(green, blue, 0.5f);
  EXPECT_EQ(middle, Color(0, 128, 128, 255));
  // The three steps fall at ages 0.25, 0.5 and 0.75 of a one-second life: halfway from green to
  // the midpoint, the midpoint itself, and halfway on to blue. The red start colour appears in
  // none of them.
  const Color expected[] = {Color::Lerp(green, middle, 0.5f), middle, Color::Lerp(middle, blue, 0.5f)};
  for (size_t i = 0; i < draws.size(); ++i) {
    EXPECT_EQ(draws[i].op, "poly");
    EXPECT_EQ(draws[i].color, expected[i] * kOpaqueWhite) << "step " << i + 1;
  }
}

TEST(ParticleSystem, TheUpdateSwitchFreezesSystems) {
  auto definition = Definition("Rate=\"100\"");
  particle_system system(*definition, {0.0f, 0.0f}, 0.0f, {0.0f, 0.0f});
  particle_system::updateEnabled = false;
  // A frozen system still reports true, so its owner doesn't take it for finished. EXPECT_TRUE is
  // needed here: ASSERT_TRUE would leave the test before the static switch is set back, and later
  // tests would run frozen.
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(system.Update(kFrame, At(0, 0)));
  particle_system::updateEnabled = true;
  EXPECT_TRUE(system.particles.IsEmpty());
  EXPECT_EQ(system.clock, 0.0f);
}

TEST(EmitterShapes, PointsStayInsideTheirShapeAndOutsideTheHole) {
  Orix::EmitterShapePtr rectangle = Orix::CreateEmitterShape("rectangle", 20.0f, 10.0f, 0.5f, nullptr);
  Orix::EmitterShapePtr ellipse = Orix::CreateEmitterShape("ellipse", 20.0f, 10.0f, 0.5f, nullptr);
  rectangle->Reseed(11);
  ellipse->Reseed(11);
  for (int i = 0; i < 500; ++i) {
    Vector2 p;
    ASSERT_TRUE(rectangle->RandomPoint(&p));
    EXPECT_TRUE(p.x >= -10.0f && p.x < 10.0f && p.y >= -5.0f && p.y < 5.0f);
    // The hole is the outer shape scaled by 0.5, so its half sides are 5 and 2.5 against 10 and 5.
    EXPECT_FALSE(std::fabs(p.x) < 5.0f && std::fabs(p.y) < 2.5f);
    ASSERT_TRUE(ellipse->RandomPoint(&p));
    // This is the ellipse equation with half axes 10 and 5: 1 on the outer edge and 0.5 * 0.5 =
    // 0.25 on the edge of the hole.
    const float r = p.x * p.x / 100.0f + p.y * p.y / 25.0f;
    EXPECT_LE(r, 1.0f);
    EXPECT_GE(r, 0.25f);
  }
  EXPECT_EQ(rectangle->ColorAt({}), Color(255, 255, 255, 255));
}

// A hole of 1.0 covers the whole rectangle and an all-zero mask has no set pixel. In both cases
// RandomPoint returns false and leaves the output as it was, so callers must look at the result
// before using the point.
TEST(EmitterShapes, AShapeWithoutRoomGivesUpInsteadOfSpinning) {
  Vector2 p{7.0f, 7.0f};
  Orix::EmitterShapePtr full = Orix::CreateEmitterShape("rectangle", 20.0f, 10.0f, 1.0f, nullptr);
  EXPECT_FALSE(full->RandomPoint(&p));
  Orix::EmitterMaskPtr empty = new Orix::EmitterMask(4, 4, std::vector<uint8_t>(16, 0));
  Orix::EmitterShapePtr masked = Orix::CreateEmitterShape("mask", 20.0f, 10.0f, 0.0f, empty);
  EXPECT_FALSE(masked->RandomPoint(&p));
  EXPECT_EQ(p, Vector2(7.0f, 7.0f));
}

TEST(EmitterShapes, MaskPointsLandOnSetPixels) {
  // Only pixel (1, 1) of a 4x4 mask over a 40x40 square: x and y map to
  // round(v * 3 / 40) + 2, so that pixel covers [-20, -6.67) on both axes.
  std::vector<uint8_t> bytes(16, 0);
  // Index 5 is row 1 * 4 + column 1. For example v = -10 gives round(-0.75) + 2 = 1, inside that
  // pixel; the limit of -6.6 below leaves a little room for rounding.
  bytes[5] = 1;
  Orix::EmitterMaskPtr mask = new Orix::EmitterMask(4, 4, bytes);
  Orix::EmitterShapePtr shape = Orix::CreateEmitterShape("mask", 40.0f, 40.0f, 0.0f, mask);
  shape->Reseed(2);
  EXPECT_EQ(shape->ColorAt({}), Color(0, 0, 0, 255));
  for (int i = 0; i < 100; ++i) {
    Vector2 p;
    ASSERT_TRUE(shape->RandomPoint(&p));
    EXPECT_LT(p.x, -6.6f);
    EXPECT_LT(p.y, -6.6f);
  }
}

TEST(ParticleNode, ADrawSortPassAdvancesTheSystemAndDropsItWhenFinished) {
  auto definition = Definition("Rate=\"100\" EmitTime=\"0.1\" ParticleLifeTime=\"0.1\"");
  boost::intrusive_ptr<Orix::SGxVecGroup> group = new Orix::SGxVecGroup;
  // A null definition yields no node and leaves the group unchanged, which the child count of 1
  // after the second call confirms.
  EXPECT_EQ(Orix::SGxPSys::Create(*group, nullptr, {}, 0.0f, {}), nullptr);
  Orix::SGxPSys* node = Orix::SGxPSys::Create(*group, definition.get(), {20, 30}, 0.0f, {});
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(group->children.size(), 1u);
  Orix::DrawSortVisitor sort;
  bool drawn = false;
  // Emission and life add up to 0.2 s, about 10 passes of 0.02 s, so 100 passes are ample. The
  // node pointer isn't used from here on, as the group drops the node during the loop.
  for (int frame = 0; frame < 100 && !group->children.empty(); ++frame) {
    sort.Begin(0.02f, {0, 0, 480, 320});
    group->Accept(sort);
    // Entries are counted between Accept, which collects them, and the next Begin. The flag keeps
    // an earlier success, since the last passes may have nothing left to draw.
    drawn = drawn || sort.GetEntryCount() > 0;
    sort.Sort();
  }
  sort.Reset();
  EXPECT_TRUE(drawn);
  EXPECT_TRUE(group->children.empty());
}

}  // namespace
