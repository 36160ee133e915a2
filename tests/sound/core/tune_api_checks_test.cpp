// The checks of the public entry points, in one table: each entry refuses a missing object (and a
// system that is not among the live ones) before anything is touched, and the system then refuses
// what its own state and the arguments forbid, in the order of its checks.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "sound/core/tune.h"
#include "sound/core/tune_channeli.h"
#include "sound/core/tune_sound_types.h"
#include "tests/sound/core/tune_sound_test_support.h"

namespace tunetest {
namespace {

using TUNE::Channel;
using TUNE::ChannelGroup;
using TUNE::Sound;
using TUNE::SoundGroup;
using TUNE::System;

// Builds tables of calls into the public C entry points, each with the result code it must return,
// and runs them all in one loop. The fixture sets up systems in four states (ready, without
// channels, never initialised, released) and two handles to one channel, one stale and one live.
// Two helpers produce the rows shared by bad systems and bad channel handles, and the test adds
// rows of its own. A row holds its call as a closure, so nothing is called until the loop runs.
// Afterwards the test checks that the refused calls left the fixture's out values and the live
// channel alone.
struct EntryCase {
  std::string call;
  std::function<TUNE_RESULT()> run;
  TUNE_RESULT expected;
};

// Holds everything the closures refer to. They reach the members through the fixture pointer or by
// reference, so the rows may only run while the fixture is alive, which is the case inside a test
// body.
class PublicEntryTest : public ::testing::Test {
 protected:
  // An ASSERT that fails here leaves SetUp at once, and googletest then skips the test body but
  // still calls TearDown. The members therefore start as null, and TearDown tests each system
  // before releasing it.
  void SetUp() override {
    mPath = temporaryPath("api_checks.wav");
    // 2000 mono samples at 24000 Hz last about 83 ms. The sounds made from them loop, and no row
    // updates mReady, so the live channel is not expected to run out during the test.
    writeWholeFile(mPath, pcm16Wav(std::vector<int16_t>(2000, 300), 1, 24000));
    mReady = started(8);
    mSilent = started(0);
    ASSERT_EQ(TUNE_System_Create(&mCreated), TUNE_OK);
    ASSERT_EQ(TUNE_System_CreateSound(mReady, mPath.c_str(), TUNE_LOOP_NORMAL, nullptr, &mSound), TUNE_OK);
    // mSilent gets a sound of its own, so that the row that plays on it can only fail for lack of
    // channels and not because the sound belongs to another system.
    ASSERT_EQ(TUNE_System_CreateSound(mSilent, mPath.c_str(), TUNE_LOOP_NORMAL, nullptr, &mSilentSound),
              TUNE_OK);
    // Two plays on one channel: the first handle is stale once the second play took the channel.
    ASSERT_EQ(TUNE_System_PlaySound(mReady, 5, mSound, 1, &mStale), TUNE_OK);
    // Both plays name channel 5 explicitly. With -1 the second play could land on another free
    // channel, and mStale would stay good.
    ASSERT_EQ(TUNE_System_PlaySound(mReady, 5, mSound, 1, &mLive), TUNE_OK);
    // Last, so that no system made after it can take its address.
    ASSERT_EQ(TUNE_System_Create(&mGone), TUNE_OK);
    // The pointer is deliberately kept after the release. Only its address is used from here on,
    // as the handle of a system that is no longer live, and TearDown must not release it again.
    ASSERT_EQ(TUNE_System_Release(mGone), TUNE_OK);
  }
  void TearDown() override {
    // mGone is left out because SetUp has already released it. The sounds and channels are not
    // released one by one; only their systems are.
    for (System* system : {mReady, mSilent, mCreated}) {
      if (system) EXPECT_EQ(TUNE_System_Release(system), TUNE_OK);
    }
    std::remove(mPath.c_str());
  }
  // Returns a value, so it cannot use ASSERT, which needs a void function. A failed step is
  // recorded by EXPECT and the remaining steps still run, so the result may be null.
  static System* started(int channels) {
    System* system = nullptr;
    EXPECT_EQ(TUNE_System_Create(&system), TUNE_OK);
    EXPECT_EQ(TUNE_System_SetOutput(system, TUNE_OUTPUTTYPE_NOSOUND_NRT), TUNE_OK);
    // Zero channels is a valid request: mSilent is made with it and Init must still answer
    // TUNE_OK.
    EXPECT_EQ(TUNE_System_Init(system, channels, TUNE_INIT_STREAMS_IN_UPDATE, nullptr), TUNE_OK);
    return system;
  }

