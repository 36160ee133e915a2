// Fibers over Boost.Context's fcontext switch, with the sanitizer's fiber
// annotations around every jump so AddressSanitizer follows the stacks.
#include "platform/kd_fiber.h"

#include <boost/context/detail/fcontext.hpp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/kd_string.h"

#if defined(__SANITIZE_ADDRESS__)
#define KD_FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KD_FIBER_ASAN 1
#endif
#endif
#if defined(KD_FIBER_ASAN)
#include <sanitizer/common_interface_defs.h>
#endif

namespace ctx = boost::context::detail;

struct Fiber {
  ctx::fcontext_t context = nullptr;
  KDsize ownBlockSize = 0;
  Fiber* caller = nullptr;
  Fiber* returnTo = nullptr;
  FiberEntry* entry = nullptr;
  void* argument = nullptr;
  // The stack's lowest address and size, for the sanitizer; learned on the
  // first switch away for the main fiber.
  const void* stackBottom = nullptr;
  size_t stackSize = 0;
};
static_assert(sizeof(Fiber) <= kFiberRecordReserve, "the record must fit its reserve");

Fiber* uikitFiber = nullptr;

namespace {

// The record takes the start of the block, rounded so the stack above it
// stays aligned.
constexpr KDsize kRecordSpace = (sizeof(Fiber) + 63) & ~KDsize{63};
// The delete helper's stack: larger than the record reserve alone, because
// the fault path formats a message and sanitizer builds need deep frames.
constexpr KDsize kDeleteHelperBlockSize = 65536;

Fiber mainFiberRecord;
Fiber* currentFiber = nullptr;
Fiber* deleteHelperFiber = nullptr;
Fiber* pendingExitTarget = nullptr;
alignas(64) unsigned char deleteHelperBlock[kDeleteHelperBlockSize];

[[noreturn]] void fiberFault(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Fiber faults end the process; the message also goes to stderr, because the
// log function keeps nothing and a dead process should say why it died.
void fiberFault(const char* format, ...) {
  char message[kLogMessageSize];
  va_list args;
  va_start(args, format);
  formatLogMessage(message, sizeof(message), format, args);
  va_end(args);
  kdLogMessagefKHR("%s", message);
  std::fputs(message, stderr);
  std::fflush(stderr);
  std::exit(1);
}

void startSwitch(void** fakeStackSave, const Fiber* to) {
#if defined(KD_FIBER_ASAN)
  __sanitizer_start_switch_fiber(fakeStackSave, to->stackBottom, to->stackSize);
#else
  (void)fakeStackSave;
  (void)to;
#endif
}

// Runs first on the side that was switched to: stores the context of the
// fiber that jumped here and learns its stack for the sanitizer.
void finishSwitch(ctx::transfer_t from, void* fakeStack) {
  Fiber* previous = static_cast<Fiber*>(from.data);
  previous->context = from.fctx;
#if defined(KD_FIBER_ASAN)
  __sanitizer_finish_switch_fiber(fakeStack, &previous->stackBottom, &previous->stackSize);
#else
  (void)fakeStack;
#endif
}

// `fromEnds`: the current fiber never runs again, so the sanitizer may drop
// its fake stack.
void jump(Fiber* from, Fiber* to, bool fromEnds) {
  void* fakeStack = nullptr;
  startSwitch(fromEnds ? nullptr : &fakeStack, to);
  ctx::transfer_t back = ctx::jump_fcontext(to->context, from);
  finishSwitch(back, fakeStack);
}

void fiberEntry(ctx::transfer_t from) {
  finishSwitch(from, nullptr);
  Fiber* self = fiberCurrent();
  self->returnTo = self->caller;
  self->entry(self->argument);
  fiberExit();
}

void fiberDeleteHelper(void*) {
  for (;;) {
    Fiber* self = fiberCurrent();
    Fiber* target = pendingExitTarget;
    pendingExitTarget = nullptr;
    if (!target) {
      fiberFault("[fiber] resume to delete helper: curr=%p caller=%p\n", static_cast<void*>(self),
                 static_cast<void*>(self->caller));
    }
    fiberDelete(self->caller);
    fiberSwitch(target);
  }
}

}  // namespace

Fiber* fiberCurrent() {
  return currentFiber ? currentFiber : &mainFiberRecord;
}

Fiber* fiberMain() {
  return &mainFiberRecord;
}

KDsize fiberOwnBlockSize(const Fiber* fiber) {
  return fiber ? fiber->ownBlockSize : 0;
}

Fiber* fiberCreate(FiberEntry* entry, void* argument, void* block, KDsize size) {
  size &= ~KDsize{3};
  if (size < kFiberRecordReserve) return nullptr;
  KDsize ownSize = 0;
  if (!block) {
    size = (size + 4227) & ~KDsize{4095};
    block = std::malloc(size);
    if (!block) return nullptr;
    ownSize = size;
  }
  Fiber* fiber = new (block) Fiber;
  fiber->ownBlockSize = ownSize;
  fiber->entry = entry;
  fiber->argument = argument;
  auto* base = static_cast<unsigned char*>(block);
  auto top = reinterpret_cast<uintptr_t>(base + size) & ~uintptr_t{15};
  unsigned char* bottom = base + kRecordSpace;
  fiber->stackBottom = bottom;
  fiber->stackSize = top - reinterpret_cast<uintptr_t>(bottom);
  fiber->context = ctx::make_fcontext(reinterpret_cast<void*>(top), fiber->stackSize, fiberEntry);
  return fiber;
}

void fiberSwitch(Fiber* target) {
  Fiber* self = fiberCurrent();
  target->caller = self;
  currentFiber = target;
  jump(self, target, false);
}

void fiberReturn() {
  Fiber* self = fiberCurrent();
  if (!self->returnTo) return;  // nothing resumed this fiber: nowhere to return to
  fiberSwitch(self->returnTo);
  self->returnTo = self->caller;
}

void fiberExit() {
  fiberExitTo(fiberCurrent()->returnTo);
}

void fiberExitTo(Fiber* target) {
  Fiber* self = fiberCurrent();
  if (!deleteHelperFiber) {
    deleteHelperFiber = fiberCreate(fiberDeleteHelper, nullptr, deleteHelperBlock, sizeof(deleteHelperBlock));
    if (!deleteHelperFiber) {
      fiberFault("[fiber] unable to create delete helper: curr=%p\n", static_cast<void*>(self));
    }
  }
  pendingExitTarget = target;
  deleteHelperFiber->caller = self;
  currentFiber = deleteHelperFiber;
  jump(self, deleteHelperFiber, true);
  fiberFault("[fiber] stale fiber called: curr=%p exitto=%p caller=%p\n", static_cast<void*>(self),
             static_cast<void*>(target), static_cast<void*>(self->caller));
}

void fiberDelete(Fiber* fiber) {
  if (!fiber) return;
  if (fiber == fiberCurrent())
    fiberFault("[fiber] cannot delete itself: curr=%p\n", static_cast<void*>(fiber));
  if (fiber->ownBlockSize == 0) return;
  fiber->~Fiber();
  std::free(fiber);
}

void fiberYieldToUIKit() {
  if (uikitFiber && fiberCurrent() != uikitFiber) fiberSwitch(uikitFiber);
}

void fiberYieldToMain() {
  if (uikitFiber && fiberCurrent() == uikitFiber) fiberReturn();
}
