/*
 * Carries one object of a level from hidden through active and found to finished. Update() does
 * the work of each frame: it runs sounds and glow, counts down links, moves the fades on and calls
 * OnFound() once parts, contents or sources are done. SetState() restarts the one clock that both
 * fades share. Sources in waitList start a hidden object or end an active one. A contained object
 * keeps its container in its first slot and a key keeps its parts in its slots, so finding one
 * object can reveal, close or end others.
 */
#include "game/play/game_object_normal.h"

#include <algorithm>

#include "engine/generator.h"
#include "engine/resource_manager.h"
#include "engine/sgx/particle_system.h"
#include "engine/sgx/sgx_psys.h"
#include "engine/sgx/sgx_sprite_params.h"
#include "framework/image.h"
#include "framework/sound_manager.h"
#include "framework/view_rect.h"
#include "game/app/achievement_events.h"
#include "game/app/game_app.h"
#include "game/app/game_app_event.h"
#include "game/app/game_trace.h"
#include "game/app/settings.h"
#include "game/play/belt_pack_grant.h"
#include "game/play/object_board.h"
#include "game/play/special_names.h"
#include "game/play/sprite_look.h"
#include "game/screens/menus_widgets.h"

namespace {

// The fraction is dropped, so 0.5 gives 127, and a factor outside 0 to 1 is held at the nearest
// end.
int AlphaOf(float factor) {
  return std::clamp(static_cast<int>(factor * 255.0f), 0, 255);
}

constexpr int kGlowNode = 1;
constexpr char kFinishEffect[] = "PS_FOUND_2";
constexpr float kEffectDepth = -200.0f;
constexpr int kCarriedNode = 2;
// The same index as kCarriedNode: node 2 is the carried image of a simple or applicable object but
// the frame of a container, so code that reads it must know the kind first.
constexpr int kContainerFrameNode = 2;
constexpr int kContainerCloseNode = 3;

}  // namespace

void ShowFullView(bool smooth) {
  if (smooth) {
    Stage::MoveViewRectTo(Stage::GetWorldBounds());
  } else {
    Stage::SetViewRect(Stage::GetWorldBounds(), true);
  }
}

// The flag is cleared even without a play state, but the view goes back only when this is the
// container the play state holds open. The picture doesn't vanish here: Update() runs openProgress
// down afterwards.
void ShutContainer(HiddenObjectPlay* play, GameObjectNormal& container) {
  container.open = false;
  if (play == nullptr || play->openContainer != &container) return;
  play->openContainer = nullptr;
  ShowFullView(true);
}

void GameObjectNormal::Init(GameObjectDesc* desc, BoardAnima* objectAnima, ObjectBoard* board) {
  // Active is the starting state; a link accepted later may set the object back to hidden.
  state = kActive;
  description = desc;
  GameObject::Init(objectAnima, board);
  if (description != nullptr) {
    LoadSounds(*description);
    selected = description->sticked != 0;
  }
}

void GameObjectNormal::SetState(int s) {
  if (s == state) return;
  // Both fades measure from this zero. Asking for the state already held returns earlier, so it
  // can't restart a fade or replay the solved sounds.
  clock = 0.0f;
  state = s;
  if (s == kActive) {
    EnterActive();
    return;
  }
  if (s != kFound) return;
  if (GetKind() == kKeyObj) {
    if (AchievementEvents* achievements = GameAchievements()) achievements->OnKeyObjectFound();
  }
  StopSoundKind(kSoundUntilSolved);
  PlaySoundKind(kSoundSolved);
  PlaySoundKind(kSoundSolved2);
  if (musicTrack) {
    if (GameApp* app = GameApp::Get()) app->PlaySolvedMusic(musicTrack.get());
  }
  if (GetKind() == kSimple && parent != nullptr) {
    // The next part of the key that is still hidden shows itself.
    for (size_t i = static_cast<size_t>(std::max(indexInParent + 1, 0)); i < parent->children.size(); ++i) {
      ChildSlot& slot = parent->children[i];
      if (slot.accessible) continue;
      slot.accessible = true;
      slot.flight = 0.0f;
      break;
    }
    parent->touched = true;
  }
  if (GetKind() == kContObj) {
    // This object is already marked found here, so a content that leads back to it is stopped by
    // the first check in OnFound().
    for (ChildSlot& slot : children) {
      if (slot.child != nullptr && slot.child->state < kFound) slot.child->OnFound();
    }
  }
}

