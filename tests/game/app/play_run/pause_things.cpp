// What the scripted player watches under a pause of the location
// (run_pause.cpp): each timed thing as a Watched (pause_watch.h), with how
// far it has gone, what shows of it, and its own time still to go, or,
// for what runs on under a pause, when it has come to its end.
#include <cmath>
#include <string>
#include <vector>

#include "game/app/achievement_manager.h"
#include "game/app/belt_pack_items.h"
#include "game/play/board_puzzle_fx.h"
#include "game/play/penalty_manager.h"
#include "game/screens/aquarium.h"
#include "game/screens/dialog_manager.h"
#include "game/screens/filling_button.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), std::string::npos, end) == 0;
}

// A speaker's own time: its coming in and its words.
float SpeakerTime(const GameDialog::SpeakerDesc& speaker) {
  float time = speaker.timeTransition;
  for (const GameDialog::TextDesc& text : speaker.texts) time += text.time;
  return time;
}

}  // namespace

// The dialog of that file (its path's end) running or fading out; null when none.
boost::intrusive_ptr<GameDialog::CDialog> ScriptedGame::DialogNamed(const std::string& path) const {
  const GameDialog::DialogManager* dialogs = Location()->GetDialogManager();
  if (dialogs->GetCurrentDialog() && EndsWith(dialogs->GetCurrentDialog()->GetName(), path))
    return dialogs->GetCurrentDialog();
  for (const auto& dialog : dialogs->GetBackgroundDialogs())
    if (EndsWith(dialog->GetName(), path)) return dialog;
  return nullptr;
}

// The running dialog is that file's, and its speaker shows in full.
bool ScriptedGame::LineShows(const std::string& path) const {
  const auto running = Location()->GetDialogManager()->GetCurrentDialog();
  if (!running || !EndsWith(running->GetName(), path)) return false;
  for (const auto& segment : running->GetSegments()) {
    const int state = segment->GetState();
    if (state == GameDialog::Monolog::kDisappearing || state == GameDialog::Monolog::kDone) continue;
    return state == GameDialog::Monolog::kShowing;
  }
  return false;
}

// A dialog's speakers: how far they have gone (the speakers gone counted
// whole), what each shows, and what is left of them.
Watched ScriptedGame::WatchLine(const std::string& name, const std::string& path) const {
  Watched w;
  w.name = name;
  // Held, so that a dialog gone is still told apart from one that came later.
  const boost::intrusive_ptr<GameDialog::CDialog> dialog = DialogNamed(path);
  const auto gone = [this, dialog]() { return !dialog || DialogNamed(dialog->GetName()) != dialog; };
  w.progress = [dialog, gone]() {
    if (gone()) return 1000.0f;
    const auto& speakers = dialog->GetDescription().speakers;
    const size_t left = dialog->GetSegments().size();
    float progress = 0.0f;
    for (size_t i = 0; i + left < speakers.size(); ++i) progress += SpeakerTime(speakers[i]);
    for (const auto& segment : dialog->GetSegments()) progress += segment->GetClock();
    return progress;
  };
  w.look = [dialog, gone]() {
    if (gone()) return std::string("gone");
    std::string look;
    for (const auto& segment : dialog->GetSegments())
      look += (look.empty() ? "" : ", ") + segment->GetSpeaker().id + " " +
              std::to_string(segment->GetState()) + " at " + Hundredths(segment->GetClock()) + " s";
    return look;
  };
  w.timeLeft = [dialog, gone]() {
    float left = 0.0f;
    if (gone()) return left;
    for (const auto& segment : dialog->GetSegments())
      left += std::max(SpeakerTime(segment->GetSpeaker()) - segment->GetClock(), 0.0f);
    return left;
  };
  return w;
}

Watched ScriptedGame::WatchSeconds() const {
  Watched w;
  w.name = "the location's seconds";
  w.progress = [this]() { return Location()->seconds; };
  w.look = [this]() { return Hundredths(Location()->seconds) + " s"; };
  w.timeLeft = []() { return 0.0f; };
  return w;
}

