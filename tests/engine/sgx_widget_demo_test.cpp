// A widget-hosted scene drawn with OpenGL ES: a position anima moves a user
// node, drawn through the scene graph's render adapter. Two frames are
// written as PNG files, in a temporary folder, and the node's position is
// compared between them.
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>
#include <string>
#include <vector>

#include "engine/sgx/anima_key_framed.h"
#include "engine/sgx/render.h"
#include "engine/sgx/sgx_context.h"
#include "engine/sgx/sgx_node.h"
#include "engine/sgx/sgx_widget.h"
#include "framework/graphics.h"
#include "framework/widget_manager.h"
#include "tests/framework/gl_test_support.h"
#include "tests/support/child_process.h"

namespace {

using boost::intrusive_ptr;

constexpr int kWidth = 480;
constexpr int kHeight = 320;
constexpr int kSquare = 16;

// A square of one colour centred on its context position.
class SquareNode : public Orix::SGxUserNode {
 public:
  explicit SquareNode(const Color& squareColor) : color(squareColor) {}
  void Draw(Orix::Render& render, const Orix::SGxContext& context) override {
    render.SetColor(context.color * color);
    render.FillRect(context.pos.x - kSquare / 2, context.pos.y - kSquare / 2, kSquare, kSquare);
  }
  Color color;
};

class BoardWidget : public Orix::SGxWidget<> {
 public:
  void Draw(Stage::Graphics* g) override {
    SGxWidget::Draw(g);
    g->SetColor(Color(0, 0, 0, 255));
    g->FillRect(0, 0, GetRect().width, GetRect().height);
    DrawScene(g, root.get());
  }
  intrusive_ptr<Orix::SGxNode> root;
};

struct Pixels {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

bool ReadPng(const std::string& path, Pixels* out) {
  return gltest::ReadPng(path, &out->rgba, &out->width, &out->height);
}

// Centre of the pixels that are mostly of one primary colour (channel 0 red, 1 green).
bool FindSquare(const Pixels& pixels, int channel, float* x, float* y) {
  double sumX = 0, sumY = 0;
  int count = 0;
  for (int j = 0; j < pixels.height; ++j) {
    for (int i = 0; i < pixels.width; ++i) {
      const uint8_t* p = &pixels.rgba[(static_cast<size_t>(j) * pixels.width + i) * 4];
      bool match = true;
      for (int c = 0; c < 3; ++c) match = match && (c == channel ? p[c] > 200 : p[c] < 60);
      if (!match) continue;
      sumX += i;
      sumY += j;
      ++count;
    }
  }
  if (count != kSquare * kSquare) return false;
  *x = static_cast<float>(sumX / count) + 0.5f;
  *y = static_cast<float>(sumY / count) + 0.5f;
  return true;
}

TEST(SGxWidgetDemo, APositionAnimaMovesTheNodeBetweenTwoFrames) {
  gltest::Frame frame(kWidth, kHeight, kWidth, kHeight);
  ASSERT_TRUE(frame.ok()) << "no GL ES display";
  Orix::AbstractAnima::SetClock(5000);

  // A green square that stays, and a red one that a position anima moves
  // from (60, 100) to (420, 100) over one second.
  intrusive_ptr<Orix::AnimaControl> control(new Orix::AnimaControl(0.0f, 1.0f, {}));
  intrusive_ptr<Orix::Vector3Anima> path(new Orix::Vector3Anima());
  path->rangeEnd = 1.0f;
  path->SetKeys({{0.0f, Vector3(60, 100, 5)}, {1.0f, Vector3(420, 100, 5)}});
  path->SetControl(control.get());
  intrusive_ptr<Orix::SGxPosition> moving(new Orix::SGxPosition(new SquareNode(Color(255, 0, 0, 255)), {}));
  moving->AddAnima(path.get());
  intrusive_ptr<Orix::SGxVecGroup> scene(new Orix::SGxVecGroup());
  scene->Add(new Orix::SGxPosition(new SquareNode(Color(0, 255, 0, 255)), {240, 220, 10}));
  scene->Add(moving.get());

  Stage::WidgetManager manager(nullptr);
  manager.Resize(kWidth, kHeight);
  BoardWidget board;
  board.Resize(0, 0, kWidth, kHeight);
  board.root = scene;
  manager.AddWidget(&board);
  control->Play();

  // Frame 1 after 10 hundredths (a step of 0.1 s); frame 2 after 25 more,
  // which the host caps at 0.1 s again.
  const float updates[] = {10.0f, 25.0f};
  float redX[2], redY[2], greenX[2], greenY[2];
  const al_test::TempFolder frames("al_sgx_widget_demo");
  ASSERT_FALSE(frames.path().empty());
  for (int i = 0; i < 2; ++i) {
    Orix::AbstractAnima::SetClock(Orix::AbstractAnima::GetClock() + 16);
    manager.UpdateFrameF(updates[i]);
    board.MarkDirty();
    ASSERT_TRUE(manager.DrawScreen());
    const std::string file = (frames.path() / ("frame_" + std::to_string(i + 1) + ".png")).string();
    frame.WritePng(frame.ReadWindow(), file);
    Pixels pixels;
    ASSERT_TRUE(ReadPng(file, &pixels)) << file;
    ASSERT_EQ(pixels.width, kWidth);
    ASSERT_TRUE(FindSquare(pixels, 0, &redX[i], &redY[i])) << "red square in " << file;
    ASSERT_TRUE(FindSquare(pixels, 1, &greenX[i], &greenY[i])) << "green square in " << file;
  }
  manager.RemoveWidget(&board);

  EXPECT_NEAR(redX[0], 96.0f, 1.0f);  // 60 + 360 * 0.1
  EXPECT_NEAR(redX[1], 132.0f, 1.0f);
  EXPECT_NEAR(redX[1] - redX[0], 36.0f, 0.5f);
  EXPECT_NEAR(redY[1], redY[0], 0.5f);
  EXPECT_NEAR(redY[0], 100.0f, 1.0f);
  EXPECT_EQ(greenX[0], greenX[1]);
  EXPECT_EQ(greenY[0], greenY[1]);
  EXPECT_NEAR(greenX[0], 240.0f, 1.0f);
}

}  // namespace
