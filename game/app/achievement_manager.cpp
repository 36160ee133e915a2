/*
 * Keeps the achievements' state, unlocks them from gameplay events and shows a notice for each
 * unlock. An event handler calls Unlock, which marks the achievement, queues its notice, saves the
 * file and reports to the game service; Update then takes queued notices one at a time. One
 * manager serves the process: Startup makes and loads it, Shutdown saves and deletes it, and the
 * static functions do nothing to it while it is absent. A save file that could be neither read nor
 * moved aside blocks later writes, so it is not overwritten.
 */
#include "game/app/achievement_manager.h"

#include <algorithm>
#include <cmath>

#include "engine/resource_manager.h"
#include "engine/vfs/string_table.h"
#include "framework/image.h"
#include "game/app/achievement_feed.h"
#include "game/app/content_errors.h"
#include "game/app/data_file.h"
#include "game/app/game_app.h"
#include "game/app/game_service.h"
#include "game/app/game_trace.h"
#include "game/app/profile_access.h"
#include "game/app/social_glue.h"
#include "platform/kd_string.h"
#include "social/sn_settings.h"

namespace {

AchievementManager* gManager = nullptr;

// The service's identifiers, by index.
constexpr std::array<const char*, kAchievementCount> kServiceIds = {
    "GS", "HD", "GC", "ES", "FS", "SW", "MG", "SM", "FF", "UHH", "MR", "FT", "SFT", "EX"};

constexpr int kKeyObjectAchievement = 0;
constexpr int kKeyObjectsNeeded = 3;
constexpr int kHardDifficulty = 1;
constexpr float kFastLocationSeconds = 1800.0f;
constexpr float kVeryFastLocationSeconds = 600.0f;
constexpr char kRingsPuzzle[] = "rings";
constexpr char kCabinetDialog[] = "res/locations/Museum/Cabinet/Dialogs/dialog_begin.xml";

// The name and description of each achievement that the common table lacks:
// the achievements window shows the table's text for a key it lacks there.
void TellMissingTexts(ResourceManager& resources) {
  // The shared pointer keeps the table alive for the whole loop.
  const std::shared_ptr<StringTable> table = resources.GetStringTable(kAchievementTextTable);
  if (!table) return;  // told as the table failed to load
  const std::string file = resources.GetStringTableFile(kAchievementTextTable);
  for (int index = 0; index < kAchievementCount; ++index) {
    for (const auto& [what, format] : {std::pair{"name", kAchievementNameKey}, {"description", kAchievementDescKey}}) {
      const std::string key = AchievementTextKey(format, index);
      const int32_t found = table->Find(key.c_str());
      // Only an index inside the table counts as found; a negative one or one past the end is
      // reported.
      if (found >= 0 && found < table->GetCount()) continue;
      ReportContentError("%s: achievement %d's %s %s names no text of the table; the achievements window shows "
                         "\"%s\" in its place",
                         file.c_str(), index, what, key.c_str(), table->Get(StringTable::kNotFound).c_str());
    }
  }
}

}  // namespace

std::string AchievementTextKey(const char* format, int index) {
  char key[32];
  // The format must take exactly one int, the achievement's index.
  kdSnprintfKHR(key, sizeof key, format, index);
  return key;
}

AchievementEvents* GameAchievements() {
  return gManager;
}

namespace Achievements {

CAchievement::~CAchievement() {
  SetImage(nullptr);
}

void CAchievement::SetImage(Stage::Image* picture) {
  if (picture) Stage::Image::AddRef(picture);
  // The new picture gets its reference before the old one loses its own, so setting the picture
  // already held cannot free it in between.
  if (image) Stage::Image::Release(image);
  image = picture;
}

void CAchievement::Apply(const AchievementRecord& record) {
  blocked = record.blocked;
  unlocked = record.unlocked;
  posted = record.posted;
  counter = record.counter;
}

}  // namespace Achievements

AchievementManager::AchievementManager() {
  for (int index = 0; index < kAchievementCount; ++index)
    achievements_[index] = std::make_unique<Achievements::CAchievement>(index);
}

AchievementManager::~AchievementManager() {
  // Only the registered manager clears the pointer; destroying another instance leaves it alone.
  if (gManager == this) gManager = nullptr;
}

// --- the process's manager ---------------------------------------------------

void AchievementManager::Startup() {
  // A second call keeps the manager and its progress, but runs the social and game service set-up
  // again.
  if (!gManager) {
    gManager = new AchievementManager;
    gManager->Load();
  }
  // The application's key and secret are settings, never part of the program.
  const social::SNSettings settings = social::SNReadSettings();
  socialInit(settings.apiKey, settings.apiSecret);
  gameServiceInit();
}

void AchievementManager::Shutdown() {
  socialDone();
  gameServiceSave();
  if (!gManager) return;
  // The destructor writes nothing, so the save has to come before the delete.
  gManager->Save();
  delete gManager;
  gManager = nullptr;
}

AchievementManager* AchievementManager::Instance() {
  return gManager;
}

void AchievementManager::LoadBigImages() {
  if (gManager) gManager->LoadImages();
}

