// Where a test program finds the files of its tree: the fixtures, the content
// and the programs the build made, and the sources. Every test program reads
// this header first (cmake/ProjectTargets.cmake).
//
// The places are found at run time from the program's own place in the build
// tree, not compiled in: a compiled-in folder made every object of a test
// program differ between two clones of the repository, so that a fresh
// clone (CI's) compiled every test source again instead of taking it from the
// compiler cache. Each is an absolute path, kept to the end of the program.
#pragma once

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace al_test {

// The program's path in the build tree (AL_PROGRAM_IN_BUILD, "tests/game/game_runs") and the source
// tree's top folder from the build tree's (AL_SOURCE_FROM_BUILD, "../.."), both given at compile time;
// the paths below are made from them and the program's own path.
inline const std::string& BuildTreeTop() {
  static const std::string top = [] {
    std::string self(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size());
    if (length <= 0 || static_cast<size_t>(length) >= self.size()) {
      std::fprintf(stderr, "test program: cannot tell its own path, so not where its build tree is\n");
      std::abort();
    }
    self.resize(static_cast<size_t>(length));
    // One folder up for each part of the program's path in the tree.
    const std::string inTree = AL_PROGRAM_IN_BUILD;
    for (size_t at = 0; at != std::string::npos; at = inTree.find('/', at + 1)) {
      self.erase(self.rfind('/'));
    }
    return self;
  }();
  return top;
}

inline const char* KeptPath(const std::string& path) {
  static std::mutex lock;
  static std::map<std::string, std::string> kept;
  const std::lock_guard<std::mutex> hold(lock);
  return kept.emplace(path, path).first->second.c_str();
}

inline const char* Within(const std::string& top, const std::string& relative) {
  return KeptPath(relative.empty() ? top : top + "/" + relative);
}

// The file or folder at that path relative to the top of the build tree, or of the source tree (the
// top itself for "").
inline const char* InBuildTree(const std::string& relative) { return Within(BuildTreeTop(), relative); }
inline const char* InSourceTree(const std::string& relative) {
  static const std::string top = [] {
    std::string path = BuildTreeTop() + "/" + AL_SOURCE_FROM_BUILD;
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr) path = resolved;
    return path;
  }();
  return Within(top, relative);
}

}  // namespace al_test

#define AL_IN_BUILD(relative) (::al_test::InBuildTree(relative))
#define AL_IN_SOURCE(relative) (::al_test::InSourceTree(relative))
#define AL_SOURCE_DIR AL_IN_SOURCE("")
#define AL_FIXTURE_DIR AL_IN_BUILD("fixtures")
#define AL_CONTENT_DIR AL_IN_BUILD("content")
