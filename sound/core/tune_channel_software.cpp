/*
 * Plays a voice through a chain of mixer units: a source (wavetable, codec or resampler) feeds the
 * head, with a lowpass between them for filtered voices, and the head feeds the group's target
 * through mDSPConnection. alloc() and allocDSP() pick the source and wire() joins the chain;
 * start() and setPaused() switch it on and off, and stop() takes it apart. Volume, pan and 3-D
 * placement end as levels on mDSPConnection and go to the reverb sends too, so those setters do
 * nothing while it is null. Methods that need the source look for the codec first, then the
 * resampler, then the wavetable.
 */
#include "sound/core/tune_channel_software.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "sound/core/tune_channelgroupi.h"
#include "sound/core/tune_channeli.h"
#include "sound/core/tune_sample.h"
#include "sound/core/tune_soundgroupi.h"
#include "sound/core/tune_system.h"
#include "sound/dsp/tune_dsp_codec.h"
#include "sound/dsp/tune_dsp_codecpool.h"
#include "sound/dsp/tune_dsp_connection.h"
#include "sound/dsp/tune_dsp_resampler.h"
#include "sound/dsp/tune_dsp_wavetable.h"

namespace TUNE {

namespace {

constexpr char kHeadUnitName[] = "TUNE Channel DSPHead Unit";
constexpr char kWaveTableUnitName[] = "TUNE WaveTable Unit";
constexpr char kResamplerUnitName[] = "TUNE Resampler Unit";
// In this mode panLevels() pans mono sounds linearly instead of by constant power.
constexpr int kSpeakerModeStereoLinear = 1000;
constexpr int kMaxSpeakers = 8;
constexpr unsigned kInitLeftHanded = 0x2;
// The built-in effect the per-channel lowpass is made of ("TUNE Lowpass Simple"); its parameter 0
// is the cut-off in Hz.
constexpr int kLowPassKind = 19;
constexpr int kLowPassCutoff = 0;
// The cut-off at which the lowpass stands open.
constexpr float kOpenCutoff = 22050.0f;
constexpr float kRadiansPerDegree = 0.017453292f;

// Turns the units (null ones skipped) on or off for the mixer.
void setActive(std::initializer_list<DSPI*> units, bool active) {
  for (DSPI* unit : units) {
    if (!unit) continue;
    if (active) {
      unit->setFlags(kDSPFlagActive);
    } else {
      unit->clearFlags(kDSPFlagActive);
    }
  }
}

}  // namespace

// Frees no units: close() does that, so it must run before the channel is destroyed, as
// ChannelPool::release() sees to.
ChannelSoftware::~ChannelSoftware() = default;

// Head, wavetable and lowpass are made once and reused for sound after sound; a codec or resampler
// is fetched per play. When a step fails, the units made so far stay in their members for close()
// to release.
TUNE_RESULT ChannelSoftware::init(int index, SystemI* system, Output* output) {
  TUNE_RESULT result = ChannelReal::init(index, system, output);
  if (result != TUNE_OK) return result;
  TUNE_DSP_DESCRIPTION_EX head = SystemI::unitDescription(kHeadUnitName, kDSPCategoryFilter);
  result = system->createDSPInternal(&head, &mDSPHead);
  if (result != TUNE_OK) return result;
  mDSPHead->setUserData(this);
  TUNE_DSP_DESCRIPTION_EX wave = SystemI::unitDescription(kWaveTableUnitName, kDSPCategoryWaveTable);
  wave.channels = system->mOutputChannels;
  DSPI* unit = nullptr;
  result = system->createDSPInternal(&wave, &unit);
  if (result != TUNE_OK) return result;
  mDSPWaveTable = static_cast<DSPWaveTable*>(unit);
  mDSPWaveTable->setUserData(this);
  // The unit holds a pointer to the record, so loop changes reach it without a call.
  mDSPWaveTable->mChannel = &mPlayback;
  // Without either flag mDSPLowPass stays null, and wire() then builds the unfiltered chain
  // whatever it is asked for.
  if (system->mInitFlags & (TUNE_INIT_OCCLUSION_LOWPASS | TUNE_INIT_ANGLE_LOWPASS)) {
    result = system->createDSPByType(kLowPassKind, &mDSPLowPass);
    if (result != TUNE_OK) return result;
    mDSPLowPass->setUserData(this);
  }
  mMinFrequency = -mMaxFrequency;
  return TUNE_OK;
}

TUNE_RESULT ChannelSoftware::close() {
  // Everything is unhooked and the codec handed back while the units still exist.
  stop();
  if (mDSPLowPass) mDSPLowPass->release(false);
  if (mDSPWaveTable) mDSPWaveTable->release(false);
  if (mDSPHead) mDSPHead->release(false);
  mDSPLowPass = nullptr;
  mDSPWaveTable = nullptr;
  mDSPHead = nullptr;
  return TUNE_OK;
}

int ChannelSoftware::codecKindOf(int format) {
  if (format == TUNE_SOUND_FORMAT_MPEG) return kDSPCategoryCodecMPEG;
  if (format == TUNE_SOUND_FORMAT_IMAADPCM) return kDSPCategoryCodecADPCM;
  return 0;
}

// Builds source, optional lowpass, head and target into one chain. A filtered voice runs source to
// lowpass to head to target, a plain one source to head to target.
TUNE_RESULT ChannelSoftware::wire(DSPI* source, bool filtered) {
  ChannelGroupI* group = mParent ? mParent->mChannelGroup : nullptr;
  DSPI* target = group && group->mDSPMixTarget ? group->mDSPMixTarget : mSystem->mDSPChannelGroupTarget;
  if (!target) return TUNE_ERR_UNINITIALIZED;
  mFiltered = filtered && mDSPLowPass;
  // The unit the source plugs into: the head itself, or the lowpass in front of it.
  DSPI* feeds = mFiltered ? mDSPLowPass : mDSPHead;
  // Old connections are cut on every unit first. The units are reused, so a leftover link would
  // mix in beside the new ones.
  int result = mDSPHead->disconnectAll(true, true);
  if (result == TUNE_OK && mDSPLowPass) result = mDSPLowPass->disconnectAll(true, true);
  if (result == TUNE_OK) result = source->disconnectAll(false, true);
  // This connection is kept because the voice's mix and speaker levels are set on it.
  if (result == TUNE_OK) result = target->addInputQueued(mDSPHead, false, nullptr, &mDSPConnection);
  if (result == TUNE_OK && mFiltered) result = mDSPHead->addInputQueued(mDSPLowPass, false, nullptr, nullptr);
  if (result == TUNE_OK) result = feeds->addInputQueued(source, false, nullptr, nullptr);
  // Recorded when each step has succeeded, so neither field names a half-built chain.
  if (result == TUNE_OK) {
    mTarget = target;
    mSource = source;
  }
  if (mFiltered) {
    // A new sound starts from a quiet filter, open until the volume chain says otherwise.
    mDSPLowPass->reset();
    mDSPLowPass->setFlags(kDSPFlagBypass);
  }
  return static_cast<TUNE_RESULT>(result);
}

// Head and lowpass only; the source has its own switch in setSourcesActive().
void ChannelSoftware::setChainActive(bool active) {
  setActive({mDSPHead, mFiltered ? mDSPLowPass : nullptr}, active);
}

TUNE_RESULT ChannelSoftware::alloc() {
  TUNE_RESULT result = ChannelReal::alloc();
  if (result != TUNE_OK) return result;
  mAngle3D = 0.0f;
  if (!carries()) return TUNE_OK;
  if (!mDSPWaveTable || !mDSPHead) return TUNE_ERR_INTERNAL;
  // The record is reused, so whatever the last sound posted or scheduled is cleared, or it would
  // act on this one.
  mPlayback.mPendingPosition = -1;
  mPlayback.mPostedLoopCount = -2;
  mPlayback.mSentenceIndex = 0;  // a sentence starts at its first entry, whatever the voice played last
  mPlayback.mEndTime = mPlayback.mPauseTime = 0;
  // Put back on each play, since a compressed sound or a DSP unit played earlier on this voice
  // left the minimum at 0.
  mMinFrequency = -mMaxFrequency;
  // Tells the first start() or unpause to jump to the levels instead of ramping.
  mFreshStart = true;
  // Compressed samples leave here and don't touch the wavetable, which stays without a sound.
  if (mSound && (mSound->mMode & TUNE_CREATECOMPRESSEDSAMPLE)) return allocCompressed();
  result = wire(mDSPWaveTable, true);
  if (result != TUNE_OK) return result;
  result = connectReverbSends();
  if (result != TUNE_OK) return result;
  // Position, schedule and sound are all in place before the unit is made active at the end, so
  // the mixer doesn't meet it with the last sound's state.
  mDSPWaveTable->mPosition = 0;
  mDSPWaveTable->mNewPosition = -1;
  mDSPWaveTable->mDirection = 0;
  mDSPWaveTable->mStartTime = mDSPWaveTable->mEndTime = mDSPWaveTable->mPauseTime = 0;
  mDSPWaveTable->mSound = static_cast<SampleSoftware*>(mSound);
  mDSPWaveTable->mChannel = &mPlayback;
  mDSPWaveTable->setFinished(false, false);
  setChainActive(true);
  mDSPWaveTable->setFlags(kDSPFlagActive);
  return TUNE_OK;
}

TUNE_RESULT ChannelSoftware::allocCompressed() {
  DSPCodec* unit = nullptr;
  TUNE_RESULT result = mSystem->getDSPCodec(mSound->mFormat, &unit);
  if (result != TUNE_OK) return result;
  // Stored before setSound() can fail, so that stop() still finds the codec and returns it to its
  // pool.
  mDSPCodec = unit;
  // A parent plays its sentence, entry by entry; any other sound plays itself.
  result = static_cast<TUNE_RESULT>(unit->setSound(mSound));
  if (result != TUNE_OK) return result;
  unit->mChannel = &mPlayback;
  // The codec plays forward only: no negative frequencies.
  mMinFrequency = 0.0f;
  result = wire(unit, true);
  if (result == TUNE_OK) result = connectReverbSends();
  if (result != TUNE_OK) return result;
  unit->setFinished(false, false);
  // stop() leaves a codec flagged as finished when it goes back to the pool; a reused one has to
  // lose that mark.
  unit->clearFlags(kDSPFlagFinished);
  unit->setFlags(kDSPFlagActive);
  setChainActive(true);
  return TUNE_OK;
}

TUNE_RESULT ChannelSoftware::allocDSP(DSPI* dsp) {
  TUNE_RESULT result = ChannelReal::allocDSP(dsp);
  if (result != TUNE_OK) return result;
  mAngle3D = 0.0f;
  if (!carries()) return TUNE_OK;
  if (!dsp) return TUNE_ERR_INVALID_PARAM;
  if (!mDSPHead) return TUNE_ERR_INTERNAL;
  mFreshStart = true;
  // A resampler is made for each play, so one left by an earlier allocDSP() goes first.
  releaseResampler();
  TUNE_DSP_DESCRIPTION_EX description = SystemI::unitDescription(kResamplerUnitName, kDSPCategoryResampler);
  DSPI* unit = nullptr;  // the ring takes the channel count of what it pulls
  result = mSystem->createDSPInternal(&description, &unit);
  if (result != TUNE_OK) return result;
  mDSPResampler = static_cast<DSPResampler*>(unit);
  mDSPResampler->setUserData(this);
  // Unfiltered: for such a voice setVolume() turns occlusion into less volume, not into a lower
  // cut-off.
  result = wire(mDSPResampler, false);
  if (result == TUNE_OK) {
    // The caller's unit hangs behind the resampler, which lets its output be played at another
    // rate.
    result = static_cast<TUNE_RESULT>(mDSPResampler->addInputQueued(dsp, false, nullptr, nullptr));
  }
  if (result == TUNE_OK) result = connectReverbSends();
  if (result != TUNE_OK) return result;
  // A unit's output plays forward only.
  mMinFrequency = 0.0f;
  mDSPResampler->setFinished(false, false);
  mDSPHead->setFlags(kDSPFlagActive);
  mDSPResampler->setFlags(kDSPFlagActive);
  dsp->setFlags(kDSPFlagActive);
  return TUNE_OK;
}

void ChannelSoftware::releaseResampler() {
  if (!mDSPResampler) return;
  mDSPResampler->setFinished(true, false);
  mDSPResampler->clearFlags(kDSPFlagActive);
  // Cut loose first, so that the release leaves nothing joined up behind it.
  mDSPResampler->disconnectAll(true, true);
  mDSPResampler->release(false);
  // Compared before the member is cleared, as mSource would otherwise point at a released unit.
  if (mSource == mDSPResampler) mSource = nullptr;
  mDSPResampler = nullptr;
}

void ChannelSoftware::setSourcesActive(bool active) {
  // The played unit is included only for a resampler voice, where it runs behind the source.
  setActive({mSource, mDSPResampler ? mDSP : nullptr}, active);
}

TUNE_RESULT ChannelSoftware::start() {
  // A paused voice is left alone; setPaused(false) does the same work later, the ramps included.
  if (!carries() || (mFlags & kPaused)) return TUNE_OK;
  if (mFreshStart && mDSPConnection) {
    // A new voice starts at its levels rather than ramping up from silence.
    mDSPConnection->finishRamp();
    finishSendRamps();
    // Once per play: level changes after this ramp as usual.
    mFreshStart = false;
  }
  setChainActive(true);
  setSourcesActive(true);
  return TUNE_OK;
}

// Switches the units off, cuts their links, then gives back what was fetched for this play. The
// base stop runs in any case, so the pool's count is right even for a voice that was not wired.
TUNE_RESULT ChannelSoftware::stop() {
  if (carries() && mDSPHead && mDSPWaveTable) {
    // Must come before mFiltered is cleared, as that flag decides whether the lowpass is switched
    // off too.
    setChainActive(false);
    mDSPHead->disconnectAll(false, true);
    mDSPHead->reset();
    mFiltered = false;
    mDSPWaveTable->setFinished(true, false);
    mDSPWaveTable->clearFlags(kDSPFlagActive);
    mDSPWaveTable->disconnectAll(false, true);
    // isPlaying() takes a wavetable without a sound as finished.
    mDSPWaveTable->mSound = nullptr;
    if (mDSPCodec) {
      // Inactive, the mixer no longer reads it: finished at once, so the pool can hand it on.
      mDSPCodec->setFinished(true, false);
      mDSPCodec->setFlags(kDSPFlagFinished);
      mDSPCodec->clearFlags(kDSPFlagActive);
      mDSPCodec->disconnectAll(false, true);
      // The pool may give the codec to another voice, so it must not keep reading this one's
      // record.
      mDSPCodec->mChannel = nullptr;
      if (mDSPCodec->mPool) mDSPCodec->mPool->free(mDSPCodec);
      mDSPCodec = nullptr;
    }
    if (mDSPResampler) {
      // The played unit outlives this voice, so it is cut from the resampler before that is
      // released.
      if (mDSP) mDSP->disconnectAll(false, true);
      releaseResampler();
    }
    // The source's outputs, its reverb sends among them, were cut above: the channel's reverb
    // records start over, their send connections with them.
    if (mParent) mParent->resetReverbProperties();
    // The connection went with the links cut above. Null makes the level setters and changeGroup()
    // do nothing until the next play.
    mDSPConnection = nullptr;
    mTarget = nullptr;
    mSource = nullptr;
  }
  return ChannelReal::stop();
}

TUNE_RESULT ChannelSoftware::setPaused(bool paused) {
  if (carries() && mDSPHead && mDSPWaveTable) {
    if (paused) {
      setChainActive(false);
      setSourcesActive(false);
    } else {
      // A voice set up while paused skipped this in start(), so its first unpause does it here.
      if (mFreshStart && mDSPConnection) {
        mDSPConnection->finishRamp();
        finishSendRamps();
        mFreshStart = false;
      }
      setChainActive(true);
      setSourcesActive(true);
    }
  }
  // The flag is kept even without units, because start() looks at it.
  return ChannelReal::setPaused(paused);
}

TUNE_RESULT ChannelSoftware::getPaused(bool* paused) {
  if (!paused) return TUNE_ERR_INVALID_PARAM;
  // The units are asked first: if the head, the source or the played unit is inactive, the voice
  // is paused whatever its flag says.
  if (carries() && mDSPHead &&
      (!mDSPHead->hasFlags(kDSPFlagActive) || (mSource && !mSource->hasFlags(kDSPFlagActive)) ||
       (mDSPResampler && mDSP && !mDSP->hasFlags(kDSPFlagActive)))) {
    *paused = true;
    return TUNE_OK;
  }
  return ChannelReal::getPaused(paused);
}

// Multiplies the gains that lie on the way from the voice to the group. Occlusion is not among
// them; setVolume() adds it either as gain or as a lower cut-off.
float ChannelSoftware::chainVolume(float volume) const {
  const ChannelI* p = mParent;
  if (!p) return volume;
  const float level = p->m3DLevel;
  // Lets a 3-D factor count by the channel's 3-D share: a level of 0.25 and a factor of 0.4 give
  // 0.75 + 0.1 = 0.85. At level 0 the factor has no effect.
  auto blend = [level](float factor) { return (1.0f - level) + level * factor; };
  // Muting zeroes the gain here and leaves the stored volume as it was.
  float gain = p->mDirectGain * ((p->mFlags & ChannelI::kMutedInEffect) ? 0.0f : volume) * p->mFadeVolume;
  gain *= blend(p->mDistanceAttenuation) * p->groupVolume() * blend(p->mConeGain);
  if (mSound && mSound->mSoundGroup) gain *= mSound->mSoundGroup->mVolume;
  return gain;
}

float ChannelSoftware::directFactor() const {
  const ChannelI* p = mParent;
  if (!p) return 1.0f;
  // What each obstruction lets through is multiplied: 0.5 and 0.2 leave 0.5 * 0.8 = 0.4 of the
  // direct path.
  const float direct = (1.0f - p->mOcclusionDirect) * (1.0f - p->mOtherDirect);
  return direct * (p->mChannelGroup ? p->mChannelGroup->m3DDirectFactor : 1.0f);
}

float ChannelSoftware::angleCutoff() const {
  float cutoff = kOpenCutoff;
  if ((mSystem->mInitFlags & TUNE_INIT_ANGLE_LOWPASS) && mParent && mParent->is3D()) {
    // Folded so that both sides count alike: 270 degrees becomes 90.
    const float angle = mAngle3D > 180.0f ? 360.0f - mAngle3D : mAngle3D;
    // The settings hold full cone angles, while the angle here is measured from the centre line,
    // so they are halved.
    const float inside = mSystem->m3DSettings[0] / 2.0f;
    const float outside = mSystem->m3DSettings[1] / 2.0f;
    const float outsideCutoff = mSystem->m3DSettings[2];
    if (angle >= outside) {
      cutoff = outsideCutoff;
    } else if (angle > inside) {
      // Falls in a straight line between the cones. With 90, 180 and 2050 as settings, 67.5
      // degrees lies halfway from 45 to 90 and gives 2050 + 0.5 * 20000 = 12050 Hz. The branch
      // implies outside > inside, so the divisor isn't zero.
      cutoff = outsideCutoff + (1.0f - (angle - inside) / (outside - inside)) * (kOpenCutoff - outsideCutoff);
    }
  }
  const float level = mParent ? mParent->m3DLevel : 1.0f;
  // A channel that is partly 2-D is muffled in proportion to its 3-D share.
  return cutoff * level + (1.0f - level) * kOpenCutoff;
}

TUNE_RESULT ChannelSoftware::setVolume(float volume) {
  if (!carries() || !mDSPConnection) return TUNE_OK;
  const float gain = chainVolume(volume);
  TUNE_RESULT result = TUNE_OK;
  if (!mFiltered) {
    result = static_cast<TUNE_RESULT>(mDSPConnection->setMix(gain * directFactor()));
  } else {
    // The direct path's loss muffles the sound instead of quietening it.
    const float direct = directFactor() * (mParent ? mParent->mLowPassGain : 1.0f);
    const float cutoff = angleCutoff();
    // Nothing to take away: bypassing the filter passes the sound unchanged.
    if (direct >= 1.0f && cutoff >= kOpenCutoff) {
      mDSPLowPass->setFlags(kDSPFlagBypass);
    } else {
      // The lower of the two limits applies; a direct factor of 0.5 gives 22050 * 0.25 = 5512.5
      // Hz. It is set before the bypass is lifted, so the filter doesn't come in with an old
      // cut-off.
      mDSPLowPass->setParameter(kLowPassCutoff, std::min(cutoff, kOpenCutoff * direct * direct));
      mDSPLowPass->clearFlags(kDSPFlagBypass);
    }
    result = static_cast<TUNE_RESULT>(mDSPConnection->setMix(gain));
  }
  // The sends get the plain volume, without the gain worked out for the direct path.
  updateReverbSends(volume);
  return result;
}

TUNE_RESULT ChannelSoftware::setFrequency(float frequency) {
  if (!carries() || !mDSPWaveTable) return TUNE_OK;
  const float level = mParent ? mParent->m3DLevel : 1.0f;
  const float doppler = mParent ? mParent->mDopplerFactor : 1.0f;
  const float pitch = mParent ? mParent->groupPitch() : 1.0f;
  // The Doppler shift counts by the 3-D share, and the group's pitch in full.
  float value = ((1.0f - level) + level * doppler) * frequency * pitch;
  // Clamped after all factors, so pitch and Doppler can't push it past the limits. For codec and
  // resampler voices the minimum is 0, so a negative frequency becomes 0 instead of playing
  // backwards.
  value = std::clamp(value, mMinFrequency, mMaxFrequency);
  if (mDSPCodec) return static_cast<TUNE_RESULT>(mDSPCodec->setFrequency(value));
  if (mDSPResampler) return static_cast<TUNE_RESULT>(mDSPResampler->setFrequency(value));
  return static_cast<TUNE_RESULT>(mDSPWaveTable->setFrequency(value));
}

// Turns a pan from -1 to 1 into two levels. The range is a precondition: outside it the square
// roots for mono would get a negative number.
void ChannelSoftware::panLevels(float pan, int channels, int speakerMode, float* left, float* right) {
  const float q = (pan + 1.0f) / 2.0f;
  // Mono keeps its power while it moves: at the centre each side gets 0.707, against 0.5 in the
  // linear mode.
  if (channels <= 1) {
    if (speakerMode == kSpeakerModeStereoLinear) {
      *left = 1.0f - q;
      *right = q;
    } else {
      *left = std::sqrt(1.0f - q);
      *right = std::sqrt(q);
    }
    return;
  }
  // With more channels pan works as a balance and lowers just the side it moves away from: a pan
  // of 0.5 gives q 0.75, left 0.5 and right 1.
  if (q <= 0.5f) {
    *left = 1.0f;
    *right = 2.0f * q;
  } else {
    *left = 2.0f * (1.0f - q);
    *right = 1.0f;
  }
}

TUNE_RESULT ChannelSoftware::setPan(float pan, float) {
  if (!carries()) return TUNE_OK;
  const int channels = mSound ? mSound->mChannels : 1;
  float left = 0.0f, right = 0.0f;
  panLevels(pan, channels, mParent ? mParent->mSpeakerMode : mSystem->mSpeakerMode, &left, &right);
  // Mono, and stereo not mapped to the fixed layout 1, use the two front speakers only.
  const bool layoutOne = mSound && (mSound->mChannelMap & 0x10000000u);
  if (channels < 2 || (channels == 2 && !layoutOne)) {
    const float levels[8] = {left, right, 0, 0, 0, 0, 0, 0};
    return setSpeakerMix(levels);
  }
  // Pan moves the left and right speakers of each pair alike; speakers 2 and 3 have no side and
  // stay at full level.
  const float levels[8] = {left, right, 1.0f, 1.0f, left, right, left, right};
  return setSpeakerMix(levels);
}

// The eight levels become a matrix with a row per speaker and a column per sound channel, which
// setLevelMatrix() puts on the connection.
TUNE_RESULT ChannelSoftware::setSpeakerMix(const float levels[8]) {
  if (!carries() || !mDSPConnection) return TUNE_OK;
  int channels = mSound ? std::max(mSound->mChannels, 1) : 1;
  // The sound's fixed speaker map (creation option 100) picks the mixer's layout.
  const uint32_t map = mSound ? mSound->mChannelMap : 0;
  const int layout = (map & 0x10000000u) ? 1 : (map & 0x20000000u) ? 2 : (map & 0x40000000u) ? 3 : 0;
  if (map == 51) channels = 4;
  float matrix[kMaxSpeakers * ChannelI::kNumInputLevels] = {};
  int columns = 0;
  // A 3-D sound in this mode is laid out as plain stereo; a 2-D sound keeps the system's mode.
  const int speakerMode = mSystem->mSpeakerMode == TUNE_SPEAKERMODE_PROLOGIC && mParent && mParent->is3D()
                              ? TUNE_SPEAKERMODE_STEREO
                              : mSystem->mSpeakerMode;
  int result = DSPI::calculateSpeakerLevels(
      levels[0], levels[1], levels[2], levels[3], levels[4], levels[5], levels[6], levels[7], speakerMode,
      std::min(channels, ChannelI::kNumInputLevels), layout, matrix, &columns);
  if (result != TUNE_OK) return static_cast<TUNE_RESULT>(result);
  return setLevelMatrix(matrix, columns);
}

TUNE_RESULT ChannelSoftware::setSpeakerLevels(int outputRow, const float* levels, int count) {
  if (!carries() || !mDSPConnection) return TUNE_OK;
  float row[ChannelI::kNumInputLevels] = {};
  // Limited to the size of the local row, which the loop below would otherwise overrun.
  count = std::min(count, ChannelI::kNumInputLevels);
  for (int i = 0; i < count; ++i) row[i] = levels[i] * (mParent ? mParent->mInputLevels[i] : 1.0f);
  const int result = mDSPConnection->setLevelsForSpeaker(outputRow, row, count);
  // The sends get the same scaled row, so the reverb hears the same balance as the direct path.
  setSendSpeakerLevels(outputRow, row, count);
  return static_cast<TUNE_RESULT>(result);
}

// Points at the playing source's position in fixed point: whole samples in the upper 32 bits, the
// fraction in the lower 32. Null when there is no unit at all.
uint64_t* ChannelSoftware::sourcePosition() const {
  if (mDSPCodec) return &mDSPCodec->mRingPosition;
  if (mDSPResampler) return &mDSPResampler->mRingPosition;
  return mDSPWaveTable ? &mDSPWaveTable->mPosition : nullptr;
}

TUNE_RESULT ChannelSoftware::setPosition(uint32_t position, uint32_t unit) {
  if (!carries()) return TUNE_OK;
  if (unit == TUNE_TIMEUNIT_PCMFRACTION) {
    // Replaces the fraction and keeps the sample, so a caller restoring a precise place sets the
    // samples first and the fraction after them.
    if (uint64_t* at = sourcePosition()) *at = (*at & ~0xFFFFFFFFull) | position;
    return TUNE_OK;
  }
  uint64_t pcm = 0;
  TUNE_RESULT result = toPCM(position, unit, &pcm);
  if (result != TUNE_OK) return result;
  const bool looping = (mMode & (TUNE_LOOP_NORMAL | TUNE_LOOP_BIDI)) != 0;
  // In a loop the limit is the loop's end, since the voice doesn't play past it while it loops. A
  // position right at the limit is refused as well.
  const uint64_t end = looping ? static_cast<uint64_t>(mPlayback.mLoopStart) + mPlayback.mLoopLength
                               : (mSound ? mSound->mLength : 0);
  if (pcm >= end) return TUNE_ERR_INVALID_POSITION;
  if (mDSPCodec) return static_cast<TUNE_RESULT>(mDSPCodec->setPosition(static_cast<uint32_t>(pcm), false));
  return static_cast<TUNE_RESULT>(mDSPWaveTable->setPosition(static_cast<uint32_t>(pcm), false));
}

void ChannelSoftware::endHere() {
  // Only a compressed sample's decoder refuses a place: it finishes at the next mix.
  if (carries() && mDSPCodec) mDSPCodec->setFinished(true, false);
}

TUNE_RESULT ChannelSoftware::getPosition(uint32_t* position, uint32_t unit) {
  if (!position) return TUNE_ERR_INVALID_PARAM;
  if (unit == TUNE_TIMEUNIT_PCMFRACTION) {
    const uint64_t* at = sourcePosition();
    *position = at ? static_cast<uint32_t>(*at & 0xFFFFFFFFull) : 0;
    return TUNE_OK;
  }
  uint32_t pcm = 0;
  if (mDSPCodec) {
    // The codec unit's decoding position: the play position plus what its ring holds ahead.
    pcm = static_cast<uint32_t>(mDSPCodec->mDecodePosition);
  } else if (mDSPResampler) {
    pcm = static_cast<uint32_t>(mDSPResampler->mSourcePosition >> 32);
  } else if (mDSPWaveTable) {
    // A place that was asked for and is still waiting counts first, so a query right after a move
    // doesn't report the old place.
    pcm = mDSPWaveTable->mNewPosition >= 0 ? static_cast<uint32_t>(mDSPWaveTable->mNewPosition)
                                           : static_cast<uint32_t>(mDSPWaveTable->mPosition >> 32);
  }
  return fromPCM(pcm, unit, position);
}

TUNE_RESULT ChannelSoftware::isPlaying(bool* playing, bool includeVirtual) {
  if (!playing) return TUNE_ERR_INVALID_PARAM;
  // Before the start the units' finished state says nothing about this play, so the flags decide.
  if (!carries() || (mFlags & kNotStarted)) return ChannelReal::isPlaying(playing, includeVirtual);
  // Holds unless a source says otherwise, so a voice without one counts as finished.
  bool finished = true;
  if (mDSPCodec) {
    mDSPCodec->getFinished(&finished);
  } else if (mDSPResampler) {
    mDSPResampler->getFinished(&finished);
  } else if (mDSPWaveTable && mDSPWaveTable->mSound) {
    mDSPWaveTable->getFinished(&finished);
  }
  // This query changes state: clearing the flags is what frees the voice for
  // ChannelPool::allocateChannel().
  if (finished) mFlags &= ~(kAllocated | kPlaying);
  *playing = !finished;
  return TUNE_OK;
}

TUNE_RESULT ChannelSoftware::setLoopCount(int count) {
  TUNE_RESULT result = ChannelReal::setLoopCount(count);
  // The codec unit picks a changed count up on the mixer thread.
  mPlayback.mPostedLoopCount = count;
  // Raised after the count is stored, so the change is announced once the new value is there.
  ++mPlayback.mLoopCountChange;
  return result;
}

TUNE_RESULT ChannelSoftware::getDSPHead(DSPI** head) {
  if (!head) return TUNE_ERR_INVALID_PARAM;
  *head = mDSPHead;
  return TUNE_OK;
}

TUNE_RESULT ChannelSoftware::changeGroup(ChannelGroupI* from, ChannelGroupI* to, bool force) {
  if (!carries() || !mDSPHead || !to || (from == to && !force)) return TUNE_OK;
  DSPI* target = to->mDSPMixTarget ? to->mDSPMixTarget : mSystem->mDSPChannelGroupTarget;
  // Groups that fall back to the system's unit may share a target, and then nothing has to move
  // unless forced.
  if (!target || (target == mTarget && !force)) return TUNE_OK;
  if (!mDSPConnection) return TUNE_OK;  // not wired: the next play connects to the new group
  int result = mDSPHead->disconnectAll(false, true);
  // A copy, because the call below takes the old connection and writes the new one into the same
  // member.
  DSPConnectionI* previous = mDSPConnection;
  if (result == TUNE_OK) result = target->addInputQueued(mDSPHead, false, previous, &mDSPConnection);
  if (result == TUNE_OK) mTarget = target;
  return static_cast<TUNE_RESULT>(result);
}

// Pans a direction in the horizontal plane between the two speakers around it; the others stay at
// 0. x points to the right and z to the front.
void ChannelSoftware::speakerLevels3D(float x, float z, float levels[8]) const {
  std::fill(levels, levels + 8, 0.0f);
  const int count = mSystem->mNumSpeakersOrdered;
  if (count < 1) return;
  if (count == 1) {
    levels[mSystem->mSpeakerOrdered[0]->mSpeaker] = 1.0f;
    return;
  }
  // No horizontal direction, as for a source at the listener or straight above: all speakers share
  // it evenly, two of them getting 0.707 each.
  if (x == 0.0f && z == 0.0f) {
    for (int i = 0; i < count; ++i) levels[mSystem->mSpeakerOrdered[i]->mSpeaker] = 1.4142135f / count;
    return;
  }
  // The neighbouring pair whose square angles enclose the direction's, going round once.
  const float angle = SystemI::pseudoAngle(x, z);
  int pair = count - 1;
  for (int i = 0; i < count; ++i) {
    const float from = mSystem->mSpeakerOrdered[i]->mAngle;
    float to = mSystem->mSpeakerOrdered[(i + 1) % count]->mAngle;
    float at = angle;
    // The square angle runs through 8 units per turn, and the pair that closes the circle wraps. A
    // pair from 7 to 1 is read as 7 to 9, and an angle of 0.5 becomes 8.5, which lies inside.
    if (to <= from) to += 8.0f;
    if (at < from) at += 8.0f;
    if (at >= from && at <= to) {
      pair = i;
      break;
    }
  }
  const TUNE_SPEAKERCONFIG* first = mSystem->mSpeakerOrdered[pair];
  const TUNE_SPEAKERCONFIG* second = mSystem->mSpeakerOrdered[(pair + 1) % count];
  const float* a = first->mDirection;
  const float* b = second->mDirection;
  float g1 = 0.0f, g2 = 0.0f;
  // Solves direction = g1 * a + g2 * b. It is zero when the two speakers lie on one line with the
  // listener, and then the other branch is needed. Speakers at 45 degrees left and right with a
  // source dead ahead give 0.707 each.
  const float det = a[0] * b[2] - b[0] * a[2];
  if (first->mPairValid && det != 0.0f) {
    // The direction as a sum of the two speaker directions, scaled to unit power.
    g1 = (x * b[2] - z * b[0]) / det;
    g2 = (a[0] * z - a[2] * x) / det;
    const float norm = std::sqrt(g1 * g1 + g2 * g2);
    if (norm > 0.0f) {
      g1 /= norm;
      g2 /= norm;
    }
  } else {
    // Speakers facing apart: the share follows how far the direction leans to the first.
    const float t = std::clamp(x * a[0] + z * a[2], -1.0f, 1.0f);
    const float root = std::sqrt(2.0f - t * t);
    g1 = (root + t) / 2.0f;
    g2 = (root - t) / 2.0f;
  }
  // A negative gain would mean a direction outside the pair, so it is silenced instead of being
  // played in opposite phase.
  levels[first->mSpeaker] = std::max(g1, 0.0f);
  levels[second->mSpeaker] = std::max(g2, 0.0f);
}

namespace {

// How far each channel of an n-channel 3-D sound turns from the sound's direction, in units of the
// spread angle: the front pair apart, centre and low frequency on the direction, the rear pair
// (and the sides of eight) further round.
float spreadShare(int channel, int channels) {
  static const float kSix[6] = {0.25f, -0.25f, 0.0f, 0.0f, 0.5f, -0.5f};
  static const float kEight[8] = {0.1665f, -0.1665f, 0.0f, 0.0f, 0.5f, -0.5f, 0.3335f, -0.3335f};
  static const float kFour[4] = {0.5f, -0.5f, 0.0f, 0.0f};
  if (channels == 6) return kSix[channel];
  if (channels == 8) return kEight[channel];
  if (channels == 4) return kFour[channel];
  if (channels < 2) return 0.0f;
  // Even steps from 0.5 down to -0.5: three channels get 0.5, 0 and -0.5. The test above keeps a
  // single channel from dividing by zero.
  return (2.0f * channel / static_cast<float>(channels - 1) - 1.0f) * -0.5f;
}

}  // namespace

// Scales the caller's matrix in place, so connection and sends get the same levels. Entries lie
// row by row, speaker r and channel c at r * columns + c.
TUNE_RESULT ChannelSoftware::setLevelMatrix(float* matrix, int columns) {
  if (mParent && (mParent->mFlags & ChannelI::kInputLevels)) {
    for (int r = 0; r < kMaxSpeakers; ++r) {
      for (int c = 0; c < columns; ++c) matrix[r * columns + c] *= mParent->mInputLevels[c];
    }
  }
  const int result = mDSPConnection->setLevels(matrix, columns);
  setSendLevels(matrix, columns);
  return static_cast<TUNE_RESULT>(result);
}

// Works out the matrix the channel would have as a 2-D sound, for update3D() to blend in. It reads
// the parent without a test, so the caller must have one.
int ChannelSoftware::flatLevelMatrix(int channels, float* matrix, int* columns) const {
  const ChannelI* p = mParent;
  const int mode = mSystem->mSpeakerMode == TUNE_SPEAKERMODE_PROLOGIC ? TUNE_SPEAKERMODE_STEREO
                                                                       : mSystem->mSpeakerMode;
  if (p->mLevelMode == ChannelI::kLevelModeSpeakerLevels) {
    // The stored matrix: one row per output speaker.
    const int stored = mSystem->mSpeakerLevelsPool.rowLength();
    for (int r = 0; r < kMaxSpeakers; ++r) {
      for (int c = 0; c < channels; ++c) {
        // Rows past the outputs and columns past the stored row read as silent, since the stored
        // matrix has no entries for them.
        const bool held = p->mLevels && r < mSystem->mOutputChannels && c < stored;
        matrix[r * channels + c] = held ? p->mLevels[r * stored + c] : 0.0f;
      }
    }
    *columns = channels;
    return TUNE_OK;
  }
  float l[8] = {};
  if (p->mLevelMode == ChannelI::kLevelModeSpeakerMix) {
    std::copy(p->mSpeakerMix, p->mSpeakerMix + 8, l);
  } else {
    float left = 0.0f, right = 0.0f;
    panLevels(p->mPan, channels, p->mSpeakerMode, &left, &right);
    const float pair[8] = {left, right, 1.0f, 1.0f, left, right, left, right};
    std::copy(pair, pair + 8, l);
  }
  const uint32_t map = mSound ? mSound->mChannelMap : 0;
  const int layout = (map & 0x10000000u) ? 1 : (map & 0x20000000u) ? 2 : (map & 0x40000000u) ? 3 : 0;
  return DSPI::calculateSpeakerLevels(l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7], mode, channels, layout,
                                      matrix, columns);
}

