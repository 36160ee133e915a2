// Moves the usage log of earlier runs aside and uploads it to the server's
// report service, deleting it only once the server answered 200.
#pragma once

#include "crossad/worker_thread.h"

namespace crossad {

class CSendLogJob : public CWorkerThread::IJob {
 public:
  // Appends "data/crossad.log" to "data/crossad.log.0" and removes it.
  CSendLogJob();
  // Posts "data/crossad.log.0" to the report service (worker thread).
  void Run() override;
  void Cancel() override {}
};

}  // namespace crossad
