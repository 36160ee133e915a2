/*
 * Works on path text alone and takes both slashes as the same separator. PathCompare folds the two
 * while comparing, so neither text has to be converted first. ResolvePath starts from the base
 * directory, kept with a trailing separator, and consumes path one component at a time, with
 * DropLastComponent going up a level for "..".
 */
#include "engine/vfs/paths.h"

#include <algorithm>

namespace VFS {

namespace {

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

unsigned char Canonical(char c) {
  return static_cast<unsigned char>(c == '\\' ? '/' : c);
}

bool HasDrive(const std::string& path) {
  return path.size() >= 2 && path[1] == ':';
}

// Removes the directory's last component ("a/b/" gives "a/"), or appends
// "../" when that component is itself "..".
void DropLastComponent(std::string& dir) {
  // dir must not be empty and must end in a separator; ResolvePath sees to both.
  size_t end = dir.size() - 1;  // the trailing separator
  size_t start = 0;
  for (size_t i = end; i > 0; --i) {
    if (IsSeparator(dir[i - 1])) {
      start = i;
      break;
    }
  }
  if (dir.compare(start, end - start, "..") == 0 && end - start == 2) {
    dir += "../";
  } else {
    dir.erase(start);
  }
}

}  // namespace

int PathCompare(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int x = Canonical(a[i]);
    int y = Canonical(b[i]);
    if (x != y) return x - y;
  }
  if (a.size() == b.size()) return 0;
  // The shorter text counts as having 0 where the other goes on: "ab" against "abc" gives -99, the
  // negated 'c'.
  return a.size() < b.size() ? -Canonical(b[n]) : Canonical(a[n]);
}

bool IsSamePath(const std::string& a, const std::string& b) {
  return PathCompare(a, b) == 0;
}

std::string AddTrailingSlash(const std::string& path) {
  if (path.empty() || IsSeparator(path.back())) return path;
  return path + '/';
}

std::string RemoveTrailingSlash(const std::string& path) {
  if (!path.empty() && IsSeparator(path.back())) return path.substr(0, path.size() - 1);
  return path;
}

std::string GetDirectory(const std::string& path) {
  size_t last = path.find_last_of("/\\");
  if (last == std::string::npos || last == 0) return "";
  return AddTrailingSlash(path.substr(0, last));
}

std::string ToForwardSlashes(const std::string& path) {
  std::string result = path;
  ReplaceChar(result, '\\', '/');
  return result;
}

void ReplaceChar(std::string& text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
}

std::string ToResourceName(const std::string& path) {
  std::string name = ToForwardSlashes(path);
  static const std::string kLocalization = "localization/";
  // The order matters: "./localization/a.png" first becomes "./a.png", then "res/a.png", then
  // "res/a". Slashes were unified before, so backslash forms match too.
  size_t found = name.find(kLocalization);
  if (found != std::string::npos) name.erase(found, kLocalization.size());
  if (name.compare(0, 2, "./") == 0) name.replace(0, 2, "res/");
  if (name.size() >= 5 && name.compare(name.size() - 4, 4, ".png") == 0) name.erase(name.size() - 4);
  return name;
}

std::string ResolvePath(const std::string& path, const std::string& base) {
  if (HasDrive(path)) return ToForwardSlashes(path);
  std::string drive;
  std::string dir = base;
  if (HasDrive(dir)) {
    drive = dir.substr(0, 2);
    // The drive is set aside so that ".." cannot remove it.
    dir.erase(0, 2);
  }
  if (!dir.empty() && !IsSeparator(dir.back())) dir += '/';

  std::string rest = path;
  for (;;) {
    size_t separator = rest.find_first_of("/\\");
    if (separator == std::string::npos) break;
    std::string component = rest.substr(0, separator);
    rest.erase(0, separator + 1);
    if (component == "..") {
      if (dir.empty()) break;
      DropLastComponent(dir);
    } else if (component.empty()) {
      // A leading separator makes the path absolute on the base's drive: "/x/y" against "C:/a"
      // gives "C:/x/y".
      dir = "/";
      break;
    } else if (component != ".") {
      // "../c/d.png" against "a/b" goes from "a/b/" to "a/" and then "a/c/", to which the
      // remaining "d.png" is added.
      dir += component;
      dir += '/';
    }
  }
  return ToForwardSlashes(drive + dir + rest);
}

}  // namespace VFS