void GameObjectNormal::EnterActive() {
  HiddenObjectPlay* play = owner != nullptr ? owner->PlayState() : nullptr;
  if (inContainer && GetKind() == kSimple && play != nullptr && play->openContainer != nullptr) {
    // A part born inside the open container is taken out of it on the
    // pointer; a hint flying towards the container framed a view that is gone.
    ShutContainer(play, *play->openContainer);
    // The flag and the play state's pointer are set together: drawing reads the flag, while the
    // container glow reads the pointer.
    carried = true;
    play->carried = this;
    owner->ResetHintTrack();
  }
  // A key coming into play on the level shown is seen with the whole level.
  if (GetKind() == kKeyObj && owner != nullptr && owner->IsLocationsCurrentLevel()) ShowFullView(false);
}

void GameObjectNormal::OnFound() {
  // Found once: a later tap, link or solved popup gives no second item or event.
  if (state >= kFound) return;
  if (GetKind() == kKeyObj) ShowFullView(false);
  if (auto* system = dynamic_cast<Orix::particle_system*>(effect.get())) system->emissionDone = 1;
  float tapX = 0.0f;
  if (GetKind() == kSimple && owner != nullptr && owner->LastPointerX(&tapX)) {
    // A found part sounds from where it was tapped.
    for (SoundCue& cue : soundCues) {
      if ((cue.kind == kSoundSolved || cue.kind == kSoundSolved2) && cue.record != nullptr)
        cue.record->pan = BoardPan(tapX, cue.record->panCoeff * Settings.PanaramaCoefficient);
    }
  } else if (GetKind() == kGUIObj) {
    // A diamond: the upgrade panel collects it from where it lay.
    if (GameApp* app = GameApp::Get()) app->OnDiamondPicked(GetPos().x, GetPos().y);
  }
  // A quest object's or a character's item is the one it takes (the held
  // item, used up when it is found): it gives nothing back.
  const bool takesItsItem = GetKind() == kQuestObj || GetKind() == kCharacterObj;
  if (description != nullptr && !description->item.str().empty() && !takesItsItem) {
    const Vector2 at = GetPos();
    // The position is cut to whole units, so 120.7 is passed as 120.
    GiveBeltPackItem(description->item.str(), description->itemCount,
                     static_cast<float>(static_cast<int>(at.x)), static_cast<float>(static_cast<int>(at.y)));
  }
  SetState(kFound);
  // Saved at once: the player has seen it found, and a program that ends
  // before its fade is over must not lose it (nor the item it gave).
  if (owner != nullptr) owner->SaveLevelState();
  GameTrace("object: %s found", GetName().c_str());
  // Runs after SetState(), since this object must already count as found for its container to pass
  // as empty.
  CloseEmptyContainer();
  // The event carries a pointer to the name, which works because GetName() returns a reference to
  // a lasting string and not to a temporary.
  Orix::GameAppEvent event{Orix::GameAppEvent::kAnimaFinished, &GetName()};
  Orix::Generator<Orix::GameAppEvent>::Instance().Send(event);
}

void GameObjectNormal::CloseEmptyContainer() {
  GameObjectNormal* container = Container();
  // A container with something left to find stays open. The count below is stricter: a content
  // that is still hidden can't be found yet, but it also keeps the container open.
  if (container == nullptr || !container->open || container->CanBeFound(false)) return;
  const bool empty = std::all_of(container->children.begin(), container->children.end(), [](const ChildSlot& slot) {
    return slot.child == nullptr || slot.child->GetKind() == kAnimaObj || slot.child->state >= kFound;
  });
  if (!empty) return;
  ShutContainer(owner != nullptr ? owner->PlayState() : nullptr, *container);
}

