/*
 * Lists this process's children from /proc: childIds gathers ids from the children file of each
 * thread, then childProcesses reads each id's name and memory. The two steps happen at different
 * moments, so a child can end in between.
 */
#include "standin/child_processes.h"

#include <dirent.h>
#include <unistd.h>

#include <fstream>

namespace standin {
namespace {

// Each thread lists the children it started.
std::vector<pid_t> childIds() {
  std::vector<pid_t> ids;
  DIR* threads = opendir("/proc/self/task");
  if (!threads) return ids;
  while (const dirent* thread = readdir(threads)) {
    if (thread->d_name[0] == '.') continue;
    std::ifstream children(std::string("/proc/self/task/") + thread->d_name + "/children");
    for (pid_t id = 0; children >> id;) ids.push_back(id);
  }
  closedir(threads);
  return ids;
}

}  // namespace

std::vector<ChildProcess> childProcesses() {
  std::vector<ChildProcess> found;
  const long pageBytes = sysconf(_SC_PAGESIZE);
  for (const pid_t id : childIds()) {
    const std::string folder = "/proc/" + std::to_string(id) + "/";
    ChildProcess child;
    child.pid = id;
    std::ifstream name(folder + "comm");
    std::ifstream sizes(folder + "statm");
    unsigned long long pages = 0, resident = 0;
    // One that ended meanwhile is not listed.
    if (!std::getline(name, child.name) || !(sizes >> pages >> resident)) continue;
    // The second number of statm is the resident size in pages, so 500 pages of 4096 bytes make
    // 2048000 bytes.
    child.residentBytes = resident * static_cast<unsigned long long>(pageBytes > 0 ? pageBytes : 4096);
    found.push_back(child);
  }
  return found;
}

}  // namespace standin
