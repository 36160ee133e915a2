// Test doubles of the scene-graph tests: a render that records what reaches
// it, and leaves that record how the draw passes treat them.
#pragma once

#include <string>
#include <vector>

#include "engine/sgx/render.h"
#include "engine/sgx/sgx_context.h"
#include "engine/sgx/sgx_node.h"
#include "engine/sgx/sgx_psys.h"
#include "engine/sgx/sgx_sprite.h"

namespace sgxtest {

// One drawn leaf: who and at which context.
struct Drawn {
  std::string name;
  Orix::SGxContext ctx;
  // The render's clip at the moment of drawing, kept because a later SetClipRect would replace it.
  Stage::TRect<int> clipAtDraw;
};

// Keeps the colour, the colorize flag and the clip, and ignores the other state and drawing calls.
// It adds nothing to drawn itself; the node doubles below do that when they are drawn.
class RecordingRender : public Orix::Render {
 public:
  void SetLinearBlend(bool) override {}
  void SetColorizeImages(bool on) override { colorize = on; }
  bool GetColorizeImages() override { return colorize; }
  void SetColor(const Color& c) override { color = c; }
  Color GetColor() override { return color; }
  void SetDrawMode(int) override {}
  void SetFont(Stage::Font*) override {}
  // Returns the replaced rectangle so that a caller can restore it. A restore is logged in
  // clipChanges like any other change.
  Stage::TRect<int> SetClipRect(const Stage::TRect<int>& rect) override {
    Stage::TRect<int> old = clip;
    clip = rect;
    clipChanges.push_back(rect);
    return old;
  }
  void ClearClipRect() override {}
  Stage::TRect<int> GetClipRect() override { return clip; }
  void Begin() override {}
  void End() override {}
  void PushState() override {}
  void PopState() override {}
  void SetTranslation(const Vector2&) override {}
  void Translate(const Vector2&) override {}
  // Stays zero whatever was passed to SetTranslation or Translate.
  Vector2 GetTranslation() override { return {}; }
  void DrawLine(const Vector2&, const Vector2&) override {}
  void DrawRect(const Stage::TRect<int>&) override {}
  void FillRect(float, float, float, float) override {}
  void PolyFill(const Vector2*, int) override {}
  void DrawString(const std::string&, const Vector2&) override {}
  void DrawImage(Stage::Image*, const Vector2&, const Stage::TRect<int>&) override {}
  void DrawImageTransform(Stage::Image*, const Vector2&, float, const Vector2&,
                          const Stage::TRect<int>&) override {}
  void DrawImageStretched(Stage::Image*, const Stage::TRect<int>&) override {}
  void DrawGeometry(Stage::Image*, const Orix::GeometrySource&) override {}

  bool colorize = false;
  Color color;
  Stage::TRect<int> clip{0, 0, 480, 320};
  std::vector<Stage::TRect<int>> clipChanges;
  // In the order the leaves were drawn, so a test can check sorting.
  std::vector<Drawn> drawn;
};

class TestUserNode : public Orix::SGxUserNode {
 public:
  explicit TestUserNode(std::string nodeName, Vector3 nodeOffset = {})
      : name(std::move(nodeName)), offset(nodeOffset) {}
  // The cast is unchecked: this double may be drawn only with a RecordingRender. The same holds
  // for the sprite and particle doubles.
  void Draw(Orix::Render& render, const Orix::SGxContext& context) override {
    auto& target = static_cast<RecordingRender&>(render);
    target.drawn.push_back({name, context, target.clip});
  }
  void Update(float step) override { updates.push_back(step); }
  // Returns a public field, so a test can hide the node between passes.
  bool IsVisible() override { return visible; }
  Vector3 GetOffset() override { return offset; }

  std::string name;
  Vector3 offset;
  bool visible = true;
  std::vector<float> updates;
};

// A sprite without an image that records its draws, parameter updates and
// framer bindings.
class TestSprite : public Orix::SGxSprite {
 public:
  // The base gets no image, which works because Render is overridden and never draws one.
  explicit TestSprite(std::string spriteName, Vector3 spritePos = {})
      : Orix::SGxSprite(nullptr, false, false), name(std::move(spriteName)) {
    pos = spritePos;
  }
  void Render(Orix::Render& render, const Orix::SGxContext& context) override {
    auto& target = static_cast<RecordingRender&>(render);
    target.drawn.push_back({name, context, target.clip});
  }
  // Notes the step without calling the base version, so no parameters are advanced here.
  void UpdateParams(float step) override { updates.push_back(step); }
  // Key and anima are appended together and share an index. The intrusive pointer holds a
  // reference, so a recorded anima outlives its caller's.
  void BindFramerAnima(const std::string& key, Orix::AbstractAnima* anima) override {
    framerKeys.push_back(key);
    framerAnimas.emplace_back(anima);
  }

  std::string name;
  std::vector<float> updates;
  std::vector<std::string> framerKeys;
  std::vector<boost::intrusive_ptr<Orix::AbstractAnima>> framerAnimas;
};

// A particle system that lives for a given number of updates.
class TestPSys : public Orix::SGxPSys {
 public:
  // The base gets an empty definition, as the lifetime comes from lifeUpdates alone.
  TestPSys(std::string systemName, int lifeUpdates, int* destroyedCount = nullptr)
      : Orix::SGxPSys(Orix::particle_system_definition(), {}, 0.0f, {}),
        name(std::move(systemName)),
        life(lifeUpdates),
        destroyed(destroyedCount) {}
  // Lets a test see when the last reference is dropped; the counter must outlive the system.
  ~TestPSys() override {
    if (destroyed) ++*destroyed;
  }
  bool IsFinished() override { return life <= 0; }
  Vector2 GetEmitterPos() override { return emitter; }
  // Returns whether the system lives on. With a life of 2 the first call leaves 1 and returns
  // true, the second leaves 0 and returns false, and IsFinished is then true. The step is ignored,
  // so life counts calls and not seconds.
  bool Update(float, const Orix::SGxContext& context) override {
    updatedAt = context.pos;
    return --life > 0;
  }
  bool HasParticles() override { return hasParticles; }
  void Render(Orix::Render& render, const Orix::SGxContext& context) override {
    auto& target = static_cast<RecordingRender&>(render);
    target.drawn.push_back({name, context, target.clip});
  }

  std::string name;
  int life;
  // Not owned, and null when the test does not count destructions.
  int* destroyed;
  Vector2 emitter{0.0f, 0.0f};
  bool hasParticles = true;
  // Position of the context in the latest Update, which shows where the system was placed.
  Vector3 updatedAt;
};

}  // namespace sgxtest
