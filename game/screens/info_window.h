// A framed text window: lines of text and an optional picture inside a frame
// of nine pieces (corners drawn as they are, edges and centre stretched).
// It is a plain drawable record, not a widget: its owner positions, updates
// and draws it. Windows are made by WindowFrames (window_frames.h).
#pragma once

#include <array>
#include <boost/intrusive_ptr.hpp>
#include <string>
#include <vector>

#include "framework/color.h"
#include "framework/image.h"
#include "framework/stage_rect.h"

namespace Stage {
class Font;
class Graphics;
}  // namespace Stage

// The frame pieces of a set, in this order.
enum FramePiece : int {
  kFrameLT = 0,
  kFrameCT,
  kFrameRT,
  kFrameLC,
  kFrameCC,
  kFrameRC,
  kFrameLB,
  kFrameCB,
  kFrameRB,
  kFramePieceCount
};
using FrameSet = std::array<boost::intrusive_ptr<Stage::Image>, kFramePieceCount>;

// Window kinds: the frame set and the behaviour.
enum WindowKind : int {
  kWindowFrameless = 0,
  kWindowTextFrame = 1,
  kWindowDialogLine = 2,  // prompt after the appear delay, minimum size
  kWindowDialogFrame = 3,
  kWindowAchievements = 4,
  kWindowReview = 5,
  kWindowUpgrade = 6,
};

// Text alignment of the lines; kAlignJustify also justifies when wrapping.
enum WindowAlign : int { kAlignLeft = 0, kAlignRight = 1, kAlignCentre = 2, kAlignJustify = 3 };

class InfoWindowRenderer {
 public:
  // Seconds a dialog-line window waits before it shows its prompt.
  static constexpr float kDialogAppearDelay = 1.0f;

  // Counts the appear delay down by the elapsed seconds while it is positive.
  void Update(float elapsedSeconds);
  // Centred on the point.
  void Draw(Stage::Graphics* g, float centreX, float centreY) const;
  // The font by resource id; false (and no font) when none of that id is loaded.
  bool SetFont(const std::string& fontId);

  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  const std::vector<std::string>& GetLines() const { return lines_; }
  const Color& GetColor() const { return colour_; }
  void SetColor(const Color& colour) { colour_ = colour; }
  const Stage::TRect<int>& GetRect() const { return rect_; }
  int GetAlignment() const { return alignment_; }
  Stage::Image* GetPicture() const { return picture_.get(); }
  Stage::Image* GetPiece(int piece) const { return frame_[static_cast<size_t>(piece)].get(); }
  Stage::Font* GetFont() const { return font_; }
  int GetKind() const { return kind_; }
  float GetRotation() const { return rotation_; }
  // Degrees about the screen's z axis, applied to the text only.
  void SetRotation(float degrees) { rotation_ = degrees; }
  float GetAppearDelay() const { return appearDelay_; }
  // The content rectangle inside the frame, relative to the window's top left.
  Stage::TRect<int> GetContentRect() const {
    return {contentLeft_, contentTop_, contentRight_ - contentLeft_, contentBottom_ - contentTop_};
  }
  // A dialog-line text window whose appear delay has run out (frame windows have no lines).
  bool IsPromptShown() const { return kind_ == kWindowDialogLine && appearDelay_ <= 0.0f && !lines_.empty(); }
  // The distance from one line's top to the next one's: the font's height plus its extra line spacing.
  static int LinePitch(Stage::Font* font);

 private:
  friend class WindowFrames;

  // The outer size and the content edges around a content size: a missing
  // piece counts 0, a picture adds its cel height below the content.
  void SetContentSize(int contentWidth, int contentHeight);
  void DrawFrame(Stage::Graphics* g) const;
  void DrawText(Stage::Graphics* g) const;
  void DrawPrompt(Stage::Graphics* g) const;
  int PieceWidth(int piece) const;
  int PieceHeight(int piece) const;

  int width_ = 0;
  int height_ = 0;
  std::vector<std::string> lines_;
  Color colour_{0, 0, 0, 255};
  Stage::TRect<int> rect_;
  int alignment_ = kAlignLeft;
  boost::intrusive_ptr<Stage::Image> picture_;
  FrameSet frame_;
  Stage::Font* font_ = nullptr;  // the resource manager's
  int kind_ = kWindowFrameless;
  float rotation_ = 0.0f;
  int left_ = 0;
  int contentLeft_ = 0;
  int contentRight_ = 0;
  int top_ = 0;
  int contentTop_ = 0;
  int contentBottom_ = 0;
  float appearDelay_ = 0.0f;
};
