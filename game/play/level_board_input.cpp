// The level board's pointer input: conversion to view and scene points, the
// order in which a release is offered (location hook, popup, effects object),
// one-finger pans and two-finger pinches of the view; and what the
// hidden-object rules ask of the level.
#include <algorithm>
#include <cmath>

#include "engine/vfs/paths.h"
#include "framework/app_base.h"
#include "framework/image.h"
#include "framework/view_rect.h"
#include "framework/widget_manager.h"
#include "game/app/player_profile.h"
#include "game/app/profile_access.h"
#include "game/app/screen_size.h"
#include "game/play/game_board.h"
#include "game/play/level_board.h"
#include "game/play/location_board.h"
#include "game/screens/dialog_manager.h"
#include "platform/kd_event.h"

namespace {

Vector2 ToScene(const Vector2& view) {
  const Stage::Point2f p = Stage::GetInverseViewMatrix().MulPoint(Stage::Point2f{view.x, view.y});
  return Vector2(p.x, p.y);
}

float FingerDistance(int x0, int y0, int x1, int y1) {
  const int dx = x1 - x0, dy = y1 - y0;
  return std::sqrt(static_cast<float>(dx * dx + dy * dy));
}

}  // namespace

void Level_Board::ConvertPointer(int x, int y) {
  // Every level, a popup too, draws its scene on the whole board with the
  // widget's offset taken back: the view point is the point on the screen.
  viewPoint = Vector2(static_cast<float>(x + GetX()), static_cast<float>(y + GetY()));
  scenePoint = ToScene(viewPoint);
}

void Level_Board::FollowPointer() {
  const Game_Board* game = owner_ ? owner_->GetOwner() : nullptr;
  if (game == nullptr) return;
  // Where the pointer is now, after this frame's events.
  const Stage::TPoint<int> pointer = game->PointerNow();
  viewPoint = Vector2(static_cast<float>(pointer.x), static_cast<float>(pointer.y));
  const Vector2 scene = ToScene(viewPoint);
  scenePoint = Vector2(std::clamp(std::trunc(scene.x), 0.0f, Stage::kBoardWidth),
                       std::clamp(std::trunc(scene.y), 0.0f, Stage::kBoardHeight));
}

void Level_Board::FollowWithCarried() {
  // What a move decides (the magnet over an object) is decided where the
  // move took the carried thing, not where the last frame drew it.
  for (const auto& object : puzzles_) object->FollowPointer(this);
}

bool Level_Board::DialogElementAt(int x, int y) const {
  const GameDialog::DialogManager* dialogs = owner_ ? owner_->GetDialogManager() : nullptr;
  return dialogs != nullptr && dialogs->IsElementAt(x, y);
}

void Level_Board::MouseMove(int x, int y) {
  ConvertPointer(x, y);
  FollowWithCarried();
  // An object under a dialog's text is not the one the pointer is on.
  if (DialogElementAt(static_cast<int>(viewPoint.x), static_cast<int>(viewPoint.y))) {
    if (mode_) mode_->SetHover(nullptr, true);
    return;
  }
  if (!complete && mode_) mode_->MouseMove(*this);
}

bool Level_Board::DialogTakesTap() const {
  // A tutorial text points at something to tap: only a tap on its words is
  // its own; any other text keeps every tap.
  return owner_ != nullptr &&
         owner_->DialogTakesPress(static_cast<int>(viewPoint.x), static_cast<int>(viewPoint.y));
}

