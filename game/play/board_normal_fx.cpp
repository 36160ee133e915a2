#include "game/play/board_normal_fx.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "engine/resource_manager.h"
#include "engine/sgx/sgx_node.h"
#include "framework/random.h"
#include "framework/view_rect.h"
#include "game/app/achievement_events.h"
#include "game/app/game_app.h"
#include "game/app/profile_access.h"
#include "game/app/screen_size.h"
#include "game/app/settings.h"
#include "game/app/shared_resources.h"
#include "game/play/game_object_normal.h"
#include "game/play/object_board.h"
#include "game/play/special_names.h"
#include "game/screens/review_window.h"

namespace {

// The close zone of an open container: this far either side of the frame's
// centre, from above to below its bottom edge (pixels, exclusive).
constexpr int kCloseZoneHalfWidth = 81;
constexpr int kCloseZoneAbove = 10;
constexpr int kCloseZoneBelow = 15;
// A carried part lights a key this close to its centre (75 once near).
constexpr int64_t kKeyNearSquared = 60 * 60;
constexpr int64_t kKeyStayNearSquared = 75 * 75;
// A key already near stays lit while the pointer is this close to one of
// its slots (49 pixels).
constexpr double kSlotNearSquared = 49.0 * 49.0;
constexpr char kIlluminationFallback[] = "PS_UNHOLD_OBJ";
constexpr float kGlowDepth = -200.0f;
constexpr float kPointerHintEmitter = 20.0f;
const char* const kNavTutorials[] = {"Dialogs/tutorial000.xml", "Dialogs/tutorial001.xml",
                                     "Dialogs/tutorial002.xml"};

void PlayShared(int id, float pan) {
  if (GameApp* app = GameApp::Get()) app->PlaySound(id, pan, false, true);
}

GameObjectNormal* AsNormal(GameObject* object) {
  return dynamic_cast<GameObjectNormal*>(object);
}

// Squared distance from the point to the centre of the object's picture.
int64_t DistanceToCentre(GameObjectNormal& object, int x, int y) {
  const Stage::TRect<int> bounds = object.GetBounds();
  const int64_t dx = static_cast<int64_t>(bounds.x) + bounds.width / 2 - x;
  const int64_t dy = static_cast<int64_t>(bounds.y) + bounds.height / 2 - y;
  return dx * dx + dy * dy;
}

bool InClosedContainer(const GameObjectNormal& object) {
  const GameObjectNormal* container = object.Container();
  return container != nullptr && !container->open;
}

// A findable object with illumination that the player has not touched yet:
// now and then the board lights it.
bool AsksToBeFound(const GameObjectNormal& object) {
  return object.CanBeFound(false) && !object.touched && !InClosedContainer(object) &&
         object.description != nullptr && object.description->illumination;
}

bool IsTalker(const GameObjectNormal& object) {
  return object.GetKind() == kQuestObj || object.GetKind() == kCharacterObj;
}

int Difficulty() {
  return std::clamp(CurrentProfile().difficulty, 0, 1);
}

// A key or character under the pointer sparkles: first over its picture,
// then a small emitter following the pointer.
void FollowWithPointerHint(BoardFXHost& board, GameObjectNormal& object, int x, int y) {
  if (!object.pointerHint) {
    const Stage::TRect<int> bounds = object.GetBounds();
    const Vector2 at = object.GetPos();
    object.pointerHint = PSCTrack::StartBoardEffect(board, "PS_KEY_OBJ_HINT", static_cast<float>(bounds.width),
                                                    static_cast<float>(bounds.height), at.x, at.y, true);
    return;
  }
  object.pointerHint->emissionDone = 0;
  object.pointerHint->SetEmitterSize(kPointerHintEmitter, kPointerHintEmitter);
  object.pointerHint->SetPosition(static_cast<float>(x), static_cast<float>(y));
}

// An object that can no longer be found lets its sparkle live out.
void EndPointerHint(GameObjectNormal& object) {
  if (!object.pointerHint) return;
  PSCTrack::MarkFinished(object.pointerHint);
  object.pointerHint.reset();
}

}  // namespace

