#include "social/sn_dialog_backdrop.h"

#include "standin/application.h"

namespace social {

void SNDialogBackdrop::cover(standin::Window& window) {
  const standin::Rect bounds = window.frame();
  setFrame(standin::Rect{0, 0, bounds.width, bounds.height});
  window.addSubview(this);
  // Held on what lies beneath, a touch would go on reaching it through the
  // dialog: its moves and its end would wait in the game's queue.
  standin::cancelTouchesUnderWay();
}

}  // namespace social
