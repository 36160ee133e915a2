// The level board's puzzle side: what puzzle objects and the puzzle modes
// ask of it, the timed actions' targets, the placed animations, and the
// level's state saved in the player profile and read back.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/sgx/sgx_node_io.h"
#include "engine/vfs/file_stream.h"
#include "engine/vfs/loader_xml.h"
#include "framework/view_rect.h"
#include "game/app/achievement_events.h"
#include "game/app/belt_pack_items.h"
#include "game/app/content_errors.h"
#include "game/app/player_profile.h"
#include "game/app/profile_access.h"
#include "game/app/screen_size.h"
#include "game/app/shared_resources.h"
#include "game/play/belt_pack_grant.h"
#include "game/play/game_object_links.h"
#include "game/play/level_board.h"
#include "game/play/location_board.h"
#include "game/screens/confirm_dialog.h"
#include "game/screens/dialog_manager.h"
#include "game/screens/filling_button.h"
#include "game/screens/menus_widgets.h"

namespace {

// A placement path that begins with this names an earlier placement whose control is to be shared,
// instead of an anima file to load.
constexpr char kRefPrefix[] = "!ref:";
constexpr char kContainerRoot[] = "Anima.Container";
constexpr char kSolvedSound[] = "SOUND_GUI_PUZZLE_SOLVED";

// The anima container of a file, or null with why the file gave none.
boost::shared_ptr<Orix::AnimaContainer> LoadPlacedAnima(const std::string& file, std::string* why) {
  VFS::IStreamPtr stream = VFS::OpenFile(file);
  if (!stream) {
    *why = "cannot be opened";
    return nullptr;
  }
  VFS::LoaderXml document(stream.get(), file);
  boost::shared_ptr<Orix::AnimaContainer> container;
  // A load can report success and still leave no container, so both are checked. The document's
  // own error is preferred; the missing root is named when the XML itself read without failure.
  if (!Orix::SGxNodeIO::LoadAnimaContainer(document, container, kContainerRoot) || !container) {
    *why = document.HasFailed() ? document.GetError() : std::string("no ") + kContainerRoot + " in it";
    return nullptr;
  }
  if (!container->control) {
    *why = "no animation in it";
    return nullptr;
  }
  return container;
}

// The units of a belt-pack item (by index) that the current profile holds.
int32_t HeldUnitsOfItem(int32_t item) {
  // One item may be spread over several inventory entries, so their counts are summed. An item the
  // profile does not hold gives 0.
  int32_t units = 0;
  for (const InventoryEntry& entry : CurrentProfile().inventory) {
    if (entry.item == item) units += entry.count;
  }
  return units;
}

}  // namespace

// With name_ "hall", "hall.door" becomes "door", while "attic.door" comes back unchanged because
// the prefix must stand at the very start. Profile records use this short form.
std::string Level_Board::OwnName(const std::string& name) const {
  const std::string prefix = name_ + ".";
  return name.rfind(prefix, 0) == 0 ? name.substr(prefix.size()) : name;
}

// Any dot marks the name as already qualified, whichever level it belongs to, so an object's own
// name must not contain one. With name_ "hall", "door" becomes "hall.door".
std::string Level_Board::QualifiedName(const std::string& name) const {
  return name.find('.') == std::string::npos ? name_ + "." + name : name;
}

bool Level_Board::IsCarryingPuzzleObject() const {
  return std::any_of(puzzles_.begin(), puzzles_.end(), [](const auto& object) { return object->carried; });
}

// The pointers are borrowed from puzzles_, in its order, and hold only as long as the board keeps
// those objects.
std::vector<GameObjectPuzzle*> Level_Board::PuzzleObjects() const {
  std::vector<GameObjectPuzzle*> list;
  list.reserve(puzzles_.size());
  for (const auto& object : puzzles_) list.push_back(object.get());
  return list;
}

