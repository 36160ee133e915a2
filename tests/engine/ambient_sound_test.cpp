// Ambient tracks read from files and played against a sound manager whose
// instances the test finishes by hand, advanced with a test clock.
#include "engine/ambient_sound.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/null_sound.h"
#include "tests/engine/resource_test_support.h"

namespace {

using Orix::AmbientSoundManager;
using Orix::AmbientTrack;
using Orix::TheAmbientTrack;

// Remembers what it was told and makes no sound. Once started it counts as playing until it is
// detached or the test clears the playing flag, which is how a test lets a sound end.
class FakeInstance : public Stage::NullSoundInstance {
 public:
  // Makes the instance available to AcquireInstance again. The id, the volumes and the counters
  // stay, so plays and detaches add up over several uses.
  void Detach() override {
    free = true;
    playing = false;
    ++detaches;
  }
  void SetBaseVolume(float volume) override { baseVolume = volume; }
  void SetVolume(float v) override { volume = v; }
  void SetPan(float p) override { pan = p; }
  bool Play(bool loopIt, bool autoRelease) override {
    loop = loopIt;
    autoReleased = autoRelease;
    playing = true;
    ++plays;
    return true;
  }
  bool IsPlaying() override { return playing; }
  bool IsFree() override { return free; }
  float GetBaseVolume() override { return baseVolume; }
  float GetVolume() override { return volume; }

  int id = -1;
  // Separate from playing: a sound that ended by itself is no longer playing, yet its instance
  // stays taken until Detach.
  bool free = true;
  bool playing = false;
  bool loop = false;
  bool autoReleased = false;
  float baseVolume = 1.0f;
  float volume = 1.0f;
  float pan = 0.0f;
  int plays = 0;
  int detaches = 0;
};

// Banks get ids in load order; names listed in failing do not load.
class FakeSoundManager : public Stage::NullSoundManager {
 public:
  explicit FakeSoundManager(int instanceCount) : instances(static_cast<size_t>(instanceCount)) {}

  // Failed names are logged in loads too but use up no id: if the first of two banks fails, it
  // gets -1 and the second gets id 0.
  int LoadSoundByName(const std::string& name) override {
    loads.push_back(name);
    for (const std::string& f : failing) {
      if (f == name) return -1;
    }
    return nextId++;
  }
  void ReleaseSoundAt(int id) override { releases.push_back(id); }
  // Hands out the first free instance and marks it taken before it plays; null means all of them
  // are in use, which is how a test creates a shortage.
  Stage::SoundInstance* AcquireInstance(int id) override {
    for (FakeInstance& instance : instances) {
      if (!instance.free) continue;
      instance.free = false;
      instance.id = id;
      return &instance;
    }
    return nullptr;
  }
  int PlayingCount() const {
    int count = 0;
    for (const FakeInstance& instance : instances) count += instance.playing ? 1 : 0;
    return count;
  }
  // Gives the first match or null. An instance keeps its id after it ends, hence the check that it
  // is still playing.
  FakeInstance* PlayingWithId(int id) {
    for (FakeInstance& instance : instances) {
      if (instance.playing && instance.id == id) return &instance;
    }
    return nullptr;
  }

  // Sized once in the constructor and not resized after, because AcquireInstance and the tests
  // hold pointers into it.
  std::vector<FakeInstance> instances;
  std::vector<std::string> failing;
  std::vector<std::string> loads;
  std::vector<int> releases;
  int nextId = 0;
};

std::string Ambient(const std::string& attributes) {
  return "  <Ambient " + attributes + "/>\n";
}

// Empty root attributes leave a blank before the closing bracket, which is still well-formed XML.
std::string Track(const std::string& rootAttributes, const std::string& body) {
  return "<AmbientTrack " + rootAttributes + ">\n" + body + "</AmbientTrack>\n";
}

class AmbientTest : public ::testing::Test {
 protected:
  // Writes the text to a file and loads it through a fresh manager. The sound manager comes first
  // because the ambient manager is built on a pointer to it.
  boost::intrusive_ptr<TheAmbientTrack> Load(const std::string& text, int instances = 8) {
    folder_.Write("track.xml", text);
    sounds_ = std::make_unique<FakeSoundManager>(instances);
    manager_ = std::make_unique<AmbientSoundManager>(sounds_.get());
    return manager_->LoadTrack("track.xml");
  }
  // Advances the manager by total seconds in steps.
  void Run(float total, float step = 0.25f) {
    // The small tolerance keeps rounding in the summed time from adding an extra step: Run(2.0f)
    // makes 8 updates of 0.25. A total that is no multiple of the step is rounded up to a whole
    // one.
    for (float t = 0.0f; t < total - 1e-4f; t += step) manager_->Update(step);
  }

