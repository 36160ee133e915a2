#include "game/play/level_board.h"

#include <algorithm>
#include <cmath>

#include "engine/ambient_sound.h"
#include "engine/loading_progress.h"
#include "engine/resource_manager.h"
#include "engine/sgx/sgx_psys.h"
#include "framework/graphics.h"
#include "framework/image.h"
#include "framework/view_rect.h"
#include "game/app/achievement_events.h"
#include "game/app/content_errors.h"
#include "game/app/game_app.h"
#include "game/app/game_context.h"
#include "game/app/game_structure.h"
#include "game/app/profile_access.h"
#include "game/app/screen_size.h"
#include "game/app/settings.h"
#include "game/play/board_loading.h"
#include "game/play/game_board.h"
#include "game/play/game_object_links.h"
#include "game/play/location_board.h"
#include "game/screens/dialog_manager.h"
#include "game/screens/filling_button.h"
#include "game/screens/window_frames.h"

namespace {

// The loading steps Init counts, LoadScene's among them.
constexpr int32_t kLevelInitSteps = 10;

// The state of a place that its description marks right (none: null).
const PlaceState* RightState(const GameObjectPuzzle& place) {
  if (place.description == nullptr) return nullptr;
  for (const PlaceState& entry : place.description->states) {
    if (entry.right != 0) return &entry;
  }
  return nullptr;
}

// The smallest 4:3 rectangle, in whole units, that holds all of (x, y,
// width, height), centred on it: a puzzle is shown whole and undistorted.
Stage::ViewRect Holding4x3(int x, int y, int width, int height) {
  const int w = std::max(width, (height * 4 + 2) / 3);
  const int h = std::max(height, (width * 3 + 3) / 4);
  return {static_cast<float>(x - (w - width) / 2), static_cast<float>(y - (h - height) / 2), static_cast<float>(w),
          static_cast<float>(h)};
}

// The band of the level kept in view around a close-up, as a part of its
// size on each side.
constexpr int kCloseUpMarginParts = 8;
constexpr char kAmbientTrackFile[] = "AmbientTrack.amb.xml";
constexpr char kBackgroundName[] = "background";
constexpr float kAmbientFade = 1.0f;
const Stage::ViewRect kBoardRect(0.0f, 0.0f, Stage::kBoardWidth, Stage::kBoardHeight);

}  // namespace

Level_Board::Level_Board(LocationBoard* owner, const LevelInfo& info, Orix::LoadingProgress&)
    : owner_(owner),
      info_(info),
      name_(info.name.str()),
      locationName_(owner ? owner->GetLocationName() : std::string()),
      scene_(new Orix::SGxVecGroup),
      aquarium_(new FishManager) {}

Level_Board::~Level_Board() {
  if (ambient_) ambient_->StopNow();
  if (visualMode_ && scene_) scene_->Remove(visualMode_.get());
  mode_.reset();
  if (aquarium_) aquarium_->RemoveAll();
  particles_.clear();
  normals_.clear();
  puzzles_.clear();
  if (scene_) scene_->RemoveAll();
}

bool Level_Board::Init(Orix::LoadingProgress& progress) {
  progress.AddToTotal(kLevelInitSteps);
  mode_ = new BoardStartedFX(this);
  if (!AdvanceBoardLoading(progress)) return false;
  backLayer_ = new Orix::SGxVecGroup;
  frontLayer_ = new Orix::SGxVecGroup;
  if (!LoadScene(progress)) return false;
  if (info_.kind == LevelInfo::kHiddenObject) BuildNormalDecor();
  if (info_.kind == LevelInfo::kPuzzle) BuildPuzzleDecor();
  if (info_.kind == LevelInfo::kPuzzle) RestorePuzzleState();
  if (!AdvanceBoardLoading(progress)) return false;
  RestoreTouchedFlags();
  if (IsPopup()) {
    const int32_t* r = info_.board.rect;
    Resize(r[0], r[1], r[2], r[3]);
    closeImage_.reset(MenuImage("IMAGE_BUTTON_MINI"));
  } else if (owner_) {
    Resize(0, 0, owner_->GetWidth(), owner_->GetHeight());
  } else {
    Resize(0, 0, static_cast<int>(Stage::kBoardWidth), static_cast<int>(Stage::kBoardHeight));
  }
  if (!AdvanceBoardLoading(progress)) return false;
  if (info_.kind == LevelInfo::kPuzzle) {
    CreateSkipButton();
    puzzleStarted = IsProfilePuzzleStarted(locationName_, name_) ? 1 : 0;
    if (!IsPopup() && IsProfileLevelSolved(locationName_, name_)) RestoreSolvedLevel();
  }
  if (!AdvanceBoardLoading(progress)) return false;
  CreateSceneFades();
  drawRoot_ = new Orix::SGxPosition(scene_.get(), Vector3(0.0f, 0.0f, 0.0f));
  return AdvanceBoardLoading(progress);
}

