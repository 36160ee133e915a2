/*
 * Hides a level board behind an overlay image or a flat colour, leaving a movable window open.
 * Both public constructors delegate to the private one for start position, window image and depth,
 * then load the decoration and the sound. Draw works from the centre in x and y through WindowRect
 * to Bands, so moving the window takes nothing but new values there. Draw does not touch the
 * decoration, which is handed out through GetScene.
 */
#include "game/screens/visual_mode.h"

#include <algorithm>
#include <cmath>

#include "engine/resource_manager.h"
#include "engine/sgx/render.h"
#include "framework/app_base.h"
#include "framework/image.h"
#include "framework/sound_manager.h"
#include "game/app/anima_info.h"
#include "game/app/level_info.h"
#include "game/app/screen_size.h"
#include "game/screens/menus_widgets.h"

namespace {

constexpr int kSceneY = 350;   // on the 768-high board
constexpr int kWindowY = 300;
const Stage::TRect<int> kWholeImage{-1, -1, -1, -1};

boost::intrusive_ptr<Stage::Image> ImageById(const std::string& id) {
  ResourceManager* resources = AppResources();
  return resources != nullptr ? resources->GetImage(id) : nullptr;
}

// An empty directory stays empty, as a slash alone would name the root.
std::string WithSlash(const std::string& directory) {
  if (directory.empty() || directory.back() == '/' || directory.back() == '\\') return directory;
  return directory + "/";
}

}  // namespace

// Multiplying before dividing loses only the final fraction: at a screen height of 600, 600 * 300
// / 768 gives 234.
VisualMode::VisualMode(float depth, const std::string& windowImageId)
    : x(static_cast<float>(ScreenSize::width / 2)),
      y(static_cast<float>(ScreenSize::height * kWindowY / ScreenSize::kDesignHeight)),
      window_(ImageById(windowImageId)),
      depth_(depth) {}

VisualMode::VisualMode(const std::string& overlayImageId, const std::string& windowImageId, float depth,
                       const std::string& boardDirectory, const std::string& soundName)
    : VisualMode(depth, windowImageId) {
  overlay_ = ImageById(overlayImageId);
  Load(boardDirectory);
  LoadSounds(soundName);
}

VisualMode::VisualMode(int r, int g, int b, int a, const std::string& windowImageId, float depth,
                       const std::string& boardDirectory, const std::string& soundName)
    : VisualMode(depth, windowImageId) {
  colourMode_ = true;
  colour_ = Color(r, g, b, a);
  Load(boardDirectory);
  LoadSounds(soundName);
}

// Empties the group while the animations and particle systems still exist. The members go in
// reverse order of declaration, so scene_, which was built on the group, is destroyed last.
VisualMode::~VisualMode() {
  if (group_) group_->RemoveAll();
}

// The board file is read first because the animations are built from the entries in board_. An
// empty directory skips all of that but still gives an empty group and a scene node.
void VisualMode::Load(const std::string& boardDirectory) {
  group_ = new Orix::SGxVecGroup;
  if (!boardDirectory.empty()) {
    const std::string directory = WithSlash(boardDirectory);
    LevelInfo::LoadBoard(board_, directory + "board.xml");
    for (const boost::intrusive_ptr<AnimaInfo>& info : board_.animas) animas_.push_back(new BoardAnima(info.get()));
    ReportMissingPictures(directory + "board.xml", animas_);
    for (PSystemPlacement& placement : board_.psystems) {
      // A particle system whose definition does not load is left out; the rest of the board still
      // loads.
      if (!PSystemPlacement::LoadDefinition(placement, directory) || !placement.definition) continue;
      Orix::SGxPSys* node = Orix::SGxPSys::Create(
          *group_, placement.definition.get(),
          Vector2(static_cast<float>(placement.rect[0]), static_cast<float>(placement.rect[1])), placement.z,
          Vector2(0.0f, 0.0f));
      node->SetEmitterSize(static_cast<float>(placement.rect[2]), static_cast<float>(placement.rect[3]));
      particleSystems_.push_back(node);
    }
    for (const BoardAnimaPtr& anima : animas_) group_->Add(anima->GetRoot());
  }
  scene_ = new Orix::SGxPosition(group_.get(), Vector3(static_cast<float>(ScreenSize::width / 2),
                                                       static_cast<float>(ScreenSize::height * kSceneY / ScreenSize::kDesignHeight),
                                                       kSceneDepth));
}

