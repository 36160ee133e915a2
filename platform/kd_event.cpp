// The event pool, queue, callbacks, pump and input state.
#include "platform/kd_event.h"

#include <cstdlib>
#include <new>

#include "platform/kd_attrib.h"
#include "platform/kd_platform.h"
#include "standin/application.h"

namespace {

constexpr int kPoolSize = 16;
constexpr KDint32 kTypeFree = 0;
// Keeps a record from being handed out again before its producer has set the real type. An event
// in use must never have type 0, or the pool would treat it as free.
constexpr KDint32 kTypeTaken = -1;
constexpr KDint32 kPointerAvailable = 7;  // x, y and select available
constexpr KDint kPointerWords = KD_POINTER_SLOTS * KD_POINTER_SLOT_STRIDE;
constexpr KDust kWaitForever = ~KDust{0};

// Static storage starts zeroed, so each record begins with type 0, which is free.
KDEvent pool[kPoolSize];
KDEvent* queueHead = nullptr;
KDEvent* queueTail = nullptr;
// The event kdWaitEvent returned outside any callback; it stays valid until
// the next such call.
KDEvent* lastReturned = nullptr;

// One running pump's place in the queue. Callbacks may pump again (a modal
// wait inside an input handler): the inner pump can dispatch and free the
// very event the outer pump was about to visit, so every unlink moves the
// cursors that point at the event past it.
struct PumpCursor {
  KDEvent* next;
  // What kdWaitEvent returned inside the callback now running; freed when
  // that callback returns, so an outer caller's event is never touched.
  KDEvent* returnedInside;
  // Cursors live on the stacks of their pumps and form a list with the innermost first.
  PumpCursor* outer;
};
PumpCursor* pumpCursors = nullptr;

// Returns a reference so that kdWaitEvent can replace the event held at its own level: the running
// callback's slot, or the global one outside callbacks.
KDEvent*& returnedSlot() {
  return pumpCursors ? pumpCursors->returnedInside : lastReturned;
}

struct Callback {
  KDCallbackFunc* func;
  KDint type;
  void* userptr;
  Callback* next;
  Callback* previous;
};
// Newest first, ending in a fixed record that never matches.
Callback callbackEnd{nullptr, -1, nullptr, nullptr, nullptr};
// The end record means each real callback has a non-null next, so linking and unlinking need no
// null check on that side.
Callback* callbackHead = &callbackEnd;

// Each slot has 8 words: availability, x, y, select, then unused ones. Slot 2 starts at word 16,
// which kdStateGeti reads as index 0x4010.
KDint32 pointerState[kPointerWords] = {};

bool pointerStateReady = false;
void pointerStateInit() {
  if (pointerStateReady) return;
  pointerStateReady = true;
  for (int slot = 0; slot < KD_POINTER_SLOTS; ++slot)
    pointerState[slot * KD_POINTER_SLOT_STRIDE] = kPointerAvailable;
}

bool matches(const Callback* callback, const KDEvent* event) {
  if (callback == &callbackEnd) return false;
  return (callback->type == 0 || callback->type == event->type) &&
         (callback->userptr == nullptr || callback->userptr == event->userptr);
}

// Index at offset 0 of the data, for inputs and pointers alike.
KDint32 eventIndex(const KDEvent* event) {
  return event->data.inputpointer.index;
}

template <typename Predicate>
void dropQueued(Predicate drop) {
  for (KDEvent* event = queueHead; event;) {
    // Read before the drop, because freeing may release the memory that holds the link.
    KDEvent* next = event->next;
    if (drop(event)) {
      eventQueueUnlink(event);
      kdFreeEvent(event);
    }
    event = next;
  }
}

}  // namespace

bool eventIsFromPool(const KDEvent* event) {
  return event >= pool && event < pool + kPoolSize;
}

// The data bytes are not cleared and may hold an earlier event's values, so the producer must fill
// in what its type uses.
KDEvent* kdCreateEvent() {
  for (KDEvent& record : pool) {
    if (record.type == kTypeFree) {
      record.type = kTypeTaken;
      record.timestamp = 0;
      record.userptr = nullptr;
      record.next = record.previous = nullptr;
      return &record;
    }
  }
  auto* event = static_cast<KDEvent*>(std::malloc(sizeof(KDEvent)));
  if (!event) {
    kdSetError(KD_ENOMEM);
    return nullptr;
  }
  event->type = kTypeTaken;
  event->timestamp = 0;
  event->userptr = nullptr;
  event->next = event->previous = nullptr;
  return event;
}

