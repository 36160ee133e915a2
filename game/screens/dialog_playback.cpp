/*
 * Turns a dialog description into a row of timed segments and plays them against a clock.
 * CDialog::Build makes one Monolog per speaker, loading the character scene and the text windows
 * up front. CDialog::UpdateF then starts, advances and drops the segments in order. Each Monolog
 * derives its state from its clock alone, so skipping just moves that clock forward and the next
 * update does the rest. A segment needs SetTimes and then Start before its first Update, and Build
 * and UpdateF keep that order.
 */
#include "game/screens/dialog_playback.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/resource_manager.h"
#include "engine/sgx/sgx_node_find.h"
#include "engine/sgx/sgx_sprite.h"
#include "framework/app_base.h"
#include "framework/image.h"
#include "framework/path_utils.h"
#include "framework/view_rect.h"
#include "game/app/screen_size.h"
#include "game/app/shared_resources.h"
#include "game/screens/menus_widgets.h"
#include "game/screens/window_frames.h"
#include "platform/kd_string.h"

namespace GameDialog {
namespace {

constexpr float kTextDepth = -1100.0f;
constexpr float kBackdropDepth = -1099.0f;
const Color kWhite{255, 255, 255, 255};

// The node of the scene that a "<node>/<property>" path names, as T.
template <class T>
T* FindProperty(Orix::SGxNode* root, const std::string& node, const char* property) {
  // The cast gives null both when nothing is found and when the node found is of another type, so
  // callers test one result for either case.
  std::string path = node + "/" + property;
  int limit = Orix::SGxNodeFindHelper::kDefaultLimit;
  return dynamic_cast<T*>(Orix::SGxNodeFindHelper::Find(root, path, limit));
}

// Looks for a node of one name (letter case ignored), whatever lies below it.
class NamedNodeFinder : public Orix::SGxSimpleVisitor {
 public:
  // The finder keeps a reference to the name, not a copy, so the string must outlive it.
  explicit NamedNodeFinder(const std::string& name) : name_(name) {}
  void VisitName(Orix::SGxName& link) override {
    // Without this return, a later name that does not match would set found back to false.
    if (found) return;
    found = strCaseCompare(link.name.c_str(), name_.c_str()) == 0;
    if (!found) Orix::SGxSimpleVisitor::VisitLink(link);
  }
  bool found = false;

