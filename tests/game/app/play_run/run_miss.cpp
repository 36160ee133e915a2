// With AL_PLAY_HALL=miss it clicks with the desktop's mouse: the feather,
// twice where nothing is, the drawer, twice beside its open frame, its close
// zone and twice where nothing is again, the wall cabinet and the hall
// beside its open close-up, where nothing is, the key in the belt pack and
// the padlock it opens, and where nothing is, reporting whether a penalty
// mark showed and whether the drawer and a close-up are open after each
// (StepMisses); once the open drawer's frame has faded in whole it asks for
// a picture of the frame presented next (PictureOpenFrame).
#include <iterator>
#include <string>

#include "framework/view_rect.h"
#include "game/play/penalty_manager.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

// Where a click goes: the feather, nothing (board point 600, 120: above
// the book, left of the moon, clear of the wall cabinet's close-up), the
// drawer, beside the open drawer's frame, its close zone under the frame,
// the wall cabinet, nothing with its close-up open, the key in the belt
// pack, or the padlock.
enum class MissClick {
  kFeather,
  kNothing,
  kDrawer,
  kBeside,
  kCloseZone,
  kCabinet,
  kBesideCloseUp,
  kKey,
  kPadlock
};

// Whether the view has stood still for a while (a zoom runs its course).
bool ScriptedGame::ViewSettled() {
  const Stage::ViewRect view = Stage::GetViewRect();
  const bool same = view.x == lastView_.x && view.y == lastView_.y && view.width == lastView_.width &&
                    view.height == lastView_.height;
  lastView_ = view;
  stillFrames_ = same ? stillFrames_ + 1 : 0;
  return stillFrames_ >= 10;
}

// A board point beside the open drawer's frame that the view shows: left
// of it, right of it or above it, off its picture and off its close zone.
bool ScriptedGame::BesideTheDrawer(GameObjectNormal& drawer, Stage::Point2f* at) {
  const Stage::TRect<int> frame = drawer.ContainerFrameRect();
  const Stage::ViewRect view = Stage::GetViewRect();
  const Stage::Point2f candidates[] = {{frame.x - 25.0f, frame.y + frame.height / 2.0f},
                                       {frame.x + frame.width + 25.0f, frame.y + frame.height / 2.0f},
                                       {frame.x + frame.width / 2.0f, frame.y - 25.0f}};
  for (const Stage::Point2f& point : candidates) {
    if (point.x < view.x || point.y < view.y || point.x > view.x + view.width ||
        point.y > view.y + view.height)
      continue;
    if (drawer.IsOnContainerFrame(static_cast<int>(point.x), static_cast<int>(point.y))) continue;
    *at = Stage::GetViewMatrix().MulPoint(point);
    return true;
  }
  return false;
}