std::string BoardNormalFX::NextDialog(DialogList& list) {
  if (list.entries.empty()) return std::string();
  if (list.position < 0 || static_cast<size_t>(list.position) >= list.entries.size()) list.position = 0;
  const DialogEntry entry = list.entries[static_cast<size_t>(list.position)];
  if (entry.repeat) {
    ++list.position;
  } else {
    list.entries.erase(list.entries.begin() + list.position);
  }
  return entry.path;
}

bool BoardFX::SetHover(GameObject* object, bool force) {
  const auto replaces = [&](GameObject* current, bool dirty) {
    return dirty || force || (object != nullptr && current != nullptr && object->GetDepth() < current->GetDepth());
  };
  const auto mark = [](GameObject* which, bool on) {
    if (GameObjectNormal* normal = AsNormal(which)) normal->hovered = on;
  };
  bool changed = false;
  const auto put = [&](GameObject*& slot, bool& dirty, GameObject* value) {
    if (!replaces(slot, dirty)) return;
    dirty = false;
    if (slot == value) return;
    mark(slot, false);
    slot = value;
    changed = true;
  };
  GameObjectNormal* normal = AsNormal(object);
  put(topHovered, topHoverDirty, object);
  put(hovered, hoverDirty, normal != nullptr && normal->GetKind() == kAnimaObj ? nullptr : object);
  mark(topHovered, true);
  mark(hovered, true);
  return changed;
}

void BoardNormalFX::RefreshHover(BoardFXHost& board, int x, int y) {
  hoverDirty = topHoverDirty = true;
  HiddenObjectPlay* play = board.PlayState();
  GameObjectNormal* open = play != nullptr ? play->openContainer : nullptr;
  GameObjectNormal* carried = play != nullptr ? play->carried : nullptr;
  const bool onOpenFrame = open != nullptr && open->IsOnContainerFrame(x, y);
  if (carried != nullptr && carried->CanBeFound(false)) CarriedPieceGlow(board, *carried, x, y);
  GameObjectNormal* winner = nullptr;
  int64_t best = std::numeric_limits<int64_t>::max();
  for (GameObjectNormal* object : board.HiddenObjects()) {
    object->hovered = false;
    if (!object->CanBeFound(false) || InClosedContainer(*object)) {
      EndPointerHint(*object);
      continue;
    }
    if (object->description != nullptr && object->description->locking) {
      // While it can be found, every tap acts on it.
      winner = object;
      break;
    }
    const bool under = object->HitTest(Stage::TPoint<int>(x, y)) && (!onOpenFrame || object->Container() == open);
    object->underPointer = under;
    if (IsTalker(*object) || object->GetKind() == kKeyObj) {
      if (under) {
        FollowWithPointerHint(board, *object, x, y);
      } else if (object->pointerHint) {
        object->pointerHint->emissionDone = 1;
      }
    }
    if (!under) {
      if (object->GetKind() == kKeyObj && carried == nullptr) object->lit = object->selected;
      continue;
    }
    const int64_t distance = DistanceToCentre(*object, x, y);
    if (distance <= best) {  // the later object wins a tie
      best = distance;
      winner = object;
    }
  }
  // The object newly under the pointer plays its hover animation, if any,
  // and hums its "mouse_over" cue.
  if (winner != nullptr && winner != topHovered) {
    const std::string anima = winner->description != nullptr ? winner->description->mouseOverAnima.str() : "";
    if (!anima.empty()) board.PlayLevelAnima(board.BoardName() + "." + anima);
    winner->PlaySoundKind(kSoundMouseOver);
  }
  topHovered = winner;
  hovered = winner != nullptr && winner->GetKind() == kAnimaObj ? nullptr : winner;
  if (winner != nullptr) winner->hovered = true;
}

