// The game's way to the current player profile. Nothing else holds a
// profile: code asks for it each time, through EditCurrentProfile (which
// marks it dirty, so that the next SaveProfilesIfDirty writes the file) or
// CurrentProfile (read-only). Without a store these work on a stand-in
// record that is never saved.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/app/player_profile.h"

// The built-in cheat name: instant hint recharge and the pause menu's
// debug entries, in developer mode only.
inline constexpr const char* kCheatProfileName = "k3vdrm";

PlayerProfile& EditCurrentProfile();
const PlayerProfile& CurrentProfile();
std::string CurrentProfileName();
std::vector<std::string> GetProfileNames();
// Asked every frame by the main menu: copies no names.
bool HasProfiles();

// The profile's save point: writes the file when the current profile is
// dirty, after the achievements' file when a counter of theirs moved; false
// when the profile's write failed (the profile stays dirty and the previous
// file is kept).
bool SaveProfilesIfDirty();

bool IsReviewAnswered();
void SetReviewAnswered();

void SetResumeLevelIndex(int32_t index);
int32_t GetResumeLevelIndex();
void MarkPuzzleSkipped();
bool IsPuzzleSkipped();
void AddHintsUsed(uint32_t count);

// Volumes are 0..1, kept as whole percents; a value that gives the stored
// percent again leaves the profile untouched.
void SetProfileMusicVolume(float volume);
float GetProfileMusicVolume();
void SetProfileSoundVolume(float volume);
float GetProfileSoundVolume();
void SetProfileMuted(bool muted);
bool IsProfileMuted();
uint8_t GetProfileOption();

void MarkSceneCompleted(const std::string& name);
bool IsSceneCompleted(const std::string& name);

// The built-in names act only in developer mode: the developer profile is
// the default record (or a profile of its name), the cheat profile one named
// kCheatProfileName.
bool IsDeveloperProfile();
bool IsCheatProfile();

// Per location; nothing (or -1) when the location has no saved state.
void SetProfileLocationTime(const std::string& location, float seconds);
void SetLocationPopupIndex(const std::string& location, int32_t index);
int32_t GetLocationPopupIndex(const std::string& location);

// Forgets a location's progress: the inventory, its completed mark, its
// saved state and events, its saved tasks; the resume level becomes 0.
void ResetLocationProgress(const std::string& location);

// False when the file could not be written.
bool DeleteProfileAndSave(const std::string& name);
// Selects (or creates) the profile, saves, and reads the file back; the
// file is not read back when it could not be written.
bool SelectProfileAndReload(const std::string& name);

// Level states of the current profile, by location and level name. Getters
// give an empty list or 0 when the record is missing; setters of a level
// state create it, setters of a popup record do nothing without one.
const std::vector<std::string>& ProfileMarkedObjects(const std::string& location, const std::string& level);
void SetProfileMarkedObjects(const std::string& location, const std::string& level,
                             std::vector<std::string> names);
// The touched objects.
const std::vector<std::string>& ProfileLevelState(const std::string& location, const std::string& level);
void SetProfileLevelState(const std::string& location, const std::string& level,
                          std::vector<std::string> names);
const std::vector<std::string>& ProfileFinishedObjects(const std::string& location, const std::string& level);
void SetProfileFinishedObjects(const std::string& location, const std::string& level,
                               std::vector<std::string> names);
const std::vector<AnimaStateRecord>& ProfileAnimaStates(const std::string& location,
                                                        const std::string& level);
void SetProfileAnimaStates(const std::string& location, const std::string& level,
                           std::vector<AnimaStateRecord> states);
bool IsProfileLevelVisited(const std::string& location, const std::string& level);
void MarkProfileLevelVisited(const std::string& location, const std::string& level);
bool IsProfileLevelSolved(const std::string& location, const std::string& level);
void MarkProfileLevelSolved(const std::string& location, const std::string& level);

// Gives a puzzle level its puzzle record when it has none (a close-up has one
// from the start).
void AddProfilePuzzleRecord(const std::string& location, const std::string& level);
const std::vector<PuzzleObjectSaveState>& ProfilePuzzleStates(const std::string& location,
                                                              const std::string& level);
void SetProfilePuzzleStates(const std::string& location, const std::string& level,
                            std::vector<PuzzleObjectSaveState> states);
float GetProfilePopupSkipElapsed(const std::string& location, const std::string& level);
void SetProfilePopupSkipElapsed(const std::string& location, const std::string& level, float elapsed);
bool IsProfilePuzzleStarted(const std::string& location, const std::string& level);
void SetProfilePuzzleStarted(const std::string& location, const std::string& level, bool started);