// The first action with this number wins, and null means there is none. The result points into
// info_.actions, so it must not be kept across a change to that list.
const PuzzleAction* Level_Board::FindAction(const std::string& num) const {
  for (const PuzzleAction& action : info_.actions) {
    if (action.num.str() == num) return &action;
  }
  return nullptr;
}

void Level_Board::GiveItem(const std::string& item, int count, float x, float y) {
  GiveBeltPackItem(item, count, x, y);
}

void Level_Board::StartPuzzleDialog(const std::string& path) {
  StartDialog(info_.directory + path, false);
}

bool Level_Board::PointerOnScene(float* x, float* y) const {
  *x = scenePoint.x;
  *y = scenePoint.y;
  return true;
}

// Scenes, a popup's too, are laid out on the whole board.
int Level_Board::SceneWidth() const {
  return static_cast<int>(Stage::kBoardWidth);
}

int Level_Board::SceneHeight() const {
  return static_cast<int>(Stage::kBoardHeight);
}

// True means an item was held and has been handed to the overload that returns it; false means
// there was nothing to return.
bool Level_Board::ReturnHeldItem() {
  if (HeldItemId().empty()) return false;
  ReturnHeldItem(0);
  return true;
}

// Zero stands for "no frame": the board is not a popup, or it has no background to measure.
int Level_Board::FrameWidth() const {
  return IsPopup() && background_ ? background_->GetBounds().width : 0;
}

int Level_Board::FrameHeight() const {
  return IsPopup() && background_ ? background_->GetBounds().height : 0;
}

float Level_Board::ScreenScale() const {
  return ScreenSize::scale;
}

// Runs its body once per board. The flag goes up before anything else, so a later call, or one
// after RestoreSolvedLevel, neither marks the profile nor closes the skip dialog again.
void Level_Board::KeepSolved() {
  if (solveKept_) return;
  solveKept_ = true;
  if (skipButton_) skipButton_->SetDisabled(true);
  if (owner_ && owner_->GetSkipPuzzleDialog()) owner_->GetSkipPuzzleDialog()->Close();
  MarkProfileLevelSolved(locationName_, name_);
  // A close-up kept solved is not built again; a puzzle level of its own is,
  // from the pieces kept here (and at each save of the location after).
  if (!IsPopup()) {
    AddProfilePuzzleRecord(locationName_, name_);
    SavePuzzleState();
  }
  // Saving comes last so that the solved mark, the puzzle record and the pieces' states are all in
  // the profile by then; SavePuzzleState does not write the profile out itself.
  SaveProfilesIfDirty();
}

// Brings back what KeepSolved had recorded without recording it again: the raised flag turns later
// KeepSolved calls into no-ops. solved is set only if the end was noted as over; otherwise it is
// left as it stands.
void Level_Board::RestoreSolvedLevel() {
  solveKept_ = true;
  if (skipButton_) skipButton_->SetDisabled(true);
  endOver_ = IsEndNoted();
  if (endOver_) solved = 1;
}

// Looks for the level's own name in its finished list, the mark that GiveLevelReward() leaves
// there for a puzzle level that is not a popup.
bool Level_Board::IsEndNoted() const {
  const std::vector<std::string>& finished = ProfileFinishedObjects(locationName_, name_);
  return std::find(finished.begin(), finished.end(), name_) != finished.end();
}

bool Level_Board::IsDialogShowing() const {
  const GameDialog::DialogManager* dialogs = owner_ ? owner_->GetDialogManager() : nullptr;
  return dialogs != nullptr && dialogs->IsBusy(false);
}

// Just the keeping is guarded against repeats: a second call still sets solved and plays the
// sound.
void Level_Board::MarkPuzzleSolved() {
  KeepSolved();
  solved = 1;
  PlayMenuSound(kSolvedSound);
}

