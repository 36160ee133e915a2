// Whole small files through the platform's file layer. A file written under
// "data/" goes to a temporary that replaces it only when closed without
// error, so a failed write keeps the file saved before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/kd_file.h"

// Little-endian 32-bit words, the save files' form: appended to bytes, and
// read at a byte offset (the caller checks there are four bytes).
void AppendWord32(std::string* bytes, uint32_t word);
uint32_t ReadWord32(const std::string& bytes, size_t offset);

// kFailed: the file is there but could not be opened or read (no
// permission, a read error); kMissing: there is no such file; kTooLarge: it
// holds more than `limit` bytes, more than any file of its kind the game
// writes (only limit + 1 bytes of it are read, whatever its size, and
// `bytes` is left empty).
enum class DataFileRead { kRead, kMissing, kFailed, kTooLarge };
DataFileRead ReadDataFile(const std::string& path, std::string* bytes, size_t limit);

// False when the file could not be opened, written or closed.
bool WriteDataFile(const std::string& path, const std::string& bytes);
// The log line of a save that WriteDataFile could not make, under the tag
// ("[profiles]"): the file saved before is kept, or there was none.
void TellFailedWrite(const std::string& path, const char* tag);

// A save file as the next start finds it. When the file is missing but the
// temporary of a save is there, that temporary is the newest save (the save
// stopped between writing it and putting it in place): it is read instead,
// for the caller to check as it checks the file.
// A file larger than `limit` (kTooLarge) is damaged: it is not read, and
// the caller keeps it aside as it keeps any other damaged save.
struct SavedFile {
  enum Found { kFile, kTemporary, kMissing, kUnreadable, kTooLarge };
  Found found = kMissing;
  std::string name;  // what was read: the file, or its temporary
  std::string bytes;
};
SavedFile ReadSavedFile(const std::string& path, size_t limit);
// A temporary that passed the checks takes the missing file's place; false
// when it could not be moved (it is read again at the next start).
bool PutTemporaryInPlace(const SavedFile& saved, const std::string& path);

// A file kept aside is renamed to the save's name plus this (and a number
// from 2 on when such a file is there already).
inline constexpr const char* kKeptAsideSuffix = ".bad";
// Renames the file (the save at path, or its temporary) to the first free
// aside name of path, never over a file kept aside before. The new name, or
// empty when the file could not be moved.
std::string KeepFileAside(const std::string& file, const std::string& path);
// A save that was there but could not be read (the file, or its temporary)
// is kept aside; the log line says where, under the tag ("[profiles]").
// False when it could not be moved: it stays where it is, and its save must
// never be written over it.
bool KeepUnreadableAside(const SavedFile& saved, const std::string& path, const char* tag);
// The same for a save file that was read but is damaged (`why` says how).
bool KeepDamagedAside(const std::string& file, const std::string& path, const char* tag, const char* why);