 private:
  const std::string& name_;
};

// -1, 0 or +1: which way from pos the window's centre lies for the anchor.
int AnchorSide(int anchor, int before, int after) {
  // The result is multiplied by half the window's size. With x 100 and a window 300 wide, a left
  // anchor puts the centre at 250, a right anchor at -50, and neither at 100. If both flags are
  // set, the first one wins.
  if (anchor & before) return 1;
  if (anchor & after) return -1;
  return 0;
}

int RoundAlpha(float f) {
  // Clamps first, then rounds halves up: 0.5 gives 127.5 and so 128, and 1.2 gives 255.
  return static_cast<int>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

// A scene the dialog file names from its own folder ("keeper_scene.xml",
// "../../Demo/Hall/Dialogs/keeper_scene.xml") is looked for from there; any
// other name ("res/characters/Characters.xml") from the content's root. A
// name that climbs above the root keeps its ".." and is refused on opening.
std::string DialogSceneFile(const std::string& dialogFile, const std::string& scene) {
  const bool fromDialog =
      scene.find('/') == std::string::npos || scene.rfind("./", 0) == 0 || scene.rfind("../", 0) == 0;
  // An empty name also counts as having no slash, so it is returned here before it could be joined
  // to the dialog's folder. The Monolog constructor reads an empty name as "no picture".
  if (scene.empty() || !fromDialog) return scene;
  return Stage::GetPathFrom(scene, Stage::GetFileDir(dialogFile, true));
}

bool SceneHasCharacterNode(Orix::SGxNode* scene, const std::string& nodePath) {
  if (scene == nullptr) return false;
  if (FindProperty<Orix::SGxPosition>(scene, nodePath, "Position") != nullptr) return true;
  // A node of the name that has no place of its own moves with the scene.
  NamedNodeFinder finder(nodePath);
  scene->Accept(finder);
  return finder.found;
}

Monolog::Monolog(const SpeakerDesc& speaker, const std::string& sceneFile, const std::string& nodePath)
    : textGroup_(new Orix::SGxVecGroup), speaker_(speaker), sceneFile_(sceneFile), nodePath_(nodePath) {
  ResourceManager* resources = AppResources();
  if (!sceneFile.empty() && resources != nullptr) {
    Orix::SGxNodePtr scene;
    if (LoadSceneFileOnce(scene, sceneFile, *resources)) {
      // The scene is wrapped in a position and then a colour node, so it can be moved and tinted
      // as a whole. characterScene_ holds the reference that keeps the tree alive; diffuse_ and
      // characterPos_ are plain pointers into it and must not be used after it is released.
      auto* wrapPos = new Orix::SGxPosition(scene.get(), Vector3(0.0f, 0.0f, 0.0f));
      diffuse_ = new Orix::SGxDiffuseColor(wrapPos, kWhite);
      characterScene_ = diffuse_;
      characterPos_ = FindProperty<Orix::SGxPosition>(characterScene_.get(), nodePath, "Position");
      namedNode_ = characterPos_ != nullptr;
      // A scene without a placed node of that name moves as a whole.
      if (characterPos_ == nullptr) characterPos_ = wrapPos;
      // Just x and y are written, here and in Update, so the node keeps the depth the scene gave
      // it.
      characterPos_->pos.x = speaker.posStart[0];
      characterPos_->pos.y = speaker.posStart[1];
      if (auto* visibility = FindProperty<Orix::SGxVisibility>(characterScene_.get(), nodePath, "Visibility"))
        visibility->value = 1.0f;
    }
  }
  std::shared_ptr<WindowFrames> frames = MenuWindowFrames();
  for (const TextDesc& desc : speaker.texts) {
    const std::string text = resources != nullptr ? resources->GetStringByPath(desc.text) : desc.text;
    std::unique_ptr<InfoWindowRenderer> window;
    if (frames)
      window = frames->CreateTextWindow(desc.tutorial ? kWindowDialogFrame : kWindowDialogLine, text, false,
                                        "FONT_DIALOG", Stage::TRect<int>(), desc.image, desc.width, desc.align,
                                        false);
    // Size and colour are handled before the window is moved into the node, after which the
    // pointer is empty. Without a window the size is 0 and the node sits exactly at the text's own
    // position.
    const int w = window ? window->GetWidth() : 0;
    const int h = window ? window->GetHeight() : 0;
    if (window) window->SetColor(desc.colour);
    auto* node = new CTextNode(std::move(window), desc.particles);
    node->pos = Vector3(desc.pos[0] + static_cast<float>((w / 2) * AnchorSide(desc.anchor, kAnchorLeft, kAnchorRight)),
                        desc.pos[1] + static_cast<float>((h / 2) * AnchorSide(desc.anchor, kAnchorTop, kAnchorBottom)),
                        kTextDepth);
    textNodes_.emplace_back(node);
  }
  position_[0] = speaker.posStart[0];
  position_[1] = speaker.posStart[1];
  colour_ = speaker.colorStart;
  Resize(0, 0, ScreenSize::width, ScreenSize::height);
}

Monolog::~Monolog() = default;

void Monolog::SetTimes(float appear, float showEnd) {
  appear_ = appear;
  showEnd_ = showEnd;
  // The fade-out lasts as long as the fade-in. With appear 0.5 and show end 3 the segment fades in
  // until 0.5, shows until 3 and fades out until 3.5.
  total_ = appear + showEnd;
}

int Monolog::GetState() const {
  if (!started_) return kWaiting;
  // The exact comparison works because Update clamps the clock to total_ itself. It comes before
  // the other tests so that a segment without texts, whose show end is 0, is done as soon as its
  // fade-in ends.
  if (t_ == total_) return kDone;
  if (t_ < appear_) return kAppearing;
  if (t_ >= showEnd_) return kDisappearing;
  return kShowing;
}

void Monolog::SkipToEnd(bool mirror) {
  // With appear 0.5, show end 3 and the clock at 0.125, r is 0.75 and the mirrored target is
  // 3.375. The fade-out there is at 0.25, the same level the fade-in had reached, so nothing
  // jumps. Once the fade-in is over r is 0 and the fade-out starts from full.
  const float r = t_ < appear_ ? (appear_ - t_) / appear_ : 0.0f;
  const float target = mirror ? showEnd_ + r * (total_ - showEnd_) : total_;
  // The maximum keeps the clock from running backwards when the segment is already further into
  // its fade-out.
  t_ = std::max(target, t_);
}

CTextNode* Monolog::GetShownText() const {
  return textGroup_->children.empty() ? nullptr : static_cast<CTextNode*>(textGroup_->children.front().get());
}

bool Monolog::Update(float seconds) {
  // The text joins the group on the first update, which is why GetShownText is null until then. A
  // segment already skipped to its end never gets its text added.
  if (textGroup_->children.empty() && !textNodes_.empty() && t_ < total_) textGroup_->Add(textNodes_.front().get());
  t_ = std::clamp(t_ + seconds, 0.0f, total_);
  float pos[2] = {speaker_.posTalk[0], speaker_.posTalk[1]};
  Color colour = speaker_.colorTalk;
  int alpha = 255;
  switch (GetState()) {
    case kDone:
      // Taking the text out makes GetShownText null again. The position and colour keep the values
      // of the update before.
      textGroup_->RemoveAll();
      alpha_ = 0;
      return false;
    case kAppearing: {
      // The clock is below appear_ in this state, so the divisor is above zero. At a quarter of
      // the fade-in, a picture going from x -200 to 100 stands at -125.
      const float f = t_ / appear_;
      for (int i = 0; i < 2; ++i) pos[i] = speaker_.posStart[i] + f * (speaker_.posTalk[i] - speaker_.posStart[i]);
      colour = Color::Lerp(speaker_.colorStart, speaker_.colorTalk, f);
      alpha = RoundAlpha(f);
      break;
    }
    case kDisappearing: {
      // f runs from 1 down to 0, so the same blend as in the fade-in leads from the talking values
      // to the end values.
      const float f = 1.0f - (t_ - showEnd_) / (total_ - showEnd_);
      for (int i = 0; i < 2; ++i) pos[i] = speaker_.posEnd[i] + f * (speaker_.posTalk[i] - speaker_.posEnd[i]);
      colour = Color::Lerp(speaker_.colorEnd, speaker_.colorTalk, f);
      alpha = RoundAlpha(f);
      break;
    }
    default:
      break;
  }
  position_[0] = pos[0];
  position_[1] = pos[1];
  colour_ = colour;
  alpha_ = alpha;
  if (characterPos_ != nullptr) {
    characterPos_->pos.x = pos[0];
    characterPos_->pos.y = pos[1];
  }
  if (diffuse_ != nullptr) diffuse_->color = colour;
  // The alpha is applied to the text alone; the picture changes through its colour node.
  if (!textNodes_.empty()) textNodes_.front()->SetColor(255, 255, 255, alpha);
  return true;
}

void Monolog::Draw(Stage::Graphics* g) {
  if (GetState() == kDone) return;
  // One group, so the text and the picture advance by the same scene time.
  boost::intrusive_ptr<Orix::SGxVecGroup> both(new Orix::SGxVecGroup);
  both->Add(textGroup_.get());
  if (characterScene_) both->Add(characterScene_.get());
  DrawScene(g, both.get());
}

CDialog::CDialog(const DialogDesc& description, bool noTapEnd) : noTapEnd_(noTapEnd) {
  Build(description);
  if (description.fade) {
    Stage::AppBase* app = Stage::AppBase::Get();
    // The image comes with a reference, which the sprite takes over.
    if (Stage::Image* image = app != nullptr ? app->GetImage("res/images/back") : nullptr) {
      auto* sprite = new Orix::SGxSprite(image, true, false);
      sprite->pos = Vector3(static_cast<float>(ScreenSize::width / 2), static_cast<float>(ScreenSize::height / 2),
                            kBackdropDepth);
      backdrop_ = sprite;
    }
  }
  Resize(0, 0, ScreenSize::width, ScreenSize::height);
}

CDialog::~CDialog() {
  Clear();
}

void CDialog::Build(const DialogDesc& description) {
  // Clear empties description_ too, so the argument must not be this dialog's own
  // GetDescription().
  Clear();
  if (!description.disableAutoZoom) Stage::MoveViewRectTo(Stage::ViewRect(0.0f, 0.0f, Stage::kBoardWidth, Stage::kBoardHeight));
  description_ = description;
  const std::string sceneFile = DialogSceneFile(description_.name, description_.complexObjFileName);
  std::vector<SpeakerDesc>& speakers = description_.speakers;
  for (size_t i = 0; i < speakers.size(); ++i) {
    SpeakerDesc& speaker = speakers[i];
    // One character speaking twice in a row keeps its talking colour between the two.
    if (i + 1 < speakers.size() && speakers[i + 1].id == speaker.id) speaker.colorEnd = speaker.colorTalk;
    if (i > 0 && speakers[i - 1].id == speaker.id) speaker.colorStart = speaker.colorTalk;
    float showEnd = 0.0f;
    // The fade-in counts as part of the text time: texts of 2 and 3 seconds with a transition of
    // 0.5 give a show end of 5 and a segment of 5.5 seconds.
    for (const TextDesc& text : speaker.texts) showEnd += text.time;
    auto it = description_.characters.find(speaker.id);
    boost::intrusive_ptr<Monolog> segment(
        new Monolog(speaker, sceneFile, it != description_.characters.end() ? it->second : std::string()));
    segment->SetTimes(speaker.timeTransition, showEnd);
    segments_.push_back(segment);
  }
}

void CDialog::Clear() {
  description_.Clear();
  for (const auto& segment : segments_)
    if (HasWidget(segment.get())) RemoveWidget(segment.get());
  segments_.clear();
}

void CDialog::Draw(Stage::Graphics* g) {
  if (backdrop_) DrawScene(g, backdrop_.get());
}

void CDialog::UpdateF(float hundredths) {
  Orix::SGxWidget<Stage::Widget, Orix::SGxWidgetBase>::UpdateF(hundredths);
  const float seconds = hundredths * 0.01f;
  // Counted down before the loop, so a segment that starts in this update gets the full guard
  // time.
  if (tapGuard_ > 0.0f) tapGuard_ -= seconds;
  for (size_t i = 0; i < segments_.size();) {
    // This reference keeps the segment alive while it is removed as a widget and erased from the
    // list.
    boost::intrusive_ptr<Monolog> segment = segments_[i];
    if (!segment->IsStarted()) {
      segment->Start();
      AddWidget(segment.get());
      tapGuard_ = kTapGuard;
    }
    if (!segment->Update(seconds)) {
      RemoveWidget(segment.get());
      // The next segment moves into index i, so i is not advanced.
      segments_.erase(segments_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    const int state = segment->GetState();
    // A segment fading in or showing holds back all those behind it. One that is fading out lets
    // the loop go on, so the next speaker starts in the same update and the two overlap.
    if (state == Monolog::kAppearing || state == Monolog::kShowing) break;
    ++i;
  }
}

bool CDialog::Skip(bool queryOnly, bool mirror) {
  bool found = false;
  for (const auto& segment : segments_) {
    const int state = segment->GetState();
    if (state == Monolog::kDisappearing || state == Monolog::kDone) continue;
    // A second live segment means the skipped one was not the last. The result is also false when
    // no live segment is left, where IsOnLastSegment says true.
    if (found) return false;
    found = true;
    if (!queryOnly) segment->SkipToEnd(mirror);
  }
  return found;
}

bool CDialog::CurrentTextPassesClicks() const {
  for (const auto& segment : segments_) {
    const int state = segment->GetState();
    if (state == Monolog::kDisappearing || state == Monolog::kDone) continue;
    // Looks past segments that are fading out, unlike IsTutorial, which asks the front segment
    // whatever its state.
    return segment->IsTutorial();
  }
  return false;
}

void CDialog::SkipAllToEnd() {
  // Waiting segments still report kWaiting after this. The next UpdateF starts and removes them
  // all in one pass, so HasUnfinishedSegments can stay true until then.
  for (const auto& segment : segments_) segment->SkipToEnd(false);
}

bool CDialog::HasUnfinishedSegments() const {
  return std::any_of(segments_.begin(), segments_.end(),
                     [](const auto& segment) { return segment->GetState() != Monolog::kDone; });
}

bool CDialog::IsOnLastSegment() const {
  int live = 0;
  for (const auto& segment : segments_) {
    const int state = segment->GetState();
    if (state != Monolog::kDisappearing && state != Monolog::kDone) ++live;
  }
  return live < 2;
}

boost::intrusive_ptr<CDialog> CreateDialog(const DialogDesc& description, bool noTapEnd) {
  return new CDialog(description, noTapEnd);
}

}  // namespace GameDialog
