/*
 * Reads and changes the current profile through free functions that fetch it anew on each call.
 * Reads go through CurrentProfile and changes through EditCurrentProfile; several setters look
 * through the read-only way first, so that a call with nothing to change does not mark the profile
 * dirty. Level and popup data pass through the small templates at the top, which take the field as
 * a member pointer and supply an empty value when the record is missing. Changes stay in memory
 * until a save: SaveProfilesIfDirty, or the calls that delete or select a profile, write them out.
 */
#include "game/app/profile_access.h"

#include <algorithm>
#include <utility>

#include "game/app/achievement_manager.h"
#include "game/app/developer_mode.h"
#include "game/app/profile_store.h"

namespace {

// Serves as the current profile while no store exists.
PlayerProfile& StandIn() {
  // Built on first use and shared by both accessors, so a value written without a store is still
  // read back by later calls.
  static PlayerProfile profile(ProfileStore::kDeveloperName);
  return profile;
}

// 0..1 to whole percents; out-of-range and NaN volumes are clamped first,
// since the conversion to u16 is undefined outside its range.
uint16_t ToPercent(float volume) {
  const float percent = volume * 100.0f;
  // Written as a negated comparison because NaN fails every comparison and so lands here with the
  // negative values.
  if (!(percent > 0.0f)) return 0;
  // The fraction is cut off, not rounded: 0.756 gives 75, and 1.5 is held at 100.
  return static_cast<uint16_t>(std::min(percent, 100.0f));
}

// Compares whole percents before asking for the editable profile, since that request alone marks
// it dirty. With 75 stored, setting 0.756 changes nothing.
void SetPercent(uint16_t PlayerProfile::*field, float volume) {
  const uint16_t percent = ToPercent(volume);
  if (CurrentProfile().*field != percent) EditCurrentProfile().*field = percent;
}

// One constant object per type, which lets the readers return a reference even when there is no
// record. For numeric fields it is 0.
template <class T>
const T& Empty() {
  static const T empty{};
  return empty;
}

// A field of a level's state, or its empty value when the level has none.
template <class T>
const T& ReadLevel(const std::string& location, const std::string& level, T LevelSaveState::*field) {
  const LevelSaveState* state = CurrentProfile().FindLevelState(location, level);
  return state ? state->*field : Empty<T>();
}

// Asking for the level creates its record, and its location's, when missing, so any setter built
// on this leaves a record behind.
LevelSaveState& EditLevel(const std::string& location, const std::string& level) {
  return EditCurrentProfile().AddLevelState(location, level);
}

template <class T>
const T& ReadPopup(const std::string& location, const std::string& level, T PopupSaveState::*field) {
  const PopupSaveState* popup = CurrentProfile().FindPopupRecord(location, level);
  return popup ? popup->*field : Empty<T>();
}

// A popup without a record is left alone, and the profile untouched.
template <class T>
void WritePopup(const std::string& location, const std::string& level, T PopupSaveState::*field, T value) {
  // The lookup is made twice on purpose: the first, read-only one decides whether there is
  // anything to write, and only then is the profile opened for editing.
  if (CurrentProfile().FindPopupRecord(location, level)) {
    EditCurrentProfile().FindPopupRecord(location, level)->*field = std::move(value);
  }
}

}  // namespace

PlayerProfile& EditCurrentProfile() {
  ProfileStore* store = ProfileStore::Instance();
  return store ? store->EditCurrent() : StandIn();
}

const PlayerProfile& CurrentProfile() {
  const ProfileStore* store = ProfileStore::Instance();
  return store ? store->Current() : StandIn();
}

std::string CurrentProfileName() {
  return CurrentProfile().name;
}

std::vector<std::string> GetProfileNames() {
  std::vector<std::string> names;
  if (const ProfileStore* store = ProfileStore::Instance()) {
    for (const PlayerProfile& profile : store->Profiles()) names.push_back(profile.name);
  }
  return names;
}

bool HasProfiles() {
  const ProfileStore* store = ProfileStore::Instance();
  return store && !store->Profiles().empty();
}

bool SaveProfilesIfDirty() {
  // An achievement counter the saved progress moved goes out first: a kill
  // between the two writes leaves the count ahead of the finds (the object
  // found again counts again), never a find whose count is lost for good.
  AchievementManager::SaveMovedCounters();
  ProfileStore* store = ProfileStore::Instance();
  // Without a store the answer is false, the same as for a failed write.
  return store ? store->SaveIfDirty() : false;
}

bool IsReviewAnswered() {
  const ProfileStore* store = ProfileStore::Instance();
  return store && store->IsReviewAnswered();
}

