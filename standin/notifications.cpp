/*
 * Delivers named notifications to handlers, either at once or from two lists that are posted later
 * through the default center. Everything runs on the caller's stack without locks, and handlers
 * may add or remove observers, post or queue more meanwhile.
 */
#include "standin/notifications.h"

namespace standin {

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter* center = new NotificationCenter;
  return *center;
}

void NotificationCenter::addObserver(const void* observer, const std::string& name, const void* object,
                                     Handler handler) {
  observers_.push_back(Observer{observer, name, object, std::move(handler), false});
}

void NotificationCenter::removeObserver(const void* observer) {
  for (Observer& o : observers_) {
    // Marked first, because erasing during a post could destroy the handler that is running or the
    // entry the loop stands on.
    if (o.observer == observer) o.removed = true;
  }
  if (postDepth_ == 0) observers_.remove_if([](const Observer& o) { return o.removed; });
}

void NotificationCenter::postNotification(const Notification& notification) {
  ++postDepth_;
  // An observer added by a handler goes to the end of the list, so this same post still reaches
  // it.
  for (Observer& o : observers_) {
    if (!o.removed && o.name == notification.name &&
        (o.object == nullptr || o.object == notification.object)) {
      o.handler(notification);
    }
  }
  // A nested post brings the depth from 2 to 1 and erases nothing; the outermost one does.
  if (--postDepth_ == 0) observers_.remove_if([](const Observer& o) { return o.removed; });
}

NotificationQueue& NotificationQueue::defaultQueue() {
  static NotificationQueue* queue = new NotificationQueue;
  return *queue;
}

void NotificationQueue::enqueueCoalesced(std::vector<Notification>& list, const Notification& notification) {
  // Each list is checked by itself, so equal notifications may wait in both.
  for (const Notification& queued : list) {
    if (queued.name == notification.name && queued.object == notification.object) return;
  }
  list.push_back(notification);
}

void NotificationQueue::enqueueNotification(const Notification& notification, PostingStyle style) {
  switch (style) {
    case kPostWhenIdle:
      enqueueCoalesced(idle_, notification);
      break;
    case kPostASAP:
      enqueueCoalesced(asap_, notification);
      break;
    default:
      NotificationCenter::defaultCenter().postNotification(notification);
      break;
  }
}

bool NotificationQueue::postList(std::vector<Notification>& list) {
  if (list.empty()) return false;
  // Both lists post through this one member, so a handler must not start another posting from
  // inside.
  posting_.clear();
  // The list is empty from here on, so a handler for A can queue A again without it being
  // coalesced with the one being posted.
  posting_.swap(list);
  // Post by index: a handler may switch to the game, which may queue more.
  for (size_t i = 0; i < posting_.size(); ++i) {
    NotificationCenter::defaultCenter().postNotification(posting_[i]);
  }
  posting_.clear();
  return true;
}

bool NotificationQueue::postASAPNotifications() {
  return postList(asap_);
}

bool NotificationQueue::postIdleNotifications() {
  return postList(idle_);
}

void NotificationQueue::clear() {
  // A batch already being posted is in posting_ and still runs to its end.
  idle_.clear();
  asap_.clear();
}

}  // namespace standin
