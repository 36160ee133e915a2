// What the scripted player watches whatever the run: each dialog that
// comes to run, and a level tutorial's clearance of what it points at; the
// wall cabinet's letter, once taken, as the frame shows it (ReportLetter).
// Whatever the mode, a placed particle system of the level reports, the
// frame after the objects that switch it have finished, whether it switched
// in that frame or the one after; frames of a paused location do not count
// (WatchPlacedSystems).
// In the walks each click of the buttons is reported as heard
// (WatchButtonClicks); whatever the run, each hold of a belt-pack item, as
// it ends, with the drops heard (WatchHeldItem).
// Whatever the run, the Hall's ambient track reports how long each fade in
// and fade out took, from the frame before it started (or began to stop)
// to the first frame it plays at its full volume (or is silent)
// (WatchAmbient).
// With AL_PLAY_HALL=find and walk it reports each music track as it starts
// or stops playing; with find, on a copy of the content whose Feather has
// music of its own, it ends the track playing as the Feather is found
// (WatchMusic).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/resource_manager.h"
#include "framework/view_rect.h"
#include "game/app/belt_pack_items.h"
#include "game/app/level_board_file.h"
#include "game/app/profile_access.h"
#include "game/app/shared_resources.h"
#include "game/play/belt_pack_slots.h"
#include "game/play/belt_pack_widget.h"
#include "game/play/psystem_obj.h"
#include "game/screens/dialog_manager.h"
#include "game/screens/music_manager.h"
#include "game/screens/review_window.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

// A placed particle system that objects switch, looked at the frame after
// they have all finished: whether it switched in their frame or the next.
// The sources are kept by name: a level that goes away takes its objects.
void ScriptedGame::WatchPlacedSystems() {
  Level_Board* level = Location() ? Location()->CurrentLevel() : nullptr;
  if (level != watchedLevel_) {
    systemWatch_.clear();
    watchedLevel_ = level;
  }
  // A paused location updates no level (the menu opened by a click that
  // came as the sources finished): the systems switch at its next update,
  // which is the frame that counts.
  if (level == nullptr || Location()->IsPaused()) return;
  const auto finished = [level](const std::string& name) {
    for (const auto& object : level->GetNormalObjects()) {
      if (object->GetName() == name) return object->GetState() == GameObjectNormal::kFinished;
    }
    return false;
  };
  for (const auto& system : level->GetNamedParticles()) {
    if (system->info == nullptr) continue;
    const std::string name = ShortName(system->info->name.str());
    SystemWatch& watch = systemWatch_[name];
    if (watch.reported) continue;
    if (watch.atFinish >= 0) {
      watch.reported = true;
      const std::string source = ShortName(watch.sources.back());
      const std::string now = system->state == PSystemObj::kOn ? "on" : "off";
      Say(name +
          (watch.atFinish != watch.before    ? " switched " + now + " in the frame " + source + " finished"
           : system->state != watch.atFinish ? " switched " + now + " the frame after " + source + " finished"
                                             : " not switched the frame after " + source + " finished"));
      continue;
    }
    // The sources are known while the system waits for them (it forgets
    // them once switched).
    if (!system->waitList.empty()) {
      watch.sources.clear();
      for (const GameObjectNormal* source : system->waitList) watch.sources.push_back(source->GetName());
    }
    if (watch.sources.empty() || !std::all_of(watch.sources.begin(), watch.sources.end(), finished)) {
      watch.before = system->state;
      watch.seenWaiting = !watch.sources.empty();
    } else if (watch.seenWaiting) {
      watch.atFinish = system->state;
    }
  }
}

