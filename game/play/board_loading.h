// One construction step of a location's boards: the loading progress goes
// on by one, then the step callback runs (the loading screen's frame, or a
// test that asks the loader to stop at a chosen step). False when the loader
// was told to stop.
#pragma once

#include <functional>

namespace Orix {
class LoadingProgress;
}

bool AdvanceBoardLoading(Orix::LoadingProgress& progress);
void SetBoardLoadingStep(std::function<void()> step);