void AchievementManager::UpdateGlobal(float seconds) {
  if (gManager) gManager->Update(seconds);
}

void AchievementManager::DrawNoticeGlobal(Stage::Graphics* g) {
  if (gManager) gManager->DrawNotice(g);
}

bool AchievementManager::OnTouchGlobal(int x, int y) {
  return gManager && gManager->OnTouch(x, y);
}

void AchievementManager::SyncGameService() {
  if (gManager) gManager->ReportAllToGameService();
}

void AchievementManager::SaveMovedCounters() {
  // Does nothing unless a counter has moved since the last successful save, so it costs no write
  // when called without need.
  if (gManager && gManager->countersMoved_) gManager->Save();
}

// --- state and file ----------------------------------------------------------

Achievements::CAchievement* AchievementManager::Get(int index) {
  return index >= 0 && index < kAchievementCount ? achievements_[index].get() : nullptr;
}

const Achievements::CAchievement* AchievementManager::Get(int index) const {
  return index >= 0 && index < kAchievementCount ? achievements_[index].get() : nullptr;
}

bool AchievementManager::Load() {
  const SavedFile saved = ReadSavedFile(kAchievementFile, kAchievementFileSize);
  // No file means a first start: the achievements stay clear, and that counts as success.
  if (saved.found == SavedFile::kMissing) return true;
  if (saved.found == SavedFile::kUnreadable) {
    // If the file cannot be moved aside, the next save would write over it, so Save is barred from
    // then on.
    if (!KeepUnreadableAside(saved, kAchievementFile, "[achievements]")) writeRefused_ = true;
    PostSaveNotice(SaveNotice::kAchievementsUnreadable);
    return false;
  }
  AchievementRecords records;
  // A file over the size limit is not decoded; it goes down the same path as one with damaged
  // words.
  const AchievementFileStatus status = saved.found == SavedFile::kTooLarge
                                           ? AchievementFileStatus::kTooLarge
                                           : DecodeAchievementFile(saved.bytes, &records);
  if (IsDamaged(status)) {
    // Nothing of it is taken as progress; kept aside, it is not lost either.
    if (!KeepDamagedAside(saved.name, kAchievementFile, "[achievements]", AchievementFileStatusText(status)))
      writeRefused_ = true;
    PostSaveNotice(SaveNotice::kAchievementsUnreadable);
    return false;
  }
  if (status == AchievementFileStatus::kShort)
    kdLogMessagefKHR("[achievements] %s is short: the missing achievements start clear\n", saved.name.c_str());
  for (int index = 0; index < kAchievementCount; ++index) achievements_[index]->Apply(records[index]);
  if (saved.found == SavedFile::kTemporary) {
    kdLogMessagefKHR("[achievements] %s was missing: read the save left in %s\n", kAchievementFile,
                     saved.name.c_str());
    // Reached only after the temporary file decoded without damage, so a damaged one is not put in
    // the real file's place.
    PutTemporaryInPlace(saved, kAchievementFile);
  }
  return true;
}

bool AchievementManager::Save() {
  if (writeRefused_) {
    // Not written is not saved: the player hears of it as of any failed save, once.
    if (!saved_.IsFailing())
      kdLogMessagefKHR("[achievements] %s could not be read: it is not written over\n", kAchievementFile);
    // Noted as a failure after the check above, so the log line appears only when the previous
    // save had not failed.
    saved_.Note(false);
    GameTrace("save: achievements not written");
    return false;
  }
  AchievementRecords records;
  for (int index = 0; index < kAchievementCount; ++index) records[index] = achievements_[index]->Record();
  if (saved_.Note(WriteDataFile(kAchievementFile, EncodeAchievementFile(records)))) {
    // Cleared only on success: after a failed write the moved counters stay pending, and
    // SaveMovedCounters tries again.
    countersMoved_ = false;
    return true;
  }
  TellFailedWrite(kAchievementFile, "[achievements]");
  GameTrace("save: achievements not written");
  return false;
}

void AchievementManager::LoadImages() {
  GameApp* app = GameApp::Get();
  for (int index = 0; index < kAchievementCount; ++index) {
    char path[32];
    // Files are numbered from 01: achievement 0 loads "res/Achievements_big/01". With its two
    // digits and end mark the path takes 24 of the 32 bytes.
    kdSnprintfKHR(path, sizeof path, "res/Achievements_big/%02d", index + 1);
    // Without an application the picture is null, and SetImage then drops the one held before.
    Stage::Image* picture = app ? app->GetImage(path) : nullptr;
    achievements_[index]->SetImage(picture);
    // GetImage took a reference of its own for the caller.
    if (picture) Stage::Image::Release(picture);
  }
  if (ResourceManager* resources = app ? app->GetResourceManager() : nullptr) TellMissingTexts(*resources);
}

// --- unlocking ---------------------------------------------------------------