void Level_Board::MouseButtonDown(int x, int y, int, int) {
  ConvertPointer(x, y);
  pressPoint = viewPoint;
  releaseConsumed = false;
  play.pressConsumed = false;
  const Stage::AppBase* app = Stage::AppBase::Get();
  pinchPress = app != nullptr && app->PressIsPinch();
  pressCarries = false;
  // A press the dialog takes reaches nothing beneath it: not the object, the
  // hot spot or the close-up's edge under its words. A press on what the
  // pointer carries is no tap: that stays the carried thing's.
  const bool carrying = play.carried != nullptr || IsCarryingPuzzleObject();
  pressToDialog = navStep == 0 && !carrying && !(owner_ && owner_->IsPaused()) && DialogTakesTap();
  if ((owner_ && owner_->IsPaused()) || navStep != 0 || !mode_ || pinchPress || pressToDialog) return;
  mode_->MouseDown(*this, static_cast<int>(scenePoint.x), static_cast<int>(scenePoint.y));
  // The carried object lies under the pointer: a press that lifts it and a
  // later one alike take it.
  pressCarries = play.carried != nullptr;
}

bool Level_Board::TwoFingersDown() {
  KDint32 select0 = 0, select1 = 0;
  kdStateGeti(KD_INPUT_POINTER_SELECT, 1, &select0);
  kdStateGeti(KD_INPUT_POINTER_SELECT + KD_POINTER_SLOT_STRIDE, 1, &select1);
  return select0 != 0 && select1 != 0;
}

bool Level_Board::Pinch() {
  if (navStep == 2) return false;  // the pan step allows no zoom
  KDint32 finger0[2] = {0, 0}, finger1[2] = {0, 0};
  kdStateGeti(KD_INPUT_POINTER_X, 2, finger0);
  kdStateGeti(KD_INPUT_POINTER_X + KD_POINTER_SLOT_STRIDE, 2, finger1);
  const bool wasPinching = pinching;
  pinching = TwoFingersDown();
  if (wasPinching && pinching) {
    const float before = FingerDistance(fingers[0], fingers[1], fingers[2], fingers[3]);
    const float now = FingerDistance(finger0[0], finger0[1], finger1[0], finger1[1]);
    float delta = now - before;
    if (navStep == 1 && delta < 0.0f) delta = 0.0f;  // only spreading zooms in
    if (navStep == 3 && delta > 0.0f) delta = 0.0f;  // only pinching in zooms out
    if (delta != 0.0f) {
      // Spreading the fingers shrinks the rectangle: the view zooms in.
      const float g = -(Stage::GetInverseViewMatrix().m00 * delta);
      Stage::ViewRect rect = Stage::GetViewRect();
      const float gy = g * Stage::kBoardHeight / Stage::kBoardWidth;
      rect.x -= g;
      rect.width += 2.0f * g;
      rect.y -= gy;
      rect.height += 2.0f * gy;
      Stage::SetViewRect(rect, true);
    }
  }
  fingers[0] = finger0[0];
  fingers[1] = finger0[1];
  fingers[2] = finger1[0];
  fingers[3] = finger1[1];
  return pinching;
}

