// The one window and the EGL layer over the GL view.
#include <GLES/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/kd_egl.h"
#include "platform/kd_platform.h"
#include "platform/kd_window.h"
#include "platform/kd_window_glview.h"
#include "standin/device.h"
#include "standin/gl_functions.h"
#include "standin/host_input.h"
#include "standin/sdl_host.h"
#include "standin/window_native.h"
#include "tests/support/sdl_events.h"

namespace {

void glBindFramebufferForTest(GLuint name) {
  standin::glFunctions().bindFramebuffer(0x8D40 /* GL_FRAMEBUFFER_OES */, name);
}

// Turns a configuration handle into its place in the table counted from 1, so 0 is left to mean a
// handle that is not in it. The array and the loop both hold four, the table size
// ConfigTableAndChoice checks; a longer table needs both raised.
int ConfigIndex(EGLConfig config) {
  EGLConfig all[4];
  EGLint count = 0;
  eglGetConfigs(eglGetDisplay(EGL_DEFAULT_DISPLAY), all, 4, &count);
  for (int i = 0; i < 4; ++i) {
    if (all[i] == config) return i + 1;
  }
  return 0;
}

// Runs eglChooseConfig and answers the matches as table places, so expectations read as {3, 4}
// instead of handles. It adds the closing EGL_NONE itself, so callers pass bare name and value
// pairs. A `size` below 4 limits how many handles may be stored, and `total` receives the count
// the call reported.
std::vector<int> Choose(std::initializer_list<EGLint> attributes, EGLint size = 4, EGLint* total = nullptr) {
  std::vector<EGLint> list(attributes);
  list.push_back(EGL_NONE);
  EGLConfig configs[4] = {};
  EGLint count = -1;
  EXPECT_EQ(eglChooseConfig(eglGetDisplay(EGL_DEFAULT_DISPLAY), list.data(), configs, size, &count),
            EGL_TRUE);
  if (total) *total = count;
  std::vector<int> chosen;
  // The count can be larger than the room given, so both bounds are needed: with a size of 1 and a
  // count of 4 only configs[0] was filled.
  for (int i = 0; i < count && i < size; ++i) chosen.push_back(ConfigIndex(configs[i]));
  return chosen;
}

TEST(Egl, DisplayStrings) {
  EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  EXPECT_NE(display, EGL_NO_DISPLAY);
  EGLint major = 0, minor = 0;
  EXPECT_EQ(eglInitialize(display, &major, &minor), EGL_TRUE);
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 3);
  EXPECT_STREQ(eglQueryString(display, EGL_VENDOR), "Velmora");
  EXPECT_STREQ(eglQueryString(display, EGL_VERSION), "1.0 iPhone UIKit");
  EXPECT_STREQ(eglQueryString(display, EGL_EXTENSIONS), "");
  EXPECT_STREQ(eglQueryString(display, EGL_CLIENT_APIS), "OpenGL_ES");
  // A name the display has no string for gives null, yet the error read on the next line is still
  // EGL_SUCCESS, so a caller has to test the pointer.
  EXPECT_EQ(eglQueryString(display, 0x3000), nullptr);
  EXPECT_EQ(eglGetError(), EGL_SUCCESS);
  // The swap interval can't be set here; callers get EGL_FALSE even for an interval of 1.
  EXPECT_EQ(eglSwapInterval(display, 1), EGL_FALSE);
  EXPECT_EQ(eglTerminate(display), EGL_TRUE);
}

