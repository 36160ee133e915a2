// A counted object's flight to the counter on a fixed step: it goes the
// straight way and arrives when its delay runs out, then counts once and
// stops emitting, and leaves the list when its particles are gone; the
// highlight runs only while counted objects are still to come.
#include "game/play/counted_flights.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

CountedFlights::EffectPtr Track(float x, float y) {
  return CountedFlights::EffectPtr(
      new Orix::SGxPSys(Orix::particle_system_definition(), Vector2(x, y), 0.0f, Vector2()));
}

TEST(CountedFlights, ATrackFliesStraightToTheCounterAndCountsOnceOnArrival) {
  CountedFlights flights;
  flights.Count(2, 0);
  const CountedFlights::EffectPtr track = Track(518.0f, 240.0f);
  flights.Add(track, 518.0f, 240.0f);
  EXPECT_FLOAT_EQ(flights.Flights()[0].slope, 1.0f);  // |(18 - 518) / (740 - 240)|
  // Half the delay: half the way.
  for (int i = 0; i < 250; ++i) flights.Step(nullptr);
  EXPECT_NEAR(track->position.x, 268.0f, 0.5f);
  EXPECT_NEAR(track->position.y, 490.0f, 0.5f);
  EXPECT_EQ(flights.Finished(), 0);
  // The rest of the way: it arrives as the delay runs out (5 s of 0.01 steps).
  int steps = 250;
  while (flights.Finished() == 0 && steps < 600) {
    flights.Step(nullptr);
    ++steps;
  }
  EXPECT_GE(steps, 500);
  EXPECT_LE(steps, 501);
  EXPECT_NEAR(track->position.x, CountedFlights::kTargetX, 0.01f);
  EXPECT_NEAR(track->position.y, CountedFlights::kTargetY, 0.01f);
  ASSERT_EQ(flights.Flights().size(), 1u);
  EXPECT_EQ(flights.Flights()[0].state, CountedFlights::kStopping);
  EXPECT_NE(track->emissionDone, 0);
  // With no particles left it is let go, counted only once.
  for (int i = 0; i < 10; ++i) flights.Step(nullptr);
  EXPECT_TRUE(flights.Flights().empty());
  EXPECT_EQ(flights.Finished(), 1);
}

TEST(CountedFlights, AFlightWithoutAnEffectStillCounts) {
  CountedFlights flights;
  flights.Count(1, 0);
  flights.Add(nullptr, 300.0f, 300.0f);
  for (int i = 0; i < 502; ++i) flights.Step(nullptr);
  EXPECT_EQ(flights.Finished(), 1);
  EXPECT_TRUE(flights.Flights().empty());
}

// The highlight sparkles at (40, 728) while counted objects are to come and
// stops emitting once the last of them has arrived; with none to come it is
// never made.
TEST(CountedFlights, TheHighlightRunsUntilTheLastCountedObjectHasArrived) {
  const Orix::particle_system_definition sparkle;
  const struct {
    const char* what;
    int toFinish;
    int finishedAlready;
    int arriving;
    bool made;
    bool emitting;
  } cases[] = {
      {"one to come", 1, 0, 0, true, true},
      {"the only one arrived", 1, 0, 1, true, false},
      {"one of two arrived", 2, 0, 1, true, true},
      {"the second of two arrived", 2, 1, 1, true, false},
      {"all finished before the level began", 1, 1, 0, false, false},
      {"none counted", 0, 0, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> asked;
    CountedFlights flights([&](const char* id) {
      asked.push_back(id);
      return &sparkle;
    });
    flights.Count(c.toFinish, c.finishedAlready);
    for (int i = 0; i < c.arriving; ++i) flights.Add(nullptr, 300.0f, 300.0f);
    for (int i = 0; i < 510; ++i) flights.Step(nullptr);
    EXPECT_EQ(flights.Finished(), c.finishedAlready + c.arriving);
    const CountedFlights::EffectPtr& highlight = flights.Highlight();
    ASSERT_EQ(highlight != nullptr, c.made);
    if (!highlight) continue;
    EXPECT_EQ(asked, std::vector<std::string>{"PS_BUTTON_HIGHLIGHT"}) << "made once";
    EXPECT_EQ(highlight->position, Vector2(40.0f, 728.0f));
    EXPECT_EQ(highlight->emissionDone == 0, c.emitting);
  }
}

}  // namespace
