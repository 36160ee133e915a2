// The overlays of the cut-scene's fade and letterbox steps: Transition, one
// rectangle over the whole board whose alpha runs between 0 and 255, and
// Borders, two bars that slide into the board from above and below and out
// again. Both run a timer forward (0 to the duration) or backward. Their
// nodes are laid out on the 1024 x 768 board and hang, under a scale to the
// logical screen, below the node they are given.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <string>

#include "engine/sgx/sgx_node.h"

namespace Orix {
class SGxRect;
}

class ColorRect {
 public:
  static constexpr int kForward = 1;
  static constexpr int kBackward = -1;

  // A negative duration counts as 0, so that a run always ends.
  ColorRect(Orix::SGxVecGroup* node, float duration);
  virtual ~ColorRect() = default;
  ColorRect(const ColorRect&) = delete;
  ColorRect& operator=(const ColorRect&) = delete;

  // Advances the timer in its direction, held in [0, duration]. False.
  virtual bool Update(float dt);
  // The timer has reached the end of its direction.
  virtual bool IsDone();
  virtual void StartForward();
  virtual void StartBackward();

  float GetTime() const { return time_; }
  float GetDuration() const { return duration_; }
  int GetDirection() const { return direction_; }
  // Only for a direction the program never sets (tests of the done rule).
  void SetDirection(int direction) { direction_ = direction; }

 protected:
  // Where the run stands, 0..1.
  float Progress() const;
  // Hangs a board-laid node under the node, through the scale to the screen.
  Orix::SGxNode* AddToNode(Orix::SGxNode* boardNode);
  void RemoveFromNode(Orix::SGxNode* added);

  boost::intrusive_ptr<Orix::SGxVecGroup> node_;
  float duration_;
  float time_ = 0.0f;
  int direction_ = kForward;
};

// "White" (exactly) selects white; every other name black.
bool IsWhiteColorName(const std::string& colourName);

class Transition : public ColorRect {
 public:
  static constexpr float kDepth = -999.0f;

  Transition(Orix::SGxVecGroup* node, const std::string& colourName, float duration);
  ~Transition() override;

  // Done: true, and the alpha stays as the last update left it.
  bool Update(float dt) override;
  void StartForward() override;
  void StartBackward() override;

  int GetAlpha() const { return color_->color.a; }
  const Orix::SGxDiffuseColor* GetColorLink() const { return color_.get(); }

 private:
  boost::intrusive_ptr<Orix::SGxRect> rect_;
  boost::intrusive_ptr<Orix::SGxDiffuseColor> color_;
  boost::intrusive_ptr<Orix::SGxPosition> position_;
  boost::intrusive_ptr<Orix::SGxNode> added_;
};

class Borders : public ColorRect {
 public:
  static constexpr float kDepth = -1000.0f;
  static constexpr float kBarTravel = 224.0f;

  Borders(Orix::SGxVecGroup* node, const std::string& colourName, float duration);
  ~Borders() override;

  // Done: true, and the bars stay where the last update left them.
  bool Update(float dt) override;

  float GetTopY() const { return top_.position->pos.y; }
  float GetBottomY() const { return bottom_.position->pos.y; }
  const Orix::SGxDiffuseColor* GetColorLink() const { return top_.color.get(); }

 private:
  struct Bar {
    boost::intrusive_ptr<Orix::SGxRect> rect;
    boost::intrusive_ptr<Orix::SGxDiffuseColor> color;
    boost::intrusive_ptr<Orix::SGxPosition> position;
    boost::intrusive_ptr<Orix::SGxNode> added;
  };
  Bar MakeBar(const Color& colour, float y);

  Bar top_;
  Bar bottom_;
};
