// The aquarium: spawn counts by the rules, spawns replayed from a fixed seed,
// the perspective scale, and the behaviours' speed and turning.
#include "game/screens/aquarium.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

struct Placed {
  float x, y, z;
  bool right;
  bool operator==(const Placed&) const = default;
};

AquariumInfo OneArea(int min, int max, int kind = 1, int width = 200) {
  AquariumInfo info;
  info.fishDefs[1].fps = 8.0f;
  AquariumArea area;
  area.rect[0] = 100;
  area.rect[1] = 50;
  area.rect[2] = width;
  area.rect[3] = 80;
  area.zMin = 1.0f;
  area.zMax = 3.0f;
  area.fish[kind] = {min, max};
  info.areas.push_back(area);
  return info;
}

std::vector<Placed> Spawn(const AquariumInfo& info) {
  FishManager manager;
  manager.LoadDefinitions(&info);
  manager.SpawnFish();
  std::vector<Placed> placed;
  for (const auto& node : manager.children) {
    const auto& fish = static_cast<const Fish&>(*node);
    placed.push_back({fish.x, fish.y, fish.z, fish.facingRight});
  }
  return placed;
}

TEST(AquariumTest, SpawnCounts) {
  struct Case {
    int min, max, kind;
    size_t count;
  } cases[] = {{0, 0, 1, 0}, {2, 3, 1, 2}, {4, 4, 1, 4}, {5, 2, 1, 5}, {3, 3, 9, 0}};
  for (const Case& c : cases) {
    for (int round = 0; round < 5; ++round)
      EXPECT_EQ(Spawn(OneArea(c.min, c.max, c.kind)).size(), c.count) << c.min << "," << c.max << " kind " << c.kind;
  }
  AquariumRandom::Seed(AquariumRandom::kStartSeed);
  for (int round = 0; round < 20; ++round) {
    const size_t n = Spawn(OneArea(1, 4)).size();
    EXPECT_TRUE(n >= 1 && n <= 3) << n;  // up to the maximum less one
  }
}

// However many fish the board file asks for, one tank holds at most
// kMaxFish, across its areas; a sheet's grid of the largest sides counts its
// cells without overflowing.
TEST(AquariumTest, CountsAndGridsFromTheFileAreBounded) {
  AquariumInfo info = OneArea(2000000000, 2000000000);
  info.areas.push_back(info.areas.front());
  EXPECT_EQ(Spawn(info).size(), static_cast<size_t>(FishManager::kMaxFish));
  AquariumInfo few = OneArea(FishManager::kMaxFish - 10, FishManager::kMaxFish - 10);
  few.areas.push_back(OneArea(30, 30).areas.front());
  EXPECT_EQ(Spawn(few).size(), static_cast<size_t>(FishManager::kMaxFish));

  Stage::Image sheet;
  sheet.rows = sheet.columns = 65535;
  FishManager manager;
  manager.LoadDefinitions(&info);
  manager.SpawnFish();
  const auto& fish = static_cast<const Fish&>(*manager.children.front());
  EXPECT_EQ(fish.CellCount(&sheet), std::numeric_limits<int>::max());
}

TEST(AquariumTest, SpawnsReplayFromTheSeed) {
  const AquariumInfo info = OneArea(3, 3);
  AquariumRandom::Seed(AquariumRandom::kStartSeed);
  const std::vector<Placed> first = Spawn(info);
  const std::vector<Placed> again = Spawn(info);  // not reseeded: elsewhere
  AquariumRandom::Seed(AquariumRandom::kStartSeed);
  EXPECT_EQ(Spawn(info), first);
  EXPECT_NE(again, first);
  for (const Placed& p : first) {
    EXPECT_TRUE(p.x >= 100.0f && p.x <= 300.0f && p.y >= 50.0f && p.y <= 130.0f && p.z >= 1.0f && p.z <= 3.0f);
  }
  // The generator's first draws from 7, as its formula gives them.
  AquariumRandom::Seed(7);
  uint32_t seed = 7;
  for (int i = 0; i < 4; ++i) {
    seed = seed * 214013u + 2531011u;
    EXPECT_EQ(AquariumRandom::Next(), (seed >> 16) & 0x7fffu);
  }
}

TEST(AquariumTest, ScaleFollowsDepthUnlessFovIsOne) {
  AquariumInfo info = OneArea(6, 6);
  FishManager manager;
  manager.LoadDefinitions(&info);
  manager.SpawnFish();
  for (const auto& node : manager.children) EXPECT_FLOAT_EQ(static_cast<Fish&>(*node).scale, 1.0f);
  info.fov = 2.0f;
  info.z1 = -4.0f;
  manager.LoadDefinitions(&info);
  manager.SpawnFish();
  ASSERT_EQ(manager.children.size(), 6u);
  for (const auto& node : manager.children) {
    const auto& fish = static_cast<Fish&>(*node);
    EXPECT_FLOAT_EQ(fish.scale, std::pow(2.0f, -fish.z + 4.0f));
  }
}

TEST(AquariumTest, SailingAcceleratesAndAFishInANarrowAreaTurns) {
  AquariumInfo info = OneArea(1, 1);
  FishManager manager;
  manager.LoadDefinitions(&info);
  manager.SpawnFish();
  auto& fish = static_cast<Fish&>(*manager.children.front());
  EXPECT_EQ(fish.behaviour->GetKind(), FishUpdater::kSail);
  fish.stepDuration = 100.0f;  // keep it sailing
  fish.x = 200.0f;
  manager.Update(0.1f);
  EXPECT_FLOAT_EQ(fish.fps, 2.0f);  // 20 per second toward 8
  EXPECT_FLOAT_EQ(std::fabs(fish.vx), 2.0f * 5.0f);
  manager.Update(0.5f);
  EXPECT_FLOAT_EQ(fish.fps, 8.0f);

  // Width 0: any move leaves the area, and the fish turns at once.
  AquariumInfo narrow = OneArea(1, 1, 1, 0);
  manager.LoadDefinitions(&narrow);
  manager.SpawnFish();
  auto& boxed = static_cast<Fish&>(*manager.children.front());
  const bool facing = boxed.facingRight;
  boxed.stepDuration = 100.0f;
  manager.Update(0.1f);
  EXPECT_EQ(boxed.behaviour->GetKind(), FishUpdater::kTurn);
  EXPECT_FLOAT_EQ(boxed.frame, 0.0f);
  manager.Update(1.0f);  // one cell at 8 per second: the turn is over
  EXPECT_NE(boxed.facingRight, facing);
  EXPECT_EQ(boxed.behaviour->GetKind(), FishUpdater::kIdle);  // the only kind a turn leads to
}

}  // namespace
