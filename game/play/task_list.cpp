/*
 * Reads a location's tasks from XML, merges in what the profile saved about them, and then moves
 * each task through its states. OnEvent makes tasks appear or finish and records the change in the
 * profile, while Update ends the fades that OnEvent began. CurrentText and Lines only read, and
 * both rely on tasks_ being sorted by birth order, which Load and OnEvent see to.
 */
#include "game/play/task_list.h"

#include <algorithm>

#include "engine/vfs/paths.h"
#include "engine/vfs/string_table.h"
#include "framework/listed_names.h"
#include "framework/xml_parser.h"
#include "game/app/content_errors.h"
#include "game/app/content_items.h"
#include "game/app/game_app.h"
#include "game/app/game_structure.h"
#include "game/app/player_profile.h"
#include "game/app/profile_access.h"
#include "game/app/settings.h"
#include "game/play/location_file.h"

namespace {

constexpr char kTaskListFile[] = "/TaskList.xml";

// A missing attribute reads as an empty string; the static gives the returned reference something
// that outlives the call.
const std::string& Attribute(const XMLElement& element, const char* name) {
  static const std::string none;
  const auto found = element.attributes.find(name);
  return found != element.attributes.end() ? found->second : none;
}

// Event names are compared as normalised paths ("." and ".." resolved).
PooledString EventName(const std::string& text) {
  return PooledString(VFS::ResolvePath(text, std::string()));
}

// A task that is fading out still passes here, although OnEvent has already taken it out of
// visibleCount.
bool IsVisible(int32_t state) {
  return state == TaskList::kBorn || state == TaskList::kShown || state == TaskList::kDoneNow;
}

}  // namespace

TaskList::TaskList()
    : lineCount_(Settings.TaskList_MaxNumLines),
      left_(Settings.TaskListPosLeftTop[0]),
      top_(Settings.TaskListPosLeftTop[1]),
      fadeTime_(Settings.TaskFadeTime) {
  // A count of 0 (or less) shows no lines, it divides nothing.
  const auto span = static_cast<int32_t>(Settings.TaskListPosLeftBottom[1] - Settings.TaskListPosLeftTop[1]);
  // Integer division drops the remainder: a span of 250 with 8 lines gives 31 per line.
  lineHeight_ = lineCount_ > 0 ? span / lineCount_ : 0;
}

bool TaskList::Load(const std::string& directory, const std::string& locationName) {
  std::shared_ptr<StringTable> strings;
  const GameApp* app = GameApp::Get();
  // If the app, the structure or the location is missing, strings stays null and the load still
  // goes on, with empty texts.
  const GameStructure* structure = app ? app->GetGameStructure() : nullptr;
  if (const LocationInfo* info = structure ? structure->FindLocation(locationName) : nullptr)
    strings = GetLocationStrings(*info);
  return Load(directory, locationName, std::move(strings));
}

bool TaskList::Load(const std::string& directory, const std::string& locationName,
                    std::shared_ptr<StringTable> strings) {
  locationName_ = locationName;
  strings_ = std::move(strings);
  path_ = (directory.empty() ? directory : VFS::AddTrailingSlash(directory)) + locationName + kTaskListFile;
  XMLParser parser;
  if (!parser.OpenFile(path_)) {
    ReportContentError("%s: cannot be opened; the location has no tasks", path_.c_str());
    return false;
  }

  tasks_.clear();
  loadedCount = visibleCount = doneCount = 0;
  birthCounter = 0;
  const std::vector<SavedTask>* saved = PlayerProfile::FindSavedTasks(CurrentProfile(), locationName);
  bool restored = false;
  XMLElement element;
  bool rootRead = false;
  // The profile keeps each task's state under its text's key.
  ListedNames names(path_, "task");
  while (parser.NextElement(element)) {
    if (element.kind != XMLElement::kStart && element.kind != XMLElement::kText) continue;
    if (element.section.empty() && element.value == "TaskList") rootRead = true;
    if (element.value != "Task" || !(element.section == "TaskList")) continue;
    if (!names.First(Attribute(element, "text"))) continue;
    Task task;
    task.name = PooledString(Attribute(element, "text"));
    task.born = EventName(Attribute(element, "born"));
    task.die = EventName(Attribute(element, "die"));
    // Only the exact text "false" turns this off; a missing attribute leaves it on.
    task.needSave = Attribute(element, "NeedSave") != "false";
    task.text = strings_ ? strings_->Get(strings_->Find(task.name.c_str())) : std::string();
    if (saved != nullptr && task.needSave) {
      const auto entry = std::find_if(saved->begin(), saved->end(),
                                      [&](const SavedTask& s) { return task.name == s.name; });
      if (entry != saved->end()) {
        // RecordInProfile appends tasks in the order they were first recorded, so the position in
        // the saved list stands for the birth order. The third entry has k = 2, gets order 3 and
        // lifts birthCounter to at least 3, so the next task born gets 4 or more.
        const auto k = static_cast<int32_t>(entry - saved->begin());
        if (entry->state == 0) {
          task.state = kShown;
          // Starts at full fade, so that a later completion fades out from full strength instead
          // of ending at the next Update.
          task.fade = fadeTime_;
          ++visibleCount;
        } else {
          // Goes straight past the fade-out. The task stays in the list because CurrentText needs
          // to meet it.
          task.state = kDoneBefore;
          ++doneCount;
        }
        task.order = k + 1;
        birthCounter = std::max(birthCounter, k + 1);
        restored = true;
      }
    }
    tasks_.push_back(std::move(task));
    ++loadedCount;
  }
  // Without restored tasks every order is still -1 and the file's order already stands.
  if (restored) SortByOrder();
  // A fault is only reported: the tasks read before it stay, and the load still returns true.
  if (const std::string fault = ParseFault(parser); !fault.empty()) {
    ReportContentError("%s: %s; the tasks after it are left out", path_.c_str(), fault.c_str());
  } else if (!rootRead) {
    ReportContentError("%s: holds no TaskList element; the location has no tasks", path_.c_str());
  }
  return true;
}