void BoardNormalFX::CarriedPieceGlow(BoardFXHost& board, GameObjectNormal& piece, int x, int y) {
  if (piece.GetKind() != kSimple) return;
  if (Difficulty() == 0) {
    if (piece.parent != nullptr) piece.parent->lit = piece.parent->near = true;
    return;
  }
  const Stage::TPoint<int> pointer(x, y);
  for (GameObjectNormal* key : board.HiddenObjects()) {
    if (key->GetKind() != kKeyObj || key->GetState() != GameObjectNormal::kActive) continue;
    bool passes = false;
    if (key->near) {
      // Once near, the pointer may wander out to the circle's slots.
      for (size_t i = 0; i < key->children.size() && !passes; ++i) {
        if (!key->children[i].accessible) continue;
        const Vector2 slot = key->KeySlotPoint(static_cast<int>(i));
        const double dx = static_cast<double>(slot.x) - x, dy = static_cast<double>(slot.y) - y;
        passes = dx * dx + dy * dy <= kSlotNearSquared;
      }
    }
    const Stage::TRect<int> bounds = key->GetBounds();
    const int64_t dx = static_cast<int64_t>(bounds.x) + bounds.width / 2 - x;
    const int64_t dy = static_cast<int64_t>(bounds.y) + bounds.height / 2 - y;
    const int64_t reach = key->near ? kKeyStayNearSquared : kKeyNearSquared;
    passes = passes || key->HitTest(pointer) || dx * dx + dy * dy <= reach;
    if (passes) {
      // The first key that passes lights; the keys after it are left as they are.
      key->near = key->lit = true;
      return;
    }
    key->near = false;
    key->lit = key->selected;
  }
}

void BoardNormalFX::OnObjectTouched(BoardFXHost&, GameObject* object) {
  if (GameObjectNormal* normal = AsNormal(object)) normal->touched = true;
}

void BoardNormalFX::MouseMove(BoardFXHost& board) {
  for (GameObjectNormal* object : board.HiddenObjects()) {
    if (object->GetKind() != kKeyObj || object->underPointer || object->pinGlow) continue;
    object->selected = object->lit = object->pinGlow = false;
  }
}

void BoardNormalFX::MouseDown(BoardFXHost& board, int x, int y) {
  dragging = false;
  HiddenObjectPlay* play = board.PlayState();
  if (!board.HeldItemId().empty()) return;
  if (play != nullptr && play->carried != nullptr) {
    // A later press on the carried object: its release places it, however
    // the release of the press that lifted it went.
    skipNextRelease = false;
    return;
  }
  if (play != nullptr && play->openContainer != nullptr && OpenContainerTakes(board, x, y)) {
    play->pressConsumed = true;
    return;
  }
  RefreshHover(board, x, y);
  GameObjectNormal* object = AsNormal(hovered);
  if (object == nullptr || (object->GetKind() != kSimple && object->GetKind() != kApplicableObj)) return;
  Lift(board, *object);
}

void BoardNormalFX::Lift(BoardFXHost& board, GameObjectNormal& object) {
  HiddenObjectPlay* play = board.PlayState();
  object.carried = true;
  if (play != nullptr) play->carried = &object;
  skipNextRelease = true;
  object.PlaySoundKind(kSoundTaken);
  board.ObjectTapped(&object);
  OnObjectTouched(board, &object);
  GameObjectNormal* container = object.Container();
  if (object.GetKind() != kSimple || container == nullptr) return;
  // Taken out of its box: the box shuts behind it.
  ShutContainer(play, *container);
  if (object.GetName() == special_names::kDialogEndingHandle) board.SkipDialog(true);
}

void BoardNormalFX::Drop(BoardFXHost& board, GameObjectNormal& object) {
  object.carried = false;
  HiddenObjectPlay* play = board.PlayState();
  if (play != nullptr && play->carried == &object) play->carried = nullptr;
  board.DismissLabel();
}

bool BoardNormalFX::LetGoOfCarried(BoardFXHost& board, bool withSound) {
  for (GameObjectNormal* object : board.HiddenObjects()) {
    if (!object->carried) continue;
    if (withSound) object->PlaySoundKind(kSoundDropped);
    Drop(board, *object);
    return true;
  }
  return false;
}

