#include "crossad/folder_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kd.h"
#include "platform/kd_file.h"

namespace crossad {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool HostPath(const char* path, std::string* out) {
  char mapped[kMappedPathSize];
  if (mountFirst() == nullptr || mountMapPath(mountFirst(), path, mapped, sizeof(mapped)) == nullptr)
    return false;
  *out = mapped;
  while (out->size() > 1 && out->back() == '/') out->pop_back();
  return true;
}

// What the name itself is, never what a link there leads to; false when
// there is nothing of that name.
bool StatName(const char* path, struct stat* info) {
  std::string host;
  return HostPath(path, &host) && lstat(host.c_str(), info) == 0;
}

bool IsDots(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Calls `visit` with each name in an open folder ("." and ".." left out)
// until it answers false; it may remove the entries as it goes. False when
// the folder cannot be listed.
bool ForEachName(int folder, const std::function<bool(const char*)>& visit) {
  // A listing of its own: its position starts at the beginning every time.
  const int own = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own < 0) return false;
  DIR* listing = fdopendir(own);
  if (listing == nullptr) {
    close(own);
    return false;
  }
  while (struct dirent* entry = readdir(listing)) {
    if (!IsDots(entry->d_name) && !visit(entry->d_name)) break;
  }
  closedir(listing);
  return true;
}

// Removes the entries of an open folder that are not folders themselves, up
// to the first folder found, whose name it gives ("" when none is left).
bool RemoveFilesUntilFolder(int folder, std::string* subfolder) {
  subfolder->clear();
  bool ok = true;
  const bool listed = ForEachName(folder, [&](const char* name) {
    struct stat info;
    if (fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = false;
      return false;
    }
    if (S_ISDIR(info.st_mode)) {
      *subfolder = name;
      return false;
    }
    if (unlinkat(folder, name, 0) == 0) return true;
    ok = false;
    return false;
  });
  return listed && ok;
}

// A folder entered on the way down: its name and the identity of the folder
// it was entered from, to check the way back up.
struct Step {
  std::string name;
  dev_t parentDevice;
  ino_t parentInode;
};

// Empties and removes the folder `name` of `parent`. Only the folder being
// emptied is open at any time, so no depth runs out of descriptors or stack.
bool RemoveFolder(int parent, const char* name) {
  int current = openat(parent, name, kFolderFlags);
  if (current < 0) return false;
  std::vector<Step> steps;
  while (true) {
    std::string subfolder;
    if (!RemoveFilesUntilFolder(current, &subfolder)) break;
    if (!subfolder.empty()) {
      struct stat here;
      if (fstat(current, &here) != 0) break;
      const int child = openat(current, subfolder.c_str(), kFolderFlags);
      if (child < 0) break;
      close(current);
      current = child;
      steps.push_back(Step{subfolder, here.st_dev, here.st_ino});
      continue;
    }
    if (steps.empty()) {
      close(current);
      return unlinkat(parent, name, AT_REMOVEDIR) == 0;
    }
    const int up = openat(current, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (up < 0) break;
    struct stat upInfo;
    const Step step = steps.back();
    if (fstat(up, &upInfo) != 0 || upInfo.st_dev != step.parentDevice || upInfo.st_ino != step.parentInode) {
      close(up);
      break;
    }
    close(current);
    current = up;
    steps.pop_back();
    if (unlinkat(current, step.name.c_str(), AT_REMOVEDIR) != 0) break;
  }
  close(current);
  return false;
}

// Takes ownership of the descriptor.
bool SummarizeFolder(int folder, uint32_t depth, uint32_t maxDepth, TreeSummary* summary) {
  DIR* listing = fdopendir(folder);
  if (listing == nullptr) {
    close(folder);
    return false;
  }
  bool ok = true;
  while (struct dirent* entry = readdir(listing)) {
    if (IsDots(entry->d_name)) continue;
    struct stat info;
    if (fstatat(dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = false;
      break;
    }
    if (S_ISREG(info.st_mode)) {
      summary->files += 1;
      summary->bytes += static_cast<uint64_t>(info.st_size);
      if (depth + 1 > summary->depth) summary->depth = depth + 1;
      continue;
    }
    if (!S_ISDIR(info.st_mode)) {
      summary->plain = false;
      continue;
    }
    // A folder this deep could only hold files past the limit.
    if (depth + 1 >= maxDepth) {
      ok = false;
      break;
    }
    const int child = openat(dirfd(listing), entry->d_name, kFolderFlags);
    if (child < 0 || !SummarizeFolder(child, depth + 1, maxDepth, summary)) {
      ok = false;
      break;
    }
  }
  closedir(listing);
  return ok;
}

// `prefix` is the folder's name below the pruned tree ("" at its top, else
// ending in "/"); `depth` its path steps.
bool PruneFolder(int folder, const std::string& prefix, uint32_t depth, uint32_t maxDepth,
                 const std::function<bool(const std::string&)>& keep) {
  bool ok = true;
  const bool listed = ForEachName(folder, [&](const char* name) {
    struct stat info;
    if (fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = false;
      return true;
    }
    if (S_ISREG(info.st_mode) && keep(prefix + name)) return true;
    if (!S_ISDIR(info.st_mode)) {
      if (unlinkat(folder, name, 0) != 0) ok = false;
      return true;
    }
    // A folder this deep could only hold files past the limit.
    if (depth + 1 >= maxDepth) {
      if (!RemoveFolder(folder, name)) ok = false;
      return true;
    }
    const int child = openat(folder, name, kFolderFlags);
    if (child < 0) {
      ok = false;
      return true;
    }
    if (!PruneFolder(child, prefix + name + "/", depth + 1, maxDepth, keep)) ok = false;
    bool empty = true;
    ForEachName(child, [&](const char*) {
      empty = false;
      return false;
    });
    close(child);
    if (empty && unlinkat(folder, name, AT_REMOVEDIR) != 0) ok = false;
    return true;
  });
  return listed && ok;
}

}  // namespace

bool IsRealFolder(const char* path) {
  struct stat info;
  return StatName(path, &info) && S_ISDIR(info.st_mode);
}

bool NameExists(const char* path) {
  struct stat info;
  return StatName(path, &info);
}

bool IsLink(const char* path) {
  struct stat info;
  return StatName(path, &info) && S_ISLNK(info.st_mode);
}

bool IsRegularFile(const char* path) {
  struct stat info;
  return StatName(path, &info) && S_ISREG(info.st_mode);
}

bool IsRegularFileOfOneName(const char* path) {
  struct stat info;
  return StatName(path, &info) && S_ISREG(info.st_mode) && info.st_nlink == 1;
}

bool RemoveTree(const char* path) {
  std::string host;
  if (!HostPath(path, &host)) return false;
  const size_t slash = host.rfind('/');
  const std::string parentPath =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : host.substr(0, slash));
  const std::string name = slash == std::string::npos ? host : host.substr(slash + 1);
  const int parent = open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return false;
  struct stat info;
  bool removed = false;
  if (fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    removed = S_ISDIR(info.st_mode) ? RemoveFolder(parent, name.c_str()) : unlinkat(parent, name.c_str(), 0) == 0;
  }
  close(parent);
  return removed;
}

bool PruneTree(const char* path, uint32_t maxDepth, const std::function<bool(const std::string&)>& keep) {
  std::string host;
  if (!HostPath(path, &host)) return false;
  const int folder = open(host.c_str(), kFolderFlags);
  if (folder < 0) return false;
  const bool pruned = PruneFolder(folder, "", 0, maxDepth, keep);
  close(folder);
  return pruned;
}

bool SummarizeTree(const char* path, uint32_t maxDepth, TreeSummary* summary) {
  *summary = TreeSummary();
  std::string host;
  if (!HostPath(path, &host)) return false;
  const int folder = open(host.c_str(), kFolderFlags);
  if (folder < 0) return false;
  return SummarizeFolder(folder, 0, maxDepth, summary);
}

FolderLock::FolderLock(const char* path) {
  std::string host;
  if (!HostPath(path, &host)) return;
  folder_ = open(host.c_str(), kFolderFlags);
  if (folder_ >= 0 && flock(folder_, LOCK_EX | LOCK_NB) != 0) {
    busy_ = errno == EWOULDBLOCK;
    close(folder_);
    folder_ = -1;
  }
}

FolderLock::~FolderLock() {
  if (folder_ >= 0) close(folder_);  // lets the lock go
}

}  // namespace crossad
