/*
 * Tracks where an unheard voice would be. alloc() zeroes the position state and queues the head
 * unit into the group's target; update() then turns elapsed milliseconds into samples, and
 * advancePosition() applies the loops or calls finish(), whose cleared flags are what isPlaying()
 * reads. The loop region and count live in mPlayback, filled by the base class's setters. init()
 * can succeed without making a head, so the wiring code tests mDSPHead for null.
 */
#include "sound/core/tune_channel_emulated.h"

#include "sound/core/tune_channelgroupi.h"
#include "sound/core/tune_channeli.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_system.h"
#include "sound/dsp/tune_dspi.h"

namespace TUNE {

namespace {

constexpr char kHeadUnitName[] = "EmulatedChannel DSPHead Unit";

}  // namespace

TUNE_RESULT ChannelEmulated::init(int index, SystemI* system, Output* output) {
  TUNE_RESULT result = ChannelReal::init(index, system, output);
  // Set before the early return, so that reverse play is within range even where no head is made.
  mMinFrequency = -mMaxFrequency;
  if (result != TUNE_OK || !system || (system->mInitFlags & TUNE_INIT_NO_SOFTWARE)) return result;
  // A head of its own keeps a unit added to a virtual channel wired into the group's target.
  TUNE_DSP_DESCRIPTION_EX head = SystemI::unitDescription(kHeadUnitName, kDSPCategoryFilter);
  result = system->createDSPInternal(&head, &mDSPHead);
  if (result != TUNE_OK) return result;
  mDSPHead->setUserData(this);
  return TUNE_OK;
}

TUNE_RESULT ChannelEmulated::close() {
  // stop() has to come first, as it unhooks the head that is released next.
  TUNE_RESULT result = stop();
  if (mDSPHead) mDSPHead->release(false);
  mDSPHead = nullptr;
  return result;
}

DSPI* ChannelEmulated::groupTarget(ChannelGroupI* group) const {
  if (group && group->mDSPMixTarget) return group->mDSPMixTarget;
  return mSystem ? mSystem->mDSPChannelGroupTarget : nullptr;
}

TUNE_RESULT ChannelEmulated::alloc() {
  mPosition = 0;
  mDirection = 0;
  mRemainderUs = 0;
  TUNE_RESULT result = ChannelReal::alloc();
  if (result != TUNE_OK || !mDSPHead) return result;
  DSPI* target = groupTarget(mParent ? mParent->mChannelGroup : nullptr);
  // No target is no failure: the position can be tracked without any wiring.
  if (!target) return TUNE_OK;
  int wired = mDSPHead->disconnectAll(true, false);
  if (wired == TUNE_OK) wired = target->addInputQueued(mDSPHead, false, nullptr, nullptr);
  if (wired == TUNE_OK) mTarget = target;
  return static_cast<TUNE_RESULT>(wired);
}

TUNE_RESULT ChannelEmulated::stop() {
  if (mDSPHead) {
    mDSPHead->clearFlags(kDSPFlagActive);
    mDSPHead->disconnectAll(false, true);
    mTarget = nullptr;
  }
  // As a heard voice's stop does: the channel's reverb records start over.
  if (mParent) mParent->resetReverbProperties();
  return ChannelReal::stop();
}

TUNE_RESULT ChannelEmulated::changeGroup(ChannelGroupI* from, ChannelGroupI* to, bool force) {
  if (!mDSPHead || !mTarget || !to || (from == to && !force)) return TUNE_OK;
  DSPI* target = groupTarget(to);
  // Two groups without a mix target of their own share the system's, so a move between them needs
  // no rewiring.
  if (!target || (target == mTarget && !force)) return TUNE_OK;
  int result = mDSPHead->disconnectAll(false, true);
  if (result == TUNE_OK) result = target->addInputQueued(mDSPHead, false, nullptr, nullptr);
  if (result == TUNE_OK) mTarget = target;
  return static_cast<TUNE_RESULT>(result);
}

TUNE_RESULT ChannelEmulated::setFrequency(float frequency) {
  mFrequency = frequency < 0.0f ? -frequency : frequency;
  // In a bidirectional loop a positive frequency leaves the direction alone, since the voice may
  // be on its way back.
  if (frequency < 0.0f)
    mDirection = 1;
  else if (!(mMode & TUNE_LOOP_BIDI))
    mDirection = 0;
  return TUNE_OK;
}

TUNE_RESULT ChannelEmulated::update(uint64_t elapsedMs) {
  if (!(mFlags & kPlaying) || (mFlags & kPaused) || !mParent) return TUNE_OK;
  if (!(mParent->mFlags & ChannelI::kVirtual) && (mParent->mFlags & ChannelI::kVirtualWhileStarting)) {
    return TUNE_OK;
  }
  if (mMode & TUNE_VIRTUAL_PLAYFROMSTART) return TUNE_OK;
  if (mSystem && mParent->mDSPClockStart > mSystem->getSampleClock()) return TUNE_OK;

  // Whole samples of the elapsed time; the fraction carries over to the next update.
  const auto rate = static_cast<uint64_t>(mFrequency * mParent->mDopplerFactor);
  // The remainder counts thousandths of a sample: 44100 Hz over 16 ms gives 705600, so 705 samples
  // and 600 carried; the next 16 ms give 706200, so 706 samples.
  const uint64_t scaled = rate * elapsedMs + mRemainderUs;
  const uint64_t advance = scaled / 1000;
  mRemainderUs = scaled % 1000;
  if (mDirection == 0) {
    mPosition += advance;
  } else {
    // The position is unsigned, so going below zero would wrap to a huge value.
    mPosition = mPosition > advance ? mPosition - advance : 0;
  }
  advancePosition();
  if (mDirection == 0) mPlayback.publishPlayed(mPosition);
  return TUNE_OK;
}

void ChannelEmulated::advancePosition() {
  if (!mSound) return;
  const uint64_t length = mSound->mLength;
  // A loop of zero length would not move the position in the turns below. When the count reaches 0
  // inside the region, the next update takes the non-looping branch and plays on to the sound's
  // end.
  const bool loops =
      (mMode & (TUNE_LOOP_NORMAL | TUNE_LOOP_BIDI)) && mPlayback.mLoopCount != 0 && mPlayback.mLoopLength > 0;
  if (!loops) {
    if (mDirection == 0 && mPosition >= length) {
      mPosition = length;
      finish();
    } else if (mDirection == 1 && mPosition == 0) {
      finish();
    }
    return;
  }
  const uint64_t start = mPlayback.mLoopStart;
  const uint64_t loopLength = mPlayback.mLoopLength;
  const uint64_t end = start + loopLength;
  bool ranOut = false;
  // One long update can pass several turns. With a loop from 1000 to 5000, count 1 and position
  // 9500, one turn gives 5500 and count 0; the second pass runs out and parks the voice at 5000.
  while (mDirection == 0 ? mPosition >= end : mPosition <= start) {
    if (mPlayback.mLoopCount == 0) {
      ranOut = true;
      break;
    }
    if (mMode & TUNE_LOOP_BIDI) {
      // Reflected at the loop end it passed.
      if (mDirection == 0) {
        const uint64_t over = mPosition - end;
        mPosition = over < loopLength ? end - over : start;
      } else {
        const uint64_t under = start - mPosition;
        mPosition = under < loopLength ? start + under : end;
      }
      mDirection ^= 1;
    } else if (mDirection == 0) {
      mPosition -= loopLength;
      mPlayback.mTurnedFrames += loopLength;
    } else {
      mPosition += loopLength;
    }
    // A negative count is left as it is and so loops without end.
    if (mPlayback.mLoopCount > 0) --mPlayback.mLoopCount;
    if (mDirection == 0 ? mPosition < end : mPosition > start) break;
  }
  if (ranOut) {
    mPosition = mDirection == 0 ? end : start;
    finish();
  }
}

void ChannelEmulated::finish() {
  // Allocated counts as playing until the voice is done, as a heard voice's does: both go, so
  // that the channel reports its end and gives the voice back.
  mFlags &= ~(kAllocated | kPlaying);
}

TUNE_RESULT ChannelEmulated::setPosition(uint32_t position, uint32_t unit) {
  uint64_t pcm = 0;
  TUNE_RESULT result = toPCM(position, unit, &pcm);
  if (result != TUNE_OK) return result;
  // A place past the end becomes the end here, where ChannelSoftware refuses it.
  if (mSound && pcm > mSound->mLength) pcm = mSound->mLength;
  mPosition = pcm;
  return TUNE_OK;
}

TUNE_RESULT ChannelEmulated::getPosition(uint32_t* position, uint32_t unit) {
  return fromPCM(static_cast<uint32_t>(mPosition), unit, position);
}

TUNE_RESULT ChannelEmulated::getDSPHead(DSPI** head) {
  if (!head) return TUNE_ERR_INVALID_PARAM;
  *head = mDSPHead;
  return TUNE_OK;
}

}  // namespace TUNE
