/*
 * Looks up and creates the saved records inside a PlayerProfile. The templates at the top do the
 * searching, by name or by location, and the members choose the list they search. The Find
 * functions give null for a missing record and change nothing, while LocationState and the Add
 * functions append what is missing. The pointers and references lead straight into the profile's
 * vectors, so appending to or erasing from the same vector can invalidate them.
 */
#include "game/app/player_profile.h"

#include <algorithm>

namespace {

// A linear search by exact, case-sensitive name; the first match wins. The result is a pointer to
// const when the list is const, which lets one template serve both kinds of lookup.
template <class List>
auto* FindNamed(List& list, const std::string& name) {
  auto found = std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.name == name; });
  return found == list.end() ? nullptr : &*found;
}

// A new entry keeps its default values apart from the name, so a fresh LocationSaveState starts
// with popupIndex -1. Appending may move the list's other entries.
template <class List>
auto& FindOrAppendNamed(List& list, const std::string& name) {
  if (auto* found = FindNamed(list, name)) return *found;
  list.emplace_back().name = name;
  return list.back();
}

// A level's or popup's record (by the list it lives in) inside a location's
// state, const or not as the profile is.
template <class Profile, class List>
auto* FindInLocation(Profile& profile, const std::string& location, const std::string& name,
                     List LocationSaveState::*list) {
  // A missing location ends the search with null, so callers can't tell it from a missing level or
  // popup.
  auto* state = profile.FindLocationState(location);
  return state ? FindNamed(state->*list, name) : nullptr;
}

// The same search as FindNamed, for the records whose key field is location rather than name.
template <class List>
auto* FindByLocation(List& list, const std::string& location) {
  auto found =
      std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.location == location; });
  return found == list.end() ? nullptr : &*found;
}

}  // namespace

LocationSaveState* PlayerProfile::FindLocationState(const std::string& location) {
  return FindNamed(progress.locations, location);
}

const LocationSaveState* PlayerProfile::FindLocationState(const std::string& location) const {
  return FindNamed(progress.locations, location);
}

LocationSaveState& PlayerProfile::LocationState(const std::string& location) {
  return FindOrAppendNamed(progress.locations, location);
}

LevelSaveState* PlayerProfile::FindLevelState(const std::string& location, const std::string& level) {
  return FindInLocation(*this, location, level, &LocationSaveState::levels);
}

const LevelSaveState* PlayerProfile::FindLevelState(const std::string& location,
                                                    const std::string& level) const {
  return FindInLocation(*this, location, level, &LocationSaveState::levels);
}

// Creates up to two records: the location's, then the level's inside it. If the location is new,
// pointers to other locations' states held by the caller may no longer be valid.
LevelSaveState& PlayerProfile::AddLevelState(const std::string& location, const std::string& level) {
  return FindOrAppendNamed(LocationState(location).levels, level);
}

PopupSaveState* PlayerProfile::FindPopupRecord(const std::string& location, const std::string& level) {
  return FindInLocation(*this, location, level, &LocationSaveState::popups);
}

const PopupSaveState* PlayerProfile::FindPopupRecord(const std::string& location,
                                                     const std::string& level) const {
  return FindInLocation(*this, location, level, &LocationSaveState::popups);
}

PopupSaveState& PlayerProfile::AddPopupRecord(const std::string& location, const std::string& level) {
  return FindOrAppendNamed(LocationState(location).popups, level);
}

// The first event of a location creates its entry with that event already in it. Later ones are
// appended in order of arrival, and a repeated event leaves the list as it was.
void PlayerProfile::AddLocationEvent(PlayerProfile& profile, const std::string& location,
                                     const std::string& event) {
  LocationEvents* entry = FindByLocation(profile.events, location);
  if (!entry) {
    profile.events.push_back(LocationEvents{location, {event}});
    return;
  }
  if (std::find(entry->events.begin(), entry->events.end(), event) == entry->events.end()) {
    entry->events.push_back(event);
  }
}

// Null means that the location has no entry; an entry whose tasks were cleared gives an empty list
// instead.
std::vector<SavedTask>* PlayerProfile::FindSavedTasks(PlayerProfile& profile, const std::string& location) {
  LocationTasks* entry = FindByLocation(profile.tasks, location);
  return entry ? &entry->tasks : nullptr;
}

const std::vector<SavedTask>* PlayerProfile::FindSavedTasks(const PlayerProfile& profile,
                                                            const std::string& location) {
  const LocationTasks* entry = FindByLocation(profile.tasks, location);
  return entry ? &entry->tasks : nullptr;
}