bool Level_Board::LoadScene(Orix::LoadingProgress& progress) {
  for (const boost::intrusive_ptr<AnimaInfo>& anima : info_.board.animas) {
    if (!anima) continue;
    BoardAnimaPtr made(new BoardAnima(anima.get()));
    animas_.push_back(made);
    if (!background_ && anima->name == kBackgroundName) background_ = made;
  }
  ReportMissingPictures(info_.directory + "board.xml", animas_);
  if (!AdvanceBoardLoading(progress)) return false;

  if (info_.kind == LevelInfo::kPuzzle) {
    for (PuzzleObjectDesc& description : info_.puzzles) {
      if (description.puzzleKind == PuzzleObjectDesc::kPlace) OrderPlaceStates(description);
    }
  }
  BindObjects();
  LinkNormalObjects(normals_, info_);
  if (info_.kind == LevelInfo::kPuzzle) PreparePuzzleObjects();
  FilterWinList();
  CreateNamedParticles();
  for (const BoardAnimaPtr& child : animas_) {
    const PooledString& parentName = child->GetInfo()->parent;
    if (parentName.str().empty()) continue;
    for (const BoardAnimaPtr& parent : animas_) {
      if (parent != child && parent->GetInfo()->name == parentName) {
        parent->AddChild(child.get());
        break;
      }
    }
  }
  LeaveOutUnreachable();
  if (!AdvanceBoardLoading(progress)) return false;

  if (info_.kind == LevelInfo::kHiddenObject) firstVisit = IsProfileLevelVisited(locationName_, name_) ? 0 : 1;
  navTutorial = CurrentProfile().progress.introTutorialSeen ? 0 : 1;
  GameApp* app = GameApp::Get();
  GameContext* context = app ? app->GetContext() : nullptr;
  if (context && context->ambientSounds)
    ambient_ = context->ambientSounds->LoadTrack(info_.directory + kAmbientTrackFile);
  if (!AdvanceBoardLoading(progress)) return false;

  aquarium_->LoadDefinitions(&info_.board.aquarium);
  aquarium_->SpawnFish();
  if (!AdvanceBoardLoading(progress)) return false;

  AssembleScene();
  CreateVisualMode();
  CreateGameAnimas();
  BindObjectAnimas();
  sceneLoaded_ = true;
  return AdvanceBoardLoading(progress);
}

BoardAnima* Level_Board::FindBoardAnima(const std::string& name) const {
  const auto found = std::find_if(animas_.begin(), animas_.end(),
                                  [&](const BoardAnimaPtr& anima) { return anima->GetInfo()->name == name; });
  return found != animas_.end() ? found->get() : nullptr;
}

