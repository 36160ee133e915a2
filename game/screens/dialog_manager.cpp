/*
 * Runs one dialog in front, lets ended or skipped ones fade out in a background list and keeps
 * later requests in a queue. TryStartDialog starts a dialog, or queues it while another runs or a
 * notice shows. UpdateFAll moves a fading dialog to the background, reports it as finished once
 * its segments are gone, and then takes one name from the queue. Taps come in through
 * MouseButtonUp, which skips in the running dialog. A dialog stays in the widget tree from Run
 * until UpdateFAll or the destructor removes it.
 */
#include "game/screens/dialog_manager.h"

#include <algorithm>

#include "engine/generator.h"
#include "framework/app_base.h"
#include "framework/widget_manager.h"
#include "game/app/game_app_event.h"

namespace GameDialog {
namespace {

void SetStatus(int* status, int value) {
  if (status != nullptr) *status = value;
}

void RaiseHint(bool enabled) {
  Orix::Generator<GameEvent_Hint>::Instance().Send(GameEvent_Hint{enabled});
}

void RaiseFinished(const std::string& name) {
  Orix::GameAppEvent event;
  event.kind = Orix::GameAppEvent::kDialogFinished;
  // The event carries just a pointer, so the string must outlive the Send call.
  event.argument = &name;
  Orix::Generator<Orix::GameAppEvent>::Instance().Send(event);
}

bool Named(const boost::intrusive_ptr<CDialog>& dialog, const std::string& name) {
  return dialog && dialog->GetName() == name;
}

}  // namespace

DialogManager::~DialogManager() {
  // Out of the widget tree without events.
  if (running_ && HasWidget(running_.get())) RemoveWidget(running_.get());
  for (const auto& dialog : background_)
    if (HasWidget(dialog.get())) RemoveWidget(dialog.get());
}

// A false result is not always a failure: with kQueued the dialog can still start from UpdateFAll.
bool DialogManager::TryStartDialog(const std::string& name, bool flag, int* status) {
  if (Named(running_, name)) {
    SetStatus(status, kAlreadyRunning);
    return false;
  }
  if (std::any_of(background_.begin(), background_.end(), [&](const auto& d) { return Named(d, name); })) {
    SetStatus(status, kInBackground);
    return false;
  }
  if (running_ || Notifying()) {
    // Not searched for duplicates: asking twice while blocked queues twice.
    queue_.push_back({name, flag});
    SetStatus(status, kQueued);
    return false;
  }
  DialogDesc description;
  if (!LoadDialogFile(description, name, LocationStrings())) {
    SetStatus(status, kNotLoaded);
    return false;
  }
  // Checked only now, after loading, so a dialog from the queue is judged by the object's state
  // when its turn comes, not when it was asked for.
  if (!description.checkObjectToBeAlive.empty() && host_ != nullptr) {
    const int state = host_->GetObjectState(description.checkObjectToBeAlive);
    if (state == DialogHost::kObjectFound || state == DialogHost::kObjectFinished) {
      SetStatus(status, kDropped);
      return false;
    }
  }
  // UpdateFAll sends the matching false when this dialog has ended.
  if (description.dontDisableHint) RaiseHint(true);
  Run(description, flag);
  SetStatus(status, kStarted);
  return true;
}

void DialogManager::Run(const DialogDesc& description, bool flag) {
  running_ = CreateDialog(description, flag);
  AddWidget(running_.get());
  const Stage::WidgetManager* pointer = Pointer();
  // Remembers a press already held when the dialog appears, so that its release does not skip a
  // text that has only just come up.
  startedUnderPress_ = pointer != nullptr && pointer->GetDownButtons() != 0;
  pressAtStart_ = pointer != nullptr ? pointer->GetPressCount() : 0;
}

const Stage::WidgetManager* DialogManager::Pointer() {
  const Stage::AppBase* app = Stage::AppBase::Get();
  return app != nullptr ? app->GetWidgetManager() : nullptr;
}

bool DialogManager::SawPress() const {
  if (!running_) return false;
  const Stage::WidgetManager* pointer = Pointer();
  // If the dialog starts while press 7 is held, the release still finds count 7 and is ignored;
  // the next press makes it 8 and counts.
  return !startedUnderPress_ || pointer == nullptr || pointer->GetPressCount() != pressAtStart_;
}

void DialogManager::MoveRunningToBackground() {
  if (!running_) return;
  // Only the reference moves: the dialog stays in the widget tree and goes on being updated there.
  background_.push_back(running_);
  running_.reset();
}

bool DialogManager::DoSkip(bool queryOnly, bool all) {
  if (all) {
    if (queryOnly) return true;
    // Moved first so that the loop below reaches the running dialog too.
    MoveRunningToBackground();
    for (const auto& dialog : background_) dialog->SkipAllToEnd();
    return true;
  }
  if (!running_) return false;
  const bool last = running_->Skip(queryOnly, true);
  if (queryOnly) return last;
  if (last) MoveRunningToBackground();
  return last;
}

bool DialogManager::CanEndByTap() {
  return running_ && !(running_->GetTapGuard() > 0.0f) && !running_->GetNoTapEnd() && DoSkip(true, false);
}

bool DialogManager::IsBusy(bool runningOnly) const {
  if (runningOnly) return running_ != nullptr;
  return running_ != nullptr || !background_.empty();
}

bool DialogManager::IsDialogActive(const std::string& name, bool ignoreBackground) const {
  if (Named(running_, name)) return true;
  // A queued name counts as active even with ignoreBackground.
  if (std::any_of(queue_.begin(), queue_.end(), [&](const PendingDialog& p) { return p.name == name; })) return true;
  return !ignoreBackground &&
         std::any_of(background_.begin(), background_.end(), [&](const auto& d) { return Named(d, name); });
}

std::string DialogManager::GetCurrentDialogName() const {
  return running_ ? running_->GetName() : std::string();
}

const void* DialogManager::HitTest(int x, int y, bool runningOnly) const {
  const void* hit = running_ ? running_->HitTest(x, y) : nullptr;
  if (runningOnly) return hit;
  for (auto it = background_.begin(); hit == nullptr && it != background_.end(); ++it) hit = (*it)->HitTest(x, y);
  return hit;
}

std::vector<Stage::TRect<int>> DialogManager::ShownTextRects() const {
  std::vector<Stage::TRect<int>> rects;
  const auto add = [&rects](const CDialog& dialog) {
    for (const auto& segment : dialog.GetSegments()) {
      const int state = segment->GetState();
      if (segment->GetAlpha() <= 0 || state == Monolog::kWaiting || state == Monolog::kDone) continue;
      for (const auto& text : segment->GetTextNodes()) {
        if (text && text->GetDrawnRect().width > 0) rects.push_back(text->GetDrawnRect());
      }
    }
  };
  if (running_) add(*running_);
  for (const auto& dialog : background_) add(*dialog);
  return rects;
}

bool DialogManager::IsTextAt(int x, int y) const {
  const std::vector<Stage::TRect<int>> rects = ShownTextRects();
  return std::any_of(rects.begin(), rects.end(), [&](const Stage::TRect<int>& rect) { return rect.Contains(x, y); });
}

bool DialogManager::IsTutorialDialog() const {
  return running_ && running_->IsTutorial();
}

bool DialogManager::CurrentTextPassesClicks() const {
  return running_ && running_->CurrentTextPassesClicks();
}

void DialogManager::ShowMinigameHint(const std::string& text) {
  Skip(true);
  DialogDesc description;
  if (!LoadDialogFile(description, kMinigameHintFile, LocationStrings())) return;
  if (description.speakers.empty() || description.speakers.back().texts.empty()) return;
  // The file serves as a template: the last text of its last speaker is replaced by the given one,
  // and if there is no such text nothing is shown.
  description.speakers.back().texts.back().text = text;
  MoveRunningToBackground();
  Run(description, false);
}

void DialogManager::UpdateFAll(Stage::ModalFlags* flags, float elapsed) {
  // Nothing of a held location's dialogs moves: not a segment's clock, not
  // its tap guard, not a dialog fading out, not the queue.
  if (host_ != nullptr && host_->HoldsDialogsStill()) return;
  // The widgets go first so that the segment states read below are those of this frame.
  Stage::Widget::UpdateFAll(flags, elapsed);
  if (running_) {
    // Stays true for a dialog without segments, which then moves to the background and is finished
    // in this same call.
    bool fading = true;
    for (const auto& segment : running_->GetSegments()) {
      const int state = segment->GetState();
      if (state != Monolog::kDisappearing && state != Monolog::kDone) fading = false;
    }
    if (fading) MoveRunningToBackground();
  }
  for (size_t i = 0; i < background_.size();) {
    // This reference keeps the dialog alive through the event and the erase; i is not advanced
    // afterwards because the next entry slides into its place.
    boost::intrusive_ptr<CDialog> dialog = background_[i];
    if (!dialog->GetSegments().empty()) {
      ++i;
      continue;
    }
    if (dialog->GetDescription().dontDisableHint) RaiseHint(false);
    const std::string name = dialog->GetName();
    RaiseFinished(name);
    if (HasWidget(dialog.get())) RemoveWidget(dialog.get());
    // The event may have changed the list; find the dialog again.
    auto it = std::find(background_.begin(), background_.end(), dialog);
    if (it != background_.end()) background_.erase(it);
  }
  // The same two conditions make TryStartDialog queue, so they are ruled out before an entry is
  // taken.
  if (!running_ && !queue_.empty() && !Notifying()) {
    const PendingDialog next = queue_.front();
    queue_.erase(queue_.begin());
    // The wheel dialog is taken off the queue and dropped if the player is not holding kWheelItem
    // at this moment.
    const bool wheelHint = host_ != nullptr && next.name == host_->GetLocationDirectory() + kWheelDialog;
    if (!wheelHint || host_->GetHeldItemId() == kWheelItem) StartDialog(next.name, next.flag);
  }
}

void DialogManager::MouseButtonUp(int, int, int, int) {
  // A finger that joined the press made it a pinch, and a press whose touch
  // was cancelled (a view came over the game as it was held) ended without
  // a release: neither is a tap.
  const Stage::AppBase* app = Stage::AppBase::Get();
  if (app != nullptr && (app->PressJoinedByAFinger() || app->PressCancelled())) return;
  // SawPress is false without a running dialog, so it must come before the use of running_.
  if (SawPress() && !(running_->GetTapGuard() > 0.0f)) Skip(false);
}

bool DialogManager::IsPointVisible(int, int) {
  return running_ && !running_->IsOnLastSegment();
}

}  // namespace GameDialog