void SetReviewAnswered() {
  if (ProfileStore* store = ProfileStore::Instance()) store->SetReviewAnswered();
}

// Opens the profile for editing without comparing, so it becomes dirty even when the index is the
// one already stored.
void SetResumeLevelIndex(int32_t index) {
  EditCurrentProfile().resumeLevel = index;
}

int32_t GetResumeLevelIndex() {
  return CurrentProfile().resumeLevel;
}

void MarkPuzzleSkipped() {
  EditCurrentProfile().puzzleSkipped = 1;
}

bool IsPuzzleSkipped() {
  return CurrentProfile().puzzleSkipped != 0;
}

void AddHintsUsed(uint32_t count) {
  EditCurrentProfile().hintsUsed += count;
}

void SetProfileMusicVolume(float volume) {
  SetPercent(&PlayerProfile::musicVolume, volume);
}

// Gives back the stored whole percent, not the exact value that was set: 0.756 comes back as 0.75.
float GetProfileMusicVolume() {
  return CurrentProfile().musicVolume / 100.0f;
}

void SetProfileSoundVolume(float volume) {
  SetPercent(&PlayerProfile::soundVolume, volume);
}

float GetProfileSoundVolume() {
  return CurrentProfile().soundVolume / 100.0f;
}

void SetProfileMuted(bool muted) {
  // Both sides are compared as bool, so any nonzero stored value counts as muted, and repeating
  // the same setting does not dirty the profile.
  if ((CurrentProfile().muted != 0) != muted) EditCurrentProfile().muted = muted ? 1 : 0;
}

bool IsProfileMuted() {
  return CurrentProfile().muted != 0;
}

uint8_t GetProfileOption() {
  return CurrentProfile().option;
}

// The check keeps each name in the list at most once; ResetLocationProgress relies on this, as it
// removes a single entry.
void MarkSceneCompleted(const std::string& name) {
  if (!IsSceneCompleted(name)) EditCurrentProfile().progress.completedScenes.push_back(name);
}

bool IsSceneCompleted(const std::string& name) {
  const std::vector<std::string>& scenes = CurrentProfile().progress.completedScenes;
  return std::find(scenes.begin(), scenes.end(), name) != scenes.end();
}

bool IsDeveloperProfile() {
  return ProfileStore::Instance() && IsDeveloperMode() &&
         CurrentProfile().name == ProfileStore::kDeveloperName;
}

bool IsCheatProfile() {
  return IsDeveloperMode() && CurrentProfile().name == kCheatProfileName;
}

// Does not create a record: for a location without saved state the time is dropped and the profile
// stays as it was.
void SetProfileLocationTime(const std::string& location, float seconds) {
  if (CurrentProfile().FindLocationState(location)) {
    EditCurrentProfile().FindLocationState(location)->seconds = seconds;
  }
}

void SetLocationPopupIndex(const std::string& location, int32_t index) {
  if (CurrentProfile().FindLocationState(location)) {
    EditCurrentProfile().FindLocationState(location)->popupIndex = index;
  }
}

// -1 covers two cases, a location without a record and a record with no popup open.
int32_t GetLocationPopupIndex(const std::string& location) {
  const LocationSaveState* state = CurrentProfile().FindLocationState(location);
  return state ? state->popupIndex : -1;
}

// The name is compared again after the records are erased, so it must not be a reference to a
// string stored in one of them. The inventory is emptied even when the location has no saved
// state, because it belongs to the whole profile.
void ResetLocationProgress(const std::string& location) {
  PlayerProfile& profile = EditCurrentProfile();
  profile.inventory.clear();
  if (const LocationSaveState* state = profile.FindLocationState(location)) {
    std::vector<std::string>& scenes = profile.progress.completedScenes;
    auto completed = std::find(scenes.begin(), scenes.end(), location);
    if (completed != scenes.end()) scenes.erase(completed);
    std::vector<LocationSaveState>& locations = profile.progress.locations;
    // The pointer's distance from the start of the vector gives the index to erase: the third
    // record gives 2. The erase above touches another vector, so state is still valid here.
    locations.erase(locations.begin() + (state - locations.data()));
  }
  auto events = std::find_if(profile.events.begin(), profile.events.end(),
                             [&](const LocationEvents& entry) { return entry.location == location; });
  if (events != profile.events.end()) profile.events.erase(events);
  // Only the list is emptied; the location's entry stays, so FindSavedTasks then returns an empty
  // list rather than null.
  if (std::vector<SavedTask>* tasks = PlayerProfile::FindSavedTasks(profile, location)) tasks->clear();
  SetResumeLevelIndex(0);
}

