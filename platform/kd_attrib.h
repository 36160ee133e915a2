// Environment and platform attributes, time and the thin maths wrappers.
#pragma once

#include "platform/kd_base.h"

// Integer attributes: scale factor, screen long and short side in pixels.
enum : KDint {
  KD_ATTRIB_SCALE = 42,
  KD_ATTRIB_SCREEN_LONG_SIDE = 43,
  KD_ATTRIB_SCREEN_SHORT_SIDE = 44,
};
// String attributes: vendor, version, platform description.
enum : KDint {
  KD_ATTRIB_VENDOR = 39,
  KD_ATTRIB_VERSION = 40,
  KD_ATTRIB_PLATFORM = 41,
};

// 0, or -1 for an unknown attribute (value untouched).
KDint kdQueryAttribi(KDint attribute, KDint32* value);
// The string, or null for an unknown attribute.
const KDchar* kdQueryAttribcv(KDint attribute);
// An environment attribute ("KD_APP_PATH", "KD_DATA_PATH", "KD_UDID",
// "KD_ATTRIB_PLATFORM", or a user-defaults key such as "KD_LOCALE"): the
// process environment first; null when there is none. The string stays valid
// for the life of the process, whatever is set under that name later.
const KDchar* envGet(const KDchar* name);

// The platform's scale factor (1.0).
KDfloat32 platformScaleFactor();

// Nanoseconds of a monotonic clock.
KDust kdGetTimeUST();
// Seconds since the epoch, also stored through `out` when it is not null.
KDtime kdTime(KDtime* out);
struct KDTm {
  KDint32 tm_sec;
  KDint32 tm_min;
  KDint32 tm_hour;
  KDint32 tm_mday;
  KDint32 tm_mon;
  KDint32 tm_year;
  KDint32 tm_wday;
  KDint32 tm_yday;
};
// The broken-down UTC time; null when the time cannot be represented.
KDTm* kdGmtime_r(const KDtime* time, KDTm* out);
// Reads the clock's time base and seeds the C library's random generator.
void timebaseInit();
// Greatest common divisor by the binary algorithm (0 and n give n).
KDuint64 timebaseGcd(KDuint64 a, KDuint64 b);

KDfloat32 kdFabsf(KDfloat32 x);
KDfloat32 kdSqrtf(KDfloat32 x);
KDfloat32 kdFloorf(KDfloat32 x);
KDfloat32 kdCeilf(KDfloat32 x);
KDfloat32 kdPowf(KDfloat32 x, KDfloat32 y);
KDfloat32 kdSinf(KDfloat32 x);
KDfloat32 kdCosf(KDfloat32 x);
// floor(x + 0.5); NaN and infinities unchanged.
KDfloat32 kdRoundf(KDfloat32 x);
// |i|; the most negative integer is returned unchanged.
KDint kdAbs(KDint i);
KDint kdStrtol(const KDchar* string, KDchar** end, KDint base);
KDuint kdStrtoul(const KDchar* string, KDchar** end, KDint base);