void Level_Board::MouseDrag(int x, int y) {
  const Vector2 previous = viewPoint;
  ConvertPointer(x, y);
  if (pressToDialog) {
    // The dialog's press moves nothing; a second finger still makes it a
    // pinch, never a tap.
    if (TwoFingersDown()) {
      pinchSeen = true;
      releaseConsumed = true;
    }
    return;
  }
  // A drag goes on outside the board (across a close-up's frame): whether
  // the pointer is on it is this move's own point, which the pointer's
  // leave or enter tells only after this.
  if (Stage::WidgetManager* manager = GetManager()) {
    int localX = 0, localY = 0;
    pointerInside = manager->GetWidgetAt(static_cast<int>(viewPoint.x), static_cast<int>(viewPoint.y), &localX,
                                         &localY) == this;
  }
  FollowWithCarried();
  if (!complete && mode_ && !DialogElementAt(static_cast<int>(viewPoint.x), static_cast<int>(viewPoint.y)))
    mode_->MouseMove(*this);
  const bool dialogRunning = owner_ && owner_->IsDialogRunning();
  if (dialogRunning && navStep == 0 && TwoFingersDown()) {
    // The running dialog keeps the view where it is, but two fingers are
    // still a pinch, never a tap: a second finger that joined the press
    // late (a frame after it) leaves the dialog's line alone.
    pinchSeen = true;
    releaseConsumed = true;
  }
  if (!dialogRunning || navStep != 0) {
    if (Pinch()) {
      pinchSeen = true;
      releaseConsumed = true;
      const float inverseScale = Stage::GetInverseViewMatrix().m00;
      if (navStep == 1 && inverseScale <= 1.0f) navStepDone = true;
      if (navStep == 3 && inverseScale >= static_cast<float>(1024 / std::max(ScreenSize::width, 1)))
        navStepDone = true;
    }
    // A carried puzzle piece, or the object the press took, follows the
    // finger instead of the view.
    const bool carrying = IsCarryingPuzzleObject() || (pressCarries && play.carried != nullptr);
    if (!pinchSeen && (navStep == 0 || navStep == 2) && !carrying) {
      const Vector2 from = ToScene(previous);
      const float dx = scenePoint.x - from.x, dy = scenePoint.y - from.y;
      if (navStep == 2) {
        const Vector2 press = ToScene(pressPoint);
        const float px = scenePoint.x - press.x, py = scenePoint.y - press.y;
        if (std::sqrt(px * px + py * py) > 200.0f) navStepDone = true;
      }
      if (dx != 0.0f || dy != 0.0f) {
        Stage::ViewRect rect = Stage::GetViewRect();
        rect.x -= dx;
        rect.y -= dy;
        Stage::SetViewRect(rect, true);
        releaseConsumed = true;
      }
    }
  }
  if (mode_) mode_->MouseDrag(*this, static_cast<int>(scenePoint.x), static_cast<int>(scenePoint.y));
}

void Level_Board::MouseButtonUp(int x, int y, int button, int) {
  ConvertPointer(x, y);
  // A press ended for its finger without a release (a view came over the
  // game as it was held) is no tap and drops nothing onto anything: what it
  // carries goes back.
  if (Stage::ReleaseEndsACancelledPress()) {
    pinchSeen = pinchPress = pressToDialog = pressCarries = releaseConsumed = false;
    play.pressConsumed = false;
    if (mode_) {
      mode_->dragging = false;
      mode_->skipNextRelease = false;
    }
    if (owner_) owner_->LetGoOfCarried();
    return;
  }
  pinchSeen = false;
  const bool pressWasDialogs = pressToDialog;
  pressToDialog = false;
  if (navStepDone) {
    if (owner_ && owner_->GetDialogManager()) owner_->GetDialogManager()->Skip(true);
    navStepDone = false;
  }
  if (pinchPress) {
    pinchPress = false;
    releaseConsumed = false;
    return;
  }
  // The release of a press that took the carried object is the object's:
  // dragged onto what takes it, it is used; let go elsewhere, it goes back
  // (a running dialog does not take it: it is no tap).
  const bool objectDrag = pressCarries && mode_ && mode_->dragging && play.carried != nullptr;
  if (pressCarries) {
    pressCarries = false;
    releaseConsumed = false;
  }
  // The release that ends the drag of a carried piece drops it.
  if (releaseConsumed && !IsCarryingPuzzleObject()) {
    releaseConsumed = false;
    return;
  }
  releaseConsumed = false;
  if (play.pressConsumed) {
    // The open container took the press: its release is no tap.
    play.pressConsumed = false;
    return;
  }
  if (owner_ && owner_->IsPaused()) return;
  const GameDialog::DialogManager* dialogs = owner_ ? owner_->GetDialogManager() : nullptr;
  // A dialog that opened while the press was held (a piece carried to its
  // target as the dialog comes up) did not see the press: its release goes
  // on to the scene as if no dialog ran.
  const bool modal = owner_ && owner_->IsDialogRunning() && dialogs && dialogs->SawPress();
  // The view point is the point on the screen already (a popup's too).
  const int absX = static_cast<int>(viewPoint.x), absY = static_cast<int>(viewPoint.y);
  // Let go over a button of the heads-up display, what the pointer carries
  // goes back, and nothing beneath the button gets the release.
  if (owner_ && owner_->LetGoOverHud(absX, absY)) return;
  // Whether the dialog takes the tap is asked of the text shown now, before
  // the hook below steps the dialog on.
  const bool dialogsTap = pressWasDialogs || (!objectDrag && navStep == 0 && DialogTakesTap());
  if (!objectDrag && owner_ && owner_->OnMouseHook(absX, absY, false)) {
    WindowTookTap();
    return;
  }
  // The tap the dialog took (it stepped the dialog on) reaches nothing
  // beneath: not the close-up's level under it, nor the close-up itself.
  if (dialogsTap) {
    if (mode_) mode_->penaltyArmed = false;
    WindowTookTap();
    return;
  }
  if (navStep != 0 || complete || !mode_) return;
  const int sx = static_cast<int>(scenePoint.x), sy = static_cast<int>(scenePoint.y);
  if (!IsPopup() && owner_ && owner_->popupOpen) {
    owner_->TogglePopup(0);
    WindowTookTap();
    return;
  }
  // A tap beside a tutorial text, or a carried object's release, goes on to
  // the scene under a running dialog; it is never punished.
  if (!IsPopup() && modal) mode_->penaltyArmed = false;
  mode_->MouseUp(*this, 0, sx, sy, button);
}

