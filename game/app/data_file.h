// Whole small files through the platform's file layer. A file written under
// "data/" goes to a temporary that replaces it only when closed without
// error, so a failed write keeps the file saved before.
#pragma once

#include <string>

#include "platform/kd_file.h"

// The rest of an open file, or false on a read error.
bool ReadWholeFile(KDFile* file, std::string* bytes);

enum class DataFileRead { kRead, kMissing, kFailed };
DataFileRead ReadDataFile(const std::string& path, std::string* bytes);

// False when the file could not be opened, written or closed.
bool WriteDataFile(const std::string& path, const std::string& bytes);
