// Loading one subsound of a container into a sample of its own after the container was made: a
// codec opened with only some of its subsounds (an instrument collection a song needs a few waves
// of) loads the others as they are asked for.
#include <algorithm>

#include "sound/codecs/tune_codec.h"
#include "sound/core/tune_alloc.h"
#include "sound/core/tune_sample.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_system.h"

namespace TUNE {

TUNE_RESULT SoundI::loadSubSound(int index, uint32_t mode) {
  if (!mSubSounds || mNumSubSounds < 1) return TUNE_ERR_INVALID_HANDLE;
  if (index < 0 || index >= mNumSubSounds || isStream()) return TUNE_ERR_INVALID_PARAM;
  if (mSubSounds[index]) return TUNE_OK;
  // A container that let its file go has nothing more to load.
  if (!mCodec || !mCodec->mFile) return TUNE_ERR_INVALID_PARAM;
  CodecWaveFormat wave{};
  TUNE_RESULT result = mCodec->getWaveFormat(index, &wave);
  if (result != TUNE_OK) return result;
  uint32_t sampleMode = mode;
  if (!(mode & TUNE_LOOP_BITS)) {
    sampleMode |= (wave.mode & TUNE_LOOP_BIDI)     ? TUNE_LOOP_BIDI
                   : (wave.mode & TUNE_LOOP_NORMAL) ? TUNE_LOOP_NORMAL
                                                    : TUNE_LOOP_OFF;
  }
  SampleSoftware* sample = nullptr;
  result = mSystem->createSample(sampleMode, &wave, &sample);
  if (result != TUNE_OK) return result;
  sample->mType = mType;
  sample->mCodec = mCodec;
  sample->mChannelMap = mChannelMap;
  sample->setSoundGroup(mSystem->mMasterSoundGroup);
  mCodec->resetPCMBuffer();
  if (mCodec->mDescription.reset) mCodec->mDescription.reset(&mCodec->mState);
  result = mCodec->setPosition(index, 0, TUNE_TIMEUNIT_PCM);
  if (result == TUNE_OK && !(mode & TUNE_OPENONLY) && sample->mLengthBytes) {
    uint32_t got = 0;
    result = sample->readData(sample->mData, sample->mLengthBytes, &got);
    if (result == TUNE_ERR_FILE_EOF) result = TUNE_OK;
  }
  if (result == TUNE_OK && wave.loopend > wave.loopstart && wave.loopstart < wave.lengthpcm) {
    result = sample->setLoopPoints(wave.loopstart, TUNE_TIMEUNIT_PCM, wave.loopend, TUNE_TIMEUNIT_PCM);
  }
  if (result == TUNE_OK) result = setSubSound(index, sample);
  if (result != TUNE_OK) {
    sample->mCodec = nullptr;  // the container's, not the sample's to close
    sample->release();
    return result;
  }
  sample->mPosition = 0;
  return TUNE_OK;
}

}  // namespace TUNE
