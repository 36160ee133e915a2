// A widget that records what it is told, for the widget and manager tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/widget.h"

namespace widgettest {

// Each callback appends one line, its name and then the event, to a log the test owns, so widgets
// that share a log also show the order of calls between them. Updates are counted instead of
// logged, and the two hooks let a test change the tree from inside an update or a release.
class RecordingWidget : public Stage::Widget {
 public:
  RecordingWidget(std::string name, int x, int y, int width, int height, std::vector<std::string>* log)
      : name_(std::move(name)), log_(log) {
    Resize(x, y, width, height);
  }
  ~RecordingWidget() override {
    // The flag belongs to the test and must outlive the widget; it shows a deletion without
    // touching the deleted object.
    if (deleted_) *deleted_ = true;
  }

  void Update() override {
    Widget::Update();
    ++updates;
    if (onUpdate) onUpdate();
  }
  void GotFocus() override {
    Widget::GotFocus();
    Note("focus");
  }
  void LostFocus() override {
    Widget::LostFocus();
    Note("lost focus");
  }
  void KeyChar(char16_t unit) override { Note("char " + std::to_string(static_cast<int>(unit))); }
  void KeyDown(int key) override {
    Widget::KeyDown(key);
    Note("key down " + std::to_string(key));
  }
  void MouseEnter() override { Note("enter"); }
  void MouseLeave() override { Note("leave"); }
  void MouseMove(int x, int y) override { Note("move " + Point(x, y)); }
  // The base version is not called, so its translation into MouseButtonDown stays out of the log.
  // A test that wants it calls Stage::Widget::MouseDown by its qualified name.
  void MouseDown(int x, int y, int clickCount) override {
    Note("down " + Point(x, y) + " " + std::to_string(clickCount));
  }
  void MouseButtonDown(int x, int y, int button, int count) override {
    Note("button down " + Point(x, y) + " " + std::to_string(button) + " " + std::to_string(count));
  }
  void MouseUp(int x, int y, int clickCount) override {
    // Noted before the hook runs, so the release precedes in the log whatever the hook causes,
    // such as this widget's removal.
    Note("up " + Point(x, y) + " " + std::to_string(clickCount));
    if (onUp) onUp();
  }
  void MouseDrag(int x, int y) override { Note("drag " + Point(x, y)); }
  void MouseWheel(int delta) override { Note("wheel " + std::to_string(delta)); }
  void RemovedFromManager(Stage::WidgetManager* manager) override {
    Widget::RemovedFromManager(manager);
    Note("removed");
  }

  void SetDeletedFlag(bool* flag) { deleted_ = flag; }
  int updates = 0;
  std::function<void()> onUpdate;
  std::function<void()> onUp;

 private:
  static std::string Point(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
  void Note(const std::string& what) {
    if (log_) log_->push_back(name_ + ": " + what);
  }

  std::string name_;
  std::vector<std::string>* log_;
  bool* deleted_ = nullptr;
};

}  // namespace widgettest
