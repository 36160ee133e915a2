/*
 * Checks the small services of the kd layer against fixed values: attributes and settings,
 * rounding and number parsing, error codes, clocks and calendar, and threads. Most tests are
 * tables of cases run through one call. The settings tests change the process environment and the
 * user defaults, which outlive a test, so they remove the names they set. The error tests work on
 * errno and the kd error code and set both before each call. The thread tests hand a struct to a
 * worker and use its mutex and condition to learn when the worker has filled it in.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/kd.h"
#include "standin/user_defaults.h"

namespace {

TEST(Attributes, IntegerAttributesOfAPhoneAtScale1) {
  struct Case {
    KDint attribute;
    KDint result;
    KDint32 value;
  };
  // The value starts as -7 so that a failed query can be told from one that wrote something:
  // attributes 41 and 45 must return -1 and leave -7 in place.
  for (Case c : {Case{KD_ATTRIB_SCALE, 0, 1}, Case{KD_ATTRIB_SCREEN_LONG_SIDE, 0, 480},
                 Case{KD_ATTRIB_SCREEN_SHORT_SIDE, 0, 320}, Case{41, -1, -7}, Case{45, -1, -7}}) {
    KDint32 value = -7;
    EXPECT_EQ(kdQueryAttribi(c.attribute, &value), c.result) << c.attribute;
    EXPECT_EQ(value, c.value) << c.attribute;
  }
}

TEST(Attributes, StringAttributes) {
  EXPECT_STREQ(kdQueryAttribcv(KD_ATTRIB_VENDOR), "Velmora");
  EXPECT_STREQ(kdQueryAttribcv(KD_ATTRIB_VERSION), "1.0.1 (Compiled Apr 21 2011 16:09:02)");
  const char* platform = kdQueryAttribcv(KD_ATTRIB_PLATFORM);
  ASSERT_NE(platform, nullptr);
  // rfind with position 0 can match just at the start, which makes this a prefix test. The text
  // between the brackets depends on the host, so only the shape is checked.
  EXPECT_EQ(std::string(platform).rfind("Linux (", 0), 0u) << platform;
  EXPECT_NE(std::string(platform).find(") v"), std::string::npos) << platform;
  EXPECT_EQ(kdQueryAttribcv(42), nullptr);
}

// While the variable is set the environment wins. Once it is unset, the same name falls back to
// the platform attribute.
TEST(Attributes, EnvironmentFirstThenTheHost) {
  setenv("KD_ATTRIB_PLATFORM", "from the environment", 1);
  EXPECT_STREQ(envGet("KD_ATTRIB_PLATFORM"), "from the environment");
  unsetenv("KD_ATTRIB_PLATFORM");
  EXPECT_STREQ(envGet("KD_ATTRIB_PLATFORM"), kdQueryAttribcv(KD_ATTRIB_PLATFORM));
  // EXPECT_STREQ takes two null pointers as equal, so this holds whether or not the variable is
  // set.
  EXPECT_STREQ(envGet("KD_DATA_PATH"), std::getenv("KD_DATA_PATH"));
  const char* udid = envGet("KD_UDID");
  ASSERT_NE(udid, nullptr);
  EXPECT_GT(std::string(udid).size(), 0u);
  EXPECT_EQ(envGet("KD_NOT_A_SETTING"), nullptr);
  EXPECT_EQ(envGet(nullptr), nullptr);
}

// A value read earlier stays readable when the same name is set again, from
// the user defaults or from the process environment.
TEST(Attributes, ValuesStayValidWhenTheNameIsSetAgain) {
  standin::UserDefaults& defaults = standin::UserDefaults::standard();
  defaults.setString("KD_TEST_SETTING", "first value");
  const char* first = envGet("KD_TEST_SETTING");
  // 200 characters do not fit where the short first value was, so a pointer into a string that is
  // overwritten in place would be left dangling.
  defaults.setString("KD_TEST_SETTING", std::string(200, 'x'));
  const char* second = envGet("KD_TEST_SETTING");
  EXPECT_STREQ(first, "first value");
  EXPECT_EQ(std::string(second), std::string(200, 'x'));
  defaults.removeObject("KD_TEST_SETTING");
  EXPECT_STREQ(first, "first value");

  setenv("KD_TEST_SETTING", "from the environment", 1);
  const char* fromEnvironment = envGet("KD_TEST_SETTING");
  // The longer value and the unset after it may both change the storage getenv points into, so
  // envGet must hand out text that does not depend on it.
  setenv("KD_TEST_SETTING", std::string(300, 'y').c_str(), 1);
  unsetenv("KD_TEST_SETTING");
  EXPECT_STREQ(fromEnvironment, "from the environment");
  // Null, because the name is by now gone from the user defaults as well as from the environment.
  EXPECT_EQ(envGet("KD_TEST_SETTING"), nullptr);
}

TEST(Attributes, LocaleComesFromTheUserDefaults) {
  // The environment is asked first, so a value left there would hide the one from the user
  // defaults.
  unsetenv("KD_LOCALE");
  const char* locale = envGet("KD_LOCALE");
  ASSERT_NE(locale, nullptr);
  EXPECT_GT(std::string(locale).size(), 1u);
}

TEST(Maths, RoundfAndAbsEdges) {
  // Halves go up towards plus infinity, not away from zero: 2.5 gives 3 but -2.5 gives -2, where
  // std::round would give -3. The comparison does not tell 0 from -0.
  EXPECT_EQ(kdRoundf(-0.5f), 0.0f);
  EXPECT_EQ(kdRoundf(2.5f), 3.0f);
  EXPECT_EQ(kdRoundf(-2.5f), -2.0f);
  EXPECT_EQ(kdRoundf(INFINITY), INFINITY);
  EXPECT_EQ(kdRoundf(-INFINITY), -INFINITY);
  EXPECT_TRUE(std::isnan(kdRoundf(NAN)));
  // INT_MIN has no positive counterpart in an int, so it comes back unchanged and a caller can
  // still get a negative number.
  EXPECT_EQ(kdAbs(INT_MIN), INT_MIN);
  EXPECT_EQ(kdAbs(-5), 5);
  // One more than INT_MAX is clamped to INT_MAX and does not wrap to a negative number.
  EXPECT_EQ(kdStrtol("2147483648", nullptr, 10), INT_MAX);
  EXPECT_EQ(kdStrtoul("ff", nullptr, 16), 255u);
}

// A negative result sets the kd error from errno and is passed on. EINVAL and EPIPE in the table
// both come out as KD_EACCES.
TEST(Errors, ErrnoMapsBySymbolicName) {
  struct Case {
    int error;
    KDint code;
  };
  for (Case c :
       {Case{EPERM, KD_EPERM}, Case{ENOENT, KD_ENOENT}, Case{EIO, KD_EIO}, Case{EBADF, KD_EBADF},
        Case{EAGAIN, KD_EAGAIN}, Case{ENOMEM, KD_ENOMEM}, Case{EBUSY, KD_EBUSY}, Case{EEXIST, KD_EEXIST},
        Case{EISDIR, KD_EISDIR}, Case{EMFILE, KD_EMFILE}, Case{EFBIG, KD_EFBIG}, Case{ENOSPC, KD_ENOSPC},
        Case{EDEADLK, KD_EDEADLK}, Case{ENAMETOOLONG, KD_ENAMETOOLONG}, Case{ENOSYS, KD_ENOSYS},
        Case{EINVAL, KD_EACCES}, Case{EPIPE, KD_EACCES}}) {
    // Cleared for each case, so that a code left by the case before cannot pass for this one.
    kdSetError(0);
    errno = c.error;
    EXPECT_EQ(errnoToKdError(-1), -1);
    EXPECT_EQ(kdGetError(), c.code) << c.error;
  }
  // A result of 0 is success: errno still holds ENOENT, yet the kd error must stay at 99.
  kdSetError(99);
  errno = ENOENT;
  EXPECT_EQ(errnoToKdError(0), 0);
  EXPECT_EQ(kdGetError(), 99);
}

TEST(Time, MonotonicAndCalendar) {
  KDust first = kdGetTimeUST();
  KDust second = kdGetTimeUST();
  // Two readings may fall in the same tick, so equal is allowed.
  EXPECT_LE(first, second);
  KDtime stored = 0;
  KDtime now = kdTime(&stored);
  EXPECT_EQ(now, stored);
  EXPECT_GT(now, 1600000000);
}

TEST(Time, GmtimeParts) {
  struct Case {
    KDtime time;
    KDTm parts;
  };
  // The second case is 2000-02-29 12:04:05 UTC, a leap day in a century year. Months count from 0,
  // years from 1900 and weekdays from Sunday, giving 1, 100 and 2 (Tuesday); the day of the year
  // is 31 + 28 = 59.
  for (Case c :
       {Case{0, KDTm{0, 0, 0, 1, 0, 70, 4, 0}}, Case{951825845, KDTm{5, 4, 12, 29, 1, 100, 2, 59}}}) {
    KDTm parts{};
    ASSERT_EQ(kdGmtime_r(&c.time, &parts), &parts);
    EXPECT_EQ(std::vector<KDint32>({parts.tm_sec, parts.tm_min, parts.tm_hour, parts.tm_mday, parts.tm_mon,
                                    parts.tm_year, parts.tm_wday, parts.tm_yday}),
              std::vector<KDint32>({c.parts.tm_sec, c.parts.tm_min, c.parts.tm_hour, c.parts.tm_mday,
                                    c.parts.tm_mon, c.parts.tm_year, c.parts.tm_wday, c.parts.tm_yday}))
        << c.time;
  }
}

TEST(Time, BinaryGcd) {
  struct Case {
    KDuint64 a, b, gcd;
  };
  // With one side 0 the other is the answer. The last case, 2^40 and 3 * 2^20, shares nothing but
  // the factor 2^20, beyond what 32 bits hold on one side.
  for (Case c : {Case{0, 5, 5}, Case{5, 0, 5}, Case{12, 18, 6}, Case{1, 1, 1}, Case{125, 1000000000, 125},
                 Case{KDuint64{1} << 40, KDuint64{3} << 20, KDuint64{1} << 20}}) {
    EXPECT_EQ(timebaseGcd(c.a, c.b), c.gcd) << c.a << " " << c.b;
  }
}

// The mutex guards ready and self. The tests give the first two members by position, so their
// order matters.
struct Shared {
  KDThreadMutex* mutex;
  KDThreadCond* cond;
  bool ready = false;
  KDThread* self = nullptr;
};

void* worker(void* argument) {
  auto* shared = static_cast<Shared*>(argument);
  kdThreadMutexLock(shared->mutex);
  // Stored before ready is set and under the same mutex, so whoever sees ready true also sees
  // self.
  shared->self = kdThreadSelf();
  shared->ready = true;
  kdThreadCondSignal(shared->cond);
  kdThreadMutexUnlock(shared->mutex);
  return argument;
}

TEST(Threads, JoinGivesTheResultAndConditionsWake) {
  Shared shared{kdThreadMutexCreate(nullptr), kdThreadCondCreate(nullptr)};
  ASSERT_NE(shared.mutex, nullptr);
  ASSERT_NE(shared.cond, nullptr);
  KDThread* thread = kdThreadCreate(nullptr, worker, &shared);
  ASSERT_NE(thread, nullptr);
  // The lock is held while ready is tested, so the signal cannot slip in between the test and the
  // wait. The loop copes with a worker that signalled earlier and with wakeups without a signal.
  kdThreadMutexLock(shared.mutex);
  while (!shared.ready) kdThreadCondWait(shared.cond, shared.mutex);
  kdThreadMutexUnlock(shared.mutex);
  void* result = nullptr;
  EXPECT_EQ(shared.self, thread);
  // The join comes before the condition and mutex are freed, since the worker may still be leaving
  // its unlock. It returns the worker's argument, here &shared.
  EXPECT_EQ(kdThreadJoin(thread, &result), 0);
  EXPECT_EQ(result, &shared);
  EXPECT_EQ(kdThreadCondFree(shared.cond), 0);
  EXPECT_EQ(kdThreadMutexFree(shared.mutex), 0);
}

TEST(Threads, MainThreadHasItsRecord) {
  EXPECT_NE(kdThreadSelf(), nullptr);
}

// A detached thread cannot be joined, so ready is the only sign that the worker ran.
TEST(Threads, DetachedThreadFreesItsOwnRecord) {
  Shared shared{kdThreadMutexCreate(nullptr), kdThreadCondCreate(nullptr)};
  KDThreadAttr* attr = kdThreadAttrCreate();
  ASSERT_EQ(kdThreadAttrSetDetachState(attr, KD_THREAD_CREATE_DETACHED), 0);
  EXPECT_EQ(kdThreadAttrSetDetachState(attr, 5), -1);
  ASSERT_NE(kdThreadCreate(attr, worker, &shared), nullptr);
  // The attributes are needed just for the creation and may be freed while the thread runs.
  kdThreadAttrFree(attr);
  kdThreadMutexLock(shared.mutex);
  while (!shared.ready) kdThreadCondWait(shared.cond, shared.mutex);
  kdThreadMutexUnlock(shared.mutex);
  // The record goes with the thread; the leak checker would report it otherwise.
  kdThreadMutexLock(shared.mutex);
  kdThreadMutexUnlock(shared.mutex);
  kdThreadCondFree(shared.cond);
  kdThreadMutexFree(shared.mutex);
}

}  // namespace