  // Every system entry given a system that is not live: null, or the address of a released one.
  // The out values keep what they held.
  std::vector<EntryCase> systemEntries(System* system, const std::string& name) {
    // The closures copy this pointer and not the string, so mPath must not change between building
    // the rows and running them.
    const char* path = mPath.c_str();
    // The system is captured by value and the out values are reached through this. Apart from the
    // system, the rows pass ordinary arguments, so a refusal points at the system. Release is the
    // one row that expects TUNE_ERR_INVALID_HANDLE; the others expect TUNE_ERR_INVALID_PARAM.
    return {
        {"Release " + name, [=] { return TUNE_System_Release(system); }, TUNE_ERR_INVALID_HANDLE},
        {"SetOutput " + name, [=] { return TUNE_System_SetOutput(system, TUNE_OUTPUTTYPE_NOSOUND); },
         TUNE_ERR_INVALID_PARAM},
        {"GetNumDrivers " + name, [=, this] { return TUNE_System_GetNumDrivers(system, &mCount); },
         TUNE_ERR_INVALID_PARAM},
        {"GetDriverInfo " + name,
         [=, this] { return TUNE_System_GetDriverInfo(system, 0, mName, 16, nullptr); },
         TUNE_ERR_INVALID_PARAM},
        {"GetDriver " + name, [=, this] { return TUNE_System_GetDriver(system, &mCount); },
         TUNE_ERR_INVALID_PARAM},
        {"SetFileSystem " + name,
         [=] {
           return TUNE_System_SetFileSystem(system, gameOpen, gameClose, gameRead, gameSeek, nullptr, nullptr,
                                            -1);
         },
         TUNE_ERR_INVALID_PARAM},
        {"Init " + name, [=] { return TUNE_System_Init(system, 32, 0, nullptr); }, TUNE_ERR_INVALID_PARAM},
        {"Update " + name, [=] { return TUNE_System_Update(system); }, TUNE_ERR_INVALID_PARAM},
        {"CreateSound " + name,
         [=, this] { return TUNE_System_CreateSound(system, path, 0, nullptr, &mOutSound); },
         TUNE_ERR_INVALID_PARAM},
        {"CreateStream " + name,
         [=, this] { return TUNE_System_CreateStream(system, path, 0, nullptr, &mOutSound); },
         TUNE_ERR_INVALID_PARAM},
        {"CreateSoundGroup " + name,
         [=, this] { return TUNE_System_CreateSoundGroup(system, "g", &mOutGroup); }, TUNE_ERR_INVALID_PARAM},
        {"PlaySound " + name,
         [=, this] { return TUNE_System_PlaySound(system, -1, mSound, 0, &mOutChannel); },
         TUNE_ERR_INVALID_PARAM},
        {"GetMasterChannelGroup " + name,
         [=, this] { return TUNE_System_GetMasterChannelGroup(system, &mOutChannelGroup); },
         TUNE_ERR_INVALID_PARAM},
        {"GetMasterSoundGroup " + name,
         [=, this] { return TUNE_System_GetMasterSoundGroup(system, &mOutGroup); }, TUNE_ERR_INVALID_PARAM},
    };
  }

