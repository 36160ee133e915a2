#include "crossad/send_log_job.h"

#include <string>

#include "crossad/library_state.h"
#include "crossad/usage_log.h"
#include "platform/kd.h"
#include "platform/kd_file.h"

namespace crossad {
namespace {

// Logs that cannot be uploaded pile up from run to run; past this size the
// newer lines are dropped instead of appended.
constexpr KDoff kMaxPendingBytes = 1024 * 1024;

KDoff SizeOf(const char* path) {
  KDStat stat{};
  return kdStat(path, &stat) == 0 ? stat.size : 0;
}

// Appends the whole log to the pending file; true when every byte got there.
bool AppendToPending(KDFile* log) {
  KDsize size = 0;
  void* contents = fileLoadWhole(log, &size);
  if (contents == nullptr) return false;
  bool moved = false;
  if (SizeOf(kPendingLogPath) + static_cast<KDoff>(size) > kMaxPendingBytes) {
    moved = true;  // dropped: the pending file is full
  } else if (KDFile* pending = kdFopen(kPendingLogPath, "ab")) {
    moved = kdFwrite(contents, 1, size, pending) == size;
    if (kdFclose(pending) != 0) moved = false;
  }
  fileUnloadWhole(log, contents);
  return moved;
}

}  // namespace

CSendLogJob::CSendLogJob() {
  KDFile* log = kdFopen(kUsageLogPath, "rb");
  if (log == nullptr) return;
  const bool moved = AppendToPending(log);
  kdFclose(log);
  if (moved) kdRemove(kUsageLogPath);
}

void CSendLogJob::Run() {
  const std::string server = ServerBaseUrl();
  if (server.empty()) return;  // no server configured: keep the file for later
  KDFile* pending = kdFopen(kPendingLogPath, "rt");
  if (pending == nullptr) return;
  KDsize size = 0;
  void* contents = fileLoadWhole(pending, &size);
  if (contents != nullptr) {
    const std::string url = server + kReportService;
    if (KDFile* request = kdFopen(url.c_str(), "r+t")) {
      kdFwrite(contents, 1, size, request);
      const KDint status = kdFflush(request);
      kdFclose(request);
      fileUnloadWhole(pending, contents);
      kdFclose(pending);
      if (status == 0) kdRemove(kPendingLogPath);
      return;
    }
    fileUnloadWhole(pending, contents);
  }
  kdFclose(pending);
}

}  // namespace crossad
