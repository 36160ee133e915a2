// The task list over a mounted TaskList.xml: birth and death by events, the
// fades, the current goal, the profile record and the restore from it, the
// lines shown (none for a line count of 0) and the visible counter that a
// task dying before its birth leaves alone.
#include "game/play/task_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/vfs/string_table.h"
#include "framework/xml_parser.h"
#include "game/app/content_errors.h"
#include "game/app/player_profile.h"
#include "game/app/profile_access.h"
#include "game/app/settings.h"
#include "tests/platform/file_test_support.h"

namespace {

// Exercises a task list from its file to the lines on screen. The fixture writes this XML into a
// mounted folder and resets the global settings and the current profile. A test then loads the
// list, sends it event names through OnEvent and advances the fades with Update. Births and deaths
// are recorded in the profile as they happen, and a later Load reads that record back, so the
// profile must be filled or emptied before loading. The tasks cover a path that needs normalising,
// a nested task that is not read, one event that ends a task and bears another, and a task marked
// as not to be saved.
constexpr char kTasks[] = R"(<?xml version="1.0"?>
<TaskList>
  <Task text="TASK_A" born="Dialogs/./a_begin.xml" die="Lamp"/>
  <Task text="TASK_B" born="Key" die="Lock.1"/>
  <Other><Task text="TASK_NESTED" born="Key"/></Other>
  <Task text="TASK_C" born="Lock.1" die="Dial" NeedSave="false"/>
</TaskList>
)";

constexpr char kStrings[] = R"(<?xml version="1.0"?>
<StringTable>
  <String id="TASK_A">Light the lamp</String>
  <String id="TASK_B">Open the box</String>
  <String id="TASK_C">Turn the dials</String>
</StringTable>
)";

class TaskListTest : public testsupport::MountedFolders {
 protected:
  void SetUp() override {
    MountedFolders::SetUp();
    testsupport::writeHostFile(app / "res/locations/North/TaskList.xml", kTasks);
    mountApp();
    Settings = GameSettings();
    // With a fade of one second, the seconds given to Update are also the fraction of a fade that
    // has run.
    Settings.TaskFadeTime = 1.0f;
    Settings.TaskList_MaxNumLines = 2;
    Settings.TaskListPosLeftTop[1] = 8.0f;
    // The two y positions leave 41 units for the lines, from which the line heights in the last
    // test follow.
    Settings.TaskListPosLeftBottom[1] = 49.0f;
    EditCurrentProfile() = PlayerProfile();
    XMLParser parser;
    // The array's size includes the terminating zero, which is not part of the XML, so one is
    // taken off.
    ASSERT_TRUE(parser.OpenMemory("strings", kStrings, sizeof(kStrings) - 1));
    strings = std::make_shared<StringTable>();
    ASSERT_TRUE(strings->Load(parser));
  }
  void TearDown() override {
    // Settings and profile are global, so they are put back to defaults for the tests that follow.
    EditCurrentProfile() = PlayerProfile();
    Settings = GameSettings();
    MountedFolders::TearDown();
  }
  bool Load(TaskList& list) { return list.Load("res/locations", "North", strings); }
  // Gives the states in the list's present order, which changes as tasks are born or restored, so
  // an index means a fixed task only while nothing has moved.
  static std::vector<int32_t> States(const TaskList& list) {
    std::vector<int32_t> states;
    for (const TaskList::Task& task : list.GetTasks()) states.push_back(task.state);
    return states;
  }
  static std::vector<SavedTask> Saved() {
    const std::vector<SavedTask>* saved = PlayerProfile::FindSavedTasks(CurrentProfile(), "North");
    // No record for the location is reported as null and becomes an empty list here.
    return saved ? *saved : std::vector<SavedTask>();
  }
  std::shared_ptr<StringTable> strings;
};