TEST(Egl, ConfigTableAndChoice) {
  EGLint count = 0;
  EXPECT_EQ(eglGetConfigs(eglGetDisplay(EGL_DEFAULT_DISPLAY), nullptr, 0, &count), EGL_TRUE);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(Choose({EGL_RED_SIZE, 8}), (std::vector<int>{3, 4}));
  EXPECT_EQ(Choose({EGL_DEPTH_SIZE, 16}), (std::vector<int>{2, 4}));
  EXPECT_EQ(Choose({}), (std::vector<int>{1, 2, 3, 4}));
  // Neither pair narrows the choice. EGL_DONT_CARE lifts the limit on red, and alpha is no ground
  // for refusal, although ConfigAttributes shows that a configuration can't be asked for its alpha
  // size.
  EXPECT_EQ(Choose({EGL_RED_SIZE, EGL_DONT_CARE, EGL_ALPHA_SIZE, 8}), (std::vector<int>{1, 2, 3, 4}));
  // Sizes are minimums and must hold together. Configuration 2 has 16 bits of depth but only 6 of
  // green, so asking for 7 drops it, while configuration 4 passes with more depth than the 1 asked
  // for.
  EXPECT_EQ(Choose({EGL_GREEN_SIZE, 7, EGL_DEPTH_SIZE, 1}), (std::vector<int>{4}));
  // No match is still a successful call: Choose expects EGL_TRUE, and the count is 0.
  EXPECT_EQ(Choose({EGL_BLUE_SIZE, 9}), (std::vector<int>{}));
  EGLint total = 0;
  EXPECT_EQ(Choose({EGL_BUFFER_SIZE, 0, EGL_SURFACE_TYPE, EGL_WINDOW_BIT}, 1, &total), (std::vector<int>{1}));
  EXPECT_EQ(total, 4) << "every match is counted, stored only while there is room";
}

TEST(Egl, ConfigAttributes) {
  EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  EGLConfig configs[4];
  EGLint count = 0;
  eglGetConfigs(display, configs, 4, &count);
  EGLint value = 0;
  EXPECT_EQ(eglGetConfigAttrib(display, configs[1], EGL_GREEN_SIZE, &value), EGL_TRUE);
  EXPECT_EQ(value, 6);
  EXPECT_EQ(eglGetConfigAttrib(display, configs[1], EGL_DEPTH_SIZE, &value), EGL_TRUE);
  EXPECT_EQ(value, 16);
  // A marker value no earlier query gave: finding 77 afterwards shows that a refused query leaves
  // the caller's variable untouched.
  value = 77;
  EXPECT_EQ(eglGetConfigAttrib(display, configs[2], EGL_ALPHA_SIZE, &value), EGL_FALSE);
  EXPECT_EQ(value, 77);
}

// With no window made, each call must refuse by its return value. Making nothing current fails
// here too, whereas SurfaceAndContextOnAScaledWindow expects EGL_TRUE for a null context once a
// surface is given.
TEST(Egl, NothingBeforeASurface) {
  EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  EXPECT_EQ(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT), EGL_FALSE);
  EXPECT_EQ(eglSwapBuffers(display, EGL_NO_SURFACE), EGL_FALSE);
  EXPECT_EQ(eglCreateContext(display, nullptr, EGL_NO_CONTEXT, nullptr), EGL_NO_CONTEXT);
}

// Holds the window, surface and context a test opens, so that they are released even when an
// assertion ends the test early. A test that keeps its context in a local variable, leaving
// context_ empty, must destroy that context and its surface itself.
class WindowTest : public ::testing::Test {
 protected:
  // Releases in the reverse of the order things were made: the context is let go and destroyed,
  // then the surface, then the window they belong to. The window must go, since kdCreateWindow
  // answers null while another one exists and the next test would fail at its start.
  void TearDown() override {
    if (context_ != EGL_NO_CONTEXT) {
      eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      eglDestroyContext(display_, context_);
      eglDestroySurface(display_, surface_);
    }
    if (window_) {
      EXPECT_EQ(kdDestroyWindow(window_), 0);
    }
    // Back to the phone of scale 1 however the test ended (a failed
    // assertion included), which the next test expects.
    standin::setMainScreenScale(1.0f);
  }
  // The window of the logical size with the first configuration's surface and context.
  void OpenWindowWithContext() {
    window_ = kdCreateWindow(nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    EGLConfig config = nullptr;
    EGLint count = 0;
    // A null attribute list asks for nothing in particular, so with room for one the first entry
    // of the table comes back.
    eglChooseConfig(display_, nullptr, &config, 1, &count);
    surface_ = eglCreateWindowSurface(display_, config, window_, nullptr);
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, nullptr);
    ASSERT_NE(context_, EGL_NO_CONTEXT);
  }
  EGLDisplay display_ = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  KDWindow* window_ = nullptr;
  EGLSurface surface_ = EGL_NO_SURFACE;
  EGLContext context_ = EGL_NO_CONTEXT;
};

