// What a shown social dialog lays over its whole window, under its frame:
// it draws nothing and takes every touch that lands beside the frame (the
// margin round it). While the dialog stands the game is held, so a press
// that reached the game's view there would wait in its queue and be acted on
// once the dialog had gone; one that reached a control of the host (the
// log-in button) would act at once, under the dialog. Here it reaches
// neither, and neither do its moves and its release, whenever they come.
// It takes one finger at a time, so the wheel's two fingers are nobody's.
// A touch under way as it comes (a press held on the game, a drag, the
// wheel's fingers) is cancelled: what it began on hears nothing more of it.
// It takes the keyboard too: a key pressed or text typed until the dialog
// has faded out is nobody's, as a press is.
#pragma once

#include <string>

#include "standin/views.h"

namespace social {

class SNDialogBackdrop : public standin::View {
 public:
  SNDialogBackdrop() : View(standin::Rect{}) { setTakesKeyboard(true); }

  // Covers the window (its bounds, in the window's own points).
  void cover(standin::Window& window);

  void touchesBegan(const standin::TouchSet&, const standin::UIEvent&) override {}
  void touchesMoved(const standin::TouchSet&, const standin::UIEvent&) override {}
  void touchesEnded(const standin::TouchSet&, const standin::UIEvent&) override {}
  void touchesCancelled(const standin::TouchSet&, const standin::UIEvent&) override {}
  void keyPressed(int) override {}
  void keyReleased(int) override {}
  void textTyped(const std::u16string&) override {}
};

}  // namespace social
