// The 2-D drawing context every widget's draw receives: a destination image,
// an integer clip, a float translation, a colour, a font and a few flags,
// with a stack to save and restore them. Its calls forward to the one GL ES
// renderer.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "framework/color.h"
#include "framework/gl_renderer.h"
#include "framework/matrix3.h"
#include "framework/stage_rect.h"
#include "framework/transform.h"

namespace Stage {

struct Image;
class Font;

// Everything push, pop and copy construction copy as a whole.
struct GraphicsState {
  Image* destination = nullptr;
  float transX = 0.0f;
  float transY = 0.0f;
  TRect<int> clip{0, 0, 0x7FFFFFFF, 0x7FFFFFFF};
  Color color{0, 0, 0, 255};
  Font* font = nullptr;  // not owned
  int32_t drawMode = 0;  // 0 normal, other additive
  uint8_t colorizeImages = 0;
  uint8_t fastStretch = 0;
  uint8_t colorCodes = 1;
  uint8_t linearBlend = 0;
};

class Graphics {
 public:
  // Draws into the image, or into the screen image when none is given.
  explicit Graphics(Image* destination = nullptr);
  // The other context's state with a fresh stack.
  Graphics(const Graphics& other);
  Graphics& operator=(const Graphics&) = delete;
  ~Graphics();

  void PushState();
  // Nothing when the stack is empty.
  void PopState();
  // A new heap context copying this one's state.
  Graphics* Create() const;

  Font* GetFont() const { return state_.font; }
  void SetFont(Font* font) { state_.font = font; }
  const Color& GetColor() const { return state_.color; }
  void SetColor(const Color& color) { state_.color = color; }
  int GetDrawMode() const { return state_.drawMode; }
  void SetDrawMode(int mode) { state_.drawMode = mode; }
  bool GetColorizeImages() const { return state_.colorizeImages != 0; }
  void SetColorizeImages(bool on) { state_.colorizeImages = on ? 1 : 0; }
  void SetFastStretch(bool on) { state_.fastStretch = on ? 1 : 0; }
  void SetLinearBlend(bool on) { state_.linearBlend = on ? 1 : 0; }
  void SetColorCodes(bool on) { state_.colorCodes = on ? 1 : 0; }
  void Translate(int x, int y);
  void TranslateF(float x, float y);
  float GetTransX() const { return state_.transX; }
  float GetTransY() const { return state_.transY; }
  // Replaces the clip with the translated rectangle.
  void SetClipRect(int x, int y, int w, int h);
  void SetClipTRect(const TRect<int>& rect) { SetClipRect(rect.x, rect.y, rect.width, rect.height); }
  // Intersects the clip with the translated rectangle.
  void ClipRect(int x, int y, int w, int h);
  void ClearClipRect();
  const TRect<int>& GetClipRect() const { return state_.clip; }
  Image* GetDestination() const { return state_.destination; }
  const GraphicsState& GetState() const { return state_; }

  void FillRect(int x, int y, int w, int h);
  void FillTRect(const TRect<int>& r) { FillRect(r.x, r.y, r.width, r.height); }
  // An outline covering w + 1 by h + 1 pixels.
  void DrawRect(int x, int y, int w, int h);
  void DrawTRect(const TRect<int>& r) { DrawRect(r.x, r.y, r.width, r.height); }
  void DrawLine(int x1, int y1, int x2, int y2);
  void PolyFill(const TPoint<int>* points, int count, bool convex);

  void DrawImage(Image* image, int x, int y);
  // Nothing when the source reaches past the image.
  void DrawImageSrcRect(Image* image, int x, int y, const TRect<int>& src);
  void DrawImageF(Image* image, float x, float y, const TRect<int>& src);
  void DrawImageStretched(Image* image, int x, int y, int w, int h);
  void DrawImageStretchedSrc(Image* image, const TRect<int>& dest, const TRect<int>& src);
  // Centred on the point.
  void DrawImageMatrix(Image* image, const Matrix3& matrix, const TRect<int>& src, float x, float y);
  void DrawImageTransform(Image* image, Transform& transform, const TRect<int>& src, float x, float y);
  void DrawImageTransformF(Image* image, Transform& transform, const TRect<int>& src, float x, float y);
  void DrawImageTransformFull(Image* image, Transform& transform, float x, float y);
  // count triangles, three vertices each.
  void DrawTriangles(Image* image, const TriangleVertex* triangles, int count);
  // Nine-slice box: corners once, edges and centre repeated.
  void DrawImageBox(const TRect<int>& src, const TRect<int>& dest, Image* image);
  void DrawImageBoxFull(const TRect<int>& dest, Image* image);

  void DrawString(const std::string& text, int x, int y);
  // One line with "^RRGGBB" colour codes; answers its width. Justification 0
  // centres in width, 1 right-aligns, others leave x. A negative length means
  // to the end.
  int WriteString(const std::string& text, int x, int y, int width, int justification, bool draw, int start,
                  int length);
  // Answers the height used; spacing -1 means the font's line spacing.
  int WriteWordWrapped(const TRect<int>& rect, const std::string& text, int lineSpacing, int justification,
                       int* widest);
  // The same layout, measured without drawing.
  int GetWordWrappedHeight(int width, const std::string& text, int lineSpacing, int* widest);

 private:
  Color ImageColor() const;
  int WordWrap(const TRect<int>& rect, const std::string& text, int lineSpacing, int justification,
               int* widest, bool draw);
  void BltClipF(Image* image, float x, float y, const TRect<int>& src);

  GraphicsState state_;
  std::deque<GraphicsState> stack_;
};

}  // namespace Stage
