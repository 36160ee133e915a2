// Writing a small file of the host's own that only its owner may read,
// without ever leaving it half written: a temporary beside it, synced, then
// renamed over it.
#pragma once

#include <string>

namespace standin {

// False when the file could not be written; the previous file is kept then.
bool replaceOwnerFile(const std::string& path, const std::string& contents);

}  // namespace standin