void Level_Board::BindObjects() {
  const auto dropped = [this](const std::string& object) {
    ReportContentError("%sboard.xml: object %s of gameobjects.xml has no board animation of its name; dropped",
                       info_.directory.c_str(), object.c_str());
  };
  if (info_.kind == LevelInfo::kHiddenObject) {
    for (GameObjectDesc& description : info_.objects) {
      BoardAnima* anima = FindBoardAnima(description.path.str());
      if (!anima) {
        dropped(description.path.str());
        continue;
      }
      auto object = std::make_unique<GameObjectNormal>();
      object->Init(&description, anima, this);
      normals_.push_back(std::move(object));
    }
  } else if (info_.kind == LevelInfo::kPuzzle) {
    for (PuzzleObjectDesc& description : info_.puzzles) {
      BoardAnima* anima = FindBoardAnima(description.path.str());
      if (!anima) {
        dropped(description.path.str());
        continue;
      }
      auto object = std::make_unique<GameObjectPuzzle>();
      object->Init(&description, anima, this);
      puzzles_.push_back(std::move(object));
    }
  }
}

void Level_Board::BuildNormalDecor() {
  constexpr int kTextNode = 0;
  constexpr int kWindowKind = 0;  // no frame
  constexpr float kTextDepthOffset = -100.0f;
  GameApp* app = GameApp::Get();
  const WindowFrames* frames = app ? app->GetWindowFrames().get() : nullptr;
  for (const auto& object : normals_) {
    if (!object->group) object->group.reset(new Orix::SGxVecGroup);
    scene_->Add(object->group.get());
    AttachKindImages(*object);
    const TextDesc& text = object->description->text;
    if (text.text.empty()) continue;
    int width = 0;
    int height = 0;
    if (frames) {
      const std::unique_ptr<InfoWindowRenderer> window = frames->CreateTextWindow(
          kWindowKind, text.text, true, text.font.str(), Stage::TRect<int>(), std::string(), text.windowWidth,
          text.align, false);
      if (window) {
        width = window->GetWidth();
        height = window->GetHeight();
      }
    }
    // Half the window's diagonal, towards the anchor's sides.
    const int r = static_cast<int>(0.5 * std::sqrt(static_cast<double>(width) * width + static_cast<double>(height) * height));
    const int hx = (text.anchor & 16) ? 1 : (text.anchor & 64) ? -1 : 0;
    const int vy = (text.anchor & 1) ? 1 : (text.anchor & 4) ? -1 : 0;
    const Stage::TRect<int> bounds = object->GetBounds();
    const Vector3 at = object->GetGlobalPos();
    const float x = text.x + at.x - static_cast<float>(bounds.width / 2) + static_cast<float>(r * hx);
    const float y = text.y + at.y - static_cast<float>(bounds.height / 2) + static_cast<float>(r * vy);
    object->AddTextNode(kTextNode, text, x, y, at.z + kTextDepthOffset);
  }
}

void Level_Board::RestoreTouchedFlags() {
  const std::vector<std::string>& touched = ProfileLevelState(locationName_, name_);
  for (const auto& object : normals_) {
    if (object->GetState() >= GameObjectNormal::kFound) continue;
    if (std::find(touched.begin(), touched.end(), object->GetName()) != touched.end()) object->touched = true;
  }
}

void Level_Board::CreateSkipButton() {
  Stage::Image* image = MenuImage("IMAGE_BUTTON_HINT");
  const int width = image ? image->width : 0;
  const int height = image ? image->height : 0;
  ResourceManager* resources = GameApp::Get() ? GameApp::Get()->GetResourceManager() : nullptr;
  // Two pixels past the screen's bottom-right corner.
  const float x = static_cast<float>(ScreenSize::width + 2 - width) + static_cast<float>(width) / 2.0f;
  const float y = static_cast<float>(ScreenSize::height + 2 - height) + static_cast<float>(height) / 2.0f;
  skipButton_.reset(CreateMenuButton(kSkipPuzzleButton, image, MenuImage("IMAGE_BUTTON_HINT_FILLED"), x, y, this,
                                     resources ? resources->GetParticleSystem("PS_BUTTON_HIGHLIGHT") : nullptr,
                                     false, 0));
  // Black, as the hint button's label on the same light face.
  SetMenuButtonLabel(skipButton_.get(), CommonString("BUTTON_SKIP_PUZZLE"), MenuFont("FONT_MENU_BUTTON_BIG"),
                     Color(0, 0, 0, 255), kMenuLabelCentred);
  if (auto* filling = dynamic_cast<CFillingButton*>(skipButton_.get())) {
    const GameStructure* structure = GameApp::Get() ? GameApp::Get()->GetGameStructure() : nullptr;
    const LocationInfo* location = structure ? structure->FindLocation(locationName_) : nullptr;
    const float fillTime = SkipFillTime(info_.board.skipPuzzleFillUpTime, CurrentProfile().difficulty,
                                        location ? location->index : 0);
    filling->SetFillTime(fillTime);
    filling->SetElapsed(ResumedSkipFill(GetProfilePopupSkipElapsed(locationName_, name_), fillTime));
  }
}

