// The penalty marks on a fake clock: lifetime, clamping, fade, swell and
// cel, and the list that updates and draws them in the order of the misses.
#include "game/play/penalty_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/anim_info.h"
#include "framework/image.h"

namespace {

// Each row feeds its steps to a new mark in turn. Elapsed time is held between 0 and 0.5, so a
// step of 2.0 stops at 0.5, a step of -1.0 leaves 0, and three steps of 0.2 give 0.5 rather than
// 0.6. Reaching 0.5 ends the mark.
TEST(Penalty, LivesHalfASecondOfFrameTimeWithElapsedClamped) {
  const struct {
    std::vector<float> steps;
    float elapsed;
    bool alive;  // after the last step
  } cases[] = {
      {{0.5f}, 0.5f, false},
      {{2.0f}, 0.5f, false},
      {{-1.0f}, 0.0f, true},
      {{0.2f, 0.2f}, 0.4f, true},
      {{0.2f, 0.2f, 0.2f}, 0.5f, false},
      {{0.0f}, 0.0f, true},
  };
  for (const auto& c : cases) {
    Penalty mark(Vector2(10.0f, 20.0f));
    bool alive = true;
    // Only the last step's answer is kept, so a row says nothing about the steps before it.
    for (float step : c.steps) alive = mark.Update(step);
    EXPECT_FLOAT_EQ(mark.elapsed, c.elapsed);
    EXPECT_EQ(alive, c.alive) << c.steps.size();
  }
}

TEST(Penalty, FadesOutAndSwellsWithItsTime) {
  Penalty mark(Vector2(0.0f, 0.0f));
  EXPECT_EQ(mark.Alpha(), 255);
  EXPECT_FLOAT_EQ(mark.Scale(), 0.55f);
  mark.Update(0.25f);
  // Half the lifetime leaves half of 255, which is 127.5, and the fraction is dropped.
  EXPECT_EQ(mark.Alpha(), 127);
  mark.Update(0.25f);
  EXPECT_EQ(mark.Alpha(), 0);
  EXPECT_NEAR(mark.Scale(), 0.8137f, 1e-3);
}

TEST(Penalty, ShowsTheCelOfItsAnimationOrCelZeroWithoutOne) {
  Stage::Image plain;
  plain.columns = 4;
  Penalty mark(Vector2(0.0f, 0.0f));
  mark.Update(0.3f);
  // Four columns alone do not make an animation: without animation info the cel stays 0 however
  // much time has passed.
  EXPECT_EQ(mark.Cel(&plain), 0);
  EXPECT_EQ(mark.Cel(nullptr), 0);

  Stage::Image animated;
  animated.columns = 4;
  animated.animInfo = new Stage::AnimInfo();
  animated.animInfo->type = Stage::AnimInfo::kOnce;
  animated.animInfo->frameDelay = 300;
  animated.animInfo->Compute(4, 0, 0);
  Penalty fresh(Vector2(0.0f, 0.0f));
  const int first = fresh.Cel(&animated);
  // Just short of the half second, so the mark is still alive when its later cel is compared with
  // the first.
  fresh.Update(0.49f);
  EXPECT_GT(fresh.Cel(&animated), first);
  Stage::Image::DeleteAnimInfo(&animated);
}

// An item that logs its updates and draws and lives a given number of updates.
class LoggedItem : public UpdateAndDraw {
 public:
  LoggedItem(std::string name, int lives, std::vector<std::string>* log)
      : name_(std::move(name)), lives_(lives), log_(log) {}
  bool Update(float) override {
    log_->push_back("u" + name_);
    // Counts down before comparing: one life ends on the first update, two lives on the second.
    return --lives_ > 0;
  }
  void Draw(Stage::Graphics*) override { log_->push_back("d" + name_); }

 private:
  std::string name_;
  int lives_;
  // Borrowed from the test, so the log must outlive the item.
  std::vector<std::string>* log_;
};

TEST(UpdateAndDrawManager, UpdatesInOrderAndReleasesFinishedItems) {
  std::vector<std::string> log;
  PenaltyManager marks;
  marks.Add(new LoggedItem("a", 1, &log));
  marks.Add(new LoggedItem("b", 2, &log));
  // A null item is not taken into the list, so the size stays at two.
  marks.Add(nullptr);
  EXPECT_EQ(marks.Size(), 2u);
  marks.Update(0.1f);
  EXPECT_EQ(marks.Size(), 1u);
  marks.Update(0.1f);
  EXPECT_EQ(marks.Size(), 0u);
  // The first update ends a and leaves b one life; the second reaches b alone.
  EXPECT_EQ(log, (std::vector<std::string>{"ua", "ub", "ub"}));
}

// An item that adds another during its own update: the newcomer runs in the
// same walk.
class SpawningItem : public UpdateAndDraw {
 public:
  SpawningItem(UpdateAndDrawManager* list, std::vector<std::string>* log) : list_(list), log_(log) {}
  bool Update(float) override {
    // Finishes in the same update that grew the list, so the walk has to cope with an addition and
    // a removal at once.
    list_->Add(new LoggedItem("child", 1, log_));
    return false;
  }

 private:
  UpdateAndDrawManager* list_;
  std::vector<std::string>* log_;
};

TEST(UpdateAndDrawManager, ItemsAddedDuringTheWalkRunInIt) {
  std::vector<std::string> log;
  UpdateAndDrawManager list;
  list.Add(new SpawningItem(&list, &log));
  list.Update(0.1f);
  // The spawner logs nothing itself, so this single entry proves the child ran within the one
  // update.
  EXPECT_EQ(log, (std::vector<std::string>{"uchild"}));
  EXPECT_EQ(list.Size(), 0u);
}

TEST(PenaltyManager, ReleasesAMarkInTheUpdateThatEndsIt) {
  PenaltyManager marks;
  marks.Add(new Penalty(Vector2(1.0f, 2.0f)));
  marks.Add(new Penalty(Vector2(3.0f, 4.0f)));
  // One step covers the whole lifetime, so both neighbours end in the same walk and removing the
  // first must not skip the second.
  marks.Update(0.5f);
  EXPECT_EQ(marks.Size(), 0u);
}

}  // namespace