// The first tutorial group still to come of the current level: its timer.
Watched ScriptedGame::WatchTutorialTimer() const {
  Watched w;
  w.name = "the tutorials' timer";
  const auto group = [this]() -> const TutorialGroupInfo* {
    for (const TutorialGroupInfo& g : Location()->CurrentLevel()->GetInfo().tutorialGroups)
      if (g.enabled) return &g;
    return nullptr;
  };
  w.progress = [group]() { return group() ? group()->elapsed : -1.0f; };
  w.look = [this, group]() {
    const auto running = Location()->GetDialogManager()->GetCurrentDialog();
    return (group() ? Hundredths(group()->elapsed) + " of " + Hundredths(group()->delay) + " s"
                    : std::string("none")) +
           ", line " + (running ? ShortPath(running->GetName()) : std::string("none"));
  };
  w.timeLeft = [group]() { return group() ? std::max(group()->delay - group()->elapsed, 0.0f) : 0.0f; };
  return w;
}

// A found object of the current level fading out.
Watched ScriptedGame::WatchFade(const std::string& object) const {
  Watched w;
  w.name = "the " + object + "'s fade";
  GameObjectNormal* found = ObjectNamed(object);
  w.progress = [found]() {
    return found ? static_cast<float>(found->GetState()) * 100.0f + found->clock : -1.0f;
  };
  w.look = [found]() {
    return found ? "state " + std::to_string(found->GetState()) + " at " + Hundredths(found->clock) + " s"
                 : std::string("none");
  };
  w.timeLeft = [found]() {
    return found && found->description ? std::max(found->description->fadeOutPeriod - found->clock, 0.0f)
                                       : 0.0f;
  };
  return w;
}

// The hint button filling again after its hint.
Watched ScriptedGame::WatchRefill() const {
  Watched w;
  w.name = "the hint button's refill";
  const CFillingButton* hint = Board()->GetHud()->GetHintButton();
  w.progress = [hint]() { return hint->GetElapsed(); };
  w.look = [hint]() {
    return Hundredths(hint->GetElapsed()) + " of " + Hundredths(hint->GetFillTime()) + " s" +
           (hint->IsActive() ? "" : ", off");
  };
  w.timeLeft = [hint]() { return std::max(hint->GetFillTime() - hint->GetElapsed(), 0.0f); };
  return w;
}

// The open close-up's start, until it hands over to its play.
Watched ScriptedGame::WatchCloseUpStart() const {
  Watched w;
  w.name = "the wall cabinet's start";
  Level_Board* popup = Location()->CurrentPopup();
  const auto started = [popup]() -> BoardFXPtr {
    const BoardFXPtr effects = popup ? popup->GetEffects() : nullptr;
    return effects && effects->kind == BoardFX::kStarted ? effects : nullptr;
  };
  w.progress = [started]() { return started() ? started()->GetElapsed() : 100.0f; };
  w.look = [started]() {
    return started()
               ? Hundredths(started()->GetElapsed()) + " of " + Hundredths(started()->GetDuration()) + " s"
               : std::string("handed over");
  };
  w.timeLeft = [started]() { return started() ? started()->GetDuration() - started()->GetElapsed() : 0.0f; };
  return w;
}

// The complete box waiting out its win delay.
Watched ScriptedGame::WatchWinDelay() const {
  Watched w;
  w.name = "the box's win delay";
  Level_Board* popup = Location()->CurrentPopup();
  const auto mode = [popup]() {
    return popup ? dynamic_cast<const BoardPuzzleFX*>(popup->GetEffects().get()) : nullptr;
  };
  w.progress = [mode]() { return mode() ? mode()->winElapsed : 100.0f; };
  w.look = [this, mode, popup]() {
    return (mode() ? Hundredths(mode()->winElapsed) + " of " + Hundredths(popup->WinDelay()) + " s"
                   : std::string("over")) +
           ", the close-up " + (Location()->popupOpen ? "open" : "closed");
  };
  w.timeLeft = [mode, popup]() {
    return mode() ? std::max(popup->WinDelay() - mode()->winElapsed, 0.0f) : 0.0f;
  };
  return w;
}

// The solved close-up, open until it closes by itself.
Watched ScriptedGame::WatchCloseUpOpen() const {
  Watched w;
  w.name = "the box's closing";
  w.progress = [this]() { return Location()->popupOpen ? 0.0f : 1.0f; };
  w.look = [this]() { return std::string(Location()->popupOpen ? "open" : "closed"); };
  w.timeLeft = []() { return 0.0f; };
  w.takesUp = false;
  return w;
}

// The pause's dim over the location, growing to its full.
Watched ScriptedGame::WatchDim() const {
  Watched w;
  w.name = "the dim";
  w.runs = true;
  w.progress = [this]() { return static_cast<float>(Board()->PauseDimAlpha()); };
  w.look = [this]() { return "alpha " + std::to_string(Board()->PauseDimAlpha()); };
  w.ended = [this]() { return Board()->PauseDimAlpha() == Game_Board::kPauseDimAlpha; };
  return w;
}

