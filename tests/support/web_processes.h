// The web engine's processes this program started (their names begin with
// "WPE") and their resident size: what the pages cost the machine besides
// the program itself. Read from /proc.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "standin/application.h"

namespace test {

struct WebProcess {
  std::string name;  // "WPEWebProcess", "WPENetworkProcess", ...
  long residentKiB = 0;
  pid_t pid = 0;
};

// A process's name and its parent's number, from its "stat" ("pid (name)
// state ppid ...", the name may hold blanks, not ")"); false once it has
// gone.
inline bool readNameAndParent(const std::string& pid, std::string& name, std::string& parent) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const size_t open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return false;
  name = line.substr(open + 1, close - open - 1);
  const std::string rest = line.substr(close + 2);  // "state ppid ..."
  parent = rest.substr(2, rest.find(' ', 2) - 2);
  return true;
}

// Those this program started, or with `ofChildren` those the programs it
// runs started.
inline std::vector<WebProcess> webProcesses(bool ofChildren = false) {
  std::vector<WebProcess> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  const std::string self = std::to_string(getpid());
  while (const dirent* entry = readdir(proc)) {
    const std::string pid = entry->d_name;
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    WebProcess process;
    std::string parent, parentName, grandparent;
    if (!readNameAndParent(pid, process.name, parent) || process.name.rfind("WPE", 0) != 0) continue;
    if (ofChildren ? !readNameAndParent(parent, parentName, grandparent) || grandparent != self : parent != self)
      continue;
    process.pid = static_cast<pid_t>(std::atol(pid.c_str()));
    std::ifstream status("/proc/" + pid + "/status");
    for (std::string field; std::getline(status, field);) {
      if (field.rfind("VmRSS:", 0) == 0) process.residentKiB = std::atol(field.c_str() + 6);
    }
    found.push_back(process);
  }
  closedir(proc);
  return found;
}

// How many of them go by the name.
inline int webProcessCount(const std::string& name) {
  int count = 0;
  for (const WebProcess& process : webProcesses()) count += process.name == name ? 1 : 0;
  return count;
}

// Kibibytes resident in all of them together; 0 when none runs.
inline long webProcessesResidentKiB() {
  long total = 0;
  for (const WebProcess& process : webProcesses()) total += process.residentKiB;
  return total;
}

// The largest sizes seen, of all of them together and of any one, looked
// at most every tenth of a second.
class WebProcessesPeak {
 public:
  void sample() {
    const double now = standin::uptimeSeconds();
    if (now < next_) return;
    next_ = now + 0.1;
    long total = 0;
    for (const WebProcess& process : webProcesses()) {
      total += process.residentKiB;
      largestKiB_ = std::max(largestKiB_, process.residentKiB);
    }
    peakKiB_ = std::max(peakKiB_, total);
  }
  long peakMiB() const { return peakKiB_ / 1024; }
  long largestMiB() const { return largestKiB_ / 1024; }

 private:
  double next_ = 0;
  long peakKiB_ = 0;
  long largestKiB_ = 0;
};

}  // namespace test
