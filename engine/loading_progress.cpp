/*
 * Keeps two piece counts and polls a stop byte on each Advance, so an attached flag must outlive
 * its attachment.
 */
#include "engine/loading_progress.h"

namespace Orix {

void LoadingProgress::Attach(const uint8_t* stopFlag, int32_t done, int32_t total) {
  stop_ = stopFlag != nullptr ? stopFlag : &ownStop_;
  done_ = done;
  total_ = total;
}

void LoadingProgress::Detach() {
  stop_ = &ownStop_;
}

bool LoadingProgress::Advance(int32_t n) {
  // Unsigned addition makes an overflowing count wrap.
  done_ = static_cast<int32_t>(static_cast<uint32_t>(done_) + static_cast<uint32_t>(n));
  return *stop_ == 0;
}

void LoadingProgress::AddToTotal(int32_t n) {
  total_ = static_cast<int32_t>(static_cast<uint32_t>(total_) + static_cast<uint32_t>(n));
}

}  // namespace Orix
