// The render adapter's state handling and the widget host's timing, without
// GL: a drawing context with no renderer keeps its state and draws nothing.
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "engine/sgx/sgx_draw_sort.h"
#include "engine/sgx/sgx_widget.h"
#include "engine/sgx/stage_render.h"
#include "framework/graphics.h"
#include "framework/image.h"
#include "framework/widget_manager.h"

namespace {

using boost::intrusive_ptr;

// Checks how the render adapter passes state to its drawing context and how the widget host turns
// gathered time into scene steps. The adapter tests set a value through one of the two objects and
// read it back through the other, with no renderer attached. The widget tests feed time in with
// UpdateF, and a later Draw converts it to a step for the nodes and starts the count again. Probe
// nodes record the steps and contexts that reach them.
TEST(StageRenderTest, ClipRectanglesRoundTripThroughTheTranslation) {
  Stage::Graphics g;
  g.Translate(10, 20);
  g.SetClipRect(0, 0, 100, 50);
  Orix::StageRender render(&g);
  EXPECT_EQ(render.GetClipRect(), Stage::TRect<int>(0, 0, 100, 50));
  // The new rectangle is moved by the translation before it is stored, (5 + 10, 5 + 20), but the
  // returned one is in stored coordinates.
  const Stage::TRect<int> previous = render.SetClipRect({5, 5, 30, 30});
  EXPECT_EQ(previous, Stage::TRect<int>(10, 20, 100, 50));  // as the context stores it
  EXPECT_EQ(g.GetClipRect(), Stage::TRect<int>(15, 25, 30, 30));
  // GetClipRect takes the translation off and SetClipRect adds it back, so this pair leaves the
  // context unchanged. Passing the returned previous rectangle instead would add the translation
  // twice.
  render.SetClipRect(render.GetClipRect());
  EXPECT_EQ(g.GetClipRect(), Stage::TRect<int>(15, 25, 30, 30));
}

TEST(StageRenderTest, StateForwardsAndOnlyKnownDrawModesApply) {
  Stage::Graphics g;
  Orix::StageRender render(&g);
  render.SetDrawMode(1);
  EXPECT_EQ(g.GetDrawMode(), 1);
  // Mode 2 is ignored rather than stored, so the context keeps mode 1.
  render.SetDrawMode(2);
  EXPECT_EQ(g.GetDrawMode(), 1);
  render.SetColor(Color(1, 2, 3, 4));
  EXPECT_EQ(render.GetColor(), Color(1, 2, 3, 4));
  render.SetColorizeImages(true);
  EXPECT_TRUE(render.GetColorizeImages());
  render.SetTranslation({2.5f, -4.0f});
  render.Translate({1.0f, 1.0f});
  EXPECT_EQ(render.GetTranslation(), Vector2(3.5f, -3.0f));
  render.PushState();
  render.SetColor(Color(9, 9, 9, 9));
  render.PopState();
  EXPECT_EQ(render.GetColor(), Color(1, 2, 3, 4));
  render.End();
  // End lets go of the context; from here setters do nothing and GetColor gives a default colour.
  EXPECT_EQ(render.g, nullptr);
  render.SetColor(Color(0, 0, 0, 0));  // without a context: nothing
  EXPECT_EQ(render.GetColor(), Color());
}

TEST(StageRenderTest, SourceRectanglesAreNormalised) {
  Stage::Image image;
  image.width = 64;
  image.height = 32;
  EXPECT_EQ(Orix::StageRender::NormalizeSource(&image, {0, 0, -1, -1}), Stage::TRect<int>(0, 0, 64, 32));
  // A negative x is clamped to 0 before the width of -1 is resolved, so the width is the full 64
  // and not 69.
  EXPECT_EQ(Orix::StageRender::NormalizeSource(&image, {-5, 8, -1, 4}), Stage::TRect<int>(0, 8, 64, 4));
  // A size of -1 means the rest of the image from the origin: 32 - 8 = 24 here, and 64 - 10 = 54
  // below.
  EXPECT_EQ(Orix::StageRender::NormalizeSource(&image, {16, 8, 8, -1}), Stage::TRect<int>(16, 8, 8, 24));
  EXPECT_EQ(Orix::StageRender::NormalizeSource(&image, {10, 0, -1, 4}), Stage::TRect<int>(10, 0, 54, 4));
}

// Records the context it is drawn with.
class ProbeNode : public Orix::SGxUserNode {
 public:
  void Draw(Orix::Render&, const Orix::SGxContext& context) override {
    ++draws;
    last = context;
  }
  void Update(float step) override { steps.push_back(step); }
  int draws = 0;
  Orix::SGxContext last;
  std::vector<float> steps;
};

class SceneWidget : public Orix::SGxWidget<> {
 public:
  void Draw(Stage::Graphics* g) override {
    SGxWidget::Draw(g);
    DrawScene(g, root.get());
  }
  intrusive_ptr<Orix::SGxNode> root;
};

TEST(SGxWidgetTest, TheStepComesFromTheGatheredHundredths) {
  EXPECT_FLOAT_EQ(Orix::SGxWidgetBase::StepFor(10.0f), 0.1f);
  // 10.5 hundredths would be 0.105 s; the step is capped at 0.1 s.
  EXPECT_FLOAT_EQ(Orix::SGxWidgetBase::StepFor(10.5f), 0.1f);
  EXPECT_FLOAT_EQ(Orix::SGxWidgetBase::StepFor(3.0f), 0.03f);
  EXPECT_FLOAT_EQ(Orix::SGxWidgetBase::StepFor(500.0f), 0.1f);

  intrusive_ptr<ProbeNode> probe(new ProbeNode());
  SceneWidget widget;
  widget.root = probe;
  widget.UpdateF(1.5f);
  // The two updates add up to 3 hundredths, which the first Draw uses as one step of 0.03 s.
  widget.UpdateF(1.5f);
  Stage::Graphics g;
  widget.Draw(&g);
  // A second Draw still updates and draws the node, with a step of zero.
  widget.Draw(&g);  // nothing gathered since
  ASSERT_EQ(probe->steps.size(), 2u);
  EXPECT_FLOAT_EQ(probe->steps[0], 0.03f);
  EXPECT_FLOAT_EQ(probe->steps[1], 0.0f);
  EXPECT_EQ(probe->draws, 2);
}

TEST(SGxWidgetTest, JoiningOrLeavingTheManagerStartsAgainFromZero) {
  Stage::WidgetManager manager(nullptr);
  SceneWidget widget;
  // Time gathered before joining must not reach the first step, so AddWidget drops these 400
  // hundredths.
  widget.UpdateF(400.0f);
  manager.AddWidget(&widget);
  EXPECT_EQ(widget.accum, 0.0f);
  widget.UpdateF(4.0f);
  EXPECT_FLOAT_EQ(widget.accum, 4.0f);
  manager.RemoveWidget(&widget);
  EXPECT_EQ(widget.accum, 0.0f);
}

TEST(SGxWidgetTest, AWidgetWithoutARootDrawsNothingAndStillResets) {
  SceneWidget widget;
  widget.UpdateF(7.0f);
  Stage::Graphics g;
  widget.Draw(&g);
  EXPECT_EQ(widget.accum, 0.0f);
}

// Draws two scenes of its own through AcceptScene.
class TwoSceneWidget : public Orix::SGxWidget<> {
 public:
  // The scenes come from the AcceptScene override, so a null root still draws both.
  void Draw(Stage::Graphics* g) override { DrawScene(g, nullptr); }
  void AcceptScene(Orix::DrawSortVisitor& visitor) override {
    first->Accept(visitor);
    second->Accept(visitor);
  }
  intrusive_ptr<ProbeNode> first{new ProbeNode()};
  intrusive_ptr<ProbeNode> second{new ProbeNode()};
};

TEST(SGxWidgetTest, ViewportComesFromTheContextsClipLessItsTranslation) {
  TwoSceneWidget widget;
  Stage::Graphics g;
  g.TranslateF(10.5f, 20.0f);
  g.SetClipRect(0, 0, 200, 100);  // stored as (10, 20, 200, 100)
  widget.Draw(&g);
  EXPECT_EQ(widget.first->draws, 1);
  EXPECT_EQ(widget.second->draws, 1);
  // Rounding the translated origin down would give -1 for -0.5; truncation towards zero gives 0.
  EXPECT_EQ(widget.first->last.clipRect, Stage::TRect<int>(0, 0, 200, 100));  // trunc(10 - 10.5) is 0
}

}  // namespace
