/*
 * Backs the engine's stream interface with platform file calls and opens such streams by name.
 */
#include "engine/vfs/file_stream.h"

#include "engine/vfs/paths.h"
#include "platform/kd_file.h"

IStdioFileStream::IStdioFileStream(KDFile* file) : file_(file) {
  // The buffer is a member, so it lives as long as the stream that reads through it.
  SetStorage(buffer_, kBufferSize, 0);
}

IStdioFileStream::~IStdioFileStream() {
  if (file_ != nullptr) kdFclose(file_);
}

size_t IStdioFileStream::DoRead(void* bytes, size_t n) {
  return kdFread(bytes, 1, n, file_);
}

int IStdioFileStream::DoSeek(int64_t offset, int whence) {
  return kdFseek(file_, offset, whence);
}

int64_t IStdioFileStream::DoTell() {
  return kdFtell(file_);
}

namespace VFS {

IStreamPtr OpenFile(const std::string& name) {
  if (name.empty()) return nullptr;
  KDFile* file = kdFopen(name.c_str(), "rb");
  if (file == nullptr) return nullptr;
  // The stream now owns the handle and closes it in its destructor.
  return IStreamPtr(new IStdioFileStream(file));
}

IStreamPtr OpenFileOrInDirectory(const std::string& name, const std::string& directory, std::string& file) {
  file = name;
  if (IStreamPtr stream = OpenFile(file)) return stream;
  file = ResolvePath(name, directory);
  return OpenFile(file);
}

}  // namespace VFS
