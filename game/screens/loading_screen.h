// Loading screens. A location is built by a task run on the game fiber inside
// one update of its loading screen, after the screen has been drawn once at 0;
// the screen shows the task's progress counts. The engine-side screen draws
// plain statistics; the location's screen draws the caption and the part of
// the bar still to fill.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <boost/noncopyable.hpp>
#include <memory>
#include <string>

#include "engine/loading_progress.h"
#include "engine/thread_simple.h"
#include "framework/widget.h"
#include "game/app/location_loader.h"
#include "game/app/screen_views.h"

namespace Stage {
class Font;
struct Image;
}  // namespace Stage

// Whole percent of done over total: 0 when either is 0, otherwise truncated
// toward zero and not clamped (-1/-1, the counts of a screen not yet updated, give 100).
int LoadingPercent(int32_t done, int32_t total);
// The statistics line, e.g. "LOADING LOCATION  42%   [ 3/ 7]".
std::string LoadingStatsText(int32_t done, int32_t total);

namespace Orix {

class LoadingScreen;

// The counts as of the last update (which both drawings show) and the redraw clock.
struct LoadingScreenStats {
  LoadingScreenStats();

  // Remembers changed counts and marks the screen dirty on a change and at least every 0.1 s.
  void Update(LoadingScreen& screen, float dt);
  void Draw(LoadingScreen& screen, Stage::Graphics* g);

  Stage::Font* font = nullptr;
  std::string text;
  int32_t lastDone = -1;
  int32_t lastTotal = -1;
  float time = 0.0f;
  float lastRedraw = 0.0f;
};

class LoadingScreen : public Stage::Widget, private boost::noncopyable {
 public:
  LoadingScreen(ThreadSimple* task, LoadingProgress* progress) : task_(task), progress_(progress) {}
  // Leaves its parent when it still has one.
  ~LoadingScreen() override;

  void AddedToManager(Stage::WidgetManager* manager) override;
  void RemovedFromManager(Stage::WidgetManager* manager) override;
  // Runs the task to its end on the second update and later ones while it has not finished.
  void UpdateF(float elapsed) override;
  void Draw(Stage::Graphics* g) override;
  // The screen never takes touches.
  bool IsPointVisible(int, int) override { return false; }

  // Needs the statistics: valid only while the screen is in the widget manager.
  int GetPercent() const;
  // The task has run to its end.
  bool IsDone() const { return task_->finished != 0; }

  ThreadSimple* GetTask() const { return task_; }
  const LoadingProgress* GetProgress() const { return progress_; }
  const LoadingScreenStats* GetStats() const { return stats_.get(); }
  bool IsTaskStopped() const { return taskStopped_; }
  bool IsArmed() const { return armed_; }

 private:
  friend struct LoadingScreenStats;

  ThreadSimple* task_;
  LoadingProgress* progress_;
  std::unique_ptr<LoadingScreenStats> stats_;
  bool taskStopped_ = false;
  bool armed_ = false;
};

}  // namespace Orix

class LocationLoadingScreen : public Orix::LoadingScreen, public LoadingView {
 public:
  explicit LocationLoadingScreen(const std::shared_ptr<LocationLoadingThread>& loader);

  Stage::Widget* AsWidget() override { return this; }
  bool IsDone() const override { return Orix::LoadingScreen::IsDone(); }

  // Nothing at 100 %; else the unfilled part of the bar and the caption.
  void Draw(Stage::Graphics* g) override;

 private:
  std::shared_ptr<LocationLoadingThread> loader_;
  std::string caption_;
  boost::intrusive_ptr<Stage::Image> barImage_;
  int barWidth_ = 0;
  int barHeight_ = 0;
};
