/*
 * Moves full-board rectangles by a clamped timer, either by changing their alpha or by sliding
 * them in from above and below. The base class advances the time, decides when a run is over and
 * hangs nodes under the scene node. The derived updates call it first, stop if the run is done,
 * and otherwise turn the progress into an alpha or a position. The constructors attach the nodes
 * and the destructors take them out, so an overlay stays in the scene for as long as its object
 * lives.
 */
#include "game/screens/screen_overlays.h"

#include <algorithm>
#include <cmath>

#include "engine/sgx/sgx_primitives.h"
#include "framework/view_rect.h"
#include "game/app/screen_size.h"

namespace {

// Anchor at the rectangle's top-left corner.
constexpr uint32_t kTopLeftAnchor = Orix::kAlignRightOfAnchor | Orix::kAlignBelowAnchor;

float Clamp(float value, float lo, float hi) {
  return std::max(lo, std::min(value, hi));
}

Orix::SGxRect* BoardRect(float depth) {
  return new Orix::SGxRect(Vector3(0.0f, 0.0f, depth), Vector3(Stage::kBoardWidth, Stage::kBoardHeight, depth),
                           Color(255, 255, 255, 255), kTopLeftAnchor);
}

}  // namespace

bool IsWhiteColorName(const std::string& colourName) {
  return colourName == "White";
}

// --- ColorRect --------------------------------------------------------------

ColorRect::ColorRect(Orix::SGxVecGroup* node, float duration)
    : node_(node), duration_(duration > 0.0f ? duration : 0.0f) {}

bool ColorRect::Update(float dt) {
  // The clamp returns the bounds themselves, which lets IsDone compare floats with ==. With a
  // duration of 0 the first update is already done.
  time_ = Clamp(time_ + static_cast<float>(direction_) * dt, 0.0f, duration_);
  return false;
}

bool ColorRect::IsDone() {
  if (direction_ == kForward) return time_ == duration_;
  if (direction_ == kBackward) return time_ == 0.0f;
  return false;
}

// The time is not rewound: a run covers the full duration only from 0, as on a new object or after
// a finished backward run.
void ColorRect::StartForward() {
  direction_ = kForward;
}

void ColorRect::StartBackward() {
  direction_ = kBackward;
  time_ = duration_;
}

float ColorRect::Progress() const {
  // A zero duration counts as complete, which also avoids dividing by 0.
  return duration_ > 0.0f ? Clamp(time_ / duration_, 0.0f, 1.0f) : 1.0f;
}

Orix::SGxNode* ColorRect::AddToNode(Orix::SGxNode* boardNode) {
  // The scene is laid out on the logical screen; the overlays on the board.
  Orix::SGxNode* added = new Orix::SGx2dScreenScale(
      boardNode, Vector2(static_cast<float>(ScreenSize::width) / Stage::kBoardWidth,
                         static_cast<float>(ScreenSize::height) / Stage::kBoardHeight));
  if (node_) node_->Add(added);
  return added;
}

void ColorRect::RemoveFromNode(Orix::SGxNode* added) {
  if (node_ && added) node_->Remove(added);
}

// --- Transition -------------------------------------------------------------

Transition::Transition(Orix::SGxVecGroup* node, const std::string& colourName, float duration)
    : ColorRect(node, duration) {
  rect_ = BoardRect(kDepth);
  // Alpha starts at 0 and only the alpha changes later; the colour name fixes the other channels
  // for good.
  color_ = new Orix::SGxDiffuseColor(rect_.get(), IsWhiteColorName(colourName) ? Color(255, 255, 255, 0)
                                                                                : Color(0, 0, 0, 0));
  position_ = new Orix::SGxPosition(color_.get(), Vector3(0.0f, 0.0f, kDepth));
  added_ = AddToNode(position_.get());
}

Transition::~Transition() {
  // The base class still holds the parent node here, since its members are released after this
  // body.
  RemoveFromNode(added_.get());
}

bool Transition::Update(float dt) {
  ColorRect::Update(dt);
  if (IsDone()) return true;
  // Example: 0.5 into a forward run of 2 the progress is 0.25, so alpha is 64.
  color_->color.a = static_cast<int32_t>(std::lround(255.0f * Progress()));
  return false;
}

void Transition::StartForward() {
  // The alpha is set at once so that a frame drawn before the next update does not show the
  // previous run's value.
  ColorRect::StartForward();
  color_->color.a = 0;
}

void Transition::StartBackward() {
  ColorRect::StartBackward();
  color_->color.a = 255;
}

// --- Borders ----------------------------------------------------------------

Borders::Borders(Orix::SGxVecGroup* node, const std::string& colourName, float duration)
    : ColorRect(node, duration) {
  const Color colour = IsWhiteColorName(colourName) ? Color(255, 255, 255, 255) : Color(0, 0, 0, 255);
  // Each bar is as large as the board and starts one board height away, just outside the edge it
  // enters from.
  top_ = MakeBar(colour, -Stage::kBoardHeight);
  bottom_ = MakeBar(colour, Stage::kBoardHeight);
  bottom_.added = AddToNode(bottom_.position.get());
  top_.added = AddToNode(top_.position.get());
}

Borders::Bar Borders::MakeBar(const Color& colour, float y) {
  Bar bar;
  bar.rect = BoardRect(kDepth);
  bar.color = new Orix::SGxDiffuseColor(bar.rect.get(), colour);
  bar.position = new Orix::SGxPosition(bar.color.get(), Vector3(0.0f, y, kDepth));
  return bar;
}

Borders::~Borders() {
  RemoveFromNode(top_.added.get());
  RemoveFromNode(bottom_.added.get());
}

bool Borders::Update(float dt) {
  ColorRect::Update(dt);
  if (IsDone()) return true;
  // Example: at half progress the travel is 112, so the top bar stands at -656 and the bottom one
  // at 656, each covering 112 units. At full travel 320 of the 768 units would stay open between
  // them.
  const float travel = kBarTravel * Progress();
  bottom_.position->pos.y = Clamp(Stage::kBoardHeight - travel, Stage::kBoardHeight - kBarTravel, Stage::kBoardHeight);
  top_.position->pos.y = -Stage::kBoardHeight + travel;
  return false;
}
