// Folder checks and removal on the data folder that never follow symbolic
// links: a link is taken for what it is, never for the folder it points at.
#pragma once

namespace crossad {

// True when the name (a "data/..." name of the file layer) is a folder itself,
// not a link to one.
bool IsRealFolder(const char* path);

// True when the name exists at all (a dangling link included).
bool NameExists(const char* path);

// Removes the name: a file or link is unlinked, a folder is emptied depth
// first and removed. Links inside are removed, never entered.
bool RemoveTree(const char* path);

}  // namespace crossad