float Level_Board::SkipFillTime(const float levelTimes[2], int difficulty, int locationIndex) {
  const int d = DifficultyIndex(difficulty);
  if (levelTimes[d] != 0.0f) return levelTimes[d];
  return Settings.SkipPuzzleFillUpTime[d] + static_cast<float>(std::max(locationIndex, 0)) * Settings.SkipPuzzleTimeStep[d];
}

float Level_Board::ResumedSkipFill(float saved, float fillTime) {
  if (std::isnan(saved) || saved < 0.0f) return 0.0f;
  return std::min(saved, std::max(fillTime, 0.0f));
}

Gui_Board* Level_Board::Hud() const {
  Game_Board* game = owner_ ? owner_->GetOwner() : nullptr;
  return game ? game->GetHud() : nullptr;
}

void Level_Board::ButtonDepress(int id) {
  // The press sounded the click; the release only acts.
  if (owner_) owner_->OnHook(id);
}

void Level_Board::CreateNamedParticles() {
  for (PSystemPlacement& placement : info_.board.psystems) {
    PSystemPlacement::LoadDefinition(placement, info_.directory);
    if (placement.name.str().empty()) {
      // An unnamed system runs for good in the back layer.
      if (!placement.definition || !backLayer_) continue;
      const Vector2 at(static_cast<float>(placement.rect[0]), static_cast<float>(placement.rect[1]));
      Orix::SGxPSys* node = Orix::SGxPSys::Create(*backLayer_, placement.definition.get(), at, placement.z,
                                                  Vector2(0.0f, 0.0f));
      if (node) node->SetEmitterSize(static_cast<float>(placement.rect[2]), static_cast<float>(placement.rect[3]));
      continue;
    }
    auto system = std::make_unique<PSystemObj>(&placement);
    if (!placement.parent.str().empty()) system->container = FindBoardAnima(placement.parent.str());
    particles_.push_back(std::move(system));
  }
}

void Level_Board::QualifyNames(std::map<std::string, Sow::GameLinkable*>& linkables) {
  const std::string prefix = name_ + ".";
  const auto enter = [&](PooledString& name, Sow::GameLinkable* item) {
    name = PooledString(prefix + name.str());
    linkables.emplace(name.str(), item);
  };
  for (const auto& object : normals_) enter(object->description->path, object.get());
  for (const auto& anima : gameAnimas_) {
    anima->SetId(prefix + anima->GetId());
    linkables.emplace(anima->GetId(), anima.get());
  }
  for (const auto& system : particles_) enter(system->info->name, system.get());
  // Puzzle objects are found by their own names everywhere in the puzzle
  // rules, so they keep them; entered under the qualified name, they can be
  // what a placed animation waits for.
  for (const auto& object : puzzles_) linkables.emplace(prefix + object->GetName(), object.get());
  // The win list names the level's own objects, which now carry the prefix.
  if (info_.kind == LevelInfo::kHiddenObject) {
    for (std::string& name : winList_) {
      if (name.rfind(prefix, 0) != 0) name = prefix + name;
    }
  }
}