// The mark the click where nothing was left.
Watched ScriptedGame::WatchMark() const {
  Watched w;
  w.name = "a penalty mark";
  w.runs = true;
  const PenaltyManager* marks = Location()->GetPenalties();
  w.progress = [marks]() { return static_cast<float>(marks->Size()); };
  w.look = [marks]() { return std::to_string(marks->Size()) + " marks"; };
  w.ended = [marks]() { return marks->Size() == 0; };
  return w;
}

// An achievement's notice, flying in to the corner.
Watched ScriptedGame::WatchNotice() const {
  Watched w;
  w.name = "an achievement's notice";
  w.runs = true;
  const AchievementManager* achievements = AchievementManager::Instance();
  w.progress = [achievements]() {
    return achievements->CurrentNotice() >= 0 ? static_cast<float>(achievements->NoticeClockMs()) : -1.0f;
  };
  w.look = [achievements]() {
    return achievements->CurrentNotice() >= 0 ? std::to_string(achievements->NoticeClockMs()) + " ms"
                                              : std::string("waiting");
  };
  // In its corner once it has moved there (2.5 s into it).
  w.ended = [achievements]() {
    return achievements->CurrentNotice() >= 0 && achievements->NoticeClockMs() >= 2500;
  };
  return w;
}

// The hall darkening under the open close-up.
Watched ScriptedGame::WatchHallFade() const {
  Watched w;
  w.name = "the hall's fade";
  w.runs = true;
  const LevelSceneFade* fade = Location()->CurrentLevel()->GetLevelFade();
  w.progress = [fade]() { return -fade->GetRemaining(); };
  w.look = [fade]() {
    return Hundredths(fade->GetRemaining()) + " s left, alpha " + std::to_string(fade->GetShown().a);
  };
  w.ended = [fade]() { return !fade->IsActive(); };
  return w;
}

// The oil given, coming into its belt-pack slot.
Watched ScriptedGame::WatchOilFlight() const {
  Watched w;
  w.name = "the oil's flight to the belt pack";
  w.runs = true;
  const auto slot = [this]() {
    return Board()->GetBeltPack()->Slots().FindItem(FindBeltPackItem("OBJ_oil"));
  };
  w.progress = [slot]() {
    const Orix::ItemSlot* s = slot();
    return s ? static_cast<float>(s->displayedUnits * 10 - s->RunningAnimas()) : -100.0f;
  };
  w.look = [slot]() {
    const Orix::ItemSlot* s = slot();
    return s ? std::to_string(s->displayedUnits) + " shown, " + std::to_string(s->RunningAnimas()) + " flying"
             : std::string("none");
  };
  w.ended = [slot]() {
    const Orix::ItemSlot* s = slot();
    return s && s->displayedUnits >= 1 && s->RunningAnimas() == 0;
  };
  return w;
}

// The fish of the hall's tank swimming: how far they have gone, together,
// from where they were (a hundred board units a unit).
Watched ScriptedGame::WatchFish() const {
  Watched w;
  w.name = "the fish tank's fish";
  FishManager* aquarium = Location()->CurrentLevel()->GetAquarium();
  std::vector<Vector2> from;
  for (const auto& node : aquarium->children) {
    const auto* fish = dynamic_cast<const Fish*>(node.get());
    from.push_back(fish ? Vector2(fish->x, fish->y) : Vector2());
  }
  w.progress = [aquarium, from]() {
    float gone = 0.0f;
    for (size_t i = 0; i < aquarium->children.size() && i < from.size(); ++i) {
      const auto* fish = dynamic_cast<const Fish*>(aquarium->children[i].get());
      if (fish) gone += std::hypot(fish->x - from[i].x, fish->y - from[i].y);
    }
    return gone / 100.0f;
  };
  w.look = [aquarium]() {
    const auto* fish =
        aquarium->children.empty() ? nullptr : dynamic_cast<const Fish*>(aquarium->children[0].get());
    return std::to_string(aquarium->children.size()) + " fish" +
           (fish ? ", the first at " + Hundredths(fish->x) + "," + Hundredths(fish->y) : std::string());
  };
  w.timeLeft = []() { return 0.0f; };
  return w;
}

}  // namespace playrun
