// "SFX Reverb": the environmental reverb. Its parameters are a room's reverb properties (levels in
// millibels, times in seconds, diffusion and density in percent, reference frequencies) plus a dry
// level. Changes wait as pending values until the graph's request flush turns them into the
// core's coefficients between two blocks.
#pragma once

#include <cstdint>

#include "sound/dsp/tune_dsp_description.h"
#include "sound/dsp/tune_dsp_sfxreverb_core.h"

namespace TUNE {

struct SfxReverbProperties {
  int32_t Room;
  int32_t RoomHF;
  float RoomRolloffFactor;
  float DecayTime;
  float DecayHFRatio;
  int32_t Reflections;
  float ReflectionsDelay;
  int32_t Reverb;
  float ReverbDelay;
  float Diffusion;
  float Density;
  float HFReference;
};

struct SfxReverbLFProperties {
  int32_t RoomLF;
  float LFReference;
};

struct DSPSfxReverbState {
  ASfxDsp mCore;
  int32_t mLog2NumLines;
  SfxReverbProperties* mProps;
  SfxReverbProperties* mUpdateProps;
  SfxReverbLFProperties* mLFProps;
  SfxReverbLFProperties* mUpdateLFProps;
  SfxReverbProperties mPropsStorage;
  SfxReverbProperties mUpdatePropsStorage;
  SfxReverbLFProperties mLFPropsStorage;
  SfxReverbLFProperties mUpdateLFPropsStorage;
  float mDryLevelmB;
  float mDryLevelLin;
  int32_t mOutputRate;
  uint16_t mOldSpeakerMask;
};

const TUNE_DSP_DESCRIPTION_EX* getDSPSfxReverbDescription();

// The coefficient c of y = (1 - c) x + c y[-1] whose gain at `frequency` is `gain`.
float sfxLowpassCoefficient(float gain, float frequency, float rate);

}  // namespace TUNE