void Level_Board::ApplyLinks(const std::map<std::string, Sow::GameLinkable*>& linkables) {
  for (const ObjectLink& link : info_.links) {
    const auto from = linkables.find(QualifiedName(link.name.str()));
    const auto to = linkables.find(QualifiedName(link.link.str()));
    if (from != linkables.end() && to != linkables.end()) {
      from->second->LinkTo(link, to->second);
      continue;
    }
    // A puzzle's links are told as its places are prepared.
    if (info_.kind != LevelInfo::kHiddenObject) continue;
    const std::string& missing = from == linkables.end() ? link.name.str() : link.link.str();
    ReportContentError("%sgameobjects.xml: link %s -> %s: %s names nothing of the location; skipped",
                       info_.directory.c_str(), link.name.c_str(), link.link.c_str(), missing.c_str());
  }
}

void Level_Board::FilterWinList() {
  // A puzzle's win list names its places (and pieces), a hidden-object
  // level's its objects: one the level does not have could never be right
  // or finished.
  const bool puzzle = info_.kind == LevelInfo::kPuzzle;
  const std::string file = info_.directory + "gameobjects.xml";
  const char* const what = puzzle ? "place" : "object";
  winList_.clear();
  for (const PooledString& name : info_.winList) {
    const bool built = puzzle ? std::any_of(puzzles_.begin(), puzzles_.end(),
                                            [&](const auto& object) { return object->GetName() == name.str(); })
                              : std::any_of(normals_.begin(), normals_.end(), [&](const auto& object) {
                                  return object->description->path == name;
                                });
    if (built) {
      winList_.push_back(name.str());
      continue;
    }
    const bool described =
        puzzle ? std::any_of(info_.puzzles.begin(), info_.puzzles.end(),
                             [&](const PuzzleObjectDesc& desc) { return desc.path == name; })
               : std::any_of(info_.objects.begin(), info_.objects.end(),
                             [&](const GameObjectDesc& desc) { return desc.path == name; });
    ReportContentError("%s: win-list %s %s %s; left out of the win list", file.c_str(), what, name.c_str(),
                       described ? "was dropped" : "names nothing the level has");
  }
}

void Level_Board::AssembleScene() {
  for (const BoardAnimaPtr& anima : animas_) {
    if (!anima->GetParent()) scene_->Add(anima->GetRoot());
  }
  if (backLayer_) scene_->Add(backLayer_.get());
  if (frontLayer_) scene_->Add(frontLayer_.get());
  scene_->Add(aquarium_.get());
}

void Level_Board::BuildPuzzleDecor() {
  puzzleFade_ = new LevelSceneFade(Color(0, 0, 0, 0), Settings.PuzzleFadeColor, Settings.PuzzleFadeTime,
                                   kSceneFadeDepth);
  scene_->Add(puzzleFade_.get());
  for (const auto& object : puzzles_) {
    if (!object->group) object->group.reset(new Orix::SGxVecGroup);
    scene_->Add(object->group.get());
    AttachPuzzleImages(*object);
  }
}

void Level_Board::CreateSceneFades() {
  const int darkness = info_.kind == LevelInfo::kPuzzle ? 255 : 150;
  levelFade_ = new LevelSceneFade(Color(0, 0, 0, 0), Color(0, 0, 0, darkness), kSceneFadeTime, kSceneFadeDepth);
  scene_->Add(levelFade_.get());
  containerShade_ = new ContainerShade(kSceneFadeDepth);
  scene_->Add(containerShade_.get());
}

void Level_Board::UpdateContainerShade() {
  if (!containerShade_) return;
  GameObjectNormal* shown = nullptr;
  for (const auto& object : normals_) {
    if (object->GetKind() != kContObj || object->openProgress <= 0.0f) continue;
    if (shown == nullptr || object->openProgress > shown->openProgress) shown = object.get();
  }
  if (shown == nullptr) {
    containerShade_->Show(Stage::TRect<int>(), 0.0f);
    return;
  }
  containerShade_->Show(shown->ContainerFrameRect(), shown->openProgress);
}

void Level_Board::SetSceneFade(bool on) {
  // On runs from clear to dark, off back again.
  if (levelFade_) levelFade_->Start(kSceneFadeTime, on);
}