void Level_Board::ReapplyFinishedActions() {
  for (const auto& object : normals_) {
    if (object->GetState() != GameObjectNormal::kFinished) continue;
    for (size_t index = 0; index < object->soundCues.size(); ++index) {
      const SoundCue& cue = object->soundCues[index];
      if (!cue.record || !cue.record->looped || cue.kind == kSoundUntilSolved || cue.instance) continue;
      object->StartSoundCue(static_cast<int>(index));
    }
  }
}

bool Level_Board::HitTestElement(BoardAnima& element, const Stage::TPoint<int>& point) {
  const Orix::SGxSprite* sprite = element.GetSprite();
  if (!sprite || !sprite->image) return false;
  const int width = Stage::Image::GetCelWidth(sprite->image);
  const int height = Stage::Image::GetCelHeight(sprite->image);
  const Vector3 at = element.GetGlobalPos();
  const Stage::TRect<int> bounds(static_cast<int>(at.x) - width / 2, static_cast<int>(at.y) - height / 2, width,
                                 height);
  return bounds.Intersects(Stage::TRect<int>(point.x - 10, point.y - 10, 20, 20));
}

bool Level_Board::HitTestElement(const Stage::TRect<int>& element, const Stage::TPoint<int>& point) {
  return element.Contains(point.x, point.y);
}

bool Level_Board::IsHeldKeyLinked(const GameObjectNormal& object) const {
  const GameObjectNormal* open = play.openContainer;
  if (!open || !object.Container()) return false;
  return std::any_of(open->children.begin(), open->children.end(),
                     [&](const GameObjectNormal::ChildSlot& slot) { return slot.child == &object; });
}

bool Level_Board::FirstLinkActive(const GameObjectNormal& object) {
  const GameObjectNormal* container = object.Container();
  return container && container->GetState() == GameObjectNormal::kActive;
}

std::vector<GameObjectNormal*> Level_Board::HiddenObjects() const {
  std::vector<GameObjectNormal*> objects;
  objects.reserve(normals_.size());
  for (const auto& object : normals_) objects.push_back(object.get());
  return objects;
}

void Level_Board::ShowPenaltyMark(float x, float y) {
  // Scene points are board points (a popup draws on the whole board too).
  if (owner_ && owner_->GetPenalties()) owner_->GetPenalties()->Add(new Penalty(Vector2(x, y)));
}

