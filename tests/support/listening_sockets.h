// The TCP sockets this program listens on (the proxies of its web views and
// the tests' own servers alike), read from /proc.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace test {

// How many of this program's open files are TCP sockets listening, on IPv4
// or IPv6.
inline int listeningSockets() {
  // "sl local remote st ... uid timeout inode": st 0A is LISTEN.
  std::set<std::string> listening;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
      if (state == "0A") listening.insert("socket:[" + inode + "]");
    }
  }
  int count = 0;
  DIR* files = opendir("/proc/self/fd");
  if (!files) return -1;
  while (const dirent* entry = readdir(files)) {
    char target[64] = {};
    const std::string path = std::string("/proc/self/fd/") + entry->d_name;
    if (readlink(path.c_str(), target, sizeof target - 1) > 0 && listening.count(target)) ++count;
  }
  closedir(files);
  return count;
}

}  // namespace test