  restest::MountedFolder folder_;
  std::unique_ptr<FakeSoundManager> sounds_;
  // Declared after sounds_ so that it is destroyed before it: its destructor still detaches
  // instances and releases banks there.
  std::unique_ptr<AmbientSoundManager> manager_;
};

// The third entry has no path, so reading stops there: water is neither listed nor loaded although
// its own entry is complete. Wind gives only a path and so shows the defaults, volume 1 and pan 0.
TEST_F(AmbientTest, ReadsTheTrackAndEndsTheListAtAMissingPath) {
  auto track =
      Load(Track("maxSounds=\"4\" path=\"forest\"",
                 Ambient("path=\"birds\" volume=\"0.5 0.75\" pan=\"-1 1\" interval=\"5 10\"") +
                     Ambient("path=\"wind\"") + Ambient("volume=\"0.1 0.2\"") + Ambient("path=\"water\"")));
  ASSERT_TRUE(track);
  EXPECT_EQ(track->GetMaxSounds(), 4u);
  EXPECT_EQ(track->GetPath(), "forest");
  ASSERT_EQ(track->GetSounds().size(), 2u);
  const Orix::AmbientSound& birds = track->GetSounds()[0];
  EXPECT_EQ(birds.path, "sounds/ambient/birds.tsb");
  EXPECT_EQ(birds.bank, 0);
  EXPECT_FLOAT_EQ(birds.volume.x, 0.5f);
  EXPECT_FLOAT_EQ(birds.volume.y, 0.75f);
  EXPECT_FLOAT_EQ(birds.pan.x, -1.0f);
  EXPECT_FLOAT_EQ(birds.interval.y, 10.0f);
  const Orix::AmbientSound& wind = track->GetSounds()[1];
  EXPECT_EQ(wind.path, "sounds/ambient/wind.tsb");
  EXPECT_FLOAT_EQ(wind.volume.x, 1.0f);
  EXPECT_FLOAT_EQ(wind.pan.y, 0.0f);
  EXPECT_EQ(sounds_->loads,
            (std::vector<std::string>{"sounds/ambient/birds.tsb", "sounds/ambient/wind.tsb"}));
  // A new track is stopped.
  EXPECT_EQ(track->GetFlags() & AmbientTrack::kStopping, AmbientTrack::kStopping);
  EXPECT_EQ(track->GetVolume(), 0.0f);
  EXPECT_EQ(track->GetRefCount(), 2);  // the caller's and the manager's
}

TEST_F(AmbientTest, MissingFileGivesNoTrackAndMissingRootAnEmptyOne) {
  // Only here to create the manager; the track it returns is not needed.
  Load(Track("", Ambient("path=\"wind\"")));
  EXPECT_FALSE(manager_->LoadTrack("nowhere.xml"));
  folder_.Write("other.xml", "<Other><Ambient path=\"wind\"/></Other>");
  // The Ambient element stands under a different root, so it is not read, yet the caller still
  // gets a usable track with the default limit.
  auto empty = manager_->LoadTrack("other.xml");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->GetSounds().empty());
  EXPECT_EQ(empty->GetMaxSounds(), AmbientTrack::kDefaultMaxSounds);
}

// Both ends of each range are equal, so the volume and pan picked from it are known exactly. The
// fade goes to the base volume, apart from the sound's own volume: a quarter of a second into a
// one-second fade it is 0.25 while the volume is already 0.5.
TEST_F(AmbientTest, ZeroIntervalPlaysAtOnceAndLoopsFadingIn) {
  auto track = Load(Track("", Ambient("path=\"wind\" volume=\"0.5 0.5\" pan=\"0.25 0.25\"")));
  manager_->Update(0.25f);
  EXPECT_EQ(sounds_->PlayingCount(), 0) << "a stopped track plays nothing";
  track->Play(1.0f);
  manager_->Update(0.25f);
  FakeInstance* wind = sounds_->PlayingWithId(0);
  ASSERT_NE(wind, nullptr);
  EXPECT_TRUE(wind->loop);
  EXPECT_FALSE(wind->autoReleased);
  EXPECT_FLOAT_EQ(wind->volume, 0.5f);
  EXPECT_FLOAT_EQ(wind->pan, 0.25f);
  EXPECT_FLOAT_EQ(wind->baseVolume, 0.25f);
  // Runs well past the end of the fade to show that the level stops at 1 and that the looping
  // sound is not started a second time.
  Run(2.0f);
  EXPECT_FLOAT_EQ(track->GetVolume(), 1.0f);
  EXPECT_FLOAT_EQ(wind->baseVolume, 1.0f);
  EXPECT_EQ(wind->plays, 1);
}

