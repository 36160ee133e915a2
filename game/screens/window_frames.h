// The one shared set of frame images of the text windows (seven sets of nine
// pieces each), kept for the whole run, and the factory of the windows
// themselves. TextInImageManager holds one image for its owner.
#pragma once

#include <array>
#include <boost/intrusive_ptr.hpp>
#include <memory>
#include <string>

#include "framework/stage_rect.h"
#include "game/screens/info_window.h"

class ResourceManager;

class WindowFrames {
 public:
  static constexpr int kSetCount = 7;

  // Takes the seven sets from the resources; a piece not loaded stays empty.
  explicit WindowFrames(ResourceManager& resources);

  // A window of lines laid out in the font (resource id): with a wrap width
  // other than 0 the text is re-flowed to lines no wider than it, and with
  // the fixed-width flag the content is exactly that wide. A picture path the
  // image store does not know gives no picture. A font id that names no
  // loaded font is a content error: the window gets its frame and no text.
  std::unique_ptr<InfoWindowRenderer> CreateTextWindow(int kind, const std::string& text, bool expandNewlines,
                                                       const std::string& fontId,
                                                       const Stage::TRect<int>& rect,
                                                       const std::string& picturePath, float wrapWidth,
                                                       int alignment, bool fixedWidth) const;
  // A window without text around content of the given size.
  std::unique_ptr<InfoWindowRenderer> CreateFrameWindow(int kind, int contentWidth, int contentHeight,
                                                        const std::string& picturePath) const;

  const FrameSet& GetSet(int set) const { return sets_[static_cast<size_t>(set)]; }
  // The set a window kind uses: text windows of kind 3 have a set of their
  // own, frame windows of kind 3 share set 2.
  static int SetForKind(int kind, bool frameWindow);

 private:
  static boost::intrusive_ptr<Stage::Image> TakePicture(const std::string& path);

  std::array<FrameSet, kSetCount> sets_;
};

// The room the framed windows of the menus keep between a frame's border and
// what they write inside it, and between their parts: 12 of the 768-high
// design screen, at least 4.
int FramedWindowGap();
// The height of a text word-wrapped to the width in the font (line spacing
// the font's own); 0 without a font or text.
int WrappedTextHeight(Stage::Font* font, int width, const std::string& text);

// Holds one image for its owner; the image is released with the holder.
class TextInImageManager {
 public:
  explicit TextInImageManager(boost::intrusive_ptr<Stage::Image> image = nullptr)
      : image_(std::move(image)) {}
  Stage::Image* GetImage() const { return image_.get(); }
  void SetImage(boost::intrusive_ptr<Stage::Image> image) { image_ = std::move(image); }

 private:
  boost::intrusive_ptr<Stage::Image> image_;
};
