// The read-only ".bar" archive driver (7z archives): entries are found by a
// case-insensitive name hash and extracted whole when they are opened.
#pragma once

#include "platform/kd_file.h"

// Mounts the archive named by mount->path, opened through the mounts already
// in the list. Returns 0, or an error code when the archive cannot be read.
KDint barMountInit(Mount* mount);

// The mode bits an archive's stat gives a folder entry and a file entry (the
// host's own bits for a directory and a regular file).
inline constexpr KDuint32 kBarModeDirectory = 0x4000;
inline constexpr KDuint32 kBarModeFile = 0x8000;

// The entries of a mounted archive in archive order, for tools and fuzzing:
// their count, and the name of one (null past the end or for another driver).
KDsize barEntryCount(Mount* mount);
const char* barEntryName(Mount* mount, KDsize index);
