// libFuzzer target: the ".bar" archive mount over arbitrary bytes. A small
// memory driver serves the input as "fuzz.bar"; every entry that mounts is
// opened, read, seeked and read by lines.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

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

uint64_t readLe64(const uint8_t* at) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

void writeLe32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The reader checks the start header's and the header's CRCs only after it has
// parsed what they cover. Made right here, they let a changed header reach the
// rest of the reader too: the decoders, with the sizes and properties it gives
// them.
std::vector<uint8_t> withRightChecksums(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  constexpr size_t kStartHeader = 32;
  if (size < kStartHeader || std::memcmp(data, "7z\xBC\xAF\x27\x1C", 6) != 0) return bytes;
  const uint64_t offset = readLe64(&bytes[12]);
  const uint64_t length = readLe64(&bytes[20]);
  if (offset <= size - kStartHeader && length <= size - kStartHeader - offset)
    writeLe32(&bytes[28],
              static_cast<uint32_t>(crc32(0, &bytes[kStartHeader + offset], static_cast<uInt>(length))));
  writeLe32(&bytes[8], static_cast<uint32_t>(crc32(0, &bytes[12], 20)));
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes = withRightChecksums(data, size);
  input = bytes.data();
  inputSize = bytes.size();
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
