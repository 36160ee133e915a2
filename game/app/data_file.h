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

// The rest of an open file, or false on a read error.
bool ReadWholeFile(KDFile* file, std::string* bytes);

enum class DataFileRead { kRead, kMissing, kFailed };
DataFileRead ReadDataFile(const std::string& path, std::string* bytes);

// False when the file could not be opened, written or closed.
bool WriteDataFile(const std::string& path, const std::string& bytes);
