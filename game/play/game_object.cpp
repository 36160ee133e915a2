/*
 * Gives level objects their common behaviour: placement and hit testing through the board anima,
 * event sounds, and the extra scene nodes that make up their look. Init has to come first, since
 * positions, bounds and hits are read from the anima and LoadSounds pans each cue by the object's
 * x. LoadSounds turns description records into cues; StartSoundCue then plays a cue at once or
 * marks it pending, and UpdateSoundCues counts the delay down frame by frame. The Add operations
 * all end in AddNode, which records a node under its number and puts it in the object's group, so
 * FindNode can reach it later.
 */
#include "game/play/game_object.h"

#include <cmath>

#include "engine/resource_manager.h"
#include "engine/sgx/render.h"
#include "engine/sgx/sgx_context.h"
#include "engine/sgx/sgx_sprite_params.h"
#include "framework/image.h"
#include "framework/sound_manager.h"
#include "framework/widget_manager.h"
#include "game/app/game_app.h"
#include "game/app/game_objects_desc.h"
#include "game/app/settings.h"
#include "game/screens/text_node.h"

namespace {

const Color kHiddenWhite{255, 255, 255, 0};
constexpr float kMusicFadeSpeed = 0.01f;
// Below this squared distance from (1, 1) a sprite keeps its natural size.
constexpr float kScaleTolerance = 0.01f;

// The eight pieces of the frame around an opened container, drawn over the
// size of the sprite's own image.
class ContainerSprite : public Orix::SGxSprite {
 public:
  // The order must match kIds in LoadBorders, because both that table and borders_ are indexed by
  // these values.
  enum Piece { kLT, kCT, kRT, kLC, kRC, kLB, kCB, kRB, kPieceCount };

  explicit ContainerSprite(Stage::Image* image) : Orix::SGxSprite(image, true, false) {}

  void LoadBorders(ResourceManager* resources) {
    static const char* const kIds[kPieceCount] = {
        "IMAGE_GUI_CONTAINER_BORDER_LT", "IMAGE_GUI_CONTAINER_BORDER_CT", "IMAGE_GUI_CONTAINER_BORDER_RT",
        "IMAGE_GUI_CONTAINER_BORDER_LC", "IMAGE_GUI_CONTAINER_BORDER_RC", "IMAGE_GUI_CONTAINER_BORDER_LB",
        "IMAGE_GUI_CONTAINER_BORDER_CB", "IMAGE_GUI_CONTAINER_BORDER_RB"};
    if (resources == nullptr) return;
    for (int i = 0; i < kPieceCount; ++i) borders_[i] = resources->GetImage(kIds[i]);
  }

