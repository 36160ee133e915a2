/*
 * Fades captions in and out by moving alpha_ at rate_ units a second and writing it into the
 * colour node. MoveText::Update is a small state machine on alpha_: at 0 it takes the next text
 * from the queue, at 255 it counts the hold, and in between it just fades. The sign of rate_ gives
 * the direction, so Skip and the end of a hold merely turn it negative.
 */
#include "game/screens/cutscene_texts.h"

#include <algorithm>
#include <cmath>

#include "game/app/screen_size.h"
#include "game/screens/menus_widgets.h"

namespace {

constexpr int kStaticTextY = 155;  // on the 768-high board
constexpr int kMovingTextY = 572;
constexpr float kMovingTextYRetina = 480.0f;
constexpr const char* kStaticFont = "FONT_PARALLAX_STATIC_TEXT";
constexpr const char* kMovingFont = "FONT_PARALLAX_MOVING_TEXT";

// A fade ends on exactly 0.0 or 255.0, which is why MoveText::Update can compare alpha_ with ==.
float ClampAlpha(float alpha) {
  return std::max(0.0f, std::min(alpha, 255.0f));
}

}  // namespace

// --- StaticText -------------------------------------------------------------

StaticText::StaticText(Orix::SGxVecGroup* node) : node_(node) {}

StaticText::~StaticText() {
  RemoveRecord(record_);
}

void StaticText::RemoveAll() {
  RemoveRecord(record_);
}

void StaticText::SetTexts(const std::vector<std::string>& texts) {
  texts_ = texts;
}

void StaticText::ShowText(TextRecord& record, const std::string& text, const char* fontId, float y) {
  RemoveRecord(record);
  record.text = new Orix::SGxWrappedText(text, 0);
  record.color = new Orix::SGxDiffuseColor(record.text.get(), Color(255, 255, 255, 255));
  record.position = new Orix::SGxPosition(new Orix::SGxFont(record.color.get(), MenuFont(fontId)),
                                          Vector3(static_cast<float>(ScreenSize::width / 2), y, kDepth));
  if (node_) node_->Add(record.position.get());
}

void StaticText::RemoveRecord(TextRecord& record) {
  if (node_ && record.position) node_->Remove(record.position.get());
  record = TextRecord();
}

void StaticText::SetRecordAlpha(TextRecord& record, float alpha) {
  if (record.color) record.color->color.a = static_cast<int32_t>(std::lround(alpha));
}

bool StaticText::Update(float dt) {
  if (!texts_.empty()) {
    ShowText(record_, texts_.front(), kStaticFont,
             static_cast<float>(ScreenSize::height * kStaticTextY / ScreenSize::kDesignHeight));
    texts_.clear();
  }
  const float a = ClampAlpha(alpha_ + dt * rate_);
  if (a == alpha_) return false;
  alpha_ = a;
  SetRecordAlpha(record_, alpha_);
  return false;
}

// --- MoveText ---------------------------------------------------------------

MoveText::MoveText(Orix::SGxVecGroup* node) : StaticText(node) {}

// This record_ is MoveText's own; the private one of StaticText is cleared by the base destructor.
MoveText::~MoveText() {
  RemoveRecord(record_);
}

void MoveText::RemoveAll() {
  RemoveRecord(record_);
}

void MoveText::SetTexts(const std::vector<std::string>& texts, float letterCoeff) {
  queue_.assign(texts.begin(), texts.end());
  letterCoeff_ = letterCoeff;
}

// A skip during the hold needs no special case: the timer restarts, but the negative rate pulls
// alpha_ below 255 in the next Update, and the hold branch is left.
void MoveText::Skip() {
  holdTimer_ = 0.0f;
  rate_ = -std::fabs(std::trunc(rate_));
}

bool MoveText::Update(float dt) {
  if (queue_.empty() && alpha_ == 0.0f) return true;
  if (alpha_ == 0.0f) {
    // A new text begins; the previous one leaves the scene.
    const std::string text = queue_.front();
    RemoveAll();
    const float y = ScreenSize::retina
                        ? kMovingTextYRetina
                        : static_cast<float>(ScreenSize::height * kMovingTextY / ScreenSize::kDesignHeight);
    ShowText(record_, text, kMovingFont, y);
    // 40 bytes at a letterCoeff_ of 0.05 are held for 2 seconds; an empty text leaves holdTime_ as
    // it was.
    if (!text.empty()) holdTime_ = static_cast<float>(text.size()) * letterCoeff_;
    queue_.pop_front();
    holdTimer_ = 0.0f;
    rate_ = std::fabs(std::trunc(rate_));
    // An empty text is a pause of the previous hold, without a fade.
    if (text.empty()) alpha_ = 255.0f;
  } else if (alpha_ == 255.0f) {
    holdTimer_ = std::max(std::min(holdTimer_ + dt, holdTime_), 0.0f);
    if (holdTimer_ >= holdTime_) {
      holdTimer_ = 0.0f;
      rate_ = -std::fabs(std::trunc(rate_));
      // Without visible text there is nothing to fade, so alpha_ drops to 0 and the next Update
      // takes the next text.
      if (!record_.text || record_.text->text.empty()) alpha_ = 0.0f;
    }
  }
  alpha_ = ClampAlpha(alpha_ + dt * rate_);
  SetRecordAlpha(record_, alpha_);
  return false;
}
