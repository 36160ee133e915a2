/*
 * Reads and writes whole save files and sorts out what a start finds in place of a good one.
 * ReadSavedFile tries the file, then its temporary; the caller checks the bytes and either puts
 * that temporary in place or has the save set aside. Both set-aside functions rename through
 * KeepFileAside and differ in what they log.
 */
#include "game/app/data_file.h"

#include "platform/kd_string.h"

namespace {

bool Exists(const std::string& path) {
  KDStat info;
  return kdStat(path.c_str(), &info) == 0;
}

std::string TemporaryOf(const std::string& path) {
  return path + KD_REPLACEMENT_SUFFIX;
}

}  // namespace

void AppendWord32(std::string* bytes, uint32_t word) {
  // Lowest byte first whatever the machine's own order: 0x01020304 is appended as 04 03 02 01.
  for (int byte = 0; byte < 4; ++byte) bytes->push_back(static_cast<char>(word >> (8 * byte)));
}

uint32_t ReadWord32(const std::string& bytes, size_t offset) {
  uint32_t word = 0;
  // Going through uint8_t keeps a byte of 0xFF at 255 where char is signed, so it cannot fill the
  // higher bytes with ones.
  for (int byte = 0; byte < 4; ++byte) word |= uint32_t{static_cast<uint8_t>(bytes[offset + byte])} << (8 * byte);
  return word;
}

DataFileRead ReadDataFile(const std::string& path, std::string* bytes, size_t limit) {
  KDFile* file = kdFopen(path.c_str(), "rb");
  // A file that is there but cannot be opened is not missing: whatever is
  // saved in it must not be taken for nothing and written over.
  if (!file) return Exists(path) ? DataFileRead::kFailed : DataFileRead::kMissing;
  const KDint read = fileReadAtMost(file, limit, bytes);
  kdFclose(file);
  if (read == KD_EFBIG) return DataFileRead::kTooLarge;
  return read == 0 ? DataFileRead::kRead : DataFileRead::kFailed;
}

bool WriteDataFile(const std::string& path, const std::string& bytes) {
  KDFile* file = kdFopen(path.c_str(), "wb");
  if (!file) return false;
  const KDsize written = kdFwrite(bytes.data(), 1, bytes.size(), file);
  // The new file replaces the old one only when it is closed without error.
  const bool closed = kdFclose(file) == 0;
  return written == bytes.size() && closed;
}

void TellFailedWrite(const std::string& path, const char* tag) {
  kdLogMessagefKHR("%s writing %s failed, %s\n", tag, path.c_str(),
                   Exists(path) ? "the previous file is kept" : "and there is no earlier save of it");
}

SavedFile ReadSavedFile(const std::string& path, size_t limit) {
  SavedFile saved;
  saved.name = path;
  DataFileRead read = ReadDataFile(path, &saved.bytes, limit);
  // Only a missing file leads to the temporary; one that is there but unreadable or too large is
  // reported as itself.
  if (read == DataFileRead::kMissing) {
    saved.name = TemporaryOf(path);
    saved.bytes.clear();
    read = ReadDataFile(saved.name, &saved.bytes, limit);
    if (read == DataFileRead::kRead) {
      saved.found = SavedFile::kTemporary;
      return saved;
    }
  }
  switch (read) {
    case DataFileRead::kRead:
      saved.found = SavedFile::kFile;
      break;
    case DataFileRead::kFailed:
      // The name may be the temporary's here, so that setting aside moves the file that really
      // failed. Bytes read before the error are dropped.
      saved.found = SavedFile::kUnreadable;
      saved.bytes.clear();
      break;
    case DataFileRead::kTooLarge:
      saved.found = SavedFile::kTooLarge;
      break;
    case DataFileRead::kMissing:
      saved.found = SavedFile::kMissing;
      saved.name = path;
      break;
  }
  return saved;
}

bool PutTemporaryInPlace(const SavedFile& saved, const std::string& path) {
  return saved.found == SavedFile::kTemporary && kdRename(saved.name.c_str(), path.c_str()) == 0;
}

std::string KeepFileAside(const std::string& file, const std::string& path) {
  const std::string first = path + kKeptAsideSuffix;
  std::string name = first;
  // With save.bad and save.bad2 both taken, the loop stops at save.bad3.
  for (int n = 2; Exists(name); ++n) name = first + std::to_string(n);
  return kdRename(file.c_str(), name.c_str()) == 0 ? name : std::string();
}

bool KeepUnreadableAside(const SavedFile& saved, const std::string& path, const char* tag) {
  const std::string aside = KeepFileAside(saved.name, path);
  if (aside.empty()) {
    kdLogMessagefKHR("%s can't read %s, nor move it aside: nothing is saved over it\n", tag, saved.name.c_str());
    return false;
  }
  kdLogMessagefKHR("%s can't read %s, kept as %s\n", tag, saved.name.c_str(), aside.c_str());
  return true;
}

bool KeepDamagedAside(const std::string& file, const std::string& path, const char* tag, const char* why) {
  const std::string aside = KeepFileAside(file, path);
  // When the rename failed the line ends "kept as it is".
  kdLogMessagefKHR("%s %s is damaged (%s), kept as %s\n", tag, file.c_str(), why,
                   aside.empty() ? "it is" : aside.c_str());
  return !aside.empty();
}