void VisualMode::LoadSounds(const std::string& soundName) {
  if (soundName.empty()) return;
  Stage::AppBase* app = Stage::AppBase::Get();
  Stage::SoundManager* sounds = app != nullptr ? app->GetSoundManager() : nullptr;
  if (sounds != nullptr) sound_ = sounds->LoadSoundByName("sounds/" + soundName);
}

// With duplicate names the first in board order wins. The pointer is borrowed from animas_.
BoardAnima* VisualMode::FindAnima(const std::string& name) {
  for (const BoardAnimaPtr& anima : animas_) {
    if (anima->GetInfo() != nullptr && anima->GetInfo()->name.str() == name) return anima.get();
  }
  return nullptr;
}

// In colour mode the longer side counts for both, so a 200 x 120 image opens a 200 x 200 square. A
// missing image gives an empty rectangle, and the bands then cover the whole board.
Stage::TRect<int> VisualMode::WindowRect() const {
  int w = window_ ? Stage::Image::GetWidth(window_.get()) : 0;
  int h = window_ ? Stage::Image::GetHeight(window_.get()) : 0;
  if (colourMode_) w = h = std::max(w, h);
  return {static_cast<int>(std::trunc(x)) - w / 2, static_cast<int>(std::trunc(y)) - h / 2, w, h};
}

// The side bands take the full height and the other two just the window's width, so no pixel is
// covered twice, which would show with a translucent colour. A 200 x 200 window centred at (512,
// 300) leaves 412 on each side, 200 above and 368 below.
std::vector<Stage::TRect<int>> VisualMode::Bands() const {
  const Stage::TRect<int> window = WindowRect();
  const int right = window.x + window.width;
  const int bottom = window.y + window.height;
  return {{0, 0, window.x, ScreenSize::kDesignHeight},
          {window.x, 0, window.width, window.y},
          {right, 0, ScreenSize::kDesignWidth - right, ScreenSize::kDesignHeight},
          {window.x, bottom, window.width, ScreenSize::kDesignHeight - bottom}};
}

void VisualMode::Draw(Orix::Render& render, const Orix::SGxContext& /*context*/) {
  render.PushState();
  render.SetDrawMode(0);
  const Vector2 centre(ScreenSize::kDesignWidth / 2.0f, ScreenSize::kDesignHeight / 2.0f);
  if (!windowShown) {
    if (colourMode_) {
      render.SetColorizeImages(true);
      render.SetColor(colour_);
      render.FillRect(0.0f, 0.0f, static_cast<float>(ScreenSize::kDesignWidth), static_cast<float>(ScreenSize::kDesignHeight));
    } else {
      render.DrawImage(overlay_.get(), centre, kWholeImage);
    }
    render.PopState();
    return;
  }
  if (colourMode_) {
    render.SetColorizeImages(true);
    render.SetColor(colour_);
    for (const Stage::TRect<int>& band : Bands()) render.FillRect(band);
    // Image colouring is still on, so white keeps the window image from taking the cover's colour.
    render.SetColor(Color(255, 255, 255, 255));
  } else {
    for (const Stage::TRect<int>& band : Bands()) {
      // The overlay is drawn whole and at the same centre for each band, with only the clip
      // changing, so it stays still while the window moves.
      render.SetClipRect(band);
      render.DrawImage(overlay_.get(), centre, kWholeImage);
    }
    // Otherwise the window image would be clipped to the last band, below the window.
    render.ClearClipRect();
  }
  render.DrawImage(window_.get(), Vector2(x, y), kWholeImage);
  render.PopState();
}