  // Every channel entry given a channel handle.
  static std::vector<EntryCase> channelEntries(Channel* channel, const std::string& name,
                                               TUNE_RESULT expected) {
    // These are static because the closures run after this function has returned, when ordinary
    // locals would be gone. Statics are not captured, so every table made here shares them, and
    // their contents are not checked.
    static int playing = 0;
    static unsigned mode = 0;
    static void* data = nullptr;
    // One expected code serves the whole table because the handle is judged before the other
    // arguments: null gives TUNE_ERR_INVALID_PARAM and a reused channel gives
    // TUNE_ERR_CHANNEL_STOLEN.
    return {
        {"Channel_Stop " + name, [=] { return TUNE_Channel_Stop(channel); }, expected},
        {"Channel_SetPaused " + name, [=] { return TUNE_Channel_SetPaused(channel, 1); }, expected},
        {"Channel_SetVolume " + name, [=] { return TUNE_Channel_SetVolume(channel, 0.5f); }, expected},
        {"Channel_SetFrequency " + name, [=] { return TUNE_Channel_SetFrequency(channel, 8000.0f); },
         expected},
        {"Channel_SetPan " + name, [=] { return TUNE_Channel_SetPan(channel, 0.5f); }, expected},
        {"Channel_SetPosition " + name,
         [=] { return TUNE_Channel_SetPosition(channel, 10, TUNE_TIMEUNIT_MS); }, expected},
        {"Channel_SetCallback " + name, [=] { return TUNE_Channel_SetCallback(channel, nullptr); }, expected},
        {"Channel_IsPlaying " + name, [=] { return TUNE_Channel_IsPlaying(channel, &playing); }, expected},
        // The answer is widened only into a given int; the code comes back either way.
        {"Channel_IsPlaying without an out " + name, [=] { return TUNE_Channel_IsPlaying(channel, nullptr); },
         expected},
        {"Channel_SetMode " + name, [=] { return TUNE_Channel_SetMode(channel, TUNE_LOOP_OFF); }, expected},
        {"Channel_GetMode " + name, [=] { return TUNE_Channel_GetMode(channel, &mode); }, expected},
        {"Channel_SetUserData " + name, [=] { return TUNE_Channel_SetUserData(channel, &mode); }, expected},
        {"Channel_GetUserData " + name, [=] { return TUNE_Channel_GetUserData(channel, &data); }, expected},
    };
  }

  std::string mPath;
  System* mReady = nullptr;    // initialised with 8 channels
  System* mSilent = nullptr;   // initialised with no channels
  System* mCreated = nullptr;  // never initialised
  System* mGone = nullptr;     // released
  Sound* mSound = nullptr;
  Sound* mSilentSound = nullptr;
  // mStale and mLive name the same channel, 5. Only the handle tells the two plays apart, so a
  // call that ignored the difference would act on the live one.
  Channel* mStale = nullptr;
  Channel* mLive = nullptr;