TEST_F(AmbientTest, IntervalDelaysTheFirstPlayAndEveryReplay) {
  auto track = Load(Track("", Ambient("path=\"birds\" interval=\"5 10\"")));
  track->Play(1.0f);
  float firstPlay = -1.0f;
  // 44 steps of 0.25 make 11 seconds, enough for the longest delay of 10. The upper limit below
  // allows one step more, as a start is only seen at an update.
  for (int step = 1; step <= 44 && firstPlay < 0.0f; ++step) {
    manager_->Update(0.25f);
    if (sounds_->PlayingCount() == 1) firstPlay = step * 0.25f;
  }
  EXPECT_GE(firstPlay, 5.0f);
  EXPECT_LE(firstPlay, 10.25f);
  FakeInstance* birds = sounds_->PlayingWithId(0);
  ASSERT_NE(birds, nullptr);
  EXPECT_FALSE(birds->loop);
  // It ends; it waits another 5 to 10 seconds before it plays again.
  birds->playing = false;
  // 19 updates add up to 4.75 seconds, just under the shortest delay, so the ended sound has been
  // detached but cannot have restarted. The 5.5 seconds that follow bring the wait to 10.25, past
  // the longest delay.
  Run(4.75f);
  EXPECT_EQ(sounds_->PlayingCount(), 0);
  EXPECT_EQ(birds->detaches, 1);
  Run(5.5f);
  EXPECT_EQ(sounds_->PlayingCount(), 1);
}

// Eight instances are free, so only maxSounds holds the other two back. Play with a zero fade
// gives full level at once, before any update.
TEST_F(AmbientTest, MaxSoundsOneLetsTheOthersWaitReady) {
  auto track =
      Load(Track("maxSounds=\"1\"", Ambient("path=\"a\"") + Ambient("path=\"b\"") + Ambient("path=\"c\"")));
  track->Play(0.0f);
  EXPECT_FLOAT_EQ(track->GetVolume(), 1.0f);
  std::vector<int> played;
  for (int round = 0; round < 6; ++round) {
    // One update both clears away the sound that ended in the last round and starts another, so
    // exactly one plays in every round. Which one is chosen is not checked.
    manager_->Update(0.25f);
    ASSERT_EQ(sounds_->PlayingCount(), 1);
    ASSERT_EQ(track->GetPlayingCount(), 1u);
    EXPECT_EQ(track->GetReadyCount(), 2u);
    for (FakeInstance& instance : sounds_->instances) {
      if (instance.playing) {
        played.push_back(instance.id);
        instance.playing = false;  // ends; the next update starts another
      }
    }
  }
  EXPECT_EQ(played.size(), 6u);
}

// Here the single instance is the limit, not maxSounds: the sound that gets none stays ready
// instead of being dropped.
TEST_F(AmbientTest, NoFreeInstanceKeepsTheSoundReady) {
  auto track = Load(Track("", Ambient("path=\"a\"") + Ambient("path=\"b\"")), 1);
  track->Play(0.0f);
  manager_->Update(0.25f);
  EXPECT_EQ(track->GetPlayingCount(), 1u);
  EXPECT_EQ(track->GetReadyCount(), 1u);
}

// The one-second fade is walked through in steps of 0.5, 0.25 and 0.25, so the level goes 1, 0.5,
// 0.25, 0. These values are exact in binary, and the last update reaches zero and detaches what
// still plays.
TEST_F(AmbientTest, StopWithFadeLowersTheLevelStartsNothingThenReleases) {
  auto track = Load(Track("", Ambient("path=\"wind\"") + Ambient("path=\"rain\"")));
  track->Play(0.0f);
  manager_->Update(0.25f);
  ASSERT_EQ(sounds_->PlayingCount(), 2);
  track->Stop(1.0f);
  manager_->Update(0.5f);
  FakeInstance* wind = sounds_->PlayingWithId(0);
  ASSERT_NE(wind, nullptr);
  EXPECT_FLOAT_EQ(wind->baseVolume, 0.5f);
  // One ends during the fade: it is not started again.
  FakeInstance* rain = sounds_->PlayingWithId(1);
  ASSERT_NE(rain, nullptr);
  rain->playing = false;
  manager_->Update(0.25f);
  EXPECT_EQ(sounds_->PlayingCount(), 1);
  EXPECT_FLOAT_EQ(wind->baseVolume, 0.25f);
  manager_->Update(0.25f);
  EXPECT_EQ(sounds_->PlayingCount(), 0);
  EXPECT_EQ(wind->detaches, 1);
  EXPECT_EQ(track->GetVolume(), 0.0f);
  Run(1.0f);
  EXPECT_EQ(sounds_->PlayingCount(), 0) << "a stopped track stays silent";
  // And it can be played again.
  track->Play(1.0f);
  manager_->Update(0.25f);
  EXPECT_EQ(sounds_->PlayingCount(), 2);
}

