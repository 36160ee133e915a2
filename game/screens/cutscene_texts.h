// The captions of a cut-scene's scene. StaticText fades in one caption near
// the top that stays; MoveText shows its queue of texts near the bottom one
// after the other, each fading in, held for a time that grows with its
// length, and fading out. Alpha is the state: 0 hidden, 255 fully shown.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <deque>
#include <string>
#include <vector>

#include "engine/sgx/sgx_node.h"
#include "engine/sgx/sgx_text_nodes.h"

// One caption in the scene: position -> font -> colour -> wrapped text.
struct TextRecord {
  boost::intrusive_ptr<Orix::SGxPosition> position;
  boost::intrusive_ptr<Orix::SGxDiffuseColor> color;
  boost::intrusive_ptr<Orix::SGxWrappedText> text;
};

class StaticText {
 public:
  static constexpr float kRate = 200.0f;  // alpha units per second
  static constexpr float kDepth = -501.0f;

  // The node is the scene step's own group; the texts hang under it.
  explicit StaticText(Orix::SGxVecGroup* node);
  virtual ~StaticText();
  StaticText(const StaticText&) = delete;
  StaticText& operator=(const StaticText&) = delete;

  // Takes the caption out of the node.
  virtual void RemoveAll();
  // Replaces the texts waiting to be shown. One caption is shown; further
  // texts of the same scene are left out.
  virtual void SetTexts(const std::vector<std::string>& texts);
  // Shows what waits and fades it in; a static text never ends: false.
  virtual bool Update(float dt);

  float GetAlpha() const { return alpha_; }
  const TextRecord& GetRecord() const { return record_; }

 protected:
  // Builds the record's nodes for the text and hangs them under the node.
  void ShowText(TextRecord& record, const std::string& text, const char* fontId, float y);
  void RemoveRecord(TextRecord& record);
  static void SetRecordAlpha(TextRecord& record, float alpha);

  boost::intrusive_ptr<Orix::SGxVecGroup> node_;
  float alpha_ = 0.0f;
  float rate_ = kRate;
  std::vector<std::string> texts_;

 private:
  TextRecord record_;
};

class MoveText : public StaticText {
 public:
  static constexpr float kFirstHoldTime = 0.5f;

  explicit MoveText(Orix::SGxVecGroup* node);
  ~MoveText() override;

  void RemoveAll() override;
  // True once every text was shown and the last one has faded out.
  bool Update(float dt) override;
  // Replaces the queue; letterCoeff is the hold in seconds per byte.
  virtual void SetTexts(const std::vector<std::string>& texts, float letterCoeff);
  using StaticText::SetTexts;
  // Fades the current text out now (a text fading in turns back).
  virtual void Skip();

  // The last text has started: nothing is left in the queue.
  bool IsQueueEmpty() const { return queue_.empty(); }
  float GetHoldTime() const { return holdTime_; }
  const TextRecord& GetMovingRecord() const { return record_; }

 private:
  std::deque<std::string> queue_;
  float letterCoeff_ = 0.0f;
  TextRecord record_;
  float holdTime_ = kFirstHoldTime;
  float holdTimer_ = 0.0f;
};
