// What one level's files name: its objects' belt-pack items, the objects
// they take, the levels their hot spots lead to (another board than their
// own), their texts, sounds and dialog lists; the contents of its containers
// (other objects than the container), its counted and visual-mode objects,
// its goal text and tutorials; a puzzle's places with the states they are
// set to, its actions, hints and the dialogs its states start. (Its win list and links are told where
// the level leaves them out; dialogs in dialog_references.cpp.)
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "game/app/level_info.h"
#include "game/play/content_check.h"
#include "game/play/level_board.h"

namespace {

const char* const kSoundEvents[] = {"sound_taken",   "sound_dropped",      "sound_solved",
                                    "sound_solved2", "sound_until_solved", "sound_mouse_over"};

// The checks of one level: its file names and what its objects are called.
class LevelCheck {
 public:
  LevelCheck(const Level_Board& level, const LocationContent& location, ContentFaults& faults)
      : level_(level),
        info_(level.GetInfo()),
        location_(location),
        faults_(faults),
        objects_(info_.directory + "gameobjects.xml") {
    // Names as the files give them: an object dropped for want of its
    // picture is told already, as the level drops it.
    for (const GameObjectDesc& desc : info_.objects) names_.insert(level.OwnName(desc.path.str()));
    for (const PuzzleObjectDesc& desc : info_.puzzles) {
      names_.insert(desc.path.str());
      if (desc.puzzleKind == PuzzleObjectDesc::kPlace) places_.emplace(desc.path.str(), &desc);
    }
    for (const PuzzleAction& action : info_.actions) actions_.insert(action.num.str());
  }

  void Run() {
    if (!info_.winItem.str().empty()) Item("the win list", info_.winItem.str(), false);
    if (!info_.board.goalText.str().empty() && !location_.HasText(info_.board.goalText.str())) {
      faults_.Tell("%sboard.xml: the goal text %s names no text of %s; no goal of its own shows",
                   info_.directory.c_str(), info_.board.goalText.c_str(), location_.stringsFile.c_str());
    }
    if (info_.kind == LevelInfo::kHiddenObject) HiddenObjectLevel();
    if (info_.kind == LevelInfo::kPuzzle) PuzzleLevel();
    AmbientTrack();
  }

 private:
  void HiddenObjectLevel() {
    for (const auto& object : level_.GetNormalObjects()) {
      if (object->description != nullptr) Object(level_.OwnName(object->GetName()), *object->description);
    }
    for (const ContainerChild& pair : info_.containerChildren) {
      // The level links a container to the other objects it lists only.
      if (pair.child == pair.container) {
        faults_.Tell("%s: %s lists itself among its contents; it is ignored", objects_.c_str(),
                     pair.container.c_str());
        continue;
      }
      Name(pair.container.str() + "'s content", pair.child.str());
    }
    for (const PooledString& name : info_.countedObjects) Name("CountObjects' Count", name.str());
    for (const PooledString& name : info_.childObjNames) Name("VisualMode's ChildObj", name.str());
    for (const PooledString& name : info_.parentObjNames) Name("VisualMode's ParentObj", name.str());
    if (!info_.visualSound.empty()) Sound("VisualMode's sound", info_.visualSound, "sounds/");
    const std::string tutorials = info_.directory + "tutorial.xml";
    for (const TutorialGroupInfo& group : info_.tutorialGroups) {
      for (const TutorialInfo& tutorial : group.tutorials) {
        if (!names_.count(tutorial.object.str())) {
          faults_.Tell("%s: tutorial %s's object %s names no object of the level; it is ignored",
                       tutorials.c_str(), tutorial.dialog.c_str(), tutorial.object.c_str());
        }
        const std::string dialog = info_.directory + "Dialogs/" + tutorial.dialog.str();
        if (!ContentFileExists(dialog)) {
          faults_.Tell("%s: tutorial %s names no dialog file (%s); it never shows", tutorials.c_str(),
                       tutorial.dialog.c_str(), dialog.c_str());
        }
      }
    }
  }

  void Object(const std::string& name, const GameObjectDesc& desc) {
    const bool takes = desc.kind == kQuestObj || desc.kind == kCharacterObj;
    if (!desc.item.str().empty()) Item(name, desc.item.str(), takes);
    if ((takes || desc.kind == kApplicableObj) && !desc.applicableObj.str().empty()) {
      Name(name + "'s ApplicableObj", desc.applicableObj.str());
    }
    if (desc.kind == kJumpObj) Jump(name, desc.targetLevel.str());
    Text(name + "'s popup", desc.popupKey.str());
    Text(name + "'s Text", desc.text.key.str());
    for (const SoundDesc& sound : desc.sounds) {
      const char* event = sound.event < std::size(kSoundEvents) ? kSoundEvents[sound.event] : "sound";
      if (!sound.path.empty()) Sound(name + "'s " + event, sound.path, "sounds/");
    }
    if (!desc.musicOnSolve.empty()) Sound(name + "'s music_solved", desc.musicOnSolve, "music/");
    const std::string lists = info_.directory + "Dialogs/DialogLists.xml";
    if (!desc.unknownClickList.empty()) {
      faults_.Tell("%s: %s's ObjClick_id %s names no list of %s; a tap on it starts no dialog",
                   objects_.c_str(), name.c_str(), desc.unknownClickList.c_str(), lists.c_str());
    }
    if (!desc.unknownWrongList.empty()) {
      faults_.Tell("%s: %s's ObjWrong_id %s names no list of %s; the default wrong-item dialogs show",
                   objects_.c_str(), name.c_str(), desc.unknownWrongList.c_str(), lists.c_str());
    }
  }