void Level_Board::GiveLevelReward() {
  GiveLevelReward(info_);
  // This test keeps the note from being added twice; it does not hold back the reward, which has
  // been given by now. Popups get no note.
  if (IsPopup() || IsEndNoted()) return;
  // A puzzle level of its own is built again at the next visit: its saved
  // state notes, by the level's own name among the finished ones (no object
  // of it bears that name), that its end has given the reward.
  std::vector<std::string> finished = ProfileFinishedObjects(locationName_, name_);
  finished.push_back(name_);
  SetProfileFinishedObjects(locationName_, name_, std::move(finished));
  SaveProfilesIfDirty();
}

void Level_Board::GiveLevelReward(const LevelInfo& level) {
  if (level.winItem.str().empty()) return;
  // From the centre of the board's own rectangle (the board point; a shown
  // close-up's widget covers that rectangle in screen units instead).
  const int32_t* r = level.board.rect;
  // A rectangle without a positive width and height falls back to the middle of the whole board. A
  // rect of 100, 50, 400, 300 gives the point 300, 200.
  const bool sized = r[2] > 0 && r[3] > 0;
  const float x = sized ? static_cast<float>(r[0]) + static_cast<float>(r[2]) / 2.0f : Stage::kBoardWidth / 2.0f;
  const float y = sized ? static_cast<float>(r[1]) + static_cast<float>(r[3]) / 2.0f : Stage::kBoardHeight / 2.0f;
  GiveBeltPackItem(level.winItem.str(), level.winItemCount, x, y);
}

// Gives the reward and then makes the achievement calls that the running end would have made. The
// held count must be read before the reward is given, since the difference afterwards is what
// shows that the item arrived.
void Level_Board::GiveOwedEnd(const LevelInfo& level) {
  const BeltPackItemTable* items = GameBeltPackItems();
  const int32_t reward =
      items && !level.winItem.str().empty() ? FindBeltPackItem(*items, level.winItem.str()) : -1;
  const int32_t held = HeldUnitsOfItem(reward);
  GiveLevelReward(level);
  AchievementEvents* achievements = GameAchievements();
  if (!achievements) return;
  // The end tells these while it runs: the puzzle solved on every frame after
  // it, the reward as it flies into the belt pack. Given now, the reward is
  // there when the belt pack first shows, and flies nowhere.
  if (level.kind == LevelInfo::kPuzzle) achievements->OnPuzzleSolved(level.name.str());
  // Holding 2 before and 3 after reports the item; an unchanged count reports nothing. An item
  // missing from the table leaves reward at -1 and is not reported either.
  if (reward >= 0 && HeldUnitsOfItem(reward) > held) achievements->OnItemCollected(reward);
}

void Level_Board::SwitchParticles(const std::string& id, bool live) {
  for (const auto& system : particles_) {
    const PSystemPlacement* placement = system->info;
    // The id given may be a placement's id or its name, and every system that matches is switched,
    // so several can share one name. Systems without a placement are passed over.
    if (placement == nullptr || (placement->id.str() != id && placement->name.str() != id)) continue;
    if (live) {
      system->state = PSystemObj::kOn;
      system->Start(this);
    } else {
      system->state = PSystemObj::kOff;
    }
  }
}

// Acts on the first placement whose full or own name matches, then returns. Stopping is a request
// to the control; starting depends on whether such a request is pending, the range has been played
// out, or the control is paused.
void Level_Board::SwitchAnima(const ActionAnima& entry) {
  for (const auto& anima : gameAnimas_) {
    if (anima->GetId() != entry.id.str() && OwnName(anima->GetId()) != entry.id.str()) continue;
    Orix::AnimaControl* control = anima->GetControl();
    if (control == nullptr) return;
    if (!entry.start) {
      control->RequestStop();
      return;
    }
    control->playRate = entry.speed;
    // A stop was asked for but has not been carried out yet. Withdrawing the request lets the
    // animation run on from where it is, at the new rate, instead of starting over.
    if (control->flags & Orix::AnimaControl::kStopRequested) {
      control->flags = static_cast<uint8_t>(control->flags & ~Orix::AnimaControl::kStopRequested);
      return;
    }
    const bool forward = control->playRate >= 0.0f;
    // The end depends on the direction of play. For a range of 0 to 5, a positive rate is at its
    // end at 5 and is put back to 0; a negative rate is at its end at 0 and is put back to 5.
    // Looped controls are not rewound here.
    const bool atEnd = forward ? control->time >= control->rangeEnd : control->time <= control->rangeStart;
    if (atEnd && control->modes.after != Orix::kAnimaBoundLooped) {
      control->Stop();
      control->time = control->outTime = forward ? control->rangeStart : control->rangeEnd;
    }
    if (!control->IsPlaying() || control->IsPaused()) control->Play();
    return;
  }
}

