// The event queue: events from a small static pool (then the heap), queued in
// arrival order, dispatched to callbacks while the game pumps or handed out
// one at a time by kdWaitEvent; timers; the input state table.
#pragma once

#include "platform/kd_base.h"

enum : KDint32 {
  KD_EVENT_TIMER = 42,
  KD_EVENT_QUIT = 43,
  KD_EVENT_WINDOW_CLOSE = 44,
  KD_EVENT_PAUSE = 45,
  KD_EVENT_RESUME = 46,
  KD_EVENT_INPUT = 56,
  KD_EVENT_INPUT_POINTER = 57,
  KD_EVENT_WINDOW_FOCUS = 60,
  KD_EVENT_ACCELEROMETER = 0x50000000,
  KD_EVENT_SHAKE = 0x60000000,
};

// Input indexes.
enum : KDint32 {
  KD_IOGROUP_POINTER = 0x4000,
  KD_INPUT_POINTER_X = 0x4001,       // a move of pointer slot 0 (+ 8 per slot)
  KD_INPUT_POINTER_SELECT = 0x4003,  // press or release of slot 0 (+ 8 per slot)
  KD_POINTER_SLOT_STRIDE = 8,
  KD_POINTER_SLOTS = 5,
  KD_INPUT_KEY_BASE = 0x40000000,        // + a key code: select 1 down, 0 up
  KD_INPUT_CHARACTER_BASE = 0x40000100,  // + a UTF-16 unit: select 2
  KD_INPUT_SHAKE = 0x60000001,
  KD_STATE_IDLE_TIMER = 0x50000100,
};

// A press's select value carries, from this bit up, how many taps of a
// quick series at one place it makes when they are more than one (a double
// tap's second press: 2); the state table's select word does not.
enum : KDint32 { KD_POINTER_SELECT_TAPS_SHIFT = 8 };
// A release's select value has this bit when the touch was cancelled rather
// than let go (a view came over the game as it was down): its press ends
// acting on nothing, and nothing more of it comes.
enum : KDint32 { KD_POINTER_SELECT_CANCELLED = 0x10000 };

// Input: index, then a 64-bit value whose low word is the select value and
// whose high word holds modifier flags. The value is naturally aligned.
struct KDEventInput {
  KDint32 index;
  union {
    KDint32 i;
    KDint64 l;
    KDfloat32 f;
  } value;
};

struct KDEventInputPointer {
  KDint32 index;
  KDint32 select;
  KDint32 x;
  KDint32 y;
};

struct KDEventWindowFocus {
  KDint32 focusstate;  // 1 gained, 0 lost
};

struct KDEventState {
  KDint32 value;
};

struct KDEventAccelerometer {
  KDuint32 index;  // always 0
  KDfloat32 x;
  KDfloat32 y;
  KDfloat32 z;
};

struct KDEventShake {
  KDuint32 index;  // KD_INPUT_SHAKE
};

union KDEventData {
  KDEventInput input;
  KDEventInputPointer inputpointer;
  KDEventWindowFocus windowfocus;
  KDEventState state;
  KDEventAccelerometer accelerometer;
  KDEventShake shake;
  KDuint8 bytes[16];
};
static_assert(sizeof(KDEventData) == 16, "event data is 16 bytes");

struct KDEvent {
  KDust timestamp;  // 0: stamped when posted
  KDint32 type;     // 0 a free pool record, -1 taken but not yet typed
  void* userptr;
  KDEventData data;
  KDEvent* next;  // queue links
  KDEvent* previous;
};

typedef void KDCallbackFunc(const KDEvent* event);

// A cleared event (timestamp and user pointer 0) from the pool, else the heap.
KDEvent* kdCreateEvent();
// Stamps and appends; 0, or -1 for null.
KDint kdPostEvent(KDEvent* event);
void kdFreeEvent(KDEvent* event);
// Installs (func non-null) or removes (func null) a callback for the event
// type (0 any) and user pointer (null any); -1 when removing one not there.
KDint kdInstallCallback(KDCallbackFunc* func, KDint eventType, void* eventUserptr);
// Hands control to the host, fires due timers and dispatches every queued
// event that has a callback; 0 when the queue held events, -1 when empty.
// A callback may pump again (a modal wait): the event it was given is out of
// the queue and stays valid until it returns.
KDint kdPumpEvents();
// Pumps until an event is queued or the timeout (ns; ~0 for ever) passes,
// then takes the queue's head (or null). The event stays valid until the next
// kdWaitEvent at the same level: outside callbacks, or inside the same
// callback (whose returned event is freed when the callback returns).
const KDEvent* kdWaitEvent(KDust timeout);
// The default action: a quit event ends the process with status 0.
void kdDefaultEvent(const KDEvent* event);
// Input state: pointer slots 0x4000-0x4027 and the idle timer state. Both
// return count.
KDint kdStateGeti(KDint startIndex, KDuint count, KDint32* buffer);
KDint kdOutputSeti(KDint startIndex, KDuint count, const KDint32* buffer);

// Timers: a timer event (type 42, the timer's user pointer) at most once per
// interval; KD_TIMER_ONESHOT fires once and ends, other kinds repeat.
struct KDTimer;
enum : KDint { KD_TIMER_ONESHOT = 61, KD_TIMER_PERIODIC_AVERAGE = 62, KD_TIMER_PERIODIC_MINIMUM = 63 };
KDTimer* kdSetTimer(KDint64 interval, KDint periodic, void* eventUserptr);
KDint kdCancelTimer(KDTimer* timer);
// Fires due timers (the pump does this).
void timersFire();
void timersShutdown();

// Helpers for the event producers.
void eventQueueAppend(KDEvent* event);
void eventQueueUnlink(KDEvent* event);
// Removes and frees queued events of the same type, user pointer and index.
void eventQueueDropPointerMoves(const KDEvent* event);
// Removes and frees queued events of the same type and user pointer.
void eventQueueDropSame(const KDEvent* event);
// Runs the newest matching callback; 1 when one ran.
KDint callbackDispatch(const KDEvent* event);
KDint eventQueueNotEmpty();
// Frees the last returned event, every queued event and every callback.
void eventShutdown();

// The pointer state table kept by the input translation.
void pointerStateSet(KDint slot, KDint32 x, KDint32 y, KDint32 select);
void pointerStateSetXY(KDint slot, KDint32 x, KDint32 y);
void pointerStateSetSelect(KDint slot, KDint32 select);
// True for a record of the static pool (tests).
bool eventIsFromPool(const KDEvent* event);
