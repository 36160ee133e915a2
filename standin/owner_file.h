// Writing a small file of the host's own that only its owner may read,
// without ever leaving it half written: a temporary beside it, synced, then
// renamed over it, and the folder synced so that the new name lasts. Reading
// one back whole, never more of it than such a file can hold.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace standin {

// False when the file could not be written; the previous file is kept then.
// Also false when the folder could not be synced after the rename: the new
// file is in place then, but a power cut could still undo the rename.
bool replaceOwnerFile(const std::string& path, const std::string& contents);

// The whole file; none when it is not there or cannot be read. A file of
// more than `limit` bytes is not one this program wrote: it is not read (only
// limit + 1 bytes of it, whatever its size), it is moved aside to the first
// free name of path + ".bad", so that the next save does not write over it,
// and a line on standard error says so; it reads as none.
std::optional<std::string> readOwnerFile(const std::string& path, size_t limit);

}  // namespace standin
