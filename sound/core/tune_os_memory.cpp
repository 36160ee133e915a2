/*
 * Hands the calls straight to the C heap; a failed resize returns null and leaves the old block
 * allocated.
 */
#include "sound/core/tune_os_memory.h"

#include <cstdlib>

void* TUNE_OS_Memory_Alloc(unsigned int size, unsigned int) {
  return std::malloc(size);
}

void* TUNE_OS_Memory_Realloc(void* block, unsigned int size, unsigned int) {
  return std::realloc(block, size);
}

void TUNE_OS_Memory_Free(void* block, unsigned int) {
  std::free(block);
}
