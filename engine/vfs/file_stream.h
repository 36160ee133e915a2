// Engine streams over the platform's files, opened through its mounts.
#pragma once

#include <string>

#include "engine/vfs/stream.h"

struct KDFile;

// A platform file with its own 4096-byte read buffer; closed with the last
// reference.
class IStdioFileStream final : public VFS::IStream {
 public:
  static constexpr size_t kBufferSize = 4096;

  explicit IStdioFileStream(KDFile* file);
  ~IStdioFileStream() override;

 protected:
  size_t DoRead(void* bytes, size_t n) override;
  int DoSeek(int64_t offset, int whence) override;
  int64_t DoTell() override;

 private:
  KDFile* file_;
  char buffer_[kBufferSize];
};

namespace VFS {

// Opens a file for reading ("rb"); null for an empty name or a file that
// cannot be opened. The count starts at 1 for the caller.
IStreamPtr OpenFile(const std::string& name);
// Opens the name as given or, failing that, resolved against the directory;
// file is set to the name that was tried last.
IStreamPtr OpenFileOrInDirectory(const std::string& name, const std::string& directory, std::string& file);

}  // namespace VFS