// True for an empty list, so a hidden object without sources comes into play by itself. The active
// branch of Update() therefore tests for an empty list first, or unlinked objects would be found
// at once.
bool GameObjectNormal::AreSourcesFound() const {
  return std::all_of(waitList.begin(), waitList.end(),
                     [](const GameObjectNormal* source) { return source->state >= kFound; });
}

// Replays what links would have done before the save. It needs every source finished, not merely
// found; with a source still fading, the list is kept and Update() carries on from there. The
// state is set directly, so no item, event or finish effect comes a second time, and dialogs are
// queued, not started.
void GameObjectNormal::ApplyRestoredLinks(ObjectBoard* board) {
  const bool settled = std::all_of(waitList.begin(), waitList.end(),
                                   [](const GameObjectNormal* source) { return source->state == kFinished; });
  if (waitList.empty() || !settled) return;
  // Cleared before the state changes: an object that has just become active must not take the same
  // sources as the reason to be found.
  waitList.clear();
  const bool born = state == kHidden;
  if (state == kActive) {
    SetState(kFinished);
  } else if (born) {
    SetState(kActive);
  }
  if (board == nullptr) return;
  if (born) board->QueueRestoredDialog(DialogPath(*board, "_born.xml"));
  if (state == kFinished) board->QueueRestoredDialog(DialogPath(*board, "_die.xml"));
}

