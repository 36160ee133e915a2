/*
 * Builds one constant table that points to the description of each built-in effect and hands out a
 * view of it. The table is filled once, on the first call, by asking each effect's own getter for
 * its description; later calls return the same list.
 */
#include "sound/dsp/tune_dsp_builtin.h"

#include "sound/dsp/tune_dsp_chorus.h"
#include "sound/dsp/tune_dsp_compressor.h"
#include "sound/dsp/tune_dsp_delay.h"
#include "sound/dsp/tune_dsp_distortion.h"
#include "sound/dsp/tune_dsp_echo.h"
#include "sound/dsp/tune_dsp_flange.h"
#include "sound/dsp/tune_dsp_highpass.h"
#include "sound/dsp/tune_dsp_itecho.h"
#include "sound/dsp/tune_dsp_itlowpass.h"
#include "sound/dsp/tune_dsp_lowpass.h"
#include "sound/dsp/tune_dsp_lowpass_simple.h"
#include "sound/dsp/tune_dsp_normalize.h"
#include "sound/dsp/tune_dsp_oscillator.h"
#include "sound/dsp/tune_dsp_parameq.h"
#include "sound/dsp/tune_dsp_pitchshift.h"
#include "sound/dsp/tune_dsp_reverb.h"
#include "sound/dsp/tune_dsp_sfxreverb.h"
#include "sound/dsp/tune_dsp_tremolo.h"

namespace TUNE {

BuiltinEffects builtinEffectDescriptions() {
  // Registration order.
  static const TUNE_DSP_DESCRIPTION_EX* const list[] = {
      getDSPOscillatorDescription(),    getDSPLowPassDescription(),    getDSPITLowPassDescription(),
      getDSPLowPassSimpleDescription(), getDSPHighPassDescription(),   getDSPEchoDescription(),
      getDSPDelayDescription(),         getDSPFlangeDescription(),     getDSPTremoloDescription(),
      getDSPDistortionDescription(),    getDSPNormalizeDescription(),
      getDSPParamEQDescription(),       getDSPPitchShiftDescription(), getDSPChorusDescription(),     getDSPReverbDescription(),
      getDSPITEchoDescription(),
      getDSPCompressorDescription(),    getDSPSfxReverbDescription(),
  };
  // The count follows from the array's size, so adding a getter needs no second edit. The list has
  // static storage: callers may keep the pointer and must not free it.
  return {list, static_cast<int>(sizeof(list) / sizeof(list[0]))};
}

}  // namespace TUNE