void Level_Board::AddedToManager(Stage::WidgetManager* manager) {
  SGxWidget::AddedToManager(manager);
  if (ambient_) ambient_->Play(kAmbientFade);
  Stage::ResetClipToScreen();
  // A popup's widget is laid over its rectangle on the screen below, so its
  // part of the board comes from the level's own rectangle.
  // A close-up keeps a band of the darkened level around it in view: the
  // player sees where a tap goes back.
  const int32_t* own = info_.board.rect;
  const int marginX = own[2] / kCloseUpMarginParts, marginY = own[3] / kCloseUpMarginParts;
  const Stage::ViewRect puzzleWorld =
      IsPopup() ? Holding4x3(own[0] - marginX, own[1] - marginY, own[2] + 2 * marginX, own[3] + 2 * marginY)
                : Holding4x3(GetX(), GetY(), GetWidth(), GetHeight());
  if (info_.kind == LevelInfo::kPuzzle && puzzleWorld.width > 0.0f && puzzleWorld.height > 0.0f) {
    // A puzzle is seen whole and alone: the view closes in on its 4:3 part
    // (undistorted) until it leaves; the player's view is home meanwhile, and
    // comes back with the location's limits.
    Stage::SetHomeViewRect();
    Stage::SaveViewLimits();
    viewSaved_ = true;
    Stage::ViewRect closest = Stage::GetMinViewRect();
    closest.x = puzzleWorld.x;
    closest.y = puzzleWorld.y;
    Stage::SetMinViewRect(closest);
    Stage::SetWorldBounds(puzzleWorld);
    defaultView_ = puzzleWorld;
    Stage::SetViewRect(defaultView_, true);
  } else {
    // The closest view shows a board unit in each point of the phone's
    // screen; the whole board, shown first, is home.
    const float phoneWidth = static_cast<float>(ScreenSize::width) / ScreenSize::scale;
    Stage::SetMinViewRect({0.0f, 0.0f, phoneWidth, phoneWidth * Stage::kBoardHeight / Stage::kBoardWidth});
    Stage::SetWorldBounds(kBoardRect);
    defaultView_ = kBoardRect;
    Stage::SetViewRect(defaultView_, true);
    Stage::SetHomeViewRect();
  }
  if (IsPopup()) {
    // The close-up's widget covers its board rectangle as the screen shows it.
    const int32_t* r = info_.board.rect;
    const Stage::TRect<int> onScreen = Stage::BoardRectOnScreen(r[0], r[1], r[2], r[3]);
    Resize(onScreen.x, onScreen.y, onScreen.width, onScreen.height);
  }
  if (Gui_Board* hud = Hud()) {
    // A puzzle shows its skip-puzzle button where the hint button would be.
    hud->ShowHintButton(info_.kind != LevelInfo::kPuzzle);
    if (skipButton_) hud->AddSkipButton(skipButton_.get());
  }
  if (mode_) mode_->Init(*this);
}

void Level_Board::ResetView() {
  Stage::MoveViewRectTo(defaultView_);
}

void Level_Board::RemovedFromManager(Stage::WidgetManager* manager) {
  SGxWidget::RemovedFromManager(manager);
  if (ambient_) ambient_->Stop(kAmbientFade);
  if (viewSaved_) {
    Stage::RestoreViewLimits();
    Stage::ResetViewRect(false);
    viewSaved_ = false;
  }
  if (Gui_Board* hud = Hud()) {
    hud->ShowHintButton(true);
    if (skipButton_) hud->RemoveSkipButton(skipButton_.get());
  }
  SetVisualMode(false);
  // No half-played animation stays behind.
  for (const auto& anima : gameAnimas_) {
    Orix::AnimaControl* control = anima->GetControl();
    if (anima->IsAutoDrop() && control && control->IsPlaying() && !control->IsPaused()) anima->Finish();
  }
}

