// Linked into every fuzz target. The platform library calls the program's
// kdMain from its start-up; a fuzz target has libFuzzer's main instead, so
// this one stands in. The platform's log is silenced before the first input:
// mounts and decoders write a line for many inputs, and at thousands of inputs
// a second that writing is most of the run.
#include "platform/kd_platform.h"
#include "standin/console.h"

KDint kdMain(KDint, char**) {
  return 0;
}

namespace {

const bool logSilenced = [] {
  standin::consoleSetQuiet(true);
  return true;
}();

}  // namespace