// Does not unlink: a queued event has to leave the queue first, or the links would lead to a freed
// record.
void kdFreeEvent(KDEvent* event) {
  if (!event) return;
  if (eventIsFromPool(event)) {
    event->type = kTypeFree;
  } else {
    std::free(event);
  }
}

void eventQueueAppend(KDEvent* event) {
  event->next = nullptr;
  event->previous = queueTail;
  if (queueTail) {
    queueTail->next = event;
  } else {
    queueHead = event;
  }
  queueTail = event;
}

void eventQueueUnlink(KDEvent* event) {
  // Must come before the links are cleared, since the cursors move on to event->next. The head and
  // tail checks below make unlinking an event that is not queued harmless.
  for (PumpCursor* cursor = pumpCursors; cursor; cursor = cursor->outer)
    if (cursor->next == event) cursor->next = event->next;
  if (event->previous) {
    event->previous->next = event->next;
  } else if (queueHead == event) {
    queueHead = event->next;
  }
  if (event->next) {
    event->next->previous = event->previous;
  } else if (queueTail == event) {
    queueTail = event->previous;
  }
  event->next = event->previous = nullptr;
}

KDint kdPostEvent(KDEvent* event) {
  if (!event) return -1;
  // A timestamp set by the producer is kept. From here the queue owns the event.
  if (event->timestamp == 0) event->timestamp = kdGetTimeUST();
  eventQueueAppend(event);
  return 0;
}

// The event passed in must not be queued itself: it would match, be freed, and then still be read
// for the remaining comparisons.
void eventQueueDropPointerMoves(const KDEvent* event) {
  dropQueued([event](const KDEvent* queued) {
    return queued->type == event->type && queued->userptr == event->userptr &&
           eventIndex(queued) == eventIndex(event);
  });
}

void eventQueueDropSame(const KDEvent* event) {
  dropQueued([event](const KDEvent* queued) {
    return queued->type == event->type && queued->userptr == event->userptr;
  });
}

KDint eventQueueNotEmpty() {
  return queueHead != nullptr;
}

// Installing does not look for duplicates, so a pair installed twice must be removed twice.
// Removal compares type and user pointer exactly, without the wildcard meaning of 0 and null, and
// takes the newest match whatever its function.
KDint kdInstallCallback(KDCallbackFunc* func, KDint eventType, void* eventUserptr) {
  if (func) {
    auto* callback = new (std::nothrow) Callback{func, eventType, eventUserptr, callbackHead, nullptr};
    if (!callback) {
      kdSetError(KD_ENOMEM);
      return -1;
    }
    callbackHead->previous = callback;
    callbackHead = callback;
    return 0;
  }
  for (Callback* callback = callbackHead; callback != &callbackEnd; callback = callback->next) {
    if (callback->type == eventType && callback->userptr == eventUserptr) {
      if (callback->previous) {
        callback->previous->next = callback->next;
      } else {
        callbackHead = callback->next;
      }
      callback->next->previous = callback->previous;
      delete callback;
      return 0;
    }
  }
  return -1;
}

namespace {

Callback* matchingCallback(const KDEvent* event) {
  for (Callback* callback = callbackHead; callback != &callbackEnd; callback = callback->next)
    if (matches(callback, event)) return callback;
  return nullptr;
}

}  // namespace

KDint callbackDispatch(const KDEvent* event) {
  Callback* callback = matchingCallback(event);
  if (!callback) return 0;
  // The record is not touched after this call, so a callback may remove itself. The event remains
  // the caller's to free.
  callback->func(event);
  return 1;
}

KDint kdPumpEvents() {
  // Host and timers run before the queue is checked, so events they queue are dispatched in this
  // same pass.
  uikitPump();
  timersFire();
  if (!queueHead) return -1;
  PumpCursor cursor{queueHead, nullptr, pumpCursors};
  pumpCursors = &cursor;
  while (KDEvent* event = cursor.next) {
    // Advanced before dispatch. If this was the last event, anything its callback posts waits for
    // the next pump.
    cursor.next = event->next;
    Callback* callback = matchingCallback(event);
    // Events without a callback stay queued, in order, for kdWaitEvent to hand out.
    if (!callback) continue;
    // Out of the queue before its callback runs, so a nested pump neither
    // dispatches it again nor frees it under the callback.
    eventQueueUnlink(event);
    callback->func(event);
    kdFreeEvent(event);
    kdFreeEvent(cursor.returnedInside);
    cursor.returnedInside = nullptr;
  }
  pumpCursors = cursor.outer;
  return 0;
}

