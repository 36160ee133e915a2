// Parameters that extend a sprite: a tiler, movers, a rotater, framers that
// pick the shown frame (from a speed, or from animas with an optional
// crossfade to the next frame), a colour and a scale. Visitors tell the
// kinds apart; the draw-sort pass updates them, the render pass collects them.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <boost/noncopyable.hpp>
#include <cstdint>
#include <string>

#include "engine/sgx/anima_key_framed.h"
#include "engine/sgx/anima_tuple.h"
#include "engine/sgx/animator.h"
#include "engine/vector.h"
#include "framework/color.h"
#include "framework/gc_refable.h"
#include "framework/stage_rect.h"

namespace Orix {

class AnyProperties;
class SGxSprite;
class SGxSpriteParamVisitor;

// The debug switch of crossfades ("cm:app.switchCrossfade"); on at start.
extern bool gCrossfadeEnabled;
// The application properties a framer binding reads "DisableCrossfade"
// from; none at start.
void SetSpriteProperties(const AnyProperties* properties);
// True when those properties say "DisableCrossfade" is true.
bool IsCrossfadeDisabledByProperty();

class SGxSpriteParam : public GCRefable {
 public:
  virtual void OnAttach(SGxSprite& /*sprite*/) {}
  virtual void OnDetach(SGxSprite& /*sprite*/) {}
  virtual void Accept(SGxSpriteParamVisitor& visitor) = 0;
};

using SGxSpriteParamPtr = boost::intrusive_ptr<SGxSpriteParam>;

class SGxSpriteTiler : public SGxSpriteParam {
 public:
  SGxSpriteTiler(const Stage::TRect<int>& tiledArea, float spaceX, float spaceY, bool useScissor)
      : area(tiledArea), spacingX(spaceX), spacingY(spaceY), scissor(useScissor) {}
  void Accept(SGxSpriteParamVisitor& visitor) override;

  Stage::TRect<int> area;
  float spacingX;
  float spacingY;
  bool scissor;
};

class SGxSpriteMover : public SGxSpriteParam {
 public:
  void Accept(SGxSpriteParamVisitor& visitor) override;
  virtual void Update(SGxSprite& sprite, float step) = 0;
};

class SGxSpriteRotater : public SGxSpriteParam {
 public:
  void Accept(SGxSpriteParamVisitor& visitor) override;
  virtual void Update(SGxSprite& sprite, float step) = 0;
  virtual float GetAngle() = 0;
};

// Swings the sprite about a pivot: sawtooth (mode 1), triangle (2) or
// raised cosine (3) over the period; other modes hold still.
class SGxSimpleSpriteRotater : public SGxSpriteRotater {
 public:
  SGxSimpleSpriteRotater(float swingAmplitude, float startFraction)
      : current(swingAmplitude * startFraction), amplitude(swingAmplitude), start(startFraction) {}
  void Update(SGxSprite& sprite, float step) override;
  float GetAngle() override { return current; }

  float current;
  float amplitude;
  float start;
  float period = 1.0f;
  int mode = 0;
  Vector2 pivot;
  bool pivotReady = false;
  float time = 0.0f;
};

class SGxSpriteFramer : public SGxSpriteParam {
 public:
  void Accept(SGxSpriteParamVisitor& visitor) override;
  virtual void Update(SGxSprite& sprite, float step) = 0;
  virtual void SetTime(float /*time*/) {}
  virtual void SetSpeed(float /*speed*/) {}
};

// Frames at a speed in frames per second, bounded like an anima's time.
class SGxSpriteSimpleFramer : public SGxSpriteFramer {
 public:
  SGxSpriteSimpleFramer(float framesPerSecond, int bound) : boundMode(bound), speed(framesPerSecond) {}
  void Update(SGxSprite& sprite, float step) override;
  void SetTime(float value) override { time = value; }
  void SetSpeed(float value) override { speed = value; }

  int boundMode;
  float time = 0.0f;
  float speed;
  float frame = 0.0f;
};

// Frames driven by frame animas through an animator.
class FramerWrapper : public SGxSpriteFramer {
 public:
  FramerWrapper() : animator(new SGxAnimator<FrameTuple>) {}
  void OnAttach(SGxSprite& sprite) override;
  void Update(SGxSprite& sprite, float step) override;

  boost::intrusive_ptr<SGxAnimator<FrameTuple>> animator;
  int frameCount = 0;

