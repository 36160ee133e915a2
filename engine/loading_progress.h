// Progress of a loading task: counts pieces done and tells the work whether
// to go on, through the stop flag it watches (its own, which stops, until it
// is attached to a task's flag).
#pragma once

#include <cstdint>
#include <string>

namespace Orix {

class LoadingProgress {
 public:
  LoadingProgress() = default;
  LoadingProgress(const LoadingProgress&) = delete;
  LoadingProgress& operator=(const LoadingProgress&) = delete;

  // Watches the given flag (a task's stopRequested) and sets both counts.
  void Attach(const uint8_t* stopFlag, int32_t done, int32_t total);
  // Watches the progress's own flag again.
  void Detach();
  // Adds n pieces; true while the watched flag is 0 (go on).
  bool Advance(int32_t n);
  // Adds n pieces to the expected total: the work counts its own pieces as
  // it learns how many there are.
  void AddToTotal(int32_t n);
  std::string GetText() const { return stage_; }
  void SetText(const std::string& stage) { stage_ = stage; }
  int32_t GetDone() const { return done_; }
  int32_t GetTotal() const { return total_; }

 private:
  uint8_t ownStop_ = 1;
  const uint8_t* stop_ = &ownStop_;
  std::string stage_;
  int32_t done_ = 0;
  int32_t total_ = 0;
};

}  // namespace Orix
