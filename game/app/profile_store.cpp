/*
 * Holds the player profiles in memory, loads them when the store is constructed and writes them
 * back as one file. Changes made through EditCurrent set the dirty byte that SaveIfDirty tests
 * before it calls Save. Load fills the store only after a complete decode, and when a bad file
 * cannot be moved aside it sets writeRefused_, which blocks every later Save. Play time is counted
 * from playClock_ to the profile that is current at that moment, so AddPlayTime has to run before
 * Select changes the index.
 */
#include "game/app/profile_store.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "game/app/data_file.h"
#include "game/app/game_trace.h"
#include "game/app/profile_file.h"
#include "platform/kd_attrib.h"
#include "platform/kd_file.h"
#include "platform/kd_string.h"

namespace {

// Owns the store made by Create; Destroy deletes it.
ProfileStore* gProfileStore = nullptr;

}  // namespace

ProfileStore::ProfileStore(const std::string& fileName, ProfileStoreOptions options)
    : options_(std::move(options)), defaultProfile_(kDeveloperName), path_(kDataFolder + fileName) {
  // Without this start value the first AddPlayTime would count from zero and add the clock's whole
  // reading.
  playClock_ = Now();
  Load();
}

ProfileStore::~ProfileStore() {
  // A store constructed directly is not the registered one and must leave the pointer alone.
  if (gProfileStore == this) gProfileStore = nullptr;
}

ProfileStore* ProfileStore::Create(const std::string& fileName, ProfileStoreOptions options) {
  // The old store goes before the new one reads the file. Nothing is saved on the way, so unsaved
  // changes are lost, and pointers from Instance become invalid.
  Destroy();
  gProfileStore = new ProfileStore(fileName, std::move(options));
  return gProfileStore;
}

void ProfileStore::Destroy() {
  delete gProfileStore;
  gProfileStore = nullptr;
}

ProfileStore* ProfileStore::Instance() {
  return gProfileStore;
}

int64_t ProfileStore::Now() const {
  return options_.clock ? options_.clock() : static_cast<int64_t>(kdTime(nullptr));
}

// An index past the end can only come from a broken invariant; the default
// record is served rather than a record outside the list.
PlayerProfile& ProfileStore::CurrentRecord() {
  return current_ < profiles_.size() ? profiles_[current_] : defaultProfile_;
}

const PlayerProfile& ProfileStore::Current() const {
  return current_ < profiles_.size() ? profiles_[current_] : defaultProfile_;
}

// The reference points into the profile list: do not hold it across calls that add, remove or
// reload profiles.
PlayerProfile& ProfileStore::EditCurrent() {
  PlayerProfile& profile = CurrentRecord();
  profile.dirty = 1;
  return profile;
}

void ProfileStore::Select(uint32_t index) {
  if (index >= profiles_.size() || index == current_) return;
  AddPlayTime();
  current_ = index;
  // Called after the index has changed, so a callback that asks for the current profile gets the
  // new one.
  if (options_.applySettings) options_.applySettings();
  EditCurrent();
}

void ProfileStore::CreateProfile(const std::string& name, bool select) {
  if (name == kDeveloperName) return;
  PlayerProfile& profile = profiles_.emplace_back(name);
  profile.soundVolume = defaultProfile_.soundVolume;
  profile.musicVolume = defaultProfile_.musicVolume;
  profile.muted = defaultProfile_.muted;
  profile.option = defaultProfile_.option;
  if (select) {
    Select(static_cast<uint32_t>(profiles_.size() - 1));
  } else {
    EditCurrent();
  }
}

void ProfileStore::SelectOrCreate(const std::string& name) {
  auto found = std::find_if(profiles_.begin(), profiles_.end(),
                            [&](const PlayerProfile& profile) { return profile.name == name; });
  if (found == profiles_.end()) {
    CreateProfile(name, true);
  } else {
    Select(static_cast<uint32_t>(found - profiles_.begin()));
  }
}