void GameObjectNormal::Update(ObjectBoard* board, float dt) {
  if (state == kFinished) {
    ReleaseTrail();
    return;
  }
  UpdateSoundCues(dt);
  circleHold = std::max(0.0f, circleHold - dt);
  if (state != kActive) openProgress = 0.0f;
  const float openTime = Settings.OpenContainerTime;
  // A time of 0 opens or shuts in one frame. With a time of 0.5 and a dt of 0.1 the step is 0.2,
  // so opening takes five frames.
  const float openStep = openTime > 0.0f ? dt / openTime : 1.0f;
  openProgress = std::clamp(openProgress + (open ? openStep : -openStep), 0.0f, 1.0f);
  UpdateGlow(dt);
  if (GetKind() == kKeyObj) UpdateKeyLook(dt);
  if (GetKind() == kContObj) UpdateContainerLook();
  if (GetKind() == kContObj && state < kFound && description != nullptr && description->autoDestroyEmpty) {
    // Empty slots and kAnimaObj contents don't count. A container without any children passes too,
    // and is found on its first update.
    const bool empty = std::all_of(children.begin(), children.end(), [](const ChildSlot& slot) {
      return slot.child == nullptr || slot.child->GetKind() == kAnimaObj || slot.child->state >= kFound;
    });
    if (empty) OnFound();
  }
  float factor = 0.0f;
  if (state == kActive) {
    PlaySoundKind(kSoundUntilSolved);
    if (GetKind() == kKeyObj && AllPartsFound()) {
      lit = false;
      // The key waits until circleHold has run out before it is found.
      if (circleHold <= 0.0f) OnFound();
    }
    // The state is tested again because the key branch above may just have called OnFound(). Here
    // the sources end the object: this is the path of an inverted link, which starts active.
    if (state == kActive && !waitList.empty() && AreSourcesFound()) {
      linkDelay -= dt;
      if (linkDelay < 0.0f) OnFound();
    }
    factor = 1.0f;
    Orix::SGxSprite* carriedImage = FindNode(kCarriedNode);
    if (carried && (GetKind() == kSimple || GetKind() == kApplicableObj) && carriedImage != nullptr) {
      // The carried image follows the pointer in place of the picture.
      int x = 0, y = 0;
      if (board != nullptr && board->ScenePointer(&x, &y))
        carriedImage->pos = Vector3(static_cast<float>(x), static_cast<float>(y), carriedImage->pos.z);
      SetSpriteAlpha(carriedImage, carriedAlpha);
      // A factor of 0 hides the normal picture, so the object isn't drawn both in its place and at
      // the pointer.
      factor = 0.0f;
    } else if (carriedImage != nullptr && (GetKind() == kSimple || GetKind() == kApplicableObj)) {
      SetSpriteAlpha(carriedImage, 0);
    }
  }
  // A separate test, not an else: an object found a few lines above begins its fade in this same
  // call.
  if (state == kFound) {
    const bool firstFoundFrame = !foundEventSent;
    if (!foundEventSent && board != nullptr) board->TaskListEvent(GetName());
    // The task list hears of the object once, on the first frame of the fade, though this branch
    // runs on each frame until the fade ends.
    foundEventSent = true;
    const bool done = AdvanceFade(dt, false);
    // A found container disappears at once, but it still waits out fadeOutPeriod before it is
    // finished.
    factor = GetKind() == kContObj ? 0.0f : 1.0f - FadeOutFraction();
    Orix::SGxSprite* carriedImage =
        GetKind() == kSimple || GetKind() == kApplicableObj ? FindNode(kCarriedNode) : nullptr;
    if (carriedImage != nullptr) {
      // A piece fades out as the player last saw it: lifted, where it was
      // let go. A press and its release within one frame left its image
      // where the piece was taken, so it goes to the release first.
      const Orix::SGxSpriteColor* colour = SpriteColorParam(carriedImage);
      int x = 0, y = 0;
      // An alpha above 0 means the image was showing, so the piece had been lifted. Later frames
      // leave the position alone, and the piece fades where it was dropped even if the pointer
      // moves on.
      if (firstFoundFrame && colour != nullptr && colour->color.a > 0 && board != nullptr && board->ScenePointer(&x, &y))
        carriedImage->pos = Vector3(static_cast<float>(x), static_cast<float>(y), carriedImage->pos.z);
      SetSpriteAlpha(carriedImage, AlphaOf(factor));
      factor = 0.0f;
    }
    if (done) {
      // Reported before MoveToSlotOnKey(), so the board gets the position where the object was
      // found.
      if (board != nullptr) board->ObjectFinishedAt(GetName(), GetPos().x, GetPos().y);
      SetState(kFinished);
      // Only a finish the player sees runs them: a restored object is
      // finished already and asks nothing again.
      FinishedNameHooks(GetName());
      GameTrace("object: %s finished", GetName().c_str());
      StartDialog(board, "_die.xml");
      MoveToSlotOnKey();
      // Placed before the nodes are taken down, because the effect reads the object's bounds and
      // position.
      StartFinishEffect(board);
      if (group) group->RemoveAll();
      if (anima && anima->GetParent() != nullptr) anima->GetParent()->RemoveChild(anima.get());
      if (board != nullptr && board->GetSceneGroup() != nullptr) {
        if (anima) board->GetSceneGroup()->Remove(anima->GetRoot());
        if (group) board->GetSceneGroup()->Remove(group.get());
      }
      // Leaves before ShowWithFactor(), as the object's nodes have just been removed from the
      // scene.
      return;
    }
  } else if (state == kHidden) {
    // An object visible while hidden has a factor of 1 from the start, so it skips the fade and
    // becomes active as soon as its delay is over.
    factor = visibleWhileHidden ? 1.0f : FadeInFraction();
    if (AreSourcesFound()) {
      // The delay runs first and the fade after it: a linkDelay of 1 and a fadeInPeriod of 0.5
      // take about 1.5 in all. The factor was read before AdvanceFade(), so the object becomes
      // active on the frame after the fade is full.
      if (linkDelay > 0.0f) {
        linkDelay -= dt;
      } else if (factor < 1.0f) {
        AdvanceFade(dt, true);
      } else {
        // The sources have done their work. Left in the list, they would make the active branch
        // call OnFound() on the next frame.
        waitList.clear();
        SetState(kActive);
        StartDialog(board, "_born.xml");
        // A new key changes what the hints lead to: a flying hint stops.
        if (GetKind() == kKeyObj && board != nullptr) board->ResetHintTrack();
      }
    }
  }
  // A content shows only as far as its container is open.
  if (const GameObjectNormal* container = Container(); container != nullptr && state < kFound)
    factor *= container->openProgress;
  // The container's own picture is hidden while one of its parts is being carried.
  if (GetKind() == kContObj && std::any_of(children.begin(), children.end(), [](const ChildSlot& slot) {
        return slot.child != nullptr && slot.child->GetKind() == kSimple && slot.child->carried;
      }))
    factor = 0.0f;
  ShowWithFactor(factor);
}

