// The platform's output as the sound system's operating-system layer reports
// it, and its registration in a plugin registry.
#pragma once

#include "sound/core/tune_result.h"

namespace TUNE {
class PluginFactory;
}

// Output type number of the platform's own device output.
constexpr int TUNE_OS_OUTPUT_TYPE_DEFAULT = 14;

TUNE_RESULT TUNE_OS_Output_GetDefault(int* outputType);
// The driver list never changes here: always reports no change.
TUNE_RESULT TUNE_OS_CheckDriverList(bool* changed);
// Registers the platform's device output (type 14) in the registry.
TUNE_RESULT TUNE_OS_Output_Register(TUNE::PluginFactory* factory);
