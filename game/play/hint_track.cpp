#include "game/play/hint_track.h"

#include <algorithm>
#include <cmath>

#include "engine/random.h"
#include "engine/resource_manager.h"
#include "framework/view_rect.h"
#include "framework/widget_manager.h"
#include "game/app/belt_pack_items.h"
#include "game/app/game_app.h"
#include "game/app/player_profile.h"
#include "game/app/profile_access.h"
#include "game/app/screen_size.h"
#include "game/app/settings.h"
#include "game/play/board_fx.h"
#include "game/play/game_object_normal.h"

namespace {

constexpr uint32_t kOpenContainerPriority = 5;

// The container holding the object, or null.
GameObjectNormal* ContainerOf(const GameObjectNormal& object) {
  GameObjectNormal* parent = object.parent;
  return object.inContainer && parent != nullptr && parent->GetKind() == kContObj ? parent : nullptr;
}

HintEndpoint EndOf(GameObjectNormal& object) {
  HintEndpoint end;
  const Vector2 position = object.GetPos();
  end.x = position.x;
  end.y = position.y;
  end.rect = object.GetBounds();
  end.name = object.GetName();
  return end;
}

bool NamesObject(const std::string& name, const GameObjectNormal& object) {
  return !name.empty() && (name == object.GetName() || name == object.GetShortName());
}

// The object's needed belt-pack item when the inventory holds it; -1 otherwise.
int32_t OwnedNeededItem(const GameObjectNormal& object) {
  const GameObjectDesc* description = object.GetDescription();
  if (description == nullptr || description->item.empty()) return -1;
  const int32_t item = FindBeltPackItem(description->item.str());
  if (item < 0) return -1;
  const std::vector<InventoryEntry>& inventory = CurrentProfile().inventory;
  const bool owned = std::any_of(inventory.begin(), inventory.end(),
                                 [item](const InventoryEntry& entry) { return entry.item == item && entry.count > 0; });
  return owned ? item : -1;
}

Stage::TRect<float> Grown(const Stage::TRect<int>& rect, float by) {
  return {static_cast<float>(rect.x) - by, static_cast<float>(rect.y) - by, static_cast<float>(rect.width) + 2.0f * by,
          static_cast<float>(rect.height) + 2.0f * by};
}

Stage::TRect<float> Joined(const Stage::TRect<float>& a, const Stage::TRect<float>& b) {
  const float left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  const float right = std::max(a.x + a.width, b.x + b.width), bottom = std::max(a.y + a.height, b.y + b.height);
  return {left, top, right - left, bottom - top};
}

bool EffectSpent(const PSCTrack::EffectPtr& effect) {
  return effect->IsFinished() || (effect->emissionDone != 0 && !effect->HasParticles());
}

}  // namespace

PSCTrack::EffectPtr PSCTrack::StartBoardEffect(BoardFXHost& board, const char* name, float width, float height,
                                               float x, float y, bool firstLayer) {
  GameApp* app = GameApp::Get();
  ResourceManager* resources = app != nullptr ? app->GetResourceManager() : nullptr;
  const Orix::particle_system_definition* definition = resources ? resources->GetParticleSystem(name) : nullptr;
  if (definition == nullptr) return nullptr;
  EffectPtr effect(new Orix::SGxParticleNode(*definition, Vector2(x, y), kEffectDepth, Vector2(0.0f, 0.0f)));
  effect->SetEmitterSize(width, height);
  if (Orix::SGxVecGroup* layer = board.HintEffectLayer(firstLayer)) layer->Add(effect.get());
  return effect;
}

void PSCTrack::MarkFinished(const EffectPtr& effect) {
  if (!effect) return;
  effect->emissionDone = 1;
  effect->endless = 0;
  effect->definition.emitTime = std::min(effect->definition.emitTime, effect->clock);
}

void PSCTrack::AddFreeHint(GameObjectNormal& object, uint32_t priority) {
  HintRecord record;
  record.free = 1;
  record.priority = priority;
  record.first = EndOf(object);
  if (GameObjectNormal* container = ContainerOf(object)) {
    if (container->open) {
      record.priority = kOpenContainerPriority;
    } else if (container->CanBeFound(false)) {
      record.first = EndOf(*container);
      record.priority = priority + 1;
    }
  }
  records.push_back(record);
}

void PSCTrack::AddKeyHints(GameObjectNormal& key) {
  const int32_t limit = key.GetDescription() != nullptr ? key.GetDescription()->accessiblePieces : -1;
  int32_t counted = 0;
  for (const GameObjectNormal::ChildSlot& slot : key.children) {
    GameObjectNormal* piece = slot.child;
    if (piece == nullptr || piece->state == GameObjectNormal::kFound || piece->state == GameObjectNormal::kFinished)
      continue;
    if (limit >= 0 && counted >= limit) break;
    ++counted;
    if (piece->state != GameObjectNormal::kActive) continue;
    HintRecord record;
    record.first = EndOf(key);
    GameObjectNormal* container = ContainerOf(*piece);
    if (container == nullptr) {
      record.priority = 3;
      record.second = EndOf(*piece);
    } else if (container->state == GameObjectNormal::kActive) {
      record.priority = container->open ? kOpenContainerPriority : 3;
      record.second = EndOf(container->open ? *piece : *container);
    } else {
      continue;
    }
    records.push_back(record);
  }
}

