// Writing a small file of the host's own that only its owner may read,
// without ever leaving it half written: a temporary beside it, synced, then
// renamed over it, and the folder synced so that the new name lasts. Reading
// one back whole, never more of it than such a file can hold.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

struct stat;

namespace standin {

// Opens a file of the host with open(2)'s `flags` (and `mode` for one it
// makes) without ever waiting, as a named pipe in its place would have the
// open wait for a writer for good, and through a symbolic link at its own
// name only when `followLink`. Only a regular file is taken: a name that is
// something else (a pipe, a device, a socket, a folder) is closed again,
// -1 with errno EISDIR. Otherwise -1 with the open's errno, or the
// descriptor, blocking again, with `opened` its status.
int openRegularFile(const char* path, int flags, unsigned mode, bool followLink, struct stat* opened);

// Makes the program's own temporary at `path` anew, whatever stood at its
// name, and opens it for writing: an empty regular file of `mode` (whatever
// the umask). A file left there (by a run cut short) is removed; so is
// anything else in its place (a named pipe, a socket, a device, a symbolic
// link, an empty folder), its name alone: what was there is never opened nor
// waited on, and what a link leads to is never touched. A folder that holds
// anything is moved aside (keepOwnerFileAside), nothing in it removed. What
// was no file is told on standard error. The descriptor, or -1 with errno.
int createOwnTemporary(const char* path, unsigned mode);

// Written to path + ".tmp" (createOwnTemporary), then renamed over the file.
// False when the file could not be written; the previous file is kept then.
// Also false when the folder could not be synced after the rename: the new
// file is in place then, but a power cut could still undo the rename.
bool replaceOwnerFile(const std::string& path, const std::string& contents);

// The whole file; none when it is not there. One that is there but cannot be
// read (no permission, a read error, or no regular file: a link, a named
// pipe, a device, a folder, which are never opened through nor waited on)
// and one of more than `limit` bytes, which is not one this program wrote
// (only limit + 1 bytes of it are read, whatever its size), read as none
// too, and are kept aside (keepOwnerFileAside) so that the next save does
// not write over them.
std::optional<std::string> readOwnerFile(const std::string& path, size_t limit);

// Moves the file to the first free name of path + ".bad" and says so on
// standard error, with `why` ("is damaged"); false when it could not be
// moved.
bool keepOwnerFileAside(const std::string& path, const std::string& why);

// Closes the folder at `path` and every folder below it to everyone but
// their owner (the group's and others' bits cleared, the owner's kept as they
// are), those of the program's user only; a symbolic link
// is never followed, so that nothing outside the tree is touched. Missing,
// the tree is left missing.
void closeFolderTreeToOthers(const std::string& path);

// Makes the folder at `path` (`what` names it in the log: "the saved-data
// folder"), readable by its owner alone, with every missing folder above it.
// A folder there already, or a symbolic link that leads to one, is kept as it
// is. Anything else at its name (a file, a named pipe, a socket, a device, a
// link that leads to no folder) is moved aside as keepOwnerFileAside does,
// and the folder made in its place. False, told on standard error, when
// there is no folder at the name afterwards.
bool makeOwnFolder(const std::string& path, const char* what);

}  // namespace standin