void BoardNormalFX::MouseUp(BoardFXHost& board, int, int x, int y, int button) {
  if (button != 0) penaltyArmed = false;
  RefreshHover(board, x, y);
  if (!board.HeldItemId().empty()) {
    ReleaseWithHeldItem(board, x, y, button);
    return;
  }
  HiddenObjectPlay* play = board.PlayState();
  GameObjectNormal* carried = play != nullptr ? play->carried : nullptr;
  bool effective = false;
  if (button != 0) {
    if (carried != nullptr) {
      carried->PlaySoundKind(kSoundDropped);
      Drop(board, *carried);
    }
  } else if (OpenContainerTakes(board, x, y)) {
    effective = !penaltyArmed;
  } else if (CarriedTakes(board, x, y)) {
    effective = !penaltyArmed;
  } else if (play == nullptr || play->carried == nullptr) {
    effective = ActOnHovered(board);
  }
  // An effective action shows no mark; every release then arms it, so the
  // next useless one is punished.
  if (effective) penaltyArmed = false;
  if (penaltyArmed) ShowPenalty(board, x, y);
  penaltyArmed = true;
  MouseMove(board);
}

void BoardNormalFX::ReleaseWithHeldItem(BoardFXHost& board, int x, int y, int button) {
  const auto tail = [&] {
    if (penaltyArmed) ShowPenalty(board, x, y);
    penaltyArmed = true;
    MouseMove(board);
  };
  if (button != 0) {
    board.ReturnHeldItem(0);
    tail();
    return;
  }
  if (!dragging && skipNextRelease) {
    skipNextRelease = false;
    return;
  }
  GameObjectNormal* target = AsNormal(hovered);
  if (target != nullptr && IsTalker(*target) && target->GetState() == GameObjectNormal::kActive &&
      target->HitTest(Stage::TPoint<int>(x, y)) && !InClosedContainer(*target)) {
    if (target->description != nullptr && target->description->item.str() == board.HeldItemId()) {
      // Used up before the find, which saves at once: the one write holds
      // both, so a program ended at any moment never finds the item back
      // beside the find it made.
      board.ReturnHeldItem(-1);
      target->OnFound();
      // A find shows no mark and arms it, as every release does.
      penaltyArmed = true;
      MouseMove(board);
      return;
    }
    const std::string wrong = target->description != nullptr ? NextDialog(target->description->wrongDialogs) : "";
    if (!wrong.empty()) board.StartDialog(wrong, false);
  }
  if (dragging) {
    // Dragged out of the belt pack and dropped where it is of no use, it
    // goes back to its slot: a finger that has left the screen holds nothing.
    board.ReturnHeldItem(0);
    tail();
    return;
  }
  if (!penaltyArmed) {
    // The first miss keeps a tapped item on the pointer.
    penaltyArmed = true;
    MouseMove(board);
    return;
  }
  board.ReturnHeldItem(0);
  tail();
}

bool BoardNormalFX::OpenContainerTakes(BoardFXHost& board, int x, int y) {
  HiddenObjectPlay* play = board.PlayState();
  GameObjectNormal* open = play != nullptr ? play->openContainer : nullptr;
  if (open == nullptr) return false;
  penaltyArmed = false;
  const Stage::TRect<int> frame = open->ContainerFrameRect();
  const int centreX = frame.x + frame.width / 2;
  const int bottom = frame.y + frame.height;
  const bool inCloseZone =
      std::abs(x - centreX) < kCloseZoneHalfWidth && y > bottom - kCloseZoneAbove && y < bottom + kCloseZoneBelow;
  if (!inCloseZone) {
    // On the frame the tap goes on to the contents; beside it, it is taken
    // and does nothing (the close zone is the way back).
    return !open->IsOnContainerFrame(x, y);
  }
  open->PlaySoundKind(kSoundDropped);
  ShutContainer(play, *open);
  return true;
}

