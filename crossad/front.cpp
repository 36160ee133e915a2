#include "crossad/front.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "crossad/config.h"
#include "crossad/http_request.h"
#include "crossad/library_state.h"
#include "crossad/send_log_job.h"
#include "crossad/site.h"
#include "crossad/text_utils.h"
#include "crossad/update_service.h"
#include "crossad/usage_log.h"
#include "crossad/worker_thread.h"
#include "platform/kd.h"
#include "platform/kd_attrib.h"
#include "platform/kd_file.h"
#include "platform/kd_uikit.h"

namespace crossad {
namespace {

const char* OrEmpty(const char* text) {
  return text != nullptr ? text : "";
}

// The active site's configuration; until a site has been installed there, the
// copy that ships in the bundle, which carries the same texts.
std::string ConfigPath() {
  const std::string name = "config-" + ApplicationId() + ".txt";
  const std::string active = kActiveSitePath + name;
  KDStat stat{};
  if (kdStat(active.c_str(), &stat) == 0) return active;
  return kBundleSitePath + name;
}

// The worker must be stopped before the process's static objects go: a job
// still queued or running (the log upload below) would use them destroyed.
void StopWorkerAtExit() {
  AbandonHttpRequests(true);
  CUpdateService::Destroy();
  CWorkerThread::Destroy();
}

}  // namespace

int Initialize(const char* applicationId) {
  // Made once: making it moves the earlier runs' log aside for the upload.
  static CSendLogJob sendLog;
  // Registered after the job exists, so that at exit it runs before the job's
  // destructor (a fatal error ends the program with exit while jobs run).
  static const bool stopsAtExit = std::atexit(StopWorkerAtExit) == 0;
  (void)stopsAtExit;
  if (CWorkerThread* worker = CWorkerThread::Instance()) worker->AddJob(&sendLog);
  SetApplicationId(applicationId);
  OpenUsageLog();
  Report("ini('%s', '%s', '%s', '%s')\n", ApplicationId().c_str(), OrEmpty(envGet("KD_UDID")),
         OrEmpty(kdQueryAttribcv(41)), OrEmpty(kdGetLocale()));
  CUpdateService::Instance(kActiveSitePath);
  return 1;
}

void Shutdown() {
  Report("active(false)\n");
  // A server that takes its time does not hold the program: an upload or
  // update in flight is abandoned, and what was not sent waits for the next start.
  AbandonHttpRequests(true);
  CUpdateService::Destroy();
  CWorkerThread::Destroy();
  AbandonHttpRequests(false);  // nothing of the library runs now; a new start sends again
  CloseUsageLog();
}

void Activate() {
  Report("active(true)\n");
}

void Deactivate() {
  Report("active(false)\n");
}

int TellAFriend() {
  ConfigMap config;
  PresetConfig(config);
  if (!ReadConfig(ConfigPath().c_str(), config)) return -1;
  std::vector<char> subject(256), body(8192), url(8192);
  UrlEncode(subject.data(), config["tell.a.friend.subj"].c_str(), subject.size());
  UrlEncode(body.data(), config["tell.a.friend.body"].c_str(), body.size());
  std::snprintf(url.data(), url.size(), "mailto:?subject=%s&body=%s", subject.data(), body.data());
  Report("taf()\n");
  return systemOpenURL(url.data()) == 0 ? 0 : -1;
}

}  // namespace crossad