  // Draws the frame centred on the context position. The sprite's own image is never drawn; it
  // only supplies the width and height the pieces are laid out in.
  void Render(Orix::Render& render, const Orix::SGxContext& context) override {
    if (image == nullptr) return;
    Orix::SGxSpriteParamAccum params;
    VisitParams(params);
    const Color color = params.color ? context.color * params.color->color : context.color;
    // Leaves before PushState, so a fully transparent frame costs no drawing and the push and pop
    // stay paired.
    if (color.a == 0) return;
    const int w = GetWidth();
    const int h = GetHeight();
    // The scene's draw has already moved the context to the sprite's position.
    const int left = static_cast<int>(context.pos.x) - w / 2;
    const int top = static_cast<int>(context.pos.y) - h / 2;
    render.PushState();
    if (color != kOpaqueWhite) {
      render.SetColorizeImages(true);
      render.SetColor(color);
    }
    // Takes x and y from the frame's top left corner. DrawImage wants the centre of the piece and
    // DrawImageStretched its rectangle, hence the two ways of giving the place. A piece without an
    // image, or an edge squeezed to nothing between its corners, is skipped.
    auto draw = [&](int piece, int x, int y, int width, int height) {
      Stage::Image* border = borders_[piece].get();
      if (border == nullptr || width <= 0 || height <= 0) return;
      const float cx = static_cast<float>(left + x) + static_cast<float>(width) / 2.0f;
      const float cy = static_cast<float>(top + y) + static_cast<float>(height) / 2.0f;
      const int cw = Stage::Image::GetCelWidth(border);
      const int ch = Stage::Image::GetCelHeight(border);
      if (cw == width && ch == height) {
        render.DrawImage(border, {cx, cy}, {0, 0, -1, -1});
      } else if (cw > 0 && ch > 0) {
        // Unfiltered: a stretched edge keeps its lines as sharp as the corners'.
        render.DrawImageStretched(border, {left + x, top + y, width, height});
      }
    };
    const int wLT = Width(kLT), hLT = Height(kLT), wRT = Width(kRT), hRT = Height(kRT);
    const int wLB = Width(kLB), hLB = Height(kLB), wRB = Width(kRB), hRB = Height(kRB);
    // Edges fill what the corners leave: with a frame 200 wide and corners 30 wide, the top edge
    // starts at x 30 and is 140 wide. Corners come after the edges and so lie on top where they
    // meet.
    draw(kCT, wLT, 0, w - wLT - wRT, Height(kCT));
    draw(kLC, 0, hLT, Width(kLC), h - hLT - hLB);
    draw(kRC, w - Width(kRC), hRT, Width(kRC), h - hRT - hRB);
    draw(kCB, wLB, h - Height(kCB), w - wLB - wRB, Height(kCB));
    draw(kLT, 0, 0, wLT, hLT);
    draw(kRT, w - wRT, 0, wRT, hRT);
    draw(kLB, 0, h - hLB, wLB, hLB);
    draw(kRB, w - wRB, h - hRB, wRB, hRB);
    render.PopState();
  }

 private:
  int Width(int piece) const {
    return borders_[piece] ? Stage::Image::GetCelWidth(borders_[piece].get()) : 0;
  }
  int Height(int piece) const {
    return borders_[piece] ? Stage::Image::GetCelHeight(borders_[piece].get()) : 0;
  }

  boost::intrusive_ptr<Stage::Image> borders_[kPieceCount];
};

}  // namespace

const std::string& EmptyObjectText() {
  static const std::string empty;
  return empty;
}

GameObject::GameObject() = default;

GameObject::~GameObject() {
  // Instances belong to the application's sound manager: hand them back while it lives.
  if (GameApp::Get() != nullptr) StopAllSounds();
}

// The parameter starts with alpha 0, so the object stays unseen until something raises it. An
// anima without a sprite gets no colour parameter.
void GameObject::Init(BoardAnima* objectAnima, ObjectBoard* board) {
  anima = objectAnima;
  owner = board;
  if (anima && anima->GetSprite()) anima->GetSprite()->AddParam(new Orix::SGxSpriteColor(kHiddenWhite));
}

// Cues keep pointers to the description's sound records, so the description must outlive them and
// its records must not move. Cues are appended, so a second call would add them again.
void GameObject::LoadSounds(GameObjectDesc& description) {
  GameApp* app = GameApp::Get();
  if (!description.musicOnSolve.empty() && app != nullptr && app->GetMusicManager() != nullptr) {
    musicTrack = app->GetMusicManager()->GetTrack("music/" + description.musicOnSolve + ".tsb");
  }
  Stage::SoundManager* sounds = app != nullptr ? app->GetSoundManager() : nullptr;
  for (SoundDesc& record : description.sounds) {
    if (record.path.empty()) continue;
    SoundCue cue;
    cue.kind = static_cast<int>(record.event);
    // Without a sound manager the cue is still added, with id -1, so cue indices stay the same;
    // PlayCue ignores negative ids.
    cue.soundId = sounds != nullptr ? sounds->LoadSoundByName("sounds/" + record.path) : -1;
    cue.delay = record.delay;
    cue.record = &record;
    if (record.event == kSoundUntilSolved) record.looped = true;
    record.pan = BoardPan(GetPos().x, record.panCoeff * Settings.PanaramaCoefficient);
    soundCues.push_back(cue);
  }
}

