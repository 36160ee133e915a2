#include "crossad/send_log_job.h"

#include <string>

#include "crossad/folder_tree.h"
#include "crossad/http_request.h"
#include "crossad/library_state.h"
#include "crossad/usage_log.h"
#include "platform/kd.h"
#include "platform/kd_file.h"

namespace crossad {
namespace {

// Logs that cannot be uploaded pile up from run to run; past this size the
// newer lines are dropped instead of appended.
constexpr KDsize kMaxPendingBytes = 1024 * 1024;

// The pending file's lines into `lines` (none when there is no such file);
// KD_EFBIG when it holds more than it may, another error when it is there
// but cannot be read.
KDint ReadPending(std::string* lines) {
  KDFile* pending = kdFopen(kPendingLogPath, "rb");
  if (pending == nullptr) return NameExists(kPendingLogPath) ? KD_EIO : 0;
  const KDint read = fileReadAtMost(pending, kMaxPendingBytes, lines);
  kdFclose(pending);
  return read;
}

// Adds the whole log to the end of the pending file; true when it got there
// (or was dropped because the pending file is full). The pending file is
// written anew and put in place whole, so that a failure (a full disk)
// leaves it as it was: never made empty, never half appended to.
bool AppendToPending(KDFile* log) {
  KDsize size = 0;
  void* contents = fileLoadWhole(log, &size);
  if (contents == nullptr) return false;
  std::string lines;
  const KDint read = ClearLogName(kPendingLogPath) ? ReadPending(&lines) : KD_EIO;
  bool moved = false;
  if (read == KD_EFBIG || (read == 0 && lines.size() + size > kMaxPendingBytes)) {
    kdLogMessagefKHR("[crossad] %s with %s would pass %zu bytes: the lines of %s are dropped\n", kPendingLogPath,
                     kUsageLogPath, static_cast<size_t>(kMaxPendingBytes), kUsageLogPath);
    moved = true;
  } else if (read == 0) {
    lines.append(static_cast<const char*>(contents), size);
    KDFile* pending = kdFopen(kPendingLogPath, "wb");
    moved = pending != nullptr && kdFwrite(lines.data(), 1, lines.size(), pending) == lines.size();
    if (pending != nullptr && kdFclose(pending) != 0) moved = false;
  }
  if (!moved)
    kdLogMessagefKHR("[crossad] can't add %s to %s: it is kept for the next start\n", kUsageLogPath,
                     kPendingLogPath);
  fileUnloadWhole(log, contents);
  return moved;
}

}  // namespace

CSendLogJob::CSendLogJob() {
  if (!ClearLogName(kUsageLogPath)) return;
  KDFile* log = kdFopen(kUsageLogPath, "rb");
  if (log == nullptr) return;
  const bool moved = AppendToPending(log);
  kdFclose(log);
  if (moved) kdRemove(kUsageLogPath);
}

void CSendLogJob::Run() {
  const std::string server = ServerBaseUrl();
  if (server.empty()) return;  // no server configured: keep the file for later
  if (!ClearLogName(kPendingLogPath)) return;
  // Read as the rotation reads it: no further than a pending log may reach.
  std::string lines;
  const KDint read = ReadPending(&lines);
  if (read != 0) {
    kdLogMessagefKHR("[crossad] can't send %s: %s; it is kept\n", kPendingLogPath,
                     read == KD_EFBIG ? "larger than a pending log may be" : "it cannot be read");
    return;
  }
  if (lines.empty()) return;
  // A request sends what it holds when it closes: one that cannot hold the
  // lines whole is not made, so that no part of them is sent for the whole.
  if (lines.size() > GetHttpLimits().maxBodyBytes) {
    kdLogMessagefKHR("[crossad] can't send %s: larger than a request may carry; it is kept\n", kPendingLogPath);
    return;
  }
  const std::string url = server + kReportService;
  KDFile* request = kdFopen(url.c_str(), "r+t");
  if (request == nullptr) return;
  const bool taken = kdFwrite(lines.data(), 1, lines.size(), request) == lines.size();
  const KDint status = kdFflush(request);
  kdFclose(request);
  if (taken && status == 0) kdRemove(kPendingLogPath);
}

}  // namespace crossad
