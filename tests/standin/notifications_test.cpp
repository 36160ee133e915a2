/*
 * Checks which observers a posted notification reaches and when a queued one is posted. The tests
 * share one process-wide center and one queue, so each registers under the fixture's own observer
 * address and leaves both empty for the next. Posts go straight to the center or wait in the queue
 * until an idle turn is asked for, and what arrives is compared as name and object tags.
 */
#include "standin/notifications.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using standin::Notification;
using standin::NotificationCenter;
using standin::NotificationQueue;

class Notifications : public ::testing::Test {
 protected:
  void TearDown() override {
    // The callbacks capture the fixture or a test's locals, so none may stay registered once the
    // test is over.
    NotificationCenter::defaultCenter().removeObserver(&observer_);
    NotificationQueue::defaultQueue().clear();
  }
  void observe(const std::string& name, const void* object) {
    NotificationCenter::defaultCenter().addObserver(&observer_, name, object, [this](const Notification& n) {
      // The tag tells which object was posted: "yield" with objectA_ is seen as "yield@A", and an
      // object that is neither A nor B as "@-".
      seen_.push_back(n.name + (n.object == &objectA_ ? "@A" : n.object == &objectB_ ? "@B" : "@-"));
    });
  }
  int observer_ = 0;
  int objectA_ = 0;
  int objectB_ = 0;
  std::vector<std::string> seen_;
};

TEST_F(Notifications, ObserversMatchNameAndObject) {
  observe("yield", &objectA_);
  observe("any", nullptr);
  auto& center = NotificationCenter::defaultCenter();
  center.postNotification({"yield", &objectA_});
  // An observer registered for one object is not called for another, while one registered with
  // null takes any object.
  center.postNotification({"yield", &objectB_});
  center.postNotification({"any", &objectB_});
  center.postNotification({"other", &objectA_});
  EXPECT_EQ(seen_, (std::vector<std::string>{"yield@A", "any@B"}));
  center.removeObserver(&observer_);
  center.postNotification({"yield", &objectA_});
  EXPECT_EQ(seen_.size(), 2u);
}

TEST_F(Notifications, IdleQueueCoalescesAndPostsOnlyWhenAsked) {
  observe("yield", nullptr);
  auto& queue = NotificationQueue::defaultQueue();
  queue.enqueueNotification({"yield", &objectA_}, standin::kPostWhenIdle);
  queue.enqueueNotification({"yield", &objectA_}, standin::kPostWhenIdle);
  // Entries merge only when both name and object match, so the three queued here become two posts,
  // in the order first queued.
  queue.enqueueNotification({"yield", &objectB_}, standin::kPostWhenIdle);
  EXPECT_TRUE(seen_.empty());
  // The result says whether anything was posted; idle entries are not touched by this call.
  EXPECT_FALSE(queue.postASAPNotifications());
  EXPECT_TRUE(queue.postIdleNotifications());
  EXPECT_EQ(seen_, (std::vector<std::string>{"yield@A", "yield@B"}));
  EXPECT_FALSE(queue.postIdleNotifications());
}

TEST_F(Notifications, EntriesQueuedWhilePostingWaitForTheNextIdleTurn) {
  auto& queue = NotificationQueue::defaultQueue();
  int posts = 0;
  NotificationCenter::defaultCenter().addObserver(&observer_, "again", nullptr, [&](const Notification& n) {
    ++posts;
    // The observer queues its own notification again, so a turn that also posted entries added
    // during it would never end.
    queue.enqueueNotification(n, standin::kPostWhenIdle);
  });
  queue.enqueueNotification({"again", nullptr}, standin::kPostWhenIdle);
  EXPECT_TRUE(queue.postIdleNotifications());
  EXPECT_EQ(posts, 1);
  EXPECT_TRUE(queue.hasIdleNotifications());
  EXPECT_TRUE(queue.postIdleNotifications());
  EXPECT_EQ(posts, 2);
}

TEST_F(Notifications, PostNowPostsAtOnce) {
  observe("now", nullptr);
  NotificationQueue::defaultQueue().enqueueNotification({"now", nullptr}, standin::kPostNow);
  EXPECT_EQ(seen_, (std::vector<std::string>{"now@-"}));
  EXPECT_FALSE(NotificationQueue::defaultQueue().hasIdleNotifications());
}

TEST_F(Notifications, ObserverRemovedWhilePostingIsNotCalledAgain) {
  int calls = 0;
  auto& center = NotificationCenter::defaultCenter();
  center.addObserver(&observer_, "once", nullptr, [&](const Notification&) {
    ++calls;
    center.removeObserver(&observer_);
  });
  // A second registration under the same observer: the first callback removes both, so this one is
  // skipped even within the post already running.
  center.addObserver(&observer_, "once", nullptr, [&](const Notification&) { ++calls; });
  center.postNotification({"once", nullptr});
  center.postNotification({"once", nullptr});
  EXPECT_EQ(calls, 1);
}

}  // namespace
