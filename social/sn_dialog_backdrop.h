// What a shown social dialog lays over its whole window, under its frame:
// it draws nothing and takes every touch that lands beside the frame (the
// margin round it). While the dialog stands the game is held, so a press
// that reached the game's view there would wait in its queue and be acted on
// once the dialog had gone; one that reached a control of the host (the
// log-in button) would act at once, under the dialog. Here it reaches
// neither, and neither do its moves and its release, whenever they come.
// It takes one finger at a time, so the wheel's two fingers are nobody's.
#pragma once

#include "standin/views.h"

namespace social {

class SNDialogBackdrop : public standin::View {
 public:
  SNDialogBackdrop() : View(standin::Rect{}) {}

  // Covers the window (its bounds, in the window's own points).
  void cover(standin::Window& window);

  void touchesBegan(const standin::TouchSet&, const standin::UIEvent&) override {}
  void touchesMoved(const standin::TouchSet&, const standin::UIEvent&) override {}
  void touchesEnded(const standin::TouchSet&, const standin::UIEvent&) override {}
  void touchesCancelled(const standin::TouchSet&, const standin::UIEvent&) override {}
};

}  // namespace social