void GameObjectNormal::StartFinishEffect(ObjectBoard* board) {
  GameApp* app = GameApp::Get();
  ResourceManager* resources = app != nullptr ? app->GetResourceManager() : nullptr;
  if (resources == nullptr || board == nullptr || board->GetSceneGroup() == nullptr) return;
  const Stage::TRect<int> bounds = GetBounds();
  Orix::SGxPSys* node =
      Orix::SGxPSys::Create(*board->GetSceneGroup(), resources->GetParticleSystem(kFinishEffect), GetPos(),
                            kEffectDepth, Vector2());
  if (node != nullptr)
    node->SetEmitterSize(static_cast<float>(bounds.width) / 2.0f, static_cast<float>(bounds.height) / 2.0f);
}

// The glow waits CircleDelay before it rises but falls without a wait, and any break starts the
// delay again. glowAlpha is on the 0 to 255 scale, so a CircleSpeed of 510 fills it in 0.5.
// Hovering doesn't raise it for a key or a carried part; circleHold and lit do so for any kind.
void GameObjectNormal::UpdateGlow(float dt) {
  const bool carriedPart = carried && GetKind() == kSimple;
  const bool grow = (hovered && GetKind() != kKeyObj && !carriedPart) || circleHold > 0.0f || lit;
  if (grow) {
    if (glowDelayClock < Settings.CircleDelay) {
      glowDelayClock += dt;
    } else {
      glowAlpha += Settings.CircleSpeed * dt;
    }
  } else {
    glowDelayClock = 0.0f;
    glowAlpha -= Settings.CircleSpeed * dt;
  }
  glowAlpha = std::clamp(glowAlpha, 0.0f, 255.0f);
  switch (GetKind()) {
    case kKeyObj:
    case kContObj:
      break;  // their own looks follow
    case kJumpObj:
      // A jump object ignores glowAlpha and takes its strength from the board's time while it can
      // be found.
      SetSpriteAlpha(FindNode(kGlowNode), state == kActive && CanBeFound(false)
                                               ? Illumination(owner ? owner->BoardTimeMs() : 0, nullptr)
                                               : 0);
      break;
    default:
      SetSpriteAlpha(FindNode(kGlowNode), static_cast<int>(glowAlpha));
  }
}

void GameObjectNormal::UpdateContainerLook() {
  const int lid = std::clamp(static_cast<int>(openProgress * 255.0f), 0, 255);
  if (Orix::SGxSprite* glow = FindNode(kGlowNode)) {
    const Vector2 at = GetPos();
    glow->pos = Vector3(at.x, at.y, glow->pos.z);
    // The glow shows only while CanBeFound() sees at least one content left to find, so an emptied
    // container stops glowing.
    if (state == kActive && CanBeFound(false)) {
      const HiddenObjectPlay* play = owner != nullptr ? owner->PlayState() : nullptr;
      const int i = Illumination(owner != nullptr ? owner->BoardTimeMs() : 0, play != nullptr ? play->carried : nullptr);
      SetSpriteColor(glow, Color(255 - i, i, 255 - i, i));
    } else {
      SetSpriteAlpha(glow, 0);
    }
  }
  SetSpriteAlpha(FindNode(kContainerFrameNode), lid);
  SetSpriteAlpha(FindNode(kContainerCloseNode), lid);
}

std::string GameObjectNormal::DialogPath(const ObjectBoard& board, const char* suffix) const {
  // The directory must end with its own separator, as none is added. With the directory "a/" and
  // the name "level.key", the suffix "_die.xml" gives "a/Dialogs/dialog_key_die.xml".
  return board.BoardDirectory() + "Dialogs/dialog_" + GetShortName() + suffix;
}