void AchievementManager::Unlock(int index) {
  Achievements::CAchievement* achievement = Get(index);
  // Makes repeated calls harmless: triggers may fire on every update, yet the notice, the save and
  // the report happen once. A blocked achievement is refused too.
  if (!achievement || achievement->unlocked || achievement->blocked) return;
  achievement->unlocked = true;
  // Each unlock starts the delay afresh, also for notices already waiting in the queue.
  noticeDelayMs_ = kNoticeDelayMs;
  queue_.push_back(index);
  // Comes after the flag is set, so the file written holds the new unlock.
  Save();
  ReportAllToGameService();
}

void AchievementManager::ReportAllToGameService() const {
  // Sends the full list each time, 100 for unlocked and 0 for the rest, so an unlock whose earlier
  // report did not arrive is sent again with the next one.
  for (int index = 0; index < kAchievementCount; ++index)
    gameServiceReportAchievement(kServiceIds[index], achievements_[index]->unlocked ? 100.0 : 0.0);
}

void AchievementManager::ResetAll() {
  gameServiceResetAchievements();
  // Clears the records in memory only; the file keeps the old state until the next Save.
  for (const auto& achievement : achievements_) achievement->Apply(AchievementRecord{});
}

void AchievementManager::Update(float seconds) {
  const bool othersUnlocked = std::all_of(achievements_.begin(), achievements_.end(), [](const auto& achievement) {
    // The meta achievement is left out of the test, or it would wait for itself and could not
    // unlock.
    return achievement->index == kMetaAchievement || achievement->unlocked;
  });
  if (othersUnlocked) Unlock(kMetaAchievement);
  // At least 1 ms passes per update, even for zero or negative time, so the notice clocks keep
  // moving. Fractions are dropped: 0.0167 s counts as 16 ms.
  const int ms = static_cast<int>(std::max(seconds, 0.001f) * 1000.0f);
  // Runs down while a notice is showing as well, so the next one may be due as soon as that one
  // ends.
  if (noticeDelayMs_ > 0) noticeDelayMs_ -= ms;
  if (current_ >= 0) {
    noticeClockMs_ += ms;
    // The next notice waits for a later update, since the queue is looked at only when none was
    // showing at the start of this step.
    if (noticeClockMs_ > kNoticeShownMs) current_ = -1;
  } else if (!queue_.empty() && noticeDelayMs_ <= 0 && !noticeHold_) {
    noticeClockMs_ = 0;
    current_ = queue_.front();
    queue_.pop_front();
    // A touch before the new notice is drawn hits nothing.
    banner_ = Stage::TRect<int>(0, 0, 0, 0);
  }
}

// --- triggers ------------------------------------------------------------------

void AchievementManager::OnKeyObjectFound() {
  Achievements::CAchievement& keys = *achievements_[kKeyObjectAchievement];
  ++keys.counter;  // 8 bits: wraps
  // Saved with the find that moved it (SaveMovedCounters), not only at the
  // exit: a program killed after the find would keep the find and lose the
  // count, which no second find of that object can make up.
  countersMoved_ = true;
  // The third find unlocks. Unlock then saves the counter too; on later finds it returns early,
  // and the count waits for SaveMovedCounters.
  if (keys.counter >= kKeyObjectsNeeded) Unlock(kKeyObjectAchievement);
}

void AchievementManager::OnLevelCompleted(int locationIndex, float seconds) {
  switch (locationIndex) {
    case 2:
      Unlock(9);
      break;
    case 3:
      Unlock(1);
      break;
    case 4:
      Unlock(7);
      break;
    case 7:
      Unlock(2);
      // Queued after the achievement for the location itself, so its notice also comes second.
      if (CurrentProfile().difficulty == kHardDifficulty) Unlock(13);
      break;
    default:
      break;
  }
  // The time limits hold for any location, also those without a case above. 500 s unlocks both,
  // 1200 s only the first, and exactly 1800 s neither.
  if (seconds < kFastLocationSeconds) Unlock(11);
  if (seconds < kVeryFastLocationSeconds) Unlock(12);
}

void AchievementManager::OnItemCollected(int itemIndex) {
  GameTrace("achievement: item %d collected", itemIndex);
  // By their captions, items 55, 52 and 53 stand for Earth, Fire and Water in that order; other
  // items unlock nothing.
  switch (itemIndex) {
    case 55:
      Unlock(3);
      break;
    case 52:
      Unlock(4);
      break;
    case 53:
      Unlock(5);
      break;
    default:
      break;
  }
}

void AchievementManager::OnPuzzleSolved(const std::string& levelName) {
  // This runs on every update of a solved level, so the set lets each level name be traced once.
  // With tracing off nothing is added to it.
  if (GameTraceOn() && tracedPuzzles_.insert(levelName).second)
    GameTrace("achievement: puzzle %s solved", levelName.c_str());
  // A skipped puzzle earns nothing; for a solved one the repeated calls end early in Unlock.
  if (levelName == kRingsPuzzle && !IsPuzzleSkipped()) Unlock(6);
}

void AchievementManager::OnDialogRequested(const std::string& path) {
  // The path is compared whole, so the same dialog asked for with another spelling or letter case
  // does not count.
  if (path == kCabinetDialog) Unlock(8);
}
