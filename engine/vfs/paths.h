// Path helpers of the loaders. Paths are relative to the platform's mounts;
// '\\' and '/' both separate. None of these touches the file system.
#pragma once

#include <string>

namespace VFS {

// Character difference at the first mismatch ('\\' counts as '/'), 0 when
// equal; letter case matters.
int PathCompare(const std::string& a, const std::string& b);
bool IsSamePath(const std::string& a, const std::string& b);
std::string AddTrailingSlash(const std::string& path);
std::string RemoveTrailingSlash(const std::string& path);
// The text before the last separator, with '/'; "" when there is none or it
// is the first character.
std::string GetDirectory(const std::string& path);
std::string ToForwardSlashes(const std::string& path);
void ReplaceChar(std::string& text, char from, char to);
// A manifest path as the resource manager keys it: forward slashes, the
// first "localization/" dropped, "./" as "res/", no ".png" ending.
std::string ToResourceName(const std::string& path);
// path taken relative to the directory base, with "." and ".." resolved.
std::string ResolvePath(const std::string& path, const std::string& base);

}  // namespace VFS