void GameObjectNormal::StartDialog(ObjectBoard* board, const char* suffix) {
  if (board != nullptr) board->StartObjectDialog(DialogPath(*board, suffix));
}

void GameObjectNormal::ShowWithFactor(float factor) {
  if (anima) SetSpriteAlpha(anima->GetSprite(), AlphaOf(factor));
  SetSpriteAlpha(FindNode(0), AlphaOf(factor));
}

// Returns a reference, so each path must hand out a string that outlives the call. A key names the
// part whose slot is under the pointer, but only while its glow shows; the first slot hit wins,
// and a part without popup text gives its name.
const std::string& GameObjectNormal::GetTooltipText() {
  if (description == nullptr || GetKind() == kSimple) return EmptyObjectText();
  int x = 0, y = 0;
  if (GetKind() == kKeyObj && glowAlpha != 0.0f && owner != nullptr && owner->ScenePointer(&x, &y)) {
    for (size_t i = 0; i < children.size(); ++i) {
      const GameObjectNormal* part = children[i].child;
      if (part == nullptr || !HitKeySlot(static_cast<int>(i), Stage::TPoint<int>(x, y))) continue;
      if (part->description == nullptr || part->description->popupText.empty()) return part->GetName();
      return part->description->popupText;
    }
  }
  return description->popupText;
}

void GameObjectNormal::PlaySoundKind(int kind) {
  if (kind == kSoundUntilSolved && state != kActive) return;
  GameObject::PlaySoundKind(kind);
}

void GameObjectNormal::StartSoundCue(int index) {
  if (index < 0 || static_cast<size_t>(index) >= soundCues.size()) return;
  const SoundCue& cue = soundCues[static_cast<size_t>(index)];
  // Update() asks for this sound on each active frame, so an existing instance, playing or not,
  // blocks a new start. The mouse-over sound is blocked only while it is still playing.
  if (cue.kind == kSoundUntilSolved && cue.instance != nullptr) return;
  if (cue.kind == kSoundMouseOver && cue.instance != nullptr && cue.instance->IsPlaying()) return;
  GameObject::StartSoundCue(index);
}

void GameObjectNormal::LinkTo(const ObjectLink& link, Sow::GameLinkable* target) {
  // The target decides what the link does to it, as it may be another kind of linkable thing.
  if (target != nullptr) target->AcceptLinkFromObject(link, this);
}

void GameObjectNormal::AcceptLinkFromObject(const ObjectLink& link, GameObjectNormal* source) {
  // Several links add up to the longest delay, not the sum: 2 and 5 give 5. The starting state
  // follows the link accepted last, while visibility, once given, stays.
  linkDelay = std::max(linkDelay, link.delay);
  startsActive =
      (link.flags & ObjectLink::kInvertLink) != 0 || (description != nullptr && description->invertLink);
  SetState(startsActive ? kActive : kHidden);
  if (link.flags & ObjectLink::kVisible) visibleWhileHidden = true;
  // With a null source the state and delay are set, but there is nothing to wait for.
  if (source != nullptr) waitList.push_back(source);
}

const std::string& GameObjectNormal::GetName() const {
  return description != nullptr ? description->path.str() : EmptyObjectText();
}