void Level_Board::UpdateF(float elapsed) {
  const float seconds = elapsed * 0.01f;
  AchievementEvents* achievements = GameAchievements();
  // Notices wait while a dialog shows, paused or not: a dialog that ends
  // during a pause lets them go.
  if (achievements && owner_ && owner_->GetDialogManager())
    achievements->SetNoticeHold(owner_->GetDialogManager()->IsBusy(false));
  boardTime = static_cast<uint32_t>(static_cast<float>(boardTime) + elapsed * 10.0f);
  if (puzzleFade_) puzzleFade_->Advance(seconds);
  if (levelFade_) levelFade_->Advance(seconds);
  if (owner_ && owner_->IsPaused()) {
    HoldGameAnimas();
    return;
  }
  Stage::UpdateViewRect(seconds);
  FollowPointer();
  SGxWidget::UpdateF(elapsed);
  aquarium_->Update(seconds);
  UpdateTimedActions(seconds);
  UpdateGameAnimas(seconds);
  // The effects object may put another in its place during its update.
  const BoardFXPtr mode = mode_;
  if (mode) mode->Update(*this, seconds);
  UpdateContainerShade();
  if (achievements && info_.kind == LevelInfo::kPuzzle && IsSolved()) achievements->OnPuzzleSolved(BoardName());
  UpdateVisualMode();
  UpdateTutorials(seconds);
  if (mode_ && mode_->kind == BoardFX::kNormal && !queuedDialogs_.empty()) {
    const std::string path = queuedDialogs_.back();
    queuedDialogs_.pop_back();
    // The objects' born and die dialogs are there only where the story has one.
    StartOptionalDialog(path, false);
  }
}

void Level_Board::Draw(Stage::Graphics* g) {
  if (!g || !drawRoot_) return;
  g->PushState();
  g->SetColorizeImages(false);
  DrawUnderView(g);
  g->PopState();
}

void Level_Board::DrawFadingOut(Stage::Graphics* g, int alpha) {
  if (!g || !drawRoot_ || alpha <= 0) return;
  const Stage::ViewRect saved = Stage::GetViewRect();
  Stage::SetViewRect(kBoardRect, false);
  g->PushState();
  g->SetColor(Color(255, 255, 255, std::min(alpha, 255)));
  g->SetColorizeImages(true);
  DrawUnderView(g);
  g->PopState();
  Stage::SetViewRect(saved, false);
}

void Level_Board::DrawUnderView(Stage::Graphics* g) {
  const bool viewWasOn = Stage::IsViewTransformApplied();
  Stage::ApplyViewTransform(true);
  // Scenes, a popup's too, are laid out on the whole board: the widget's
  // own offset is taken back, and nothing of the board is culled.
  g->TranslateF(-g->GetTransX(), -g->GetTransY());
  g->SetClipRect(0, 0, static_cast<int>(Stage::kBoardWidth), static_cast<int>(Stage::kBoardHeight));
  DrawScene(g, drawRoot_.get());
  DrawOutlinesIfWanted(*g);
  if (!viewWasOn) Stage::ApplyViewTransform(false);
}

void Level_Board::ForceComplete() {
  for (const auto& object : normals_) {
    const int kind = object->GetKind();
    if (kind == kJumpObj || kind == kAppObj || kind == kQuestObj || kind == kCharacterObj) continue;
    object->SetState(GameObjectNormal::kFinished);
  }
  // A skipped puzzle shows itself solved: a place with a right state enters
  // it, so that its pictures and that state's actions show the solution (a
  // dial at its mark, a lid lifted) before the closing dialog speaks of it.
  // The other objects go to state 0; none is enabled any more, so the puzzle
  // mode finds nothing left to do and ends the level.
  for (const auto& object : puzzles_) {
    const PlaceState* right = object->IsPlace() && !object->IsRight() ? RightState(*object) : nullptr;
    if (right != nullptr) {
      object->state = right->num;
      object->EnterState(*this);
    } else if (!object->IsRight()) {
      object->state = 0;
    }
  }
  for (const auto& object : puzzles_) object->enabled = GameObjectPuzzle::kDisabled;
  SetComplete(true);
  if (info_.kind == LevelInfo::kPuzzle) KeepSolved();
  if (owner_ && owner_->GetDialogManager()) owner_->GetDialogManager()->Skip(true);
}

