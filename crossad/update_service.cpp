#include "crossad/update_service.h"

#include <new>

#include "crossad/config.h"
#include "crossad/folder_tree.h"
#include "crossad/library_state.h"
#include "crossad/usage_log.h"

namespace crossad {
namespace {

constexpr const char kStagingPath[] = "data/crossad.new/";
constexpr const char kUpdatedFlagPath[] = "data/crossad.updated";

CUpdateService* instance = nullptr;

std::string WithSlash(std::string base) {
  if (!base.empty() && base.back() != '/') base += '/';
  return base;
}

std::string WithoutSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool ReadWhole(const std::string& path, std::string* text) {
  KDFile* file = kdFopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  KDsize size = 0;
  void* contents = fileLoadWhole(file, &size);
  if (contents != nullptr) {
    text->assign(static_cast<const char*>(contents), size);
    fileUnloadWhole(file, contents);
  }
  kdFclose(file);
  return contents != nullptr;
}

bool WriteWhole(const std::string& path, const std::string& text) {
  if (!MakeParentFolders(path)) return false;
  KDFile* file = kdFopen(path.c_str(), "wt");
  if (file == nullptr) return false;
  bool ok = kdFwrite(text.data(), 1, text.size(), file) == text.size();
  if (kdFclose(file) != 0) ok = false;
  return ok;
}

// The staging folder is there only while an update is on its way: without it
// there is no staging site, which is nothing to warn about.
void LoadStagingIndex(Site& staging) {
  staging.entries.clear();
  if (NameExists(WithoutSlash(staging.base).c_str())) LoadIndex(staging);
}

// The news file's name comes from a configuration the server may have sent:
// it is used only when it stays inside the site.
std::string NewsBase(Site& source) {
  ConfigMap config;
  PresetConfig(config);
  ReadConfig((source.base + "config-" + ApplicationId() + ".txt").c_str(), config);
  const std::string base = config["news.base"];
  return IsPlainRelativeName(base + ".txt") ? base : std::string();
}

}  // namespace

CUpdateService* CUpdateService::Instance(const char* activePath) {
  if (instance == nullptr && activePath != nullptr) {
    KDThreadMutex* mutex = kdThreadMutexCreate(nullptr);
    if (mutex != nullptr) instance = new (std::nothrow) CUpdateService(activePath, mutex);
    if (instance == nullptr && mutex != nullptr) kdThreadMutexFree(mutex);
  }
  return instance;
}

void CUpdateService::Destroy() {
  delete instance;
  instance = nullptr;
}

CUpdateService::CUpdateService(const char* activePath, KDThreadMutex* mutex)
    : mutex_(mutex), worker_(CWorkerThread::Instance()) {
  server_.base = ServerBaseUrl();
  bundle_.base = kBundleSitePath;
  bundle_.skipCrc = true;
  active_.base = WithSlash(activePath);
  staging_.base = kStagingPath;
  LoadIndex(bundle_);
  LoadIndex(active_);
  LoadStagingIndex(staging_);
  Report("rev(%u)\n", Revision(active_));
}

CUpdateService::~CUpdateService() {
  SetState(kCancelled);
  if (worker_ != nullptr) worker_->RemoveJob(this);
  kdThreadMutexFree(mutex_);
}

int CUpdateService::GetState() {
  kdThreadMutexLock(mutex_);
  const int state = state_;
  kdThreadMutexUnlock(mutex_);
  return state;
}

void CUpdateService::SetState(int state) {
  kdThreadMutexLock(mutex_);
  if (state_ != kCancelled && state_ != state) {
    state_ = state;
    // A worker that no longer takes jobs would leave the check queued forever.
    if (state == kQueued && (worker_ == nullptr || !worker_->AddJob(this))) state_ = kIdle;
  }
  kdThreadMutexUnlock(mutex_);
}

void CUpdateService::RequestCheck() {
  if (GetState() == kIdle) SetState(kQueued);
}

bool CUpdateService::IsUpdated() {
  kdThreadMutexLock(mutex_);
  if (updated_ == Flag::kUnknown) {
    KDStat stat{};
    updated_ = kdStat(kUpdatedFlagPath, &stat) == 0 ? Flag::kSet : Flag::kClear;
  }
  const bool updated = updated_ == Flag::kSet;
  kdThreadMutexUnlock(mutex_);
  return updated;
}

void CUpdateService::SetUpdated(bool updated) {
  if (updated == IsUpdated()) return;
  kdThreadMutexLock(mutex_);
  if (updated) {
    updated_ = Flag::kSet;
    if (KDFile* file = kdFopen(kUpdatedFlagPath, "wb")) kdFclose(file);
  } else {
    updated_ = Flag::kClear;
    kdRemove(kUpdatedFlagPath);
  }
  kdThreadMutexUnlock(mutex_);
}

std::string CUpdateService::LockPath() const {
  return WithSlash(staging_.base) + ".lock";
}

bool CUpdateService::CopyEntry(const SiteEntry& entry, Site& target) {
  if (entry.site == &target) return true;
  target.entries.erase(entry.name);
  if (!SaveIndex(target)) return false;
  uint32_t crc = 0;
  if (!CopyFile(entry.site->base + entry.name, target.base + entry.name, &crc)) return false;
  if (!entry.site->skipCrc && crc != entry.crc) {
    kdLogMessagefKHR("[crossad] %s bad CRC32: %X\n", entry.name.c_str(), crc);
    return false;
  }
  SiteEntry copy = entry;
  copy.site = &target;
  target.entries[copy.name] = copy;
  return SaveIndex(target);
}

bool CUpdateService::UpdateNews(Site& source, const std::string& newsBase) {
  std::string sourceNews;
  if (!ReadWhole(source.base + newsBase + ".txt", &sourceNews)) return false;
  const std::string activeNewsPath = active_.base + newsBase + ".txt";
  std::string activeNews;
  ReadWhole(activeNewsPath, &activeNews);
  active_.news = activeNews;
  // Only a change of length counts as new news.
  if (sourceNews.size() == activeNews.size()) return false;
  active_.news = sourceNews;
  WriteWhole(activeNewsPath, active_.news);
  SetUpdated(true);
  return true;
}

bool CUpdateService::StageEntries(const std::vector<const SiteEntry*>& chosen, const std::string& newsBase) {
  const std::string lock = LockPath();
  if (!MakeParentFolders(lock)) return false;
  if (KDFile* file = kdFopen(lock.c_str(), "wb")) {
    kdFclose(file);
  } else {
    return false;
  }
  if (!newsBase.empty()) {
    staging_.news = active_.news;
    WriteWhole(staging_.base + newsBase + ".txt", staging_.news);
  }
  for (const SiteEntry* entry : chosen) {
    // Copying a staging entry onto the staging site is a no-op, so the
    // pointer stays valid while the target's map changes.
    const SiteEntry wanted = *entry;
    if (GetState() == kCancelled || !CopyEntry(wanted, staging_)) return false;
  }
  kdRemove(lock.c_str());
  return true;
}

int CUpdateService::Check(Site& source) {
  if (!LoadIndex(source)) return 1;
  const std::string newsBase = NewsBase(source);
  if (!newsBase.empty()) UpdateNews(source, newsBase);

  const uint32_t activeRevision = Revision(active_);
  const uint32_t updateRevision = Revision(source);
  if (activeRevision >= updateRevision) return 0;
  kdLogMessagefKHR("[crossad] activeRevision: %u, updateRevision: %u\n", activeRevision, updateRevision);

  Site* const candidates[] = {&staging_, &active_, &bundle_};
  std::vector<const SiteEntry*> chosen;
  bool needsStaging = false;
  for (const auto& [name, wanted] : source.entries) {
    const SiteEntry* choice = &wanted;
    for (Site* site : candidates) {
      const auto found = site->entries.find(name);
      if (found != site->entries.end() && found->second.revision >= wanted.revision) {
        choice = &found->second;
        break;
      }
    }
    chosen.push_back(choice);
    if (choice->site != &active_) needsStaging = true;
  }
  if (!needsStaging) return 0;
  return StageEntries(chosen, newsBase) ? kReady : 0;
}

void CUpdateService::Run() {
  int result = Check(bundle_);
  // Without a configured server there is nothing more to ask.
  if (result == 0 && !server_.base.empty()) result = Check(server_);
  SetState(result == 1 ? kIdle : result);
}

bool CUpdateService::Apply() {
  const std::string stagingFolder = WithoutSlash(staging_.base);
  const std::string activeFolder = WithoutSlash(active_.base);
  // A link in place of the staging folder is not a finished update.
  if (!IsRealFolder(stagingFolder.c_str()) || NameExists(LockPath().c_str())) return false;
  kdLogMessagefKHR("[crossad] applying updates...\n");
  if (NameExists(activeFolder.c_str()) && !RemoveTree(activeFolder.c_str())) return false;
  if (kdRename(stagingFolder.c_str(), activeFolder.c_str()) != 0) return false;
  LoadIndex(active_);
  LoadStagingIndex(staging_);
  kdLogMessagefKHR("[crossad] update completed\n");
  SetState(kIdle);
  SetUpdated(true);
  Report("rev(%u)\n", Revision(active_));
  return true;
}

}  // namespace crossad
