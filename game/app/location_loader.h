// The location loader: a task, run inside one update of the location's
// loading screen, that has the application build the location's board.
#pragma once

#include <string>

#include "engine/loading_progress.h"
#include "engine/thread_simple.h"

// Builds the game board of a location; the application is the one builder.
class GameBoardBuilder {
 public:
  virtual ~GameBoardBuilder() = default;
  // Advances the progress while building and stops early when it says so.
  virtual void CreateGameBoard(const std::string& locationName, Orix::LoadingProgress& progress) = 0;
};

// The location loader: a task that has the builder make the location's board.
class LocationLoadingThread : public Orix::ThreadSimple {
 public:
  LocationLoadingThread(const std::string& locationName, GameBoardBuilder* builder);

  bool Run() override;

  const std::string& GetLocationName() const { return locationName_; }
  Orix::LoadingProgress& GetLoadingProgress() { return progress_; }
  bool IsDone() const { return finished != 0; }
  // Makes the board construction stop at its next progress step.
  void RequestStop() { stopRequested = 1; }

 private:
  std::string locationName_;
  Orix::LoadingProgress progress_;
  GameBoardBuilder* builder_;
};
