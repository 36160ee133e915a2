// The platform's output as the sound system's operating-system layer reports
// it. Registering the output's description belongs to the output itself.
#pragma once

#include "sound/core/tune_result.h"

// Output type number of the platform's own device output.
constexpr int TUNE_OS_OUTPUT_TYPE_DEFAULT = 14;

TUNE_RESULT TUNE_OS_Output_GetDefault(int* outputType);
// The driver list never changes here: always reports no change.
TUNE_RESULT TUNE_OS_CheckDriverList(bool* changed);
