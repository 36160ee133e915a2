#include "standin/overlays.h"

namespace standin {
namespace {

// The placement of a view's subviews: the view's own scale about its centre
// (in window points) joins the placement of its superview.
OverlayPlacement placementInside(const View& view, const OverlayPlacement& outer) {
  OverlayPlacement inner = outer;
  inner.alpha *= view.alpha();
  const float s = view.scale();
  if (s != 1.0f) {
    const Point origin = view.superview() ? view.originInWindow() : Point{};
    const Rect frame = view.frame();
    const Point centre{origin.x + frame.width / 2, origin.y + frame.height / 2};
    inner.scale = outer.scale * s;
    inner.offsetX = outer.offsetX + outer.scale * centre.x * (1.0f - s);
    inner.offsetY = outer.offsetY + outer.scale * centre.y * (1.0f - s);
  }
  return inner;
}

// Visits every view that is shown, with its placement; stops when `visit`
// answers true, and answers whether it did.
template <typename Visit>
bool walk(View& view, const OverlayPlacement& outer, Visit&& visit) {
  if (view.hidden()) return false;
  const OverlayPlacement placement = placementInside(view, outer);
  if (placement.alpha <= 0.0f) return false;
  if (visit(view, placement)) return true;
  // A copy: drawing changes nothing in the tree, but a visit may.
  const std::vector<View*> children = view.subviews();
  for (View* child : children)
    if (walk(*child, placement, visit)) return true;
  return false;
}

}  // namespace

bool anyOverlayShown() {
  Window* window = Window::keyWindow();
  if (!window) return false;
  return walk(*window, OverlayPlacement{}, [](View& view, const OverlayPlacement&) {
    const auto* overlay = dynamic_cast<const Overlay*>(&view);
    return overlay != nullptr && overlay->drawsSomething();
  });
}

void drawOverlays(float pixelsPerPoint, int framebufferHeight) {
  Window* window = Window::keyWindow();
  if (!window) return;
  walk(*window, OverlayPlacement{}, [&](View& view, const OverlayPlacement& placement) {
    if (auto* overlay = dynamic_cast<Overlay*>(&view)) overlay->drawOverlay(placement, pixelsPerPoint, framebufferHeight);
    return false;
  });
}

}  // namespace standin