void PSCTrack::AddNeededItemHints(BoardFXHost& board, GameObjectNormal& object,
                                  const std::vector<GameObjectNormal*>& all) {
  if (const int32_t item = OwnedNeededItem(object); item >= 0) {
    HintRecord record;
    record.priority = 3;
    float x = 0.0f, y = 0.0f;
    const BeltPackItemTable* table = GameBeltPackItems();
    const BeltPackItemInfo& info = (*table)[static_cast<size_t>(item)];
    if (!board.BeltPackItemPosition(info.id, &x, &y) && info.node) {
      x = info.node->pos.x;
      y = info.node->pos.y;
    }
    // Screen to board coordinates.
    record.first.x = x * Stage::kBoardWidth / static_cast<float>(ScreenSize::width);
    record.first.y = y * Stage::kBoardHeight / static_cast<float>(ScreenSize::height);
    record.first.rect = Stage::TRect<int>(0, 0, 20, 20);
    record.second = EndOf(object);
    if (GameObjectNormal* container = ContainerOf(object)) {
      if (container->state != GameObjectNormal::kActive) return;
      record.second = EndOf(*container);
      if (container->open) record.priority = kOpenContainerPriority;
    }
    records.push_back(record);
    return;
  }
  for (GameObjectNormal* partner : all) {
    if (partner == &object || !partner->CanBeFound(false)) continue;
    const GameObjectDesc* mine = object.GetDescription();
    const GameObjectDesc* theirs = partner->GetDescription();
    if ((theirs != nullptr && NamesObject(theirs->applicableObj.str(), object)) ||
        (mine != nullptr && NamesObject(mine->applicableObj.str(), *partner))) {
      AddApplicableHint(*partner, object);
      return;
    }
  }
  if (object.GetDescription() != nullptr && object.GetDescription()->showHintOnce != 0 && !object.touched)
    AddFreeHint(object, 0);
}

void PSCTrack::AddApplicableHint(GameObjectNormal& partner, GameObjectNormal& object) {
  GameObjectNormal* a = ContainerOf(partner);
  GameObjectNormal* o = ContainerOf(object);
  if ((a != nullptr && a->state != GameObjectNormal::kActive) || (o != nullptr && o->state != GameObjectNormal::kActive))
    return;
  HintRecord record;
  if (a != nullptr && a == o && !a->open) {
    record.free = 1;
    record.priority = 3;
    record.first = EndOf(*a);
    records.push_back(record);
    return;
  }
  record.priority = (a != nullptr && a->open) || (o != nullptr && o->open) ? kOpenContainerPriority : 2;
  record.first = EndOf(a != nullptr && !a->open ? *a : partner);
  record.second = EndOf(o != nullptr && !o->open ? *o : object);
  records.push_back(record);
}

void PSCTrack::CollectNormalHints(BoardFXHost& board) {
  const std::vector<GameObjectNormal*> objects = board.HiddenObjects();
  for (GameObjectNormal* object : objects) {
    if (object == nullptr || !object->CanBeFound(false)) continue;
    switch (object->GetKind()) {
      case kKeyObj:
        AddKeyHints(*object);
        break;
      case kQuestObj:
      case kCharacterObj:
        AddNeededItemHints(board, *object, objects);
        break;
      case kFreeObj:
        AddFreeHint(*object, 4);
        break;
      case kAppObj:
        AddFreeHint(*object, 1);
        break;
      case kJumpObj:
        if (object->GetDescription() != nullptr && board.IsLocationPopup(object->GetDescription()->targetLevel.str()))
          AddFreeHint(*object, 0);
        break;
      default:
        break;
    }
  }
}

void PSCTrack::ShowNoHint(BoardFXHost& board) {
  hintState = kIdle;
  board.StartDialog(kNoHintDialog, false);
  board.FillHintButton();
  for (GameObjectNormal* object : board.HiddenObjects()) {
    if (object == nullptr || object->GetKind() != kJumpObj || object->state != GameObjectNormal::kActive) continue;
    const Vector2 at = object->GetPos();
    if (!(at.x > 0.0f && at.x < static_cast<float>(board.BoardWidth()) && at.y > 0.0f && at.y < Stage::kBoardHeight))
      continue;
    const Stage::TRect<int> bounds = object->GetBounds();
    EffectPtr sparkle = StartBoardEffect(board, "PS_HINT_KEY", static_cast<float>(bounds.width),
                                         static_cast<float>(bounds.height), at.x, at.y, true);
    if (sparkle) exitHints.push_back(ExitHint{sparkle, kExitHintTime});
  }
}

