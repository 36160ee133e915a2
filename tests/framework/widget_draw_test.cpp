// Drawing the widget tree into the window: dirty top-level widgets only,
// children translated and clipped to their parent, overlays after the tree.
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/app_base.h"
#include "framework/graphics.h"
#include "framework/widget_manager.h"
#include "platform/kd.h"
#include "standin/gl_functions.h"

namespace {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Fills itself; with an overlay priority it also defers a small square drawn after the tree.
class SolidWidget : public Stage::Widget {
 public:
  SolidWidget(int x, int y, int w, int h, const Color& color, int overlayPriority = -1)
      : color_(color), overlayPriority_(overlayPriority) {
    Resize(x, y, w, h);
  }
  void Draw(Stage::Graphics* g) override {
    g->SetColor(color_);
    g->FillRect(0, 0, GetWidth(), GetHeight());
    if (overlayPriority_ >= 0) DeferOverlay(overlayPriority_);
  }
  void DrawOverlay(Stage::Graphics* g) override {
    g->SetColor(Color(0, 0, 255, 255));
    g->FillRect(0, 0, 4, 4);
  }

 private:
  Color color_;
  int overlayPriority_;
};

class App : public Stage::AppBase {
 public:
  App() { SetLogicalSize(480, 320); }
};

Rgb PixelAt(int x, int y, int windowHeight) {
  uint8_t rgba[4] = {};
  standin::glFunctions().bindFramebuffer(GL_FRAMEBUFFER_OES, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, windowHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  return {rgba[0], rgba[1], rgba[2]};
}

TEST(WidgetDrawing, DirtyWidgetsChildrenAndOverlaysReachTheScreen) {
  screenLongSide = 480;
  screenShortSide = 320;
  auto app = std::make_unique<App>();
  app->Init();
  ASSERT_NE(app->GetDisplay(), nullptr);
  ASSERT_TRUE(app->GetDisplay()->IsInitialised());
  Stage::WidgetManager* manager = app->GetWidgetManager();
  auto* back = new SolidWidget(0, 0, 480, 320, Color(255, 0, 0, 255));
  auto* panel = new SolidWidget(10, 10, 20, 20, Color(0, 255, 0, 255), 5);
  auto* child = new SolidWidget(15, 15, 20, 20, Color(255, 255, 255, 255));  // reaches past the panel
  panel->AddWidget(child);
  manager->AddWidget(back);
  manager->AddWidget(panel);
  EXPECT_TRUE(manager->DrawScreen());
  const int h = 320;  // the window is the logical size: frames go straight into it
  EXPECT_EQ(PixelAt(2, 2, h), (Rgb{255, 0, 0}));
  EXPECT_EQ(PixelAt(12, 8, h), (Rgb{255, 0, 0}));       // above the panel
  EXPECT_EQ(PixelAt(15, 20, h), (Rgb{0, 255, 0}));      // the panel
  EXPECT_EQ(PixelAt(27, 27, h), (Rgb{255, 255, 255}));  // its child
  EXPECT_EQ(PixelAt(32, 32, h), (Rgb{255, 0, 0}));      // the child, clipped away by the panel
  EXPECT_EQ(PixelAt(11, 11, h), (Rgb{0, 0, 255}));      // the overlay, over the panel
  EXPECT_FALSE(manager->DrawScreen());                  // nothing dirty any more
  manager->RemoveAllWidgets(true, true);
  app.reset();
}

}  // namespace
