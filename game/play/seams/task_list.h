// Stands in for the task list until its issue lands (then this header goes):
// it remembers the location it was loaded for and the events it was told.
#pragma once

#include <string>
#include <vector>

class TaskList {
 public:
  void Load(const std::string& directory, const std::string& location) { loaded = directory + "/" + location; }
  void OnEvent(const std::string& name) { events.push_back(name); }
  void Update(float /*seconds*/) {}
  std::string CurrentText() const { return std::string(); }

  std::string loaded;
  std::vector<std::string> events;
};
