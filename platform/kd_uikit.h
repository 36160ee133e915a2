// The host side of the platform: the application delegate, the platform view
// that turns touches, the keyboard and the shake gesture into input records,
// and the translation of those records into events.
#pragma once

#include <memory>

#include "platform/kd_base.h"
#include "platform/kd_event.h"
#include "platform/kd_window.h"
#include "standin/application.h"
#include "standin/key_codes.h"
#include "standin/notifications.h"
#include "standin/views.h"

class kdUIKitView;

// What the view hands to inputTranslate.
enum : KDuint32 {
  kInputKeyDown = 0,
  kInputKeyUp = 1,
  kInputCharacter = 2,
  kInputTouchBegan = 3,
  kInputTouchEnded = 4,
  kInputTouchMoved = 5,
  kInputTouchCancelled = 6,  // its press ends with no release to act on
};
struct InputRecord {
  KDuint32 kind;
  union {
    struct {
      KDuint32 code;       // key code or UTF-16 unit
      KDuint32 modifiers;  // always 0
    } key;
    struct {
      KDint16 slot;
      KDint16 select;  // began 1, ended or cancelled 0
      KDint16 x;  // points, truncated toward zero
      KDint16 y;
      KDint16 taps;  // a touch begun: taps of a quick series it makes (0 counts as 1)
    } touch;
  };
};

// View key codes: the desktop keyboard's numbering (standin/key_codes.h).
enum : KDuint32 { kKeyBackspace = standin::kKeyCodeBackspace, kKeyReturn = standin::kKeyCodeReturn };

// One event per record (user pointer of the window), or null for an unknown
// kind. Touch records also update the pointer state table.
KDEvent* inputTranslate(const KDWindow* window, const InputRecord* record);
// Shows or hides the on-screen keyboard of the window's input view.
void windowShowKeyboard(KDWindow* window, KDint show);
// 0 when the system took the URL, else -1.
KDint systemOpenURL(const KDchar* url);

// The application delegate: turns the life cycle into events and hand-overs.
class kdUIKitAppDelegate : public standin::ApplicationDelegate {
 public:
  kdUIKitAppDelegate();
  ~kdUIKitAppDelegate() override;

  // The running application's delegate, or null.
  static kdUIKitAppDelegate* sharedAppDelegate();

  void applicationDidFinishLaunching() override;
  void applicationDidBecomeActive() override;
  void applicationWillResignActive() override;
  void applicationDidEnterBackground() override;
  void applicationWillEnterForeground() override;
  void applicationWillTerminate() override;
  // The idle hand-over to the game.
  void yield(const standin::Notification& notification);

  // Only the two landscape orientations (3 and 4).
  bool shouldAutorotateToInterfaceOrientation(KDint orientation) const;
  void willRotateToInterfaceOrientation(KDint orientation, double duration);
  void didRotateFromInterfaceOrientation(KDint fromOrientation);
  void accelerometerDidAccelerate(KDfloat32 x, KDfloat32 y, KDfloat32 z, double timestampSeconds);

  // The window layer hands over the one window and the view that takes its
  // input (a kdUIKitView in the key host window, reporting to that window).
  KDWindow* window() const { return window_; }
  void setWindow(KDWindow* window) { window_ = window; }
  kdUIKitView* inputView() const { return inputView_; }
  void setInputView(kdUIKitView* view) { inputView_ = view; }
  // The root view the window layer shows the delegate's content in.
  standin::View* view() const { return view_.get(); }
  void setView(std::unique_ptr<standin::View> view) { view_ = std::move(view); }
  bool isActive() const { return isActive_; }

 private:
  void postFocus(KDint32 focused);
  void dispatchAtOnce(KDint32 type);

  KDWindow* window_ = nullptr;
  kdUIKitView* inputView_ = nullptr;
  bool isActive_ = false;
  std::unique_ptr<standin::View> view_;
};

// Makes the delegate for the host's application main.
standin::ApplicationDelegate* kdUIKitCreateDelegate();

// The platform view: five pointer slots, a hidden text field for the
// on-screen keyboard, and the window record it reports to. While the host
// holds the game (uikitBusyCount) it hands the game no key press and
// nothing typed.
class kdUIKitView : public standin::View, public standin::TextFieldDelegate {
 public:
  static constexpr int kPointerSlots = 5;

  explicit kdUIKitView(standin::Rect frame);
  ~kdUIKitView() override;

  void initializeKeyboard();
  void showKeyboard();
  void hideKeyboard();
  // Ends every touch still down, so no pointer stays pressed.
  void resetInput();
  bool keyboardVisible() const { return keyboardVisible_; }
  standin::TextField& textField() { return textField_; }

  void didMoveToWindow() override;
  bool canBecomeFirstResponder() const override { return true; }
  void touchesBegan(const standin::TouchSet& touches, const standin::UIEvent& event) override;
  void touchesMoved(const standin::TouchSet& touches, const standin::UIEvent& event) override;
  void touchesEnded(const standin::TouchSet& touches, const standin::UIEvent& event) override;
  void touchesCancelled(const standin::TouchSet& touches, const standin::UIEvent& event) override;
  void touchBegan(const std::shared_ptr<standin::Touch>& touch);
  void touchMoved(const std::shared_ptr<standin::Touch>& touch);
  void touchEnded(const std::shared_ptr<standin::Touch>& touch);
  // A touch the host cancelled (a view came over the game as it was down):
  // the game hears that its press ends, as no release, and nothing more of it.
  void touchCancelled(const std::shared_ptr<standin::Touch>& touch);
  void motionBegan(int subtype, const standin::UIEvent& event) override;
  void motionEnded(int subtype, const standin::UIEvent& event) override;
  void motionCancelled(int subtype, const standin::UIEvent& event) override;

  // The desktop's keyboard: its keys as key presses and releases, what is
  // typed on it (with no on-screen keyboard up) as characters.
  void keyPressed(int key) override;
  void keyReleased(int key) override;
  void textTyped(const std::u16string& text) override;

  bool textFieldShouldReturn(standin::TextField& field) override;
  bool shouldChangeCharacters(standin::TextField& field, size_t location, size_t length,
                              const std::u16string& replacement) override;

  KDWindow* kdwindow = nullptr;

 private:
  int slotOf(const standin::Touch* touch) const;
  InputRecord touchRecord(KDuint32 kind, int slot, KDint16 select, const standin::Touch& touch) const;
  void postKey(KDuint32 kind, KDuint32 code);
  void post(const InputRecord& record, bool dropMoves);

  std::shared_ptr<standin::Touch> pointers_[kPointerSlots];
  standin::TextField textField_;
  bool keyboardVisible_ = false;
};