// The old instance is let go even when nothing new can be played, so a cue holds at most one
// instance.
void GameObject::PlayCue(SoundCue& cue) {
  if (cue.instance != nullptr) {
    cue.instance->Detach();
    cue.instance = nullptr;
  }
  GameApp* app = GameApp::Get();
  if (app == nullptr || cue.soundId < 0) return;
  const bool looped = cue.record != nullptr && cue.record->looped;
  const float pan = cue.record != nullptr ? cue.record->pan : 0.0f;
  cue.instance = app->PlaySound(cue.soundId, pan, looped, false);
}

void GameObject::StartSoundCue(int index) {
  if (index < 0 || static_cast<size_t>(index) >= soundCues.size()) return;
  SoundCue& cue = soundCues[static_cast<size_t>(index)];
  // The delay is counted down in the cue itself, so once it has run out, later starts of the same
  // cue play at once.
  if (cue.delay > 0.0f) {
    cue.pending = true;
    return;
  }
  PlayCue(cue);
}

void GameObject::PlaySoundKind(int kind) {
  for (size_t i = 0; i < soundCues.size(); ++i) {
    if (soundCues[i].kind == kind) {
      StartSoundCue(static_cast<int>(i));
      return;
    }
  }
}

// Finished instances are dropped before the pending check, so a restarted cue can go on in the
// same frame. A pending cue whose earlier instance still plays does not count down meanwhile.
void GameObject::UpdateSoundCues(float dt) {
  for (SoundCue& cue : soundCues) {
    if (cue.instance != nullptr && !cue.instance->IsPlaying()) {
      cue.instance->Detach();
      cue.instance = nullptr;
    }
    if (!cue.pending || cue.instance != nullptr) continue;
    // The cue plays on the frame after its delay reaches zero or less: with delay 0.05 and frames
    // of 0.02 it falls to 0.03, 0.01 and -0.01, and the fourth frame plays it.
    if (cue.delay > 0.0f) {
      cue.delay -= dt;
    } else {
      cue.pending = false;
      PlayCue(cue);
      // The cues after this one are not visited in this frame, so their countdowns and clean-up
      // wait for the next.
      return;  // one delayed cue a frame
    }
  }
}

void GameObject::StopSoundKind(int kind) {
  for (SoundCue& cue : soundCues) {
    if (cue.kind == kind && cue.instance != nullptr) {
      cue.instance->Detach();
      cue.instance = nullptr;
      return;
    }
  }
}

void GameObject::StopAllSounds() {
  for (SoundCue& cue : soundCues) {
    if (cue.instance != nullptr) cue.instance->Detach();
    cue.instance = nullptr;
  }
}

// Instances are detached before their sounds are released. The cues keep their ids, so call this
// only once for each load; a second call would release the same ids again.
void GameObject::ReleaseSounds() {
  StopAllSounds();
  GameApp* app = GameApp::Get();
  Stage::SoundManager* sounds = app != nullptr ? app->GetSoundManager() : nullptr;
  if (sounds == nullptr) return;
  for (const SoundCue& cue : soundCues) {
    if (cue.soundId != -1) sounds->ReleaseSoundAt(cue.soundId);
  }
}

void GameObject::StopMusic() {
  // A track whose manager is gone has nothing left to fade it, so it is left alone.
  if (musicTrack && musicTrack->GetManager() != nullptr) {
    musicTrack->GetManager()->FadeOut(musicTrack->GetId(), true, kMusicFadeSpeed);
  }
}

bool GameObject::HitTest(const Stage::TPoint<int>& point) {
  if (!anima) return false;
  const int slop = Stage::WidgetManager::GetTouchSlop();
  const Stage::TRect<int> bounds = anima->GetBounds();
  // The slop widens only this rectangle test: with a slop of 10, a tap at (100, 50) tests the
  // square from (90, 40) to (110, 60). The mask below is still read at the exact point, relative
  // to the anima's corner.
  if (!bounds.Intersects({point.x - slop, point.y - slop, 2 * slop, 2 * slop})) return false;
  if (anima->HasDummyImageSize() || anima->HasDummyRectSize()) return true;
  if (anima->HasHitMask() && !anima->IsMaskHit(point.x - bounds.x, point.y - bounds.y)) return false;
  return clock >= 0.0f;
}

