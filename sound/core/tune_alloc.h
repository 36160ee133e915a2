// Allocation through the sound system's memory pool, with the caller's file
// and line recorded. Every allocation of the sound system goes through these.
#pragma once

#include "sound/core/tune_globals.h"

#define TUNE_MEMORY_ALLOC(size, kind) \
  TUNE::gGlobal->mMemPool->alloc((size), __FILE__, __LINE__, (kind), false)
#define TUNE_MEMORY_CALLOC(size, kind) TUNE::gGlobal->mMemPool->calloc((size), __FILE__, __LINE__, (kind))
#define TUNE_MEMORY_REALLOC(block, size) TUNE::gGlobal->mMemPool->realloc((block), (size), __FILE__, __LINE__)
#define TUNE_MEMORY_FREE(block) TUNE::gGlobal->mMemPool->free((block), __FILE__, __LINE__)
