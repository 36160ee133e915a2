// With AL_PLAY_HALL=drag it chooses the hard difficulty, takes the feather
// and carries the lantern's glass round the keys (drag_glow.cpp); then it
// drags pieces with the mouse, each let go a while before what became of it
// is reported (used, left floating or gone back, and any label shown
// meanwhile): the lantern's glass onto the lantern, its handle onto the wall
// cabinet and then onto the lantern, the scroll onto the padlock and then
// onto the keeper; then it opens the box's close-up and clicks its first
// dial at once, reporting whether the close-up was still starting as the
// dial turned and whether the dial's click sounded.
// It also reports, as each part of a key is first seen finished, whether it
// stands on its picture's slot on the key's circle (WatchKeyParts).
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "engine/sgx/sgx_sprite_params.h"
#include "framework/view_rect.h"
#include "game/screens/dialog_manager.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

// After a let-go, whether a label shows (the first one seen is kept).
void ScriptedGame::WatchLabel() {
  // From the release on: the drag's events are all given first.
  if (!labelWatch_ || !Board() || mouse_.Busy()) return;
  if (labelDelay_ > 0) {
    --labelDelay_;
    return;
  }
  GameObject* hovered = Board()->GetHoveredObject();
  if (labelSeen_.empty() && Board()->IsHoverPopupShown() && hovered != nullptr)
    labelSeen_ = hovered->GetTooltipText();
}

// The object pressed at its place on screen, dragged in steps onto the
// target's and let go there; false when either is missing.
bool ScriptedGame::DragOnto(const char* name, const char* target) {
  GameObjectNormal* object = ObjectNamed(name);
  GameObjectNormal* onto = ObjectNamed(target);
  if (object == nullptr || onto == nullptr) return false;
  const auto centre = [](GameObjectNormal& o) {
    const Stage::TRect<int> b = o.GetBounds();
    return Stage::GetViewMatrix().MulPoint(Stage::Point2f{b.x + b.width / 2.0f, b.y + b.height / 2.0f});
  };
  const Stage::Point2f from = centre(*object), to = centre(*onto);
  Say(std::string("drag ") + name + " onto " + target);
  mouse_.Drag(static_cast<int>(from.x), static_cast<int>(from.y), static_cast<int>(to.x),
              static_cast<int>(to.y), 8, false);
  labelWatch_ = true;
  labelDelay_ = 3;  // the release is taken at the next pump
  labelSeen_.clear();
  return true;
}

// The frame the box's first dial turns at: whether its close-up was still
// starting, and whether its click sounds (the click is short: it is
// looked at before the level's update lets it go).
void ScriptedGame::WatchDialTurn() {
  if (dragStep_ != kDragDialTurned || !dialTurn_.empty()) return;
  GameObjectPuzzle* dial = BoxObject("Dial1");
  if (dial == nullptr || dial->state == dialBefore_) return;
  const bool starting = Box()->GetEffects() && Box()->GetEffects()->kind == BoardFX::kStarted;
  const bool sounds = std::any_of(dial->GetSoundCues().begin(), dial->GetSoundCues().end(),
                                  [](const SoundCue& cue) { return cue.instance != nullptr || cue.pending; });
  dialTurn_ = std::string(starting ? "in the close-up's first second" : "after its first second") +
              (sounds ? ", its click sounds" : ", silent");
}

// What became of a dragged object, and of the labels, once let go.
void ScriptedGame::ReportDragged(const char* name, const char* target, bool labelLooked) {
  labelWatch_ = false;
  GameObjectNormal* object = ObjectNamed(name);
  if (object == nullptr) {
    Say(std::string("no object ") + name);
    return;
  }
  if (object->GetState() >= GameObjectNormal::kFound) {
    Say(std::string(name) + " used on " + target);
  } else if (object->carried) {
    Say(std::string(name) + " left floating over " + target);
  } else {
    Say(std::string(name) + " went back");
  }
  if (!labelLooked) return;
  Say(labelSeen_.empty() ? std::string("no label once ") + name + " was let go"
                         : "a label stayed once " + std::string(name) + " was let go: " + labelSeen_);
}