// No update lies between Stop and the checks, so a stop without a fade must end the instances
// inside the call itself.
TEST_F(AmbientTest, StopWithoutFadeSilencesAtOnce) {
  auto track = Load(Track("", Ambient("path=\"wind\"") + Ambient("path=\"rain\"")));
  track->Play(0.0f);
  manager_->Update(0.25f);
  ASSERT_EQ(sounds_->PlayingCount(), 2);
  track->Stop(0.0f);
  EXPECT_EQ(sounds_->PlayingCount(), 0);
  EXPECT_EQ(track->GetPlayingCount(), 0u);
  manager_->Update(0.25f);
  EXPECT_EQ(sounds_->PlayingCount(), 0);
}

// Does not use Load, because the failing name has to be set before the track is read. The lost
// bank gets -1 and wind takes id 0.
TEST_F(AmbientTest, UnloadedBankNeverPlays) {
  folder_.Write("track.xml", Track("", Ambient("path=\"lost\"") + Ambient("path=\"wind\" interval=\"1 1\"")));
  sounds_ = std::make_unique<FakeSoundManager>(4);
  sounds_->failing = {"sounds/ambient/lost.tsb"};
  manager_ = std::make_unique<AmbientSoundManager>(sounds_.get());
  auto track = manager_->LoadTrack("track.xml");
  ASSERT_TRUE(track);
  EXPECT_LT(track->GetSounds()[0].bank, 0);
  track->Play(0.0f);
  Run(700.0f, 1.0f);
  for (const FakeInstance& instance : sounds_->instances) {
    // Instances that were never used still have id -1, so only those that have played are checked.
    if (instance.plays > 0) {
      EXPECT_EQ(instance.id, 0) << "only the loaded bank (id 0) plays";
    }
  }
  // Writes one letter per visit, t for the track, i for a playing sound and p for a pending one,
  // so the order of the visits can be read from a string. The lost sound never plays, so there is
  // at least one p.
  struct Pending : Orix::AmbientTrackVisitor {
    void VisitPending(const Orix::AmbientSound& sound, float delay) override {
      if (sound.bank < 0) lostDelay = delay;
      order.push_back('p');
    }
    void VisitPlaying(const Orix::AmbientSound&, Stage::SoundInstance*) override { order.push_back('i'); }
    void VisitTrack(const AmbientTrack&) override { order.push_back('t'); }
    float lostDelay = 0.0f;
    std::string order;
  } visitor;
  track->Visit(visitor);
  EXPECT_FLOAT_EQ(visitor.lostDelay, TheAmbientTrack::kUnloadedDelay);
  EXPECT_EQ(visitor.order[0], 't');
  EXPECT_EQ(visitor.order.back(), 'p');
}

// The manager goes while both sounds play and the test still holds the track. Instances are
// detached, banks are released in load order, and the count falls from 2 to 1, so the track itself
// outlives its manager.
TEST_F(AmbientTest, DestroyingTheManagerReleasesBanksAndInstances) {
  auto track = Load(Track("", Ambient("path=\"wind\"") + Ambient("path=\"rain\"")));
  track->Play(0.0f);
  manager_->Update(0.25f);
  manager_.reset();
  EXPECT_EQ(sounds_->PlayingCount(), 0);
  EXPECT_EQ(sounds_->releases, (std::vector<int>{0, 1}));
  EXPECT_EQ(track->GetRefCount(), 1);
}

// Uses its own managers, with the sound manager declared first so that it is destroyed last. Steps
// of 0.1 do not add up to exactly one second, so the stop is given two seconds for its one-second
// fade, and the level must still end at exactly 0.
TEST_F(AmbientTest, RunsOverTheNullSoundManager) {
  folder_.Write("track.xml", Track("", Ambient("path=\"wind\"") + Ambient("path=\"rain\" interval=\"1 2\"")));
  Stage::NullSoundManager null;
  AmbientSoundManager manager(&null);
  auto track = manager.LoadTrack("track.xml");
  ASSERT_TRUE(track);
  track->Play(1.0f);
  for (int i = 0; i < 40; ++i) manager.Update(0.1f);
  track->Stop(1.0f);
  for (int i = 0; i < 20; ++i) manager.Update(0.1f);
  EXPECT_EQ(track->GetPlayingCount(), 0u);
  EXPECT_EQ(track->GetVolume(), 0.0f);
}

}  // namespace