const std::string& GameObject::GetTooltipText() {
  return EmptyObjectText();
}

Stage::TRect<int> GameObject::GetBounds() {
  return anima ? anima->GetBounds() : Stage::TRect<int>();
}

Vector3 GameObject::GetGlobalPos() {
  return anima ? anima->GetGlobalPos() : Vector3();
}

Vector2 GameObject::GetPos() {
  const Vector3 global = GetGlobalPos();
  return {global.x, global.y};
}

float GameObject::GetDepth() {
  return GetGlobalPos().z;
}

void GameObject::SetGlobalPos(float x, float y, float z) {
  if (anima) anima->SetGlobalPos(Vector3(x, y, z));
}

void GameObject::SetPos(float x, float y) {
  SetGlobalPos(x, y, kDefaultDepth);
}

void GameObject::SetPos3(float x, float y, float z) {
  SetGlobalPos(x, y, z);
}

// Reads x and y back first, because the anima takes all three coordinates together.
void GameObject::SetDepth(float z) {
  const Vector3 global = GetGlobalPos();
  SetGlobalPos(global.x, global.y, z);
}

// The pointer is borrowed: the node list keeps the reference.
Orix::SGxSprite* GameObject::FindNode(int id) {
  for (const ObjectNode& entry : nodes) {
    if (entry.id == id) return entry.node.get();
  }
  return nullptr;
}

// The point is an offset from home, not a board position. For a 40 x 20 image, home spans x -20 to
// 20; an offset of (22, 0) gives a square from 19 to 25, which meets it, while (24, 0) starts at
// 21 and misses.
bool GameObject::IsPieceAtHome(Stage::Image* image, const Vector2& point) {
  if (image == nullptr) return false;
  const int w = Stage::Image::GetCelWidth(image);
  const int h = Stage::Image::GetCelHeight(image);
  const Stage::TRect<int> home{-(w / 2), -(h / 2), w, h};
  const int half = kHomeSquare / 2;
  const Stage::TRect<int> square{static_cast<int>(point.x) - half, static_cast<int>(point.y) - half,
                                 kHomeSquare, kHomeSquare};
  return home.Intersects(square);
}

// The list and the group each refer to the same node, so a change made through FindNode shows in
// the scene. The group is made with the first node, and GetGroup returns null until then.
void GameObject::AddNode(int id, Orix::SGxSprite* node, const Color& color) {
  node->AddParam(new Orix::SGxSpriteColor(color));
  nodes.push_back({id, node});
  if (!group) group.reset(new Orix::SGxVecGroup);
  group->Add(node);
}

void GameObject::AddTextNode(int id, const TextDesc& text, float x, float y, float z) {
  auto* node = new GameDialog::CTextNode(text);
  node->pos = Vector3(x, y, z);
  AddNode(id, node, kHiddenWhite);
}

void GameObject::AddSprite(int id, Stage::Image* image, float x, float y, float z, int alpha, float scaleX,
                           float scaleY) {
  if (image != nullptr) Stage::Image::AddRef(image);
  auto* node = new Orix::SGxSprite(image, true, false);
  node->pos = Vector3(x, y, z);
  const float dx = scaleX - 1.0f;
  const float dy = scaleY - 1.0f;
  // The tolerance is a squared distance: a scale of (1.05, 1.05) gives 0.005 and adds no
  // parameter, while (1.1, 1.1) gives 0.02 and does.
  if (dx * dx + dy * dy > kScaleTolerance) node->AddParam(new Orix::SGxSpriteScale(Vector2(scaleX, scaleY)));
  AddNode(id, node, Color(255, 255, 255, alpha));
}

void GameObject::AddContainerFrame(int id, Stage::Image* image, float x, float y, float z) {
  if (image != nullptr) Stage::Image::AddRef(image);
  auto* node = new ContainerSprite(image);
  GameApp* app = GameApp::Get();
  // Without an application the frame has no border images and draws nothing, but its node still
  // exists under its number.
  node->LoadBorders(app != nullptr ? app->GetResourceManager() : nullptr);
  node->pos = Vector3(x, y, z);
  AddNode(id, node, kHiddenWhite);
}
