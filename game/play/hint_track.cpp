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
#include "game/play/belt_pack_slots.h"
#include "game/play/board_fx.h"
#include "game/play/game_object_normal.h"
#include "game/play/hint_puzzle_records.h"
#include "game/play/puzzle_host.h"

namespace {

// The object's needed belt-pack item when the inventory holds it; -1 otherwise.
int32_t OwnedItem(const std::string& id) {
  const int32_t item = FindBeltPackItem(id);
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
  EffectPtr effect(new Orix::SGxPSys(*definition, Vector2(x, y), kEffectDepth, Vector2(0.0f, 0.0f)));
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

void PSCTrack::AddApplicableHint(GameObjectNormal& partner, GameObjectNormal& object) {
  ::AddApplicableHint(records, partner, object);
}

void PSCTrack::CollectNormalHints(BoardFXHost& board) {
  const IsPopupLevel isPopup = [&board](const std::string& level) { return board.IsLocationPopup(level); };
  // An owned item's slot: where the belt pack shows it, else where its node
  // stands, from screen to board coordinates.
  const OwnedItemSlot ownedItem = [&board](const std::string& id, Vector2* at) {
    const BeltPackItemInfo* info = Orix::ItemInfo(OwnedItem(id));
    if (info == nullptr) return false;
    float x = 0.0f, y = 0.0f;
    if (!board.BeltPackItemPosition(info->id, &x, &y) && info->node) {
      x = info->node->pos.x;
      y = info->node->pos.y;
    }
    *at = Vector2(x * Stage::kBoardWidth / static_cast<float>(ScreenSize::width),
                  y * Stage::kBoardHeight / static_cast<float>(ScreenSize::height));
    return true;
  };
  const std::vector<HintRecord> found = ::CollectNormalHints(board.HiddenObjects(), isPopup, ownedItem);
  records.insert(records.end(), found.begin(), found.end());
}

bool PSCTrack::CollectPuzzleHints(BoardFXHost& board) {
  auto* host = dynamic_cast<PuzzleHost*>(&board);
  std::vector<NoHintEntry>* noHints = host != nullptr ? host->NoHints() : nullptr;
  if (host == nullptr || noHints == nullptr) return false;
  const PuzzleHintAnswer answer =
      ::CollectPuzzleHints(*host, host->HintDialogs(), *noHints, board.BoardDirectory(),
                           [](size_t count) { return static_cast<size_t>(Orix::RandRaw()) % count; }, records);
  if (answer.refillButton) board.RefillHintButtonLater();
  if (answer.dialog.empty()) return false;
  board.StartDialog(answer.dialog, false);
  return true;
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

void PSCTrack::StopFlight() {
  if (hintState == kFlying) MarkFinished(trackEffect);
  hintState = kIdle;
}

bool PSCTrack::ShowHint(BoardFXHost& board, Vector2* point) {
  if (board.IsBoardComplete()) return false;
  // A new hint replaces a flight still on its way, whatever the answer is.
  StopFlight();
  records.clear();
  CollectNormalHints(board);
  if (CollectPuzzleHints(board)) {
    hintState = kIdle;
    return false;
  }
  if (records.empty()) {
    ShowNoHint(board);
    return false;
  }
  HintRecord chosen;
  ChooseHint(records, [](size_t count) { return static_cast<size_t>(Orix::RandRaw()) % count; }, &chosen);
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
  // At the default (smallest) view size, whatever the player zoomed to.
  Stage::CentreViewOn(static_cast<int>(centre.x), static_cast<int>(centre.y), true);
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