TEST_F(WindowTest, OnlyOneWindow) {
  window_ = kdCreateWindow(nullptr, nullptr, nullptr);
  ASSERT_NE(window_, nullptr);
  // Without a user pointer of the caller's, the window serves as its own; the last lines of the
  // test show that a given pointer is kept as it is.
  EXPECT_EQ(window_->userptr, window_);
  EXPECT_EQ(window_->scale, 1);
  EXPECT_EQ(kdCreateWindow(nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(kdDestroyWindow(nullptr), -1);
  int mine = 0;
  // The limit is one window at a time, not one per run: once the first is destroyed, creating
  // another succeeds.
  EXPECT_EQ(kdDestroyWindow(window_), 0);
  window_ = kdCreateWindow(nullptr, nullptr, &mine);
  ASSERT_NE(window_, nullptr);
  EXPECT_EQ(window_->userptr, &mine);
}

TEST_F(WindowTest, Properties) {
  window_ = kdCreateWindow(nullptr, nullptr, nullptr);
  ASSERT_NE(window_, nullptr);
  // The size is given in pixels and the window works out points and scale from it: 960x640 becomes
  // 480x320 at scale 2, while 320x480 below stays as it is at scale 1. Setting the second size
  // after the first shows that the scale also goes back down.
  const KDint32 landscape[2] = {960, 640};
  EXPECT_EQ(kdSetWindowPropertyiv(window_, KD_WINDOWPROPERTY_SIZE, landscape), 0);
  EXPECT_EQ(window_->width, 480);
  EXPECT_EQ(window_->height, 320);
  EXPECT_EQ(window_->scale, 2);
  const KDint32 portrait[2] = {320, 480};
  EXPECT_EQ(kdSetWindowPropertyiv(window_, KD_WINDOWPROPERTY_SIZE, portrait), 0);
  EXPECT_EQ(window_->width, 320);
  EXPECT_EQ(window_->height, 480);
  EXPECT_EQ(window_->scale, 1);
  EXPECT_EQ(kdSetWindowPropertyiv(window_, KD_WINDOWPROPERTY_ACCEPTED, landscape), 0);
  // An unknown property is refused with -1, in this call and in the string one below, while
  // ACCEPTED and CAPTION are taken with 0.
  EXPECT_EQ(kdSetWindowPropertyiv(window_, 67, landscape), -1);
  EXPECT_EQ(kdSetWindowPropertycv(window_, KD_WINDOWPROPERTY_CAPTION, "caption"), 0);
  EXPECT_EQ(kdSetWindowPropertycv(window_, 70, "x"), -1);
  KDNativeWindow native = nullptr;
  // The native handle is the KDWindow itself, which is why the tests can hand window_ straight to
  // eglCreateWindowSurface.
  EXPECT_EQ(kdRealizeWindow(window_, &native), 0);
  EXPECT_EQ(native, window_);
}

TEST_F(WindowTest, SurfaceAndContextOnAScaledWindow) {
  EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  window_ = kdCreateWindow(nullptr, nullptr, nullptr);
  ASSERT_NE(window_, nullptr);
  const KDint32 size[2] = {960, 640};
  // The size has to be set before the surface and context are made, as the view's backing size is
  // checked against it below.
  kdSetWindowPropertyiv(window_, KD_WINDOWPROPERTY_SIZE, size);
  EGLConfig config = nullptr;
  EGLint count = 0;
  const EGLint attributes[] = {EGL_RED_SIZE, 8, EGL_NONE};
  eglChooseConfig(display, attributes, &config, 1, &count);
  EGLSurface surface = eglCreateWindowSurface(display, config, window_, nullptr);
  ASSERT_NE(surface, EGL_NO_SURFACE);
  EGLint width = 0, height = 0;
  EXPECT_EQ(eglQuerySurface(display, surface, EGL_WIDTH, &width), EGL_TRUE);
  EXPECT_EQ(eglQuerySurface(display, surface, EGL_HEIGHT, &height), EGL_TRUE);
  // The surface answers in pixels, not points: 480 points at scale 2 are 960.
  EXPECT_EQ(width, 960);
  EXPECT_EQ(height, 640);
  // EGL_VENDOR names a display string, not a surface attribute, so the query is refused.
  EXPECT_EQ(eglQuerySurface(display, surface, EGL_VENDOR, &width), EGL_FALSE);

  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
  ASSERT_NE(context, EGL_NO_CONTEXT);
  // The context handle is the view: creating the context attaches the view to the window, and view
  // and window then point at each other.
  EXPECT_EQ(window_->view, context);
  EXPECT_EQ(window_->view->kdwindow, window_);
  EXPECT_EQ(window_->view->backingWidth(), 960);
  EXPECT_EQ(window_->view->backingHeight(), 640);
  EXPECT_EQ(eglMakeCurrent(display, surface, surface, context), EGL_TRUE);
  // The view's framebuffer is framebuffer 1, the one drawn into as the
  // screen: the window's own, as the window was made the view's size before.
  GLint bound = -1;
  glGetIntegerv(0x8CA6 /* GL_FRAMEBUFFER_BINDING_OES */, &bound);
  EXPECT_EQ(bound, 0);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  uint8_t pixel[4] = {};
  glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[0], 255);
  EXPECT_EQ(eglSwapBuffers(display, surface), EGL_TRUE);
  glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[0], 255) << "presenting leaves the view's framebuffer bound";
  // Presenting drew the view's framebuffer onto the window's own surface.
  glBindFramebufferForTest(0);
  uint8_t shown[4] = {};
  glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, shown);
  // Puts the view's framebuffer back, so the calls that follow find the binding the swap left.
  glBindFramebufferForTest(1);
  EXPECT_EQ(shown[0], 255);
  // Red alone would also be 255 in a white pixel; a blue of 0 shows that the clear colour came
  // through.
  EXPECT_EQ(shown[2], 0);

  EXPECT_EQ(eglMakeCurrent(display, surface, surface, EGL_NO_CONTEXT), EGL_TRUE);
  EXPECT_EQ(eglDestroyContext(display, context), EGL_TRUE);
  // Destroying the context also clears the window's pointer to the view, so nothing is left
  // pointing at it.
  EXPECT_EQ(window_->view, nullptr);
  EXPECT_EQ(eglDestroySurface(display, nullptr), EGL_FALSE);
  EXPECT_EQ(eglDestroySurface(display, surface), EGL_TRUE);
  // The surface handle is refused once destroyed, even though the window is still open.
  EXPECT_EQ(eglSwapBuffers(display, surface), EGL_FALSE);
}