 protected:
  // The animas' (current, next, fraction); false when their weight is 0.
  bool Evaluate(float step, FrameTuple& value);
};

class CrossfadeFramerWrapper : public FramerWrapper {
 public:
  enum Mode : int { kRenderTarget = 0, kSimple = 1, kOff = 2, kAdditive = 3 };

  explicit CrossfadeFramerWrapper(int crossfadeMode) : mode(crossfadeMode) {}
  void OnAttach(SGxSprite& sprite) override;
  void OnDetach(SGxSprite& sprite) override;
  void Update(SGxSprite& sprite, float step) override;

  int lo = -1;
  int hi = -1;
  int weight = -1;
  int mode;
};

// A float anima read as a frame number: (current, next, fraction) over the
// frames its keys span.
class FrameAnima : public AnimaOf<FrameTuple> {
 public:
  FrameAnima(AbstractAnima* frameNumbers, int frameCount);
  float GetValue(float step, FrameTuple& out) override;
  bool ReadKeyFrames(VFS::IOArchive& /*archive*/) override { return false; }

  int first = 0;
  int count = 0;
  boost::intrusive_ptr<AbstractAnima> wrapped;
};

class SGxSpriteColor : public SGxSpriteParam {
 public:
  explicit SGxSpriteColor(const Color& tint) : color(tint) {}
  void Accept(SGxSpriteParamVisitor& visitor) override;

  Color color;
};

class SGxSpriteScale : public SGxSpriteParam {
 public:
  explicit SGxSpriteScale(const Vector2& factor) : scale(factor) {}
  void Accept(SGxSpriteParamVisitor& visitor) override;
  void SetScale(const Vector2& factor) { scale = factor; }
  Vector2 GetScale() const { return scale; }
  void Update(SGxSprite& /*sprite*/, float /*step*/) {}

  Vector2 scale;
};

class SGxSpriteParamVisitor : private boost::noncopyable {
 public:
  virtual ~SGxSpriteParamVisitor() = default;
  virtual void Visit(SGxSpriteParam& /*param*/) {}
  virtual void VisitTiler(SGxSpriteTiler& param) { Visit(param); }
  virtual void VisitMover(SGxSpriteMover& param) { Visit(param); }
  virtual void VisitRotater(SGxSpriteRotater& param) { Visit(param); }
  virtual void VisitFramer(SGxSpriteFramer& param) { Visit(param); }
  virtual void VisitColor(SGxSpriteColor& param) { Visit(param); }
  virtual void VisitScale(SGxSpriteScale& param) { Visit(param); }
  virtual void VisitOther(SGxSpriteParam& param) { Visit(param); }
};

// One parameter of each kind; a later one of a kind replaces an earlier one.
class SGxSpriteParamAccum : public SGxSpriteParamVisitor {
 public:
  void VisitTiler(SGxSpriteTiler& param) override { tiler = &param; }
  void VisitMover(SGxSpriteMover& param) override { mover = &param; }
  void VisitFramer(SGxSpriteFramer& param) override { framer = &param; }
  void VisitRotater(SGxSpriteRotater& param) override { rotater = &param; }
  void VisitColor(SGxSpriteColor& param) override { color = &param; }
  void VisitScale(SGxSpriteScale& param) override { scale = &param; }

  boost::intrusive_ptr<SGxSpriteTiler> tiler;
  boost::intrusive_ptr<SGxSpriteMover> mover;
  boost::intrusive_ptr<SGxSpriteFramer> framer;
  boost::intrusive_ptr<SGxSpriteRotater> rotater;
  boost::intrusive_ptr<SGxSpriteColor> color;
  boost::intrusive_ptr<SGxSpriteScale> scale;
};

// Advances movers, rotaters, framers and scales by the step.
class SGxSpriteParamUpdater : public SGxSpriteParamVisitor {
 public:
  SGxSpriteParamUpdater(SGxSprite& target, float frameStep) : sprite(target), step(frameStep) {}
  void VisitMover(SGxSpriteMover& param) override { param.Update(sprite, step); }
  void VisitRotater(SGxSpriteRotater& param) override { param.Update(sprite, step); }
  void VisitFramer(SGxSpriteFramer& param) override { param.Update(sprite, step); }
  void VisitScale(SGxSpriteScale& param) override { param.Update(sprite, step); }

  SGxSprite& sprite;
  float step;
};

}  // namespace Orix
