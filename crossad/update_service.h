// Keeps the active copy of the cross-promotion site current: compares
// per-file revisions with the bundle and the server, copies newer files into
// a staging folder (checking their CRC-32), and later swaps it into place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "crossad/site.h"
#include "crossad/worker_thread.h"
#include "platform/kd.h"
#include "platform/kd_file.h"

namespace crossad {

class CUpdateService : public CWorkerThread::IJob {
 public:
  enum State : int { kIdle = 0, kQueued = 2, kReady = 3, kCancelled = 4 };

  // The service; with a path and no service yet, creates it for that active
  // site path ("data/crossad/"). Null when none exists.
  static CUpdateService* Instance(const char* activePath);
  static void Destroy();

  ~CUpdateService() override;

  int GetState();
  // Ignored once cancelled; a change to kQueued queues the check.
  void SetState(int state);
  void RequestCheck();

  bool IsUpdated();
  void SetUpdated(bool updated);

  // Replaces the active site by a complete staging site.
  bool Apply();

  void Run() override;
  void Cancel() override {}

 private:
  enum class Flag { kUnknown, kSet, kClear };

  CUpdateService(const char* activePath, KDThreadMutex* mutex);
  int Check(Site& source);
  // The news text a staged site is to hold: the source's when its length
  // differs from the active site's (true), else the active site's. `known`
  // tells whether either could be read.
  bool ReadNews(Site& source, const std::string& newsName, std::string* news, bool* known);
  bool StageEntries(const std::vector<const SiteEntry*>& chosen, const std::string& newsName,
                    const std::string& news);
  // Copies the entry into the target site, at most `maxBytes` of it; an
  // entry already there is only measured.
  CopyResult CopyEntry(const SiteEntry& entry, Site& target, uint64_t maxBytes, uint64_t* bytes);
  // Leaves in the staging folder only its index, its lock, its news file and
  // the files of the staging entries `keep` accepts; the other entries leave
  // its index.
  bool PruneStaging(const std::string& newsName, const std::function<bool(const std::string&)>& keep);
  // Nothing but folders and files, none of them deeper than allowed; with
  // `complete`, also within the limits and every indexed file holding the
  // bytes its index names. A missing folder is sound unless `complete`.
  bool StagingIsSound(const SiteLimits& limits, bool complete);
  void DiscardStaging();
  std::string LockPath() const;

  int state_ = kIdle;
  KDThreadMutex* mutex_;
  CWorkerThread* worker_;
  Site server_;
  Site bundle_;
  Site active_;
  Site staging_;
  // Read where the service is made: the checks run on the worker thread.
  const SiteLimits limits_;
  Flag updated_ = Flag::kUnknown;
};

}  // namespace crossad