// Sorts a place's states by number and renumbers its sounds to match. States numbered 2, 0, 1 end
// as 0, 1, 2 with from holding 1, 2, 0, so a sound for file position 0 now has event 2. Running it
// again on sorted states changes nothing.
void Level_Board::OrderPlaceStates(PuzzleObjectDesc& place) {
  std::vector<PlaceState>& states = place.states;
  // Where each state stood in the file: its sounds are numbered by it.
  std::vector<uint32_t> from(states.size());
  for (size_t i = 0; i < from.size(); ++i) from[i] = static_cast<uint32_t>(i);
  // An exchange sort, as the content was made for: equal numbers need not
  // keep their order.
  for (size_t i = 0; i < states.size(); ++i) {
    for (size_t j = i + 1; j < states.size(); ++j) {
      if (states[i].num <= states[j].num) continue;
      std::swap(states[i], states[j]);
      std::swap(from[i], from[j]);
    }
  }
  for (SoundDesc& sound : place.sounds) {
    const auto moved = std::find(from.begin(), from.end(), sound.event);
    // An event that is no state's file position is left as it was.
    if (moved != from.end()) sound.event = static_cast<uint32_t>(moved - from.begin());
  }
}

// Sets each puzzle object's starting condition: first the default enabled value and start
// position, then the waits that links impose, then the flags of the places. The link step must
// follow the defaults, which would otherwise overwrite kWaiting.
void Level_Board::PreparePuzzleObjects() {
  for (const auto& object : puzzles_) {
    object->enabled = object->Kind() == PuzzleObjectDesc::kAnima ? GameObjectPuzzle::kDisabled
                                                                 : GameObjectPuzzle::kEnabled;
    object->startPos = object->GetGlobalPos();
  }
  // A link from a place makes what its "link" names wait until the place is
  // right: places and pieces of that name, and the pieces of a group of it.
  for (const ObjectLink& link : info_.links) {
    GameObjectPuzzle* awaited = FindPuzzleObject(*this, link.name.str());
    std::vector<GameObjectPuzzle*> waiting;
    for (const auto& object : puzzles_) {
      if (object->GetName() == link.link.str() && object->Kind() != PuzzleObjectDesc::kAnima)
        waiting.push_back(object.get());
    }
    for (const GroupInfo& group : info_.groups) {
      // A link may name a group by its path. Of the group's members, just the pieces are made to
      // wait; places listed there are not.
      if (group.path != link.link) continue;
      for (const std::string& member : group.members) {
        for (const auto& object : puzzles_) {
          if (object->GetName() == member && object->IsPiece()) waiting.push_back(object.get());
        }
      }
    }
    if (awaited == nullptr || waiting.empty()) {
      // A link to an anima placement is applied with the animas.
      const bool anima = std::any_of(info_.animaPlacements.begin(), info_.animaPlacements.end(),
                                     [&](const GameAnimaInfo& placement) {
                                       return placement.id == link.name || placement.id == link.link;
                                     });
      if (!anima) {
        ReportContentError("%sgameobjects.xml: link %s -> %s names no puzzle object; skipped",
                           info_.directory.c_str(), link.name.c_str(), link.link.c_str());
      }
      continue;
    }
    // Others wait for the awaited object to become right, so it has to be a place; a link that
    // starts at any other kind is reported and has no effect.
    if (!awaited->IsPlace()) {
      ReportContentError("%sgameobjects.xml: link %s -> %s starts at no place; skipped", info_.directory.c_str(),
                         link.name.c_str(), link.link.c_str());
      continue;
    }
    for (GameObjectPuzzle* object : waiting) {
      object->enabled = GameObjectPuzzle::kWaiting;
      // Links add up: an object named by several of them collects one entry for each place it must
      // wait for.
      object->waitFor.push_back(awaited);
    }
  }
  // Places start with the flags of their state 0; its entry runs only when
  // something changes the state.
  for (const auto& object : puzzles_) {
    PuzzleObjectDesc* description = object->description;
    if (description == nullptr || !object->IsPlace()) continue;
    for (const PlaceState& entry : description->states) {
      // The first entry numbered 0 decides. A place without such a state keeps the flags its
      // description already has.
      if (entry.num != 0) continue;
      description->right = entry.right;
      description->locked = entry.locked;
      break;
    }
  }
}

