/*
 * Writes and reads the idle timer with the sense turned round: awake means timer off.
 */
#include "game/app/screen_lock.h"

#include "platform/kd_event.h"

namespace {

constexpr KDint32 kIdleTimerOff = 0;
constexpr KDint32 kIdleTimerOn = 1;

}  // namespace

void KeepScreenAwake(bool awake) {
  const KDint32 value = awake ? kIdleTimerOff : kIdleTimerOn;
  kdOutputSeti(KD_STATE_IDLE_TIMER, 1, &value);
}

bool IsScreenKeptAwake() {
  // Preset to on, so a query that writes nothing answers false.
  KDint32 value = kIdleTimerOn;
  kdStateGeti(KD_STATE_IDLE_TIMER, 1, &value);
  return value == kIdleTimerOff;
}
