// The root of the widget tree. It turns the mouse-style input the
// application derives from touches and keys into widget notifications (press
// capture, enter and leave, drags past a touch slop, wheel, focus and keys),
// keeps the modal state, the popup and the deferred overlays, and runs the
// per-frame update and the drawing of dirty top-level widgets.
#pragma once

#include <cstdint>
#include <list>
#include <utility>
#include <vector>

#include "framework/widget.h"
#include "framework/widget_container.h"

namespace Stage {

class AppBase;

class WidgetManager : public WidgetContainer {
 public:
  static constexpr int kForgottenPosition = 0x3FFFFFFF;
  static constexpr int kNoOverlayPriority = 0x7FFFFFFF;
  static constexpr int kDefaultBelowModalRemove = kWidgetFlagAllowMouse | kWidgetFlagAllowFocus;
  static constexpr int kKeyStateCount = 255;

  explicit WidgetManager(AppBase* app);
  ~WidgetManager() override;

  // How far (pixels, each axis) a held pointer may move before it drags.
  static void SetTouchSlop(int slop);
  static int GetTouchSlop();

  void Resize(int width, int height);
  void SetScreenImage(Image* image) { screenImage_ = image; }

  int GetWidgetFlags() const;
  void InitModalFlags(ModalFlags* flags) const;
  Widget* GetAnyWidgetAt(int x, int y, int* localX, int* localY);
  // As GetAnyWidgetAt, but a disabled widget counts as none.
  Widget* GetWidgetAt(int x, int y, int* localX, int* localY);

  // Both answer whether the tree is dirty.
  bool UpdateFrame();
  bool UpdateFrameF(float elapsed);
  // Draws the dirty top-level widgets into the screen image; true when any was drawn.
  bool DrawScreen();

  void SetFocus(Widget* widget);
  // Drops every reference the manager keeps to the widget.
  void DisableWidget(Widget* widget);
  void AddBaseModal(Widget* widget);
  void AddBaseModal(Widget* widget, int belowAdd, int belowRemove);
  void SetBaseModal(Widget* widget, int belowAdd, int belowRemove);
  void RemoveBaseModal(Widget* widget);
  // The popup closes (leaves the root) when a press lands outside it.
  void SetPopupWidget(Widget* widget) { popup_ = widget; }
  void ClosePopup();
  void DeferOverlay(Widget* widget, int priority);
  // Draws the deferred overlays of priorities up to the given one.
  void DrawOverlays(int upToPriority);

  void KeyDown(int key);
  void KeyUp(int key);
  void KeyChar(char16_t unit);
  void MouseWheel(float delta);
  void MouseMove(int x, int y);
  void MousePosition(int x, int y);
  void MouseDrag(int x, int y);
  // A left press that repeats the one before at its place (a double
  // click's second) comes with this click count. It goes to the widget that
  // took the press it repeats, or to none: what a window that press closed
  // (or opened) put under the pointer answers only a new press. A repeat
  // that goes to none is no press at all: it is not counted, and neither it
  // nor its moves and release move the pointer or reach a widget.
  static constexpr int kRepeatClick = 2;
  void MouseDown(int x, int y, int clickCount);
  void MouseUp(int x, int y, int clickCount);
  // What took the present press (or the last one let go) gave it to a
  // window over itself: that press's repeats go to none.
  void GiveSeriesAway() { seriesTaker_ = nullptr; }
  // A press something over the tree took to do nothing with (a panel on its
  // way out): as a repeat that goes to none, it is no press, neither it nor
  // its moves and release reach a widget, and its repeats go to none.
  void HoldPressForNone();
  // While a press (or repeat) that went to none is held.
  bool PressHeldByNone() const { return repeatHeldByNone_; }
  // What took the last press that was no repeat, while it keeps its series
  // (none once it gave it away or left the tree).
  const Widget* GetSeriesTaker() const { return seriesTaker_; }
  // Ends the press held without its release (its touch was cancelled), as
  // a modal widget ends one below it: the pointer leaves what it is over,
  // then the widget that holds the press gets the mouse-ups of its buttons
  // where the pointer last was, so that it acts on nothing (a button is no
  // longer under the pointer). A press that went to none just ends. Its
  // repeats go to none.
  void CancelPress();
  // After a widget moved, resized, changed visibility or was added.
  void RehupMouse();

