// The fixture of the frame checks: the demo content with a player, a phone
// screen at scale 1 or 2 (the test's parameter) and a margin canvas of the
// screen's size to draw into.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "tests/framework/gl_test_support.h"
#include "tests/game/screens/margin_canvas.h"
#include "tests/game/screens/menu_test_support.h"

namespace margintest {

class MarginCanvasTest : public menutest::ContentTestBase, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    screen.emplace(GetParam());
    ContentTestBase::SetUp();
    menutest::MakeStoreWithPlayer();
    width = ScreenSize::width;
    height = ScreenSize::height;
    canvas.emplace(width, height);
    frame = canvas->frame.get();
  }
  void TearDown() override {
    frame = nullptr;
    canvas.reset();
    ContentTestBase::TearDown();
    screen.reset();
  }

  std::optional<menutest::ScreenScope> screen;
  std::optional<MarginCanvas> canvas;
  gltest::Frame* frame = nullptr;
  int width = 0;
  int height = 0;
};

}  // namespace margintest
