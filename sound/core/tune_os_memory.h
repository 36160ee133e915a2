// The platform allocator under the sound system's memory pool. The kind is
// passed along for allocators that sort blocks by use; the host's ignores it.
#pragma once

void* TUNE_OS_Memory_Alloc(unsigned int size, unsigned int kind);
void* TUNE_OS_Memory_Realloc(void* block, unsigned int size, unsigned int kind);
void TUNE_OS_Memory_Free(void* block, unsigned int kind);