bool Level_Board::PointerOnBoard(int* x, int* y) const {
  if (!pointerInside) return false;
  // Nor is it over the board while it is over a dialog's text.
  if (DialogElementAt(static_cast<int>(viewPoint.x), static_cast<int>(viewPoint.y))) return false;
  *x = static_cast<int>(scenePoint.x);
  *y = static_cast<int>(scenePoint.y);
  return true;
}

void Level_Board::TaskListEvent(const std::string& name) {
  Game_Board* game = owner_ ? owner_->GetOwner() : nullptr;
  if (game) game->GetTaskList().OnEvent(name);
}

void Level_Board::StartObjectDialog(const std::string& path) {
  queuedDialogs_.push_back(path);
}

void Level_Board::QueueRestoredDialog(const std::string& path) {
  const std::string name = VFS::ResolvePath(path, "");
  for (const LocationEvents& location : CurrentProfile().events) {
    if (location.location != locationName_) continue;
    if (std::find(location.events.begin(), location.events.end(), name) != location.events.end()) return;
  }
  queuedDialogs_.push_back(name);
}

bool Level_Board::DropCarriedObject(bool withSound) {
  // The mode knows what it carries: an object, a piece or the magnet.
  return mode_ && mode_->LetGoOfCarried(*this, withSound);
}

void Level_Board::CompleteLocation() {
  if (owner_) owner_->CompleteLocation();
}

bool Level_Board::IsPointInView(float x, float y) const {
  // A popup lays its scene out on the whole board and shows all of it.
  if (IsPopup()) return true;
  const Stage::ViewRect& view = Stage::GetViewRect();
  return x >= view.x && y >= view.y && x <= view.x + view.width && y <= view.y + view.height;
}

bool Level_Board::ScenePointer(int* x, int* y) const {
  *x = static_cast<int>(scenePoint.x);
  *y = static_cast<int>(scenePoint.y);
  return true;
}

const std::string& Level_Board::HeldItemId() const {
  return owner_ ? owner_->HeldItemId() : NoHeldItem();
}

void Level_Board::ReturnHeldItem(int n) {
  if (owner_) owner_->ReturnHeldItem(n);
}

bool Level_Board::IsOverBeltPack() const {
  Game_Board* game = owner_ ? owner_->GetOwner() : nullptr;
  Stage::Widget* beltPack = game ? game->GetBeltPack() : nullptr;
  if (!beltPack) return false;
  const int x = static_cast<int>(viewPoint.x), y = static_cast<int>(viewPoint.y);
  return x >= beltPack->GetX() && y >= beltPack->GetY() && x < beltPack->GetX() + beltPack->GetWidth() &&
         y < beltPack->GetY() + beltPack->GetHeight();
}

void Level_Board::GoToBoardByName(const std::string& name) {
  if (owner_) owner_->GoToBoardByName(name);
}

void Level_Board::WindowTookTap() {
  // The tap was not on what lies under the pointer: that gets no label until
  // a new press, and the tap's repeats (a double click's second and third)
  // act on nothing.
  if (Stage::WidgetManager* manager = GetManager()) manager->GiveSeriesAway();
}

void Level_Board::DismissLabel() {
  Game_Board* game = owner_ ? owner_->GetOwner() : nullptr;
  if (game) game->DismissHoverPopup();
}

void Level_Board::SkipDialog(bool flag) {
  if (owner_ && owner_->GetDialogManager()) owner_->GetDialogManager()->Skip(flag);
}

bool Level_Board::IsNavTutorialPending() const {
  // The levels read the profile's flag when the location was built: one
  // that another level's tutorial has taught since waits no more. A
  // close-up, whose view the player does not move, leaves it to its level.
  return navTutorial != 0 && !IsPopup() && !CurrentProfile().progress.introTutorialSeen;
}

void Level_Board::FinishNavTutorial() {
  navTutorial = 0;
  navStep = 0;
  EditCurrentProfile().progress.introTutorialSeen = 1;
}