// Each dialog that comes to run, by its file's name; a level tutorial's,
// once it shows in full, with whether its text and its speaker's picture
// keep clear of the object it points at.
void ScriptedGame::ReportRunningDialog() {
  GameDialog::DialogManager* dialogs = Location() ? Location()->GetDialogManager() : nullptr;
  const auto running = dialogs ? dialogs->GetCurrentDialog() : nullptr;
  const std::string name = running ? running->GetName() : std::string();
  if (name != runningSaid_) {
    runningSaid_ = name;
    clearanceSaid_ = false;
    if (!name.empty()) Say("dialog shows " + ShortPath(name));
  }
  if (!running || clearanceSaid_ || running->GetSegments().empty()) return;
  const auto& segment = running->GetSegments().front();
  if (segment->GetState() != GameDialog::Monolog::kShowing) return;
  Level_Board* level = Location()->CurrentLevel();
  std::string object;
  for (const TutorialGroupInfo& group : level->GetInfo().tutorialGroups) {
    for (const TutorialInfo& tutorial : group.tutorials)
      if (tutorial.dialog.str() == ShortPath(name)) object = tutorial.object.str();
  }
  clearanceSaid_ = true;
  GameObjectNormal* target = object.empty() ? nullptr : ObjectNamed(object);
  if (target == nullptr) return;
  // The object's picture and the speaker's on the screen.
  const Stage::TRect<int> bounds = target->GetBounds();
  const Stage::TRect<int> picture = Stage::BoardRectOnScreen(bounds.x, bounds.y, bounds.width, bounds.height);
  std::vector<Stage::TRect<int>> covers = dialogs->ShownTextRects();
  const std::string portraitPath = level->BoardDirectory() + "Dialogs/" + segment->GetSpeaker().id;
  const boost::intrusive_ptr<Stage::Image> portrait(GetImage(portraitPath), false);
  if (portrait) {
    const int w = Stage::Image::GetWidth(portrait.get()), h = Stage::Image::GetHeight(portrait.get());
    covers.emplace_back(static_cast<int>(segment->GetPosition()[0]) - w / 2,
                        static_cast<int>(segment->GetPosition()[1]) - h / 2, w, h);
  }
  bool clear = true;
  for (const Stage::TRect<int>& cover : covers) {
    clear = clear && (cover.x >= picture.x + picture.width || picture.x >= cover.x + cover.width ||
                      cover.y >= picture.y + picture.height || picture.y >= cover.y + cover.height);
  }
  Say("tutorial on " + object + (clear ? " keeps clear of it" : " covers it") +
      (portrait ? "" : " (no speaker's picture)"));
}

// The wall cabinet's letter, taken: once its dialog has shown in full with
// no window over it for a frame presented, what it says and whether the
// frame shows its window's text (the light pixels of the letters on the
// window's dark paper).
void ScriptedGame::ReportLetter() {
  GameDialog::DialogManager* dialogs = Location() ? Location()->GetDialogManager() : nullptr;
  const auto running = dialogs ? dialogs->GetCurrentDialog() : nullptr;
  if (letterShownFrames_ < 0 || !running || ShortPath(running->GetName()) != "dialog_Letter_die.xml") return;
  const bool shown = !running->GetSegments().empty() &&
                     running->GetSegments().front()->GetState() == GameDialog::Monolog::kShowing &&
                     !IsReviewWndShown();
  letterShownFrames_ = shown ? letterShownFrames_ + 1 : 0;
  // The frame presented last was drawn with it shown.
  if (letterShownFrames_ < 2) return;
  letterShownFrames_ = -1;
  const std::vector<Stage::TRect<int>> texts = dialogs->ShownTextRects();
  const std::vector<uint8_t> pixels = PresentedFrame();
  int light = 0;
  if (!texts.empty() && !pixels.empty()) {
    const int width = GetDisplay()->GetLogicalWidth(), height = GetDisplay()->GetLogicalHeight();
    const Stage::TRect<int>& window = texts.front();
    for (int y = std::max(0, window.y); y < std::min(height, window.y + window.height); ++y) {
      for (int x = std::max(0, window.x); x < std::min(width, window.x + window.width); ++x) {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
        light += std::min({p[0], p[1], p[2]}) > 150;
      }
    }
  }
  std::string text = running->GetDescription().speakers.empty() || running->GetDescription().speakers[0].texts.empty()
                         ? std::string()
                         : running->GetDescription().speakers[0].texts[0].text;
  std::replace(text.begin(), text.end(), '\n', ' ');
  // A few lines of text light some hundreds of pixels.
  constexpr int kTextPixels = 500;
  Shoot("letter");
  Say("the letter reads " + text +
      (light >= kTextPixels ? " (its text drawn)" : " (its text not drawn: " + std::to_string(light) + " light pixels)"));
}

// How often the buttons' click sounded in a frame, whenever it did: a tap
// or click (its press and release come in one frame) sounds it once.
void ScriptedGame::WatchButtonClicks() {
  const int heard = TimesPlayed(SharedIds.buttonMousePress);
  if (heard == clicksHeard_) return;
  const int now = heard - clicksHeard_;
  clicksHeard_ = heard;
  Say(now == 1 ? std::string("button click heard once")
               : "button click heard " + std::to_string(now) + " times");
}

