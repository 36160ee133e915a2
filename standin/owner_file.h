// Writing a small file of the host's own that only its owner may read,
// without ever leaving it half written: a temporary beside it, synced, then
// renamed over it, and the folder synced so that the new name lasts.
#pragma once

#include <string>

namespace standin {

// False when the file could not be written; the previous file is kept then.
// Also false when the folder could not be synced after the rename: the new
// file is in place then, but a power cut could still undo the rename.
bool replaceOwnerFile(const std::string& path, const std::string& contents);

}  // namespace standin
