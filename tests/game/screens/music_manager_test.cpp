// The music manager over a recording music interface: song numbers handed
// out and reused, files loaded once, unheld silent tracks let go one per
// update, fades passed on, and nothing at all without an interface.
#include "game/screens/music_manager.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "framework/music_interface.h"

namespace {

// Drives MusicManager against a fake that logs calls as text and keeps the set of ids now playing,
// so the tests can compare exact strings and fade values. Tests get tracks by name, drop or keep
// the returned pointers, call Update, then look at the track count, the ids and the logs. The
// manager takes a raw pointer to the fake, so each test that uses one declares it before the
// manager, which is then destroyed first.
class RecordingMusic : public Stage::MusicInterface {
 public:
  bool LoadSong(int id, const std::string& name) override {
    // Logged before the result is known, so a refused load shows up too; the first load of "a"
    // gives "a@0".
    loads.push_back(name + "@" + std::to_string(id));
    return name != "missing";
  }
  void StopSong(int id) override {
    playing.erase(id);
    calls.push_back("stop " + std::to_string(id));
  }
  void UnloadSong(int id) override { calls.push_back("unload " + std::to_string(id)); }
  void StopAllSongs() override { calls.push_back("stop all"); }
  void UnloadAllSongs() override { calls.push_back("unload all"); }
  void PlaySongFaded(int id, int offset, float step, bool once) override {
    // Only StopSong takes an id out again, so a track once faded in counts as playing through
    // later updates.
    playing.insert(id);
    fades.push_back({id, offset, step, once});
  }
  void FadeOutAllSongs(bool stop, float step) override {
    // std::to_string writes six decimals, so a step of 0.005f ends the entry as "0.005000".
    calls.push_back(std::string("fade out all ") + (stop ? "stop " : "keep ") + std::to_string(step));
  }
  bool IsSongPlaying(int id) override { return playing.count(id) != 0; }
  void Update() override { ++updates; }

