// The tasks of the location being played: the goals the story gives. Each
// comes into view (is born) on one named game event and is completed (dies)
// on another: finished dialogs, found objects, level events. New and
// completed tasks fade in and out over TaskFadeTime; the player profile
// remembers which tasks were shown and which were done; the current goal's
// text is what the goal window and the in-game menu show.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/app/string_pool.h"

class StringTable;

class TaskList {
 public:
  enum State : int32_t { kHidden = 0, kBorn = 1, kShown = 2, kDoneNow = 3, kDoneBefore = 4 };

  struct Task {
    int32_t state = kHidden;
    PooledString name;  // string-table key, also the task's identity in the profile
    std::string text;
    PooledString born;  // event that makes it appear
    PooledString die;   // event that completes it
    int32_t order = -1;  // birth order, -1 until born
    float fade = 0.0f;   // seconds
    bool needSave = true;
  };

  // One line of the list as it would be drawn: the newest visible tasks, at
  // most the line count of them, top to bottom.
  struct Line {
    const Task* task = nullptr;
    float x = 0.0f;
    float y = 0.0f;
    float alpha = 1.0f;  // 0..1 while fading in or out
  };

  // Copies the settings' anchors, line count and fade time.
  TaskList();

  // Reads directory + "/" + location + "/TaskList.xml" with the location's
  // string table from the game structure. A file that cannot be opened
  // leaves the list as it was. False then.
  bool Load(const std::string& directory, const std::string& locationName);
  // The same with the string table given (null: every text is empty).
  bool Load(const std::string& directory, const std::string& locationName,
            std::shared_ptr<StringTable> strings);
  // Applies an event to every task it names.
  void OnEvent(const std::string& name);
  // Advances the fades.
  void Update(float seconds);
  // The most recently born task's text while no later-born task has
  // finished; empty when there is none.
  std::string CurrentText() const;
  std::vector<Line> Lines() const;

  const std::vector<Task>& GetTasks() const { return tasks_; }
  const std::string& GetPath() const { return path_; }
  int32_t GetLineHeight() const { return lineHeight_; }
  int32_t loadedCount = 0;
  int32_t visibleCount = 0;
  int32_t doneCount = 0;
  int32_t birthCounter = -1;

 private:
  void SortByOrder();
  // The task's done flag into the current profile's entry of the location.
  void RecordInProfile(const Task& task) const;

  std::vector<Task> tasks_;
  std::string path_;
  std::string locationName_;
  std::shared_ptr<StringTable> strings_;
  int32_t lineCount_;
  int32_t lineHeight_;
  float left_;
  float top_;
  float fadeTime_;
};