  void PuzzleLevel() {
    for (const auto& object : level_.GetPuzzleObjects()) {
      if (object->description != nullptr) PuzzleObject(object->GetName(), *object->description);
    }
    for (const HintDialogEntry& entry : info_.hintDialogs) {
      Name("HintSystem's Object", entry.path.str());
      DialogFile("HintSystem's Dialog_path", entry.dialogPath);
    }
    for (const NoHintEntry& entry : info_.noHints) Name("NoHint's Object", entry.path.str());
    // With a magnet, a name with "hide" in it shows or hides its object,
    // whether or not an action has the name.
    const bool magnet = names_.count("cursor_magnet") != 0;
    const auto hides = [&](const PooledString& num) { return magnet && num.str().find("hide") != std::string::npos; };
    for (const MouseOnAction& entry : info_.mouseOnActions) {
      Name("MouseOnActions' Object", entry.path.str());
      if (!hides(entry.numOn)) Action("MouseOnActions' numOn", entry.numOn.str());
      if (!hides(entry.numOff)) Action("MouseOnActions' numOff", entry.numOff.str());
    }
    for (const PuzzleAction& action : info_.actions) {
      for (const ActionImage& image : action.images)
        Name("action " + action.num.str() + "'s Image", image.path.str());
      for (const ActionAnima& anima : action.animas) {
        const bool placed =
            std::any_of(info_.animaPlacements.begin(), info_.animaPlacements.end(),
                        [&](const GameAnimaInfo& placement) { return placement.id == anima.id; });
        if (!placed) {
          faults_.Tell(
              "%s: action %s's Anima.Container %s names no placed animation of the level; it is ignored",
              objects_.c_str(), action.num.c_str(), anima.id.c_str());
        }
      }
    }
    for (const GroupInfo& group : info_.groups) {
      for (const std::string& member : group.members) Name("group " + group.path.str() + "'s member", member);
    }
    for (const PlatformInfo& platform : info_.platforms) {
      for (const PooledString& action : platform.disablingActions) {
        Action("platform " + platform.name.str() + "'s DisablingActions", action.str());
      }
    }
  }

  void PuzzleObject(const std::string& name, const PuzzleObjectDesc& desc) {
    for (const SoundDesc& sound : desc.sounds) {
      if (!sound.path.empty()) Sound(name + "'s Sound", sound.path, "sounds/");
    }
    for (const PooledString& path : desc.elementPaths) Name(name + "'s Element", path.str());
    for (const PooledString& action : desc.disablingActions)
      Action(name + "'s DisablingActions", action.str());
    for (const PlaceState& state : desc.states) {
      const std::string owner = name + "'s state " + std::to_string(state.num);
      for (const PooledString& action : state.actions) Action(owner + " Action", action.str());
      for (const StateList& list : state.lists) {
        for (const PooledString& entry : list.names) Name(owner + " List", entry.str());
      }
      for (const PlaceStateChange& change : state.placeChanges) PlaceChange(owner, change);
      for (const PlaceLockChange& change : state.lockChanges)
        Place(owner + " ChangePlaceLock", change.place.str());
      for (const ObjectStateChange& change : state.objectChanges) Name(owner + " Change", change.path.str());
      if (!state.dialogPath.empty()) DialogFile(owner + " Dialog", state.dialogPath);
      if (!state.item.str().empty()) Item(owner, state.item.str(), false);
    }
  }

  // An object (or a puzzle's place or piece) of the level by its own name.
  void Name(const std::string& holder, const std::string& name) {
    if (name.empty() || names_.count(name)) return;
    faults_.Tell("%s: %s %s names no object of the level; it is ignored", objects_.c_str(), holder.c_str(),
                 name.c_str());
  }

  void Place(const std::string& holder, const std::string& name) {
    if (name.empty() || places_.count(name)) return;
    faults_.Tell("%s: %s %s names no place of the level; it is ignored", objects_.c_str(), holder.c_str(),
                 name.c_str());
  }

  // A place set to one of its states (a step up or down goes round its
  // states, whichever they are).
  void PlaceChange(const std::string& owner, const PlaceStateChange& change) {
    const std::string holder = owner + " ChangePlaceState";
    Place(holder, change.place.str());
    const auto place = places_.find(change.place.str());
    if (change.operation != PlaceStateChange::kSet || place == places_.end()) return;
    const std::vector<PlaceState>& states = place->second->states;
    if (std::any_of(states.begin(), states.end(), [&](const PlaceState& s) { return s.num == change.state; }))
      return;
    faults_.Tell("%s: %s %s names state %d, which %s does not have; it is ignored", objects_.c_str(),
                 holder.c_str(), change.place.c_str(), change.state, change.place.c_str());
  }

