#pragma once

#include <string>

namespace Stage {
struct Image;
}

// What the title screen needs of the application.
class TitleScreenHost {
 public:
  virtual ~TitleScreenHost() = default;
  // 0 before loading began or while nothing is counted, 1 once it is over.
  virtual float TitleLoadingProgress() = 0;
  // The atlas image of a path with a reference taken, or null; DropImage gives it back.
  virtual Stage::Image* TakeImage(const std::string& path) = 0;
  virtual void DropImage(Stage::Image* image) = 0;
  // An image of the resources by id (kept alive by them), or null.
  virtual Stage::Image* ResourceImage(const std::string& id) = 0;
  virtual void SetScreenCursor(int cursor) = 0;
  // The title screen's closing has ended.
  virtual void LoadingThreadCompleted() = 0;
};
