// The demo Hall's named particle systems across leaving and coming back: the
// dust, which no link switches, drifts from the first visit on; the candle
// flame burns until the candle is finished and stays out after a restore,
// at once (its link delay is not played again).
#include <gtest/gtest.h>

#include <memory>

#include "engine/loading_progress.h"
#include "game/app/game_structure.h"
#include "game/play/game_board.h"
#include "game/play/level_board.h"
#include "game/play/location_board.h"
#include "game/play/location_file.h"
#include "tests/game/play/location_test_support.h"
#include "tests/game/screens/menu_test_support.h"

namespace {

class HallRestoreContentTest : public menutest::ContentTestBase {
 protected:
  void SetUp() override {
    ContentTestBase::SetUp();
    EditCurrentProfile() = PlayerProfile();
    locationtest::ReadLocations(*app);
    progress.Attach(&stop, 0, 0);
  }
  void TearDown() override {
    board.reset();
    EditCurrentProfile() = PlayerProfile();
    ContentTestBase::TearDown();
  }
  // The location built afresh, as coming back to it builds it.
  Level_Board& Enter() {
    board.reset();
    board = std::make_unique<Game_Board>("Demo", progress);
    Level_Board* hall = board->GetLocationBoard()->CurrentLevel();
    EXPECT_NE(hall, nullptr);
    return *hall;
  }
  static PSystemObj& Named(const Level_Board& level, const std::string& name) {
    for (const auto& system : level.GetNamedParticles()) {
      if (system->info->name.str() == name) return *system;
    }
    ADD_FAILURE() << name;
    return *level.GetNamedParticles().front();
  }
  static GameObjectNormal& Object(const Level_Board& level, const std::string& name) {
    for (const auto& object : level.GetNormalObjects()) {
      if (object->GetName() == name) return *object;
    }
    ADD_FAILURE() << name;
    return *level.GetNormalObjects().front();
  }
  static bool Emitting(const PSystemObj& system) { return system.system && !system.system->emissionDone; }

  uint8_t stop = 0;
  Orix::LoadingProgress progress;
  std::unique_ptr<Game_Board> board;
};

TEST_F(HallRestoreContentTest, TheDustDriftsOnEveryVisitAndTheCandleFlameStaysOutOnceTheCandleIsFinished) {
  Level_Board& first = Enter();
  ASSERT_EQ(first.GetNamedParticles().size(), 2u);
  first.UpdateObjects(0.1f);
  EXPECT_TRUE(Emitting(Named(first, "Hall.Dust")));
  EXPECT_TRUE(Emitting(Named(first, "Hall.CandleFlame")));  // "invertlink": on until the candle is finished

  Object(first, "Hall.Candle").SetState(GameObjectNormal::kFinished);
  first.UpdateObjects(0.1f);
  EXPECT_FALSE(Emitting(Named(first, "Hall.CandleFlame")));
  EXPECT_TRUE(Emitting(Named(first, "Hall.Dust")));
  board->GetLocationBoard()->SaveAllStates();

  Level_Board& again = Enter();
  EXPECT_EQ(Object(again, "Hall.Candle").GetState(), GameObjectNormal::kFinished);
  PSystemObj& flame = Named(again, "Hall.CandleFlame");
  EXPECT_TRUE(flame.allFinished);
  again.UpdateObjects(0.0f);  // not a moment of flame
  EXPECT_EQ(flame.state, PSystemObj::kOff);
  EXPECT_FALSE(Emitting(flame));
  EXPECT_TRUE(Emitting(Named(again, "Hall.Dust")));
}

}  // namespace
