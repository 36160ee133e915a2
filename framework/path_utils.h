// File-name and directory splitting, and the path normalisation that image
// and resource names are looked up with. Both '\\' and '/' separate.
#pragma once

#include <string>

namespace Stage {

// The part after the last separator; with noExtension, cut before a final '.'
// that lies after the separator.
std::string GetFileName(const std::string& path, bool noExtension);
// The part up to the last separator (including it with withSlash); "" without one.
std::string GetFileDir(const std::string& path, bool withSlash);
// Without one trailing separator.
std::string RemoveTrailingSlash(const std::string& path);
// "." and ".." resolved, no leading "./" or "/", '/' as the only separator.
std::string NormalizePath(const std::string& text);
// The relative path resolved against the directory (a drive prefix "X:" is kept).
std::string GetPathFrom(const std::string& relative, const std::string& directory);

}  // namespace Stage
