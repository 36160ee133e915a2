// Linked into every fuzz target. The platform library calls the program's
// kdMain from its start-up; a fuzz target has libFuzzer's main instead, so
// this one stands in. The platform's log is silenced before the first input:
// mounts and decoders write a line for many inputs, and at thousands of inputs
// a second that writing is most of the run. And the address sanitizer keeps
// memory the way a run of many small inputs wants it.
#include "platform/kd_platform.h"
#include "standin/console.h"

KDint kdMain(KDint, char**) {
  return 0;
}

// Freed blocks wait in quarantine so a use after free is caught. An input frees a few hundred
// kilobytes at most, so 8 MB still holds the frees of dozens of inputs, while reusing memory that
// is still in the caches, and keeping it mapped instead of faulting it in again, saves up to a
// third of what each input costs.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=8:allocator_release_to_os_interval_ms=-1";
}

namespace {

const bool logSilenced = [] {
  standin::consoleSetQuiet(true);
  return true;
}();

}  // namespace