// Builds gameAnimas_ in placement order, leaving out placements that yield no control. That order
// matters twice: a reference can see only placements built before it, and the profile stores
// animation states by position in this list.
void Level_Board::CreateGameAnimas() {
  for (const GameAnimaInfo& placement : info_.animaPlacements) {
    const std::string& path = placement.path.str();
    boost::intrusive_ptr<Orix::AnimaControl> control;
    if (path.rfind(kRefPrefix, 0) == 0) {
      // sizeof counts the terminating zero, hence the minus one: "!ref:door" gives "door". The
      // search does not stop at a match, so among earlier placements with the same id the last one
      // supplies the control. No match leaves control null, which is reported below.
      const std::string id = path.substr(sizeof(kRefPrefix) - 1);
      for (const auto& earlier : gameAnimas_) {
        if (earlier->GetId() == id) control = earlier->GetControl();
      }
    } else {
      const std::string file = info_.directory + path + ".xml";
      std::string why;
      const boost::shared_ptr<Orix::AnimaContainer> container = LoadPlacedAnima(file, &why);
      if (!container) {
        ReportContentError("%s: %s; placed animation %s of %s/%s is skipped", file.c_str(), why.c_str(),
                           placement.id.c_str(), locationName_.c_str(), name_.c_str());
        continue;
      }
      // It plays all the same; what it would have moved stays still.
      for (const auto& [track, node] : BindPlacedTracks(*container)) {
        ReportContentError("%s: track %s of placed animation %s names %s, which the board of %s/%s does not "
                           "have; it drives nothing",
                           file.c_str(), track.c_str(), placement.id.c_str(), node.c_str(), locationName_.c_str(),
                           name_.c_str());
      }
      control = container->control;
    }
    if (!control) {
      ReportContentError("%sgameobjects.xml: placed animation %s (%s) has no animation; skipped",
                         info_.directory.c_str(), placement.id.c_str(), path.c_str());
      continue;
    }
    gameAnimas_.push_back(std::make_unique<Sow::GameAnima>(placement, control.get()));
  }
}

// Attaches each track to what it moves and returns the tracks that found nothing, as pairs of
// track path and missing name. A track "door/handle" goes to the board anima "door" as "handle" if
// there is one; otherwise the whole path is looked up in the scene, and a miss is reported as
// "door".
std::vector<std::pair<std::string, std::string>> Level_Board::BindPlacedTracks(
    const Orix::AnimaContainer& container) {
  std::vector<std::pair<std::string, std::string>> unbound;
  for (const auto& [slot, anima] : container.animas) {
    if (!anima) continue;
    const std::string path = Orix::SGxNodeIO::NodePath(slot);
    const size_t slash = path.find('/');
    BoardAnima* target = slash != std::string::npos ? FindBoardAnima(path.substr(0, slash)) : nullptr;
    // A container of one track is bound at a time, so that missed speaks for this track alone. It
    // shares the original control, which keeps all the tracks on the same clock.
    Orix::AnimaContainer track;
    track.control = container.control;
    std::vector<std::string> missed;
    if (target != nullptr) {
      track.animas.emplace_back(path.substr(slash + 1), anima);
      target->BindTracks(track, &missed);
    } else {
      track.animas.emplace_back(path, anima);
      Orix::SGxNodeIO::BindAnimas(track, scene_.get(), &missed);
    }
    if (!missed.empty()) unbound.emplace_back(path, target != nullptr ? path : path.substr(0, slash));
  }
  return unbound;
}

