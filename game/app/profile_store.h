// All player profiles, the index of the current one and the store-wide
// review flag, saved together to one file under "data/". The game reaches
// the one store through ProfileStore::Instance() and the accessors of
// profile_access.h; while the list is empty a default record named
// "\KESTREL" stands in as the current profile and is never saved.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/app/data_file.h"
#include "game/app/player_profile.h"
#include "game/app/save_notices.h"

struct ProfileStoreOptions {
  // Seconds of the wall clock; the platform's clock when empty.
  std::function<int64_t()> clock;
  // Records in the belt-pack item table, asked each time the file is read;
  // saved inventory items must index it. Empty or negative: the table is not
  // known yet, and only negative indexes are refused.
  std::function<int32_t()> beltPackItemCount;
  // The application's reaction to another profile becoming current (its
  // volumes, mute state and option byte).
  std::function<void()> applySettings;
};

class ProfileStore {
 public:
  // The default record's name; no profile of this name can be created.
  static constexpr const char* kDeveloperName = "\\KESTREL";
  static constexpr const char* kDataFolder = "data/";
  // A file that cannot be read is kept aside under its name plus this (and a
  // number from 2 on when such a file is there already).
  static constexpr const char* kDamagedSuffix = kKeptAsideSuffix;

  enum class LoadResult { kLoaded, kMissing, kDamaged, kUnreadable };

  // An empty store for "data/" + fileName, then Load.
  explicit ProfileStore(const std::string& fileName, ProfileStoreOptions options = {});
  ~ProfileStore();
  ProfileStore(const ProfileStore&) = delete;
  ProfileStore& operator=(const ProfileStore&) = delete;

  // The one store of the game: Create replaces any existing one.
  static ProfileStore* Create(const std::string& fileName, ProfileStoreOptions options = {});
  static void Destroy();
  static ProfileStore* Instance();

  // The current profile (the default record while the list is empty);
  // EditCurrent marks it dirty.
  PlayerProfile& EditCurrent();
  const PlayerProfile& Current() const;

  // Makes profiles[index] current when it exists and is not current yet:
  // the time played so far goes to the profile that was current, the new
  // one's settings are applied and it is marked dirty.
  void Select(uint32_t index);
  // Appends a profile with the default record's volumes, mute and option
  // byte; selects it, or else marks the current profile dirty. The
  // developer name is refused.
  void CreateProfile(const std::string& name, bool select);
  // Selects the first profile of that name, or creates and selects it.
  void SelectOrCreate(const std::string& name);
  // Removes the first profile of that name. The current player stays
  // current; when the current player was removed, the next one (else the
  // previous one) becomes current. No file is removed.
  void DeleteProfile(const std::string& name);

  // Writes the whole store; false when the file could not be written, and
  // the previous file is then still in place. The first failure after a
  // success tells the player (save_notices.h); a save refused because the
  // file must not be written over (IsWriteRefused) is such a failure.
  bool Save();
  // Reads the file. A missing file leaves the store as it was. A damaged
  // file, or one that is there but cannot be read, is refused as a whole and
  // kept aside (renamed with kDamagedSuffix), the store is left as it was and
  // the player is told; one that cannot even be moved stays where it is and
  // is never written over. When the file is missing but a save's temporary
  // is there, the temporary is the newest save: it is read with the same
  // checks and put in the file's place.
  LoadResult Load();
  // Saves when the current profile is dirty or the last save failed, adding
  // the play time first; the dirty byte is cleared only once the file is
  // written.
  bool SaveIfDirty();
  // The last save failed: what is in memory is newer than the file.
  bool IsUnsaved() const { return outcome_.IsFailing(); }
  // The file could not be read nor moved aside: saves leave it alone.
  bool IsWriteRefused() const { return writeRefused_; }
  // Adds the seconds since the last call (or since the store was made) to
  // the current profile's play time, without marking it dirty.
  void AddPlayTime();

  const std::vector<PlayerProfile>& Profiles() const { return profiles_; }
  uint32_t CurrentIndex() const { return current_; }
  const std::string& Path() const { return path_; }
  const PlayerProfile& DefaultProfile() const { return defaultProfile_; }
  bool IsReviewAnswered() const { return reviewAnswered_ != 0; }
  void SetReviewAnswered() { reviewAnswered_ = 1; }

 private:
  PlayerProfile& CurrentRecord();
  int64_t Now() const;

  ProfileStoreOptions options_;
  PlayerProfile defaultProfile_;
  std::vector<PlayerProfile> profiles_;
  uint32_t current_ = 0;
  std::string path_;
  uint8_t reviewAnswered_ = 0;
  int64_t playClock_ = 0;  // when play time was last counted
  SaveOutcome outcome_;
  bool writeRefused_ = false;
};