// The file is written at once, without waiting for SaveProfilesIfDirty, and the result is that of
// the write. Without a store nothing is deleted and the answer is false.
bool DeleteProfileAndSave(const std::string& name) {
  ProfileStore* store = ProfileStore::Instance();
  if (!store) return false;
  store->DeleteProfile(name);
  return store->Save();
}

bool SelectProfileAndReload(const std::string& name) {
  ProfileStore* store = ProfileStore::Instance();
  if (!store) return false;
  // The selection has to reach the file before Load reads it back. References to a profile
  // obtained earlier should not be kept across this call.
  store->SelectOrCreate(name);
  // Reading back a file that was not written would drop the selection.
  if (!store->Save()) return false;
  store->Load();
  return true;
}

// The reference leads into the profile or to the shared empty list. Copy the names before changing
// the profile if they are needed afterwards, since an edit may replace or move them.
const std::vector<std::string>& ProfileMarkedObjects(const std::string& location, const std::string& level) {
  return ReadLevel(location, level, &LevelSaveState::markedObjects);
}

// Replaces the whole list rather than adding to it. The names come by value, so a caller may pass
// the list it got from the getter: the copy is made before the profile is changed.
void SetProfileMarkedObjects(const std::string& location, const std::string& level,
                             std::vector<std::string> names) {
  EditLevel(location, level).markedObjects = std::move(names);
}

const std::vector<std::string>& ProfileLevelState(const std::string& location, const std::string& level) {
  return ReadLevel(location, level, &LevelSaveState::touchedObjects);
}

void SetProfileLevelState(const std::string& location, const std::string& level,
                          std::vector<std::string> names) {
  EditLevel(location, level).touchedObjects = std::move(names);
}

const std::vector<std::string>& ProfileFinishedObjects(const std::string& location,
                                                       const std::string& level) {
  return ReadLevel(location, level, &LevelSaveState::finishedObjects);
}

void SetProfileFinishedObjects(const std::string& location, const std::string& level,
                               std::vector<std::string> names) {
  EditLevel(location, level).finishedObjects = std::move(names);
}

const std::vector<AnimaStateRecord>& ProfileAnimaStates(const std::string& location,
                                                        const std::string& level) {
  return ReadLevel(location, level, &LevelSaveState::animaStates);
}

void SetProfileAnimaStates(const std::string& location, const std::string& level,
                           std::vector<AnimaStateRecord> states) {
  EditLevel(location, level).animaStates = std::move(states);
}

bool IsProfileLevelVisited(const std::string& location, const std::string& level) {
  return ReadLevel(location, level, &LevelSaveState::visited) != 0;
}

// The mark is only ever set here; ResetLocationProgress takes it away by erasing the location's
// record.
void MarkProfileLevelVisited(const std::string& location, const std::string& level) {
  EditLevel(location, level).visited = 1;
}

bool IsProfileLevelSolved(const std::string& location, const std::string& level) {
  return ReadLevel(location, level, &LevelSaveState::solved) != 0;
}

void MarkProfileLevelSolved(const std::string& location, const std::string& level) {
  EditLevel(location, level).solved = 1;
}

// Needed before the popup setters below, which drop their value when there is no record. An
// existing record is found through the read-only profile, so repeating the call does not dirty it.
void AddProfilePuzzleRecord(const std::string& location, const std::string& level) {
  if (!CurrentProfile().FindPopupRecord(location, level))
    EditCurrentProfile().AddPopupRecord(location, level);
}

const std::vector<PuzzleObjectSaveState>& ProfilePuzzleStates(const std::string& location,
                                                              const std::string& level) {
  return ReadPopup(location, level, &PopupSaveState::objects);
}

void SetProfilePuzzleStates(const std::string& location, const std::string& level,
                            std::vector<PuzzleObjectSaveState> states) {
  WritePopup(location, level, &PopupSaveState::objects, std::move(states));
}

// A result of 0 can mean either that nothing has elapsed or that the popup has no record.
float GetProfilePopupSkipElapsed(const std::string& location, const std::string& level) {
  return ReadPopup(location, level, &PopupSaveState::skipElapsed);
}

void SetProfilePopupSkipElapsed(const std::string& location, const std::string& level, float elapsed) {
  WritePopup(location, level, &PopupSaveState::skipElapsed, elapsed);
}

bool IsProfilePuzzleStarted(const std::string& location, const std::string& level) {
  return ReadPopup(location, level, &PopupSaveState::puzzleStarted) != 0;
}

void SetProfilePuzzleStarted(const std::string& location, const std::string& level, bool started) {
  // WritePopup deduces one type from both the field and the value, so the bool has to be turned
  // into the field's uint8_t first; passing it as it is would not compile.
  WritePopup(location, level, &PopupSaveState::puzzleStarted, uint8_t{started});
}
