#include "social/sn_dialog_backdrop.h"

namespace social {

void SNDialogBackdrop::cover(standin::Window& window) {
  const standin::Rect bounds = window.frame();
  setFrame(standin::Rect{0, 0, bounds.width, bounds.height});
  window.addSubview(this);
}

}  // namespace social
