// Input records of the view to events.
#include "platform/kd_uikit.h"
#include "standin/url_opener.h"

// Turns one input record into a newly created event for the caller, carrying the window's userptr.
// Null arguments and kinds past kInputTouchCancelled are refused before the event is created, so
// no event has to be given back; the default case takes the kinds left over as touches. Touch
// positions are multiplied by the window's scale and also stored in the per-slot pointer state,
// which gets the select value too except on moves. The keyboard and URL calls only forward.
KDEvent* inputTranslate(const KDWindow* window, const InputRecord* record) {
  if (!window || !record) return nullptr;
  if (record->kind > kInputTouchCancelled) return nullptr;
  KDEvent* event = kdCreateEvent();
  if (!event) return nullptr;
  event->userptr = window->userptr;
  switch (record->kind) {
    case kInputKeyDown:
    case kInputKeyUp: {
      event->type = KD_EVENT_INPUT;
      event->data.input.index = static_cast<KDint32>(KD_INPUT_KEY_BASE + record->key.code);
      KDuint64 select = record->kind == kInputKeyDown ? 1 : 0;
      // Modifiers fill the upper 32 bits and the pressed flag the lowest: modifiers 2 on key down
      // gives 0x200000001.
      event->data.input.value.l = static_cast<KDint64>((KDuint64{record->key.modifiers} << 32) | select);
      break;
    }
    case kInputCharacter:
      event->type = KD_EVENT_INPUT;
      event->data.input.index = static_cast<KDint32>(KD_INPUT_CHARACTER_BASE + record->key.code);
      event->data.input.value.l = 2;
      break;
    default: {
      const int slot = record->touch.slot;
      const KDint32 x = record->touch.x * window->scale;
      const KDint32 y = record->touch.y * window->scale;
      event->type = KD_EVENT_INPUT_POINTER;
      if (record->kind == kInputTouchMoved) {
        event->data.inputpointer.index = KD_INPUT_POINTER_X + KD_POINTER_SLOT_STRIDE * slot;
        event->data.inputpointer.select = 0;
      } else {
        event->data.inputpointer.index = KD_INPUT_POINTER_SELECT + KD_POINTER_SLOT_STRIDE * slot;
        event->data.inputpointer.select = record->touch.select;
        if (record->touch.select != 0 && record->touch.taps > 1)
          event->data.inputpointer.select |= static_cast<KDint32>(record->touch.taps) << KD_POINTER_SELECT_TAPS_SHIFT;
        // Replaces the whole value, tap bits included, so it has to come after them.
        if (record->kind == kInputTouchCancelled) event->data.inputpointer.select = KD_POINTER_SELECT_CANCELLED;
        pointerStateSetSelect(slot, record->touch.select);
      }
      event->data.inputpointer.x = x;
      event->data.inputpointer.y = y;
      pointerStateSetXY(slot, x, y);
      break;
    }
  }
  return event;
}

void windowShowKeyboard(KDWindow* window, KDint show) {
  kdUIKitAppDelegate* delegate = kdUIKitAppDelegate::sharedAppDelegate();
  // Only the window the delegate currently holds may show or hide the keyboard.
  if (!window || !delegate || delegate->window() != window || !delegate->inputView()) return;
  if (show) {
    delegate->inputView()->showKeyboard();
  } else {
    delegate->inputView()->hideKeyboard();
  }
}

KDint systemOpenURL(const KDchar* url) {
  return standin::openURL(url);
}
