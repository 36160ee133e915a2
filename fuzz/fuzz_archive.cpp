// libFuzzer target: the ".bar" archive mount over arbitrary bytes. A small
// memory driver serves the input as "fuzz.bar"; every entry that mounts is
// opened, read, seeked and read by lines.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/kd_archive.h"
#include "platform/kd_file.h"
#include "platform/kd_platform.h"

namespace {

const uint8_t* input;
size_t inputSize;

struct MemoryFile {
  size_t position;
};

void* memoryOpen(Mount*, const char* path, const char*) {
  if (std::strcmp(path, "fuzz.bar") != 0) return nullptr;
  return std::calloc(1, sizeof(MemoryFile));
}

KDint memoryClose(Mount*, void* handle) {
  std::free(handle);
  return 0;
}

KDsize memoryRead(Mount*, void* buffer, KDsize size, KDsize count, void* handle) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (size == 0) return 0;
  size_t wanted = size * count, left = inputSize - file->position;
  size_t copied = wanted < left ? wanted : left;
  std::memcpy(buffer, input + file->position, copied);
  file->position += copied;
  return copied / size;
}

KDint memorySeek(Mount*, void* handle, KDoff offset, KDint origin) {
  auto* file = static_cast<MemoryFile*>(handle);
  KDoff base = origin == KD_SEEK_SET ? 0 : origin == KD_SEEK_CUR ? KDoff(file->position) : KDoff(inputSize);
  KDoff target;
  if (__builtin_add_overflow(base, offset, &target) || target < 0 || size_t(target) > inputSize) return -1;
  file->position = size_t(target);
  return 0;
}

KDoff memoryTell(Mount*, void* handle) {
  return KDoff(static_cast<MemoryFile*>(handle)->position);
}

KDint memoryMountInit(Mount* mount) {
  mount->typeName = "memory";
  mount->ops.open = memoryOpen;
  mount->ops.close = memoryClose;
  mount->ops.read = memoryRead;
  mount->ops.seek = memorySeek;
  mount->ops.tell = memoryTell;
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  input = data;
  inputSize = size;
  Mount* memory = mountAdd(memoryMountInit, nullptr);
  if (Mount* archive = mountAdd(barMountInit, "fuzz.bar")) {
    for (KDsize i = 0; i < barEntryCount(archive) && i < 64; ++i) {
      const char* name = barEntryName(archive, i);
      KDStat stat;
      archive->ops.stat(archive, name, &stat);
      void* handle = archive->ops.open(archive, name, "rb");
      if (!handle) continue;
      char buffer[64];
      archive->ops.read(archive, buffer, 1, sizeof buffer, handle);
      archive->ops.seek(archive, handle, -3, KD_SEEK_END);
      while (archive->ops.gets(archive, buffer, sizeof buffer, handle)) {
      }
      archive->ops.close(archive, handle);
    }
    mountRemove(archive);
  }
  mountRemove(memory);
  return 0;
}
