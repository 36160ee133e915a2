// The desktop's second finger: a mouse press with Ctrl held also puts a
// finger down at the mouse mirrored through the window's centre; it follows
// the mouse and lifts with it. Without Ctrl the mouse is one finger; the
// wheel spreads or pinches two fingers around the pointer. The desktop's
// keys. And the desktop's microphone: SDL's capture devices.
#include "standin/sdl_host.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "standin/audio_session.h"
#include "standin/presented_frames.h"
#include "tests/support/sdl_events.h"

namespace {

std::vector<standin::HostInput> inputs;

void Collect(const standin::HostInput& input) {
  inputs.push_back(input);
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
    test::PushMouseButton(id, SDL_MOUSEBUTTONDOWN, 100, 100);
    test::PushMouseMotion(id, 60, 80);
    test::PushMouseButton(id, SDL_MOUSEBUTTONUP, 60, 80);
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

// Each press of the mouse is a touch that makes as many taps of a quick
// series as SDL counts clicks: a double click's second press is a second tap.
TEST_F(SdlHostTest, APressOfADoubleClickIsASecondTap) {
  const Uint32 id = SDL_GetWindowID(window);
  for (const Uint8 clicks : {1, 2, 3}) {
    test::PushMouseButton(id, SDL_MOUSEBUTTONDOWN, 100, 100, clicks);
    test::PushMouseButton(id, SDL_MOUSEBUTTONUP, 100, 100, clicks);
  }
  standin::sdlHostPumpInput(Collect);
  std::vector<int> taps;
  for (const standin::HostInput& input : inputs) {
    if (input.kind == Kind::kTouchBegan) taps.push_back(input.taps);
  }
  EXPECT_EQ(taps, (std::vector<int>{1, 2, 3}));
}

// The wheel spreads (away from the user) or pinches fingers 0 and 1 around
// the pointer, a step of the gesture each presented frame: the game reads
// both fingers' places as it takes each move.
TEST_F(SdlHostTest, TheWheelSpreadsOrPinchesTwoFingersAroundThePointerAStepAFrame) {
  const Uint32 id = SDL_GetWindowID(window);
  // (inputs of the frame, the fingers' distance after it)
  const auto frame = [] {
    standin::countPresentedFrame();
    inputs.clear();
    standin::sdlHostPumpInput(Collect);
    return inputs.size() == 2 ? inputs[1].x - inputs[0].x : 0.0f;
  };
  test::PushMouseWheel(id, 240, 160, 2);  // two notches of an eighth of the width
  standin::sdlHostPumpInput(Collect);
  standin::sdlHostPumpInput(Collect);
  EXPECT_TRUE(inputs.empty()) << "no step before a frame is presented";
  EXPECT_FLOAT_EQ(frame(), 40.0f);
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[0].kind, Kind::kTouchBegan);
  EXPECT_EQ(inputs[0].finger, 0);
  EXPECT_EQ(inputs[1].finger, 1);
  EXPECT_FLOAT_EQ(inputs[0].x, 220.0f);
  EXPECT_FLOAT_EQ(inputs[0].y, 160.0f);
  for (const float apart : {70.0f, 100.0f, 130.0f, 160.0f}) {
    // The second finger moves first: the first one's move finds both placed.
    EXPECT_FLOAT_EQ(-frame(), apart);
    EXPECT_EQ(inputs[0].kind, Kind::kTouchMoved);
    EXPECT_EQ(inputs[0].finger, 1);
  }
  frame();
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[1].kind, Kind::kTouchEnded);
  EXPECT_EQ(inputs[1].finger, 0);
  frame();
  EXPECT_TRUE(inputs.empty());

  // Towards the user: the fingers start apart and come together.
  test::PushMouseWheel(id, 240, 160, -1);
  EXPECT_FLOAT_EQ(frame(), 100.0f);
  EXPECT_FLOAT_EQ(-frame(), 70.0f);
  EXPECT_FLOAT_EQ(-frame(), 40.0f);
  frame();
  EXPECT_EQ(inputs.back().kind, Kind::kTouchEnded);
}

void PushKey(Uint32 type, SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod) {
  SDL_Event event{};
  event.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.sym = sym;
  event.key.keysym.scancode = scancode;
  event.key.keysym.mod = mod;
  SDL_PushEvent(&event);
}

