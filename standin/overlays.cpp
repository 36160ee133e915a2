#include "standin/overlays.h"

#include <algorithm>
#include <vector>

namespace standin {
namespace {
std::vector<Overlay*>& overlays() {
  static std::vector<Overlay*>* list = new std::vector<Overlay*>;
  return *list;
}
}  // namespace

void addOverlay(Overlay* overlay) {
  overlays().push_back(overlay);
}

void removeOverlay(Overlay* overlay) {
  std::erase(overlays(), overlay);
}

void drawOverlays(float scale, int framebufferHeight) {
  for (Overlay* overlay : overlays()) overlay->drawOverlay(scale, framebufferHeight);
}

}  // namespace standin
