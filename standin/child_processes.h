// The processes this program started that still run, as the system lists
// them: what a library that starts helpers of its own (the web engine)
// costs the machine besides the program itself.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace standin {

struct ChildProcess {
  pid_t pid = 0;
  std::string name;  // the system's short name ("WPEWebProcess")
  unsigned long long residentBytes = 0;
};

// Empty when the system does not list them.
std::vector<ChildProcess> childProcesses();

}  // namespace standin