// Kept outside the test because CollectPointer is a plain function and can't capture a local. The
// vector outlives each round, so the test clears it before pushing its click.
std::vector<standin::HostInput> pointerInputs;
void CollectPointer(const standin::HostInput& input) {
  pointerInputs.push_back(input);
}

// Whatever size the window is given before its GL context (the screen's
// points at scale 1 or 2, landscape or portrait), on a screen of scale 1 or
// 2, the desktop's window has the screen's pixels (more only where the size
// asks for more) and shows the view's frame whole in them: stretched over a
// screen of more pixels, as the phone shows a picture of scale 1 on its
// screen of scale 2, each pixel of the frame as a block of the window's.
// A click in the window comes to the view at the point it shows.
TEST_F(WindowTest, EachSizeGivenBeforeTheContextIsWhatTheWindowShowsWhole) {
  const struct {
    KDint32 width, height;  // the size given to the window
    float screenScale;
    int windowWidth, windowHeight;  // the desktop window's pixels
  } sizes[] = {{480, 320, 1, 480, 320}, {960, 640, 1, 960, 640}, {320, 480, 1, 320, 480},
               {480, 320, 2, 960, 640}, {960, 640, 2, 960, 640}, {320, 480, 2, 640, 960}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " on a screen of scale " +
                 std::to_string(static_cast<int>(size.screenScale)));
    // Set before the window is made, because the desktop window's pixels depend on it: 480x320
    // gives a 480x320 window at scale 1 and a 960x640 one at scale 2.
    standin::setMainScreenScale(size.screenScale);
    window_ = kdCreateWindow(nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    const KDint32 pixels[2] = {size.width, size.height};
    ASSERT_EQ(kdSetWindowPropertyiv(window_, KD_WINDOWPROPERTY_SIZE, pixels), 0);
    EGLConfig config = nullptr;
    EGLint count = 0;
    eglChooseConfig(display_, nullptr, &config, 1, &count);
    surface_ = eglCreateWindowSurface(display_, config, window_, nullptr);
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, nullptr);
    ASSERT_NE(context_, EGL_NO_CONTEXT);
    ASSERT_EQ(eglMakeCurrent(display_, surface_, surface_, context_), EGL_TRUE);
    EGLint surfaceWidth = 0;
    eglQuerySurface(display_, surface_, EGL_WIDTH, &surfaceWidth);
    // The surface keeps the size that was given even where the desktop window is larger: 480 here
    // against 960 below for the first row on a screen of scale 2.
    EXPECT_EQ(surfaceWidth, size.width);
    int shownWidth = 0, shownHeight = 0;
    SDL_GetWindowSize(window_->native->sdl, &shownWidth, &shownHeight);
    EXPECT_EQ(shownWidth, size.windowWidth);
    EXPECT_EQ(shownHeight, size.windowHeight);
    // The frame: its left half red, its right half green.
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // glClear obeys the scissor box, so the second clear paints only the left half red. The box is
    // in the frame's pixels, not the window's: columns 0 to 239 of a frame 480 wide.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, size.width / 2, size.height);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    ASSERT_EQ(eglSwapBuffers(display_, surface_), EGL_TRUE);
    glBindFramebufferForTest(0);
    const int w = size.windowWidth, h = size.windowHeight;
    // The four corners show that the frame reaches every edge, and the two middle points lie on
    // either side of the colour change. In a window 960 wide, column 479 must be pure red and
    // column 480 pure green, so a stretch that blended neighbours or was off by a pixel would
    // fail.
    for (const auto& [x, y] :
         {std::pair{0, 0}, std::pair{w - 1, 0}, std::pair{0, h - 1}, std::pair{w - 1, h - 1},
          std::pair{w / 2 - 1, h / 2}, std::pair{w / 2, h / 2}}) {
      uint8_t shown[4] = {};
      glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, shown);
      const bool left = x < w / 2;
      EXPECT_EQ((std::vector<int>{shown[0], shown[1], shown[2]}),
                (std::vector<int>{left ? 255 : 0, left ? 0 : 255, 0}))
          << x << "," << y;
    }
    glBindFramebufferForTest(1);
    // A click a quarter of the way into the window, in its pixels: pressed
    // and let go at the view's point a quarter of the way in.
    standin::sdlHostDiscardInput();
    pointerInputs.clear();
    const Uint32 id = SDL_GetWindowID(window_->native->sdl);
    // The click is in window pixels and is expected back in the view's points. For 960x640 on a
    // screen of scale 1 it is pushed at 240,160 and must arrive at 120,80.
    test::PushMouseButton(id, SDL_MOUSEBUTTONDOWN, w / 4, h / 4);
    test::PushMouseButton(id, SDL_MOUSEBUTTONUP, w / 4, h / 4);
    standin::sdlHostPumpInput(CollectPointer);
    // Exactly the press and the release: an extra input, or one lost, would fail here before the
    // points are compared.
    ASSERT_EQ(pointerInputs.size(), 2u);
    for (const standin::HostInput& input : pointerInputs) {
      EXPECT_EQ(input.x, static_cast<float>(window_->width / 4));
      EXPECT_EQ(input.y, static_cast<float>(window_->height / 4));
    }
    standin::sdlHostDiscardInput();
    // Called by hand because the next row needs a new window and only one may exist. It leaves the
    // handles as they were, so they are emptied below; otherwise the framework's own TearDown
    // after the last row would release them a second time.
    TearDown();
    window_ = nullptr;
    context_ = EGL_NO_CONTEXT;
    surface_ = EGL_NO_SURFACE;
  }
}

