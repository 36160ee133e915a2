/*
 * Reports the platform's default output type and hands the Core Audio output's description to a
 * plugin factory; nothing is kept between calls, and only the driver-list check accepts a null
 * pointer.
 */
#include "sound/core/tune_os_output.h"

#include "sound/core/tune_output_coreaudio.h"
#include "sound/core/tune_pluginfactory.h"

TUNE_RESULT TUNE_OS_Output_GetDefault(int* outputType) {
  if (!outputType) return TUNE_ERR_INVALID_PARAM;
  *outputType = TUNE_OS_OUTPUT_TYPE_DEFAULT;
  return TUNE_OK;
}

TUNE_RESULT TUNE_OS_CheckDriverList(bool* changed) {
  if (changed) *changed = false;
  return TUNE_OK;
}

TUNE_RESULT TUNE_OS_Output_Register(TUNE::PluginFactory* factory) {
  if (!factory) return TUNE_ERR_INVALID_PARAM;
  return factory->registerOutput(TUNE::OutputCoreAudio::getDescription(), nullptr);
}