bool Level_Board::HoldsCompletionBack() const {
  if (endOver_ || !timedActions_.pending.empty()) return true;
  return std::any_of(puzzles_.begin(), puzzles_.end(), [](const auto& object) {
    return object->rotating || object->moving || object->colouring;
  });
}

void Level_Board::SetEffects(const BoardFXPtr& effects) {
  // A finished board is played no more: what its mode carries goes back.
  const bool closing = effects && effects != mode_ && effects->kind == BoardFX::kCompleted;
  if (mode_ && closing) mode_->LetGoOfCarried(*this, false);
  mode_ = effects;
  // Its display's buttons go quiet while it darkens.
  if (closing && owner_ != nullptr) owner_->ApplyHudButtons();
}

void Level_Board::SetComplete(bool on) {
  if ((complete != 0) == on) return;
  complete = on ? 1 : 0;
  // A complete board takes no press of its display's buttons.
  if (owner_ != nullptr) owner_->ApplyHudButtons();
}

void Level_Board::UpdateObjects(float seconds) {
  // The placed particle systems first: what the objects do in this frame
  // reaches them at the next.
  for (const auto& system : particles_) system->Update(this, seconds);
  for (const auto& object : normals_) object->Update(this, seconds);
  for (const auto& object : puzzles_) object->Update(this, seconds);
}

bool Level_Board::StartDialog(const std::string& path, bool modal) {
  return owner_ && owner_->StartDialog(path, modal);
}

bool Level_Board::StartOptionalDialog(const std::string& path, bool modal) {
  return owner_ && owner_->StartDialog(path, modal, true);
}

bool Level_Board::IsModalDialogRunning() const {
  return owner_ && owner_->IsDialogRunning();
}

bool Level_Board::IsFirstLocation() const {
  return owner_ && owner_->isFirstLocation;
}

int Level_Board::LocationIndex() const {
  return owner_ ? owner_->locationIndex : -1;
}

float Level_Board::SecondsInLocation() const {
  return owner_ ? owner_->seconds : 0.0f;
}

void Level_Board::ShowGoalAsMinigameHint() {
  Game_Board* game = owner_ ? owner_->GetOwner() : nullptr;
  if (game) owner_->ShowMinigameHint(game->GetGoalText());
}

bool Level_Board::FinishObjectAtOnce(const std::string& qualifiedName) {
  for (const auto& object : normals_) {
    if (object->GetName() != qualifiedName) continue;
    object->OnFound();
    // Long enough for every found effect to end at once.
    object->Update(this, 100.0f);
    return true;
  }
  return false;
}

void Level_Board::ShowTutorialCloseDialog() {
  if (owner_) owner_->ShowTutorialCloseDialog();
}

void Level_Board::SetHintButtonDisabled(bool disabled) {
  Game_Board* game = owner_ ? owner_->GetOwner() : nullptr;
  if (game) game->SetHintButtonDisabled(disabled);
}

void Level_Board::StopLevel() {
  RestartAnimas();
}

void Level_Board::ResetObjects() {
  for (const auto& object : normals_) object->StopAllSounds();
  for (const auto& object : puzzles_) object->StopAllSounds();
}

void Level_Board::RestartAnimas() {
  if (ambient_) ambient_->StopNow();
  const auto close = [](GameObject& object) {
    object.StopAllSounds();
    object.StopMusic();
    if (object.animaControl) object.animaControl->Stop();
  };
  for (const auto& object : normals_) close(*object);
  for (const auto& object : puzzles_) close(*object);
}

void Level_Board::CloseGameBoard(bool toMainMenu) {
  GameApp* app = GameApp::Get();
  if (!app) return;
  if (toMainMenu) {
    app->CloseGameBoard();
    app->ShowMainMenu();
  } else {
    app->GoToNextScene();
  }
}