void Level_Board::BindObjectAnimas() {
  for (const auto& object : normals_) {
    const std::string wanted = object->description ? object->description->mouseOverAnima.str() : std::string();
    if (wanted.empty()) continue;
    // The placement's own id, or the name the location qualified it with.
    for (const auto& anima : gameAnimas_) {
      // Content may use either form of the id, so both are tried, and the first placement that
      // fits supplies the control. With no match the object keeps a null animaControl and the name
      // is reported.
      if (anima->GetId() != wanted && anima->GetId() != name_ + "." + wanted) continue;
      object->animaControl = anima->GetControl();
      break;
    }
    if (!object->animaControl) {
      ReportContentError("%sgameobjects.xml: object %s names the animation %s, which the level does not place",
                         info_.directory.c_str(), OwnName(object->GetName()).c_str(), wanted.c_str());
    }
  }
}

void Level_Board::UpdateGameAnimas(float seconds) {
  std::vector<Orix::AnimaControl*> advanced;
  for (const auto& anima : gameAnimas_) {
    anima->Update(seconds);
    Orix::AnimaControl* control = anima->GetControl();
    if (control == nullptr || std::find(advanced.begin(), advanced.end(), control) != advanced.end()) continue;
    advanced.push_back(control);
    control->Update(seconds);
  }
}

// A paused level's placed animations stand still, each control taking the
// clock as a drawn anima's zero step would: one that goes by the clock
// takes up where it stood, not ahead by the pause's length.
void Level_Board::HoldGameAnimas() {
  for (const auto& anima : gameAnimas_)
    if (Orix::AnimaControl* control = anima->GetControl()) control->Update(0.0f);
}

void Level_Board::SaveNormalState() {
  // Other kinds must stop here: the finished list is rewritten below from normals_ alone, which
  // would drop the level's own name that GiveLevelReward() notes there for a puzzle level.
  if (info_.kind != LevelInfo::kHiddenObject) return;
  std::vector<std::string> touched;
  std::vector<std::string> marked;
  std::vector<std::string> finished;
  for (const auto& object : normals_) {
    const std::string name = OwnName(object->GetName());
    if (object->touched) touched.push_back(name);
    if (object->selected) marked.push_back(name);  // a key object's marked flag
    if (object->GetState() >= GameObjectNormal::kFound) finished.push_back(name);
  }
  std::vector<AnimaStateRecord> animas;
  for (const auto& anima : gameAnimas_) {
    const Sow::GameAnima::SavedState state = anima->GetState();
    AnimaStateRecord record;
    record.kind = state.kind;
    // The bytes are copied, not converted, and RestoreNormalState copies them back the same way,
    // so the two value fields must stay the same size. No id goes into the record; its position in
    // the list identifies the placement.
    std::memcpy(&record.value, &state.value, sizeof(record.value));
    animas.push_back(record);
  }
  SetProfileLevelState(locationName_, name_, std::move(touched));
  SetProfileAnimaStates(locationName_, name_, std::move(animas));
  SetProfileFinishedObjects(locationName_, name_, std::move(finished));
  SetProfileMarkedObjects(locationName_, name_, std::move(marked));
  SaveProfilesIfDirty();
}