bool BoardNormalFX::CarriedTakes(BoardFXHost& board, int x, int y) {
  HiddenObjectPlay* play = board.PlayState();
  GameObjectNormal* carried = play != nullptr ? play->carried : nullptr;
  if (carried == nullptr) return false;
  if (!dragging && skipNextRelease) {
    // The release of the press that lifted it: it stays on the pointer.
    skipNextRelease = false;
    penaltyArmed = false;
    return false;
  }
  if (carried->GetKind() == kSimple) {
    GameObjectNormal* key = carried->parent;
    const Stage::TPoint<int> at(x, y);
    Drop(board, *carried);
    if (key != nullptr && key->Matches(*carried, at)) {
      key->selected = true;
      carried->SetPos3(static_cast<float>(x), static_cast<float>(y), carried->GetDepth());
      carried->OnFound();
      key->circleHold = Settings.ChildKeyObjFoundDelay;
      board.ObjectTapped(key);
      penaltyArmed = false;
    } else {
      carried->PlaySoundKind(kSoundDropped);
      penaltyArmed = true;
    }
    return true;
  }
  if (carried->GetKind() == kApplicableObj) {
    GameObjectNormal* target = AsNormal(hovered);
    if (target != nullptr && IsTalker(*target) && !InClosedContainer(*target)) {
      Apply(board, *carried, *target);
      if (dragging && carried->carried) {
        // Dragged to someone who does not want it and let go: it goes back.
        carried->PlaySoundKind(kSoundDropped);
        Drop(board, *carried);
      }
      return true;
    }
    carried->PlaySoundKind(kSoundDropped);
    Drop(board, *carried);
    penaltyArmed = true;
  }
  return false;
}

void BoardNormalFX::Apply(BoardFXHost& board, GameObjectNormal& carried, GameObjectNormal& target) {
  const Stage::TPoint<int> pointer(0, 0);
  if (!target.Matches(carried, pointer)) {
    const std::string wrong = target.description != nullptr ? NextDialog(target.description->wrongDialogs) : "";
    if (!wrong.empty()) board.StartDialog(wrong, false);
    penaltyArmed = true;
    return;
  }
  // Both finds reach the saved file in one write.
  const ObjectBoard::SaveHold hold(target.owner);
  // Another object may still want one of the pair: then it is kept.
  bool otherTarget = false, otherApplicable = false;
  for (GameObjectNormal* object : board.HiddenObjects()) {
    if (otherTarget && otherApplicable) break;
    if (object == &carried || object == &target || object->GetState() != GameObjectNormal::kActive) continue;
    const std::string names = object->description != nullptr ? object->description->applicableObj.str() : "";
    if (IsTalker(*object) && names == carried.GetShortName()) otherTarget = true;
    if (object->GetKind() == kApplicableObj && names == target.GetShortName()) otherApplicable = true;
  }
  if (!otherApplicable) target.OnFound();
  penaltyArmed = false;
  board.DismissLabel();
  if (!otherTarget) {
    Drop(board, carried);
    carried.OnFound();
  }
}

bool BoardNormalFX::ActOnHovered(BoardFXHost& board) {
  GameObjectNormal* object = AsNormal(hovered);
  if (object == nullptr) return false;
  switch (object->GetKind()) {
    case kContObj:
      OpenContainer(board, *object);
      return true;
    case kKeyObj:
      object->PlaySoundKind(object->selected ? kSoundDropped : kSoundTaken);
      if (!object->lit || !object->selected) {
        object->selected = object->lit = object->pinGlow = true;
      } else {
        object->pinGlow = !object->pinGlow;
      }
      board.ObjectTapped(object);
      OnObjectTouched(board, object);
      return true;
    case kFreeObj:
    case kGUIObj:
      object->OnFound();
      board.ObjectTapped(object);
      OnObjectTouched(board, object);
      return true;
    case kAppObj:
      object->OnFound();
      return true;
    case kJumpObj: {
      // A release that also lies over the belt pack is not followed, nor one
      // while an achievement's notice shows.
      const AchievementEvents* achievements = GameAchievements();
      if (board.IsOverBeltPack() || (achievements != nullptr && achievements->IsNotifying()) ||
          object->description == nullptr)
        return false;
      board.GoToBoardByName(object->description->targetLevel.str());
      OnObjectTouched(board, object);
      return true;
    }
    case kQuestObj:
    case kCharacterObj: {
      const std::string text = object->description != nullptr ? NextDialog(object->description->clickDialogs) : "";
      if (!text.empty()) board.StartDialog(text, false);
      OnObjectTouched(board, object);
      return true;
    }
    default:  // Simple, ApplicableObj and AnimaObj: a miss
      return false;
  }
}