// Death is tested before birth, so a hidden task that names one event for both goes straight to
// kDoneNow and is not born.
void TaskList::OnEvent(const std::string& name) {
  const PooledString event = EventName(name);
  for (Task& task : tasks_) {
    bool changed = false;
    // Only a task not yet completed dies; one that was never born was never
    // counted as visible.
    if (task.die == event && task.state != kDoneNow && task.state != kDoneBefore) {
      if (IsVisible(task.state)) visibleCount = std::max(visibleCount - 1, 0);
      task.state = kDoneNow;
      ++doneCount;
      changed = true;
    }
    if (task.born == event && task.state == kHidden) {
      task.state = kBorn;
      // The raised counter is the highest order in the list, which puts the newest task last after
      // sorting.
      task.order = ++birthCounter;
      ++visibleCount;
      changed = true;
    }
    if (changed) RecordInProfile(task);
  }
  // Sorted after the loop, since sorting inside it would move tasks under the walk and could skip
  // or repeat some.
  SortByOrder();
}

void TaskList::RecordInProfile(const Task& task) const {
  PlayerProfile& profile = EditCurrentProfile();
  auto entry = std::find_if(profile.tasks.begin(), profile.tasks.end(),
                            [&](const LocationTasks& l) { return l.location == locationName_; });
  if (entry == profile.tasks.end()) {
    profile.tasks.push_back(LocationTasks{locationName_, {}});
    // Taken afresh because push_back may have moved the vector's storage.
    entry = profile.tasks.end() - 1;
  }
  // Load reads the flag back: 0 becomes kShown, 1 becomes kDoneBefore. A known task is overwritten
  // in place, which keeps its position and so its order.
  const uint32_t done = task.state == kDoneNow || task.state == kDoneBefore ? 1 : 0;
  auto saved = std::find_if(entry->tasks.begin(), entry->tasks.end(),
                            [&](const SavedTask& s) { return task.name == s.name; });
  if (saved != entry->tasks.end())
    saved->state = done;
  else
    entry->tasks.push_back(SavedTask{task.name.str(), done});
}

void TaskList::SortByOrder() {
  // Unborn tasks share order -1; the stable sort keeps them in their present sequence, ahead of
  // the born ones.
  std::stable_sort(tasks_.begin(), tasks_.end(), [](const Task& a, const Task& b) { return a.order < b.order; });
}

// Both directions share one fade value. With a fade time of 1 second, a task completed 0.4 seconds
// after its birth needs only 0.4 seconds to fade out.
void TaskList::Update(float seconds) {
  for (Task& task : tasks_) {
    if (task.state == kBorn) {
      task.fade += seconds;
      if (task.fade >= fadeTime_) task.state = kShown;
    } else if (task.state == kDoneNow) {
      task.fade -= seconds;
      if (task.fade <= 0.0f) task.state = kDoneBefore;
    }
  }
}

// Walks in birth order: a visible task becomes the candidate and a finished one clears it. With
// order 1 shown and order 2 finished the result is empty; the other way round it is the second
// task's text. A completed task keeps its text here until its fade-out ends.
std::string TaskList::CurrentText() const {
  const Task* candidate = nullptr;
  for (const Task& task : tasks_) {
    if (IsVisible(task.state))
      candidate = &task;
    else if (task.state == kDoneBefore)
      candidate = nullptr;
  }
  return candidate ? candidate->text : std::string();
}

// The lines point into tasks_, so they must be used before the next Load or OnEvent rearranges it.
std::vector<TaskList::Line> TaskList::Lines() const {
  std::vector<const Task*> visible;
  for (const Task& task : tasks_)
    if (IsVisible(task.state)) visible.push_back(&task);
  const size_t shown = lineCount_ > 0 ? std::min(visible.size(), static_cast<size_t>(lineCount_)) : 0;
  std::vector<Line> lines;
  // Skips the oldest when there are too many: 6 visible tasks and 4 lines give indices 2 to 5.
  for (size_t i = visible.size() - shown; i < visible.size(); ++i) {
    const Task& task = *visible[i];
    // A fade time of 0 counts as fully visible, which also avoids dividing by it.
    const float alpha = task.state == kShown || fadeTime_ <= 0.0f ? 1.0f : std::clamp(task.fade / fadeTime_, 0.0f, 1.0f);
    const auto row = static_cast<float>(lines.size());
    lines.push_back(Line{&task, left_, top_ + row * static_cast<float>(lineHeight_), alpha});
  }
  return lines;
}
