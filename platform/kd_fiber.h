// Cooperative fibers on the one operating-system thread: the game runs on the
// process's main stack, the host's run loop on a fiber of its own, and control
// passes between them only by explicit switches.
#pragma once

#include "platform/kd_base.h"

struct Fiber;
typedef void FiberEntry(void* argument);

// Size of the block main carves from its stack for the host's fiber.
constexpr KDsize kUIKitFiberBlockSize = 262144;
// Bytes at the start of every block kept for the fiber's record.
constexpr KDsize kFiberRecordReserve = 4096;

// A fiber that starts `entry(argument)` on its first switch, in `block` (left
// to the caller) or, without one, in a heap block it owns. Null for a size
// below 4096 or when the block cannot be allocated.
Fiber* fiberCreate(FiberEntry* entry, void* argument, void* block, KDsize size);
// Runs `target` until something switches back; records the current fiber as
// its caller.
void fiberSwitch(Fiber* target);
// Switches to the fiber that last resumed the current one (its return-to).
void fiberReturn();
// Ends the current fiber: it is deleted and control goes to its return-to,
// or to `target`. Neither returns.
[[noreturn]] void fiberExit();
[[noreturn]] void fiberExitTo(Fiber* target);
// Frees a fiber's own block; a fiber in a caller's block is left alone.
// Deleting the running fiber ends the process with status 1.
void fiberDelete(Fiber* fiber);

// The running fiber (the main fiber until the first switch).
Fiber* fiberCurrent();
// The record that stands for the process's main stack.
Fiber* fiberMain();
// How many bytes of the fiber's block its own allocation holds (0: the
// creator's block).
KDsize fiberOwnBlockSize(const Fiber* fiber);

// The host's fiber and the hand-overs between it and the game.
extern Fiber* uikitFiber;
// Switches to uikitFiber unless it is running.
void fiberYieldToUIKit();
// On uikitFiber only: fiberReturn(); elsewhere nothing.
void fiberYieldToMain();