bool PSCTrack::ShowHint(BoardFXHost& board, Vector2* point) {
  if (board.IsBoardComplete()) return false;
  records.clear();
  CollectNormalHints(board);
  if (records.empty()) {
    ShowNoHint(board);
    return false;
  }
  uint32_t top = 0;
  for (const HintRecord& record : records) top = std::max(top, record.priority);
  std::vector<HintRecord> best;
  std::copy_if(records.begin(), records.end(), std::back_inserter(best),
               [top](const HintRecord& record) { return record.priority == top; });
  const HintRecord chosen = best[Orix::RandRaw() % best.size()];
  records.assign(1, chosen);
  target = chosen.first;

  const char* name = "PS_HINT_FREE";
  if (chosen.free == 0) {
    name = "PS_HINT_KEY";
    MarkFinished(trackEffect);
    trackEffect = StartBoardEffect(board, "PS_HINT_TRACK", kTrackEmitter, kTrackEmitter, chosen.first.x,
                                   chosen.first.y, false);
    trackPosition = Vector2(chosen.first.x, chosen.first.y);
    target = chosen.second;
  }
  hintState = chosen.free != 0 ? kIdle : kFlying;
  arrived = false;
  MarkFinished(targetEffect);
  const auto radius = static_cast<float>(Settings.HintRadius);
  targetEffect = StartBoardEffect(board, name, static_cast<float>(chosen.first.rect.width) * radius,
                                  static_cast<float>(chosen.first.rect.height) * radius, chosen.first.x,
                                  chosen.first.y, false);
  const HintEndpoint& centre = chosen.free != 0 ? chosen.first : chosen.second;
  Stage::CentreViewOn(static_cast<int>(centre.x), static_cast<int>(centre.y), false);
  if (point != nullptr) *point = Vector2(centre.x, centre.y);
  return true;
}

Stage::TRect<float> PSCTrack::FramingRect(const HintRecord& record) {
  const auto slop = static_cast<float>(Stage::WidgetManager::GetTouchSlop());
  Stage::TRect<float> frame = Joined(Grown(record.first.rect, slop), Grown(record.second.rect, slop));
  frame = {frame.x - kFramingMargin, frame.y - kFramingMargin, frame.width + 2.0f * kFramingMargin,
           frame.height + 2.0f * kFramingMargin};
  const float cx = frame.x + frame.width / 2.0f, cy = frame.y + frame.height / 2.0f;
  float w = frame.width, h = frame.height;
  if (h * 4.0f / 3.0f > w)
    w = h * 4.0f / 3.0f;
  else
    h = w * 3.0f / 4.0f;
  const Stage::ViewRect& view = Stage::GetViewRect();
  if (view.width > w) {
    w = std::max(w, view.width);
    h = std::max(h, view.height);
  }
  return {cx - w / 2.0f, cy - h / 2.0f, w, h};
}

void PSCTrack::Update(BoardFXHost& board, float seconds, bool boardCompleted) {
  if (boardCompleted) {
    hintState = kIdle;
    board.FillHintButton();
  }
  if (hintState == kFlying) {
    const float step = seconds * kTrackSpeed;
    const float dx = target.x - trackPosition.x, dy = target.y - trackPosition.y;
    const float distance = std::hypot(dx, dy);
    if (distance <= step) {
      trackPosition = Vector2(target.x, target.y);
      arrived = true;
    } else {
      trackPosition = Vector2(trackPosition.x + dx / distance * step, trackPosition.y + dy / distance * step);
    }
    if (trackEffect) trackEffect->SetPosition(trackPosition.x, trackPosition.y);
    if (!records.empty() && !records.front().first.name.empty())
      Stage::MoveViewRectTo(FramingRect(records.front()));
    else
      Stage::ResetViewRect(true);
  }
  if (arrived && trackEffect) trackEffect->emissionDone = 1;
  if (hintState == kFlying && arrived && !records.empty()) {
    target = records.front().second;
    MarkFinished(arrivalEffect);
    const auto radius = static_cast<float>(Settings.HintRadius);
    arrivalEffect = StartBoardEffect(board, "PS_HINT_SIMPLE", static_cast<float>(target.rect.width) * radius,
                                     static_cast<float>(target.rect.height) * radius, target.x, target.y, false);
    arrived = false;
    hintState = kIdle;
    records.clear();
  }
  ReleaseSpentEffects(seconds);
}

void PSCTrack::ReleaseSpentEffects(float seconds) {
  for (EffectPtr* effect : {&trackEffect, &targetEffect, &arrivalEffect}) {
    if (*effect && EffectSpent(*effect)) {
      MarkFinished(*effect);
      effect->reset();
    }
  }
  for (ExitHint& exit : exitHints) {
    exit.secondsLeft -= seconds;
    if (exit.secondsLeft <= 0.0f) MarkFinished(exit.effect);
  }
  exitHints.erase(std::remove_if(exitHints.begin(), exitHints.end(),
                                 [](const ExitHint& exit) { return exit.secondsLeft <= 0.0f; }),
                  exitHints.end());
}
