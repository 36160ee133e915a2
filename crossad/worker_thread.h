// The one background thread of the cross-promotion library: it runs queued
// jobs one at a time, first in first out.
#pragma once

#include <deque>

#include "platform/kd.h"

namespace crossad {

class CWorkerThread {
 public:
  class IJob {
   public:
    virtual ~IJob() = default;
    // Does the work, on the worker thread.
    virtual void Run() = 0;
    // Called when the job is taken out of the queue before it ran.
    virtual void Cancel() = 0;
  };

  virtual ~CWorkerThread();

  // The thread object, created on first call.
  static CWorkerThread* Instance();
  // Deletes the instance, if any (stopping the thread), and forgets it.
  static void Destroy();

  // Queues a job the thread does not own. False once the thread is stopping.
  bool AddJob(IJob* job);
  // Cancels a queued job, or waits for a running one to end. Must not be
  // called from inside that job's Run.
  void RemoveJob(IJob* job);

 private:
  CWorkerThread();
  static void* ThreadBody(void* self);
  void Loop();

  bool stop_ = false;
  KDThreadMutex* mutex_ = nullptr;
  KDThreadCond* cond_ = nullptr;
  KDThread* thread_ = nullptr;
  IJob* running_ = nullptr;
  std::deque<IJob*> queue_;
};

}  // namespace crossad
