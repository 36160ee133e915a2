// Standard files of the sound system's operating-system layer. Handles are
// opaque; failures come back as 23 (cannot open), 22 (end of file) and 19.
#pragma once

#include "sound/core/tune_result.h"

// Opens a byte path, or with the wide flag a zero-terminated UTF-16 path
// (TUNE_WCHAR, converted to UTF-8 of at most 512 bytes). With a size pointer
// the file's size is measured. 23 with a null handle when it cannot be opened.
TUNE_RESULT TUNE_OS_File_Open(const void* path, const char* mode, bool wide, unsigned int* size,
                              void** handle);
TUNE_RESULT TUNE_OS_File_Close(void* handle);
// Always stores the byte count read; 22 when the end was reached (even with
// bytes read), 19 on a read error.
TUNE_RESULT TUNE_OS_File_Read(void* handle, void* buffer, unsigned int count, unsigned int* bytesRead);
// Writes count bytes and stores how many were accepted; 19 when fewer were.
TUNE_RESULT TUNE_OS_File_Write(void* handle, const void* buffer, unsigned int count, unsigned int* written);
// Seeks from the start; 19 on failure.
TUNE_RESULT TUNE_OS_File_Seek(void* handle, unsigned int offset);
TUNE_RESULT TUNE_OS_File_DriveStatus(void* handle);
