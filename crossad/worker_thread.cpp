/*
 * Runs jobs for other threads on one background thread. AddJob queues a pointer and signals; Loop
 * takes the oldest job, marks it as running and calls its Run with the mutex released, so others
 * can queue or remove jobs meanwhile. Destroy sets stop_, lets a running job end, then cancels
 * those still queued.
 */
#include "crossad/worker_thread.h"

#include <algorithm>
#include <new>

namespace crossad {
namespace {

CWorkerThread* instance = nullptr;

}  // namespace

CWorkerThread* CWorkerThread::Instance() {
  if (instance == nullptr) instance = new (std::nothrow) CWorkerThread();
  return instance;
}

void CWorkerThread::Destroy() {
  delete instance;
  instance = nullptr;
}

CWorkerThread::CWorkerThread() {
  mutex_ = kdThreadMutexCreate(nullptr);
  cond_ = kdThreadCondCreate(nullptr);
  if (mutex_ != nullptr && cond_ != nullptr) thread_ = kdThreadCreate(nullptr, ThreadBody, this);
  // Without a thread nothing would ever run: refuse jobs from the start.
  if (thread_ == nullptr) stop_ = true;
}

CWorkerThread::~CWorkerThread() {
  if (thread_ != nullptr) {
    kdThreadMutexLock(mutex_);
    stop_ = true;
    kdThreadCondSignal(cond_);
    kdThreadMutexUnlock(mutex_);
    kdThreadJoin(thread_, nullptr);
    thread_ = nullptr;
  }
  stop_ = true;
  if (mutex_ != nullptr) {
    // The thread has ended or never started, so RemoveJob has no running job to wait for and just
    // cancels what is left, from the back of the queue.
    while (true) {
      kdThreadMutexLock(mutex_);
      IJob* last = queue_.empty() ? nullptr : queue_.back();
      kdThreadMutexUnlock(mutex_);
      if (last == nullptr) break;
      RemoveJob(last);
    }
  }
  if (cond_ != nullptr) kdThreadCondFree(cond_);
  if (mutex_ != nullptr) kdThreadMutexFree(mutex_);
}

void* CWorkerThread::ThreadBody(void* self) {
  static_cast<CWorkerThread*>(self)->Loop();
  return nullptr;
}

void CWorkerThread::Loop() {
  kdThreadMutexLock(mutex_);
  while (!stop_) {
    if (queue_.empty()) {
      kdThreadCondWait(cond_, mutex_);
      continue;  // woken for a job or for the stop flag; look again
    }
    IJob* job = queue_.front();
    queue_.pop_front();
    // Set under the same lock as the pop, so RemoveJob finds a taken job either queued or running,
    // never in between.
    running_ = job;
    kdThreadMutexUnlock(mutex_);
    job->Run();
    kdThreadMutexLock(mutex_);
    running_ = nullptr;
  }
  kdThreadMutexUnlock(mutex_);
}

bool CWorkerThread::AddJob(IJob* job) {
  if (job == nullptr || mutex_ == nullptr) return false;
  kdThreadMutexLock(mutex_);
  const bool accepted = !stop_;
  if (accepted) {
    queue_.push_back(job);
    kdThreadCondSignal(cond_);
  }
  kdThreadMutexUnlock(mutex_);
  return accepted;
}

void CWorkerThread::RemoveJob(IJob* job) {
  if (mutex_ == nullptr) return;
  kdThreadMutexLock(mutex_);
  const auto queued = std::find(queue_.begin(), queue_.end(), job);
  if (queued != queue_.end()) {
    // Runs with the mutex held: calling AddJob or RemoveJob from Cancel would lock it a second
    // time.
    job->Cancel();
    queue_.erase(queued);
  }
  // running_ is null while the thread is idle; without the null test a null job would match it and
  // spin here.
  while (running_ == job && job != nullptr) {
    kdThreadMutexUnlock(mutex_);
    threadYield();
    kdThreadMutexLock(mutex_);
  }
  kdThreadMutexUnlock(mutex_);
}

}  // namespace crossad