  struct Fade {
    int id;
    int offset;
    float step;
    bool once;
  };
  std::vector<std::string> loads;
  std::vector<std::string> calls;
  std::vector<Fade> fades;
  std::set<int> playing;
  int updates = 0;
};

TEST(MusicManager, SameNameGivesTheSameTrackAndLoadsOnce) {
  RecordingMusic music;
  MusicManagerPtr manager(new MusicManager(&music));
  MusicTrackPtr first = manager->GetTrack("music/menu.tsb");
  MusicTrackPtr second = manager->GetTrack("music/menu.tsb");
  ASSERT_TRUE(first);
  EXPECT_EQ(first, second);
  EXPECT_EQ(music.loads, (std::vector<std::string>{"music/menu.tsb@0"}));
}

TEST(MusicManager, ReleasedNumbersAreReusedOldestFirst) {
  RecordingMusic music;
  MusicManagerPtr manager(new MusicManager(&music));
  MusicTrackPtr a = manager->GetTrack("a");
  MusicTrackPtr b = manager->GetTrack("b");
  EXPECT_EQ(a->GetId(), 0);
  EXPECT_EQ(b->GetId(), 1);
  a.reset();
  manager->Update();  // "a" is unheld and silent: it leaves and gives 0 back
  EXPECT_EQ(manager->GetTrackCount(), 1u);
  EXPECT_EQ(music.calls, (std::vector<std::string>{"unload 0"}));
  // The pointer to "c" is dropped at once, but without an Update its track stays and keeps 0. With
  // "b" on 1, "d" must take the new number 2.
  EXPECT_EQ(manager->GetTrack("c")->GetId(), 0);
  EXPECT_EQ(manager->GetTrack("d")->GetId(), 2);

  // Numbers freed 1 then 0 come back in that order, before any new one:
  // not the smallest first, nor the latest freed.
  RecordingMusic otherMusic;
  MusicManagerPtr other(new MusicManager(&otherMusic));
  MusicTrackPtr e = other->GetTrack("e");
  MusicTrackPtr f = other->GetTrack("f");
  other->GetTrack("g")->FadeIn(0, 0.006, false);  // 2, unheld but playing
  // An Update after each reset fixes the order in which the numbers are freed: 1, then 0.
  f.reset();
  other->Update();
  e.reset();
  other->Update();
  EXPECT_EQ(other->GetTrackCount(), 1u);
  // "g" still holds 2, so after 1 and 0 are used up the next new number is 3.
  EXPECT_EQ(other->GetTrack("h")->GetId(), 1);
  EXPECT_EQ(other->GetTrack("i")->GetId(), 0);
  EXPECT_EQ(other->GetTrack("j")->GetId(), 3);
}

TEST(MusicManager, UpdateLetsAtMostOneTrackGoAndKeepsPlayingOnes) {
  RecordingMusic music;
  MusicManagerPtr manager(new MusicManager(&music));
  const MusicTrackPtr held = manager->GetTrack("held");  // silent, but held
  manager->GetTrack("playing")->FadeIn(0, 0.006, false);
  manager->GetTrack("quiet1");
  manager->GetTrack("quiet2");
  manager->Update();
  // Four tracks less one; the next update leaves two, and the third finds nothing more to let go.
  EXPECT_EQ(manager->GetTrackCount(), 3u);
  manager->Update();
  manager->Update();
  // The playing one stays though nobody holds it, the held one though silent.
  EXPECT_EQ(manager->GetTrackCount(), 2u);
  // Asking again finds the existing track, so the loads below stay at four.
  EXPECT_EQ(manager->GetTrack("held"), held);
  EXPECT_EQ(music.loads.front(), "held@0");
  EXPECT_EQ(music.loads.size(), 4u) << "loaded once";
  EXPECT_EQ(music.updates, 3);
}

TEST(MusicManager, FadesReachTheInterfaceWithTheirValues) {
  RecordingMusic music;
  MusicManagerPtr manager(new MusicManager(&music));
  MusicTrackPtr track = manager->GetTrack("menu");
  track->FadeIn(250, 0.006, true);
  ASSERT_EQ(music.fades.size(), 1u);
  EXPECT_EQ(music.fades[0].id, track->GetId());
  EXPECT_EQ(music.fades[0].offset, 250);
  EXPECT_FLOAT_EQ(music.fades[0].step, 0.006f);
  EXPECT_TRUE(music.fades[0].once);
  // The answer comes from the fake's playing set, which the fade-in filled.
  EXPECT_TRUE(manager->IsPlaying(track->GetId()));
  manager->FadeOutAll(true, 0.005);
  EXPECT_EQ(music.calls.back(), "fade out all stop " + std::to_string(0.005f));
}

TEST(MusicManager, AFileThatDoesNotLoadGivesNoTrack) {
  RecordingMusic music;
  MusicManagerPtr manager(new MusicManager(&music));
  EXPECT_FALSE(manager->GetTrack("missing"));
  EXPECT_EQ(manager->GetTrackCount(), 0u);
}

TEST(MusicManager, WithoutAnInterfaceNothingHappens) {
  MusicManagerPtr manager(new MusicManager(nullptr));
  EXPECT_FALSE(manager->GetTrack("menu"));
  EXPECT_FALSE(manager->IsPlaying(0));
  // These calls have no result to check; the test passes if they return without touching the null
  // interface.
  manager->Update();
  manager->FadeOutAll(true, 0.1);
  manager->Clear();
}

TEST(MusicManager, ATrackHeldPastItsManagerNoLongerReachesIt) {
  RecordingMusic music;
  // Declared outside the block so that it outlives the manager, while the fake is still there to
  // record a stray fade.
  MusicTrackPtr held;
  {
    MusicManagerPtr manager(new MusicManager(&music));
    held = manager->GetTrack("menu");
  }
  EXPECT_EQ(held->GetManager(), nullptr);
  held->FadeIn(0, 0.1, false);  // reaches nothing
  EXPECT_TRUE(music.fades.empty());
}

}  // namespace