  // Out values a refused call must leave alone.
  static constexpr int kUntouched = 12345;
  int mCount = kUntouched;
  char mName[16] = "untouched";
  // Made-up addresses that are compared but never dereferenced. They are neither null nor equal to
  // each other, so clearing one, filling it or writing to the wrong one would show.
  Sound* mOutSound = reinterpret_cast<Sound*>(0x10);
  SoundGroup* mOutGroup = reinterpret_cast<SoundGroup*>(0x20);
  ChannelGroup* mOutChannelGroup = reinterpret_cast<ChannelGroup*>(0x30);
  Channel* mOutChannel = reinterpret_cast<Channel*>(0x40);
};

// Collects the rows first and runs them in that order on shared systems. A row that wrongly
// succeeded could therefore upset later ones, for example an Init accepted on mCreated would break
// the rows that expect TUNE_ERR_UNINITIALIZED.
TEST_F(PublicEntryTest, EveryEntryChecksItsObjectThenTheSystemChecksInItsOrder) {
  const char* path = mPath.c_str();
  static const char* const kName = "g";
  std::vector<EntryCase> cases = systemEntries(nullptr, "of no system");
  // The temporary vector lives until the loop ends and nobody reads it afterwards, so its rows can
  // be moved out.
  for (EntryCase& c : systemEntries(mGone, "of a released system")) cases.push_back(std::move(c));
  for (EntryCase& c : channelEntries(nullptr, "of no channel", TUNE_ERR_INVALID_PARAM))
    cases.push_back(std::move(c));
  for (EntryCase& c : channelEntries(mStale, "of a reused channel", TUNE_ERR_CHANNEL_STOLEN))
    cases.push_back(std::move(c));

  TUNE_CREATESOUNDEXINFO shortOptions{};
  // Every other field is zero, so the size is the only thing in the options that can be refused. A
  // proper caller sets cbsize to the size of the struct.
  shortOptions.cbsize = 80;
  // Out values for the rows below, which capture them by reference. They must outlive the loop
  // that runs the rows, and unlike the fixture's out values they are not compared afterwards.
  Sound* sound = nullptr;
  SoundGroup* group = nullptr;
  ChannelGroup* channelGroup = nullptr;
  Channel* channel = nullptr;
  int count = 0;
  char name[16] = {};
  float value = 0.0f;
  unsigned mode = 0;
  // Some rows break two rules at once to pin the order of the checks: CreateSound with a null out
  // gives TUNE_ERR_UNINITIALIZED on mCreated but TUNE_ERR_INVALID_PARAM on mReady. Others sit on a
  // limit: mReady has channels 0 to 7, so 8 is the first one refused. Two rows expect TUNE_OK, as
  // a null out is allowed there.
  const std::vector<EntryCase> own = {
      {"Create without an out", [] { return TUNE_System_Create(nullptr); }, TUNE_ERR_INVALID_PARAM},
      // The system's state first, then the arguments.
      {"Init a second time", [&] { return TUNE_System_Init(mReady, 8, 0, nullptr); }, TUNE_ERR_INITIALIZED},
      {"Init with 4096 channels", [&] { return TUNE_System_Init(mCreated, 4096, 0, nullptr); },
       TUNE_ERR_INVALID_PARAM},
      {"Init with -1 channels", [&] { return TUNE_System_Init(mCreated, -1, 0, nullptr); },
       TUNE_ERR_INVALID_PARAM},
      {"Update before init", [&] { return TUNE_System_Update(mCreated); }, TUNE_ERR_UNINITIALIZED},
      {"CreateSound before init", [&] { return TUNE_System_CreateSound(mCreated, path, 0, nullptr, &sound); },
       TUNE_ERR_UNINITIALIZED},
      {"CreateSound before init without an out",
       [&] { return TUNE_System_CreateSound(mCreated, path, 0, nullptr, nullptr); }, TUNE_ERR_UNINITIALIZED},
      {"CreateStream before init without an out",
       [&] { return TUNE_System_CreateStream(mCreated, path, 0, nullptr, nullptr); }, TUNE_ERR_UNINITIALIZED},
      {"CreateSound without an out",
       [&] { return TUNE_System_CreateSound(mReady, path, 0, nullptr, nullptr); }, TUNE_ERR_INVALID_PARAM},
      {"CreateSound without a name",
       [&] { return TUNE_System_CreateSound(mReady, nullptr, 0, nullptr, &sound); }, TUNE_ERR_INVALID_PARAM},
      {"CreateSound with options of another size",
       [&] { return TUNE_System_CreateSound(mReady, path, 0, &shortOptions, &sound); },
       TUNE_ERR_INVALID_PARAM},
      {"CreateSoundGroup without an out",
       [&] { return TUNE_System_CreateSoundGroup(mReady, kName, nullptr); }, TUNE_ERR_INVALID_PARAM},
      {"GetMasterChannelGroup without an out",
       [&] { return TUNE_System_GetMasterChannelGroup(mReady, nullptr); }, TUNE_ERR_INVALID_PARAM},
      {"GetMasterChannelGroup before init",
       [&] { return TUNE_System_GetMasterChannelGroup(mCreated, &channelGroup); }, TUNE_ERR_UNINITIALIZED},
      {"GetMasterSoundGroup without an out", [&] { return TUNE_System_GetMasterSoundGroup(mReady, nullptr); },
       TUNE_ERR_INVALID_PARAM},
      {"GetMasterSoundGroup before init", [&] { return TUNE_System_GetMasterSoundGroup(mCreated, &group); },
       TUNE_ERR_UNINITIALIZED},
      {"GetNumDrivers without an out", [&] { return TUNE_System_GetNumDrivers(mReady, nullptr); },
       TUNE_ERR_INVALID_PARAM},
      {"GetDriver without an out", [&] { return TUNE_System_GetDriver(mReady, nullptr); },
       TUNE_ERR_INVALID_PARAM},
      {"GetDriverInfo past the last driver",
       [&] {
         // Runs with the row, not when the table is built. With n drivers the valid indices are 0
         // to n - 1, so the count itself is the first index past the end, whatever the machine
         // has.
         EXPECT_EQ(TUNE_System_GetNumDrivers(mReady, &count), TUNE_OK);
         return TUNE_System_GetDriverInfo(mReady, count, name, sizeof(name), nullptr);
       },
       TUNE_ERR_INVALID_PARAM},
      {"PlaySound without a sound", [&] { return TUNE_System_PlaySound(mReady, -1, nullptr, 0, &channel); },
       TUNE_ERR_INVALID_PARAM},
      {"PlaySound on a channel past the last",
       [&] { return TUNE_System_PlaySound(mReady, 8, mSound, 0, &channel); }, TUNE_ERR_INVALID_PARAM},
      {"PlaySound on channel -3", [&] { return TUNE_System_PlaySound(mReady, -3, mSound, 0, &channel); },
       TUNE_ERR_INVALID_PARAM},
      {"PlaySound with no channels",
       [&] { return TUNE_System_PlaySound(mSilent, -1, mSilentSound, 0, &channel); }, TUNE_ERR_CHANNEL_ALLOC},
      // A system that was never initialised touches nothing, not even a channel a handle names.
      {"PlaySound before init", [&] { return TUNE_System_PlaySound(mCreated, -1, mSound, 0, &channel); },
       TUNE_ERR_UNINITIALIZED},
      {"Channel_IsPlaying of a live channel without an out",
       [&] { return TUNE_Channel_IsPlaying(mLive, nullptr); }, TUNE_OK},
      {"ChannelGroup_SetPaused of no group", [] { return TUNE_ChannelGroup_SetPaused(nullptr, 1); },
       TUNE_ERR_INVALID_PARAM},
      {"Sound_Release of no sound", [] { return TUNE_Sound_Release(nullptr); }, TUNE_ERR_INVALID_PARAM},
      {"Sound_GetDefaults of no sound",
       [&] { return TUNE_Sound_GetDefaults(nullptr, &value, nullptr, nullptr, nullptr); },
       TUNE_ERR_INVALID_PARAM},
      {"Sound_GetSubSound of no sound", [&] { return TUNE_Sound_GetSubSound(nullptr, 0, &sound); },
       TUNE_ERR_INVALID_PARAM},
      {"Sound_SetSoundGroup of no sound", [] { return TUNE_Sound_SetSoundGroup(nullptr, nullptr); },
       TUNE_ERR_INVALID_PARAM},
      {"Sound_SetMode of no sound", [] { return TUNE_Sound_SetMode(nullptr, TUNE_LOOP_OFF); },
       TUNE_ERR_INVALID_PARAM},
      {"Sound_GetMode of no sound", [&] { return TUNE_Sound_GetMode(nullptr, &mode); },
       TUNE_ERR_INVALID_PARAM},
      {"SoundGroup_Release of no group", [] { return TUNE_SoundGroup_Release(nullptr); },
       TUNE_ERR_INVALID_PARAM},
      {"SoundGroup_SetVolume of no group", [] { return TUNE_SoundGroup_SetVolume(nullptr, 0.5f); },
       TUNE_ERR_INVALID_PARAM},
      {"SoundGroup_GetVolume of no group", [&] { return TUNE_SoundGroup_GetVolume(nullptr, &value); },
       TUNE_ERR_INVALID_PARAM},
      {"Memory_GetStats with no outs", [] { return TUNE_Memory_GetStats(nullptr, nullptr, 0); }, TUNE_OK},
  };
  // The rows are copied, since own is const. The copies hold the same references and so write to
  // the same locals.
  cases.insert(cases.end(), own.begin(), own.end());

  // EXPECT lets the loop go on after a mismatch, so one run reports every wrong row, each under
  // its call text.
  for (const EntryCase& c : cases) EXPECT_EQ(c.run(), c.expected) << c.call;
  // Only the rows of systemEntries were given these members, once for the null system and once for
  // the released one.
  EXPECT_EQ(mCount, kUntouched);
  EXPECT_STREQ(mName, "untouched");
  EXPECT_EQ(mOutSound, reinterpret_cast<Sound*>(0x10));
  EXPECT_EQ(mOutGroup, reinterpret_cast<SoundGroup*>(0x20));
  EXPECT_EQ(mOutChannelGroup, reinterpret_cast<ChannelGroup*>(0x30));
  EXPECT_EQ(mOutChannel, reinterpret_cast<Channel*>(0x40));
  // Nothing above stopped the live channel.
  int playing = 0;
  // mLive was started paused and still counts as playing. Since playing starts at 0, the 1 must
  // come from this call, and a Stop let through on mStale would show here.
  EXPECT_EQ(TUNE_Channel_IsPlaying(mLive, &playing), TUNE_OK);
  EXPECT_EQ(playing, 1);
}

}  // namespace
}  // namespace tunetest
