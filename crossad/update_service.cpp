#include "crossad/update_service.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <set>

#include "crossad/config.h"
#include "crossad/folder_tree.h"
#include "crossad/library_state.h"
#include "crossad/usage_log.h"
#include "standin/log_text.h"

namespace crossad {
namespace {

constexpr const char kStagingPath[] = "data/crossad.new/";
// The folder the active and staging sites are in. Games that share it (two
// installed games, one data folder) take turns: one updates the sites while
// the other keeps off them.
constexpr const char kSitesFolder[] = "data/";
constexpr const char kUpdatedFlagPath[] = "data/crossad.updated";
// Where the active site waits while the new one takes its place.
constexpr const char kRetiredSuffix[] = ".old";
// A staged site holds its index, its news file and, until it is complete,
// the lock besides the files its index lists.
constexpr uint64_t kFilesBesideIndex = 3;

CUpdateService* instance = nullptr;

std::string WithSlash(std::string base) {
  if (!base.empty() && base.back() != '/') base += '/';
  return base;
}

std::string WithoutSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

enum class WholeRead { kRead, kMissing, kTooLarge };

// A file larger than maxBytes is not copied (nor, where its size is known
// beforehand, loaded).
WholeRead ReadWhole(const std::string& path, uint64_t maxBytes, std::string* text) {
  KDFile* file = kdFopen(path.c_str(), "rb");
  if (file == nullptr) return WholeRead::kMissing;
  KDStat stat{};
  // A size below 0 is not known before the file is loaded (a file on the server).
  if (kdFstat(file, &stat) == 0 && stat.size > 0 && static_cast<uint64_t>(stat.size) > maxBytes) {
    kdFclose(file);
    return WholeRead::kTooLarge;
  }
  KDsize size = 0;
  void* contents = fileLoadWhole(file, &size);
  WholeRead read = contents != nullptr ? WholeRead::kRead : WholeRead::kMissing;
  if (contents != nullptr) {
    if (size > maxBytes) {
      read = WholeRead::kTooLarge;
    } else {
      text->assign(static_cast<const char*>(contents), size);
    }
    fileUnloadWhole(file, contents);
  }
  kdFclose(file);
  return read;
}

bool CreateEmptyFile(const std::string& path) {
  KDFile* file = kdFopen(path.c_str(), "wb");
  return file != nullptr && kdFclose(file) == 0;
}

bool WriteWhole(const std::string& path, const std::string& text) {
  if (!MakeParentFolders(path)) return false;
  KDFile* file = kdFopen(path.c_str(), "wt");
  if (file == nullptr) return false;
  bool ok = kdFwrite(text.data(), 1, text.size(), file) == text.size();
  if (kdFclose(file) != 0) ok = false;
  return ok;
}

// A local site whose folder is not there is nothing to warn about: the
// staging folder is there only while an update is on its way, and the active
// one first comes with the first update (the bundle's site, at the first
// start).
void LoadIndexIfThere(Site& site, const SiteLimits& limits) {
  site.entries.clear();
  if (NameExists(WithoutSlash(site.base).c_str())) LoadIndex(site, limits);
}

// A copy at hand stands for a wanted file when its revision is at least the
// wanted one but not past the source's whole site (a revision the source does
// not have is no copy of it), and a copy claiming the wanted revision must
// claim the wanted bytes too (unless its site's values are not checked).
bool Stands(const SiteEntry& copy, const SiteEntry& wanted, uint32_t sourceRevision) {
  if (copy.revision < wanted.revision || copy.revision > sourceRevision) return false;
  return copy.revision != wanted.revision || copy.crc == wanted.crc || copy.site->skipCrc;
}

// The news file's name ("news.base" + ".txt"), empty when the source's
// configuration names none. The name comes from a configuration the server
// may have sent: it is used only when it stays inside the site and within
// its depth.
std::string NewsName(Site& source, const SiteLimits& limits) {
  ConfigMap config;
  PresetConfig(config);
  ReadConfig(SitePath(source, "config-" + ApplicationId() + ".txt").c_str(), config);
  const std::string base = config["news.base"];
  if (base.empty()) return std::string();
  const std::string name = base + ".txt";
  if (IsPlainRelativeName(name) && NameDepth(name) <= limits.maxDepth) return name;
  kdLogMessagefKHR("[crossad] warning: news file '%s' refused: no name inside the site\n",
                   standin::logSafe(name).c_str());
  return std::string();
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
    : mutex_(mutex), worker_(CWorkerThread::Instance()), limits_(CurrentSiteLimits()) {
  server_.base = ServerBaseUrl();
  server_.remote = true;
  bundle_.base = kBundleSitePath;
  bundle_.skipCrc = true;
  active_.base = WithSlash(activePath);
  staging_.base = kStagingPath;
  // An update cut short between its two renames left the old site aside
  // (unless another game is in the middle of its own).
  const std::string activeFolder = WithoutSlash(active_.base);
  const std::string retired = activeFolder + kRetiredSuffix;
  const FolderLock sites(kSitesFolder);
  if (sites.held() && !NameExists(activeFolder.c_str()) && IsRealFolder(retired.c_str()))
    kdRename(retired.c_str(), activeFolder.c_str());
  LoadIndex(bundle_, limits_);
  LoadIndexIfThere(active_, limits_);
  LoadIndexIfThere(staging_, limits_);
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
  return WithSlash(staging_.base) + kLockName;
}

CopyResult CUpdateService::CopyEntry(const SiteEntry& entry, Site& target, uint64_t maxBytes,
                                     uint64_t* bytes) {
  *bytes = 0;
  if (entry.site == &target) {
    uint32_t crc = 0;
    FileCrc(SitePath(target, entry.name), maxBytes, &crc, bytes);
    return *bytes <= maxBytes ? CopyResult::kCopied : CopyResult::kTooLarge;
  }
  target.entries.erase(entry.name);
  if (!SaveIndex(target)) return CopyResult::kFailed;
  uint32_t crc = 0;
  const CopyResult copied = CopyFile(SitePath(*entry.site, entry.name), SitePath(target, entry.name),
                                     maxBytes, entry.site->skipCrc ? nullptr : &entry.crc, &crc, bytes);
  if (copied == CopyResult::kBadCrc) {
    kdLogMessagefKHR("[crossad] %s bad CRC32: %X\n", standin::logSafe(entry.name).c_str(), crc);
    return CopyResult::kFailed;
  }
  if (copied != CopyResult::kCopied) return copied;
  // The index holds what the file is: a copy from a site whose values are
  // not checked gets the value of its bytes.
  SiteEntry copy = entry;
  copy.site = &target;
  copy.crc = crc;
  target.entries[copy.name] = copy;
  return SaveIndex(target) ? CopyResult::kCopied : CopyResult::kFailed;
}

bool CUpdateService::ReadNews(Site& source, const std::string& newsName, std::string* news, bool* known) {
  *known = ReadWhole(SitePath(active_, newsName), limits_.maxBytes, news) == WholeRead::kRead;
  std::string sourceNews;
  const WholeRead read = ReadWhole(SitePath(source, newsName), limits_.maxBytes, &sourceNews);
  if (read == WholeRead::kTooLarge) {
    kdLogMessagefKHR("[crossad] warning: news file %s refused: larger than %llu bytes\n",
                     standin::logSafe(newsName).c_str(), static_cast<unsigned long long>(limits_.maxBytes));
    return false;
  }
  // Only a change of length counts as new news.
  if (read != WholeRead::kRead || sourceNews.size() == news->size()) return false;
  kdLogMessagefKHR("[crossad] news file %s changed\n", standin::logSafe(newsName).c_str());
  news->swap(sourceNews);
  *known = true;
  return true;
}

bool CUpdateService::PruneStaging(const std::string& newsName,
                                  const std::function<bool(const std::string&)>& keep) {
  for (auto entry = staging_.entries.begin(); entry != staging_.entries.end();) {
    entry = keep(entry->first) ? std::next(entry) : staging_.entries.erase(entry);
  }
  if (!SaveIndex(staging_)) return false;
  const std::string index = IndexName();
  return PruneTree(WithoutSlash(staging_.base).c_str(), limits_.maxDepth, [&](const std::string& name) {
    return name == index || name == kLockName || (!newsName.empty() && name == newsName) ||
           staging_.entries.count(name) != 0;
  });
}

bool CUpdateService::StageEntries(const std::vector<const SiteEntry*>& chosen, const std::string& newsName,
                                  const std::string& news) {
  const std::string lock = LockPath();
  if (!MakeParentFolders(lock) || !CreateEmptyFile(lock)) {
    kdLogMessagefKHR("[crossad] update stopped: can't make %s\n", standin::logSafe(lock).c_str());
    return false;
  }
  // What earlier tries left (files that failed, entries this update does not
  // want) goes first: the folder never holds more than the site may.
  std::set<std::string> reused;
  for (const SiteEntry* entry : chosen) {
    if (entry->site == &staging_) reused.insert(entry->name);
  }
  if (!PruneStaging(newsName, [&](const std::string& name) { return reused.count(name) != 0; })) {
    kdLogMessagefKHR("[crossad] update stopped: can't clear the staging folder\n");
    DiscardStaging();
    return false;
  }
  staging_.news.clear();
  if (!newsName.empty()) {
    staging_.news = news;
    if (!WriteWhole(SitePath(staging_, newsName), staging_.news)) {
      kdLogMessagefKHR("[crossad] update stopped: can't write %s\n",
                       standin::logSafe(SitePath(staging_, newsName)).c_str());
      return false;
    }
  }
  const SiteLimits& limits = limits_;
  uint64_t used = staging_.news.size();
  for (const SiteEntry* entry : chosen) {
    // Copying a staging entry onto the staging site is a no-op, so the
    // pointer stays valid while the target's map changes.
    const SiteEntry wanted = *entry;
    if (GetState() == kCancelled) {
      kdLogMessagefKHR("[crossad] update stopped: the service is closing\n");
      return false;
    }
    uint64_t bytes = 0;
    const CopyResult copied = CopyEntry(wanted, staging_, limits.maxBytes - std::min(used, limits.maxBytes), &bytes);
    if (copied == CopyResult::kTooLarge) {
      kdLogMessagefKHR("[crossad] update refused: the site is larger than %llu bytes\n",
                       static_cast<unsigned long long>(limits.maxBytes));
      DiscardStaging();
      return false;
    }
    if (copied != CopyResult::kCopied) {
      kdLogMessagefKHR("[crossad] update stopped: %s could not be staged\n",
                       standin::logSafe(wanted.name).c_str());
      return false;
    }
    used += bytes;
  }
  // Only what the index lists, with the bytes it names, goes live.
  if (!PruneStaging(newsName, [](const std::string&) { return true; })) {
    kdLogMessagefKHR("[crossad] update stopped: can't clear the staging folder\n");
    DiscardStaging();
    return false;
  }
  if (!StagingIsSound(limits, true)) {
    DiscardStaging();
    return false;
  }
  if (kdRemove(lock.c_str()) != 0) {
    kdLogMessagefKHR("[crossad] update stopped: can't remove %s\n", standin::logSafe(lock).c_str());
    return false;
  }
  return true;
}

bool CUpdateService::StagingIsSound(const SiteLimits& limits, bool complete) {
  const std::string folder = WithoutSlash(staging_.base);
  if (!complete && !NameExists(folder.c_str())) return true;
  TreeSummary summary;
  if (!IsRealFolder(folder.c_str()) || !SummarizeTree(folder.c_str(), limits.maxDepth, &summary) ||
      !summary.plain) {
    kdLogMessagefKHR("[crossad] the staging folder holds links, other things than files or too deep a tree\n");
    return false;
  }
  if (!complete) return true;
  if (summary.files > limits.maxFiles + kFilesBesideIndex || summary.bytes > limits.maxBytes) {
    kdLogMessagefKHR("[crossad] update refused: the staged site is larger than allowed\n");
    return false;
  }
  for (const auto& [name, entry] : staging_.entries) {
    uint32_t crc = 0;
    uint64_t bytes = 0;
    if (!FileCrc(SitePath(staging_, name), limits.maxBytes, &crc, &bytes) || crc != entry.crc) {
      kdLogMessagefKHR("[crossad] update refused: %s is not what the index says\n",
                       standin::logSafe(name).c_str());
      return false;
    }
  }
  return true;
}

void CUpdateService::DiscardStaging() {
  const std::string folder = WithoutSlash(staging_.base);
  if (NameExists(folder.c_str())) RemoveTree(folder.c_str());
  staging_.entries.clear();
}

int CUpdateService::Check(Site& source) {
  if (!LoadIndex(source, limits_)) return 1;
  const std::string newsName = NewsName(source, limits_);
  std::string news;
  bool newsKnown = false;
  const bool newsChanged = !newsName.empty() && ReadNews(source, newsName, &news, &newsKnown);

  const uint32_t activeRevision = Revision(active_);
  const uint32_t updateRevision = Revision(source);
  // An active site newer than both the server and the bundle came from
  // neither as they are now (a hostile or withdrawn update): the server's
  // site replaces it, so that one absurd revision cannot hold every later one.
  const bool unknownActive =
      &source == &server_ && activeRevision > std::max(updateRevision, Revision(bundle_));
  const bool newer = activeRevision < updateRevision || unknownActive;
  if (!newer && !newsChanged) return 0;
  if (newer)
    kdLogMessagefKHR("[crossad] activeRevision: %u, updateRevision: %u\n", activeRevision, updateRevision);

  // Links in the staging folder are never followed: such a folder is made anew.
  if (!StagingIsSound(limits_, false)) DiscardStaging();
  // New news alone is staged with the active site as it is.
  const Site& wanted = newer ? source : active_;
  const uint32_t wantedRevision = Revision(wanted);
  Site* const candidates[] = {&staging_, &active_, &bundle_};
  std::vector<const SiteEntry*> chosen;
  bool needsStaging = unknownActive || newsChanged;
  for (const auto& [name, entry] : wanted.entries) {
    const SiteEntry* choice = &entry;
    for (Site* site : candidates) {
      const auto found = site->entries.find(name);
      if (found != site->entries.end() && Stands(found->second, entry, wantedRevision)) {
        choice = &found->second;
        break;
      }
    }
    chosen.push_back(choice);
    if (choice->site != &active_) needsStaging = true;
  }
  if (!needsStaging) return 0;
  // News read from neither site (a failed download, and none at hand) is
  // left out: the staged site never holds news it did not get.
  return StageEntries(chosen, newsKnown ? newsName : std::string(), news) ? kReady : 0;
}

void CUpdateService::Run() {
  const FolderLock sites(kSitesFolder);
  if (!sites.held()) {
    kdLogMessagefKHR(sites.busy()
                         ? "[crossad] update stopped: another game is updating the site in this data folder\n"
                         : "[crossad] update stopped: the data folder can't be locked\n");
    SetState(kIdle);
    return;
  }
  int result = Check(bundle_);
  // Without a configured server there is nothing more to ask.
  if (result == 0 && !server_.base.empty()) result = Check(server_);
  SetState(result == 1 ? kIdle : result);
}

bool CUpdateService::Apply() {
  const std::string stagingFolder = WithoutSlash(staging_.base);
  const std::string activeFolder = WithoutSlash(active_.base);
  const std::string retired = activeFolder + kRetiredSuffix;
  const FolderLock sites(kSitesFolder);
  if (!sites.held()) {
    kdLogMessagefKHR(
        sites.busy() ? "[crossad] the update waits: another game is updating the site in this data folder\n"
                     : "[crossad] the update waits: the data folder can't be locked\n");
    return false;
  }
  // A link in place of the staging folder is not a finished update.
  if (!IsRealFolder(stagingFolder.c_str()) || NameExists(LockPath().c_str())) return false;
  kdLogMessagefKHR("[crossad] applying updates...\n");
  // The active site stays whole until the new one has taken its place: it
  // is moved aside, and back again when the new one cannot be moved in.
  if (NameExists(retired.c_str()) && !RemoveTree(retired.c_str())) return false;
  const bool hadActive = NameExists(activeFolder.c_str());
  if (hadActive && kdRename(activeFolder.c_str(), retired.c_str()) != 0) return false;
  if (kdRename(stagingFolder.c_str(), activeFolder.c_str()) != 0) {
    if (hadActive) kdRename(retired.c_str(), activeFolder.c_str());
    return false;
  }
  // Should it not all go now, the next update removes the rest first.
  if (hadActive) RemoveTree(retired.c_str());
  LoadIndex(active_, limits_);
  LoadIndexIfThere(staging_, limits_);
  kdLogMessagefKHR("[crossad] update completed\n");
  SetState(kIdle);
  SetUpdated(true);
  Report("rev(%u)\n", Revision(active_));
  return true;
}

}  // namespace crossad
