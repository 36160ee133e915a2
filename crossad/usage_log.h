// The usage log: short time-stamped lines about the use of the application
// and of the more-games panel, appended to "data/crossad.log" and uploaded
// at the next start-up.
#pragma once

namespace crossad {

inline constexpr const char kUsageLogPath[] = "data/crossad.log";
inline constexpr const char kPendingLogPath[] = "data/crossad.log.0";
// The upload address below the server's base URL.
inline constexpr const char kReportService[] = "service/report.php";

// Opens and closes this run's log (start-up and shut-down). Open does nothing
// when the log is already open.
void OpenUsageLog();
void CloseUsageLog();

// The logs are uploaded: what stands at a log's name must be a file of the
// library's own, never opened through a link to some other file (whose
// contents would then be sent) nor waited on. Anything else there (a link,
// a file that has another name too, a named pipe, a device) is removed
// unread and told; false when something stays in its place (a folder, or
// what could not be removed).
bool ClearLogName(const char* path);

// Appends one line, prefixed with the GMT time; the message carries its own
// line end. Does nothing while the log is closed. Game thread only.
void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace crossad
