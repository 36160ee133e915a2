#include "game/app/data_file.h"

void AppendWord32(std::string* bytes, uint32_t word) {
  for (int byte = 0; byte < 4; ++byte) bytes->push_back(static_cast<char>(word >> (8 * byte)));
}

uint32_t ReadWord32(const std::string& bytes, size_t offset) {
  uint32_t word = 0;
  for (int byte = 0; byte < 4; ++byte) word |= uint32_t{static_cast<uint8_t>(bytes[offset + byte])} << (8 * byte);
  return word;
}

bool ReadWholeFile(KDFile* file, std::string* bytes) {
  char buffer[4096];
  for (;;) {
    const KDsize got = kdFread(buffer, 1, sizeof buffer, file);
    bytes->append(buffer, got);
    if (got < sizeof buffer) return kdFerror(file) == 0;
  }
}

DataFileRead ReadDataFile(const std::string& path, std::string* bytes) {
  KDFile* file = kdFopen(path.c_str(), "rb");
  if (!file) return DataFileRead::kMissing;
  const bool read = ReadWholeFile(file, bytes);
  kdFclose(file);
  return read ? DataFileRead::kRead : DataFileRead::kFailed;
}

bool WriteDataFile(const std::string& path, const std::string& bytes) {
  KDFile* file = kdFopen(path.c_str(), "wb");
  if (!file) return false;
  const KDsize written = kdFwrite(bytes.data(), 1, bytes.size(), file);
  // The new file replaces the old one only when it is closed without error.
  const bool closed = kdFclose(file) == 0;
  return written == bytes.size() && closed;
}
