/*
 * Moves time forward for groups of animas and folds it into a range by bound modes. All controls
 * read one global millisecond clock; a control moves its time when that clock has changed since
 * its last tick, and raises events on start, stop and reaching a bound. Animas hang in their
 * control's ring, which holds a reference to each, while their pointer back holds none. Both are
 * read from an archive, and animas are created by type id.
 */
#include "engine/sgx/anima.h"

#include <cmath>
#include <limits>

#include "engine/ascii.h"
#include "engine/sgx/anima_key_framed.h"
#include "engine/vfs/archive.h"
#include "engine/vfs/enum_info.h"
#include "framework/float_to_int.h"
#include "platform/kd_attrib.h"

namespace Orix {

namespace {

uint32_t g_animaClock = 0;

const char* const kBoundModeNames[] = {"None", "Const", "Looped", "PingPong", "Once"};
const VFS::TheEnumInfo kBoundModeInfo(kAnimaBoundNone, kAnimaBoundOnce, kBoundModeNames);

// floor(x) as a count; values no int32 holds saturate, NaN gives 0.
int32_t FloorToCount(float x) {
  return Stage::TruncateToInt(std::floor(x));
}

// The wrapping modes put their wrap count in side; an unknown mode passes t through and reports 0,
// as if inside the range.
float ApplyMode(int32_t mode, float t, float start, float end, float bound, int32_t outside, int32_t* side) {
  switch (mode) {
    case kAnimaBoundNone:
      *side = outside;
      return t;
    case kAnimaBoundConst:
    case kAnimaBoundOnce:
      *side = outside;
      return bound;
    case kAnimaBoundLooped:
      return WrapLooped(t, start, end, side);
    case kAnimaBoundPingPong:
      return WrapPingPong(t, start, end, side);
    default:
      *side = 0;
      return t;
  }
}

}  // namespace

const VFS::EnumInfo& AnimaBoundModeNames() {
  return kBoundModeInfo;
}

float WrapLooped(float t, float start, float end, int32_t* count) {
  *count = 0;
  if (start <= t && t <= end) return t;
  float length = end - start;
  if (length == 0.0f) {
    // Nothing to wrap into: the range's only value, reached by one wrap.
    *count = t > end ? 1 : -1;
    return start;
  }
  // For the range 2 to 5, t = 9 gives floor(7 / 3) = 2 wraps and returns 3; t = 1 gives -1 and
  // returns 4.
  float wraps = std::floor((t - start) / length);
  *count = FloorToCount(wraps);
  return t - wraps * length;
}

float WrapPingPong(float t, float start, float end, int32_t* count) {
  // Loops over twice the range, then mirrors the upper half: for 2 to 5, t = 6 lies within 2 to 8,
  // so count is 0 and the result is 10 - 6 = 4.
  float r = WrapLooped(t, start, end + (end - start), count);
  return r > end ? end + end - r : r;
}

float ApplyBounds(const AnimaBoundModes& modes, float t, float start, float end, int32_t* side) {
  if (t < start) return ApplyMode(modes.before, t, start, end, start, -1, side);
  if (t > end) return ApplyMode(modes.after, t, start, end, end, 1, side);
  *side = 0;
  return t;
}

AnimaControl::AnimaControl(float start, float end, const AnimaBoundModes& boundModes)
    : lastTick(AbstractAnima::GetClock()),
      rangeStart(start),
      rangeEnd(end),
      modes(boundModes),
      time(start),
      outTime(start) {}

AnimaControl::~AnimaControl() {
  while (!animas_.IsEmpty()) {
    AbstractAnima* anima = AbstractAnima::From(animas_.next);
    // The release comes last because it may destroy the anima, which must be out of the ring by
    // then.
    anima->control_ = nullptr;
    DLinkedBase::Unlink(anima);
    GCRefable::ReleaseRef(anima);
  }
}

void AnimaControl::Raise(int32_t kind) {
  // A subscriber may drop the last reference to the control; it lives until
  // the dispatch is over. A control nobody holds is not adopted here.
  boost::intrusive_ptr<AnimaControl> keepAlive(GetRefCount() > 0 ? this : nullptr);
  Send(AnimaEvent{this, kind});
}

void AnimaControl::Play() {
  if ((flags & kPlaying) && !(flags & kPaused)) return;
  flags = static_cast<uint8_t>((flags & ~(kPaused | kStopRequested)) | kPlaying);
  // Taking the tick afresh keeps the time spent stopped or paused out of the next wall-clock step.
  lastTick = AbstractAnima::GetClock();
  Raise(kAnimaStarted);
}

void AnimaControl::Stop() {
  if (!(flags & (kPlaying | kPaused))) return;
  flags = static_cast<uint8_t>(flags & ~(kPaused | kPlaying | kStopRequested));
  Raise(kAnimaStopped);
}

void AnimaControl::RequestStop() {
  flags |= kStopRequested;
}

void AnimaControl::Update(float step) {
  const uint32_t now = AbstractAnima::GetClock();
  // Several animas may call this in one frame; only the first call per clock value moves the time.
  if (now == lastTick) return;
  const uint32_t previous = lastTick;
  lastTick = now;
  if (flags & kStopRequested) {
    Stop();
    return;
  }
  if (!(flags & kPlaying) || (flags & kPaused) || step == 0.0f) return;
  // The unsigned difference stays right when the clock wraps: from 4294967290 to 10 is 16 ms, a
  // step of 0.016.
  if (flags & kAbsTime) step = static_cast<float>(now - previous) * 0.001f;

  time += step * playRate;
  int32_t side = 0;
  outTime = ApplyBounds(modes, time, rangeStart, rangeEnd, &side);
  // PingPong's mirrored half counts 0, so time itself runs on past the end: with range 0 to 1,
  // time stays 1.5 while outTime is 0.5. Storing 0.5 back would make it run forward again.
  if (side == 0) return;
  time = outTime;
  const int32_t mode = side < 0 ? modes.before : modes.after;
  if (mode == kAnimaBoundConst) {
    // The stop waits for the next clock value, so the value at the bound is still evaluated in
    // this one.
    flags |= kStopRequested;
  } else if (mode == kAnimaBoundOnce) {
    time = outTime = side > 0 ? rangeStart : rangeEnd;
    flags |= kStopRequested;
  }
  Raise(kAnimaBoundReached);
}

bool AnimaControl::Read(VFS::IOArchive& archive) {
  playRate = 1.0f;
  if (archive.EnterAttribute("PlayRate")) VFS::SerializeValue(archive.GetValueStream(), playRate);
  weight = 1.0f;
  if (archive.EnterAttribute("Weight")) VFS::SerializeValue(archive.GetValueStream(), weight);
  time = 0.0f;
  if (archive.EnterAttribute("Time")) VFS::SerializeValue(archive.GetValueStream(), time);
  SetAbsTime(archive.SerializeBool("AbsTime", IsAbsTime()));
  return ReadClampAndRange(archive, modes, rangeStart, rangeEnd);
}

void AbstractAnima::SetControl(AnimaControl* control) {
  // The ring's reference may be the only one; this keeps the anima alive while it moves between
  // controls.
  boost::intrusive_ptr<AbstractAnima> hold(this);
  if (control_ != nullptr) {
    DLinkedBase::Unlink(this);
    control_ = nullptr;
    GCRefable::ReleaseRef(this);
  }
  control_ = control;
  if (control != nullptr) {
    DLinkedBase::LinkAfter(&control->animas_, this);
    GCRefable::AddRef(this);
  }
}

bool AbstractAnima::Read(VFS::IOArchive& archive) {
  if (!ReadClampAndRange(archive, modes, rangeStart, rangeEnd)) return false;
  return ReadKeyFrames(archive);
}

void AbstractAnima::UpdateClock() {
  SetClock(static_cast<uint32_t>(kdGetTimeUST() / 1000000u));
}

uint32_t AbstractAnima::GetClock() {
  return g_animaClock;
}

void AbstractAnima::SetClock(uint32_t milliseconds) {
  g_animaClock = milliseconds;
}

// True says only that both items were present; when the second is missing, the modes have already
// been read.
bool ReadClampAndRange(VFS::IOArchive& archive, AnimaBoundModes& boundModes, float& start, float& end) {
  // The items are taken in document order whatever their element names.
  if (!archive.NextItem()) return false;
  VFS::ValueIOStream& values = archive.GetValueStream();
  VFS::SerializeValue(values, boundModes.before, kBoundModeInfo);
  VFS::SerializeLiteral(values, " , ");
  VFS::SerializeValue(values, boundModes.after, kBoundModeInfo);
  if (!archive.NextItem()) return false;
  VFS::SerializeValue(values, start);
  VFS::SerializeLiteral(values, " , ");
  VFS::SerializeValue(values, end);
  return true;
}

// The new anima has no keys and no control, and evaluates to 0 until it has both and the control
// plays.
boost::intrusive_ptr<AbstractAnima> CreateAnima(const char* typeId) {
  if (typeId == nullptr) return {};
  if (EqualsNoCase(typeId, "Float.KeyFramed")) return new AnimaKeyFramed<float, float>();
  if (EqualsNoCase(typeId, "Vec2.KeyFramed")) return new AnimaKeyFramed<Vector2, Vector2>();
  if (EqualsNoCase(typeId, "Vec3.KeyFramed")) return new AnimaKeyFramed<Vector3, Vector3>();
  if (EqualsNoCase(typeId, "RGBA.KeyFramed")) return new AnimaKeyFramed<Color, Color>();
  if (EqualsNoCase(typeId, "IntIntFloat.KeyFramed")) return new AnimaKeyFramed<FrameTuple, int>();
  return {};
}

}  // namespace Orix
