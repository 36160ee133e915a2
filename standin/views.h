// Windows, views, touches and the text field of the host, with one first
// responder that receives keyboard input and motion (shake) events.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace standin {

struct Point {
  float x = 0;
  float y = 0;
};

struct Rect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  bool contains(Point p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
};

class View;
class Window;

enum class TouchPhase { kBegan, kMoved, kEnded, kCancelled };

// One finger on the screen, from its start to its end; views keep it by
// shared pointer so that it lives as long as any of them holds it.
struct Touch {
  View* view = nullptr;  // the view the touch began in
  Point location;        // in window points
  TouchPhase phase = TouchPhase::kBegan;
  double timestamp = 0;  // seconds of the monotonic clock
  // Taps of a quick series at one place this touch makes: 2 for a double tap's second.
  int tapCount = 1;
  Point locationInView(const View* view) const;
};
using TouchSet = std::vector<std::shared_ptr<Touch>>;

// What comes with touches and motions.
struct UIEvent {
  double timestamp = 0;
  int subtype = 0;  // motions: 1 shake
};
constexpr int kMotionShake = 1;

class View {
 public:
  explicit View(Rect frame);
  virtual ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  Rect frame() const { return frame_; }
  void setFrame(Rect frame) { frame_ = frame; }
  bool hidden() const { return hidden_; }
  void setHidden(bool hidden) { hidden_ = hidden; }
  // A view that takes no touch lets them through to what lies under it,
  // its subviews too; it is drawn as before.
  bool takesTouches() const { return takesTouches_; }
  void setTakesTouches(bool takes) { takesTouches_ = takes; }
  // How the view and its subviews are drawn: their opacity (0 to 1), and a
  // scale about the view's centre. Neither changes the frame or where
  // touches land.
  float alpha() const { return alpha_; }
  void setAlpha(float alpha) { alpha_ = alpha; }
  float scale() const { return scale_; }
  void setScale(float scale) { scale_ = scale; }
  bool multipleTouchEnabled() const { return multipleTouch_; }
  void setMultipleTouchEnabled(bool enabled) { multipleTouch_ = enabled; }
  // A view of the key window (one of its own subviews) that takes the
  // keyboard from the rest of the window while it lies there, as a modal
  // view does: the keys pressed and the text typed go to it, not to the
  // first responder nor to the on-screen keyboard's field. A key's release
  // goes where its press went.
  bool takesKeyboard() const { return takesKeyboard_; }
  void setTakesKeyboard(bool takes) { takesKeyboard_ = takes; }

  View* superview() const { return superview_; }
  const std::vector<View*>& subviews() const { return subviews_; }
  // The view does not take ownership of its subviews.
  void addSubview(View* view);
  void removeFromSuperview();
  virtual Window* window() const;
  // The frame's origin in window points.
  Point originInWindow() const;
  // The deepest visible view at the window point, latest subview first.
  View* hitTest(Point inWindow);

  virtual bool canBecomeFirstResponder() const { return false; }
  bool becomeFirstResponder();
  bool resignFirstResponder();
  bool isFirstResponder() const;

  // A view that does not handle touches itself passes them on to its
  // superview, so that a picture laid over a control leaves the control
  // its taps (the touches keep the view they began in).
  virtual void touchesBegan(const TouchSet& touches, const UIEvent& event);
  virtual void touchesMoved(const TouchSet& touches, const UIEvent& event);
  virtual void touchesEnded(const TouchSet& touches, const UIEvent& event);
  virtual void touchesCancelled(const TouchSet& touches, const UIEvent& event);
  virtual void motionBegan(int, const UIEvent&) {}
  virtual void motionEnded(int, const UIEvent&) {}
  virtual void motionCancelled(int, const UIEvent&) {}
  virtual void didMoveToWindow() {}
  // A key of the desktop's keyboard (the platform's key code) and text typed
  // on it, for the first responder; passed on to the superview, as touches.
  virtual void keyPressed(int key);
  virtual void keyReleased(int key);
  virtual void textTyped(const std::u16string& text);

 private:
  void notifyMovedToWindow();

  Rect frame_;
  bool hidden_ = false;
  bool takesTouches_ = true;
  float alpha_ = 1.0f;
  float scale_ = 1.0f;
  bool multipleTouch_ = false;
  bool takesKeyboard_ = false;
  View* superview_ = nullptr;
  std::vector<View*> subviews_;
};

class Window : public View {
 public:
  explicit Window(Rect frame) : View(frame) {}
  ~Window() override;
  Window* window() const override { return const_cast<Window*>(this); }
  void makeKeyAndVisible();
  bool isKeyWindow() const;
  static Window* keyWindow();
};

class TextField;

class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual bool textFieldShouldReturn(TextField& field) = 0;
  // Asked before text is replaced: range in UTF-16 units of the field's text.
  virtual bool shouldChangeCharacters(TextField& field, size_t location, size_t length,
                                      const std::u16string& replacement) = 0;
};

// Keyboard settings of a text field (numbers as the keyboard knows them).
struct TextInputTraits {
  int autocapitalizationType = 2;  // 0 none
  int autocorrectionType = 0;      // 1 no
  bool enablesReturnKeyAutomatically = false;
  int keyboardAppearance = 0;
  int keyboardType = 0;
  int returnKeyType = 0;
  bool secureTextEntry = false;
};

class TextField : public View {
 public:
  using View::View;
  bool canBecomeFirstResponder() const override { return true; }
  const std::u16string& text() const { return text_; }
  void setText(std::u16string text) { text_ = std::move(text); }
  void setDelegate(TextFieldDelegate* delegate) { delegate_ = delegate; }
  TextInputTraits& traits() { return traits_; }

  // Keyboard input, asked of the delegate first.
  void insertText(const std::u16string& text);
  void deleteBackward();
  void pressReturn();

 private:
  std::u16string text_;
  TextFieldDelegate* delegate_ = nullptr;
  TextInputTraits traits_;
};

// The view that receives keyboard input and motions, or null.
View* firstResponder();

}  // namespace standin
