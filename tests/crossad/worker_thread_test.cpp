/*
 * Checks the worker thread's queue: the order jobs run in, what removal does to a queued and to a
 * running job, and what destruction does to both. Gates set the timing instead of sleeps, so each
 * test knows whether a job is queued or running when it acts. The jobs live on the test's stack,
 * while TearDown destroys the worker only after those locals are gone, so a job must have ended or
 * left the queue before its test returns.
 */
#include "crossad/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A one-shot flag one thread opens and others wait for.
class Gate {
 public:
  // Notifying under the lock keeps a waiter from returning, and perhaps destroying the Gate,
  // before notify_all is done.
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    cond_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate lets a Wait that comes after Open pass at once and ignores spurious wakeups.
    cond_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  bool open_ = false;
};

// Set hold before AddJob, as it is a plain bool the worker reads. The order vector has no lock
// either: read it only after done, or once the worker has stopped.
class RecordingJob : public crossad::CWorkerThread::IJob {
 public:
  RecordingJob(std::vector<int>* order, int id) : order_(order), id_(id) {}
  void Run() override {
    started.Open();
    if (hold) release.Wait();
    order_->push_back(id_);
    finished = true;
    done.Open();
  }
  void Cancel() override { cancelled = true; }

  bool hold = false;
  Gate started, release, done;
  std::atomic<bool> finished{false};
  std::atomic<bool> cancelled{false};

 private:
  std::vector<int>* order_;
  int id_;
};

class WorkerThreadTest : public ::testing::Test {
 protected:
  // Also runs after a test that called Destroy itself, so a second Destroy must do no harm.
  void TearDown() override { crossad::CWorkerThread::Destroy(); }
  crossad::CWorkerThread* worker() { return crossad::CWorkerThread::Instance(); }
};

// Holding the first job makes the other two queue up behind it; waiting for the third is enough,
// since it runs last.
TEST_F(WorkerThreadTest, RunsJobsOneAtATimeInQueueOrder) {
  std::vector<int> order;
  RecordingJob first(&order, 1), second(&order, 2), third(&order, 3);
  first.hold = true;
  ASSERT_TRUE(worker()->AddJob(&first));
  ASSERT_TRUE(worker()->AddJob(&second));
  ASSERT_TRUE(worker()->AddJob(&third));
  first.started.Wait();
  first.release.Open();
  third.done.Wait();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(worker(), crossad::CWorkerThread::Instance());
}

TEST_F(WorkerThreadTest, RemovedQueuedJobIsCancelledAndNeverRuns) {
  std::vector<int> order;
  RecordingJob blocker(&order, 1), removed(&order, 2), later(&order, 3);
  blocker.hold = true;
  ASSERT_TRUE(worker()->AddJob(&blocker));
  ASSERT_TRUE(worker()->AddJob(&removed));
  // From here the blocker occupies the thread, so the removed job is certain to be still queued.
  blocker.started.Wait();
  worker()->RemoveJob(&removed);
  EXPECT_TRUE(removed.cancelled);
  ASSERT_TRUE(worker()->AddJob(&later));
  blocker.release.Open();
  // The later job was queued behind the removed one's place, so its end proves that place was
  // passed over.
  later.done.Wait();
  EXPECT_EQ(order, (std::vector<int>{1, 3}));
  EXPECT_FALSE(blocker.cancelled);
}

// Whether RemoveJob comes before or after the release, the job must have finished by the time it
// returns, and it is not cancelled.
TEST_F(WorkerThreadTest, RemovingTheRunningJobWaitsForItsEnd) {
  std::vector<int> order;
  RecordingJob running(&order, 1);
  running.hold = true;
  ASSERT_TRUE(worker()->AddJob(&running));
  running.started.Wait();
  std::atomic<bool> finishedWhenRemoved{false};
  std::thread remover([&] {
    worker()->RemoveJob(&running);
    finishedWhenRemoved = running.finished.load();
  });
  running.release.Open();
  remover.join();
  EXPECT_TRUE(finishedWhenRemoved);
  EXPECT_FALSE(running.cancelled);
}

// Keeps offering a probe job until the worker refuses it, which happens only
// once its destruction has begun.
class ProbingJob : public crossad::CWorkerThread::IJob {
 public:
  explicit ProbingJob(crossad::CWorkerThread* worker) : worker_(worker) {}
  void Run() override {
    started.Open();
    // This job occupies the worker's thread, so the probe is only ever queued, and removing it
    // each round keeps it from being queued twice.
    while (worker_->AddJob(&probe_)) {
      worker_->RemoveJob(&probe_);
      std::this_thread::yield();
    }
    refused = true;
  }
  void Cancel() override {}

  Gate started;
  std::atomic<bool> refused{false};

 private:
  class Probe : public crossad::CWorkerThread::IJob {
    void Run() override {}
    void Cancel() override {}
  } probe_;
  crossad::CWorkerThread* worker_;
};

// Destroy has to refuse new jobs before it waits for the running one: that job ends only on a
// refusal, so the opposite order would hang here.
TEST_F(WorkerThreadTest, AddJobFailsOnceDestructionBegan) {
  ProbingJob job(worker());
  std::vector<int> order;
  RecordingJob queued(&order, 2);
  ASSERT_TRUE(worker()->AddJob(&job));
  ASSERT_TRUE(worker()->AddJob(&queued));
  job.started.Wait();
  crossad::CWorkerThread::Destroy();  // returns once the running job ended
  EXPECT_TRUE(job.refused);
  EXPECT_TRUE(queued.cancelled);  // still queued when the thread stopped
  EXPECT_TRUE(order.empty());
}

}  // namespace
