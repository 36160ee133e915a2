// A started character dialog: one segment per speaker, played one after
// another. A segment moves the speaker's picture in, fades its text window in,
// keeps it for the text's time and moves and fades everything out; the next
// speaker comes in while the one before fades out. Times are in seconds.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <string>
#include <vector>

#include "engine/sgx/sgx_node.h"
#include "engine/sgx/sgx_widget.h"
#include "framework/gc_refable.h"
#include "game/screens/dialog_files.h"
#include "game/screens/text_node.h"

namespace GameDialog {

// The scene file a dialog file's "ComplexObjFileName" names: from the
// dialog's own folder when it is a bare name or starts with "./" or "../",
// else from the content's root.
std::string DialogSceneFile(const std::string& dialogFile, const std::string& scene);
// Whether the scene holds the node a Character's "path" names: one placed
// there, which the dialog moves, or one of that name without a place of its
// own, which moves with the scene (as the scene moves without either).
bool SceneHasCharacterNode(Orix::SGxNode* scene, const std::string& nodePath);

class Monolog : public GCRefable, public Orix::SGxWidget<Stage::Widget, Orix::SGxWidgetBase> {
 public:
  enum State : int { kWaiting = 0, kAppearing = 1, kShowing = 2, kDisappearing = 3, kDone = 4 };

  Monolog(const SpeakerDesc& speaker, const std::string& sceneFile, const std::string& nodePath);
  ~Monolog() override;

  // A = fade-in (and fade-out) time, B = show end; the whole runs A + B.
  void SetTimes(float appear, float showEnd);
  int GetState() const;
  // Forward to the fade-out: with mirror it starts at the alpha the fade-in reached.
  void SkipToEnd(bool mirror);
  // Advances the clock and places the picture and the text; false when done.
  using Stage::Widget::Update;
  bool Update(float seconds);
  void Start() { started_ = true; }
  bool IsStarted() const { return started_; }
  bool IsTutorial() const { return !speaker_.texts.empty() && speaker_.texts.front().tutorial; }
  // Whether the dialog's scene file was read, to draw the speaker's picture.
  bool HasCharacterScene() const { return characterScene_ != nullptr; }
  // Whether the scene file holds a placed node of the speaker's name.
  bool HasCharacterNode() const { return namedNode_; }

  void Draw(Stage::Graphics* g) override;
  bool IsPointVisible(int, int) override { return false; }

  float GetClock() const { return t_; }
  int GetAlpha() const { return alpha_; }
  const float* GetPosition() const { return position_; }
  const Color& GetColour() const { return colour_; }
  const SpeakerDesc& GetSpeaker() const { return speaker_; }
  // The shown text node (the first), or null before the first update.
  CTextNode* GetShownText() const;
  const std::vector<boost::intrusive_ptr<CTextNode>>& GetTextNodes() const { return textNodes_; }

 private:
  std::vector<boost::intrusive_ptr<CTextNode>> textNodes_;
  Orix::SGxNodePtr characterScene_;
  Orix::SGxDiffuseColor* diffuse_ = nullptr;   // in characterScene_
  Orix::SGxPosition* characterPos_ = nullptr;  // the speaker's node in the scene
  boost::intrusive_ptr<Orix::SGxVecGroup> textGroup_;
  SpeakerDesc speaker_;
  float t_ = 0.0f;
  float appear_ = 0.0f;
  float showEnd_ = 0.0f;
  float total_ = 0.0f;
  std::string sceneFile_;
  std::string nodePath_;
  bool started_ = false;
  bool namedNode_ = false;
  // Where the last update placed things.
  float position_[2] = {0.0f, 0.0f};
  Color colour_;
  int alpha_ = 0;
};

class CDialog : public GCRefable, public Orix::SGxWidget<Stage::Widget, Orix::SGxWidgetBase> {
 public:
  static constexpr float kTapGuard = 1.0f;

  CDialog(const DialogDesc& description, bool noTapEnd);
  ~CDialog() override;

  void Draw(Stage::Graphics* g) override;
  void UpdateF(float hundredths) override;
  bool IsPointVisible(int, int) override { return false; }
  void Build(const DialogDesc& description);
  void Clear();
  // Dialogs report nothing under any point.
  const void* HitTest(int, int) const { return nullptr; }

  // The current segment (the first neither disappearing nor done) skips to
  // its end unless queryOnly; true when no other such segment follows it.
  bool Skip(bool queryOnly, bool mirror);
  // Every segment straight to its end.
  void SkipAllToEnd();
  bool HasUnfinishedSegments() const;
  bool IsOnLastSegment() const;
  bool IsTutorial() const { return !segments_.empty() && segments_.front()->IsTutorial(); }
  // The text now being shown (that of the current segment, the first neither
  // disappearing nor done) is a tutorial text, which lets taps reach the scene.
  bool CurrentTextPassesClicks() const;

  const std::string& GetName() const { return description_.name; }
  const DialogDesc& GetDescription() const { return description_; }
  bool GetNoTapEnd() const { return noTapEnd_; }
  float GetTapGuard() const { return tapGuard_; }
  const std::vector<boost::intrusive_ptr<Monolog>>& GetSegments() const { return segments_; }
  bool HasBackdrop() const { return backdrop_ != nullptr; }

 private:
  DialogDesc description_;
  std::vector<boost::intrusive_ptr<Monolog>> segments_;
  Orix::SGxNodePtr backdrop_;
  bool noTapEnd_ = false;
  float tapGuard_ = 0.0f;
};

boost::intrusive_ptr<CDialog> CreateDialog(const DialogDesc& description, bool noTapEnd);

}  // namespace GameDialog
