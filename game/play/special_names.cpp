/*
 * Compares the finished object's name with two fixed names and runs the matching extra; other
 * names do nothing.
 */
#include "game/play/special_names.h"

#include "framework/view_rect.h"
#include "game/screens/review_window.h"

void FinishedNameHooks(const std::string& name) {
  if (name == special_names::kEnvelope) Stage::SetViewRect(Stage::ViewRect(224.0f, 185.0f, 570.0f, 427.0f), true);
  if (name == special_names::kReviewAsker) ShowReviewWnd();
}