  AppBase* GetApp() const { return app_; }
  Graphics* GetCurrentGraphics() const { return currentGraphics_; }
  Widget* GetFocusWidget() const { return focus_; }
  Widget* GetOverWidget() const { return over_; }
  Widget* GetLastDownWidget() const { return lastDown_; }
  Widget* GetBaseModal() const { return baseModal_; }
  Widget* GetPopupWidget() const { return popup_; }
  void SetDefaultTabWidget(Widget* widget) { defaultTab_ = widget; }
  bool IsKeyDown(int key) const { return key >= 0 && key < kKeyStateCount && keyStates_[key]; }
  int GetLastMouseX() const { return lastMouseX_; }
  int GetLastMouseY() const { return lastMouseY_; }
  int GetLowestOverlayPriority() const { return lowestOverlayPriority_; }
  int GetLastInputUpdateCount() const { return lastInputUpdateCount_; }
  int GetDownButtons() const { return downButtons_; }
  // Counts the presses: which press is held (or was let go last).
  unsigned GetPressCount() const { return pressCount_; }
  bool HasAppFocus() const { return hasFocus_; }
  void SetLostFocusFlagsMod(int add, int remove) {
    lostFocusAdd_ = add;
    lostFocusRemove_ = remove;
  }

 private:
  struct SavedModalState {
    Widget* widget;
    Widget* previousBaseModal;
    Widget* previousFocus;
    int previousBelowAdd;
    int previousBelowRemove;
  };

  // Forgets the widget in the saved modal states (it left the tree).
  void ForgetInSavedModalStates(const Widget* widget);
  void EnterWidget(Widget* widget);
  void LeaveWidget(Widget* widget);
  // The held buttons of the captured widget are released on it.
  void ReleaseHeldButtons(Widget* widget);

  friend class WidgetContainer;

  Widget* defaultTab_ = nullptr;
  Graphics* currentGraphics_ = nullptr;
  AppBase* app_;
  Image* screenImage_ = nullptr;
  Widget* popup_ = nullptr;
  std::vector<std::pair<Widget*, int>> overlays_;
  int lowestOverlayPriority_ = kNoOverlayPriority;
  bool hasFocus_ = true;
  Widget* focus_ = nullptr;
  Widget* lastDown_ = nullptr;
  // What took the last press that was no repeat (none once it left the tree).
  Widget* seriesTaker_ = nullptr;
  // A repeat that went to none is held: its moves and release are nobody's.
  bool repeatHeldByNone_ = false;
  Widget* over_ = nullptr;
  Widget* baseModal_ = nullptr;
  int lostFocusAdd_ = 0, lostFocusRemove_ = 0;
  int belowModalAdd_ = 0, belowModalRemove_ = kDefaultBelowModalRemove;
  std::list<SavedModalState> savedModalStates_;
  bool mouseIn_ = false;
  int lastMouseX_ = 0, lastMouseY_ = 0;
  int lastDownX_ = kForgottenPosition, lastDownY_ = kForgottenPosition;
  int downButtons_ = 0;
  int actualDownButtons_ = 0;
  unsigned pressCount_ = 0;
  int lastInputUpdateCount_ = 0;
  bool keyStates_[kKeyStateCount] = {};
  int lastDownButton_ = 0;
  int widgetFlags_ =
      kWidgetFlagUpdate | kWidgetFlagDraw | kWidgetFlagClip | kWidgetFlagAllowMouse | kWidgetFlagAllowFocus;
};

}  // namespace Stage
