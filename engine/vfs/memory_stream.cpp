/*
 * Copies the given bytes into bytes_ and presents that copy as storage filled to its capacity,
 * ready for reading.
 */
#include "engine/vfs/stream.h"

namespace VFS {

MemoryStream::MemoryStream(std::string bytes) : bytes_(bytes.begin(), bytes.end()) {
  SetStorage(bytes_.data(), bytes_.size(), bytes_.size());
}

MemoryStream::MemoryStream(const void* bytes, size_t size)
    : bytes_(static_cast<const char*>(bytes), static_cast<const char*>(bytes) + size) {
  SetStorage(bytes_.data(), bytes_.size(), bytes_.size());
}

}  // namespace VFS
