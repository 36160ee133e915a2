#include "crossad/send_log_job.h"

#include <algorithm>
#include <cstdint>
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
// oldest lines make room for the newer ones.
constexpr KDsize kMaxPendingBytes = 1024 * 1024;

// The newest whole lines of a log file that fit in `limit` bytes: a longer
// file is read only from just before its last `limit` bytes, and the line
// cut there is left out with everything before it. `dropped` receives the
// bytes left out. No lines when there is no such file; KD_EIO when it is
// there but cannot be read.
KDint ReadNewestLines(const char* path, KDsize limit, std::string* lines, uint64_t* dropped) {
  lines->clear();
  *dropped = 0;
  KDFile* file = kdFopen(path, "rb");
  if (file == nullptr) return NameExists(path) ? KD_EIO : 0;
  KDStat stat{};
  KDint read = KD_EIO;
  uint64_t start = 0;
  if (kdFstat(file, &stat) == 0 && stat.size >= 0) {
    const uint64_t size = static_cast<uint64_t>(stat.size);
    // One byte more than the newest `limit`: it tells whether they begin a line.
    start = size > limit ? size - limit - 1 : 0;
    if (kdFseek(file, static_cast<KDoff>(start), KD_SEEK_SET) == 0)
      read = fileReadAtMost(file, limit + 1, lines);
  }
  kdFclose(file);
  if (read != 0) {
    lines->clear();
    return KD_EIO;  // unreadable, or growing while it was read
  }
  if (lines->size() > limit) {
    const size_t end = lines->find('\n', lines->size() - limit - 1);
    const size_t kept = end == std::string::npos ? 0 : lines->size() - end - 1;
    *dropped = start + (lines->size() - kept);
    lines->erase(0, lines->size() - kept);
  }
  return 0;
}

void TellDropped(const char* what, KDsize limit, uint64_t dropped) {
  kdLogMessagefKHR("[crossad] %s would pass %zu bytes: the oldest %llu bytes of lines are dropped\n", what,
                   static_cast<size_t>(limit), static_cast<unsigned long long>(dropped));
}

// The pending file is written anew and put in place whole, so that a
// failure (a full disk) leaves it as it was: never made empty, never half
// written. No lines leave no file.
bool WritePending(const std::string& lines) {
  if (lines.empty()) return !NameExists(kPendingLogPath) || kdRemove(kPendingLogPath) == 0;
  KDFile* pending = kdFopen(kPendingLogPath, "wb");
  bool written = pending != nullptr && kdFwrite(lines.data(), 1, lines.size(), pending) == lines.size();
  if (pending != nullptr && kdFclose(pending) != 0) written = false;
  return written;
}

}  // namespace

CSendLogJob::CSendLogJob() {
  if (!ClearLogName(kUsageLogPath) || !NameExists(kUsageLogPath)) return;
  std::string log;
  uint64_t logDropped = 0;
  std::string lines;
  uint64_t pendingDropped = 0;
  bool moved = ReadNewestLines(kUsageLogPath, kMaxPendingBytes, &log, &logDropped) == 0 &&
               ClearLogName(kPendingLogPath) &&
               ReadNewestLines(kPendingLogPath, kMaxPendingBytes - log.size(), &lines, &pendingDropped) == 0;
  if (moved) {
    if (logDropped + pendingDropped > 0) {
      const std::string what = std::string(kPendingLogPath) + " with " + kUsageLogPath;
      TellDropped(what.c_str(), kMaxPendingBytes, logDropped + pendingDropped);
    }
    moved = WritePending(lines + log);
  }
  if (!moved) {
    kdLogMessagefKHR("[crossad] can't add %s to %s: it is kept for the next start\n", kUsageLogPath,
                     kPendingLogPath);
    return;
  }
  kdRemove(kUsageLogPath);
}

void CSendLogJob::Run() {
  const std::string server = ServerBaseUrl();
  if (server.empty()) return;  // no server configured: keep the file for later
  if (!ClearLogName(kPendingLogPath)) return;
  // No more than the rotation keeps, nor than one request may carry: a log
  // that cannot go whole goes without its oldest lines, never stays for good.
  const KDsize limit = std::min(kMaxPendingBytes, GetHttpLimits().maxBodyBytes);
  std::string lines;
  uint64_t dropped = 0;
  if (ReadNewestLines(kPendingLogPath, limit, &lines, &dropped) != 0) {
    kdLogMessagefKHR("[crossad] can't send %s: it cannot be read; it is kept\n", kPendingLogPath);
    return;
  }
  if (dropped > 0) {
    TellDropped(kPendingLogPath, limit, dropped);
    // What stays for a later try keeps within the bound too.
    WritePending(lines);
  }
  if (lines.empty()) return;
  const std::string url = server + kReportService;
  KDFile* request = kdFopen(url.c_str(), "r+t");
  if (request == nullptr) return;
  const bool taken = kdFwrite(lines.data(), 1, lines.size(), request) == lines.size();
  const KDint status = kdFflush(request);
  kdFclose(request);
  if (taken && status == 0) kdRemove(kPendingLogPath);
}

}  // namespace crossad
