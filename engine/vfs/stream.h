// The engine's input stream: buffered, and reference-counted through its
// GCRefable part (the last release destroys it and closes its device).
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <string>
#include <vector>

#include "engine/vfs/io_buffer.h"
#include "framework/gc_refable.h"

namespace VFS {

class IStream : public InpBuf, public GCRefable {
 public:
  ~IStream() override = default;
};

using IStreamPtr = boost::intrusive_ptr<IStream>;

// A stream over bytes held in memory (a copy made at construction).
class MemoryStream final : public IStream {
 public:
  explicit MemoryStream(std::string bytes);
  MemoryStream(const void* bytes, size_t size);

 private:
  std::vector<char> bytes_;
};

}  // namespace VFS