std::string GameObjectNormal::GetShortName() const {
  const std::string& name = GetName();
  const size_t dot = name.find('.');
  // Cut at the first dot: "a.b.c" becomes "b.c", and a name without a dot is kept whole.
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

// Tells whether the player could find the object now. Containers and contents ask each other, and
// viaParent ends that loop: a container asks its contents with true, so they don't ask back, and a
// content asks its container with true, so it answers from its own state and view alone.
bool GameObjectNormal::CanBeFound(bool viaParent) const {
  if (state != kActive || GetKind() == kAnimaObj) return false;
  if (owner != nullptr) {
    const Vector2 at = const_cast<GameObjectNormal*>(this)->GetPos();
    if (!owner->IsPointInView(at.x, at.y)) return false;
  }
  // A piece also needs a key that can itself be found and a slot in it that has been revealed.
  if (GetKind() == kSimple && (parent == nullptr || !parent->CanBeFound(false) || !IsAccessibleInParent()))
    return false;
  if (inContainer && !viaParent) {
    // Whether the container is open makes no difference here; it has to be active and in view.
    const GameObjectNormal* first = children.empty() ? nullptr : children.front().child;
    if (first == nullptr || !first->CanBeFound(true)) return false;
  }
  if (GetKind() == kContObj && !viaParent) {
    return std::any_of(children.begin(), children.end(), [](const ChildSlot& slot) {
      return slot.child != nullptr && slot.child->CanBeFound(true);
    });
  }
  return true;
}

// Relies on the linking step having put the container in slot 0. The kind is checked as well, so a
// first child of another kind gives null.
GameObjectNormal* GameObjectNormal::Container() const {
  if (!inContainer || children.empty()) return nullptr;
  GameObjectNormal* first = children.front().child;
  return first != nullptr && first->GetKind() == kContObj ? first : nullptr;
}

Stage::TRect<int> GameObjectNormal::ContainerFrameRect() {
  Orix::SGxSprite* frame = FindNode(kCarriedNode);
  if (frame == nullptr || frame->image == nullptr) return GetBounds();
  const int width = Stage::Image::GetCelWidth(frame->image);
  const int height = Stage::Image::GetCelHeight(frame->image);
  // The sprite's position is its centre: at x 200 with a width of 101, the left edge is 150, as
  // the half is rounded down. Without a frame image the object's own bounds stand in.
  return {static_cast<int>(frame->pos.x) - width / 2, static_cast<int>(frame->pos.y) - height / 2, width, height};
}

bool GameObjectNormal::IsOnContainerFrame(int x, int y) {
  const Stage::TRect<int> rect = ContainerFrameRect();
  Orix::SGxSprite* frame = FindNode(kCarriedNode);
  // The point is made relative to the image's corner and tested against the picture itself, so a
  // point inside the rectangle can still miss.
  if (frame != nullptr && frame->image != nullptr) return IsPointOnImage(frame->image, x - rect.x, y - rect.y);
  return rect.Contains(x, y);
}

bool GameObjectNormal::AllPartsFound() const {
  // A key without parts is not complete; otherwise it would be found on its first active frame.
  return !children.empty() && std::all_of(children.begin(), children.end(), [](const ChildSlot& slot) {
    return slot.child == nullptr || slot.child->state >= kFound;
  });
}

bool GameObjectNormal::IsAccessibleInParent() const {
  if (GetKind() != kSimple || parent == nullptr || indexInParent < 0) return false;
  const size_t index = static_cast<size_t>(indexInParent);
  // The index is checked against the list because it is stored apart from it and may not match its
  // present length.
  return index < parent->children.size() && parent->children[index].accessible;
}

float GameObjectNormal::FadeInFraction() const {
  const float period = description != nullptr ? description->fadeInPeriod : 0.0f;
  // A period of 0 or less counts as a fade already over, which also avoids dividing by zero.
  return period > 0.0f ? clock / period : 1.0f;
}

float GameObjectNormal::FadeOutFraction() const {
  const float period = description != nullptr ? description->fadeOutPeriod : 0.0f;
  return period > 0.0f ? clock / period : 1.0f;
}

bool GameObjectNormal::AdvanceFade(float dt, bool fadingIn) {
  const float fadeIn = description != nullptr ? description->fadeInPeriod : 0.0f;
  const float fadeOut = description != nullptr ? description->fadeOutPeriod : 0.0f;
  const float period = std::max(fadingIn ? fadeIn : fadeOut, 0.0f);
  // The clamp makes the last step land exactly on the period, so the comparison below can be exact
  // when fading out: with a period of 0.5 and steps of 0.2 the clock reads 0.2, 0.4, 0.5.
  clock = std::clamp(clock + dt, 0.0f, period);
  return clock == fadeOut;
}
