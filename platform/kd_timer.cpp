// Timers: fired by the pump, at most one pending event each.
#include <new>

#include "platform/kd_attrib.h"
#include "platform/kd_event.h"

// Keeps the running timers in a linked list and turns those that are due into KD_EVENT_TIMER
// events. kdSetTimer adds at the head, timersFire walks the list and frees one-shot timers as they
// fire, and kdCancelTimer or timersShutdown frees the rest. The list has no lock, so these calls
// must not overlap.
struct KDTimer {
  KDust interval;
  KDint kind;
  void* userptr;
  KDust lastFiring;
  KDTimer* next;
};

namespace {
KDTimer* timerList = nullptr;
}

KDTimer* kdSetTimer(KDint64 interval, KDint periodic, void* eventUserptr) {
  if (interval < 0) {
    kdSetError(KD_EINVAL);
    return nullptr;
  }
  auto* timer = new (std::nothrow)
      KDTimer{static_cast<KDust>(interval), periodic, eventUserptr, kdGetTimeUST(), timerList};
  if (!timer) {
    kdSetError(KD_ENOMEM);
    return nullptr;
  }
  timerList = timer;
  return timer;
}

KDint kdCancelTimer(KDTimer* timer) {
  for (KDTimer** link = &timerList; *link; link = &(*link)->next) {
    // Only addresses are compared until a match, so null or a timer no longer listed ends in
    // KD_EINVAL.
    if (*link == timer) {
      *link = timer->next;
      delete timer;
      return 0;
    }
  }
  kdSetError(KD_EINVAL);
  return -1;
}

void timersFire() {
  KDust now = kdGetTimeUST();
  for (KDTimer** link = &timerList; *link;) {
    KDTimer* timer = *link;
    if (now - timer->lastFiring < timer->interval) {
      link = &timer->next;
      continue;
    }
    // Counts from now, not from the due time: with interval 100 set at 0, a first call at 250
    // posts one event and the next is due at 350.
    timer->lastFiring = now;
    if (KDEvent* event = kdCreateEvent()) {
      event->type = KD_EVENT_TIMER;
      event->userptr = timer->userptr;
      eventQueueDropSame(event);
      kdPostEvent(event);
    }
    if (timer->kind == KD_TIMER_ONESHOT) {
      *link = timer->next;
      delete timer;
    } else {
      link = &timer->next;
    }
  }
}

void timersShutdown() {
  while (timerList) {
    KDTimer* timer = timerList;
    timerList = timer->next;
    delete timer;
  }
}