// The Hall's pieces dragged with the mouse: the glass onto the lantern,
// the handle onto the wall cabinet (no place for it) and then onto the
// lantern, the scroll onto the padlock (which wants the key) and then onto
// the keeper; then a dial of the box turned by a click once its close-up
// plays.
void ScriptedGame::StepDragHall() {
  static constexpr const char* kDrags[][2] = {{"LanternGlass", "Lantern"},
                                              {"LanternHandle", "Cabinet"},
                                              {"LanternHandle", "Lantern"},
                                              {"Scroll", "Padlock"},
                                              {"Scroll", "Keeper"}};
  if (mouse_.Busy()) return;
  switch (dragStep_) {
    case kDragFeather:
      // While the feather lies about, every tap takes it: it goes first.
      if (!Settled(20)) return;
      mouseTaps_ = true;
      TapObject("Feather");
      dragStep_ = kDragNext;
      return;
    case kDragNext:
      if (!glowDone_) {
        glowDone_ = StepGlow();
        return;
      }
      if (!Settled(20)) return;
      if (dragIndex_ >= std::size(kDrags)) {
        dragStep_ = kDragBoxOpen;
        return;
      }
      if (!DragOnto(kDrags[dragIndex_][0], kDrags[dragIndex_][1])) {
        Finish("drag done");
        return;
      }
      dragUntil_ = -1.0f;
      dragStep_ = kDragLetGo;
      return;
    case kDragLetGo:
      // Looked at once the labels' delay has passed twice over.
      if (dragUntil_ < 0.0f) dragUntil_ = seconds_ + 2.0f;
      if (seconds_ < dragUntil_) return;
      ReportDragged(kDrags[dragIndex_][0], kDrags[dragIndex_][1]);
      ++dragIndex_;
      dragStep_ = kDragNext;
      return;
    case kDragBoxOpen: {
      // Once the lantern's dialog has gone.
      if (Location()->GetDialogManager()->IsBusy(true) || !Settled(20)) return;
      OpenCloseUp("Box");
      GameObjectPuzzle* dial = BoxObject("Dial1");
      if (dial == nullptr) {
        Finish("no box");
        return;
      }
      dialBefore_ = dial->state;
      dragStep_ = kDragDialClick;
      return;
    }
    case kDragDialClick: {
      // A close-up takes clicks once it has handed over to its play.
      if (!CloseUpPlays()) return;
      GameObjectPuzzle* dial = BoxObject("Dial1");
      const Stage::Point2f at = OnScreen(*dial);
      Say("click Dial1 once the close-up plays");
      mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
      waited_ = 0;
      dragStep_ = kDragDialTurned;
      return;
    }
    case kDragDialTurned:
      if (dialTurn_.empty()) {
        if (++waited_ < 300) return;
        Finish("Dial1 did not turn");
        return;
      }
      Say("Dial1 turned " + dialTurn_);
      Finish("drag done");
      return;
  }
}

// A part of a key, the first frame it is seen finished: whether it stands
// on its picture's slot on the key's circle, where its sparkle starts.
void ScriptedGame::WatchKeyParts() {
  Level_Board* level = Location() ? Location()->CurrentLevel() : nullptr;
  if (level == nullptr) return;
  for (const auto& object : level->GetNormalObjects()) {
    GameObjectNormal* key = object->parent;
    if (object->GetKind() != kSimple || key == nullptr || object->indexInParent < 0 ||
        object->GetState() != GameObjectNormal::kFinished ||
        !partsSeenFinished_.insert(object->GetName()).second)
      continue;
    // A key's part i has six pictures from node 6i+4; the third is its own.
    const Orix::SGxSprite* slot = key->FindNode(6 * object->indexInParent + 6);
    const Vector2 at = object->GetPos();
    const float off = slot ? std::hypot(at.x - slot->pos.x, at.y - slot->pos.y) : -1.0f;
    const std::string on = ShortName(key->GetName());
    Say(ShortName(object->GetName()) + " finished " +
        (slot == nullptr ? "with no slot on " + on
         : off <= 1.0f   ? "on its slot on " + on
                         : std::to_string(static_cast<int>(off)) + " px off its slot on " + on));
  }
}

}  // namespace playrun