void ProfileStore::DeleteProfile(const std::string& name) {
  auto found = std::find_if(profiles_.begin(), profiles_.end(),
                            [&](const PlayerProfile& profile) { return profile.name == name; });
  if (found == profiles_.end()) return;
  const uint32_t erased = static_cast<uint32_t>(found - profiles_.begin());
  profiles_.erase(found);
  const uint32_t count = static_cast<uint32_t>(profiles_.size());
  // With three profiles and index 2 current, erasing 0 gives index 1, the same player. Erasing 2
  // itself leaves two profiles, so the index falls to 1. Erasing a later profile needs no
  // adjustment.
  if (count == 0) {
    current_ = 0;
  } else if (erased < current_) {
    --current_;  // the same player, one place earlier
  } else if (erased == current_) {
    if (current_ >= count) current_ = count - 1;
    if (options_.applySettings) options_.applySettings();
  }
  EditCurrent();
}

// Writes memory as it stands; adding play time and clearing the dirty byte are left to
// SaveIfDirty.
bool ProfileStore::Save() {
  if (writeRefused_) {
    // Not written is not saved: the player hears of it as of any failed save.
    outcome_.Note(false);
    kdLogMessagefKHR("[profiles] %s could not be read: it is not written over\n", path_.c_str());
    GameTrace("save: players not written");
    return false;
  }
  const std::string bytes = EncodeProfileFile(current_, profiles_, reviewAnswered_);
  if (!outcome_.Note(WriteDataFile(path_, bytes))) {
    TellFailedWrite(path_, "[profiles]");
    GameTrace("save: players not written");
    return false;
  }
  GameTrace("save: players written");
  return true;
}

ProfileStore::LoadResult ProfileStore::Load() {
  const SavedFile saved = ReadSavedFile(path_, kMaxProfileFileSize);
  if (saved.found == SavedFile::kMissing) return LoadResult::kMissing;
  if (saved.found == SavedFile::kUnreadable) {
    // Left where it is, it is never written over: the players may still be in it.
    if (!KeepUnreadableAside(saved, path_, "[profiles]")) writeRefused_ = true;
    PostSaveNotice(SaveNotice::kPlayersUnreadable);
    return LoadResult::kUnreadable;
  }
  const std::string& bytes = saved.bytes;
  const int32_t itemCount = options_.beltPackItemCount ? options_.beltPackItemCount() : -1;
  ProfileFileContents contents;
  const ProfileFileStatus status =
      saved.found == SavedFile::kTooLarge
          ? ProfileFileStatus::kTooLarge
          : DecodeProfileFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), itemCount, &contents);
  if (status != ProfileFileStatus::kOk) {
    if (!KeepDamagedAside(saved.name, path_, "[profiles]", ProfileFileStatusText(status))) writeRefused_ = true;
    PostSaveNotice(SaveNotice::kPlayersUnreadable);
    return LoadResult::kDamaged;
  }
  // Only reached after a good decode, so a damaged temporary is never put in the file's place.
  if (saved.found == SavedFile::kTemporary) {
    kdLogMessagefKHR("[profiles] %s was missing: read the save left in %s\n", path_.c_str(), saved.name.c_str());
    PutTemporaryInPlace(saved, path_);
  }
  if (contents.droppedItems > 0) {
    kdLogMessagefKHR("[profiles] %s: %zu inventory entries of items no longer known were dropped\n",
                     path_.c_str(), contents.droppedItems);
  }
  // The first change to the list and index: every earlier return leaves them as they were.
  profiles_ = std::move(contents.profiles);
  current_ = contents.current;
  if (contents.hasReviewAnswered) reviewAnswered_ = contents.reviewAnswered;
  return LoadResult::kLoaded;
}

bool ProfileStore::SaveIfDirty() {
  // Testing one profile is enough after a switch: Select marks the new profile dirty, and a save
  // writes them all.
  if (Current().dirty == 0 && !IsUnsaved()) return true;
  AddPlayTime();
  if (!Save()) return false;
  CurrentRecord().dirty = 0;
  return true;
}

void ProfileStore::AddPlayTime() {
  const int64_t now = Now();
  // A clock set back adds nothing but still restarts the count: readings of 100, 160 and 90 add
  // 60, then 0, and counting goes on from 90.
  if (now > playClock_) {
    PlayerProfile& profile = CurrentRecord();
    const uint64_t total =
        uint64_t{profile.playTime} + (static_cast<uint64_t>(now) - static_cast<uint64_t>(playClock_));
    // Stops at 4294967295 instead of wrapping round to a small time.
    profile.playTime = static_cast<uint32_t>(std::min<uint64_t>(total, std::numeric_limits<uint32_t>::max()));
  }
  playClock_ = now;
}