TEST_F(TaskListTest, ReadsTheTopLevelTasksWithTheirTexts) {
  TaskList list;
  ASSERT_TRUE(Load(list));
  EXPECT_EQ(list.GetPath(), "res/locations/North/TaskList.xml");
  // The file has four Task elements, but the one inside Other is not a direct child of TaskList
  // and is left out.
  ASSERT_EQ(list.GetTasks().size(), 3u);
  EXPECT_EQ(list.loadedCount, 3);
  EXPECT_EQ(list.birthCounter, 0);
  EXPECT_EQ(list.GetTasks()[0].text, "Light the lamp");
  EXPECT_EQ(list.GetTasks()[0].born, "Dialogs/a_begin.xml");  // normalised
  EXPECT_FALSE(list.GetTasks()[2].needSave);
  EXPECT_EQ(States(list), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(list.CurrentText(), "");
}

TEST_F(TaskListTest, EventsBearAndCompleteTasks) {
  struct Step {
    std::vector<std::string> events;
    float seconds;
    std::vector<int32_t> states;  // in list (birth) order
    int32_t visible;
    int32_t done;
    std::string goal;
  };
  const std::vector<Step> steps = {
      {{"Nothing"}, 0.0f, {0, 0, 0}, 0, 0, ""},
      {{"Dialogs/a_begin.xml"}, 0.0f, {1, 0, 0}, 1, 0, "Light the lamp"},
      {{}, 1.0f, {2, 0, 0}, 1, 0, "Light the lamp"},
      {{"Key"}, 0.5f, {2, 1, 0}, 2, 0, "Open the box"},
      // Born and completed in one call: the die test runs first.
      {{"Lock.1"}, 0.0f, {2, 3, 1}, 2, 1, "Turn the dials"},
      {{"Lock.1"}, 0.0f, {2, 3, 1}, 2, 1, "Turn the dials"},  // no second death
      {{"Dial"}, 1.0f, {2, 4, 4}, 1, 2, ""},  // A is shown but later-born tasks finished
  };
  TaskList list;
  ASSERT_TRUE(Load(list));
  for (size_t i = 0; i < steps.size(); ++i) {
    // A step's events come before its update, so a task born in the step already fades for that
    // step's seconds. Key followed by 0.5 s leaves B half faded in, still in state 1.
    for (const std::string& event : steps[i].events) list.OnEvent(event);
    list.Update(steps[i].seconds);
    std::vector<int32_t> byName(3);
    // Puts the states in a fixed order, A, B, C, whatever the list's order is, so the expected
    // rows can be compared directly.
    for (const TaskList::Task& task : list.GetTasks()) byName[task.name == "TASK_A" ? 0 : task.name == "TASK_B" ? 1 : 2] = task.state;
    EXPECT_EQ(byName, steps[i].states) << "step " << i;
    // A task fading out no longer counts as visible. After Lock.1 the count is 2, for A and the
    // new C, while B is still fading in state 3.
    EXPECT_EQ(list.visibleCount, steps[i].visible) << "step " << i;
    EXPECT_EQ(list.doneCount, steps[i].done) << "step " << i;
    EXPECT_EQ(list.CurrentText(), steps[i].goal) << "step " << i;
  }
  // Every change went to the profile, NeedSave or not, in the order of change.
  const std::vector<SavedTask> saved = Saved();
  // Five changes were made, as A was born and B and C were each born and completed, yet there are
  // three records: a later change updates the task's record.
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(saved[0].name, "TASK_A");
  // In the record 0 stands for a task that was born and is still open, and 1 for a completed one.
  EXPECT_EQ(saved[0].state, 0u);
  EXPECT_EQ(saved[1].name, "TASK_B");
  EXPECT_EQ(saved[1].state, 1u);
  EXPECT_EQ(saved[2].name, "TASK_C");
  EXPECT_EQ(saved[2].state, 1u);
}

TEST_F(TaskListTest, ATaskDyingBeforeItsBirthLeavesTheVisibleCountAtZero) {
  TaskList list;
  ASSERT_TRUE(Load(list));
  list.OnEvent("Lamp");  // A dies, never born
  EXPECT_EQ(list.visibleCount, 0);
  EXPECT_EQ(list.doneCount, 1);
  // Only a hundredth of the fade time passes, yet the task is done afterwards: one that never
  // appeared has nothing to fade out.
  list.Update(0.01f);
  list.OnEvent("Dialogs/a_begin.xml");  // too late to be born
  EXPECT_EQ(States(list)[0], TaskList::kDoneBefore);
  EXPECT_EQ(list.visibleCount, 0);
  // A birth after the early death must raise the count to exactly 1, which shows that the death
  // did not take it below zero.
  list.OnEvent("Key");
  EXPECT_EQ(list.visibleCount, 1);
}

TEST_F(TaskListTest, RestoresShownAndDoneTasksFromTheProfile) {
  // Must be in place before Load, which merges the record into the tasks read from the file.
  EditCurrentProfile().tasks.push_back(
      LocationTasks{"North", {SavedTask{"TASK_B", 1}, SavedTask{"TASK_A", 0}, SavedTask{"TASK_C", 0}}});
  TaskList list;
  ASSERT_TRUE(Load(list));
  // B done at position 0, A shown at 1; C (NeedSave false) starts hidden.
  ASSERT_EQ(list.GetTasks().size(), 3u);
  EXPECT_EQ(list.GetTasks()[0].name, "TASK_C");
  EXPECT_EQ(list.GetTasks()[0].state, TaskList::kHidden);
  EXPECT_EQ(list.GetTasks()[1].name, "TASK_B");
  EXPECT_EQ(list.GetTasks()[1].state, TaskList::kDoneBefore);
  // The order is the saved position plus one: B at position 0 gets 1 and A at position 1 gets 2.
  // The list is sorted by it, with the unborn C in front.
  EXPECT_EQ(list.GetTasks()[1].order, 1);
  EXPECT_EQ(list.GetTasks()[2].name, "TASK_A");
  EXPECT_EQ(list.GetTasks()[2].state, TaskList::kShown);
  EXPECT_EQ(list.GetTasks()[2].order, 2);
  EXPECT_EQ(list.visibleCount, 1);
  EXPECT_EQ(list.doneCount, 1);
  EXPECT_EQ(list.CurrentText(), "Light the lamp");
  list.OnEvent("Lock.1");
  EXPECT_EQ(list.GetTasks().back().name, "TASK_C");
  // Births go on counting after the restored ones, so C gets 3 and moves from the front to the
  // end.
  EXPECT_EQ(list.GetTasks().back().order, 3);
}

TEST_F(TaskListTest, AMissingFileKeepsTheTasksItHad) {
  TaskList list;
  ASSERT_TRUE(Load(list));
  // Changes a task first, so that the check after the failed load shows that the progress is kept
  // as well as the tasks.
  list.OnEvent("Key");
  EXPECT_FALSE(list.Load("res/locations", "South", strings));
  EXPECT_EQ(list.GetTasks().size(), 3u);
  EXPECT_EQ(list.visibleCount, 1);
  EXPECT_EQ(LastContentError(),
            "res/locations/South/TaskList.xml: cannot be opened; the location has no tasks");
}

TEST_F(TaskListTest, AFileWithoutItsTaskListIsTold) {
  testsupport::writeHostFile(app / "res/locations/North/TaskList.xml", "");
  TaskList list;
  // Unlike a missing file, an empty one counts as loaded and replaces the tasks with none. The
  // problem is only reported as a content error.
  EXPECT_TRUE(Load(list));
  EXPECT_TRUE(list.GetTasks().empty());
  EXPECT_EQ(LastContentError(),
            "res/locations/North/TaskList.xml: holds no TaskList element; the location has no tasks");
}

TEST_F(TaskListTest, LinesShowTheNewestVisibleTasksUpToTheLineCount) {
  struct Case {
    int lines;
    size_t shown;
    int32_t height;
  };
  // The height is the 41 units divided by the line count and cut to a whole number: 41 / 2 gives
  // 20 and 41 / 5 gives 8. A count of 0 or less gives no height and no lines. Three tasks can be
  // shown, so five lines show three and two lines drop the oldest.
  for (const Case c : {Case{2, 2, 20}, Case{5, 3, 8}, Case{0, 0, 0}, Case{-1, 0, 0}}) {
    Settings.TaskList_MaxNumLines = c.lines;
    // The previous round recorded its births and deaths in the profile, and loading would bring
    // them back.
    EditCurrentProfile() = PlayerProfile();  // nothing restored
    TaskList list;
    ASSERT_TRUE(Load(list));
    list.OnEvent("Dialogs/a_begin.xml");
    list.OnEvent("Key");
    list.Update(1.0f);
    list.OnEvent("Lock.1");  // B dies fading out, C is born fading in
    list.Update(0.5f);
    EXPECT_EQ(list.GetLineHeight(), c.height) << c.lines;
    const std::vector<TaskList::Line> lines = list.Lines();
    ASSERT_EQ(lines.size(), c.shown) << c.lines;
    // The checks below read the last line, which an empty result does not have.
    if (c.shown == 0) continue;
    EXPECT_EQ(lines.back().task->name, "TASK_C");
    EXPECT_FLOAT_EQ(lines.back().alpha, 0.5f);
    // The newest task takes the lowest line. With two lines it lies at 8 + 1 * 20 = 28, and with
    // five allowed and three shown at 8 + 2 * 8 = 24.
    EXPECT_FLOAT_EQ(lines.back().y, 8.0f + static_cast<float>(c.shown - 1) * static_cast<float>(c.height));
  }
}

}  // namespace
