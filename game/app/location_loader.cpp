/*
 * Runs the builder once for one location; IsDone turns true when CreateGameBoard has returned,
 * whether it finished or stopped early.
 */
#include "game/app/location_loader.h"

LocationLoadingThread::LocationLoadingThread(const std::string& locationName, GameBoardBuilder* builder)
    : locationName_(locationName), builder_(builder) {
  awaitingRun = 1;
}

bool LocationLoadingThread::Run() {
  progress_.Attach(&stopRequested, 0, 0);
  if (builder_) builder_->CreateGameBoard(locationName_, progress_);
  progress_.Detach();
  finished = 1;
  awaitingRun = 0;
  return true;
}