// Every key of the desktop's keyboard is a key press and release, with the
// platform's code and whether it types; a key with no code (a media key)
// is none.
TEST_F(SdlHostTest, EveryKeyIsAPressAndAReleaseWithItsCode) {
  const struct {
    const char* what;
    SDL_Keycode sym;
    SDL_Scancode scancode;
    Uint16 mod;
    int key;
    bool typing;
  } keys[] = {
      {"a", SDLK_a, SDL_SCANCODE_A, KMOD_NONE, 'A', true},
      {"shift and a", SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT, 'A', true},
      {"ctrl and a", SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL, 'A', false},
      {"the digit 5", SDLK_5, SDL_SCANCODE_5, KMOD_NONE, '5', true},
      {"the keypad's 5", SDLK_KP_5, SDL_SCANCODE_KP_5, KMOD_NONE, 101, true},
      {"the tilde key", SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, KMOD_NONE, 192, true},
      {"space", SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_NONE, 32, true},
      {"return", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, 13, false},
      {"backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NONE, 8, false},
      {"escape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, 27, false},
      {"delete", SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_NONE, 46, false},
      {"F5", SDLK_F5, SDL_SCANCODE_F5, KMOD_NONE, 116, false},
      {"the left arrow", SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_NONE, 37, false},
      {"the right ctrl", SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_RCTRL, 17, false},
      {"a media key", SDLK_AUDIOPLAY, SDL_SCANCODE_AUDIOPLAY, KMOD_NONE, 0, false},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(k.what);
    inputs.clear();
    PushKey(SDL_KEYDOWN, k.sym, k.scancode, k.mod);
    PushKey(SDL_KEYUP, k.sym, k.scancode, k.mod);
    standin::sdlHostPumpInput(Collect);
    if (k.key == 0) {
      EXPECT_TRUE(inputs.empty());
      continue;
    }
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[0].kind, Kind::kKeyDown);
    EXPECT_EQ(inputs[1].kind, Kind::kKeyUp);
    for (const standin::HostInput& input : inputs) {
      EXPECT_EQ(input.key, k.key);
      EXPECT_EQ(input.typing, k.typing);
    }
  }
}

// The desktop's microphone: the audio session says input is available when SDL's audio has a
// capture device, and a capture device that comes or goes tells the session's listeners once.
class CaptureDeviceTest : public SdlHostTest {
 protected:
  void TearDown() override {
    standin::audioSessionReset();
    unsetenv("SDL_AUDIODRIVER");
    SdlHostTest::TearDown();
  }
  static uint32_t inputAvailable() {
    uint32_t available = 99;
    uint32_t size = sizeof available;
    EXPECT_EQ(standin::audioSessionGetProperty(standin::kSessionInputAvailable, &size, &available), 0);
    return available;
  }
  static void pushDeviceEvent(Uint32 type, int capture) {
    SDL_Event event{};
    event.type = type;
    event.adevice.iscapture = static_cast<Uint8>(capture);
    SDL_PushEvent(&event);
  }
};

std::vector<uint32_t> announced;

void Announced(void*, uint32_t, uint32_t, const void* value) {
  announced.push_back(*static_cast<const uint32_t*>(value));
}

TEST_F(CaptureDeviceTest, TheSessionStartsWithWhetherSdlHasACaptureDevice) {
  // SDL's silent driver has one capture device; a driver that does not start has none.
  for (const auto& [driver, expected] : {std::pair<const char*, uint32_t>{"dummy", 1}, {"no-such-driver", 0}}) {
    standin::audioSessionReset();
    setenv("SDL_AUDIODRIVER", driver, 1);
    ASSERT_EQ(standin::audioSessionInitialize(nullptr, nullptr), 0);
    EXPECT_EQ(inputAvailable(), expected) << driver;
  }
}

TEST_F(CaptureDeviceTest, ACaptureDeviceThatComesOrGoesTellsTheListenersOfAChange) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  ASSERT_EQ(standin::audioSessionInitialize(nullptr, nullptr), 0);
  ASSERT_EQ(standin::audioSessionAddPropertyListener(standin::kSessionInputAvailable, Announced, nullptr), 0);
  announced.clear();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  pushDeviceEvent(SDL_AUDIODEVICEADDED, 0);  // a playback device: not looked at
  standin::sdlHostPumpInput(Collect);
  EXPECT_TRUE(announced.empty());
  pushDeviceEvent(SDL_AUDIODEVICEADDED, 1);
  pushDeviceEvent(SDL_AUDIODEVICEADDED, 1);  // nothing changed the second time
  standin::sdlHostPumpInput(Collect);
  EXPECT_EQ(announced, std::vector<uint32_t>{1});
  EXPECT_EQ(inputAvailable(), 1u);
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  pushDeviceEvent(SDL_AUDIODEVICEREMOVED, 1);
  standin::sdlHostPumpInput(Collect);
  EXPECT_EQ(announced, (std::vector<uint32_t>{1, 0}));
  EXPECT_TRUE(inputs.empty());
}

}  // namespace