void BoardNormalFX::OpenContainer(BoardFXHost& board, GameObjectNormal& container) {
  container.PlaySoundKind(kSoundTaken);
  HiddenObjectPlay* play = board.PlayState();
  if (play != nullptr && play->openContainer != nullptr && play->openContainer != &container)
    play->openContainer->open = false;
  container.open = true;
  if (play != nullptr) play->openContainer = &container;
  board.ObjectTapped(&container);
  OnObjectTouched(board, &container);
  // The view closes in on the frame, with room for the close zone below.
  const Stage::TRect<int> frame = container.ContainerFrameRect();
  const int height = frame.height + ScreenSize::height * 72 / 768;
  const float unit = std::max(static_cast<float>(frame.width) / 4.0f, static_cast<float>(height) / 3.0f);
  const int centreX = frame.x + frame.width / 2, centreY = frame.y + frame.height / 2;
  Stage::ZoomViewOn(centreX, centreY,
                    Stage::ViewRect(static_cast<float>(centreX) - 2.0f * unit,
                                    static_cast<float>(centreY) - 1.5f * unit, 4.0f * unit, 3.0f * unit));
}

void BoardNormalFX::ShowPenalty(BoardFXHost& board, int x, int y) {
  board.ShowPenaltyMark(static_cast<float>(x), static_cast<float>(y));
  const float pan = (static_cast<float>(x) * 0.0009765625f * 2.0f - 1.0f) * Settings.PanaramaCoefficient;
  PlayShared(SharedIds.badClick, std::clamp(pan, -1.0f, 1.0f));
}

void BoardNormalFX::Update(BoardFXHost& board, float seconds) {
  UpdateNavTutorial(board);
  SettleGlows(board);
  int x = 0, y = 0;
  if (board.PointerOnBoard(&x, &y)) {
    RefreshHover(board, x, y);
    UpdateIllumination(board, seconds);
  }
  // The hint track moves before the objects, as in the puzzle modes.
  track.Update(board, seconds);
  board.UpdateObjects(seconds);
  UpdateCompletion(board, seconds);
}

void BoardNormalFX::UpdateNavTutorial(BoardFXHost& board) {
  if (!board.IsNavTutorialPending() || CurrentProfile().progress.tutorialAnswer != 0 ||
      board.IsModalDialogRunning())
    return;
  const int step = board.NavStep();
  if (step >= 3) {
    board.FinishNavTutorial();
    return;
  }
  if (step >= 0 && board.StartDialog(board.BoardDirectory() + kNavTutorials[step], true))
    board.SetNavStep(step + 1);
}

void BoardNormalFX::SettleGlows(BoardFXHost& board) {
  const std::vector<GameObjectNormal*> objects = board.HiddenObjects();
  for (const Glow& glow : glows_) {
    const bool waiting = std::find(objects.begin(), objects.end(), glow.object) != objects.end() &&
                         AsksToBeFound(*glow.object);
    // An endless effect would otherwise light the object's place for good.
    if (!waiting) glow.node->emissionDone = 1;
  }
  glows_.erase(std::remove_if(glows_.begin(), glows_.end(),
                              [&](const Glow& glow) {
                                if (!glow.node->IsFinished()) return false;
                                if (board.GetSceneGroup() != nullptr) board.GetSceneGroup()->Remove(glow.node.get());
                                return true;
                              }),
               glows_.end());
}