// Clicks with the desktop's mouse, each followed by whether a penalty mark
// showed for it and whether the drawer and a close-up are open: the
// feather (found), nothing twice, the drawer (opened), beside its frame
// twice, its close zone, nothing twice again; the wall cabinet (its
// close-up opens), the hall beside the close-up (which closes it), nothing;
// the key taken from the belt pack, the padlock (found with it), nothing.
void ScriptedGame::StepMisses() {
  static constexpr MissClick kClicks[] = {
      MissClick::kFeather, MissClick::kNothing, MissClick::kNothing,       MissClick::kDrawer,
      MissClick::kBeside,  MissClick::kBeside,  MissClick::kCloseZone,     MissClick::kNothing,
      MissClick::kNothing, MissClick::kCabinet, MissClick::kBesideCloseUp, MissClick::kNothing,
      MissClick::kKey,     MissClick::kPadlock, MissClick::kNothing};
  static constexpr const char* kNames[] = {"Feather",
                                           "nothing",
                                           "Drawer",
                                           "beside the drawer's frame",
                                           "the drawer's close zone",
                                           "Cabinet",
                                           "the hall beside the close-up",
                                           "OBJ_key in the belt pack",
                                           "Padlock"};
  if (mouse_.Busy()) return;
  GameObjectNormal* drawer = ObjectNamed("Drawer");
  const size_t marks = Location()->GetPenalties() ? Location()->GetPenalties()->Size() : 0;
  if (missWatch_ > 0) {
    // The frames after the click (a mark lives half a second): one shows or none.
    missMarked_ = missMarked_ || marks > 0;
    if (--missWatch_ > 0) return;
    const Level_Board* popup = Location()->CurrentPopup();
    Say(std::string(missMarked_ ? "a mark" : "no mark") + ", drawer " +
        (drawer && drawer->open ? "open" : "closed") +
        (popup ? ", close-up " + popup->BoardName() + " open" : ""));
  }
  // The next click once the view and the marks are still, and no words
  // show (a close-up's goal) that would take it.
  if (!ViewSettled() || marks > 0 || Location()->GetDialogManager()->IsBusy(false) || !Settled(10)) return;
  if (!drawerPictured_ && drawer != nullptr && drawer->open && drawer->openProgress >= 1.0f) {
    PictureOpenFrame(*drawer);
    return;
  }
  if (missIndex_ >= std::size(kClicks)) {
    Finish("misses done");
    return;
  }
  const MissClick click = kClicks[missIndex_];
  // A close-up takes no click until it has handed over to its play, which
  // waits for its opening words: they are read and closed by a tap on their
  // text first, as a player does.
  if (click == MissClick::kBesideCloseUp && Location()->CurrentPopup() && !CloseUpHandedOver()) {
    if (Location()->GetDialogManager()->IsBusy(true) && !Location()->GetDialogManager()->IsTutorialDialog())
      CloseRunningDialog();
    return;
  }
  Stage::Point2f at{0.0f, 0.0f};
  bool found = true;
  switch (click) {
    case MissClick::kFeather:
    case MissClick::kDrawer:
    case MissClick::kCabinet:
    case MissClick::kPadlock:
      found = ObjectOnScreen(kNames[static_cast<int>(click)], &at);
      break;
    case MissClick::kNothing:
    case MissClick::kBesideCloseUp:
      found = (click == MissClick::kBesideCloseUp) == (Location()->CurrentPopup() != nullptr);
      at = Stage::GetViewMatrix().MulPoint(Stage::Point2f{600.0f, 120.0f});
      break;
    case MissClick::kKey: {
      Vector2 slot;
      found = PackItemAt("OBJ_key", &slot);
      at = Stage::Point2f{slot.x, slot.y};
      break;
    }
    case MissClick::kBeside:
      found = drawer != nullptr && drawer->open && BesideTheDrawer(*drawer, &at);
      break;
    case MissClick::kCloseZone: {
      found = drawer != nullptr && drawer->open;
      if (!found) break;
      const Stage::TRect<int> frame = drawer->ContainerFrameRect();
      at = Stage::GetViewMatrix().MulPoint(
          Stage::Point2f{frame.x + frame.width / 2.0f, static_cast<float>(frame.y + frame.height + 5)});
      break;
    }
  }
  const char* name = kNames[static_cast<int>(click)];
  if (!found) {
    Finish(std::string("no place to click ") + name);
    return;
  }
  Say(std::string("click ") + name);
  mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
  missWatch_ = 30;
  missMarked_ = false;
  ++missIndex_;
}

// The open container's frame, faded in whole (AL_PLAY_HALL=miss): the
// picture and where the frame's picture lies on the screen.
void ScriptedGame::PictureOpenFrame(GameObjectNormal& container) {
  drawerPictured_ = true;
  const Stage::TRect<int> frame = container.ContainerFrameRect();
  const auto& view = Stage::GetViewMatrix();
  const Stage::Point2f from =
      view.MulPoint(Stage::Point2f{static_cast<float>(frame.x), static_cast<float>(frame.y)});
  const Stage::Point2f to = view.MulPoint(
      Stage::Point2f{static_cast<float>(frame.x + frame.width), static_cast<float>(frame.y + frame.height)});
  Say("picture " + AskPicture("open_frame") + " of the open " + ShortName(container.GetName()) +
      "'s frame at " + ScreenRect(from, to));
}

}  // namespace playrun
