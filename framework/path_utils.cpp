/*
 * Splits, normalises and joins paths purely as text, without consulting the file system.
 * GetPathFrom moves leading components from the relative path into the directory until an ordinary
 * name settles the result, while NormalizePath leaves "." and ".." to Boost.
 */
#include "framework/path_utils.h"

#include <boost/filesystem/path.hpp>

namespace Stage {

namespace {
bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

size_t LastSeparator(const std::string& path) {
  return path.find_last_of("\\/");
}

void ToForwardSlashes(std::string& text) {
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
}

bool HasDrive(const std::string& path) {
  return path.size() >= 2 && path[1] == ':';
}

// Removes the directory's last component, keeping the separator before it.
// The directory ends in a separator when this is called.
void RemoveLastComponent(std::string& directory) {
  // Dropping the final separator first lets the search find the one before it: "a/b/" becomes
  // "a/", and "a/" becomes empty.
  std::string body = directory.substr(0, directory.size() - 1);
  size_t sep = LastSeparator(body);
  directory = sep == std::string::npos ? std::string() : body.substr(0, sep + 1);
}

std::string LastComponent(const std::string& directory) {
  std::string body = directory.substr(0, directory.size() - 1);
  size_t sep = LastSeparator(body);
  return sep == std::string::npos ? body : body.substr(sep + 1);
}
}  // namespace

std::string GetFileName(const std::string& path, bool noExtension) {
  size_t sep = LastSeparator(path);
  std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
  if (noExtension) {
    // The last dot counts, so "a.tar.gz" gives "a.tar" and ".cfg" gives an empty name.
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
  }
  return name;
}

std::string GetFileDir(const std::string& path, bool withSlash) {
  size_t sep = LastSeparator(path);
  if (sep == std::string::npos) return std::string();
  return path.substr(0, withSlash ? sep + 1 : sep);
}

std::string RemoveTrailingSlash(const std::string& path) {
  if (!path.empty() && IsSeparator(path.back())) return path.substr(0, path.size() - 1);
  return path;
}

std::string NormalizePath(const std::string& text) {
  // The generic path class treats only '/' as a separator, so '\\' survives
  // normalisation and is turned into '/' afterwards, as lookups expect.
  std::string result = boost::filesystem::path(text).lexically_normal().generic_string();
  if (result.compare(0, 2, "./") == 0) result.erase(0, 2);
  if (!result.empty() && result[0] == '/') result.erase(0, 1);
  ToForwardSlashes(result);
  return result;
}

std::string GetPathFrom(const std::string& relativePath, const std::string& directoryPath) {
  if (HasDrive(relativePath)) return relativePath;
  std::string relative = relativePath;
  std::string directory = directoryPath;
  std::string drive;
  if (HasDrive(directory)) {
    // The drive is set aside so that ".." cannot remove it; it is put back at the end.
    drive = directory.substr(0, 2);
    directory.erase(0, 2);
  }
  if (!directory.empty() && !IsSeparator(directory.back())) directory += '/';

  // For "../img/a.png" against "C:\data\levels", ".." removes "levels", "img" is appended and ends
  // the loop, and the result is "C:/data/img/a.png". Once the directory runs out, the remaining
  // ".." stay: "../../b" against "a" gives "../b".
  while (!directory.empty()) {
    size_t sep = relative.find_first_of("\\/");
    if (sep == std::string::npos) break;
    std::string component = relative.substr(0, sep);
    relative.erase(0, sep + 1);
    if (component == "..") {
      // A directory already ending in ".." has no name to cancel, so another is added: "../a"
      // against ".." gives "../../a".
      if (LastComponent(directory) == "..") {
        directory += "../";
      } else {
        RemoveLastComponent(directory);
      }
    } else if (component.empty()) {
      // An empty component means a leading separator, so the path restarts at the root: "/x/y"
      // against "a/b" gives "/x/y".
      directory.assign(1, '/');
      break;
    } else if (component != ".") {
      directory += component + "/";
      // The rest is appended unexamined, so a later ".." survives: "a/../b" against "x" gives
      // "x/a/../b".
      break;
    }
  }
  std::string result = drive + directory + relative;
  ToForwardSlashes(result);
  return result;
}

}  // namespace Stage