// A window of the logical size on the off-screen driver keeps its pixels
// after a swap: the game draws straight into it, and framebuffer 1 stands for it.
TEST_F(WindowTest, AViewTheWindowsSizeDrawsStraightIntoTheWindow) {
  OpenWindowWithContext();
  ASSERT_EQ(eglMakeCurrent(display_, surface_, surface_, context_), EGL_TRUE);
  GLint bound = -1;
  // Binding name 1 must read back as 0: for a view of the window's own size the name stands for
  // the window's surface, so no copy is needed at the swap.
  glBindFramebufferForTest(1);
  glGetIntegerv(0x8CA6 /* GL_FRAMEBUFFER_BINDING_OES */, &bound);
  EXPECT_EQ(bound, 0);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(eglSwapBuffers(display_, surface_), EGL_TRUE);
  uint8_t shown[4] = {};
  glBindFramebufferForTest(0);
  // The far corner of a 480x320 window, which shows that the clear covered the full logical size.
  glReadPixels(479, 319, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, shown);
  EXPECT_EQ((std::vector<int>{shown[0], shown[1], shown[2]}), (std::vector<int>{0, 0, 255}));
  // Another framebuffer object never gets the screen's name.
  GLuint other = 0;
  // Name 1 is spoken for by the screen. If a generated framebuffer received it, binding that
  // framebuffer would draw into the window instead.
  standin::glFunctions().genFramebuffers(1, &other);
  EXPECT_NE(other, 1u);
  standin::glFunctions().deleteFramebuffers(1, &other);
}