  // The board a hot spot leads to: another level, or a close-up to open.
  void Jump(const std::string& name, const std::string& target) {
    if (!location_.HasLevel(target)) {
      faults_.Tell("%s: %s's level %s names no level of %s; a tap on it does nothing", objects_.c_str(),
                   name.c_str(), target.c_str(), location_.LocationFile().c_str());
    } else if (target == level_.BoardName()) {
      // The location looks for another level of the name, then for a
      // close-up: a close-up's own name shuts it.
      faults_.Tell(level_.IsPopup() ? "%s: %s's level %s is the close-up it lies in; a tap on it shuts the "
                                      "close-up, and what it covers can never be taken"
                                    : "%s: %s's level %s is the level it lies in; a tap on it does nothing",
                   objects_.c_str(), name.c_str(), target.c_str());
    }
  }

  void Action(const std::string& holder, const std::string& num) {
    if (num.empty() || actions_.count(num)) return;
    faults_.Tell("%s: %s %s names no action of the level; nothing runs", objects_.c_str(), holder.c_str(),
                 num.c_str());
  }

  void Item(const std::string& holder, const std::string& id, bool takes) {
    const std::string fault = location_.ItemFault(id);
    if (fault.empty()) return;
    faults_.Tell("%s: %s's item %s %s; %s", objects_.c_str(), holder.c_str(), id.c_str(), fault.c_str(),
                 takes ? "it can never be given" : "nothing is given");
  }

  void Text(const std::string& holder, const std::string& key) {
    if (location_.HasText(key)) return;
    faults_.Tell("%s: %s %s names no text of %s; it shows no text of its own", objects_.c_str(),
                 holder.c_str(), key.c_str(), location_.stringsFile.c_str());
  }

  // A sound the game loads from the folder by the name.
  void Sound(const std::string& holder, const std::string& name, const char* folder) {
    const std::string file = SoundFileName(folder + name);
    if (ContentFileExists(file)) return;
    faults_.Tell("%s: %s %s names no sound file (%s); it is silent", objects_.c_str(), holder.c_str(),
                 name.c_str(), file.c_str());
  }

  // The level's ambient track, whatever the level's kind: what of its file
  // leaves the level silent, or a sound of it (the list ends at an entry
  // without a path), and the banks its sounds name (their paths by now). A
  // level without the file has no track, and nothing to tell.
  void AmbientTrack() {
    const Orix::TheAmbientTrack* track = level_.GetAmbientTrack();
    if (track == nullptr) return;
    const std::string file = info_.directory + "AmbientTrack.amb.xml";
    const Orix::AmbientTrack::FileNotes& notes = track->GetFileNotes();
    const char* const silent = "the level plays no ambient sound";
    if (!notes.error.empty()) {
      faults_.Tell("%s: does not read (%s); %s", file.c_str(), notes.error.c_str(), silent);
      return;
    }
    if (!notes.root) {
      faults_.Tell("%s: holds no AmbientTrack element; %s", file.c_str(), silent);
      return;
    }
    if (notes.ambients == 0) {
      faults_.Tell("%s: lists no Ambient; %s", file.c_str(), silent);
      return;
    }
    if (notes.pathless == 0) {
      faults_.Tell("%s: its first Ambient has no path, which ends the list; %s", file.c_str(), silent);
      return;
    }
    if (notes.pathless > 0) {
      faults_.Tell("%s: Ambient %d of %zu has no path, which ends the list; it and the %zu after it are never heard",
                   file.c_str(), notes.pathless + 1, notes.ambients,
                   notes.ambients - static_cast<size_t>(notes.pathless) - 1);
    }
    if (track->GetMaxSounds() == 0) {
      faults_.Tell("%s: maxSounds is 0; %s", file.c_str(), silent);
      return;
    }
    for (const Orix::AmbientSound& sound : track->GetSounds()) {
      if (!ContentFileExists(sound.path)) {
        faults_.Tell("%s: Ambient %s names no sound file; it is silent", file.c_str(), sound.path.c_str());
      } else if (sound.volume.y <= 0.0f) {
        faults_.Tell("%s: Ambient %s plays at volume 0; it is silent", file.c_str(), sound.path.c_str());
      }
    }
  }

  // A dialog a puzzle starts by its path from the level's folder.
  void DialogFile(const std::string& holder, const std::string& path) {
    const std::string file = info_.directory + path;
    if (ContentFileExists(file)) return;
    faults_.Tell("%s: %s %s names no dialog file (%s); it never shows", objects_.c_str(), holder.c_str(),
                 path.c_str(), file.c_str());
  }

  const Level_Board& level_;
  const LevelInfo& info_;
  const LocationContent& location_;
  ContentFaults& faults_;
  const std::string objects_;  // the level's gameobjects.xml
  std::set<std::string> names_;
  std::map<std::string, const PuzzleObjectDesc*> places_;
  std::set<std::string> actions_;
};

}  // namespace

void TellLevelReferences(const Level_Board& level, const LocationContent& location, ContentFaults& faults) {
  LevelCheck(level, location, faults).Run();
}
