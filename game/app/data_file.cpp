#include "game/app/data_file.h"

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