TEST_F(WindowTest, ViewportScalesOnlyOnTheWindowFramebuffer) {
  OpenWindowWithContext();

  // This is the shared state itself, not a copy: the values written below reach GL only when
  // windowApplyViewport reads them.
  KDViewportState& state = windowViewportState();
  const KDint32 viewport[4] = {1, 2, 100, 50};
  const KDint32 scissor[4] = {3, 4, 10, 20};
  std::copy(viewport, viewport + 4, state.viewport);
  std::copy(scissor, scissor + 4, state.scissor);
  gWindowScaleFactor = 2.0f;
  GLint v[4], s[4];
  // A framebuffer other than 1 is an off-screen target with its own pixel size, so the boxes must
  // reach GL unchanged despite the factor of 2.
  state.framebuffer = 5;
  windowApplyViewport();
  glGetIntegerv(GL_VIEWPORT, v);
  glGetIntegerv(GL_SCISSOR_BOX, s);
  EXPECT_EQ(std::vector<GLint>(v, v + 4), (std::vector<GLint>{1, 2, 100, 50}));
  EXPECT_EQ(std::vector<GLint>(s, s + 4), (std::vector<GLint>{3, 4, 10, 20}));
  // With the window's framebuffer the same stored boxes are doubled in position as well as size:
  // 1,2,100,50 becomes 2,4,200,100. They come from the stored values, so applying them again
  // doesn't build on an earlier result.
  state.framebuffer = 1;
  windowApplyViewport();
  glGetIntegerv(GL_VIEWPORT, v);
  glGetIntegerv(GL_SCISSOR_BOX, s);
  EXPECT_EQ(std::vector<GLint>(v, v + 4), (std::vector<GLint>{2, 4, 200, 100}));
  EXPECT_EQ(std::vector<GLint>(s, s + 4), (std::vector<GLint>{6, 8, 20, 40}));
  // The factor is global and TearDown doesn't reset it, so it is put back here. The checks above
  // are EXPECTs, which let the test run on to this line even when one fails.
  gWindowScaleFactor = 1.0f;
}

}  // namespace
