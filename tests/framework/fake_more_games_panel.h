// A more-games panel that records what the application hands it.
#pragma once

#include <string>
#include <vector>

#include "crossad/more_games_ui.h"

namespace widgettest {

// Stands in for a more-games panel by writing the touches, keys, updates and its own end as text
// lines into a list the test owns, so a test can compare what arrived and in which order. It
// begins with one reference and deletes itself when Release brings the count to zero, so it has to
// be created with new, and the list has to outlive it.
class FakePanel final : public crossad::IMoreGamesUI {
 public:
  explicit FakePanel(std::vector<std::string>* calls) : calls_(calls) {}
  int AddRef() override { return ++count_; }
  int Release() override {
    if (--count_ == 0) {
      calls_->push_back("released");
      delete this;
      return 0;
    }
    return count_;
  }
  const int32_t* GetLayout() override { return layout_; }
  int GetShowProgress() override { return progress; }
  bool IsClosing() override { return closing; }
  void Show(bool) override {}
  void Update() override {
    calls_->push_back("update");
    if (device && image) device->DrawImage(image, 10, 20, 0, 0, 2, 2, 0xFFFFFFFF);
  }
  bool TouchDown(int32_t x, int32_t y) override { return Note("down", x, y); }
  // Note stands left of the &&, so a release or move the panel refuses is still logged; only the
  // answer to the caller changes.
  bool TouchUp(int32_t x, int32_t y) override { return Note("up", x, y) && takesMovesAndRelease; }
  bool TouchMove(int32_t x, int32_t y) override { return Note("move", x, y) && takesMovesAndRelease; }
  bool KeyDown(int32_t key) override { return Note("key down", key, 0); }
  bool KeyUp(int32_t key) override { return Note("key up", key, 0); }

  int progress = 40;
  bool closing = false;
  // False: as a panel whose press was let go off its grip, or that has gone.
  bool takesMovesAndRelease = true;
  crossad::IGraphicsDevice* device = nullptr;
  void* image = nullptr;

 private:
  bool Note(const char* what, int32_t a, int32_t b) {
    calls_->push_back(std::string(what) + " " + std::to_string(a) + "," + std::to_string(b));
    return true;
  }
  std::vector<std::string>* calls_;
  int count_ = 1;
  int32_t layout_[crossad::kLayoutValueCount] = {};
};

}  // namespace widgettest
