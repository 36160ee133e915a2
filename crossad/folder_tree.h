// Folder checks and removal on the data folder that never follow symbolic
// links: a link is taken for what it is, never for the folder it points at.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace crossad {

// True when the name (a "data/..." name of the file layer) is a folder itself,
// not a link to one.
bool IsRealFolder(const char* path);

// True when the name exists at all (a dangling link included).
bool NameExists(const char* path);

// True when the name is a symbolic link (whatever it leads to, if anything).
bool IsLink(const char* path);

// True when the name is a regular file itself, not a link to one.
bool IsRegularFile(const char* path);

// True when the name is a regular file that has no other name (no hard link
// elsewhere shares its contents).
bool IsRegularFileOfOneName(const char* path);

// Removes the name: a file or link is unlinked, a folder is emptied depth
// first and removed, however deep it goes. Links inside are removed, never
// entered.
bool RemoveTree(const char* path);

// What a folder holds, counted without entering links.
struct TreeSummary {
  uint64_t files = 0;   // regular files
  uint64_t bytes = 0;   // their sizes added up
  uint32_t depth = 0;   // path steps of the deepest file below the folder
  bool plain = true;    // nothing but folders and regular files (no links)
};

// Removes from the folder (a real one, not a link) every file whose name
// below it ("a/b.html") `keep` refuses, every link and other special entry,
// every folder that could only hold files deeper than `maxDepth` steps, and
// every folder left empty. Links are removed, never entered. False when a
// part of the tree cannot be read or removed.
bool PruneTree(const char* path, uint32_t maxDepth, const std::function<bool(const std::string&)>& keep);

// Walks the folder (a real one, not a link) at most `maxDepth` steps down.
// False when it cannot be read or goes deeper than that.
bool SummarizeTree(const char* path, uint32_t maxDepth, TreeSummary* summary);

// A lock on a folder (a real one, not a link) that no other holder, in this
// program or another, has at the same time. Taken without waiting; it goes
// with its holder, also with a program that ends without letting it go.
class FolderLock {
 public:
  explicit FolderLock(const char* path);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool held() const { return folder_ >= 0; }
  // Not held because another holder has it (not because the folder could
  // not be opened).
  bool busy() const { return busy_; }

 private:
  int folder_ = -1;
  bool busy_ = false;
};

}  // namespace crossad
