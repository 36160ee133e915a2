// Pieces shared by the mount list, the drivers and the kdF* calls.
#pragma once

#include "platform/kd_file.h"

// An environment attribute (process environment first, then the platform's
// own sources); null when unknown.
const char* mountEnvValue(const char* name);

// Logs one mount message.
void mountLog(const char* format, const char* typeName, const char* path);
