// The desktop's second finger: a mouse press with Ctrl held also puts a
// finger down at the mouse mirrored through the window's centre; it follows
// the mouse and lifts with it. Without Ctrl the mouse is one finger.
#include "standin/sdl_host.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

std::vector<standin::HostInput> inputs;

void Collect(const standin::HostInput& input) {
  inputs.push_back(input);
}

void PushButton(Uint32 type, Uint32 window, int x, int y) {
  SDL_Event event{};
  event.type = type;
  event.button.windowID = window;
  event.button.which = 0;
  event.button.button = SDL_BUTTON_LEFT;
  event.button.x = x;
  event.button.y = y;
  SDL_PushEvent(&event);
}

void PushMotion(Uint32 window, int x, int y) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.windowID = window;
  event.motion.which = 0;
  event.motion.x = x;
  event.motion.y = y;
  SDL_PushEvent(&event);
}

class SdlHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (!standin::sdlHostStart()) GTEST_SKIP() << "no SDL video";
    window = SDL_CreateWindow("test", 0, 0, 480, 320, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    standin::sdlHostSetPointMapping(1.0f, 1.0f, 0.0f, 0.0f);
    standin::sdlHostDiscardInput();
    inputs.clear();
  }
  void TearDown() override {
    SDL_SetModState(KMOD_NONE);
    if (window) SDL_DestroyWindow(window);
    standin::sdlHostDiscardInput();
  }
  // Press at (100, 100), move to (60, 80), release there.
  void Gesture() {
    const Uint32 id = SDL_GetWindowID(window);
    PushButton(SDL_MOUSEBUTTONDOWN, id, 100, 100);
    PushMotion(id, 60, 80);
    PushButton(SDL_MOUSEBUTTONUP, id, 60, 80);
    standin::sdlHostPumpInput(Collect);
  }

  SDL_Window* window = nullptr;
};

using Kind = standin::HostInput::Kind;

TEST_F(SdlHostTest, CtrlWithTheMouseStandsForASecondFingerMirroredThroughTheCentre) {
  SDL_SetModState(KMOD_LCTRL);
  Gesture();
  const struct {
    Kind kind;
    int finger;
    float x, y;
  } expected[] = {
      {Kind::kTouchBegan, 0, 100, 100}, {Kind::kTouchBegan, 1, 380, 220}, {Kind::kTouchMoved, 0, 60, 80},
      {Kind::kTouchMoved, 1, 420, 240}, {Kind::kTouchEnded, 1, 420, 240}, {Kind::kTouchEnded, 0, 60, 80},
  };
  ASSERT_EQ(inputs.size(), std::size(expected));
  for (size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_EQ(inputs[i].kind, expected[i].kind) << i;
    EXPECT_EQ(inputs[i].finger, expected[i].finger) << i;
    EXPECT_EQ(inputs[i].x, expected[i].x) << i;
    EXPECT_EQ(inputs[i].y, expected[i].y) << i;
  }
}

TEST_F(SdlHostTest, WithoutCtrlTheMouseIsOneFinger) {
  Gesture();
  ASSERT_EQ(inputs.size(), 3u);
  for (const standin::HostInput& input : inputs) EXPECT_EQ(input.finger, 0);
}

}  // namespace