// Puts back what SaveNormalState stored. The objects' finished states come first, then the
// particle systems' links, then the key objects' parts and marks, and last the animations.
void Level_Board::RestoreNormalState() {
  const std::vector<std::string> finished = ProfileFinishedObjects(locationName_, name_);
  for (const std::string& name : finished) {
    for (const auto& object : normals_) {
      if (OwnName(object->GetName()) != name) continue;
      // Objects are saved from kFound onward but come back as kFinished, so one that was saved
      // between the two does not resume there.
      object->SetState(GameObjectNormal::kFinished);
      break;
    }
  }
  for (const auto& system : particles_) system->SettleRestoredLinks();
  const std::vector<std::string> marked = ProfileMarkedObjects(locationName_, name_);
  for (const auto& object : normals_) {
    if (object->GetKind() != kKeyObj) continue;
    // Runs for every key object, marked or not; only the marked ones go on to get their selection
    // and full glow back.
    RevealRestoredKeyParts(*object);
    if (std::find(marked.begin(), marked.end(), OwnName(object->GetName())) == marked.end()) continue;
    object->selected = true;
    object->glowAlpha = 255.0f;
  }
  const std::vector<AnimaStateRecord> animas = ProfileAnimaStates(locationName_, name_);
  // Record i belongs to gameAnimas_[i], so placements must be built in the same order as when they
  // were saved. Surplus records are ignored, and placements without a record keep their fresh
  // state.
  for (size_t i = 0; i < animas.size() && i < gameAnimas_.size(); ++i) {
    Sow::GameAnima::SavedState state;
    state.kind = animas[i].kind;
    std::memcpy(&state.value, &animas[i].value, sizeof(state.value));
    // The range test relies on kWaiting being the lowest kind and kDropped_ the highest; a kind
    // added outside them would be refused as damaged. The value must also be finite and not
    // negative.
    const bool known = state.kind >= Sow::GameAnima::kWaiting && state.kind <= Sow::GameAnima::kDropped_;
    if (!known || !std::isfinite(state.value) || state.value < 0.0f) {
      ReportContentError("%s/%s: saved state of placed animation %s is damaged; it starts afresh",
                         locationName_.c_str(), name_.c_str(), gameAnimas_[i]->GetId().c_str());
      continue;
    }
    gameAnimas_[i]->SetState(state);
  }
}

void Level_Board::SyncTaskList() {
  // Links are applied for every object before any state is read, so the task list is told of the
  // states as they stand after that whole pass.
  for (const auto& object : normals_) object->ApplyRestoredLinks(this);
  for (const auto& object : normals_) {
    if (object->GetState() >= GameObjectNormal::kFound) TaskListEvent(object->GetName());
  }
}

// Hands the pieces' states, the skip button's elapsed time and the started flag to the profile,
// but leaves writing the profile out to the caller, as KeepSolved does. Without a manager nothing
// is stored.
void Level_Board::SavePuzzleState() {
  if (GetManager() == nullptr) return;
  std::vector<PuzzleObjectSaveState> states;
  for (const auto& object : puzzles_) object->SaveState(states.emplace_back());
  SetProfilePuzzleStates(locationName_, name_, std::move(states));
  // The cast gives null both for a missing button and for one of another type; the elapsed time is
  // then left alone in the profile.
  if (auto* filling = dynamic_cast<CFillingButton*>(skipButton_.get()))
    SetProfilePopupSkipElapsed(locationName_, name_, filling->GetElapsed());
  SetProfilePuzzleStarted(locationName_, name_, puzzleStarted != 0);
}

void Level_Board::RestorePuzzleState() {
  const std::vector<PuzzleObjectSaveState> states = ProfilePuzzleStates(locationName_, name_);
  // No saved states means there is nothing to bring back, and the timed actions are then left
  // running untouched.
  if (states.empty()) return;
  // The timed actions get one update of zero seconds and are cleared before any object is
  // restored, so that the saved states are laid down last.
  UpdateTimedActions(0.0f);
  timedActions_.Clear();
  for (const PuzzleObjectSaveState& state : states) {
    // Objects are matched by name, not by position; a saved state whose name no longer fits an
    // object is passed over.
    if (GameObjectPuzzle* object = FindPuzzleObject(*this, state.name)) object->RestoreState(state, *this);
  }
}
