// The pointer's pictures: cursors 0 to 3 (normal, hand, drag, text) are four
// pictures of the content, and the desktop's pointer shows the current one's.
#include <array>

#include "framework/image.h"
#include "game/app/game_app.h"
#include "game/app/screen_size.h"

namespace {

struct CursorPicture {
  const char* path;
  int hotX, hotY;  // on the picture of scale 1
};
constexpr std::array<CursorPicture, GameApp::kCursorPictureCount> kCursorPictures = {{
    {"res/images/cursors/normal", 1, 1},
    {"res/images/cursors/hand", 9, 1},
    {"res/images/cursors/drag", 12, 12},
    {"res/images/cursors/text", 12, 12},
}};

}  // namespace

void GameApp::SetCursorImages() {
  for (int cursor = 0; cursor < kCursorPictureCount; ++cursor) {
    const CursorPicture& picture = kCursorPictures[static_cast<size_t>(cursor)];
    // GetImage took a reference for the caller: the pointer adopts it.
    boost::intrusive_ptr<Stage::Image> image(GetImage(picture.path), false);
    standin::PointerPicture& pointer = pointerPictures_[static_cast<size_t>(cursor)];
    pointer = {};
    if (image && Stage::Image::ReadPixels(image.get(), &pointer.rgba)) {
      pointer.width = Stage::Image::GetWidth(image.get());
      pointer.height = Stage::Image::GetHeight(image.get());
      pointer.hotX = picture.hotX * ScreenSize::pictureScale;
      pointer.hotY = picture.hotY * ScreenSize::pictureScale;
    }
    cursorPictures_[static_cast<size_t>(cursor)] = image;
    SetCursorImage(cursor, image.get());
  }
}

void GameApp::EnforceCursor() {
  AppBase::EnforceCursor();
  const standin::PointerPicture* picture = nullptr;
  if (cursor_ >= 0 && cursor_ < kCursorPictureCount && !pointerPictures_[static_cast<size_t>(cursor_)].rgba.empty())
    picture = &pointerPictures_[static_cast<size_t>(cursor_)];
  if (picture == shownPointer_) return;
  shownPointer_ = picture;
  standin::sdlHostSetPointerPicture(picture);
}
