#include "crossad/usage_log.h"

#include <cstdarg>
#include <string>

#include "crossad/folder_tree.h"
#include "platform/kd.h"
#include "platform/kd_file.h"
#include "standin/log_text.h"

namespace crossad {
namespace {

// This run's log grows by a line per event; a run that somehow loops on an
// event stops logging here rather than filling the device.
constexpr KDoff kMaxLogBytes = 256 * 1024;

KDFile* logFile = nullptr;

bool LogIsFull() {
  KDStat stat{};
  return kdFstat(logFile, &stat) == 0 && stat.size >= kMaxLogBytes;
}

}  // namespace

bool ClearLogName(const char* path) {
  if (!NameExists(path) || IsRegularFileOfOneName(path)) return true;
  const bool folder = IsRealFolder(path);
  // A file with another name too may be anyone's (a hard link to a file
  // outside the data folder): it is no log of the library's own either.
  const char* what = folder                ? "a folder"
                     : IsLink(path)        ? "a symbolic link"
                     : IsRegularFile(path) ? "a file with more than one name"
                                           : "no regular file";
  const bool removed = !folder && kdRemove(path) == 0;
  kdLogMessagefKHR("[crossad] %s is %s: %s\n", path, what,
                   removed ? "removed unread" : "left unread where it is, nothing is logged there");
  return removed;
}

void OpenUsageLog() {
  if (logFile != nullptr || !ClearLogName(kUsageLogPath)) return;
  logFile = kdFopen(kUsageLogPath, "at");
  if (logFile == nullptr) kdLogMessagefKHR("[crossad] can't open %s: this run's use is not logged\n", kUsageLogPath);
}

void CloseUsageLog() {
  if (logFile == nullptr) return;
  kdFclose(logFile);
  logFile = nullptr;
}

void Report(const char* format, ...) {
  if (logFile == nullptr) return;
  char message[kLogMessageSize];
  va_list args;
  va_start(args, format);
  const KDsize length = formatLogMessage(message, sizeof(message), format, args);
  va_end(args);
  if (length == 0) return;
  // Messages carry addresses and names from pages and servers: their control
  // bytes are escaped, all but the line's own end.
  std::string line(message, length);
  const bool ends = !line.empty() && line.back() == '\n';
  if (ends) line.pop_back();
  line = standin::logSafe(line) + (ends ? "\n" : "");
  kdLogMessagefKHR("[crossad] %s", line.c_str());
  if (LogIsFull()) return;

  KDtime now = 0;
  kdTime(&now);
  KDTm time{};
  kdGmtime_r(&now, &time);
  kdFprintfKHR(logFile, "[%04u-%02u-%02u %02u:%02u:%02u GMT] ", static_cast<unsigned>(time.tm_year + 1900),
               static_cast<unsigned>(time.tm_mon + 1), static_cast<unsigned>(time.tm_mday),
               static_cast<unsigned>(time.tm_hour), static_cast<unsigned>(time.tm_min),
               static_cast<unsigned>(time.tm_sec));
  kdFwrite(line.data(), 1, line.size(), logFile);
  kdFflush(logFile);
}

}  // namespace crossad
