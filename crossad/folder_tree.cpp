#include "crossad/folder_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/kd.h"
#include "platform/kd_file.h"

namespace crossad {
namespace {

// Deeper trees than this are not ours: the site is a few levels deep.
constexpr int kMaxDepth = 32;

bool HostPath(const char* path, std::string* out) {
  char mapped[kMappedPathSize];
  if (mountFirst() == nullptr || mountMapPath(mountFirst(), path, mapped, sizeof(mapped)) == nullptr)
    return false;
  *out = mapped;
  while (out->size() > 1 && out->back() == '/') out->pop_back();
  return true;
}

bool RemoveFolderContents(int folder, int depth);

// Removes one entry of an open folder, without following it when it is a link.
bool RemoveEntry(int folder, const char* name, int depth) {
  struct stat info;
  if (fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISDIR(info.st_mode)) return unlinkat(folder, name, 0) == 0;
  if (depth >= kMaxDepth) return false;
  const int child = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (child < 0) return false;
  const bool emptied = RemoveFolderContents(child, depth + 1);  // closes child
  return emptied && unlinkat(folder, name, AT_REMOVEDIR) == 0;
}

// Takes ownership of the descriptor.
bool RemoveFolderContents(int folder, int depth) {
  DIR* listing = fdopendir(folder);
  if (listing == nullptr) {
    close(folder);
    return false;
  }
  bool ok = true;
  while (struct dirent* entry = readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (!RemoveEntry(dirfd(listing), entry->d_name, depth)) ok = false;
  }
  closedir(listing);
  return ok;
}

}  // namespace

bool IsRealFolder(const char* path) {
  std::string host;
  struct stat info;
  return HostPath(path, &host) && lstat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool NameExists(const char* path) {
  std::string host;
  struct stat info;
  return HostPath(path, &host) && lstat(host.c_str(), &info) == 0;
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
  const bool removed = RemoveEntry(parent, name.c_str(), 0);
  close(parent);
  return removed;
}

}  // namespace crossad