// Finds the source's direction from the listener, refreshes the frequency for the current Doppler
// factor, then sets the speaker levels and at last the volume. Mono goes through setSpeakerMix();
// several channels get a matrix column each.
TUNE_RESULT ChannelSoftware::update3D() {
  if (!carries() || !mParent || !mParent->is3D()) return TUNE_OK;
  ChannelI* p = mParent;
  const TUNE_LISTENER& listener = mSystem->mListener[0];
  const bool headRelative = (mMode & TUNE_3D_HEADRELATIVE) != 0;
  float d[3];
  // Head-relative positions already are offsets from the listener, so nothing is subtracted.
  for (int i = 0; i < 3; ++i) d[i] = headRelative ? p->mPosition3D[i] : p->mPosition3D[i] - listener.mPosition[i];
  if (mSystem->mInitFlags & kInitLeftHanded) d[2] = -d[2];
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  float x = 0.0f, z = 0.0f;
  // A source exactly at the listener has no direction; x and z stay 0 and the sound is spread
  // evenly.
  if (length > 0.0f) {
    // A head-relative source is placed against the default axes.
    static const TUNE_LISTENER kHead;
    const float* right = headRelative ? kHead.mRight : listener.mRight;
    const float* front = headRelative ? kHead.mFront : listener.mFront;
    x = (d[0] * right[0] + d[1] * right[1] + d[2] * right[2]) / length;
    z = (d[0] * front[0] + d[1] * front[1] + d[2] * front[2]) / length;
  }
  // A unit vector against unit axes can't give more than 1, so a larger value means the listener's
  // axes aren't of unit length. The margin allows for rounding, and the clamp below keeps acos()
  // within its domain.
  if (std::fabs(x) > 1.01f || std::fabs(z) > 1.01f) return TUNE_ERR_INVALID_VECTOR;
  x = std::clamp(x, -1.0f, 1.0f);
  z = std::clamp(z, -1.0f, 1.0f);
  // Degrees away from straight ahead, kept for angleCutoff(), which runs from the setVolume()
  // calls below.
  mAngle3D = std::acos(z) * 57.295776f;
  setFrequency(p->mFrequency);
  // With fewer than two speakers there is nowhere to place the sound, so only the volume is
  // refreshed.
  if (p->mSpeakerMode < TUNE_SPEAKERMODE_STEREO) return setVolume(p->mVolume);

  const int channels = std::clamp(playedChannels(), 1, ChannelI::kNumInputLevels);
  // A mono sound with a spread is heard as two channels that part around its direction.
  const int directions = channels == 1 && p->mSpread != 0.0f ? 2 : channels;
  const bool silentDirection = x == 0.0f && z == 0.0f;
  auto levelsOf = [&](int c, float levels[8]) {
    // With a spread of 90 degrees a stereo pair turns by 45 to either side, as its shares are 0.5
    // and -0.5.
    const float turn = silentDirection ? 0.0f : spreadShare(c, directions) * p->mSpread * kRadiansPerDegree;
    const float cs = std::cos(turn), sn = std::sin(turn);
    // Turning towards -x (the listener's left) for a positive share.
    speakerLevels3D(x * cs - z * sn, x * sn + z * cs, levels);
  };
  const float level = p->m3DLevel;

  if (channels == 1) {
    float mix[8] = {};
    for (int c = 0; c < directions; ++c) {
      float levels[8];
      levelsOf(c, levels);
      // Powers are averaged and the root is taken afterwards. Two directions that both fall on one
      // speaker at level 1 give 0.5 + 0.5, so the loudness stays 1 whatever the spread.
      for (int i = 0; i < 8; ++i) mix[i] += levels[i] * levels[i] / directions;
    }
    for (float& m : mix) m = std::sqrt(m);
    // Low frequencies have no direction, so this level comes from the channel's own speaker mix.
    mix[TUNE_SPEAKER_LOW_FREQUENCY] = p->mSpeakerMix[TUNE_SPEAKER_LOW_FREQUENCY];
    if (level < 1.0f) {
      // Part 2-D: the levels of the present 2-D mode join with the remaining weight.
      float flat[8] = {};
      if (p->mLevelMode == ChannelI::kLevelModeSpeakerMix) {
        std::copy(p->mSpeakerMix, p->mSpeakerMix + 8, flat);
      } else if (p->mLevelMode == ChannelI::kLevelModeSpeakerLevels) {
        // Each speaker's level from its output's row, first column.
        const int stored = mSystem->mSpeakerLevelsPool.rowLength();
        for (int s = 0; p->mLevels && s < TUNE_SPEAKER_MAX; ++s) {
          const int row = p->outputRowOf(s);
          if (row >= 0) flat[s] = p->mLevels[row * stored];
        }
      } else {
        panLevels(p->mPan, 1, p->mSpeakerMode, &flat[0], &flat[1]);
      }
      for (int i = 0; i < 8; ++i) {
        // At a 3-D level of 0.25 a speaker gets a quarter of its placed level and three quarters
        // of its 2-D one.
        if (i != TUNE_SPEAKER_LOW_FREQUENCY) mix[i] = mix[i] * level + flat[i] * (1.0f - level);
      }
    }
    TUNE_RESULT result = setSpeakerMix(mix);
    if (result != TUNE_OK) return result;
    return setVolume(p->mVolume);
  }

  // Several channels: each is placed on its own direction, one column of the level matrix each.
  if (!mDSPConnection) return TUNE_OK;
  const int mode = mSystem->mSpeakerMode == TUNE_SPEAKERMODE_PROLOGIC ? TUNE_SPEAKERMODE_STEREO
                                                                       : mSystem->mSpeakerMode;
  float matrix[kMaxSpeakers * ChannelI::kNumInputLevels] = {};
  for (int c = 0; c < channels; ++c) {
    float levels[8];
    levelsOf(c, levels);
    levels[TUNE_SPEAKER_LOW_FREQUENCY] = p->mSpeakerMix[TUNE_SPEAKER_LOW_FREQUENCY];
    float column[kMaxSpeakers] = {};
    int one = 0;
    // Each channel is passed as a mono sound, so the call fills a single column, which then goes
    // into this channel's place in the matrix.
    const int result = DSPI::calculateSpeakerLevels(levels[0], levels[1], levels[2], levels[3], levels[4],
                                                    levels[5], levels[6], levels[7], mode, 1, 0, column, &one);
    if (result != TUNE_OK) return static_cast<TUNE_RESULT>(result);
    for (int r = 0; r < kMaxSpeakers; ++r) matrix[r * channels + c] = column[r];
  }
  if (level < 1.0f) {
    float flat[kMaxSpeakers * ChannelI::kNumInputLevels] = {};
    int columns = 0;
    const int result = flatLevelMatrix(channels, flat, &columns);
    if (result != TUNE_OK) return static_cast<TUNE_RESULT>(result);
    for (int r = 0; r < kMaxSpeakers; ++r) {
      for (int c = 0; c < channels; ++c) {
        // A flat matrix of another width has its entries elsewhere and can't be read with this
        // index, so it adds silence.
        const float f = columns == channels ? flat[r * channels + c] : 0.0f;
        matrix[r * channels + c] = matrix[r * channels + c] * level + f * (1.0f - level);
      }
    }
  }
  TUNE_RESULT result = setLevelMatrix(matrix, channels);
  if (result != TUNE_OK) return result;
  // Last, since the new angle and distance also change the gain and the lowpass cut-off.
  return setVolume(p->mVolume);
}

// To be called after alloc(), which clears the end and pause times and, for samples in memory, the
// start time as well.
TUNE_RESULT ChannelSoftware::setDSPClockDelay(uint64_t start, uint64_t end, uint64_t pause) {
  // The wavetable plays the schedule of a sample in memory; codec units read the channel's record.
  if (mDSPWaveTable) {
    mDSPWaveTable->mStartTime = start;
    mDSPWaveTable->mEndTime = end;
    mDSPWaveTable->mPauseTime = pause;
  }
  // The start time goes to the wavetable alone; the record takes the end and the pause.
  mPlayback.mEndTime = end;
  mPlayback.mPauseTime = pause;
  return TUNE_OK;
}

}  // namespace TUNE
