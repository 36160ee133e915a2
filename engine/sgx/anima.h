// Animas: values that are functions of time. An anima has no clock of its
// own; it reads the time of the AnimaControl it is attached to, and one
// control drives every anima of a group of tracks, so they play, pause and
// loop together. The controls read one global millisecond clock that the
// application advances once a frame.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <typeinfo>

#include "engine/dlinked.h"
#include "engine/generator.h"
#include "framework/gc_refable.h"

namespace VFS {
class EnumInfo;
class IOArchive;
}  // namespace VFS

namespace Orix {

// How a time outside a range is treated (the file names are "None", "Const",
// "Looped", "PingPong" and "Once").
enum AnimaBoundMode : int32_t {
  kAnimaBoundNone = 0,
  kAnimaBoundConst = 1,
  kAnimaBoundLooped = 2,
  kAnimaBoundPingPong = 3,
  kAnimaBoundOnce = 4,
};

struct AnimaBoundModes {
  int32_t before = kAnimaBoundConst;
  int32_t after = kAnimaBoundConst;
};

// The name table of the bound modes; unknown names read as "None".
const VFS::EnumInfo& AnimaBoundModeNames();

// t folded into [start, end]; count is the number of whole ranges moved.
// A range of zero length gives start, with a count of one wrap toward t.
float WrapLooped(float t, float start, float end, int32_t* count);
// t reflected back and forth over [start, end], one count per full period
// (twice the range). A range of zero length gives start.
float WrapPingPong(float t, float start, float end, int32_t* count);
// t with the bound modes applied; side is -1 / +1 below / above the range
// (the wrap count for "Looped" and "PingPong"), 0 inside it.
float ApplyBounds(const AnimaBoundModes& modes, float t, float start, float end, int32_t* side);

class AnimaControl;

enum AnimaEventKind : int32_t {
  kAnimaStarted = 1,
  kAnimaStopped = 2,
  kAnimaBoundReached = 4,
};

struct AnimaEvent {
  AnimaControl* control = nullptr;
  int32_t kind = 0;
};

class AbstractAnima;

class AnimaControl : public GCRefable, public Generator<AnimaEvent> {
 public:
  enum Flag : uint8_t {
    kAbsTime = 1,  // advance by wall-clock time instead of the passed step
    kPaused = 2,
    kPlaying = 4,
    kStopRequested = 8,
  };

  AnimaControl(float rangeStart, float rangeEnd, const AnimaBoundModes& modes);
  // Detaches every anima still attached.
  ~AnimaControl() override;

  // Starts or resumes; the time is not reset.
  void Play();
  void Stop();
  // Stops at the next update that falls on a new clock value.
  void RequestStop();
  // Advances once per clock value, whoever calls it; step is in seconds.
  void Update(float step);

  // Reads "PlayRate", "Weight", "Time", "AbsTime" and the clamp-and-range block.
  bool Read(VFS::IOArchive& archive);

  bool IsPlaying() const { return (flags & kPlaying) != 0; }
  bool IsPaused() const { return (flags & kPaused) != 0; }
  bool IsAbsTime() const { return (flags & kAbsTime) != 0; }
  void SetAbsTime(bool on) { flags = static_cast<uint8_t>(on ? flags | kAbsTime : flags & ~kAbsTime); }
  // The animas attached, as a ring of AbstractAnima nodes (newest first).
  const DLinkedBase& GetAnimas() const { return animas_; }

  uint8_t flags = kPaused;
  uint32_t lastTick;
  float playRate = 1.0f;
  float weight = 1.0f;
  float rangeStart;
  float rangeEnd;
  AnimaBoundModes modes;
  float time;
  float outTime;

 private:
  friend class AbstractAnima;
  void Raise(int32_t kind);

  DLinkedBase animas_;  // holds one reference on each anima
};

class AbstractAnima : public GCRefable, public DLinked<AbstractAnima, 0> {
 public:
  AbstractAnima() = default;
  AbstractAnima(const AbstractAnima&) = delete;
  AbstractAnima& operator=(const AbstractAnima&) = delete;
  ~AbstractAnima() override = default;

  // True when the anima's values are of that type.
  virtual bool IsOfType(const std::type_info& type) const = 0;
  // Writes the current value into out (a value of the anima's type) and
  // returns the control's weight, or returns 0 and writes nothing.
  virtual float Evaluate(float step, void* out) = 0;
  virtual bool ReadKeyFrames(VFS::IOArchive& archive) = 0;

  // Moves the anima to another control (or to none); the control's ring
  // holds the reference that keeps the anima alive.
  void SetControl(AnimaControl* control);
  AnimaControl* GetControl() const { return control_; }

  // The clamp-and-range block, then the key frames.
  bool Read(VFS::IOArchive& archive);

  // The global anima clock, in milliseconds; the one value every control
  // reads. UpdateClock takes it from the platform's time once a frame;
  // SetClock puts it anywhere (tests, replays).
  static void UpdateClock();
  static uint32_t GetClock();
  static void SetClock(uint32_t milliseconds);

  float rangeStart = 0.0f;
  float rangeEnd = 0.0f;
  AnimaBoundModes modes;

 private:
  friend class AnimaControl;
  AnimaControl* control_ = nullptr;  // no reference held
};

// Reads the bound-mode pair and the range from the next two child items.
bool ReadClampAndRange(VFS::IOArchive& archive, AnimaBoundModes& modes, float& start, float& end);

// A new anima of the type id ("Float.KeyFramed", "Vec2.KeyFramed",
// "Vec3.KeyFramed", "RGBA.KeyFramed", "IntIntFloat.KeyFramed", any letter
// case), or an empty reference.
boost::intrusive_ptr<AbstractAnima> CreateAnima(const char* typeId);

}  // namespace Orix
