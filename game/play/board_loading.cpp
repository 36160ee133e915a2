#include "game/play/board_loading.h"

#include "engine/loading_progress.h"

namespace {
std::function<void()>& StepCallback() {
  static std::function<void()> step;
  return step;
}
}  // namespace

bool AdvanceBoardLoading(Orix::LoadingProgress& progress) {
  const bool goOn = progress.Advance(1);
  if (StepCallback()) StepCallback()();
  // The callback may have asked the loader to stop.
  return goOn && progress.Advance(0);
}

void SetBoardLoadingStep(std::function<void()> step) {
  StepCallback() = std::move(step);
}
