// A file that replaced another by rename is only safely there once the folder
// holding both names is synced too: until then a power cut can bring back the
// old name, or lose the new one.
#pragma once

namespace standin {

// Syncs the folder that holds `path` (the current folder for a bare name).
// True when it is on disk, or when its file system keeps no folder to sync;
// false, with errno set, otherwise.
bool syncFolderOf(const char* path);

}  // namespace standin