// Each hold of a belt-pack item, a few frames after it ended: whether the
// item was used up or went back to the belt pack, and how often the drop
// sounded from the last frame it was held on: a use sounds as what it was
// used on, every other end (sent home, dropped on its slot, the menu, the
// focus lost) as one drop.
void ScriptedGame::WatchHeldItem() {
  if (GetResourceManager() == nullptr) return;
  const int drop = GetResourceManager()->GetSoundId("SOUND_BELTPACK_APPLY_DROPPED");
  const auto units = [](int index) {
    int count = 0;
    for (const InventoryEntry& entry : CurrentProfile().inventory)
      if (entry.item == index) count += entry.count;
    return count;
  };
  if (endedHold_.framesLeft > 0 && --endedHold_.framesLeft == 0) {
    const int drops = TimesPlayed(drop) - endedHold_.dropsBefore;
    Say("hold of " + endedHold_.item + " ended, " +
        (units(endedHold_.index) < endedHold_.unitsBefore ? "used up" : "back in the belt pack") +
        ": the drop heard " + (drops == 1 ? std::string("once") : std::to_string(drops) + " times"));
  }
  const Orix::BeltPackWidget* pack = Board() ? Board()->GetBeltPack() : nullptr;
  const int held = pack ? pack->GetHeldIndex() : -1;
  if (held == -1 && heldItem_ != -1) {
    const BeltPackItemInfo* info = Orix::ItemInfo(heldItem_);
    endedHold_ = {info ? info->id : "an item", dropsWhileHeld_, unitsWhileHeld_, heldItem_, 10};
  }
  heldItem_ = held;
  if (held == -1) return;
  dropsWhileHeld_ = TimesPlayed(drop);
  unitsWhileHeld_ = units(held);
}

// Each track of the demo's music, and the found objects' own ("found", on
// a copy of the content that gives the Feather and the Coin music), is
// reported as it starts or stops playing. The track playing as the
// Feather is found is ended then (the demo's tracks loop for ever), so
// that the Coin, found later, finds it over.
void ScriptedGame::WatchMusic() {
  MusicManager* music = GameApp::Get() ? GameApp::Get()->GetMusicManager() : nullptr;
  if (music == nullptr) return;
  for (const char* name : {"menu", "intro", "found"}) {
    HeardTrack& heard = heardTracks_[name];
    if (!heard.track) heard.track = music->GetTrack(std::string("music/") + name + ".tsb");
    if (!heard.track) continue;
    const bool playing = music->IsPlaying(heard.track->GetId());
    if (playing != heard.playing) Say(std::string("music ") + name + (playing ? " plays" : " stops"));
    heard.playing = playing;
  }
  const Level_Board* level = Location() ? Location()->CurrentLevel() : nullptr;
  const GameObjectNormal* feather = level ? FindObject(*level, "Hall.Feather") : nullptr;
  if (trackEnded_ || feather == nullptr || !feather->musicTrack ||
      feather->GetState() < GameObjectNormal::kFound)
    return;
  trackEnded_ = true;
  for (const auto& [name, heard] : heardTracks_) {
    if (name == "found" || !heard.playing) continue;
    Say("the Feather is found while " + name + " plays: its music is " +
        (music->IsPlaying(feather->musicTrack->GetId()) ? "heard" : "not heard"));
    music->Stop(heard.track->GetId());
    Say("the track " + name + " ended");
  }
}

// The Hall's ambient track: each fade in and out, timed in the game's
// seconds from the frame before it began (the track starts or stops
// between two frames) to the frame it ended in.
void ScriptedGame::WatchAmbient() {
  const Level_Board* hall = nullptr;
  for (const Level_Board* level : Location() ? Location()->GetLevels() : std::vector<Level_Board*>()) {
    if (level->BoardName() == "Hall") hall = level;
  }
  const Orix::TheAmbientTrack* track = hall ? hall->GetAmbientTrack() : nullptr;
  if (track != ambient_.track) ambient_ = {track, AmbientWatch::kSilent, 0.0f};
  if (track != nullptr) {
    const bool stopping = (track->GetFlags() & Orix::AmbientTrack::kStopping) != 0;
    const bool fading = (track->GetFlags() & Orix::AmbientTrack::kFading) != 0;
    // A second's fade takes at most a frame more (its last step reaches the end).
    const auto report = [&](const char* fade) {
      const float took = seconds_ - ambient_.from;
      char over[32] = "about 1 s";
      if (took < 0.9f || took > 1.25f) std::snprintf(over, sizeof over, "%.2f s", took);
      Say(std::string("the Hall's ambient track ") + fade + " over " + over);
    };
    // Started (or started again while fading out), or stopping.
    if (!stopping && (ambient_.phase == AmbientWatch::kSilent || ambient_.phase == AmbientWatch::kFalling)) {
      ambient_.phase = AmbientWatch::kRising;
      ambient_.from = ambientBefore_;
    } else if (stopping && (ambient_.phase == AmbientWatch::kRising || ambient_.phase == AmbientWatch::kFull)) {
      ambient_.phase = AmbientWatch::kFalling;
      ambient_.from = ambientBefore_;
    }
    if (ambient_.phase == AmbientWatch::kRising && !fading && track->GetVolume() >= track->GetTargetVolume()) {
      report("fades in");
      ambient_.phase = AmbientWatch::kFull;
    } else if (ambient_.phase == AmbientWatch::kFalling && !fading && track->GetVolume() <= 0.0f) {
      report("fades out");
      ambient_.phase = AmbientWatch::kSilent;
    }
  }
  ambientBefore_ = seconds_;
}

}  // namespace playrun
