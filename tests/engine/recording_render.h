// A render interface that records what leaves ask it to draw, with the
// colour, draw mode and colourising in force at each call.
#pragma once

#include <string>
#include <vector>

#include "engine/sgx/render.h"

namespace scenetest {

// One recorded call with a copy of the state at that moment, so later setter calls do not change
// it. The image and font pointers are borrowed.
struct DrawCall {
  std::string op;  // "line", "fill", "poly", "string", "image", "transform", "stretched"
  Vector2 a, b;    // points, or position and size
  std::string text;
  Stage::Image* image = nullptr;
  Stage::TRect<int> src{0, 0, 0, 0};
  float angle = 0.0f;
  Color color;
  int drawMode = 0;
  bool colorize = false;
  Stage::Font* font = nullptr;
};

// The setters keep the current state, and Record copies it into a new entry of calls. Nothing is
// rasterised, so a test compares the entries with what it expects.
class RecordingRender : public Orix::Render {
 public:
  void SetLinearBlend(bool) override {}
  void SetColorizeImages(bool on) override { colorize_ = on; }
  bool GetColorizeImages() override { return colorize_; }
  void SetColor(const Color& color) override { color_ = color; }
  Color GetColor() override { return color_; }
  // Modes other than 0 and 1 are ignored and the earlier mode stays in force.
  void SetDrawMode(int mode) override {
    if (mode == 0 || mode == 1) drawMode_ = mode;
  }
  void SetFont(Stage::Font* font) override { font_ = font; }
  // Hands back the rectangle it replaces, so a caller can restore it later; that restoring call is
  // added to clips as well. ClearClipRect resets the clip without adding an entry.
  Stage::TRect<int> SetClipRect(const Stage::TRect<int>& rect) override {
    const Stage::TRect<int> previous = clip_;
    clip_ = rect;
    clips.push_back(rect);
    return previous;
  }
  void ClearClipRect() override { clip_ = {0, 0, 0x7FFFFFFF, 0x7FFFFFFF}; }
  Stage::TRect<int> GetClipRect() override { return clip_; }
  void Begin() override {}
  void End() override {}
  // Pushes and pops are counted so a test can check that they balance. Colour, font, clip and
  // translation are not saved or restored.
  void PushState() override { ++pushes; }
  void PopState() override { ++pops; }
  // The translation is kept for GetTranslation alone and is not added to recorded points, which
  // stay as the caller passed them.
  void SetTranslation(const Vector2& t) override { translation_ = t; }
  void Translate(const Vector2& d) override { translation_ = {translation_.x + d.x, translation_.y + d.y}; }
  Vector2 GetTranslation() override { return translation_; }
  void DrawLine(const Vector2& a, const Vector2& b) override { Record("line", a, b); }
  void DrawRect(const Stage::TRect<int>& r) override {
    Record("rect", Vector2(static_cast<float>(r.x), static_cast<float>(r.y)),
           Vector2(static_cast<float>(r.width), static_cast<float>(r.height)));
  }
  void FillRect(float x, float y, float w, float h) override { Record("fill", {x, y}, {w, h}); }
  // Keeps the first and last point only, and records nothing for an empty polygon, where
  // points[count - 1] would read before the array.
  void PolyFill(const Vector2* points, int count) override {
    if (count > 0) Record("poly", points[0], points[count - 1]);
  }
  void DrawString(const std::string& text, const Vector2& pos) override {
    Record("string", pos, {}).text = text;
  }
  void DrawImage(Stage::Image* image, const Vector2& centre, const Stage::TRect<int>& src) override {
    DrawCall& call = Record("image", centre, {});
    call.image = image;
    call.src = src;
  }
  void DrawImageTransform(Stage::Image* image, const Vector2& pos, float angle, const Vector2& scale,
                          const Stage::TRect<int>& src) override {
    DrawCall& call = Record("transform", pos, scale);
    call.image = image;
    call.src = src;
    call.angle = angle;
  }
  void DrawImageStretched(Stage::Image* image, const Stage::TRect<int>& dest) override {
    Record("stretched", Vector2(static_cast<float>(dest.x), static_cast<float>(dest.y)),
           Vector2(static_cast<float>(dest.width), static_cast<float>(dest.height)))
        .image = image;
  }
  void DrawGeometry(Stage::Image*, const Orix::GeometrySource&) override { Record("geometry", {}, {}); }

  std::vector<DrawCall> calls;
  std::vector<Stage::TRect<int>> clips;
  int pushes = 0;
  int pops = 0;

 private:
  // Returns the stored entry so that the caller can fill in what its kind of call adds, such as
  // text, image or angle. The reference holds only until the next Record, since push_back may move
  // the entries.
  DrawCall& Record(const char* op, const Vector2& a, const Vector2& b) {
    DrawCall call;
    call.op = op;
    call.a = a;
    call.b = b;
    call.color = color_;
    call.drawMode = drawMode_;
    call.colorize = colorize_;
    call.font = font_;
    calls.push_back(call);
    return calls.back();
  }

  Color color_{0, 0, 0, 255};
  int drawMode_ = 0;
  bool colorize_ = false;
  Stage::Font* font_ = nullptr;
  // The largest int as width and height stands for no clipping, the same value ClearClipRect sets.
  Stage::TRect<int> clip_{0, 0, 0x7FFFFFFF, 0x7FFFFFFF};
  Vector2 translation_;
};

}  // namespace scenetest
