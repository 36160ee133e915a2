// The virtual channel's per-frame update: the geometry's occlusion and its fades, the end-delay count-down, the 3-D state
// (distance attenuation, cone gain, doppler), sync points, the real channels' own updates and the
// re-sorting of the channel.
#include <algorithm>
#include <cmath>

#include "sound/core/tune_channel_real.h"
#include "sound/core/tune_channeli.h"
#include "sound/core/tune_sound_types.h"
#include "sound/core/tune_system.h"

namespace TUNE {

namespace {

// In milliseconds: a change of 0.5 thus moves by 0.001 each millisecond.
constexpr float kDefaultOcclusionFadeMs = 500.0f;
constexpr float kSmallestFadeRate = 0.0001f;
constexpr float kSpeedOfSound = 340.0f;
// Keeps the doppler factor above zero for a source that recedes at the speed of sound or faster.
constexpr float kSmallestDoppler = 0.000001f;
constexpr unsigned kLeftHanded = 0x2;  // init flag: a left-handed frame
constexpr double kRadiansToDegrees = 57.29577951308232;

float dot(const float* a, const float* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The rate of a fade that takes the default fade time from `applied` to `target`.
float fadeRate(float target, float applied) {
  return (target - applied) / kDefaultOcclusionFadeMs;
}

// How far a fade at `rate` moves in a millisecond: never so little that it would not end.
float fadeStep(float rate) {
  return std::max(std::fabs(rate), kSmallestFadeRate);
}

// Moves `applied` towards `target` by `step` (the rate's magnitude) without passing it.
float approach(float applied, float target, float step) {
  // Landing exactly on the target matters: update() compares the two for equality to know that the
  // fade has ended.
  if (applied < target) return std::min(applied + step, target);
  return std::max(applied - step, target);
}

}  // namespace

TUNE_RESULT ChannelI::update(uint64_t elapsedMs, bool force) {
  // Put off until the first unpause, where setPaused() clears the flag and runs a forced update
  // for a 3-D channel.
  if (mFlags & kStarting) return TUNE_OK;
  ChannelReal* first = mRealChannel[0];
  if (!first) return TUNE_ERR_INVALID_HANDLE;
  // A paused voice does not fade: force has its occlusion worked out at once and jump to the
  // targets.
  if ((first->mFlags & ChannelReal::kPaused) && (first->mFlags & ChannelReal::kPlaying)) force = true;
  const float t = static_cast<float>(elapsedMs);

  const bool geometryChanged = mSystem->mGeometryMgr.changed();
  updateOcclusionTargets(force, geometryChanged);
  // Occlusion fades towards its targets at the rates set when they changed.
  if (is3D() && (mOcclusionDirect != mOcclusionDirectTarget || mOcclusionReverb != mOcclusionReverbTarget)) {
    float direct = mOcclusionDirectTarget, reverb = mOcclusionReverbTarget;
    if (!force) {
      // At a rate of 0.002 and 20 ms elapsed the step is 0.04, so 0.5 becomes 0.54 on its way to
      // 1.
      direct = approach(mOcclusionDirect, mOcclusionDirectTarget, fadeStep(mOcclusionDirectRate) * t);
      reverb = approach(mOcclusionReverb, mOcclusionReverbTarget, fadeStep(mOcclusionReverbRate) * t);
    }
    set3DOcclusion(direct, reverb);
  }
  if (mFlags & kStopPending) {
    // The delay is unsigned: 30 left with 50 ms elapsed must stop at 0, not wrap round.
    mEndDelay = mEndDelay > elapsedMs ? mEndDelay - static_cast<uint32_t>(elapsedMs) : 0;
  }
  // An error here or in the loop below returns with k3DChanged still set, so the next update works
  // the state out again.
  TUNE_RESULT result = update3DState();
  if (result != TUNE_OK) return result;
  for (int i = 0; i < mNumRealChannels; ++i) {
    if (!mRealChannel[i]) continue;
    result = mRealChannel[i]->update3D();
    if (result != TUNE_OK) return result;
  }
  runSyncPoints();
  if (!(first->mFlags & ChannelReal::kStopped)) {
    for (int i = 0; i < mNumRealChannels; ++i) {
      if (mRealChannel[i]) mRealChannel[i]->update(elapsedMs);
    }
  }
  // Cleared last, because the occlusion request and the 3-D state above both read the flag.
  if ((mFlags & k3DChanged) || geometryChanged) {
    mFlags &= ~k3DChanged;
    return updatePriority();
  }
  return TUNE_OK;
}

// Finds new occlusion targets and the fade rates towards them. With force the geometry answers at
// once; otherwise a request is left and its answer is picked up by a later call, so the targets
// lag behind the position.
void ChannelI::updateOcclusionTargets(bool force, bool geometryChanged) {
  GeometryMgr& geometry = mSystem->mGeometryMgr;
  // is3D() comes first: it is false without a real channel 0, which the next test reads.
  if (!is3D() || (mRealChannel[0]->mMode & TUNE_3D_IGNOREGEOMETRY) || !geometry.initialised()) return;
  bool updated = false;
  // The answer to an earlier request is taken before asking again, so the new request is not
  // turned away by a finished one that waits.
  if (!force) {
    const OcclusionSlot* answer = geometry.takeOcclusion(mIndex);
    // The channel may have been played again since the request: an answer for an older handle is
    // dropped.
    if (answer && answer->handle == mHandleCurrent) {
      mOcclusionDirectTarget = answer->direct;
      mOcclusionReverbTarget = answer->reverb;
      updated = true;
    }
  }
  if ((mFlags & k3DChanged) || geometryChanged || force) {
    const TUNE_LISTENER& listener = mSystem->mListener[0];
    const bool headRelative = (mRealChannel[0]->mMode & TUNE_3D_HEADRELATIVE) != 0;
    float source[3];
    // The geometry is given a world position: a head-relative offset of 2 from a listener at 10
    // becomes 12.
    for (int i = 0; i < 3; ++i) source[i] = headRelative ? listener.mPosition[i] + mPosition3D[i] : mPosition3D[i];
    if (force) {
      updated = geometry.getOcclusion(listener.mPosition, source, &mOcclusionDirectTarget,
                                      &mOcclusionReverbTarget) == TUNE_OK;
    } else {
      geometry.requestOcclusion(mIndex, this, mHandleCurrent, listener.mPosition, source);
    }
  }
  if (!updated) return;
  // The callback gets the targets by address and may change them, so the rates are worked out
  // after it.
  callCallback(kCallbackOcclusion, &mOcclusionDirectTarget, &mOcclusionReverbTarget);
  // A whole change takes the fade time, however far it goes.
  mOcclusionDirectRate = fadeRate(mOcclusionDirectTarget, mOcclusionDirect);
  mOcclusionReverbRate = fadeRate(mOcclusionReverbTarget, mOcclusionReverb);
}

// Takes distance, attenuation and cone gain from the nearest listener looked at. When neither the
// channel nor a listener has moved, the loop skips them all and the last values stand.
TUNE_RESULT ChannelI::update3DState() {
  bool any3D = false;
  for (int i = 0; i < mNumRealChannels; ++i) {
    if (mRealChannel[i] && (mRealChannel[i]->mMode & TUNE_3D)) any3D = true;
  }
  if (!any3D) {
    mDistanceAttenuation = mConeGain = mDopplerFactor = 1.0f;
    return TUNE_OK;
  }
  const uint32_t mode = mRealChannel[0]->mMode;
  const bool headRelative = (mode & TUNE_3D_HEADRELATIVE) != 0;
  float nearest = -1.0f;
  for (int l = 0; l < mSystem->mNumListeners; ++l) {
    const TUNE_LISTENER& listener = mSystem->mListener[l];
    if (!(mFlags & k3DChanged) && !listener.mMoved && !listener.mRotated) continue;
    float r[3];
    for (int i = 0; i < 3; ++i) r[i] = headRelative ? mPosition3D[i] : mPosition3D[i] - listener.mPosition[i];
    if (mSystem->mInitFlags & kLeftHanded) r[2] = -r[2];
    const float d = std::sqrt(dot(r, r));
    if (nearest >= 0.0f && d >= nearest) continue;
    nearest = d;
    mDistance = d;

    float attenuation = 1.0f;
    if (mSystem->mRolloffCallback) {
      attenuation = mSystem->mRolloffCallback(this, d);
    } else if (mode & TUNE_3D_CUSTOMROLLOFF) {
      // Custom points: (distance, gain, unused) triples in ascending distance.
      if (mRolloffPoints && mRolloffCount > 0) {
        const float* last = mRolloffPoints + 3 * (mRolloffCount - 1);
        if (d >= last[0]) {
          attenuation = last[1];
        } else {
          // Nearer than the first point, its gain holds. Between points the gain is interpolated:
          // from (1, 1.0) to (11, 0.5), a distance of 6 gives 0.75.
          attenuation = mRolloffPoints[1];
          for (int p = 0; p + 1 < mRolloffCount; ++p) {
            const float* a = mRolloffPoints + 3 * p;
            const float* b = a + 3;
            if (d >= a[0] && d < b[0]) {
              const float span = b[0] - a[0];
              attenuation = span > 0.0f ? a[1] + (b[1] - a[1]) * (d - a[0]) / span : b[1];
              break;
            }
          }
        }
      }
    } else if (d > mMinDistance) {
      const float clamped = std::min(d, mMaxDistance);
      const float range = mMaxDistance - mMinDistance;
      if (mode & TUNE_3D_LINEARROLLOFF) {
        // Minimum 1, maximum 11, distance 6: (11 - 6) / 10 = 0.5, which the square law below turns
        // into 0.25.
        attenuation = range > 0.0f ? (mMaxDistance - clamped) / range : 0.0f;
      } else if (mode & TUNE_3D_LINEARSQUAREROLLOFF) {
        const float linear = range > 0.0f ? (mMaxDistance - clamped) / range : 0.0f;
        attenuation = linear * linear;
      } else {
        const float scale = mSystem->mRolloffScale;
        // With minimum 1 and scale 1, a distance of 4 gives 1 / (1 + 3) = 0.25. Past the maximum
        // the gain falls no further, as the distance is clamped.
        attenuation = mMinDistance / (mMinDistance + scale * (clamped - mMinDistance));
      }
    }
    mDistanceAttenuation = std::clamp(attenuation, 0.0f, 1.0f);

    mConeGain = 1.0f;
    if (mConeInsideAngle < 360.0f || mConeOutsideAngle < 360.0f) {
      float angle = 0.0f;
      // A source right at the listener has no direction: the angle stays 0 and nothing is divided
      // by zero.
      if (d > 0.0f) {
        const float towardListener[3] = {-r[0] / d, -r[1] / d, -r[2] / d};
        // Rounding can push the product just past 1, where acos gives NaN.
        const float cosine = std::clamp(dot(towardListener, mConeOrientation), -1.0f, 1.0f);
        // Doubled because the cone angles are full widths: a listener 45 degrees off the axis
        // counts as 90.
        angle = static_cast<float>(2.0 * std::acos(static_cast<double>(cosine)) * kRadiansToDegrees);
      }
      if (angle < mConeInsideAngle) {
        mConeGain = 1.0f;
      } else if (angle < mConeOutsideAngle) {
        // Inside 90, outside 180, angle 135: f is 0.5, and an outside volume of 0.2 gives a gain
        // of 0.6.
        const float f = (angle - mConeInsideAngle) / (mConeOutsideAngle - mConeInsideAngle);
        mConeGain = 1.0f - f + f * mConeOutsideVolume;
      } else {
        mConeGain = mConeOutsideVolume;
      }
    }

    if (mSystem->mDopplerScale * mDopplerLevel > 0.0f && mSystem->mNumListeners == 1) {
      float v[3];
      for (int i = 0; i < 3; ++i)
        v[i] = headRelative ? mVelocity3D[i] : mVelocity3D[i] - listener.mVelocity[i];
      // Positive when the source moves away, which lowers the factor: receding at 34 with the
      // scales at 1 gives (340 - 34) / 340 = 0.9.
      const float speed = d > 0.0f ? dot(v, r) / d : 0.0f;
      const float c = kSpeedOfSound * mSystem->mDistanceFactor;
      mDopplerFactor = std::max((c - speed * mSystem->mDopplerScale) / c, kSmallestDoppler);
    }
  }
  return TUNE_OK;
}

}  // namespace TUNE
