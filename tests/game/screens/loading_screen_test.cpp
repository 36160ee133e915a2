// Loading screens: the percentages and the statistics line, the first update
// that only arms the screen, and the location loader's run through a builder.
#include "game/screens/loading_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PercentCase {
  int done, total, percent;
  const char* text;
};

// Percentages are cut, not rounded: 199 of 200 is 99.5 and gives 99. A total of 0 gives 0 percent
// instead of a division by zero, and two billion of two billion checks that multiplying by 100
// does not overflow. The counts are padded to two characters and grow when they need more.
TEST(LoadingScreen, PercentagesAndTheStatisticsLine) {
  const PercentCase cases[] = {
      {3, 7, 42, "LOADING LOCATION  42%   [ 3/ 7]"},
      {2, 3, 66, "LOADING LOCATION  66%   [ 2/ 3]"},
      {199, 200, 99, "LOADING LOCATION  99%   [199/200]"},
      {0, 0, 0, "LOADING LOCATION   0%   [ 0/ 0]"},
      {-1, -1, 100, "LOADING LOCATION  100%   [-1/-1]"},
      {7, 7, 100, "LOADING LOCATION  100%   [ 7/ 7]"},
      {2000000000, 2000000000, 100, "LOADING LOCATION  100%   [2000000000/2000000000]"},
  };
  for (const PercentCase& c : cases) {
    EXPECT_EQ(LoadingPercent(c.done, c.total), c.percent) << c.done << "/" << c.total;
    EXPECT_EQ(LoadingStatsText(c.done, c.total), c.text);
  }
}

// Asks to be run through awaitingRun and clears it in Run, as the screen's second update expects;
// runs shows whether a third update ran it again.
class CountingTask : public Orix::ThreadSimple {
 public:
  CountingTask() { awaitingRun = 1; }
  bool Run() override {
    ++runs;
    finished = 1;
    awaitingRun = 0;
    return true;
  }
  int runs = 0;
};

TEST(LoadingScreen, TheFirstUpdateOnlyArmsAndTheSecondRunsTheTaskOnce) {
  CountingTask task;
  Orix::LoadingProgress progress;
  Orix::LoadingScreen screen(&task, &progress);
  screen.UpdateF(1.0f);
  EXPECT_EQ(task.runs, 0);
  EXPECT_TRUE(screen.IsArmed());
  EXPECT_FALSE(screen.IsDone());
  screen.UpdateF(1.0f);
  screen.UpdateF(1.0f);
  EXPECT_EQ(task.runs, 1);
  EXPECT_TRUE(screen.IsDone());
  EXPECT_FALSE(screen.IsPointVisible(10, 10));
}

// Takes up to ten steps and counts only those that Advance allowed, so steps stays 0 when the
// first is refused.
class StepBuilder : public GameBoardBuilder {
 public:
  void CreateGameBoard(const std::string& name, Orix::LoadingProgress& progress) override {
    built = name;
    while (steps < 10 && progress.Advance(1)) ++steps;
  }
  std::string built;
  int steps = 0;
};

TEST(LocationLoadingThread, RunsTheBuilderAndStopsWhenAsked) {
  StepBuilder builder;
  LocationLoadingThread loader("Demo", &builder);
  EXPECT_EQ(loader.awaitingRun, 1);
  loader.Run();
  EXPECT_EQ(builder.built, "Demo");
  EXPECT_EQ(builder.steps, 10);
  EXPECT_TRUE(loader.IsDone());
  EXPECT_EQ(loader.awaitingRun, 0);

  StepBuilder stopped;
  LocationLoadingThread quitting("Demo", &stopped);
  quitting.RequestStop();
  quitting.Run();
  EXPECT_EQ(stopped.steps, 0);  // the first step already says stop
  // The refused step is still counted as progress, so done is 1 while the builder made none.
  EXPECT_EQ(quitting.GetLoadingProgress().GetDone(), 1);
}

}  // namespace