int BoardNormalFX::GlowsOn(const GameObjectNormal& object) const {
  return static_cast<int>(std::count_if(glows_.begin(), glows_.end(), [&](const Glow& glow) {
    return glow.object == &object && !glow.node->emissionDone;
  }));
}

void BoardNormalFX::UpdateIllumination(BoardFXHost& board, float seconds) {
  if (Settings.TimeBetweenIllumination == 0.0f) return;
  std::vector<GameObjectNormal*> candidates;
  for (GameObjectNormal* object : board.HiddenObjects()) {
    if (AsksToBeFound(*object)) candidates.push_back(object);
  }
  if (candidates.empty()) return;
  unholdTimer += seconds;
  if (unholdTimer < Settings.TimeBetweenIllumination) return;
  unholdTimer = 0.0f;
  const int count = static_cast<int>(candidates.size());
  const int drawn = count == 1 ? 0 : std::clamp(static_cast<int>(Stage::RandRange(static_cast<uint32_t>(count))), 0, count - 1);
  GameObjectNormal& object = *candidates[static_cast<size_t>(drawn)];
  GameApp* app = GameApp::Get();
  ResourceManager* resources = app != nullptr ? app->GetResourceManager() : nullptr;
  if (resources == nullptr || board.GetSceneGroup() == nullptr) return;
  const Orix::particle_system_definition* definition = resources->GetParticleSystem(object.description->illuminationParticles.str());
  if (definition == nullptr) definition = resources->GetParticleSystem(kIlluminationFallback);
  if (definition == nullptr) return;
  const Stage::TRect<int> bounds = object.GetBounds();
  boost::intrusive_ptr<Orix::SGxPSys> glow(
      new Orix::SGxPSys(*definition, object.GetPos(), kGlowDepth, Vector2(0.0f, 0.0f)));
  glow->SetEmitterSize(static_cast<float>(bounds.width), static_cast<float>(bounds.height));
  board.GetSceneGroup()->Add(glow.get());
  glows_.push_back({glow, &object});
}

void BoardNormalFX::UpdateCompletion(BoardFXHost& board, float seconds) {
  const std::vector<std::string>& winList = board.WinList();
  if (winList.empty() || locationCompleted_) return;
  if (!board.IsBoardComplete()) {
    const std::vector<GameObjectNormal*> objects = board.HiddenObjects();
    // Complete only when every name is finished, never on the first.
    const bool all = std::all_of(winList.begin(), winList.end(), [&](const std::string& name) {
      return std::any_of(objects.begin(), objects.end(), [&](GameObjectNormal* object) {
        return object->GetName() == name && object->GetState() == GameObjectNormal::kFinished;
      });
    });
    if (!all) return;
    board.SetBoardComplete();
  }
  if (winElapsed < board.WinDelay()) {
    winElapsed += seconds;
    return;
  }
  if (!endDialogStarted) {
    if (board.IsModalDialogRunning()) return;
    endCountdown = kEndCountdown;
    endDialogStarted = true;
    board.StartOptionalDialog(board.BoardDirectory() + "Dialogs/dialog_end.xml", false);
    // The level's music gives way to its closing words.
    if (GameApp* app = GameApp::Get()) app->FadeOutSceneMusic();
  }
  if (board.IsModalDialogRunning()) return;
  const bool due = endCountdown <= 0.0f;
  endCountdown -= seconds;
  if (!due || !track.exitHints.empty()) return;
  AchievementEvents* achievements = GameAchievements();
  if (!levelReported) {
    levelReported = true;
    if (achievements) achievements->OnLevelCompleted(board.LocationIndex(), board.SecondsInLocation());
  }
  if (achievements && achievements->IsNotifying()) return;
  if (board.LocationIndex() >= kFirstReviewLocation) {
    if (!reviewDone) {
      reviewDone = true;
      ShowReviewWnd();
    }
    if (IsReviewWndShown()) return;
  }
  locationCompleted_ = true;
  PlayShared(SharedIds.levelEnd, 0.0f);
  board.CompleteLocation();
}
