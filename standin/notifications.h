// The notification centre and the notification queue of the host: named
// notifications with an object, observers called synchronously on post, and a
// queue whose idle-style entries are posted when the run loop has nothing to do.
#pragma once

#include <functional>
#include <list>
#include <string>
#include <vector>

namespace standin {

struct Notification {
  std::string name;
  const void* object = nullptr;
};

class NotificationCenter {
 public:
  using Handler = std::function<void(const Notification&)>;

  static NotificationCenter& defaultCenter();

  // Calls handler for every later notification of that name whose object is
  // `object` (null: any object). `observer` identifies the registration.
  void addObserver(const void* observer, const std::string& name, const void* object, Handler handler);
  // Forgets every registration of the observer.
  void removeObserver(const void* observer);
  void postNotification(const Notification& notification);

 private:
  struct Observer {
    const void* observer;
    std::string name;
    const void* object;
    Handler handler;
    bool removed;
  };
  // A list keeps each entry in place while a handler adds observers; removed
  // entries are erased once no post is running. Posting copies nothing to the
  // heap, because a handler may park the run loop for good at process end.
  std::list<Observer> observers_;
  int postDepth_ = 0;
};

// Posting styles of the queue.
enum PostingStyle : int { kPostWhenIdle = 1, kPostASAP = 2, kPostNow = 3 };

class NotificationQueue {
 public:
  static NotificationQueue& defaultQueue();

  // Queues the notification; one already queued with the same name and object
  // is kept instead (coalescing on name and sender). kPostNow posts at once.
  void enqueueNotification(const Notification& notification, PostingStyle style);
  // Posts what was queued for "as soon as possible"; returns whether anything was.
  bool postASAPNotifications();
  // Posts what was queued for idle time; returns whether anything was. Entries
  // queued while posting wait for the next idle turn.
  bool postIdleNotifications();
  bool hasIdleNotifications() const { return !idle_.empty(); }
  // Drops every queued entry.
  void clear();

 private:
  bool postList(std::vector<Notification>& list);
  void enqueueCoalesced(std::vector<Notification>& list, const Notification& notification);

  std::vector<Notification> idle_;
  std::vector<Notification> asap_;
  // Kept as a member: the run loop may be parked inside a post for good when
  // the process ends, and nothing on its stack may own memory then.
  std::vector<Notification> posting_;
};

}  // namespace standin