const KDEvent* kdWaitEvent(KDust timeout) {
  KDust start = kdGetTimeUST();
  while (kdPumpEvents() != 0) {
    // A timeout of 0 still pumps once. The unsigned difference gives the elapsed nanoseconds.
    if (timeout != kWaitForever && kdGetTimeUST() - start >= timeout) break;
  }
  // Looked up after pumping, when the pump has removed its own cursor, so the slot belongs to the
  // caller's level.
  KDEvent*& slot = returnedSlot();
  if (slot) {
    kdFreeEvent(slot);
    slot = nullptr;
  }
  // May be null before the timeout: the pump returns 0 if the queue held events, even when
  // callbacks consumed them all.
  KDEvent* head = queueHead;
  if (head) {
    eventQueueUnlink(head);
    slot = head;
  }
  return head;
}

void kdDefaultEvent(const KDEvent* event) {
  if (event && event->type == KD_EVENT_QUIT) std::exit(0);
}

void pointerStateSet(KDint slot, KDint32 x, KDint32 y, KDint32 select) {
  if (slot < 0 || slot >= KD_POINTER_SLOTS) return;
  pointerStateInit();
  // Word 0, the availability, is left alone; a slot out of range is ignored above.
  KDint32* words = pointerState + slot * KD_POINTER_SLOT_STRIDE;
  words[1] = x;
  words[2] = y;
  words[3] = select;
}

void pointerStateSetXY(KDint slot, KDint32 x, KDint32 y) {
  if (slot < 0 || slot >= KD_POINTER_SLOTS) return;
  pointerStateInit();
  pointerState[slot * KD_POINTER_SLOT_STRIDE + 1] = x;
  pointerState[slot * KD_POINTER_SLOT_STRIDE + 2] = y;
}

void pointerStateSetSelect(KDint slot, KDint32 select) {
  if (slot < 0 || slot >= KD_POINTER_SLOTS) return;
  pointerStateInit();
  pointerState[slot * KD_POINTER_SLOT_STRIDE + 3] = select;
}

KDint kdStateGeti(KDint startIndex, KDuint count, KDint32* buffer) {
  pointerStateInit();
  for (KDuint i = 0; i < count; ++i) {
    // Widened to 64 bits so that adding i cannot overflow. Start 0x4009 with count 2 reads words 9
    // and 10, the x and y of slot 1. Unknown indexes leave their buffer entry untouched but still
    // count in the result.
    KDint64 index = static_cast<KDint64>(startIndex) + i;
    if (index >= KD_IOGROUP_POINTER && index < KD_IOGROUP_POINTER + kPointerWords) {
      buffer[i] = pointerState[index - KD_IOGROUP_POINTER];
    } else if (index == KD_STATE_IDLE_TIMER) {
      buffer[i] = standin::idleTimerDisabled() ? 0 : 1;
    }
  }
  return static_cast<KDint>(count);
}

KDint kdOutputSeti(KDint startIndex, KDuint count, const KDint32* buffer) {
  for (KDuint i = 0; i < count; ++i) {
    if (static_cast<KDint64>(startIndex) + i == KD_STATE_IDLE_TIMER) {
      // The sense is inverted: writing 0 disables the idle timer, and any other value enables it.
      // Other indexes are ignored.
      standin::setIdleTimerDisabled(buffer[i] == 0);
    }
  }
  return static_cast<KDint>(count);
}

void eventShutdown() {
  if (lastReturned) {
    kdFreeEvent(lastReturned);
    lastReturned = nullptr;
  }
  while (queueHead) {
    KDEvent* event = queueHead;
    eventQueueUnlink(event);
    kdFreeEvent(event);
  }
  while (callbackHead != &callbackEnd) {
    Callback* callback = callbackHead;
    callbackHead = callback->next;
    delete callback;
  }
  // It still pointed at the last callback deleted above.
  callbackEnd.previous = nullptr;
  timersShutdown();
}
